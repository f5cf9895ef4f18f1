// The three text panes of the main window: output, command submission, creation and layout.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <memory>

// A text buffer from malloc, released with free when its owner lets go of it.
struct FreeText {
    void operator()(char *p) const {
        std::free(p);
    }
};
using TextBuffer = std::unique_ptr<char[], FreeText>;

// Adds text and CR LF at the very end of a pane, whatever its selection.
void AppendLine(HWND hPane, const char *text);
// The engine's two line callbacks: into the output window and into the side window.
void __stdcall OutputCallback(const char *line);
void __stdcall SideCallback(const char *line);
// A pane reported EN_MAXTEXT or EN_ERRSPACE: beep; the output window alone is emptied.
void HandlePaneFull(HWND hSender);

// The input window's whole text, or none when it is empty or white space only.
TextBuffer GetCommandText();
// Sends the input window's text to the engine; empties the input window when the engine accepts it.
void RunCommand();

// The bold fixed-pitch pane font for a size in points; sets hFont (none when it cannot be made).
HFONT CreateConsoleFont(HWND hWnd, int points);
void CreatePanes(HWND hWnd);
int LayoutPanes(int cx, int cy);
