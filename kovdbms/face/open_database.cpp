// Which back end opens a database: a connection string (DSN=, DRIVER=, FILEDSN=) is the database server
// through ODBC, any other name a SQLite file. The only place that sees both back ends.
#include "core/command.h"
#include "core/device_names.h"
#include "face/code_page.h"
#include "face/default_database.h"
#include "face/face.h"
#include "face/handover.h"
#include "face/windows_files.h"
#include "odbc/odbc_backend.h"
#include "odbc/odbc_text.h"
#include "sqlite/sqlite_backend.h"
#include "wide/wide_text.h"

#include <cstring>

#include <vector>

namespace kovsql {

namespace {

// The lines of a failed start, in the output pane and in a message box owned by the main window.
bool Refuse(HWND hMainWnd, const std::string &utf8Text) {
    const std::string text = AnsiLine(utf8Text);
    std::size_t b = 0;
    while (b <= text.size()) {
        std::size_t e = text.find('\n', b);
        if (e == std::string::npos) {
            e = text.size();
        }
        WriteNow(g_out, text.substr(b, e - b));
        b = e + 1;
    }
    MessageBoxA(hMainWnd, text.c_str(), "KovAPI", MB_OK | MB_ICONERROR);
    return false;
}

// A connection string: what the engine writes of it never shows its secrets.
Connection *ConnectOdbc(Session &s, const std::string &utf8Connection, void *owner,
                        std::vector<std::string> &why) {
    return odbc::Connect(s, utf8Connection, odbc::MaskSecrets(utf8Connection), owner, why);
}

// The tail of the process's wide command line, found as the console finds its tail in the ANSI one:
// past the program name (in double quotes, or up to the first blank) and the blanks behind it.
std::wstring WideTail() {
    const wchar_t *p = GetCommandLineW();
    if (p == nullptr) {
        return std::wstring();
    }
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"') {
            ++p;
        }
        if (*p == L'"') {
            ++p;
        }
    } else {
        while (*p > L' ') {
            ++p;
        }
    }
    while (*p != L'\0' && *p <= L' ') {
        ++p;
    }
    return p;
}

// The ANSI text that the platform makes of a wide one for GetCommandLineA, look-alikes and all: only
// to tell whether a tail is the ANSI form of the process's own.
std::string PlatformAnsi(const std::wstring &wide) {
    if (wide.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_ACP, 0, wide.data(), size, &text[0], n, nullptr, nullptr);
    }
    return text;
}

// A name of the file that the code page holds, for a file whose own name it cannot hold: its short
// name where the file system has one, else the advice to rename it.
std::string ShortName(const std::string &utf8Name) {
    const std::wstring wide = Widen(CP_UTF8, utf8Name);
    std::wstring shortName(MAX_PATH, L'\0');
    const DWORD n = GetShortPathNameW(wide.c_str(), &shortName[0], MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        shortName.resize(n);
        std::string ansi;
        if (NarrowExact(CP_ACP, shortName, ansi) && shortName != wide) {
            return "its short name, " + AnsiToUtf8(ansi);
        }
    }
    return "a name of letters that code page holds (rename the file)";
}

// The tail's true text as UTF-8: the process's wide command line when the tail given is its ANSI form
// (which holds look-alikes for the letters that the code page lacks), else the tail as given, text of
// the code page. False, with why and the name to use, where the true text cannot be known: a tail that
// lies in the process's ANSI command line but is not the ANSI form of its wide one, or one that is no
// text of the code page.
bool TrueTail(const char *cmdLineTail, std::string &utf8, std::string &why) {
    const std::string given = cmdLineTail != nullptr ? cmdLineTail : "";
    const std::wstring wide = WideTail();
    if (PlatformAnsi(wide) == given) {
        if (NarrowExact(CP_UTF8, wide, utf8)) {
            return true;
        }
        why = "The command line holds a name that is no valid text (a broken UTF-16 character), so the "
              "engine cannot know which file it names. Start KovAPI with another name.";
        return false;
    }
    const char *line = GetCommandLineA();
    std::string exact;
    const bool ours = line != nullptr && cmdLineTail >= line && cmdLineTail <= line + std::strlen(line) &&
                      !NarrowExact(CP_ACP, wide, exact);
    if (ours) {
        std::string shown;
        NarrowExact(CP_UTF8, wide, shown);
        shown = DatabaseNameFromTail(shown.c_str());
        why = "Cannot open " + shown + ": the console handed the engine its command line in code page " +
              std::to_string(GetACP()) +
              ", which cannot hold every letter of that name, and the engine cannot tell which file it "
              "named. Nothing was opened or created. Start KovAPI with " +
              ShortName(shown) +
              ", or with another database and run .open from a script that .read reads (UTF-8 holds every "
              "letter).";
        return false;
    }
    std::wstring typed;
    if (!WidenExact(CP_ACP, given, typed) || !NarrowExact(CP_UTF8, typed, utf8)) {
        why = "Cannot open the database: its name holds bytes that are no characters of code page " +
              std::to_string(GetACP()) +
              ", so the engine cannot tell which file it names. Nothing was opened or created.";
        return false;
    }
    return true;
}

} // namespace

bool OpenFromTail(HWND hMainWnd, const char *givenTail) {
    std::string trueTail;
    std::string refusal;
    if (!TrueTail(givenTail, trueTail, refusal)) {
        return Refuse(hMainWnd, refusal);
    }
    const char *cmdLineTail = trueTail.c_str(); // UTF-8 from here on
    std::string connection;
    if (odbc::ConnectionStringFromTail(cmdLineTail, connection)) {
        const std::string &utf8 = connection;
        std::vector<std::string> why;
        Connection *c = ConnectOdbc(g_session, utf8, hMainWnd, why);
        if (c == nullptr) {
            std::string text = "Cannot connect with " + odbc::MaskSecrets(utf8) + ":";
            for (const std::string &line : why) {
                text += "\n" + line;
            }
            return Refuse(hMainWnd, text);
        }
        SetConnection(g_session, c);
        WriteStartLines(g_session);
        return true;
    }
    const std::string name = DatabaseNameFromTail(cmdLineTail);
    std::string utf8 = name;
    std::string shown;
    std::string carriedOver; // the first start after KovAPI 1.0, whose shared database was copied
    if (name != kMemoryDatabaseName && !DefaultDatabasePath(cmdLineTail, utf8, shown, carriedOver)) {
        utf8 = kWindowsFiles.fullPath(name);
    }
    if (!carriedOver.empty()) {
        WriteNow(g_out, carriedOver);
    }
    // A device is refused by the name as typed, before the full path can make it a device path.
    OpenFailure failure;
    failure.why = RefuseFileName(name);
    Connection *c = failure.why.empty() ? OpenSqlite(g_session, utf8, utf8, failure) : nullptr;
    if (c == nullptr) {
        return Refuse(hMainWnd, CannotOpenText(utf8, failure));
    }
    SetConnection(g_session, c);
    WriteStartLines(g_session);
    return true;
}

Connection *OpenNamed(Session &s, const std::string &utf8Name, OpenFailure &failure) {
    std::string connection;
    if (odbc::ConnectionStringFromTail(utf8Name.c_str(), connection)) {
        std::vector<std::string> why;
        Connection *c = ConnectOdbc(s, connection, nullptr, why);
        for (const std::string &line : why) {
            failure.why += (failure.why.empty() ? "" : " ") + line;
        }
        return c;
    }
    return OpenSqliteNamed(s, utf8Name, failure);
}

} // namespace kovsql
