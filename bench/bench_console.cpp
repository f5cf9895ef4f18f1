/*
 * Runs a real console window inside a benchmark process: it is created with the start-up routine's
 * class and creation data, filled with numbered lines of equal length, and closed through
 * WM_CLOSE. No blocking message loop runs here, so callers use PumpMessages to let posted messages
 * and paints through.
 */
#include "bench/bench_console.h"

#include <uxtheme.h>

#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "bench/bench_report.h"

bool ThemeActive() {
    return IsThemeActive() != FALSE;
}

HWND CreateBenchConsole(int x, int y, int width, int height, const char *cmdLineTail) {
    hInst = GetModuleHandleA(nullptr);
    // The class outlives a closed console, and registering the same name twice fails, so later
    // consoles reuse it.
    static bool registered = false;
    if (!registered) {
        HICON hIcon;
        registered = RegisterMainWndClass(hInst, &hIcon) != 0;
    }
    MainCreateData data = {4, cmdLineTail};
    HWND hWnd = CreateWindowExA(WS_EX_APPWINDOW, "MainWnd", szAppName, WS_OVERLAPPEDWINDOW, x, y, width,
                                height, nullptr, nullptr, hInst, &data);
    if (!hWnd)
        return nullptr;
    ShowWindow(hWnd, SW_SHOW);
    PumpMessages();
    return hWnd;
}

void CloseBenchConsole() {
    if (hMainWnd && IsWindow(hMainWnd))
        SendMessageA(hMainWnd, WM_CLOSE, 0, 0);
    PumpMessages();
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Closing a console posts a quit message; dropping it lets the same process open and pump
        // another console.
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void MakeLine(int i, char (&line)[64]) {
    // The formatted text has 61 characters for a seven-digit number; the precision cuts it to 58
    // and the width would pad a shorter one.
    std::snprintf(line, sizeof line, "%-58.58s",
                  Format("line %07d of the benchmark: the quick brown fox jumps over", i).c_str());
}

void FillPane(HWND hPane, int count) {
    SetWindowTextA(hPane, "");
    constexpr int kChunkLines = 5000;
    std::string chunk;
    char line[64];
    for (int first = 0; first < count; first += kChunkLines) {
        chunk.clear();
        for (int i = first; i < count && i < first + kChunkLines; ++i) {
            MakeLine(i, line);
            chunk += line;
            chunk += "\r\n";
        }
        const int end = GetWindowTextLengthA(hPane);
        // An empty selection at the end makes the replacement an append.
        SendMessageA(hPane, EM_SETSEL, static_cast<WPARAM>(end), end);
        SendMessageA(hPane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(chunk.c_str()));
    }
}

double PaintNow() {
    RedrawWindow(hMainWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();
    return NowUs();
}
