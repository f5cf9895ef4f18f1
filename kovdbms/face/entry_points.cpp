// The four entry points of the engine's kovdbms.dll, exported by their decorated names through
// engine/kovdbms.def alone. The database is SQLite, or a server through ODBC (face/open_database.cpp);
// a command runs on the engine's own thread (face/engine_thread.cpp), its lines handed to the
// console's callbacks on the console's thread (face/handover.h).
#define KOVDBMS_API
#include "engine/kovdbms.h"

#include "core/command.h"
#include "core/device_names.h"
#include "face/code_page.h"
#include "face/face.h"
#include "face/handover.h"
#include "face/windows_files.h"

#include <new>
#include <string>

namespace kovsql {

Session g_session;
Progress g_progress;

namespace {

// The 32-bit process's address space in use: what runs out first.
long long AddressSpaceInUse() {
    MEMORYSTATUSEX memory;
    memory.dwLength = sizeof memory;
    return GlobalMemoryStatusEx(&memory)
               ? static_cast<long long>(memory.ullTotalVirtual - memory.ullAvailVirtual)
               : 0;
}

} // namespace

} // namespace kovsql

int __stdcall KovDBMS_VersionNumber(void) {
    return kovsql::kVersionNumber;
}

int __stdcall KovDBMS_Init(HWND hMainWnd, EngineLineCallback outputCallback, EngineLineCallback sideCallback,
                           const char *cmdLineTail) {
    using namespace kovsql;
    CloseDatabase(g_session);
    g_out = outputCallback;
    g_side = sideCallback;
    Session &s = g_session;
    s.panes.codec = kAnsiCodec;
    s.panes.out = [](const std::string &line) { WriteLine(Pane::Output, line); };
    s.panes.side = [](const std::string &line) { WriteLine(Pane::Side, line); };
    s.display = Display();
    s.once = PendingOnce();
    s.command = RunningCommand();
    s.command.progress = &g_progress;
    s.files = &kWindowsFiles;
    s.memoryInUse = AddressSpaceInUse;
    s.openDatabase = OpenNamed;
    s.closeAsking = [hMainWnd](Session &session) { return CloseAskingFirst(hMainWnd, session); };
    g_isDeviceFile = IsDeviceFile;
    try {
        return OpenFromTail(hMainWnd, cmdLineTail) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        CloseDatabase(g_session);
        WriteNow(g_out, "Cannot open the database: not enough memory.");
        return 0;
    }
}

int __stdcall KovDBMS_Exec(HWND hMainWnd, const char *command) {
    using namespace kovsql;
    if (g_session.connection == nullptr) {
        WriteNow(g_out, "No database is open.");
        return 0;
    }
    try {
        const std::string text = command != nullptr ? command : "";
        return MakeHandover() ? ExecOnEngineThread(hMainWnd, text) : ExecHere(text);
    } catch (const std::bad_alloc &) {
        WriteNow(g_out, "Not enough memory: the command was not finished.");
        return 0;
    }
}

int __stdcall KovDBMS_Stop(HWND hMainWnd) {
    using namespace kovsql;
    int ok = 0;
    try {
        ok = CloseAskingFirst(hMainWnd, g_session) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        ok = 0;
    }
    g_out = nullptr;
    g_side = nullptr;
    return ok;
}
