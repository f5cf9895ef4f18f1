// kovdriver: looks at and steers a running kovapi.exe from outside, the way another program on the
// same desktop can, and reads what Windows shows of the installed files. Run under the same Wine
// prefix and wineserver as the console. Used by the end-to-end tests, the archive's smoke test and
// the installer's test.
//
//   wait-window [SECONDS]        wait for the visible main window; print its handle
//   panes [DIR]                  print the three panes' text, escaped; with DIR also write
//                                input.txt, output.txt and side.txt there, unescaped
//   wait PANE equals|endswith|contains TEXT [SECONDS]
//                                wait until the pane's text matches TEXT (escaped as below, and
//                                \r \n also taken); otherwise print the pane's text on stderr
//   menu [SECONDS]               wait until a popup menu of the console is open
//   focus                        which pane has the keyboard focus: input, output, side, main, none, other
//   where PANE|close             screen position of the middle of a pane or of the frame's close
//                                button: "X Y"
//   box [SECONDS] [press [BUTTON]]
//                                wait for a message box of the console; print what it shows, its
//                                handle, its X window and the screen position of its frame's close
//                                button ("none" when it has none); with "press", press its button
//                                BUTTON: ok (the default), yes, no, retry or cancel
//   gone HANDLE [SECONDS]        wait until the window of that handle (as box prints it) is gone
//   probe SECONDS [TIMEOUT_MS]   ask the main window for an answer (WM_NULL by SendMessageTimeout)
//                                every 10 ms for that long; print how many answered, how many did
//                                not within TIMEOUT_MS (default 20000) and the slowest answer;
//                                exit code 1 when any did not
//   close [send]                 post WM_CLOSE to the main window, as the frame's close button does;
//                                with "send", send it and wait until the console has handled it
//   run                          post File > Run to the main window, as another program can
//   xid                          the X window of the main window, for xdotool
//   windows                      list the top-level windows: class, title, shown, enabled
//   stop-window [SECONDS] [gone] wait for the engine's Stop window; print its owner, whether it is
//                                centred on it, its texts and the screen position of its Stop
//                                button; with "gone", wait until there is none
//   dialogs [SECONDS]            wait for a shown top-level dialog (a setup wizard, a message box)
//                                that is not the console's; print for each: its title, then the
//                                shown texts of its controls in their order, nested dialogs
//                                included: "text=...", "button=LABEL enabled=0|1",
//                                "check=LABEL checked=0|1 enabled=0|1"
//   clipped FONT POINTS [SECONDS]
//                                in such dialogs, print each static text that does not fit its
//                                control in the font FONT of POINTS points (the dialogs' font);
//                                exit code 1 when there is one
//   press LABEL [SECONDS]        wait for a shown, enabled button or check box LABEL (without its
//                                "&") in such a dialog and click it
//   check-item N [SECONDS]       in such a dialog's tree of components, select the Nth item (from
//                                0, in the order shown) and press Space on it, as a user ticks it
//   hold DLL SECONDS             load the DLL into this process (as another program that uses it
//                                does) and keep it loaded that long
//   open FILE SECONDS            keep the file open that long, as an editor does: others may read
//                                it, none may write or delete it
//   resources EXE                the resources of an exe file, read from the file
//   version FILE                 the version information of an exe or DLL, as the file's
//                                properties show it
//   manifest FILE                the application manifest of an exe (resource 1) or DLL (2): a
//                                line "manifest id=N actctx=ok|failed", then its bytes;
//                                exit code 1 when Windows does not take it as an activation context
//   shortcut LNK                 the target, arguments, working folder and description of a
//                                shortcut file
//   launch SECONDS COMMANDLINE   start a program with exactly this command line, wait for it and
//                                exit with its exit code (99 when it does not end in time)
//   launch-all SECONDS COMMANDLINE
//                                the same, and wait also for every process it starts (an
//                                uninstaller runs on from a copy of itself); exit with the exit
//                                code of the one that ended last; 97 when no job holds it
//
// Texts are escaped as the scripted engine's journal escapes them: "\\" for a backslash, "\xHH" for
// bytes below 0x20 and from 0x7F. Exit code 0 on success, 1 when what was asked for is not there,
// 2 for a usage error.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kInputId = 10030;
constexpr int kOutputId = 10031;
constexpr int kSideId = 10032;
constexpr int kRunCommandId = 40001;
constexpr int kBoxTextId = 0xFFFF;
constexpr int kBoxIconId = 0x0440;
constexpr UINT kTimeoutMs = 5000;

std::string Escape(const std::string &s) {
    std::string r;
    for (unsigned char c : s) {
        if (c == '\\') {
            r += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            r += hex;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

std::string ClassOf(HWND hWnd) {
    char name[256] = "";
    GetClassNameA(hWnd, name, sizeof name);
    return name;
}

std::string TitleOf(HWND hWnd) {
    char title[256] = "";
    GetWindowTextA(hWnd, title, sizeof title);
    return title;
}

// The text of a window of another process: WM_GETTEXT is carried across, GetWindowTextA is not.
bool TextOf(HWND hWnd, std::string &text) {
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutA(hWnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &len))
        return false;
    std::vector<char> buf(len + 1, '\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutA(hWnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                             SMTO_ABORTIFHUNG, kTimeoutMs, &got))
        return false;
    text.assign(buf.data(), got <= len ? got : len);
    return true;
}

BOOL CALLBACK FindMainProc(HWND hWnd, LPARAM lParam) {
    if (!IsWindowVisible(hWnd) || ClassOf(hWnd) != "MainWnd" || TitleOf(hWnd) != "KovAPI")
        return TRUE;
    *reinterpret_cast<HWND *>(lParam) = hWnd;
    return FALSE;
}

// The console's main window, once it is shown.
HWND FindMain() {
    HWND found = nullptr;
    EnumWindows(FindMainProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND RequireMain() {
    HWND hWnd = FindMain();
    if (!hWnd)
        std::fprintf(stderr, "kovdriver: no visible KovAPI main window\n");
    return hWnd;
}

double Seconds(const char *arg, double fallback) {
    return arg ? std::atof(arg) : fallback;
}

// Polls until found or the time is up.
template <typename Find> auto WaitFor(double seconds, Find find) -> decltype(find()) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    for (;;) {
        auto result = find();
        if (result || GetTickCount64() >= end)
            return result;
        Sleep(20);
    }
}

const char *PaneName(HWND hMain, HWND hWnd) {
    if (!hWnd)
        return "none";
    if (hWnd == hMain)
        return "main";
    if (GetParent(hWnd) == hMain) {
        switch (GetDlgCtrlID(hWnd)) {
        case kInputId:
            return "input";
        case kOutputId:
            return "output";
        case kSideId:
            return "side";
        }
    }
    return "other";
}

int PaneId(const char *name) {
    if (std::strcmp(name, "input") == 0)
        return kInputId;
    if (std::strcmp(name, "output") == 0)
        return kOutputId;
    if (std::strcmp(name, "side") == 0)
        return kSideId;
    return 0;
}

int CmdWaitWindow(int argc, char **argv) {
    HWND hWnd = WaitFor(Seconds(argc > 2 ? argv[2] : nullptr, 20), [] { return FindMain(); });
    if (!hWnd) {
        std::fprintf(stderr, "kovdriver: no KovAPI main window appeared\n");
        return 1;
    }
    std::printf("%p\n", static_cast<void *>(hWnd));
    return 0;
}

int CmdPanes(int argc, char **argv) {
    HWND hMain = RequireMain();
    if (!hMain)
        return 1;
    const char *const names[] = {"input", "output", "side"};
    for (const char *name : names) {
        std::string text;
        if (!TextOf(GetDlgItem(hMain, PaneId(name)), text)) {
            std::fprintf(stderr, "kovdriver: cannot read the %s pane\n", name);
            return 1;
        }
        std::printf("%s=%s\n", name, Escape(text).c_str());
        if (argc > 2) {
            const std::string path = std::string(argv[2]) + "\\" + name + ".txt";
            FILE *f = std::fopen(path.c_str(), "wb");
            if (!f) {
                std::fprintf(stderr, "kovdriver: cannot write %s\n", path.c_str());
                return 1;
            }
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    return 0;
}

int CmdFocus() {
    HWND hMain = RequireMain();
    if (!hMain)
        return 1;
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(hMain, nullptr), &info)) {
        std::fprintf(stderr, "kovdriver: GetGUIThreadInfo failed (%lu)\n", GetLastError());
        return 1;
    }
    std::printf("%s\n", PaneName(hMain, info.hwndFocus));
    return 0;
}

// The frame's close button of a window: the last button at the right end of its title bar.
bool CloseButton(HWND hWnd, RECT &r) {
    TITLEBARINFO info = {};
    info.cbSize = sizeof info;
    if (!GetTitleBarInfo(hWnd, &info) || (info.rgstate[5] & STATE_SYSTEM_INVISIBLE))
        return false;
    r = info.rcTitleBar;
    r.left = r.right - GetSystemMetrics(SM_CXSIZE);
    return true;
}

int CmdWhere(int argc, char **argv) {
    const bool closeButton = argc > 2 && std::strcmp(argv[2], "close") == 0;
    const int id = argc > 2 ? PaneId(argv[2]) : 0;
    if (!id && !closeButton)
        return 2;
    HWND hMain = RequireMain();
    if (!hMain)
        return 1;
    RECT r;
    if (closeButton ? !CloseButton(hMain, r) : !GetWindowRect(GetDlgItem(hMain, id), &r))
        return 1;
    std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return 0;
}

// The processes running kovapi.exe.
std::vector<DWORD> ConsoleProcesses() {
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snap, &entry); more; more = Process32Next(snap, &entry)) {
        if (lstrcmpiA(entry.szExeFile, "kovapi.exe") == 0)
            ids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snap);
    return ids;
}

struct BoxSearch {
    std::vector<DWORD> processes;
    HWND found;
};

// A message box of the console, shown and complete with its text and its first button: owned by the
// console's main window, or, should the owner not be known, any dialog box of a kovapi.exe process.
BOOL CALLBACK FindBoxProc(HWND hWnd, LPARAM lParam) {
    auto *search = reinterpret_cast<BoxSearch *>(lParam);
    if (ClassOf(hWnd) != "#32770" || !IsWindowVisible(hWnd) || !GetDlgItem(hWnd, kBoxTextId) ||
        !(GetDlgItem(hWnd, IDOK) || GetDlgItem(hWnd, IDYES) || GetDlgItem(hWnd, IDRETRY)))
        return TRUE;
    HWND owner = GetWindow(hWnd, GW_OWNER);
    bool ours = owner && ClassOf(owner) == "MainWnd";
    if (!ours) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hWnd, &pid);
        for (DWORD p : search->processes)
            ours = ours || p == pid;
    }
    if (!ours)
        return TRUE;
    search->found = hWnd;
    return FALSE;
}

BOOL CALLBACK CollectButtonsProc(HWND hWnd, LPARAM lParam) {
    auto *buttons = reinterpret_cast<std::vector<HWND> *>(lParam);
    if (lstrcmpiA(ClassOf(hWnd).c_str(), "Button") == 0 && IsWindowVisible(hWnd))
        buttons->push_back(hWnd);
    return TRUE;
}

int CmdBox(int argc, char **argv) {
    const double seconds = Seconds(argc > 2 ? argv[2] : nullptr, 20);
    const bool press = argc > 3 && std::strcmp(argv[3], "press") == 0;
    const char *button = argc > 4 ? argv[4] : "ok";
    static const struct {
        const char *name;
        int id;
    } kButtons[] = {{"ok", IDOK}, {"yes", IDYES}, {"no", IDNO}, {"retry", IDRETRY}, {"cancel", IDCANCEL}};
    int buttonId = 0;
    for (const auto &b : kButtons)
        if (std::strcmp(button, b.name) == 0)
            buttonId = b.id;
    if (buttonId == 0) {
        std::fprintf(stderr, "kovdriver: no button %s\n", button);
        return 2;
    }
    bool mainShown = false;
    HWND hBox = WaitFor(seconds, [&mainShown]() -> HWND {
        mainShown = mainShown || FindMain() != nullptr;
        BoxSearch search = {ConsoleProcesses(), nullptr};
        EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&search));
        return search.found;
    });
    if (!hBox) {
        std::fprintf(stderr, "kovdriver: no message box appeared\n");
        return 1;
    }
    std::string text;
    TextOf(GetDlgItem(hBox, kBoxTextId), text);
    HWND owner = GetWindow(hBox, GW_OWNER);
    std::vector<HWND> buttons;
    EnumChildWindows(hBox, CollectButtonsProc, reinterpret_cast<LPARAM>(&buttons));
    std::string names;
    for (HWND b : buttons) {
        std::string label;
        TextOf(b, label);
        names += (names.empty() ? "" : ",") + label;
    }
    std::printf("caption=%s\n", Escape(TitleOf(hBox)).c_str());
    std::printf("text=%s\n", Escape(text).c_str());
    HWND icon = GetDlgItem(hBox, kBoxIconId);
    DWORD_PTR hIcon = 0;
    if (icon && IsWindowVisible(icon))
        SendMessageTimeoutA(icon, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &hIcon);
    std::printf("icon=%d\n", hIcon ? 1 : 0);
    std::printf("owner=%s\n", owner ? ClassOf(owner).c_str() : "none");
    std::printf("owner_visible=%d\n", owner && IsWindowVisible(owner) ? 1 : 0);
    std::printf("main_shown=%d\n", mainShown ? 1 : 0);
    std::printf("buttons=%s\n", Escape(names).c_str());
    std::printf("hwnd=%p\n", static_cast<void *>(hBox));
    std::printf("xid=%lu\n", static_cast<unsigned long>(
                                 reinterpret_cast<ULONG_PTR>(GetPropA(hBox, "__wine_x11_whole_window"))));
    RECT close;
    if (CloseButton(hBox, close))
        std::printf("close=%ld %ld\n", (close.left + close.right) / 2, (close.top + close.bottom) / 2);
    else
        std::printf("close=none\n");
    std::fflush(stdout);
    if (press) {
        DWORD_PTR ignored = 0;
        HWND hButton = GetDlgItem(hBox, buttonId);
        if (!hButton) {
            std::fprintf(stderr, "kovdriver: the box has no %s button\n", button);
            return 1;
        }
        SendMessageTimeoutA(hButton, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &ignored);
    }
    return 0;
}

int CmdClose(int argc, char **argv) {
    HWND hMain = RequireMain();
    if (!hMain)
        return 1;
    if (argc > 2 && std::strcmp(argv[2], "send") == 0) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutA(hMain, WM_CLOSE, 0, 0, SMTO_NORMAL, kTimeoutMs, &result) ? 0 : 1;
    }
    return PostMessageA(hMain, WM_CLOSE, 0, 0) ? 0 : 1;
}

int CmdRun() {
    HWND hMain = RequireMain();
    if (!hMain)
        return 1;
    return PostMessageA(hMain, WM_COMMAND, MAKEWPARAM(kRunCommandId, 0), 0) ? 0 : 1;
}

int CmdGone(int argc, char **argv) {
    if (argc < 3)
        return 2;
    HWND hWnd = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::strtoull(argv[2], nullptr, 16)));
    return WaitFor(Seconds(argc > 3 ? argv[3] : nullptr, 20),
                   [hWnd] { return !IsWindow(hWnd) || !IsWindowVisible(hWnd); })
               ? 0
               : 1;
}

int CmdProbe(int argc, char **argv) {
    HWND hMain = RequireMain();
    if (!hMain)
        return 1;
    const double seconds = Seconds(argc > 2 ? argv[2] : nullptr, 10);
    const UINT timeoutMs = argc > 3 ? static_cast<UINT>(std::strtoul(argv[3], nullptr, 10)) : 20000;
    LARGE_INTEGER frequency, start, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const auto ms = [&frequency](const LARGE_INTEGER &a, const LARGE_INTEGER &b) {
        return static_cast<double>(b.QuadPart - a.QuadPart) * 1000.0 /
               static_cast<double>(frequency.QuadPart);
    };
    int answered = 0, unanswered = 0, over = 0;
    double slowest = 0;
    for (after = start; ms(start, after) < seconds * 1000 && IsWindow(hMain);) {
        DWORD_PTR result = 0;
        QueryPerformanceCounter(&before);
        const bool ok = SendMessageTimeoutA(hMain, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
        QueryPerformanceCounter(&after);
        const double wait = ms(before, after);
        (ok ? answered : unanswered) += 1;
        over += wait > 250 ? 1 : 0;
        slowest = wait > slowest ? wait : slowest;
        Sleep(10);
    }
    std::printf("answered=%d\nunanswered=%d\nover_250ms=%d\nslowest_ms=%.0f\n", answered, unanswered, over,
                slowest);
    return unanswered == 0 && answered > 0 ? 0 : 1;
}

// The X window that Wine made for the main window, for xdotool; Wine keeps it in a window property.
int CmdXid() {
    HWND hMain = RequireMain();
    if (!hMain)
        return 1;
    const auto xid = reinterpret_cast<ULONG_PTR>(GetPropA(hMain, "__wine_x11_whole_window"));
    if (!xid)
        return 1;
    std::printf("%lu\n", static_cast<unsigned long>(xid));
    return 0;
}

// TEXT of the wait command: the journal's escapes, and \r and \n as well.
std::string Unescape(const char *s) {
    std::string r;
    for (; *s; ++s) {
        if (*s != '\\' || s[1] == '\0') {
            r += *s;
            continue;
        }
        ++s;
        if (*s == 'r') {
            r += '\r';
        } else if (*s == 'n') {
            r += '\n';
        } else if (*s == 'x' && std::isxdigit(static_cast<unsigned char>(s[1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[2]))) {
            const char hex[3] = {s[1], s[2], '\0'};
            r += static_cast<char>(std::strtoul(hex, nullptr, 16));
            s += 2;
        } else {
            r += *s;
        }
    }
    return r;
}

bool Matches(const std::string &text, const char *mode, const std::string &expected) {
    if (std::strcmp(mode, "equals") == 0)
        return text == expected;
    if (std::strcmp(mode, "endswith") == 0)
        return text.size() >= expected.size() &&
               text.compare(text.size() - expected.size(), expected.size(), expected) == 0;
    return text.find(expected) != std::string::npos;
}

int CmdWait(int argc, char **argv) {
    if (argc < 5)
        return 2;
    const char *mode = argv[3];
    const int id = PaneId(argv[2]);
    if (!id || (std::strcmp(mode, "equals") != 0 && std::strcmp(mode, "endswith") != 0 &&
                std::strcmp(mode, "contains") != 0))
        return 2;
    const std::string expected = Unescape(argv[4]);
    std::string text;
    const bool matched = WaitFor(Seconds(argc > 5 ? argv[5] : nullptr, 20), [&] {
        HWND hMain = FindMain();
        return hMain && TextOf(GetDlgItem(hMain, id), text) && Matches(text, mode, expected);
    });
    if (matched)
        return 0;
    std::fprintf(stderr, "kovdriver: the %s pane does not %s \"%s\"; it holds \"%s\"\n", argv[2], mode,
                 argv[4], Escape(text).c_str());
    return 1;
}

// The popup of an open menu is a top-level window of the menu class, in the console's thread.
int CmdMenu(int argc, char **argv) {
    const bool open = WaitFor(Seconds(argc > 2 ? argv[2] : nullptr, 20), [] {
        HWND hMain = FindMain();
        if (!hMain)
            return false;
        const DWORD thread = GetWindowThreadProcessId(hMain, nullptr);
        for (HWND h = FindWindowExA(nullptr, nullptr, "#32768", nullptr); h;
             h = FindWindowExA(nullptr, h, "#32768", nullptr)) {
            if (IsWindowVisible(h) && GetWindowThreadProcessId(h, nullptr) == thread)
                return true;
        }
        return false;
    });
    if (open)
        return 0;
    std::fprintf(stderr, "kovdriver: no open menu of the KovAPI main window\n");
    return 1;
}

BOOL CALLBACK PrintWindowProc(HWND hWnd, LPARAM) {
    std::string title;
    TextOf(hWnd, title);
    std::printf("%p %s \"%s\" shown=%d enabled=%d\n", static_cast<void *>(hWnd), ClassOf(hWnd).c_str(),
                Escape(title).c_str(), IsWindowVisible(hWnd) ? 1 : 0, IsWindowEnabled(hWnd) ? 1 : 0);
    return TRUE;
}

int CmdWindows() {
    EnumWindows(PrintWindowProc, 0);
    return 0;
}

// The engine's Stop window over the console's main window.
HWND FindStopWindow() {
    for (HWND w = FindWindowExA(nullptr, nullptr, "KovDBMS_StopWindow", nullptr); w;
         w = FindWindowExA(nullptr, w, "KovDBMS_StopWindow", nullptr)) {
        HWND owner = GetWindow(w, GW_OWNER);
        if (IsWindowVisible(w) && owner && ClassOf(owner) == "MainWnd")
            return w;
    }
    return nullptr;
}

int CmdStopWindow(int argc, char **argv) {
    const double seconds = Seconds(argc > 2 ? argv[2] : nullptr, 10);
    if (argc > 3 && std::strcmp(argv[3], "gone") == 0) {
        return WaitFor(seconds, [] { return FindStopWindow() == nullptr; }) ? 0 : 1;
    }
    HWND hStop = WaitFor(seconds, FindStopWindow);
    if (!hStop)
        return 1;
    HWND hOwner = GetWindow(hStop, GW_OWNER);
    RECT stop, owner = {}, button;
    GetWindowRect(hStop, &stop);
    GetWindowRect(hOwner, &owner);
    const long dx = (stop.left + stop.right) / 2 - (owner.left + owner.right) / 2;
    const long dy = (stop.top + stop.bottom) / 2 - (owner.top + owner.bottom) / 2;
    std::printf("owner=%s\ncentred=%d\n", hOwner ? ClassOf(hOwner).c_str() : "none",
                dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2 ? 1 : 0);
    const char *names[] = {"statement", "progress", "cost"};
    for (int i = 0; i < 3; ++i) {
        std::string text;
        TextOf(GetDlgItem(hStop, 101 + i), text);
        std::printf("%s=%s\n", names[i], Escape(text).c_str());
    }
    GetWindowRect(GetDlgItem(hStop, 104), &button);
    std::printf("button=%ld %ld\n", (button.left + button.right) / 2, (button.top + button.bottom) / 2);
    return 0;
}

// --- Other programs' dialogs: a setup wizard and its message boxes ------------------------------------

// Shown top-level dialogs that are not the console's.
BOOL CALLBACK CollectDialogsProc(HWND hWnd, LPARAM lParam) {
    if (ClassOf(hWnd) != "#32770" || !IsWindowVisible(hWnd))
        return TRUE;
    HWND owner = GetWindow(hWnd, GW_OWNER);
    if (owner && ClassOf(owner) == "MainWnd")
        return TRUE;
    reinterpret_cast<std::vector<HWND> *>(lParam)->push_back(hWnd);
    return TRUE;
}

std::vector<HWND> Dialogs() {
    std::vector<HWND> found;
    EnumWindows(CollectDialogsProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A control's label as the user reads it: without the "&" that marks the access key.
std::string Label(HWND hWnd) {
    std::string text;
    TextOf(hWnd, text);
    std::string r;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        r += text[i];
    }
    return r;
}

bool IsCheckBox(HWND hWnd) {
    const LONG_PTR type = GetWindowLongPtrA(hWnd, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

// The shown controls of a dialog, in their order, nested dialogs (a wizard's page) included.
BOOL CALLBACK CollectControlsProc(HWND hWnd, LPARAM lParam) {
    if (IsWindowVisible(hWnd))
        reinterpret_cast<std::vector<HWND> *>(lParam)->push_back(hWnd);
    return TRUE;
}

std::vector<HWND> Controls(HWND hDialog) {
    std::vector<HWND> found;
    EnumChildWindows(hDialog, CollectControlsProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

void PrintDialog(HWND hDialog) {
    std::printf("dialog=%s\n", Escape(TitleOf(hDialog)).c_str());
    for (HWND c : Controls(hDialog)) {
        const std::string cls = ClassOf(c);
        if (lstrcmpiA(cls.c_str(), "Button") == 0) {
            const LONG_PTR type = GetWindowLongPtrA(c, GWL_STYLE) & BS_TYPEMASK;
            if (type == BS_GROUPBOX)
                continue;
            if (IsCheckBox(c)) {
                DWORD_PTR state = 0;
                SendMessageTimeoutA(c, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &state);
                std::printf("check=%s checked=%d enabled=%d\n", Escape(Label(c)).c_str(),
                            state == BST_CHECKED ? 1 : 0, IsWindowEnabled(c) ? 1 : 0);
            } else {
                std::printf("button=%s enabled=%d\n", Escape(Label(c)).c_str(), IsWindowEnabled(c) ? 1 : 0);
            }
        } else if (lstrcmpiA(cls.c_str(), "Static") == 0 || lstrcmpiA(cls.c_str(), "Edit") == 0 ||
                   lstrcmpiA(cls.c_str(), "RichEdit20W") == 0 || lstrcmpiA(cls.c_str(), "RichEdit20A") == 0) {
            std::string text;
            TextOf(c, text);
            if (!text.empty())
                std::printf("text=%s\n", Escape(text).c_str());
        }
    }
}

int CmdDialogs(int argc, char **argv) {
    std::vector<HWND> found;
    WaitFor(Seconds(argc > 2 ? argv[2] : nullptr, 20), [&found] {
        found = Dialogs();
        return !found.empty();
    });
    if (found.empty()) {
        std::fprintf(stderr, "kovdriver: no dialog is shown\n");
        return 1;
    }
    for (HWND d : found)
        PrintDialog(d);
    return 0;
}

// The text of a window of another process, as UTF-16.
std::wstring WideTextOf(HWND hWnd) {
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(hWnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &len))
        return std::wstring();
    std::vector<wchar_t> buf(len + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hWnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                             SMTO_ABORTIFHUNG, kTimeoutMs, &got))
        return std::wstring();
    return std::wstring(buf.data(), got <= len ? got : len);
}

// The texts of the shown dialogs that do not fit their static controls, laid out as the control lays
// them out (broken at words) in the dialogs' font, given by name and size: another process's font
// handle cannot be used here.
int CmdClipped(int argc, char **argv) {
    if (argc < 4)
        return 2;
    std::vector<HWND> found;
    WaitFor(Seconds(argc > 4 ? argv[4] : nullptr, 20), [&found] {
        found = Dialogs();
        return !found.empty();
    });
    if (found.empty()) {
        std::fprintf(stderr, "kovdriver: no dialog is shown\n");
        return 1;
    }
    wchar_t face[LF_FACESIZE] = L"";
    MultiByteToWideChar(CP_ACP, 0, argv[2], -1, face, LF_FACESIZE);
    HDC hdc = GetDC(nullptr);
    HFONT hFont = CreateFontW(-MulDiv(std::atoi(argv[3]), GetDeviceCaps(hdc, LOGPIXELSY), 72), 0, 0, 0,
                              FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
    HGDIOBJ hOld = SelectObject(hdc, hFont);
    int clipped = 0;
    for (HWND d : found) {
        for (HWND c : Controls(d)) {
            const LONG_PTR type = GetWindowLongPtrA(c, GWL_STYLE) & SS_TYPEMASK;
            if (lstrcmpiA(ClassOf(c).c_str(), "Static") != 0 ||
                (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT))
                continue;
            const std::wstring text = WideTextOf(c);
            if (text.empty())
                continue;
            RECT client;
            GetClientRect(c, &client);
            RECT need = {0, 0, client.right, 0};
            DrawTextW(hdc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
            if (need.bottom > client.bottom || need.right > client.right) {
                std::string shown;
                TextOf(c, shown);
                std::printf("clipped=%s needs=%ldx%ld has=%ldx%ld\n", Escape(shown).c_str(), need.right,
                            need.bottom, client.right, client.bottom);
                ++clipped;
            }
        }
    }
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    ReleaseDC(nullptr, hdc);
    return clipped == 0 ? 0 : 1;
}

HWND FindButton(const std::string &label) {
    for (HWND d : Dialogs()) {
        for (HWND c : Controls(d)) {
            if (lstrcmpiA(ClassOf(c).c_str(), "Button") == 0 && IsWindowEnabled(c) && Label(c) == label)
                return c;
        }
    }
    return nullptr;
}

int CmdPress(int argc, char **argv) {
    if (argc < 3)
        return 2;
    const std::string label = argv[2];
    HWND hButton = WaitFor(Seconds(argc > 3 ? argv[3] : nullptr, 20), [&label] { return FindButton(label); });
    if (!hButton) {
        std::fprintf(stderr, "kovdriver: no enabled button \"%s\" is shown\n", argv[2]);
        return 1;
    }
    // Posted: the click may open a modal box, which would hold a sent message.
    return PostMessageA(hButton, BM_CLICK, 0, 0) ? 0 : 1;
}

HWND FindTree() {
    for (HWND d : Dialogs()) {
        for (HWND c : Controls(d)) {
            if (ClassOf(c) == "SysTreeView32")
                return c;
        }
    }
    return nullptr;
}

int CmdCheckItem(int argc, char **argv) {
    if (argc < 3)
        return 2;
    const int n = std::atoi(argv[2]);
    HWND hTree = WaitFor(Seconds(argc > 3 ? argv[3] : nullptr, 20), [] { return FindTree(); });
    if (!hTree) {
        std::fprintf(stderr, "kovdriver: no tree of components is shown\n");
        return 1;
    }
    DWORD_PTR item = 0;
    SendMessageTimeoutA(hTree, TVM_GETNEXTITEM, TVGN_ROOT, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &item);
    for (int i = 0; i < n && item; ++i)
        SendMessageTimeoutA(hTree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, static_cast<LPARAM>(item),
                            SMTO_ABORTIFHUNG, kTimeoutMs, &item);
    if (!item) {
        std::fprintf(stderr, "kovdriver: the tree has no item %d\n", n);
        return 1;
    }
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(hTree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(item), SMTO_ABORTIFHUNG,
                        kTimeoutMs, &ignored);
    return PostMessageA(hTree, WM_KEYDOWN, VK_SPACE, 0) ? 0 : 1;
}

int CmdHold(int argc, char **argv) {
    if (argc < 4)
        return 2;
    HMODULE hModule = LoadLibraryExA(argv[2], nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!hModule) {
        std::fprintf(stderr, "kovdriver: cannot load %s (%lu)\n", argv[2], GetLastError());
        return 1;
    }
    std::printf("loaded\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(Seconds(argv[3], 10) * 1000));
    FreeLibrary(hModule);
    return 0;
}

int CmdOpen(int argc, char **argv) {
    if (argc < 4)
        return 2;
    // As an editor that keeps a document open: others may read it, nobody may write or delete it.
    HANDLE hFile = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "kovdriver: cannot open %s (%lu)\n", argv[2], GetLastError());
        return 1;
    }
    std::printf("opened\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(Seconds(argv[3], 10) * 1000));
    CloseHandle(hFile);
    return 0;
}

// --- Resources, read from the file -----------------------------------------------------------------

std::string ResName(LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return std::string("\"") + name + "\"";
}

std::string TypeName(LPCSTR type) {
    if (!IS_INTRESOURCE(type))
        return ResName(type);
    switch (reinterpret_cast<ULONG_PTR>(type)) {
    case 1:
        return "CURSOR";
    case 2:
        return "BITMAP";
    case 3:
        return "ICON";
    case 4:
        return "MENU";
    case 5:
        return "DIALOG";
    case 6:
        return "STRING";
    case 9:
        return "ACCELERATOR";
    case 12:
        return "GROUP_CURSOR";
    case 14:
        return "GROUP_ICON";
    case 16:
        return "VERSION";
    case 24:
        return "MANIFEST";
    default:
        return ResName(type);
    }
}

BOOL CALLBACK LangProc(HMODULE, LPCSTR type, LPCSTR name, WORD lang, LONG_PTR) {
    std::printf("resource %s %s lang=%u\n", TypeName(type).c_str(), ResName(name).c_str(), lang);
    return TRUE;
}

BOOL CALLBACK NameProc(HMODULE hModule, LPCSTR type, LPSTR name, LONG_PTR) {
    EnumResourceLanguagesA(hModule, type, name, LangProc, 0);
    return TRUE;
}

BOOL CALLBACK TypeProc(HMODULE hModule, LPSTR type, LONG_PTR) {
    EnumResourceNamesA(hModule, type, NameProc, 0);
    return TRUE;
}

struct Blob {
    const BYTE *data = nullptr;
    DWORD size = 0;
};

Blob Resource(HMODULE hModule, LPCSTR type, LPCSTR name) {
    Blob blob;
    HRSRC res = FindResourceExA(hModule, type, name, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (!res)
        return blob;
    blob.data = static_cast<const BYTE *>(LockResource(LoadResource(hModule, res)));
    blob.size = blob.data ? SizeofResource(hModule, res) : 0;
    return blob;
}

WORD Word(const BYTE *p) {
    WORD w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

DWORD Dword(const BYTE *p) {
    DWORD d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

// A NUL-terminated UTF-16 text of the template, as single bytes (the menu texts are ASCII).
std::string WideText(const BYTE *&p, const BYTE *end) {
    std::string text;
    while (p + 2 <= end) {
        const WORD c = Word(p);
        p += 2;
        if (c == 0)
            break;
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return text;
}

// The items of one level of a standard menu template, up to the one flagged MF_END; a popup's own
// items follow it.
const BYTE *PrintMenuItems(const BYTE *p, const BYTE *end, int depth) {
    while (p + 2 <= end) {
        const WORD flags = Word(p);
        p += 2;
        WORD id = 0;
        if (!(flags & MF_POPUP)) {
            id = Word(p);
            p += 2;
        }
        const std::string text = WideText(p, end);
        if (flags & MF_POPUP) {
            std::printf("%*spopup \"%s\" flags=0x%02X\n", depth * 2, "", Escape(text).c_str(), flags);
            p = PrintMenuItems(p, end, depth + 1);
        } else if (flags == 0 && id == 0 && text.empty()) {
            std::printf("%*sseparator\n", depth * 2, "");
        } else {
            std::printf("%*sitem \"%s\" id=%u flags=0x%02X\n", depth * 2, "", Escape(text).c_str(), id,
                        flags);
        }
        if (flags & MF_END)
            break;
    }
    return p;
}

void PrintMenuTemplate(const Blob &menu) {
    if (menu.size < 4) {
        std::printf("menu missing\n");
        return;
    }
    std::printf("menu version=%u header=%u\n", Word(menu.data), Word(menu.data + 2));
    const BYTE *end = menu.data + menu.size;
    const BYTE *rest = PrintMenuItems(menu.data + 4 + Word(menu.data + 2), end, 0);
    if (rest != end)
        std::printf("menu trailing=%ld\n", static_cast<long>(end - rest));
}

void PrintAccelerators(const Blob &accel) {
    // Entries of four words: flags, key, command, padding.
    for (DWORD off = 0; off + 8 <= accel.size; off += 8) {
        const BYTE *e = accel.data + off;
        std::printf("accel flags=0x%02X key=0x%02X id=%u\n", Word(e), Word(e + 2), Word(e + 4));
    }
}

void PrintIcons(HMODULE hModule, const Blob &group) {
    if (group.size < 6) {
        std::printf("icongroup missing\n");
        return;
    }
    const WORD count = Word(group.data + 4);
    std::printf("icongroup type=%u count=%u\n", Word(group.data + 2), count);
    for (WORD i = 0; i < count && 6u + (i + 1u) * 14u <= group.size; ++i) {
        const BYTE *e = group.data + 6 + i * 14;
        const WORD id = Word(e + 12);
        std::printf("icon width=%u height=%u colors=%u planes=%u bpp=%u bytes=%lu id=%u\n", e[0], e[1], e[2],
                    Word(e + 4), Word(e + 6), Dword(e + 8), id);
        const Blob image = Resource(hModule, RT_ICON, MAKEINTRESOURCEA(id));
        if (image.size < sizeof(BITMAPINFOHEADER)) {
            std::printf("image %u missing\n", id);
            continue;
        }
        BITMAPINFOHEADER h;
        std::memcpy(&h, image.data, sizeof h);
        std::printf("image %u bytes=%lu header=%lu width=%ld height=%ld planes=%u bpp=%u compression=%lu "
                    "sizeimage=%lu\n",
                    id, image.size, h.biSize, h.biWidth, h.biHeight, h.biPlanes, h.biBitCount,
                    h.biCompression, h.biSizeImage);
        // The colour table behind the header, as red, green and blue.
        std::string palette;
        const DWORD colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
        for (DWORD c = 0; c < colours && h.biSize + (c + 1) * 4 <= image.size; ++c) {
            const BYTE *q = image.data + h.biSize + c * 4;
            char rgb[8];
            std::snprintf(rgb, sizeof rgb, " %02X%02X%02X", q[2], q[1], q[0]);
            palette += rgb;
        }
        std::printf("image %u palette%s\n", id, palette.c_str());
    }
}

int CmdResources(int argc, char **argv) {
    if (argc < 3)
        return 2;
    HMODULE hModule = LoadLibraryExA(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!hModule) {
        std::fprintf(stderr, "kovdriver: cannot open %s (%lu)\n", argv[2], GetLastError());
        return 1;
    }
    EnumResourceTypesA(hModule, TypeProc, 0);
    PrintMenuTemplate(Resource(hModule, RT_MENU, MAKEINTRESOURCEA(101)));
    PrintAccelerators(Resource(hModule, RT_ACCELERATOR, MAKEINTRESOURCEA(102)));
    PrintIcons(hModule, Resource(hModule, RT_GROUP_ICON, MAKEINTRESOURCEA(103)));
    FreeLibrary(hModule);
    return 0;
}

int CmdLaunch(int argc, char **argv) {
    if (argc < 4)
        return 2;
    std::string commandLine = argv[3];
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "kovdriver: cannot start %s (%lu)\n", argv[3], GetLastError());
        return 98;
    }
    CloseHandle(pi.hThread);
    const DWORD wait = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(Seconds(argv[2], 20) * 1000));
    DWORD code = 99;
    if (wait == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

// When an ended process ended, in 100 ns units; 0 when not known.
ULONGLONG ExitTime(HANDLE hProcess) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(hProcess, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<ULONGLONG>(exited.dwHighDateTime) << 32) | exited.dwLowDateTime;
}

// Starts the command line in a job of its own and waits until no process of the job is left.
int CmdLaunchAll(int argc, char **argv) {
    if (argc < 4)
        return 2;
    std::string commandLine = argv[3];
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job)
        return 98;
    // The job reports each process that it takes in, so that its exit code can be read at the end.
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
    association.CompletionKey = job;
    association.CompletionPort = port;
    if (port)
        SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &association,
                                sizeof association);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &si, &pi)) {
        std::fprintf(stderr, "kovdriver: cannot start %s (%lu)\n", argv[3], GetLastError());
        CloseHandle(job);
        return 98;
    }
    if (!AssignProcessToJobObject(job, pi.hProcess)) {
        std::fprintf(stderr, "kovdriver: cannot put %s into a job (%lu)\n", argv[3], GetLastError());
        TerminateProcess(pi.hProcess, 97);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        CloseHandle(job);
        return 97;
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    std::vector<HANDLE> others;
    const auto takeMessages = [&] {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED data = nullptr;
        while (port && GetQueuedCompletionStatus(port, &message, &key, &data, 0)) {
            const auto pid = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(data));
            if (message == JOB_OBJECT_MSG_NEW_PROCESS && pid != pi.dwProcessId) {
                HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid);
                if (h)
                    others.push_back(h);
            }
        }
    };
    const bool ended = WaitFor(Seconds(argv[2], 20), [&] {
        takeMessages();
        if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0)
            return false;
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
        return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                         nullptr) &&
               info.ActiveProcesses == 0;
    });
    takeMessages();
    DWORD code = 99;
    if (ended) {
        GetExitCodeProcess(pi.hProcess, &code);
        ULONGLONG last = ExitTime(pi.hProcess);
        for (HANDLE h : others) {
            DWORD other = 0;
            const ULONGLONG when = ExitTime(h);
            if (when > last && GetExitCodeProcess(h, &other)) {
                code = other;
                last = when;
            }
        }
    } else {
        std::fprintf(stderr, "kovdriver: %s or a process it started still runs\n", argv[3]);
        TerminateJobObject(job, 99);
    }
    for (HANDLE h : others)
        CloseHandle(h);
    CloseHandle(pi.hProcess);
    CloseHandle(job);
    if (port)
        CloseHandle(port);
    return static_cast<int>(code);
}

// --- What the file's properties show ----------------------------------------------------------------

std::string VersionString(const std::vector<BYTE> &info, const char *translation, const char *name) {
    const std::string path = std::string("\\StringFileInfo\\") + translation + "\\" + name;
    LPVOID value = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(info.data(), path.c_str(), &value, &len) || !value || len == 0)
        return "(none)";
    return std::string(static_cast<const char *>(value), strnlen(static_cast<const char *>(value), len));
}

std::string FourPart(DWORD ms, DWORD ls) {
    return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." + std::to_string(HIWORD(ls)) +
           "." + std::to_string(LOWORD(ls));
}

int CmdVersion(int argc, char **argv) {
    if (argc < 3)
        return 2;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[2], &ignored);
    std::vector<BYTE> info(size);
    if (!size || !GetFileVersionInfoA(argv[2], 0, size, info.data())) {
        std::fprintf(stderr, "kovdriver: no version information in %s (%lu)\n", argv[2], GetLastError());
        return 1;
    }
    LPVOID value = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(info.data(), "\\", &value, &len) || len < sizeof(VS_FIXEDFILEINFO))
        return 1;
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    std::printf("file=%s product=%s type=%s os=0x%05lX flags=0x%02lX\n",
                FourPart(fixed.dwFileVersionMS, fixed.dwFileVersionLS).c_str(),
                FourPart(fixed.dwProductVersionMS, fixed.dwProductVersionLS).c_str(),
                fixed.dwFileType == VFT_APP   ? "app"
                : fixed.dwFileType == VFT_DLL ? "dll"
                                              : "other",
                fixed.dwFileOS, fixed.dwFileFlags & fixed.dwFileFlagsMask);
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &len) || len < 4)
        return 1;
    char translation[9];
    std::snprintf(translation, sizeof translation, "%04X%04X", Word(static_cast<const BYTE *>(value)),
                  Word(static_cast<const BYTE *>(value) + 2));
    std::printf("translation=%s\n", translation);
    const char *const names[] = {"ProductName", "FileDescription", "FileVersion",      "ProductVersion",
                                 "CompanyName", "LegalCopyright",  "OriginalFilename", "InternalName"};
    for (const char *name : names)
        std::printf("%s=%s\n", name, Escape(VersionString(info, translation, name)).c_str());
    return 0;
}

int CmdManifest(int argc, char **argv) {
    if (argc < 3)
        return 2;
    HMODULE hModule = LoadLibraryExA(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!hModule) {
        std::fprintf(stderr, "kovdriver: cannot open %s (%lu)\n", argv[2], GetLastError());
        return 1;
    }
    int rc = -1;
    for (WORD id = 1; id <= 2 && rc < 0; ++id) {
        const Blob blob = Resource(hModule, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(id));
        if (!blob.size)
            continue;
        // What the loader does with it: an activation context made from the resource.
        ACTCTXA ctx = {};
        ctx.cbSize = sizeof ctx;
        ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        ctx.lpSource = argv[2];
        ctx.lpResourceName = MAKEINTRESOURCEA(id);
        HANDLE hCtx = CreateActCtxA(&ctx);
        const bool taken = hCtx != INVALID_HANDLE_VALUE;
        if (taken)
            ReleaseActCtx(hCtx);
        std::printf("manifest id=%u actctx=%s\n", id, taken ? "ok" : "failed");
        std::fwrite(blob.data, 1, blob.size, stdout);
        rc = taken ? 0 : 1;
    }
    if (rc < 0) {
        std::fprintf(stderr, "kovdriver: no manifest in %s\n", argv[2]);
        rc = 1;
    }
    FreeLibrary(hModule);
    return rc;
}

int CmdShortcut(int argc, char **argv) {
    if (argc < 3)
        return 2;
    if (FAILED(CoInitialize(nullptr)))
        return 1;
    IShellLinkA *link = nullptr;
    IPersistFile *file = nullptr;
    int rc = 1;
    wchar_t path[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, argv[2], -1, path, MAX_PATH) &&
        SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void **>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
        SUCCEEDED(file->Load(path, STGM_READ))) {
        char target[MAX_PATH] = "", args[1024] = "", folder[MAX_PATH] = "", description[1024] = "";
        link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
        link->GetArguments(args, sizeof args);
        link->GetWorkingDirectory(folder, MAX_PATH);
        link->GetDescription(description, sizeof description);
        std::printf("target=%s\narguments=%s\nfolder=%s\ndescription=%s\n", Escape(target).c_str(),
                    Escape(args).c_str(), Escape(folder).c_str(), Escape(description).c_str());
        rc = 0;
    } else {
        std::fprintf(stderr, "kovdriver: cannot read the shortcut %s\n", argv[2]);
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    CoUninitialize();
    return rc;
}

} // namespace

int main(int argc, char **argv) {
    // Byte for byte: no CR is added before the LFs that bash reads.
    _setmode(_fileno(stdout), _O_BINARY);
    const char *cmd = argc > 1 ? argv[1] : "";
    if (std::strcmp(cmd, "wait-window") == 0)
        return CmdWaitWindow(argc, argv);
    if (std::strcmp(cmd, "panes") == 0)
        return CmdPanes(argc, argv);
    if (std::strcmp(cmd, "focus") == 0)
        return CmdFocus();
    if (std::strcmp(cmd, "where") == 0)
        return CmdWhere(argc, argv);
    if (std::strcmp(cmd, "box") == 0)
        return CmdBox(argc, argv);
    if (std::strcmp(cmd, "close") == 0)
        return CmdClose(argc, argv);
    if (std::strcmp(cmd, "gone") == 0)
        return CmdGone(argc, argv);
    if (std::strcmp(cmd, "probe") == 0)
        return CmdProbe(argc, argv);
    if (std::strcmp(cmd, "run") == 0)
        return CmdRun();
    if (std::strcmp(cmd, "xid") == 0)
        return CmdXid();
    if (std::strcmp(cmd, "resources") == 0)
        return CmdResources(argc, argv);
    if (std::strcmp(cmd, "launch") == 0)
        return CmdLaunch(argc, argv);
    if (std::strcmp(cmd, "wait") == 0)
        return CmdWait(argc, argv);
    if (std::strcmp(cmd, "menu") == 0)
        return CmdMenu(argc, argv);
    if (std::strcmp(cmd, "stop-window") == 0)
        return CmdStopWindow(argc, argv);
    if (std::strcmp(cmd, "windows") == 0)
        return CmdWindows();
    if (std::strcmp(cmd, "version") == 0)
        return CmdVersion(argc, argv);
    if (std::strcmp(cmd, "shortcut") == 0)
        return CmdShortcut(argc, argv);
    if (std::strcmp(cmd, "manifest") == 0)
        return CmdManifest(argc, argv);
    if (std::strcmp(cmd, "dialogs") == 0)
        return CmdDialogs(argc, argv);
    if (std::strcmp(cmd, "press") == 0)
        return CmdPress(argc, argv);
    if (std::strcmp(cmd, "clipped") == 0)
        return CmdClipped(argc, argv);
    if (std::strcmp(cmd, "check-item") == 0)
        return CmdCheckItem(argc, argv);
    if (std::strcmp(cmd, "hold") == 0)
        return CmdHold(argc, argv);
    if (std::strcmp(cmd, "open") == 0)
        return CmdOpen(argc, argv);
    if (std::strcmp(cmd, "launch-all") == 0)
        return CmdLaunchAll(argc, argv);
    std::fprintf(stderr,
                 "usage: kovdriver wait-window|panes|wait|menu|focus|where|box|gone|probe|close|run|xid|"
                 "windows|stop-window|dialogs|clipped|press|check-item|hold|open|resources|version|manifest|"
                 "shortcut|launch|launch-all ...\n");
    return 2;
}
