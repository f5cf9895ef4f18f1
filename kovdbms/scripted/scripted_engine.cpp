// The scripted stand-in engine. In-process tests steer it through its extra exports; tests of the
// real program name a script file in KOV_SCRIPTED_SCRIPT and read the journal that it appends to
// the file named in KOV_SCRIPTED_JOURNAL after every call.
#define KOVDBMS_API
#define SCRIPTED_API
#include "kovdbms/scripted/scripted_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Record and Finish find the console's three panes by these ids, so they must match the ids of the
// main window's child controls. A pane that is not found reads as empty text.
constexpr int kInputId = 10030;
constexpr int kOutputId = 10031;
constexpr int kSideId = 10032;

// One line that a step writes: toSide picks the side callback instead of the output one, and text
// already has its escapes resolved.
struct ScriptLine {
    bool toSide;
    std::string text;
};

// What one call does and returns. The defaults write nothing and return 1, so an engine without a
// script gets through Init, as Init takes a result other than 0 for success.
struct Step {
    int result = 1;
    std::vector<ScriptLine> lines;
    // Runs the thread's messages during the call, as an engine with a window of its own does.
    bool pump = false;
};

// The pointers in call lead into the strings beside it, so a record must stay where it was built;
// copying or moving it would leave them pointing at the old strings.
struct CallRecord {
    ScriptedCall call{};
    std::string text, input, output, side;
};

struct Engine {
    int version = 41000;
    Step init, stop, execDefault;
    std::deque<Step> execSteps;
    ScriptedHook hook = nullptr;
    // Held by pointer so that a record keeps its address while the journal grows: Init, Exec and
    // Stop hold a reference across their step, and Scripted_Call hands out addresses.
    std::vector<std::unique_ptr<CallRecord>> journal;
    std::vector<std::string> breaches;
    // What the console has done so far, to check it against the engine's contract.
    int versionCalls = 0;
    int initCalls = 0;
    bool started = false;
    bool stopped = false;
    HWND hWnd = nullptr;
    EngineLineCallback out = nullptr;
    EngineLineCallback side = nullptr;
    bool fileScriptLoaded = false;
    // The call that runs now, or -1: the console makes one call at a time.
    int running = -1;
};

// The one state that the engine's entry points and the extra exports share, built at first use.
Engine &TheEngine() {
    static Engine engine;
    return engine;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Resolves a script line's escapes. An unknown escape loses its backslash, \x without two hex
// digits after it gives a plain x, and a lone backslash at the end stays.
std::string Unescape(const std::string &s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            r += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'r') {
            r += '\r';
        } else if (c == 'n') {
            r += '\n';
        } else if (c == 't') {
            r += '\t';
        } else if (c == 'x' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            // For \x41 this is 4 * 16 + 1 = 65, the letter A. The two digits are passed here and
            // the loop's own step passes the x.
            r += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            r += c;
        }
    }
    return r;
}

// Keeps a text on one journal line: control bytes and bytes from 0x7F up become \xHH, so a line
// break is written as \x0A, which Unescape can read back.
std::string Escape(const std::string &s) {
    std::string r;
    // Unsigned, because as a negative char a byte from 0x80 up would be widened to a long run of F
    // digits in the hex form.
    for (unsigned char c : s) {
        if (c == '\\') {
            r += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            r += hex;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

// Adds to the script already there: exec steps join the queue, while init, stop and "exec default"
// replace their step. A line that is not understood makes the result false, but the lines after it
// are still read.
bool LoadScriptText(const char *script) {
    Engine &e = TheEngine();
    // The step that out, side and pump lines belong to. It is null until the first init, stop or
    // exec line, and such a line before that counts as not understood.
    Step *current = nullptr;
    const char *p = script;
    bool ok = true;
    while (*p) {
        const char *end = std::strchr(p, '\n');
        std::string line = end ? std::string(p, end) : std::string(p);
        p = end ? end + 1 : p + line.size();
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Just the first blank separates word and text, so further blanks after "out" belong to
        // the text. A line that starts with a blank has an empty word and is skipped like an empty
        // line.
        const std::size_t sp = line.find(' ');
        const std::string word = line.substr(0, sp);
        const std::string rest = sp == std::string::npos ? std::string() : line.substr(sp + 1);
        if (word.empty() || word[0] == '#') {
            continue;
        }
        if (word == "version") {
            e.version = std::atoi(rest.c_str());
        } else if (word == "init") {
            // A missing or unreadable number gives 0 here, so a bare "init" scripts an Init that
            // fails.
            e.init = Step{std::atoi(rest.c_str()), {}};
            current = &e.init;
        } else if (word == "stop") {
            e.stop = Step{std::atoi(rest.c_str()), {}};
            current = &e.stop;
        } else if (word == "exec" && rest.rfind("default", 0) == 0) {
            // Tested before the plain exec, which would queue "default" as a step with result 0.
            // The number starts after the seven letters and a blank: "default 0" has 9 characters
            // and gives 0, a bare "default" gives 1.
            e.execDefault = Step{rest.size() > 8 ? std::atoi(rest.c_str() + 8) : 1, {}};
            current = &e.execDefault;
        } else if (word == "exec") {
            e.execSteps.push_back(Step{std::atoi(rest.c_str()), {}});
            current = &e.execSteps.back();
        } else if (word == "pump" && current) {
            current->pump = true;
        } else if ((word == "out" || word == "side") && current) {
            current->lines.push_back({word == "side", Unescape(rest)});
        } else {
            ok = false;
        }
    }
    return ok;
}

void LoadFileScriptOnce() {
    Engine &e = TheEngine();
    if (e.fileScriptLoaded) {
        return;
    }
    // Set before the file is looked for, so a missing or unreadable file is not tried again at the
    // next call.
    e.fileScriptLoaded = true;
    const char *path = std::getenv("KOV_SCRIPTED_SCRIPT");
    if (!path || !*path) {
        return;
    }
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        return;
    }
    std::string text;
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, got);
    }
    std::fclose(f);
    LoadScriptText(text.c_str());
}

std::string PaneText(HWND hPane) {
    if (!hPane) {
        return std::string();
    }
    const int len = GetWindowTextLengthA(hPane);
    // One more than the length, for the terminator that GetWindowTextA writes. The text is then
    // cut to what was really copied, as the reported length may be larger.
    std::string text(static_cast<std::size_t>(len) + 1, '\0');
    const int got = GetWindowTextA(hPane, &text[0], len + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

const char *KindName(int kind) {
    // In the order of ScriptedCallKind, whose values are the indexes; a new kind needs its name
    // here, as the index is not checked.
    static const char *const names[] = {"Version", "Init", "Exec", "Stop"};
    return names[kind];
}

const char *CursorName(int cursor) {
    // In the order of ScriptedCursor, whose values are the indexes.
    static const char *const names[] = {"other", "wait", "arrow"};
    return names[cursor];
}

// Notes a breach and lets the call go on, so one call can add several. Stop writes the list to the
// journal file.
void Breach(const std::string &what) {
    TheEngine().breaches.push_back(what);
}

// Opens and closes the file for each line, so a test can read the journal while the program still
// runs.
void AppendJournalFile(const std::string &line) {
    const char *path = std::getenv("KOV_SCRIPTED_JOURNAL");
    if (!path || !*path) {
        return;
    }
    if (FILE *f = std::fopen(path, "ab")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

// Takes the picture of a call before its step runs, so the panes are read without the lines that
// this call will write. The reference returned stays good when a nested call adds its own record.
CallRecord &Record(int kind, HWND hWnd, const char *text) {
    Engine &e = TheEngine();
    auto rec = std::make_unique<CallRecord>();
    ScriptedCall &c = rec->call;
    c.kind = kind;
    c.hWnd = hWnd;
    if (text) {
        rec->text = text;
        c.textLength = static_cast<int>(rec->text.size());
    }
    // -1 stands for a call without a window, as VersionNumber's is.
    c.windowEnabled = hWnd ? (IsWindowEnabled(hWnd) ? 1 : 0) : -1;
    HCURSOR cursor = GetCursor();
    // The system's own cursors are shared, so loading one again gives the same handle and
    // comparing handles is enough.
    c.cursor = cursor == LoadCursorA(nullptr, IDC_WAIT)    ? SCRIPTED_CURSOR_WAIT
               : cursor == LoadCursorA(nullptr, IDC_ARROW) ? SCRIPTED_CURSOR_ARROW
                                                           : SCRIPTED_CURSOR_OTHER;
    c.focus = GetFocus();
    if (hWnd) {
        rec->input = PaneText(GetDlgItem(hWnd, kInputId));
        rec->output = PaneText(GetDlgItem(hWnd, kOutputId));
        rec->side = PaneText(GetDlgItem(hWnd, kSideId));
    }
    // The pointers are taken after the strings have their final values, since a later assignment
    // could move the characters. The move into the journal below moves the owner, not the record.
    c.text = text ? rec->text.c_str() : nullptr;
    c.inputText = rec->input.c_str();
    c.outputText = rec->output.c_str();
    c.sideText = rec->side.c_str();
    e.journal.push_back(std::move(rec));
    return *e.journal.back();
}

// Completes the record, whose result reads 0 until now. A nested call finishes before the outer
// one, so the file lists calls by their end while the journal in memory lists them by their start.
void Finish(CallRecord &rec, int result) {
    rec.call.result = result;
    // The journal file's line is made only when a file is asked for: escaping a large command costs.
    const char *path = std::getenv("KOV_SCRIPTED_JOURNAL");
    if (!path || !*path) {
        return;
    }
    std::string focus = "none";
    if (rec.call.focus && rec.call.hWnd) {
        const int id = GetDlgCtrlID(rec.call.focus);
        // The main window is compared by handle first, because a control id has meaning for child
        // windows.
        focus = rec.call.focus == rec.call.hWnd ? "main"
                : id == kInputId                ? "input"
                : id == kOutputId               ? "output"
                : id == kSideId                 ? "side"
                                                : "other";
    }
    // An Exec may give "Exec result=1 enabled=0 cursor=wait focus=input text=SELECT 1;", while a
    // call without a window gives no more than "Version result=41000".
    std::string line = std::string(KindName(rec.call.kind)) + " result=" + std::to_string(result);
    if (rec.call.hWnd) {
        line += std::string(" enabled=") + std::to_string(rec.call.windowEnabled) +
                " cursor=" + CursorName(rec.call.cursor) + " focus=" + focus;
    }
    if (rec.call.text) {
        line += " text=" + Escape(rec.text);
    }
    AppendJournalFile(line);
}

bool FileExists(const char *path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Dispatches the thread's messages until the file named in KOV_SCRIPTED_RELEASE exists (at most
// 30 seconds), so that a test of the real program can send requests while a call runs.
void PumpUntilReleased() {
    // Without this variable no file can end the wait, which then lasts the full 30 seconds unless
    // WM_QUIT comes.
    const char *release = std::getenv("KOV_SCRIPTED_RELEASE");
    const DWORD start = GetTickCount();
    // The unsigned difference stays right even when the tick count wraps to 0 during the wait.
    while (GetTickCount() - start < 30000 && !(release && *release && FileExists(release))) {
        // Returns at a message or after 20 ms, so the file is looked for again even when no
        // message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // PeekMessage has taken the quit message out of the queue; posting it again lets
                // the program's own message loop see it and end.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// Runs a step in a fixed order: its lines, the hook, the pump, then the result. The callbacks are
// those that the first Init stored; lines for a null callback are dropped, and the hook runs only
// when both are there.
int RunStep(const Step &step, int kind, const char *text) {
    const Engine &e = TheEngine();
    for (const ScriptLine &l : step.lines) {
        EngineLineCallback cb = l.toSide ? e.side : e.out;
        if (cb) {
            cb(l.text.c_str());
        }
    }
    if (e.hook && e.out && e.side) {
        e.hook(kind, text, e.out, e.side);
    }
    if (step.pump) {
        PumpUntilReleased();
    }
    return step.result;
}

// Marks the call that runs for the length of an entry point; a call that comes while another one
// runs is a breach.
struct RunningCall {
    // The kind that ran before, or -1. Restoring it at the end makes the outer call the running
    // one again after a nested call.
    int previous;
    explicit RunningCall(int kind) : previous(TheEngine().running) {
        if (previous >= 0) {
            Breach(std::string(KindName(kind)) + " called while " + KindName(previous) + " runs");
        }
        TheEngine().running = kind;
    }
    ~RunningCall() {
        TheEngine().running = previous;
    }
    RunningCall(const RunningCall &) = delete;
    RunningCall &operator=(const RunningCall &) = delete;
};

// Init checks before it stores its window, so the first Init is tested just for a real window and
// later calls also for the same one.
void CheckWindow(HWND hWnd, const char *call) {
    const Engine &e = TheEngine();
    if (!hWnd || !IsWindow(hWnd)) {
        Breach(std::string(call) + " without a main window");
    } else if (e.hWnd && hWnd != e.hWnd) {
        Breach(std::string(call) + " with a main window other than Init's");
    }
}

} // namespace

extern "C" {

int __stdcall KovDBMS_VersionNumber(void) {
    // Comes before anything else because the script may set the version that is returned.
    LoadFileScriptOnce();
    const RunningCall running(SCRIPTED_VERSION);
    Engine &e = TheEngine();
    if (e.versionCalls++ > 0) {
        Breach("VersionNumber called again");
    }
    if (e.initCalls > 0) {
        Breach("VersionNumber called after Init");
    }
    Finish(Record(SCRIPTED_VERSION, nullptr, nullptr), e.version);
    return e.version;
}

int __stdcall KovDBMS_Init(HWND hMainWnd, EngineLineCallback out, EngineLineCallback side, const char *tail) {
    LoadFileScriptOnce();
    const RunningCall running(SCRIPTED_INIT);
    Engine &e = TheEngine();
    if (e.versionCalls == 0) {
        Breach("Init before VersionNumber");
    }
    if (e.initCalls++ > 0) {
        Breach("Init called again");
    }
    if (!out || !side) {
        Breach("Init with a null callback");
    }
    if (!tail) {
        Breach("Init with a null command-line tail");
    }
    CheckWindow(hMainWnd, "Init");
    // The first Init's window and callbacks stay in use; a later Init with other callbacks is
    // noted as a breach and does not replace them.
    if (e.initCalls == 1) {
        e.hWnd = hMainWnd;
        e.out = out;
        e.side = side;
    } else if (out != e.out || side != e.side) {
        Breach("Init with changed callbacks");
    }
    // The journal shows a null tail as empty text, but the hook below receives the null itself.
    CallRecord &rec = Record(SCRIPTED_INIT, hMainWnd, tail ? tail : "");
    rec.call.outputCallback = out;
    rec.call.sideCallback = side;
    const int result = RunStep(e.init, SCRIPTED_INIT, tail);
    // Set after the step, so an Exec that arrives while Init runs is noted both as a nested call
    // and as one without a successful Init.
    e.started = result != 0;
    Finish(rec, result);
    return result;
}

int __stdcall KovDBMS_Exec(HWND hMainWnd, const char *command) {
    const RunningCall running(SCRIPTED_EXEC);
    Engine &e = TheEngine();
    if (!e.started) {
        Breach("Exec without a successful Init");
    }
    if (e.stopped) {
        Breach("Exec after Stop");
    }
    if (!command) {
        Breach("Exec with a null command");
    }
    CheckWindow(hMainWnd, "Exec");
    CallRecord &rec = Record(SCRIPTED_EXEC, hMainWnd, command ? command : "");
    // A copy, since the queue's front is destroyed before the step runs. With "exec 0", "exec 1"
    // and "exec default 5" the calls return 0, 1, 5, 5 and so on; an Exec nested in the first one
    // takes the second step.
    Step step = e.execDefault;
    if (!e.execSteps.empty()) {
        step = e.execSteps.front();
        e.execSteps.pop_front();
    }
    const int result = RunStep(step, SCRIPTED_EXEC, command);
    Finish(rec, result);
    return result;
}

int __stdcall KovDBMS_Stop(HWND hMainWnd) {
    const RunningCall running(SCRIPTED_STOP);
    Engine &e = TheEngine();
    if (!e.started) {
        Breach("Stop without a successful Init");
    }
    if (e.stopped) {
        Breach("Stop called again");
    }
    CheckWindow(hMainWnd, "Stop");
    CallRecord &rec = Record(SCRIPTED_STOP, hMainWnd, nullptr);
    const int result = RunStep(e.stop, SCRIPTED_STOP, nullptr);
    // Set after the step, so an Exec that comes during Stop is noted as nested, not as one after
    // Stop.
    e.stopped = true;
    Finish(rec, result);
    for (const std::string &b : e.breaches) {
        AppendJournalFile("breach " + b);
    }
    return result;
}

// Clears the call counts too, so a test must begin again with VersionNumber and then Init. Marking
// the file script as loaded keeps the environment's script out of a test that brings its own.
void __stdcall Scripted_Reset(void) {
    Engine &e = TheEngine();
    e = Engine{};
    e.fileScriptLoaded = true;
}

void __stdcall Scripted_SetVersion(int version) {
    TheEngine().version = version;
}

// Returns 1 when each line was understood, else 0; the lines that were understood take effect
// either way.
int __stdcall Scripted_LoadScript(const char *script) {
    return LoadScriptText(script) ? 1 : 0;
}

void __stdcall Scripted_SetHook(ScriptedHook hook) {
    TheEngine().hook = hook;
}

int __stdcall Scripted_CallCount(void) {
    return static_cast<int>(TheEngine().journal.size());
}

// Indexes start at 0 in the order in which the calls began; outside the range the answer is null.
// A call that still runs is there already.
const ScriptedCall *__stdcall Scripted_Call(int index) {
    Engine &e = TheEngine();
    if (index < 0 || index >= static_cast<int>(e.journal.size())) {
        return nullptr;
    }
    return &e.journal[static_cast<std::size_t>(index)]->call;
}

int __stdcall Scripted_BreachCount(void) {
    return static_cast<int>(TheEngine().breaches.size());
}

// The pointer holds until the next breach or reset: the strings lie in the vector itself, which
// may move them as it grows.
const char *__stdcall Scripted_Breach(int index) {
    Engine &e = TheEngine();
    if (index < 0 || index >= static_cast<int>(e.breaches.size())) {
        return nullptr;
    }
    return e.breaches[static_cast<std::size_t>(index)].c_str();
}
}
