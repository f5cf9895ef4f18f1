#include "engine/version_text.h"

#include <cstdio>

EngineVersionParts SplitEngineVersion(int version) {
    return {version / 10000, (version / 100) % 100, version % 100};
}

void FormatVersionLine(int version, char (&line)[VERSION_LINE_SIZE]) {
    const EngineVersionParts v = SplitEngineVersion(version);
    std::snprintf(line, sizeof line, "KovAPI DBMS Version %d.%02d.%02d", v.major, v.minor, v.patch);
}

void FormatVersionError(int version, char (&text)[VERSION_ERROR_SIZE]) {
    const EngineVersionParts v = SplitEngineVersion(version);
    const EngineVersionParts min = SplitEngineVersion(MIN_ENGINE_VERSION);
    std::snprintf(text, sizeof text,
                  "Wrong dynamic link library\n\nThe DBMS engine from kovdbms.dll version %d.%02d.%02d\n\n"
                  "You must use DBMS engine version %d.%02d.%02d or later",
                  v.major, v.minor, v.patch, min.major, min.minor, min.patch);
}
