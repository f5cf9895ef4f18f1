// The database file through the Win32 file API.
#include "demo_file.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace kovdemo {

// Looked up again on each save that has written its temporary file without error, not once at
// startup.
const char *const kCrashAfterTmpVariable = "KOVDEMO_CRASH_AFTER_TMP";

namespace {

// ReadFile and WriteFile move at most this much per call.
constexpr DWORD kChunk = 1u << 20;

// The system's text for an error code, e.g. "Access denied (error 5)".
std::string SystemErrorText(DWORD code) {
    char buffer[512];
    // No arguments are passed, so inserts such as %1 in a system message must be left as they are.
    // When the call fails, n is 0 and the text falls back to the bare number below.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    // System messages usually end in a full stop and a line break; these go so that the text fits
    // inside a longer sentence.
    while (!text.empty() &&
           (text.back() == '\r' || text.back() == '\n' || text.back() == '.' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "error " + std::to_string(code);
    }
    return text + " (error " + std::to_string(code) + ")";
}

bool CrashAfterTmpRequested() {
    const char *value = std::getenv(kCrashAfterTmpVariable);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// Writes all of bytes to the open file; the empty text on success.
std::string WriteAll(HANDLE file, const std::string &bytes) {
    std::size_t done = 0;
    // Empty input skips the loop and counts as success.
    while (done < bytes.size()) {
        std::size_t left = bytes.size() - done;
        // The comparison is made in size_t before the cast, so a large remainder is not truncated.
        // 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk;
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, want, &written, nullptr)) {
            return "writing failed: " + SystemErrorText(GetLastError());
        }
        // A call that succeeds without moving any bytes would otherwise repeat forever.
        if (written == 0) {
            return "writing failed: nothing was written";
        }
        done += written;
    }
    return std::string();
}

} // namespace

FileRead ReadDatabaseFile(const std::string &path) {
    FileRead result;
    // Sharing for writing lets the file be opened while another program holds it open for writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // Init starts with an empty database when the file is Missing. A missing directory gives a
        // different code and so ends as Failed, which refuses the start.
        if (code == ERROR_FILE_NOT_FOUND) {
            result.status = ReadStatus::Missing;
        } else {
            result.error = "cannot open the file: " + SystemErrorText(code);
        }
        return result;
    }

    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        // The limit is 2 GiB less one byte, so the size also fits a 32-bit size_t.
        result.error = "cannot read the file size: " + SystemErrorText(GetLastError());
    } else if (size.QuadPart > 0x7FFFFFFF) {
        result.error = "the file is too large (" + std::to_string(size.QuadPart) + " bytes)";
    } else {
        try {
            result.bytes.resize(static_cast<std::size_t>(size.QuadPart));
            std::size_t done = 0;
            while (result.error.empty() && done < result.bytes.size()) {
                std::size_t left = result.bytes.size() - done;
                DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk;
                DWORD got = 0;
                if (!ReadFile(file, &result.bytes[done], want, &got, nullptr)) {
                    result.error = "reading failed: " + SystemErrorText(GetLastError());
                } else if (got == 0) {
                    result.error = "the file became shorter while it was read";
                }
                // After a failed read the error text ends the loop.
                done += got;
            }
        } catch (const std::bad_alloc &) {
            // Caught here rather than in the caller, so that the handle is still closed below.
            result.error = "not enough memory to read the file (" + std::to_string(size.QuadPart) + " bytes)";
        }
    }
    CloseHandle(file);
    // Otherwise the status keeps its initial Failed, and a half-read file is not handed on.
    if (result.error.empty()) {
        result.status = ReadStatus::Loaded;
    } else {
        result.bytes.clear();
    }
    return result;
}

std::string SaveDatabaseFile(const std::string &path, const std::string &bytes) {
    // The temporary file lies beside the database, so the final rename stays within one directory.
    const std::string tmp = path + ".tmp";
    // CREATE_ALWAYS empties a temporary file left behind by an earlier crash.
    HANDLE file =
        CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "cannot create " + tmp + ": " + SystemErrorText(GetLastError());
    }
    std::string error = WriteAll(file, bytes);
    // The data must reach the disk before the rename gives it the database's name.
    if (error.empty() && !FlushFileBuffers(file)) {
        error = "flushing failed: " + SystemErrorText(GetLastError());
    }
    // CloseHandle stands first in the condition so that it runs after a failed write too; the
    // earlier error is the one kept. The file must be closed before it can be renamed, as it was
    // opened without sharing.
    if (!CloseHandle(file) && error.empty()) {
        error = "closing failed: " + SystemErrorText(GetLastError());
    }
    if (error.empty() && CrashAfterTmpRequested()) {
        // Ends the process at once: the old database stays in place and the full temporary file
        // stays beside it.
        TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    }
    if (error.empty() &&
        !MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot replace the file: " + SystemErrorText(GetLastError());
    }
    if (!error.empty()) {
        // Reached after a failed rename as well. The error text is already built, so this call
        // cannot disturb GetLastError.
        DeleteFileA(tmp.c_str());
    }
    return error;
}

std::string FullPathName(const std::string &path) {
    // With no buffer the call returns the size including the closing NUL, while the second call
    // returns the length without it: for C:\db\kov.db these are 13 and 12.
    DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return path;
    }
    std::string full(needed, '\0');
    DWORD n = GetFullPathNameA(path.c_str(), needed, &full[0], nullptr);
    // n reaches needed when the working directory became longer between the two calls.
    if (n == 0 || n >= needed) {
        return path;
    }
    full.resize(n);
    return full;
}

} // namespace kovdemo
