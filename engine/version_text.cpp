#include "engine/version_text.h"

#include <cstddef>

namespace {

// Writes value in decimal as printf's "%0*d" does: at least width characters, the minus sign
// counting toward them and zeros going behind it. Returns the position behind the last character.
char *WriteInt(char *out, int value, int width) {
    char digits[12];
    int n = 0;
    // Negative magnitudes, so that INT_MIN needs no special case.
    int rest = value < 0 ? value : -value;
    do {
        digits[n++] = static_cast<char>('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) {
        *out++ = '-';
    }
    for (int pad = width - n - (value < 0 ? 1 : 0); pad > 0; --pad) {
        *out++ = '0';
    }
    while (n > 0) {
        *out++ = digits[--n];
    }
    return out;
}

char *WriteText(char *out, const char *text) {
    while (*text) {
        *out++ = *text++;
    }
    return out;
}

// "%d.%02d.%02d": the longest, for INT_MIN, is "-214748.-36.-48", 15 characters.
char *WriteVersion(char *out, int version) {
    const EngineVersionParts v = SplitEngineVersion(version);
    out = WriteInt(out, v.major, 1);
    *out++ = '.';
    out = WriteInt(out, v.minor, 2);
    *out++ = '.';
    return WriteInt(out, v.patch, 2);
}

} // namespace

EngineVersionParts SplitEngineVersion(int version) {
    return {version / 10000, (version / 100) % 100, version % 100};
}

// Both texts are far shorter than their buffers: the fixed words and at most two versions of
// 15 characters each.
void FormatVersionLine(int version, char (&line)[VERSION_LINE_SIZE]) {
    char *out = WriteText(line, "KovAPI DBMS Version ");
    *WriteVersion(out, version) = '\0';
}

void FormatVersionError(int version, char (&text)[VERSION_ERROR_SIZE]) {
    char *out = WriteText(text, "Wrong dynamic link library\n\nThe DBMS engine from kovdbms.dll version ");
    out = WriteVersion(out, version);
    out = WriteText(out, "\n\nYou must use DBMS engine version ");
    out = WriteVersion(out, MIN_ENGINE_VERSION);
    *WriteText(out, " or later") = '\0';
}
