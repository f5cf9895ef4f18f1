// The script that the engine drivers of the SQLite tests follow: which entry point to call, in order,
// with which bytes. One step per directive line:
//   @init TAIL   KovDBMS_Init with the rest of the line as the command-line tail (may be empty)
//   @exec        KovDBMS_Exec with the lines up to the next directive, joined by LF
//   @stop        KovDBMS_Stop
//   @acp N       the process's ANSI code page must be N, else the driver stops at once
//   @await FILE  waits until FILE exists (another process made it), up to kAwaitSeconds, else stops
//   @answer A    the engine's next question at Stop is answered A: yes, no, retry or cancel (no
//                question answered by the script gets No, then Cancel)
// Bytes pass unchanged: a command in a double-byte code page is written in that code page.
#pragma once

#include <string>
#include <vector>

enum class StepKind { Init, Exec, Stop, Acp, Await, Answer };

// How long @await waits at most.
constexpr int kAwaitSeconds = 60;

struct DriverStep {
    StepKind kind;
    std::string text;
};

// False, with the reason, for a script that is not made of the directives above.
bool ParseDriverScript(const std::string &script, std::vector<DriverStep> &steps, std::string &why);

// The whole file; false when it cannot be read.
bool ReadDriverFile(const char *path, std::string &bytes);

// The steps of the script file named by the one argument; false, after saying why on stderr under
// the program's name, for a missing argument, an unreadable file or a bad script.
bool LoadDriverScript(int argc, char **argv, const char *program, std::vector<DriverStep> &steps);
