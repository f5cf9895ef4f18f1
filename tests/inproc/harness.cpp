/*
 * Runs the real console window inside the test process while redirecting chosen platform calls
 * through the executable's import table. StartPlatformLog installs the fakes, CreateConsole resets
 * the scripted engine and the application's globals before making the window, and the fakes and
 * the default engine hook append to one event list, so the order between platform and engine calls
 * can be compared. TakeQuitCode is the message loop on which the other helpers rely. Everything
 * lives in globals used from one thread, so a console has to be destroyed before the next one is
 * created.
 */
#include "tests/inproc/harness.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/app_state.h"
#include "app/main_window.h"
#include "app/startup.h"

std::vector<std::string> g_events;
std::vector<BoxRecord> g_boxes;
int g_beeps = 0;

namespace {

// Works on the module as loaded in memory, where the offsets in the headers count from the
// module's base address. Adding them to the base gives usable pointers without translating file
// positions.
IMAGE_IMPORT_DESCRIPTOR *Imports(HMODULE module) {
    auto *base = reinterpret_cast<BYTE *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    return reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
}

// Returns the address of the pointer through which this executable calls the function, or null if
// it does not import it. Calls made from inside other modules go through their own tables and are
// not affected by a patch.
void **FindImportSlot(const char *dll, const char *function) {
    HMODULE self = GetModuleHandleA(nullptr);
    auto *base = reinterpret_cast<BYTE *>(self);
    void *target = reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(dll), function));
    for (IMAGE_IMPORT_DESCRIPTOR *d = Imports(self); d->Name != 0; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + d->Name), dll) != 0) {
            continue;
        }
        auto *thunk = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        // The two arrays run in parallel: FirstThunk holds the addresses filled in by the loader,
        // OriginalFirstThunk still holds the names. They must be advanced together.
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        for (; thunk->u1.Function != 0; ++thunk, ++names) {
            bool match = reinterpret_cast<void *>(thunk->u1.Function) == target;
            // The name decides when the address differs, for instance because the slot already
            // holds a replacement. An import by ordinal has no name to read, so the flag is tested
            // before the entry is used as a pointer.
            if (!match && !(names->u1.Ordinal & IMAGE_ORDINAL_FLAG)) {
                auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
                match = std::strcmp(reinterpret_cast<const char *>(byName->Name), function) == 0;
            }
            if (match) {
                return reinterpret_cast<void **>(&thunk->u1.Function);
            }
        }
    }
    return nullptr;
}

// Null is tested first because the console's handles are null until the windows exist; a null
// argument would otherwise be reported as "main".
const char *WindowName(HWND hWnd) {
    if (hWnd == nullptr) {
        return "none";
    }
    if (hWnd == hMainWnd) {
        return "main";
    }
    if (hWnd == hInpWnd) {
        return "input";
    }
    if (hWnd == hOutWnd) {
        return "output";
    }
    if (hWnd == hSideWnd) {
        return "side";
    }
    return "other";
}

// Owns the installed patches. StopPlatformLog deletes them, and each deletion puts the function's
// earlier pointer back.
std::vector<ImportPatch *> g_patches;
decltype(&SetCursor) g_realSetCursor;
decltype(&EnableWindow) g_realEnableWindow;

BOOL WINAPI FakeBeep(DWORD freq, DWORD duration) {
    ++g_beeps;
    g_events.push_back("Beep " + std::to_string(freq) + " " + std::to_string(duration));
    return TRUE;
}

// Answers at once with IDOK, so no test waits for a user. Whether the owner was enabled is
// recorded during the call, because the console may enable its window again right afterwards.
int WINAPI FakeMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    g_boxes.push_back({owner, text ? text : "", caption ? caption : "", style,
                       owner != nullptr && IsWindowEnabled(owner) != FALSE});
    g_events.push_back(std::string("MessageBox ") + WindowName(owner));
    return IDOK;
}

HCURSOR WINAPI FakeSetCursor(HCURSOR cursor) {
    const char *name = cursor == LoadCursorA(nullptr, IDC_WAIT)    ? "wait"
                       : cursor == LoadCursorA(nullptr, IDC_ARROW) ? "arrow"
                                                                   : "other";
    g_events.push_back(std::string("SetCursor ") + name);
    return g_realSetCursor(cursor);
}

BOOL WINAPI FakeEnableWindow(HWND hWnd, BOOL enable) {
    g_events.push_back(std::string("EnableWindow ") + WindowName(hWnd) + (enable ? " 1" : " 0"));
    return g_realEnableWindow(hWnd, enable);
}

void __stdcall LogEngineCall(int kind, const char *, EngineLineCallback, EngineLineCallback) {
    static const char *const names[] = {"Version", "Init", "Exec", "Stop"};
    g_events.push_back(names[kind]);
}

// A window class can be registered just once per process, while the tests create many consoles.
bool g_classRegistered = false;

// Writes a whole file and gives it the write time.
void WriteFileAt(const std::string &path, const std::string &bytes, const FILETIME &written) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr)) << path;
    EXPECT_EQ(done, bytes.size()) << path;
    // The time is set after the last write through this handle, since writing would otherwise move
    // it.
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written)) << path;
    CloseHandle(file);
}

} // namespace

// A function that is not imported is reported as a test failure, but the object stays usable: both
// pointers are null and the destructor does nothing.
ImportPatch::ImportPatch(const char *dll, const char *function, void *replacement) {
    slot_ = FindImportSlot(dll, function);
    if (!slot_) {
        ADD_FAILURE() << "the test binary does not import " << function << " from " << dll;
        return;
    }
    original_ = *slot_;
    DWORD old;
    // The page holding the import table can be read-only, so it is made writable for the one store
    // and then gets its earlier protection back.
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old);
    *slot_ = replacement;
    VirtualProtect(slot_, sizeof *slot_, old, &old);
}

// Puts back whatever the slot held at construction. Two patches of the same function therefore
// have to be destroyed in the reverse of the order in which they were made.
ImportPatch::~ImportPatch() {
    if (!slot_) {
        return;
    }
    DWORD old;
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old);
    *slot_ = original_;
    VirtualProtect(slot_, sizeof *slot_, old, &old);
}

void StartPlatformLog() {
    // Old patches are removed first, because a second round on top of them would record
    // FakeSetCursor as the real SetCursor, and the fake would then call itself without end. The
    // fixture relies on this: SetUp starts the log, and Open starts it again.
    StopPlatformLog();
    g_events.clear();
    g_boxes.clear();
    g_beeps = 0;
    g_patches.push_back(new ImportPatch("kernel32.dll", "Beep", reinterpret_cast<void *>(FakeBeep)));
    g_patches.push_back(
        new ImportPatch("user32.dll", "MessageBoxA", reinterpret_cast<void *>(FakeMessageBoxA)));
    g_patches.push_back(new ImportPatch("user32.dll", "SetCursor", reinterpret_cast<void *>(FakeSetCursor)));
    g_realSetCursor = reinterpret_cast<decltype(&SetCursor)>(g_patches.back()->original());
    g_patches.push_back(
        new ImportPatch("user32.dll", "EnableWindow", reinterpret_cast<void *>(FakeEnableWindow)));
    g_realEnableWindow = reinterpret_cast<decltype(&EnableWindow)>(g_patches.back()->original());
}

void StopPlatformLog() {
    for (ImportPatch *p : g_patches) {
        delete p;
    }
    g_patches.clear();
}

// The engine is reset and given its script and hook before the window exists, because the creation
// already calls the engine. The handles are cleared too, so after a refusal a test can tell which
// windows were made. With show set, messages are pumped here and a quit code met on the way is
// lost.
HWND CreateConsole(const char *script, const char *cmdLineTail, bool show, ScriptedHook hook) {
    Scripted_Reset();
    EXPECT_EQ(Scripted_LoadScript(script), 1) << "script: " << script;
    Scripted_SetHook(hook ? hook : LogEngineCall);
    hInst = GetModuleHandleA(nullptr);
    hMainWnd = hInpWnd = hOutWnd = hSideWnd = nullptr;
    hFont = nullptr;
    nInpWndRatio = 30;
    bAutoSave = 0;
    if (!g_classRegistered) {
        HICON hIcon;
        g_classRegistered = RegisterMainWndClass(hInst, &hIcon) != 0;
    }
    // Passed as the creation parameter. The window is created before CreateWindowExA returns, so a
    // local object lives long enough for that.
    MainCreateData data = {4, cmdLineTail};
    HWND hWnd = CreateWindowExA(WS_EX_APPWINDOW, "MainWnd", szAppName, WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                nullptr, nullptr, hInst, &data);
    if (hWnd && show) {
        ShowWindow(hWnd, SW_SHOW);
        SetForegroundWindow(hWnd);
        PumpMessages();
    }
    return hWnd;
}

void DestroyConsole() {
    // A console closed through WM_CLOSE has deleted its font already.
    const bool alive = hMainWnd && IsWindow(hMainWnd);
    if (alive) {
        DestroyWindow(hMainWnd);
    }
    // Takes the quit message posted by the destruction out of the queue, so that the next console
    // does not find it.
    PumpMessages();
    if (alive && hFont) {
        DeleteObject(hFont);
    }
    hFont = nullptr;
}

void PumpMessages() {
    TakeQuitCode();
}

// Goes on after a quit message instead of stopping there, so messages queued behind it are
// dispatched as well. If several quit messages come, the code of the last one is returned.
int TakeQuitCode() {
    MSG msg;
    int code = -1;
    // Bounded, so that a window that never validates fails the test instead of hanging it.
    for (int i = 0; i < 100000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (i == 99999) {
            ADD_FAILURE() << "messages never stop coming (a window that never validates?)";
        }
        if (msg.message == WM_QUIT) {
            code = static_cast<int>(msg.wParam);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return code;
}

// The buffer has one character more than the reported length for the terminating zero. The
// reported length can exceed the real one, so the string is cut to what was copied. A window that
// no longer exists gives an empty string.
std::string WindowText(HWND hWnd) {
    const int len = GetWindowTextLengthA(hWnd);
    std::string text(static_cast<size_t>(len) + 1, '\0');
    const int got = GetWindowTextA(hWnd, &text[0], len + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::vector<const ScriptedCall *> EngineCalls(int kind) {
    std::vector<const ScriptedCall *> calls;
    for (int i = 0; i < Scripted_CallCount(); ++i) {
        if (Scripted_Call(i)->kind == kind) {
            calls.push_back(Scripted_Call(i));
        }
    }
    return calls;
}

std::vector<std::string> EngineBreaches() {
    std::vector<std::string> breaches;
    for (int i = 0; i < Scripted_BreachCount(); ++i) {
        breaches.push_back(Scripted_Breach(i));
    }
    return breaches;
}

void ConsoleTest::SetUp() {
    StartPlatformLog();
}

// The hook goes first and the fakes next, so the final destruction runs on the real platform calls
// and reaches no hook of the test. Breaches are collected before any of this.
void ConsoleTest::TearDown() {
    const std::vector<std::string> breaches = EngineBreaches();
    EXPECT_TRUE(breaches.empty()) << "the engine saw " << testing::PrintToString(breaches);
    Scripted_SetHook(nullptr);
    StopPlatformLog();
    DestroyConsole();
}

bool ConsoleTest::Open(const char *script) {
    if (CreateConsole(script) == nullptr) {
        return false;
    }
    // Clears the events, boxes and beeps but not the engine's journal. That is why the journals
    // compared in the tests begin with "Version" and "Init".
    StartPlatformLog();
    return true;
}

FileState ReadFileState(const std::string &path) {
    FileState state;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &attributes)) {
        return state;
    }
    state.exists = true;
    state.written = attributes.ftLastWriteTime;
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return state;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        state.bytes.append(buffer, got);
    }
    CloseHandle(file);
    return state;
}

KovIniFile::KovIniFile() {
    char dir[MAX_PATH] = "";
    const UINT n = GetWindowsDirectoryA(dir, MAX_PATH);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, static_cast<UINT>(MAX_PATH));
    // GetWindowsDirectoryA returns 0 on failure and the size it needs when the buffer is too
    // small. In both cases the path stays empty, and the destructor then touches no file.
    if (n == 0 || n >= MAX_PATH) {
        return;
    }
    path_ = std::string(dir, n) + "\\kov.ini";
    saved_ = ReadFileState(path_);
}

KovIniFile::~KovIniFile() {
    if (path_.empty()) {
        return;
    }
    // Deleted in any case, so that a file written by the test does not remain when there was none
    // before.
    DeleteFileA(path_.c_str());
    if (saved_.exists) {
        WriteFileAt(path_, saved_.bytes, saved_.written);
    }
}

void KovIniFile::Write(const std::string &bytes) {
    // From ten days back, one second apart: never in the future, never twice the same.
    static ULONGLONG stamp = 0;
    if (stamp == 0) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        // FILETIME counts units of 100 ns, so 10000000 is one second and the 864000000000 taken
        // off here is 86400 seconds. The counter is static, so the times keep rising across all
        // objects of the process.
        stamp = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime) - 864000000000ULL;
    }
    stamp += 10000000;
    WriteFileAt(path_, bytes, {static_cast<DWORD>(stamp), static_cast<DWORD>(stamp >> 32)});
}

bool KovIniFile::Remove() {
    return DeleteFileA(path_.c_str()) != FALSE;
}

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
