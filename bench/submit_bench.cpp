// The cost of submitting a command, by size: RunCommand as a whole against the scripted engine,
// its parts GetCommandText and the carriage-return removal, and the engine's call alone, each on
// the same text.
//   bench_submit REPEATS
// Commands of 1 KiB, 1 MiB and 10 MiB, half of their bytes CR LF pairs. The engine refuses every
// command, so the input window keeps it for the next repeat: Wine takes about 4 s to set a text of
// 1 MiB in these short lines, and 40 s for 10 MiB.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "bench/bench_console.h"
#include "bench/bench_report.h"
#include "console/command_text.h"
#include "console/console_panes.h"
#include "engine/kovdbms.h"
#include "kovdbms/scripted/scripted_engine.h"

namespace {

struct Size {
    const char *name;
    std::size_t bytes;
};

const Size kSizes[] = {{"1 KiB", 1024}, {"1 MiB", 1024 * 1024}, {"10 MiB", 10 * 1024 * 1024}};

struct Timings {
    std::vector<double> whole, getText, crRemoval, engine;
};

// Two letters and a CR LF pair, over and over.
std::string MakeCommand(std::size_t bytes) {
    std::string text(bytes, 'x');
    for (std::size_t i = 0; i + 3 < bytes; i += 4) {
        text[i] = static_cast<char>('a' + (i / 4) % 26);
        text[i + 2] = '\r';
        text[i + 3] = '\n';
    }
    return text;
}

// Returns false when the engine did not receive the text without its CRs, or the input changed.
bool MeasureOnce(std::size_t inputLength, std::size_t commandLength, Timings &t) {
    double t0 = NowUs();
    auto text = GetCommandText();
    const double t1 = NowUs();
    if (!text)
        return false;
    RemoveCarriageReturns(text.get(), std::strlen(text.get()));
    const double t2 = NowUs();
    t.getText.push_back(t1 - t0);
    t.crRemoval.push_back(t2 - t1);

    // The engine alone, with the text that RunCommand hands it.
    t0 = NowUs();
    KovDBMS_Exec(hMainWnd, text.get());
    t.engine.push_back(NowUs() - t0);
    text.reset();

    const int callsBefore = Scripted_CallCount();
    t0 = NowUs();
    RunCommand();
    t.whole.push_back(NowUs() - t0);
    const ScriptedCall *call =
        Scripted_CallCount() > callsBefore ? Scripted_Call(Scripted_CallCount() - 1) : nullptr;
    return call && call->kind == SCRIPTED_EXEC &&
           static_cast<std::size_t>(call->textLength) == commandLength &&
           static_cast<std::size_t>(GetWindowTextLengthA(hInpWnd)) == inputLength;
}

} // namespace

int main(int argc, char **argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    if (repeats < 1) {
        std::fprintf(stderr, "usage: bench_submit REPEATS\n");
        return 2;
    }
    Scripted_Reset();
    if (!CreateBenchConsole(0, 0, 800, 600)) {
        std::fprintf(stderr, "bench_submit: cannot create the console\n");
        return 1;
    }
    Scripted_LoadScript("exec default 0");
    std::vector<Timings> timings(sizeof kSizes / sizeof kSizes[0]);
    bool ok = true;
    for (std::size_t k = 0; k < timings.size(); ++k) {
        const std::size_t bytes = kSizes[k].bytes;
        {
            const std::string command = MakeCommand(bytes);
            const double t0 = NowUs();
            SetWindowTextA(hInpWnd, command.c_str());
            PrintDetail("submission %s: SetWindowTextA of the input window (untimed part) %s", kSizes[k].name,
                        FormatDuration(NowUs() - t0).c_str());
        }
        PumpMessages();
        for (int r = 0; r < repeats; ++r) {
            ok = MeasureOnce(bytes, bytes - bytes / 4, timings[k]) && ok;
            PumpMessages();
        }
        SetWindowTextA(hInpWnd, "");
    }
    if (!ok)
        PrintDetail("warning: the engine did not receive every command as expected");
    for (std::size_t k = 0; k < timings.size(); ++k) {
        const Timings &t = timings[k];
        PrintDetail(
            "RunCommand %s: whole %s, GetCommandText %s, CR removal %s, engine alone %s (medians of %d)",
            kSizes[k].name, FormatDuration(Median(t.whole)).c_str(),
            FormatDuration(Median(t.getText)).c_str(), FormatDuration(Median(t.crRemoval)).c_str(),
            FormatDuration(Median(t.engine)).c_str(), repeats);
        PrintRow(Format("RunCommand, %s command (half CR LF), whole; its parts", kSizes[k].name),
                 FormatDuration(Median(t.whole)),
                 Format("GetCommandText %s, CR removal %s; the scripted engine's Exec alone %s",
                        FormatDuration(Median(t.getText)).c_str(),
                        FormatDuration(Median(t.crRemoval)).c_str(),
                        FormatDuration(Median(t.engine)).c_str()),
                 "-", "-");
    }
    const Timings &mib = timings[1];
    const Timings &tenMib = timings[2];
    const double whole = Median(tenMib.whole) / Median(mib.whole);
    const double getText = Median(tenMib.getText) / Median(mib.getText);
    const double crRemoval = Median(tenMib.crRemoval) / Median(mib.crRemoval);
    const double parts =
        (Median(tenMib.getText) + Median(tenMib.crRemoval)) / (Median(mib.getText) + Median(mib.crRemoval));
    PrintRow("RunCommand growth, 10 MiB against 1 MiB: GetCommandText and CR removal together; each, and the "
             "whole",
             Format("%.1fx", parts),
             Format("GetCommandText %.1fx, CR removal %.1fx, whole RunCommand with the engine %.1fx", getText,
                    crRemoval, whole),
             Format("%.1f", parts),
             TargetText("<= 12", parts <= 12 && getText <= 12 && crRemoval <= 12 && whole <= 12));
    CloseBenchConsole();
    return 0;
}
