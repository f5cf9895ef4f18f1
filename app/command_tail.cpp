#include "app/command_tail.h"

const char *CommandLineTail(const char *cmdLine, const LeadByteTable &leadBytes) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(cmdLine);
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"') {
            // A lead byte takes the byte behind it along, unless that is the end.
            if (leadBytes.lead[*p] && p[1] != '\0') {
                ++p;
            }
            ++p;
        }
        if (*p == '"') {
            ++p;
        }
    } else {
        while (*p > ' ') {
            ++p;
        }
    }
    while (*p != '\0' && *p <= ' ') {
        ++p;
    }
    return reinterpret_cast<const char *>(p);
}
