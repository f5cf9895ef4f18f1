// Shared pieces of the in-process tests: substitution of platform calls in this test binary's
// import table, a log of what the console asked the platform for, a console under test with its
// fixture, and a kov.ini of the test's own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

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
// steered by the script and the hook (default: one that logs each call in g_events). Returns null
// when the window was refused.
HWND CreateConsole(const char *script, const char *cmdLineTail = "", bool show = true,
                   ScriptedHook hook = nullptr);
// Destroys the main window without the close sequence (when it still exists) and its font, and
// drains the quit message.
void DestroyConsole();
// Runs the message loop until nothing is pending, as the start-up routine's loop does; the code of
// the quit message met on the way, or -1. PumpMessages forgets the code.
int TakeQuitCode();
void PumpMessages();

std::string WindowText(HWND hWnd);
// The scripted engine's journal entries of one kind, in order.
std::vector<const ScriptedCall *> EngineCalls(int kind);
std::vector<std::string> EngineBreaches();

// The fixture of tests that drive a console: the platform log runs from the start; at the end the
// engine has seen no breach of its contract, the test's engine hook is gone, the log stops and the
// console is destroyed.
class ConsoleTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A console with the scripted engine; what its creation logged is forgotten.
    static bool Open(const char *script);
};

// A file's bytes and last write time as they are now; exists is false when there is none.
struct FileState {
    bool exists = false;
    std::string bytes;
    FILETIME written = {};
};
FileState ReadFileState(const std::string &path);

// kov.ini in the Windows directory, where the console's bare file name finds it, for the life of
// the object: whatever was there before is kept aside and put back, bytes and write time, at the end.
class KovIniFile {
  public:
    KovIniFile();
    ~KovIniFile();
    KovIniFile(const KovIniFile &) = delete;
    KovIniFile &operator=(const KovIniFile &) = delete;
    const std::string &path() const {
        return path_;
    }
    // Each write gets a write time of its own: the profile reader caches a file by name and write
    // time, and two files written within one tick of the file system's clock would look the same.
    void Write(const std::string &bytes);
    // True when there was a file to delete.
    bool Remove();

  private:
    std::string path_;
    FileState saved_;
};
