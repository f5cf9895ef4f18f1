// The process's entry code: the command-line tail is taken here, by the console's own rules
// rather than the C runtime's, and handed to the start-up routine.
#include <windows.h>

#include "app/command_tail.h"
#include "app/startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE hPrevInstance, LPSTR, int nShowCmd) {
    LeadByteTable leadBytes = {};
    const UINT codePage = GetACP();
    for (int b = 0; b < 256; ++b) {
        leadBytes.lead[b] = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)) != FALSE;
    }
    const char *tail = CommandLineTail(GetCommandLineA(), leadBytes);
    return KovApiMain(GetModuleHandleA(nullptr), hPrevInstance, tail, nShowCmd);
}
