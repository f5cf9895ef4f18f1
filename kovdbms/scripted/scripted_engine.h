// The scripted stand-in engine used by the tests: what it reports, returns and writes is set by
// the test, and its journal records every call with what it saw during the call.
#pragma once

#include <windows.h>

#include "engine/kovdbms.h"

#ifndef SCRIPTED_API
#define SCRIPTED_API __declspec(dllimport)
#endif

extern "C" {

enum ScriptedCallKind { SCRIPTED_VERSION = 0, SCRIPTED_INIT = 1, SCRIPTED_EXEC = 2, SCRIPTED_STOP = 3 };
enum ScriptedCursor { SCRIPTED_CURSOR_OTHER = 0, SCRIPTED_CURSOR_WAIT = 1, SCRIPTED_CURSOR_ARROW = 2 };

// One call as the engine saw it at its start. Texts stay valid until Scripted_Reset.
struct ScriptedCall {
    int kind;
    const char *text; // the command or the command-line tail, as received (null for Version and Stop)
    int textLength;
    HWND hWnd;
    EngineLineCallback outputCallback; // Init only
    EngineLineCallback sideCallback;
    int windowEnabled;
    int cursor;
    HWND focus;
    const char *inputText;
    const char *outputText;
    const char *sideText;
    int result;
};

// Called during an Exec, Init or Stop with the engine's two callbacks (after the scripted lines).
typedef void(__stdcall *ScriptedHook)(int kind, const char *text, EngineLineCallback out,
                                      EngineLineCallback side);

// Forgets the journal, the breaches and the whole script.
SCRIPTED_API void __stdcall Scripted_Reset(void);
SCRIPTED_API void __stdcall Scripted_SetVersion(int version);
// The script: lines such as "version 41000", "init 1", "exec 0", "stop 1", each followed by
// "out TEXT" / "side TEXT" lines that the call writes; "exec" steps are used in order, then
// "exec default". TEXT takes the escapes \r \n \t \\ and \xHH.
// "pump" in a step runs the thread's messages during that call, after its lines, until the file
// named in KOV_SCRIPTED_RELEASE exists.
SCRIPTED_API int __stdcall Scripted_LoadScript(const char *script);
SCRIPTED_API void __stdcall Scripted_SetHook(ScriptedHook hook);
SCRIPTED_API int __stdcall Scripted_CallCount(void);
SCRIPTED_API const ScriptedCall *__stdcall Scripted_Call(int index);
// Breaches of the engine's contract that the console committed, in words.
SCRIPTED_API int __stdcall Scripted_BreachCount(void);
SCRIPTED_API const char *__stdcall Scripted_Breach(int index);
}
