// The binding to the database engine kovdbms.dll: the callback type and the
// four entry points, all stdcall, bound at load time by their decorated names.
#pragma once

#include <windows.h>

// The stand-in engines define KOVDBMS_API as empty before including this header;
// their exports come from the definition file alone.
#ifndef KOVDBMS_API
#define KOVDBMS_API __declspec(dllimport)
#endif

extern "C" {

// One line of text from the engine, NUL-terminated, valid only during the call.
typedef void(__stdcall *EngineLineCallback)(const char *line);

// major * 10000 + minor * 100 + patch
KOVDBMS_API int __stdcall KovDBMS_VersionNumber(void);
// Nonzero: the engine has started.
KOVDBMS_API int __stdcall KovDBMS_Init(HWND hMainWnd, EngineLineCallback outputCallback,
                                       EngineLineCallback sideCallback, const char *cmdLineTail);
// Nonzero: the command succeeded.
KOVDBMS_API int __stdcall KovDBMS_Exec(HWND hMainWnd, const char *command);
// Nonzero: the engine stopped cleanly.
KOVDBMS_API int __stdcall KovDBMS_Stop(HWND hMainWnd);
}
