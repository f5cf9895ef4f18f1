/*
 * Defines the process-wide window handles, font and settings with their starting values.
 */
#include "app/app_state.h"

HINSTANCE hInst = nullptr;
HWND hMainWnd = nullptr;
HWND hInpWnd = nullptr;
HWND hOutWnd = nullptr;
HWND hSideWnd = nullptr;
HFONT hFont = nullptr;
int nInpWndRatio = 30;
int bAutoSave = 0;
