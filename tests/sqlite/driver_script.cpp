/*
 * Turns a script file into the list of steps that a driver runs. LoadDriverScript reads the whole
 * file into memory, hands it to ParseDriverScript and prints a message when either stage fails.
 * The parser tries the directive words in turn, and a known word with an unfitting argument ends
 * up as an unknown directive.
 */
#include "tests/sqlite/driver_script.h"

#include <cstdio>
#include <memory>

namespace {

bool Directive(const std::string &line, const char *name, std::string &rest) {
    const std::string word = std::string("@") + name;
    if (line.compare(0, word.size(), word) != 0) {
        return false;
    }
    if (line.size() == word.size()) {
        rest.clear();
        return true;
    }
    // A longer word is no match: @execute has 'u' where the blank must be. A CR before the LF
    // fails here too.
    if (line[word.size()] != ' ') {
        return false;
    }
    rest = line.substr(word.size() + 1);
    return true;
}

} // namespace

bool ParseDriverScript(const std::string &script, std::vector<DriverStep> &steps, std::string &why) {
    steps.clear();
    bool inCommand = false;
    bool firstLine = true;
    std::size_t pos = 0;
    while (pos < script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string::npos) {
            end = script.size();
        }
        const std::string line = script.substr(pos, end - pos);
        // After a final LF, pos equals the script's size and the loop ends, so no empty last line
        // is added.
        pos = end + 1;
        if (line.empty() || line[0] != '@') {
            if (!inCommand) {
                why = "a line outside @exec: " + line;
                return false;
            }
            // A flag rather than a test for empty text: after a blank first line the text is still
            // empty, yet the next line needs its LF, so a blank line and "a" give "\na".
            if (!firstLine) {
                steps.back().text += '\n';
            }
            steps.back().text += line;
            firstLine = false;
            continue;
        }
        inCommand = false;
        std::string rest;
        if (Directive(line, "init", rest)) {
            steps.push_back({StepKind::Init, rest});
        } else if (Directive(line, "exec", rest) && rest.empty()) {
            steps.push_back({StepKind::Exec, ""});
            inCommand = true;
            firstLine = true;
        } else if (Directive(line, "stop", rest) && rest.empty()) {
            steps.push_back({StepKind::Stop, ""});
        } else if (Directive(line, "answer", rest) &&
                   (rest == "yes" || rest == "no" || rest == "retry" || rest == "cancel")) {
            steps.push_back({StepKind::Answer, rest});
        } else if (Directive(line, "acp", rest) && !rest.empty()) {
            steps.push_back({StepKind::Acp, rest});
        } else if (Directive(line, "await", rest) && !rest.empty()) {
            steps.push_back({StepKind::Await, rest});
        } else {
            why = "an unknown directive: " + line;
            return false;
        }
    }
    return true;
}

bool ReadDriverFile(const char *path, std::string &bytes) {
    struct Closer {
        void operator()(std::FILE *f) const {
            std::fclose(f);
        }
    };
    // Binary mode keeps Windows from turning CR LF into LF.
    std::unique_ptr<std::FILE, Closer> f(std::fopen(path, "rb"));
    if (!f) {
        return false;
    }
    bytes.clear();
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        bytes.append(buffer, n);
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
    return std::ferror(f.get()) == 0;
}

bool LoadDriverScript(int argc, char **argv, const char *program, std::vector<DriverStep> &steps) {
    std::string script;
    std::string why;
    // The count is tested first, so argv[1] is used only when it was given.
    if (argc != 2 || !ReadDriverFile(argv[1], script)) {
        std::fprintf(stderr, "usage: %s SCRIPT (a readable file)\n", program);
        return false;
    }
    if (!ParseDriverScript(script, steps, why)) {
        std::fprintf(stderr, "%s: %s\n", program, why.c_str());
        return false;
    }
    return true;
}
