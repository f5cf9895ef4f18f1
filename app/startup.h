// The start-up routine: class, main window, message loop. Its result is the exit code.
#pragma once

#include <windows.h>

int KovApiMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char *cmdLineTail, int nShowCmd);
