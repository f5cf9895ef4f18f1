// Reads the panes of a running console from another process, for the release smoke test:
//   smoke_driver window MS    wait until the main window is shown and enabled
//   smoke_driver menu MS      wait until a popup menu of the console is open
//   smoke_driver wait ID equals|endswith|contains TEXT MS
//                             wait until pane ID's text equals, ends with or contains TEXT
//   smoke_driver text ID      print pane ID's text
//   smoke_driver windows      list the top-level windows: handle, class, title, shown, enabled
// TEXT takes the escapes \r \n and \\. Exit code 0 when the condition holds, 1 when it did not hold
// in MS milliseconds (the pane's text then goes to stderr), 2 for a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kPollMs = 20;
constexpr UINT kReplyMs = 2000;

HWND FindConsole() {
    return FindWindowA("MainWnd", "KovAPI");
}

// Across processes only the window's own answer to WM_GETTEXT carries its text.
bool PaneText(int id, std::string &text) {
    HWND hMain = FindConsole();
    HWND hPane = hMain ? GetDlgItem(hMain, id) : nullptr;
    if (!hPane)
        return false;
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(hPane, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kReplyMs, &length))
        return false;
    std::string buffer(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(hPane, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(&buffer[0]),
                             SMTO_ABORTIFHUNG, kReplyMs, &copied))
        return false;
    buffer.resize(copied < length ? copied : length);
    text = buffer;
    return true;
}

std::string Unescape(const char *s) {
    std::string r;
    for (; *s; ++s) {
        if (*s != '\\' || s[1] == '\0') {
            r += *s;
            continue;
        }
        ++s;
        r += *s == 'r' ? '\r' : *s == 'n' ? '\n' : *s;
    }
    return r;
}

enum MatchMode { MATCH_EQUALS, MATCH_ENDSWITH, MATCH_CONTAINS };

bool Matches(const std::string &text, MatchMode mode, const std::string &expected) {
    switch (mode) {
    case MATCH_EQUALS:
        return text == expected;
    case MATCH_ENDSWITH:
        return text.size() >= expected.size() &&
               text.compare(text.size() - expected.size(), expected.size(), expected) == 0;
    case MATCH_CONTAINS:
        return text.find(expected) != std::string::npos;
    }
    return false;
}

bool WindowReady() {
    HWND hMain = FindConsole();
    return hMain && IsWindowVisible(hMain) && IsWindowEnabled(hMain);
}

// The popup of an open menu is a top-level window of the menu class, in the console's thread.
bool MenuOpen() {
    HWND hMain = FindConsole();
    if (!hMain)
        return false;
    const DWORD thread = GetWindowThreadProcessId(hMain, nullptr);
    for (HWND h = FindWindowExA(nullptr, nullptr, "#32768", nullptr); h;
         h = FindWindowExA(nullptr, h, "#32768", nullptr)) {
        if (IsWindowVisible(h) && GetWindowThreadProcessId(h, nullptr) == thread)
            return true;
    }
    return false;
}

// Polls until the condition holds or the time is up.
template <typename Condition> bool WaitFor(DWORD timeoutMs, Condition condition) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(kPollMs);
    }
}

void PrintQuoted(FILE *to, const std::string &text) {
    for (const char c : text) {
        if (c == '\r')
            std::fputs("\\r", to);
        else if (c == '\n')
            std::fputs("\\n\n", to);
        else
            std::fputc(c, to);
    }
    std::fputc('\n', to);
}

BOOL CALLBACK PrintWindow(HWND hWnd, LPARAM) {
    char className[64] = "";
    char title[128] = "";
    GetClassNameA(hWnd, className, sizeof className);
    SendMessageTimeoutA(hWnd, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title), SMTO_ABORTIFHUNG,
                        kReplyMs, nullptr);
    std::printf("%p %-16s \"%s\" shown %d enabled %d\n", static_cast<void *>(hWnd), className, title,
                IsWindowVisible(hWnd) ? 1 : 0, IsWindowEnabled(hWnd) ? 1 : 0);
    return TRUE;
}

int Usage() {
    std::fputs("usage: smoke_driver window MS | menu MS | wait ID equals|endswith|contains TEXT MS | text ID "
               "| windows\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "window") == 0) {
        if (WaitFor(static_cast<DWORD>(std::atoi(argv[2])), WindowReady))
            return 0;
        std::fputs("smoke_driver: no shown and enabled KovAPI main window\n", stderr);
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "menu") == 0) {
        if (WaitFor(static_cast<DWORD>(std::atoi(argv[2])), MenuOpen))
            return 0;
        std::fputs("smoke_driver: no open menu of the KovAPI main window\n", stderr);
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "windows") == 0) {
        EnumWindows(PrintWindow, 0);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "text") == 0) {
        std::string text;
        if (!PaneText(std::atoi(argv[2]), text)) {
            std::fputs("smoke_driver: no such pane\n", stderr);
            return 1;
        }
        PrintQuoted(stdout, text);
        return 0;
    }
    if (argc == 6 && std::strcmp(argv[1], "wait") == 0) {
        const int id = std::atoi(argv[2]);
        static const char *const kModes[] = {"equals", "endswith", "contains"};
        int mode = 0;
        while (mode < 3 && std::strcmp(argv[3], kModes[mode]) != 0)
            ++mode;
        if (mode == 3)
            return Usage();
        const std::string expected = Unescape(argv[4]);
        std::string text;
        if (WaitFor(static_cast<DWORD>(std::atoi(argv[5])), [&] {
                return PaneText(id, text) && Matches(text, static_cast<MatchMode>(mode), expected);
            }))
            return 0;
        std::fprintf(stderr, "smoke_driver: pane %d: no match (%s \"%s\") in time; it holds:\n", id, argv[3],
                     argv[4]);
        PrintQuoted(stderr, text);
        return 1;
    }
    return Usage();
}
