// The four entry points of the SQLite kovdbms.dll, and the console's ANSI code page against SQLite's
// UTF-8. Exported by their decorated names through engine/kovdbms.def alone.
#define KOVDBMS_API
#include "engine/kovdbms.h"

#include "default_database.h"
#include "device_names.h"
#include "odbc_backend.h"
#include "odbc_text.h"
#include "sqlite_backend.h"
#include "sqlite_face.h"
#include "windows_files.h"

#include <new>
#include <string>
#include <vector>

namespace {

// The console's panes, known between Init and Stop.
EngineLineCallback g_out = nullptr;
EngineLineCallback g_side = nullptr;
// The open database; none before Init, after a refused Init and after Stop.
kovsql::Session g_session;

std::wstring Widen(UINT codePage, const std::string &s) {
    if (s.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(s.size());
    const int n = MultiByteToWideChar(codePage, 0, s.data(), size, nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(codePage, 0, s.data(), size, &w[0], n);
    }
    return w;
}

// Characters that the code page lacks become the platform's replacement (for CP_ACP its default
// character).
std::string Narrow(UINT codePage, const std::wstring &w) {
    if (w.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(w.size());
    const int n = WideCharToMultiByte(codePage, 0, w.data(), size, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(codePage, 0, w.data(), size, &s[0], n, nullptr, nullptr);
    }
    return s;
}

std::string AnsiToUtf8(const std::string &ansi) {
    return Narrow(CP_UTF8, Widen(CP_ACP, ansi));
}

std::string Utf8ToAnsi(const std::string &utf8) {
    return Narrow(CP_ACP, Widen(CP_UTF8, utf8));
}

// The fixed-pitch pane gives each byte of the ANSI text a cell, in double-byte code pages too.
std::size_t AnsiCells(const std::string &utf8) {
    return Utf8ToAnsi(utf8).size();
}

void Write(EngineLineCallback pane, const std::string &line) {
    if (pane != nullptr) {
        pane(line.c_str());
    }
}

// The full path of a file named in the ANSI code page, as UTF-8 for SQLite and as the console shows it.
void FullPath(const std::string &name, std::string &utf8, std::string &shown) {
    utf8 = kovsql::kWindowsFiles.fullPath(AnsiToUtf8(name));
    shown = Utf8ToAnsi(utf8);
}

// A connection string in the tail: the database server through ODBC. What the engine writes of the
// string never shows its secrets.
bool InitOdbc(HWND hMainWnd, const std::string &connection) {
    const std::string shown = kovsql::odbc::MaskSecrets(connection);
    std::vector<std::string> why;
    if (!kovsql::odbc::Connect(g_session, AnsiToUtf8(connection), hMainWnd, why)) {
        std::string text = "Cannot connect with " + shown + ":";
        Write(g_out, text);
        for (const std::string &line : why) {
            const std::string ansi = Utf8ToAnsi(line);
            Write(g_out, ansi);
            text += "\n" + ansi;
        }
        MessageBoxA(hMainWnd, text.c_str(), "KovAPI", MB_OK | MB_ICONERROR);
        return false;
    }
    g_session.shownName = shown;
    kovsql::WriteStartLines(g_session);
    return true;
}

bool Init(HWND hMainWnd, const char *cmdLineTail) {
    std::string connection;
    if (kovsql::odbc::ConnectionStringFromTail(cmdLineTail, connection)) {
        return InitOdbc(hMainWnd, connection);
    }
    const std::string name = kovsql::DatabaseNameFromTail(cmdLineTail);
    std::string utf8 = name;
    std::string shown = name;
    if (name != kovsql::kMemoryDatabaseName && !kovsql::DefaultDatabasePath(cmdLineTail, utf8, shown)) {
        FullPath(name, utf8, shown);
    }
    // A device is refused by the name as typed, before the full path can make it a device path.
    std::string why = Utf8ToAnsi(kovsql::RefuseDevice(AnsiToUtf8(name)));
    if (!why.empty() || !kovsql::OpenDatabase(g_session, utf8, shown, why)) {
        const std::string text = "Cannot open the database " + shown + ": " + why +
                                 ". The file was not changed." + kovsql::RecoverHint(g_session, shown);
        Write(g_out, text);
        MessageBoxA(hMainWnd, text.c_str(), "KovAPI", MB_OK | MB_ICONERROR);
        return false;
    }
    kovsql::WriteStartLines(g_session);
    return true;
}

} // namespace

int __stdcall KovDBMS_VersionNumber(void) {
    return kovsql::kVersionNumber;
}

int __stdcall KovDBMS_Init(HWND hMainWnd, EngineLineCallback outputCallback, EngineLineCallback sideCallback,
                           const char *cmdLineTail) {
    kovsql::CloseDatabase(g_session);
    g_out = outputCallback;
    g_side = sideCallback;
    g_session.codec = kovsql::Codec{AnsiToUtf8, Utf8ToAnsi, AnsiCells};
    g_session.out = [](const std::string &line) { Write(g_out, line); };
    g_session.side = [](const std::string &line) { Write(g_side, line); };
    g_session.rowLimit = kovsql::kDefaultRowLimit;
    g_session.files = &kovsql::kWindowsFiles;
    g_session.closeAsking = [hMainWnd](kovsql::Session &s) { return kovsql::CloseAskingFirst(hMainWnd, s); };
    kovsql::g_isDeviceFile = kovsql::IsDeviceFile;
    try {
        return Init(hMainWnd, cmdLineTail) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        kovsql::CloseDatabase(g_session);
        Write(g_out, "Cannot open the database: not enough memory.");
        return 0;
    }
}

int __stdcall KovDBMS_Exec(HWND, const char *command) {
    if (g_session.backend == nullptr) {
        Write(g_out, "No database is open.");
        return 0;
    }
    try {
        return kovsql::RunCommand(g_session, command != nullptr ? command : "") ? 1 : 0;
    } catch (const std::bad_alloc &) {
        Write(g_out, "Not enough memory: the command was not finished.");
        return 0;
    }
}

int __stdcall KovDBMS_Stop(HWND hMainWnd) {
    int ok = 0;
    try {
        ok = kovsql::CloseAskingFirst(hMainWnd, g_session) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        ok = 0;
    }
    g_out = nullptr;
    g_side = nullptr;
    return ok;
}
