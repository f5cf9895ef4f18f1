// The engine version as the console shows it. No window code: tested and fuzzed natively.
#pragma once

constexpr int MIN_ENGINE_VERSION = 41000; // 4.10.00

// "KovAPI DBMS Version 4.10.00": at most 32 characters for every version that passes the gate.
constexpr int VERSION_LINE_SIZE = 52;
// The version error text: at most 135 characters for any 32-bit version.
constexpr int VERSION_ERROR_SIZE = 1024;

struct EngineVersionParts {
    int major;
    int minor;
    int patch;
};

// major = v / 10000, minor = (v / 100) % 100, patch = v % 100, each keeping the sign of v.
EngineVersionParts SplitEngineVersion(int version);
void FormatVersionLine(int version, char (&line)[VERSION_LINE_SIZE]);
void FormatVersionError(int version, char (&text)[VERSION_ERROR_SIZE]);
