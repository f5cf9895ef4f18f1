// .read and .once: a script of SQL and dot commands run from a file, the next result written to one.
#include "core/command.h"
#include "core/core_commands.h"
#include "core/dot_commands.h"
#include "core/files.h"

namespace kovsql {

namespace {

// How deep .read may run files that .read other files.
constexpr int kReadDepth = 8;

} // namespace

bool ReadCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    std::string full;
    std::string text;
    if (!CheckedFileName(s, words[1], false, full) || !ReadTextFile(s, full, text)) {
        return false;
    }
    if (s.command.readDepth >= kReadDepth) {
        return SayError(s, ".read runs files " + std::to_string(kReadDepth) + " deep at most; " + full +
                               " is deeper.");
    }
    ++s.command.readDepth;
    Tally tally;
    const bool ok = RunScript(s, text, tally);
    --s.command.readDepth;
    if (ok) {
        Out(s, "(" + std::to_string(tally.ran) + " ran from " + full + ")");
    }
    return ok;
}

bool OnceCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    bool bom = false;
    std::vector<std::string> names;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--bom") {
            bom = true;
        } else if (words[i].size() > 1 && words[i].rfind("--", 0) == 0) {
            return SayError(s, "unknown option " + words[i] + " for .once (--bom)");
        } else {
            names.push_back(words[i]);
        }
    }
    if (names.size() != 1) {
        return SayError(s, ".once takes one file: .once [--bom] FILE");
    }
    std::string full;
    if (!CheckedFileName(s, names[0], true, full)) {
        return false;
    }
    s.once.path = full;
    s.once.bom = bom;
    Out(s, "The next statement's rows (or .dump) go to " + full + ".");
    return true;
}

} // namespace kovsql
