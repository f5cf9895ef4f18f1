// The engine's Stop window: shown while a long command runs, owned by the console's main window and
// centred on it, with the running statement, the time and rows so far, what stopping costs, and a
// Stop button (Enter and Esc too).
#pragma once

#include <windows.h>

#include <string>

// What the window shows; texts in the console's code page.
struct StopView {
    std::string statement;
    std::string progress;
    std::string cost;
};

// Called on the window's thread when the user asks to stop.
typedef void (*StopHandler)();

// Creates and shows the window; it takes the focus only when the console is the foreground window.
// Null when it cannot be made.
HWND ShowStopWindow(HWND hOwner, const StopView &view, StopHandler onStop);
// Sets the texts that changed.
void UpdateStopWindow(HWND hStop, const StopView &view);
// The window's keys (Enter, Esc, Tab); true when the message was taken.
bool StopWindowMessage(HWND hStop, MSG *msg);
// Whether a window is the Stop window or one of its controls.
bool IsStopWindow(HWND hStop, HWND hWnd);
// Destroys the window, leaving the activation with its owner.
void CloseStopWindow(HWND hStop);
