/*
 * Makes the pane font, creates the three edit controls and places them. Handles and font are
 * shared globals: CreateConsoleFont has to run before CreatePanes for the panes to get the font at
 * creation, and they have no size until LayoutPanes moves them.
 */
#include "console/console_panes.h"

#include <climits>
#include <iterator>

#include "app/app_state.h"
#include "app/resource.h"
#include "console/pane_geometry.h"

namespace {

constexpr DWORD kPaneStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                             ES_AUTOVSCROLL | ES_AUTOHSCROLL;

// phWnd points at the global that CreatePanes fills.
struct PaneSpec {
    HWND *phWnd;
    int id;
    DWORD style;
};

// In creation order.
const PaneSpec kPanes[] = {
    {&hInpWnd, IDC_INPWND, kPaneStyle | ES_WANTRETURN},
    {&hOutWnd, IDC_OUTWND, kPaneStyle | ES_NOHIDESEL | ES_READONLY},
    {&hSideWnd, IDC_SIDEWND, kPaneStyle | ES_NOHIDESEL | ES_READONLY},
};

HFONT CreatePaneFont(int height) {
    return CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FIXED_PITCH | FF_DONTCARE, "Courier New");
}

} // namespace

HFONT CreateConsoleFont(HWND hWnd, int points) {
    // Without a device context the resolution is unknown: the font mapper's default height, 0.
    int height = 0;
    if (HDC hdc = GetDC(hWnd)) {
        // A point is 1/72 inch: 10 points at 96 DPI give 13 pixels. The negated value asks for
        // character height, a positive one for cell height.
        const int pixels = MulDiv(points, GetDeviceCaps(hdc, LOGPIXELSY), 72);
        ReleaseDC(hWnd, hdc);
        // Minus INT_MIN does not exist; the largest cell height stands for it.
        height = pixels == INT_MIN ? INT_MAX : -pixels;
    }
    hFont = CreatePaneFont(height);
    // A size that fails falls back to the default height; hFont ends up null only when both
    // attempts fail.
    if (!hFont) {
        hFont = CreatePaneFont(0);
    }
    return hFont;
}

void CreatePanes(HWND hWnd) {
    for (const PaneSpec &pane : kPanes) {
        HWND hPane = CreateWindowExA(0, "EDIT", nullptr, pane.style, 0, 0, 0, 0, hWnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(pane.id)), hInst, nullptr);
        *pane.phWnd = hPane;
        if (hFont) {
            SendMessageA(hPane, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), TRUE);
        }
        // Zero lifts the edit control's default limit of about 32 KB to its maximum.
        SendMessageA(hPane, EM_LIMITTEXT, 0, 0);
    }
}

int LayoutPanes(int cx, int cy) {
    const PaneLayout layout = ComputePaneLayout(cx, cy, nInpWndRatio);
    const struct {
        HWND hWnd;
        PaneRect rect;
    } moves[] = {{hOutWnd, layout.output}, {hInpWnd, layout.input}, {hSideWnd, layout.side}};
    for (const auto &m : moves) {
        MoveWindow(m.hWnd, m.rect.left, m.rect.top, m.rect.width, m.rect.height, TRUE);
    }
    return 0;
}
