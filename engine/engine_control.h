// Every call into the engine goes through these four operations. Each reports its own
// failure (a message box or a beep) and hands the engine's verdict back unchanged.
#pragma once

#include <windows.h>

#include "engine/version_text.h"

// Refuses an engine older than 4.10.00 with a message box; on success fills the version line.
bool CheckEngineVersion(HWND hWnd, char (&versionLine)[VERSION_LINE_SIZE]);
// The three run with the main window disabled; EngineExec also shows the wait cursor.
int EngineInit(HWND hWnd, const char *cmdLineTail);
int EngineExec(HWND hWnd, const char *command);
int EngineStop(HWND hWnd);

// True while one of the four operations runs, its box or beep included. The engine takes one
// call at a time, but it may run the thread's messages during a call (a box of its own, a
// progress window), and a disabled window still receives what other programs post or send:
// a Run or a close request is looked at against this first.
bool IsEngineBusy();
// A close request that came while the engine was busy: posted to the main window again once
// the operation has returned, so that the close runs from the message loop, once.
void DeferClose();

// The console's one signal besides message boxes: 500 Hz for 100 ms.
void FailureBeep();
