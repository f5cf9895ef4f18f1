// A console made the way the start-up routine makes it, with whichever engine the benchmark is
// linked with, and the lines that the benchmarks put into its panes.
#pragma once

#include <windows.h>

// The theme state of this prefix, as the platform reports it.
bool ThemeActive();

// A console main window as the start-up routine makes it (class MainWnd, the menu), its engine
// started with the command-line tail, shown at the given place. Null when the window was refused.
HWND CreateBenchConsole(int x, int y, int width, int height, const char *cmdLineTail = "");
// The close sequence (the engine stops), then the quit message is drained.
void CloseBenchConsole();
// Runs the message loop until nothing is pending.
void PumpMessages();
// Paints the console's windows at once, runs what that leaves pending, and gives the time then (µs).
double PaintNow();

// A line of the benchmarks' output: 58 characters numbered by i, without CR LF.
void MakeLine(int i, char (&line)[64]);
// Fills a pane with lines 0 to count - 1, each with CR LF, in chunks of one big EM_REPLACESEL each.
void FillPane(HWND hPane, int count);
