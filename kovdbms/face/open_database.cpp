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

#include <vector>

namespace kovsql {

namespace {

// The lines of a failed start, in the output pane and in a message box owned by the main window.
bool Refuse(HWND hMainWnd, const std::string &utf8Text) {
    const std::string text = Utf8ToAnsi(utf8Text);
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

} // namespace

bool OpenFromTail(HWND hMainWnd, const char *cmdLineTail) {
    std::string connection;
    if (odbc::ConnectionStringFromTail(cmdLineTail, connection)) {
        const std::string utf8 = AnsiToUtf8(connection);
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
    std::string utf8 = AnsiToUtf8(name);
    std::string shown;
    std::string carriedOver; // the first start after KovAPI 1.0, whose shared database was copied
    if (name != kMemoryDatabaseName && !DefaultDatabasePath(cmdLineTail, utf8, shown, carriedOver)) {
        utf8 = kWindowsFiles.fullPath(AnsiToUtf8(name));
    }
    if (!carriedOver.empty()) {
        WriteNow(g_out, carriedOver);
    }
    // A device is refused by the name as typed, before the full path can make it a device path.
    OpenFailure failure;
    failure.why = RefuseDevice(AnsiToUtf8(name));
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
