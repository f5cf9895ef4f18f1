// The main window: its procedure, its handlers and the creation data it receives.
#pragma once

#include <windows.h>

// Handed to CreateWindowExA for the main window; OnCreate takes lpCmdLine alone.
struct MainCreateData {
    WORD cbSize; // always 4
    const char *lpCmdLine;
};

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

LRESULT OnCreate(HWND hWnd, const char *cmdLineTail);
LRESULT OnClose(HWND hWnd);
LRESULT OnEndSession(HWND hWnd, bool ending);
LRESULT OnCommand(HWND hWnd, WORD id, WORD code, LPARAM lParam);
LRESULT OnSize(HWND hWnd, WORD cx, WORD cy);
LRESULT OnSetFocus(HWND hWnd);
LRESULT OnPaint(HWND hWnd);
