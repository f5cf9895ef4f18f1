// Shared pieces of the in-process tests: substitution of platform calls in this test binary's
// import table, a log of what the console asked the platform for, and a console under test.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "kovdbms/scripted/scripted_engine.h"

// Replaces one import of this test binary for the life of the object.
class ImportPatch {
  public:
    ImportPatch(const char *dll, const char *function, void *replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch &) = delete;
    ImportPatch &operator=(const ImportPatch &) = delete;
    void *original() const {
        return original_;
    }

  private:
    void **slot_ = nullptr;
    void *original_ = nullptr;
};

// One platform or engine call, as a line of text, e.g. "EnableWindow main 0", "Exec", "Beep 500 100".
extern std::vector<std::string> g_events;

struct BoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
    bool ownerEnabled;
};
extern std::vector<BoxRecord> g_boxes;
extern int g_beeps;

// Installs the substitutes of Beep, MessageBoxA, SetCursor and EnableWindow (which log and, for
// SetCursor and EnableWindow, pass on to the platform), and forgets what was logged before.
void StartPlatformLog();
void StopPlatformLog();

// Makes a console main window the way the start-up routine does, with the scripted engine
// steered by the script. Returns null when the window was refused.
HWND CreateConsole(const char *script, const char *cmdLineTail = "", bool show = true);
// Destroys the main window without the close sequence (when it still exists) and its font, and
// drains the quit message.
void DestroyConsole();
// Runs the message loop until nothing is pending.
void PumpMessages();

std::string WindowText(HWND hWnd);
// The scripted engine's journal entries of one kind, in order.
std::vector<const ScriptedCall *> EngineCalls(int kind);
std::vector<std::string> EngineBreaches();
