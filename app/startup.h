// The start-up routine: class, main window, message loop. Its result is the exit code.
#pragma once

#include <windows.h>

// Registers the window class MainWnd with its icon, cursor, background and menu; hands back the icon,
// which the caller destroys after the message loop. Zero: the class could not be registered.
ATOM RegisterMainWndClass(HINSTANCE hInstance, HICON *phIcon);

int KovApiMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char *cmdLineTail, int nShowCmd);
