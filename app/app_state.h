// The console's process-wide state: one instance, readable everywhere.
#pragma once

#include <windows.h>

// The main window's title, the caption of every message box, the section in kov.ini.
constexpr char szAppName[] = "KovAPI";

extern HINSTANCE hInst;
extern HWND hMainWnd;
extern HWND hInpWnd;
extern HWND hOutWnd;
extern HWND hSideWnd;
extern HFONT hFont;
// Input window height in percent of the client height: 30 until the settings are read, then 15..75.
extern int nInpWndRatio;
// Nonzero: the engine executes "SAVE" when the console closes.
extern int bAutoSave;
