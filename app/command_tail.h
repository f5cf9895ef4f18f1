// The command-line tail handed to the engine. No window code: tested and fuzzed natively.
#pragma once

// Which bytes start a double-byte character in the process's ANSI code page.
struct LeadByteTable {
    bool lead[256];
};

// The text behind the program name (in double quotes, or up to the first byte <= 32) and the
// blanks (bytes 1..32) after it; never null: the empty text at the end when nothing follows.
const char *CommandLineTail(const char *cmdLine, const LeadByteTable &leadBytes);
