// The four entry points of the demo kovdbms.dll. Exported by their decorated names through
// engine/kovdbms.def alone.
#define KOVDBMS_API
#include "engine/kovdbms.h"

#include "demo_core.h"
#include "demo_file.h"

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

const char *const kCaption = "KovAPI demo engine";

// The console's panes, known between Init and Stop.
EngineLineCallback g_out = nullptr;
EngineLineCallback g_side = nullptr;
// The open database; none before Init, after a refused Init and after Stop.
std::unique_ptr<kovdemo::Session> g_session;

void Write(EngineLineCallback pane, const std::string &line) {
    if (pane != nullptr) {
        pane(line.c_str());
    }
}

void WriteOut(const std::string &line) {
    Write(g_out, line);
}

// A database that cannot be opened is told in the output pane and in a box over the console.
void Refuse(HWND hMainWnd, const std::string &text) {
    WriteOut(text);
    MessageBoxA(hMainWnd, text.c_str(), kCaption, MB_OK | MB_ICONERROR);
}

} // namespace

int __stdcall KovDBMS_VersionNumber(void) {
    return kovdemo::kVersionNumber;
}

int __stdcall KovDBMS_Init(HWND hMainWnd, EngineLineCallback outputCallback, EngineLineCallback sideCallback,
                           const char *cmdLineTail) {
    g_session.reset();
    g_out = outputCallback;
    g_side = sideCallback;
    std::string path = kovdemo::DatabasePathFromTail(cmdLineTail);
    try {
        path = kovdemo::FullPathName(path);
        kovdemo::FileRead read = kovdemo::ReadDatabaseFile(path);
        kovdemo::Database db;
        std::string error = read.error;
        if (read.status == kovdemo::ReadStatus::Loaded) {
            error = kovdemo::ParseDatabase(read.bytes, db);
        }
        if (!error.empty()) {
            Refuse(hMainWnd, "Cannot load database " + path + ": " + error + ". The file was not changed.");
            return 0;
        }
        g_session = std::make_unique<kovdemo::Session>(path, std::move(db), [path](const std::string &bytes) {
            return kovdemo::SaveDatabaseFile(path, bytes);
        });
    } catch (const std::exception &) {
        g_session.reset();
        Refuse(hMainWnd, "Cannot load database " + path + ": not enough memory. The file was not changed.");
        return 0;
    }
    WriteOut(kovdemo::StartLine(g_session->Path(), g_session->KeyCount()));
    Write(g_side, g_session->Status());
    return 1;
}

int __stdcall KovDBMS_Exec(HWND, const char *command) {
    if (!g_session) {
        WriteOut("The demo engine has no database open");
        return 0;
    }
    bool ok = false;
    try {
        ok = g_session->Run(command != nullptr ? command : "", WriteOut);
    } catch (const std::exception &) {
        WriteOut("Not enough memory: the command was not finished");
    }
    Write(g_side, g_session->Status());
    return ok ? 1 : 0;
}

int __stdcall KovDBMS_Stop(HWND) {
    if (g_session && g_session->HasUnsavedChanges()) {
        WriteOut("Demo engine stopped; the changes since the last SAVE were not saved");
    }
    g_session.reset();
    g_out = nullptr;
    g_side = nullptr;
    return 1;
}
