// The pane font, the three panes as the console creates them, and their layout in the main window.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/resource.h"
#include "console/console_panes.h"
#include "tests/inproc/harness.h"

namespace {

// Every argument of one CreateFontA call.
struct FontRequest {
    // Members follow the parameter order of CreateFontA. Both PaneFontRequest and FakeCreateFontA
    // fill them by position, so swapping two of the same type would compile and compare the wrong
    // values.
    int height, width, escapement, orientation, weight;
    DWORD italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
    // A copy, because the caller's face name need not outlive the call.
    std::string face;
    bool operator==(const FontRequest &o) const {
        return height == o.height && width == o.width && escapement == o.escapement &&
               orientation == o.orientation && weight == o.weight && italic == o.italic &&
               underline == o.underline && strikeOut == o.strikeOut && charSet == o.charSet &&
               outPrecision == o.outPrecision && clipPrecision == o.clipPrecision && quality == o.quality &&
               pitchAndFamily == o.pitchAndFamily && face == o.face;
    }
};

// GoogleTest picks this operator up when a comparison fails and prints the whole call instead of
// raw bytes.
std::ostream &operator<<(std::ostream &os, const FontRequest &r) {
    return os << "CreateFontA(" << r.height << ", " << r.width << ", " << r.escapement << ", "
              << r.orientation << ", " << r.weight << ", " << r.italic << ", " << r.underline << ", "
              << r.strikeOut << ", " << r.charSet << ", " << r.outPrecision << ", " << r.clipPrecision << ", "
              << r.quality << ", " << r.pitchAndFamily << ", \"" << r.face << "\")";
}

// The request the console makes for every pane font; only the height varies.
FontRequest PaneFontRequest(int height) {
    // A width of 0 leaves the character width to the font mapper, which derives it from the
    // height.
    return {height,
            0,
            0,
            0,
            FW_BOLD,
            FALSE,
            FALSE,
            FALSE,
            ANSI_CHARSET,
            OUT_DEFAULT_PRECIS,
            CLIP_DEFAULT_PRECIS,
            PROOF_QUALITY,
            FIXED_PITCH | FF_DONTCARE,
            "Courier New"};
}

// The font calls of the console, observed and steered: the resolution GetDeviceCaps reports, how
// many CreateFontA calls fail, whether GetDC fails.
struct FontLog {
    // Returned for LOGPIXELSY in place of the screen's real value, which makes the expected
    // heights independent of the machine.
    int dpi = 96;
    // A countdown: with 1 the first CreateFontA call fails and the second goes through, with 2
    // both fail.
    int createFontFailures = 0;
    bool getDcFails = false;
    std::vector<FontRequest> requests;
    // The four functions share this one list, so a test can check their order relative to each
    // other.
    std::vector<std::string> calls;
    // The device context last handed out. Later calls are logged as "same" or "other" by comparing
    // against it.
    HDC dc = nullptr;
};
// Global because the substitutes are plain functions with fixed signatures and have no object to
// keep state in.
FontLog g_font;
// The substitutes forward through these pointers. FontPatches fills them, so no font call may
// reach a substitute before its constructor has finished.
decltype(&GetDC) g_realGetDC;
decltype(&ReleaseDC) g_realReleaseDC;
decltype(&GetDeviceCaps) g_realGetDeviceCaps;
decltype(&CreateFontA) g_realCreateFontA;

// A simulated failure returns null without taking a real device context, so nothing is left to
// release.
HDC WINAPI FakeGetDC(HWND hWnd) {
    g_font.calls.push_back(hWnd == hMainWnd ? "GetDC main" : "GetDC other");
    g_font.dc = g_font.getDcFails ? nullptr : g_realGetDC(hWnd);
    return g_font.dc;
}

int WINAPI FakeReleaseDC(HWND hWnd, HDC hdc) {
    g_font.calls.push_back(std::string(hWnd == hMainWnd ? "ReleaseDC main" : "ReleaseDC other") +
                           (hdc == g_font.dc ? " same" : " other"));
    return g_realReleaseDC(hWnd, hdc);
}

// Only the vertical resolution is faked; other indexes get the real answer for the given device
// context.
int WINAPI FakeGetDeviceCaps(HDC hdc, int index) {
    g_font.calls.push_back(std::string("GetDeviceCaps ") + (index == LOGPIXELSY ? "LOGPIXELSY" : "other") +
                           (hdc == g_font.dc ? " same" : " other"));
    return index == LOGPIXELSY ? g_font.dpi : g_realGetDeviceCaps(hdc, index);
}

HFONT WINAPI FakeCreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                             DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                             DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    // Logged before the failure is decided, so that failed attempts appear in the list too. A null
    // face is stored as text, since a std::string cannot be built from a null pointer.
    g_font.requests.push_back({height, width, escapement, orientation, weight, italic, underline, strikeOut,
                               charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                               face ? face : "(null)"});
    g_font.calls.push_back("CreateFontA");
    if (g_font.createFontFailures > 0) {
        --g_font.createFontFailures;
        return nullptr;
    }
    return g_realCreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                             charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face);
}

// Substitutes the four font calls for the life of the object, with a fresh log.
class FontPatches {
  public:
    // The patches are members and therefore already installed when this body runs, which is why
    // their originals can be read here. The log is cleared on construction and not on destruction,
    // so tests can still inspect it after the scope with the patches has closed.
    FontPatches() {
        g_font = FontLog();
        g_realGetDC = reinterpret_cast<decltype(&GetDC)>(getDc_.original());
        g_realReleaseDC = reinterpret_cast<decltype(&ReleaseDC)>(releaseDc_.original());
        g_realGetDeviceCaps = reinterpret_cast<decltype(&GetDeviceCaps)>(caps_.original());
        g_realCreateFontA = reinterpret_cast<decltype(&CreateFontA)>(createFont_.original());
    }

  private:
    ImportPatch getDc_{"user32.dll", "GetDC", reinterpret_cast<void *>(FakeGetDC)};
    ImportPatch releaseDc_{"user32.dll", "ReleaseDC", reinterpret_cast<void *>(FakeReleaseDC)};
    ImportPatch caps_{"gdi32.dll", "GetDeviceCaps", reinterpret_cast<void *>(FakeGetDeviceCaps)};
    ImportPatch createFont_{"gdi32.dll", "CreateFontA", reinterpret_cast<void *>(FakeCreateFontA)};
};

// Every argument of one CreateWindowExA call and its result.
struct WindowRequest {
    DWORD exStyle;
    std::string className;
    // Tells a null name from an empty one, which the created window itself could not show.
    bool hasName;
    DWORD style;
    int x, y, width, height;
    HWND parent;
    // For a child window this argument carries the control identifier, not a menu.
    HMENU menu;
    HINSTANCE instance;
    void *param;
    // Null until the real call has returned.
    HWND result;
};
std::vector<WindowRequest> g_windows;
decltype(&CreateWindowExA) g_realCreateWindowExA;

// Records the request first and creates the window second, so the list follows the order in which
// the calls began even when one is made inside another.
HWND WINAPI FakeCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                LPVOID param) {
    // A class may be given as an atom, a 16-bit number in the low word of the pointer. Reading
    // that as a string would access an invalid address.
    const bool isAtom = (reinterpret_cast<UINT_PTR>(className) >> 16) == 0;
    g_windows.push_back({exStyle, isAtom ? "(atom)" : className, name != nullptr, style, x, y, width, height,
                         parent, menu, instance, param, nullptr});
    // Creating a window runs its window procedure, which may create more windows before the outer
    // call returns. The vector can then grow and move, so the entry is found again by index; a
    // reference could dangle and back() could be another window's entry.
    const size_t index = g_windows.size() - 1;
    HWND hWnd = g_realCreateWindowExA(exStyle, className, name, style, x, y, width, height, parent, menu,
                                      instance, param);
    g_windows[index].result = hWnd;
    return hWnd;
}

// One MoveWindow call of the console.
struct Move {
    // Stored as a name rather than a handle, so that a failed comparison can be read.
    std::string pane;
    int x, y, width, height;
    BOOL repaint;
    bool operator==(const Move &o) const {
        return pane == o.pane && x == o.x && y == o.y && width == o.width && height == o.height &&
               repaint == o.repaint;
    }
};

std::ostream &operator<<(std::ostream &os, const Move &m) {
    return os << m.pane << " (" << m.x << ", " << m.y << ", " << m.width << ", " << m.height << ", "
              << m.repaint << ")";
}

std::vector<Move> g_moves;
decltype(&MoveWindow) g_realMoveWindow;

// Compares with the current pane handles, so it gives the right name only once the console has
// stored them.
const char *PaneName(HWND hWnd) {
    return hWnd == hInpWnd ? "input" : hWnd == hOutWnd ? "output" : hWnd == hSideWnd ? "side" : "other";
}

// Logs the arguments exactly as passed and then really moves the pane.
BOOL WINAPI FakeMoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) {
    g_moves.push_back({PaneName(hWnd), x, y, width, height, repaint});
    return g_realMoveWindow(hWnd, x, y, width, height, repaint);
}

// A pane's rectangle in the main window's client coordinates, as (left, top, width, height).
struct PaneBox {
    int left, top, width, height;
    bool operator==(const PaneBox &o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

std::ostream &operator<<(std::ostream &os, const PaneBox &b) {
    return os << "(" << b.left << ", " << b.top << ", " << b.width << ", " << b.height << ")";
}

// Measures the outer rectangle, including border and scroll bars, which is what MoveWindow sets.
// The results can therefore be compared with layout numbers directly.
PaneBox BoxOf(HWND hPane) {
    RECT r = {};
    GetWindowRect(hPane, &r);
    // Converts from screen to client coordinates. The RECT is treated as two points, hence the
    // count of 2; with 1 the right and bottom edges would stay in screen coordinates.
    MapWindowPoints(HWND_DESKTOP, hMainWnd, reinterpret_cast<POINT *>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The MoveWindow call that puts a pane at a box, repainting.
Move MoveOf(const char *pane, const PaneBox &b) {
    return {pane, b.left, b.top, b.width, b.height, TRUE};
}

const DWORD kPaneStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                         ES_AUTOVSCROLL | ES_AUTOHSCROLL;
// ES_WANTRETURN makes Enter insert a line break in a multi-line edit instead of going to a default
// button.
const DWORD kInputStyle = kPaneStyle | ES_WANTRETURN;
// ES_READONLY stops typing but not text set by the program. ES_NOHIDESEL keeps a selection visible
// when the focus is elsewhere.
const DWORD kReadOnlyStyle = kPaneStyle | ES_NOHIDESEL | ES_READONLY;

class Panes : public ConsoleTest {
  protected:
    void TearDown() override {
        if (hOwner_) {
            DestroyWindow(hOwner_);
            if (hMainWnd == hOwner_) {
                hMainWnd = nullptr;
            }
        }
        ConsoleTest::TearDown();
    }
    // A plain window to hand to CreateConsoleFont, standing in for the main window.
    HWND Owner() {
        // Created once and reused by later cases, while hMainWnd is set on every call so that the
        // substitutes log it as "main".
        if (!hOwner_) {
            hOwner_ = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                      nullptr, nullptr);
        }
        hMainWnd = hOwner_;
        return hOwner_;
    }
    HWND hOwner_ = nullptr;
};

TEST_F(Panes, FontHeightFromPointsAndResolution) {
    // The height is points times resolution divided by 72, rounded to nearest and negated: 10
    // points at 96 give 13.33 and so -13, at 120 they give 16.67 and so -17. The INT_MAX cases
    // have a product beyond 32 bits, so the intermediate result must be wider. They use -INT_MAX
    // because INT_MIN has no positive counterpart.
    const struct {
        int dpi;
        int points;
        int height;
    } cases[] = {
        // clang-format off
        {96, 10, -13}, {96, 12, -16}, {96, 9, -12}, {96, 0, 0}, {96, -10, 13}, {96, 1, -1}, {96, 100, -133},
        {120, 10, -17}, {120, 12, -20}, {120, 9, -15}, {120, 0, 0}, {120, -10, 17},
        {72, 10, -10}, {144, 7, -14},
        {72, INT_MAX, -INT_MAX}, {72, -INT_MAX, INT_MAX},
        // clang-format on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points at " << c.dpi << " pixels per inch");
        // Called before the patches are installed, so that making the window adds nothing to the
        // font log.
        HWND hWnd = Owner();
        hFont = nullptr;
        HFONT result;
        {
            FontPatches patches;
            g_font.dpi = c.dpi;
            result = CreateConsoleFont(hWnd, c.points);
        }
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result, hFont);
        // Exactly one request: when the first attempt succeeds, no fallback may follow.
        ASSERT_EQ(g_font.requests.size(), 1u);
        EXPECT_EQ(g_font.requests[0], PaneFontRequest(c.height));
        const std::vector<std::string> calls = {"GetDC main", "GetDeviceCaps LOGPIXELSY same",
                                                "ReleaseDC main same", "CreateFontA"};
        EXPECT_EQ(g_font.calls, calls) << "the device context is given back before the font is made";
        // The next case overwrites the handle, so the font has to be freed here.
        DeleteObject(hFont);
        hFont = nullptr;
    }
}

TEST_F(Panes, FontObjectIsBoldFixedPitchCourierNew) {
    const struct {
        int points;
        int height;
    } cases[] = {{10, -13}, {0, 0}, {-10, 13}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points at 96 pixels per inch");
        hFont = nullptr;
        {
            // A fresh log reports 96 pixels per inch, the resolution the heights in the table are
            // based on.
            FontPatches patches;
            CreateConsoleFont(Owner(), c.points);
        }
        ASSERT_NE(hFont, nullptr);
        LOGFONTA lf = {};
        // GetObjectA returns the number of bytes it stored, so a full count shows that every field
        // below was filled in.
        ASSERT_EQ(GetObjectA(hFont, sizeof lf, &lf), static_cast<int>(sizeof lf));
        EXPECT_EQ(lf.lfHeight, c.height);
        EXPECT_EQ(lf.lfWidth, 0);
        EXPECT_EQ(lf.lfEscapement, 0);
        EXPECT_EQ(lf.lfOrientation, 0);
        EXPECT_EQ(lf.lfWeight, FW_BOLD);
        EXPECT_EQ(lf.lfItalic, 0);
        EXPECT_EQ(lf.lfUnderline, 0);
        EXPECT_EQ(lf.lfStrikeOut, 0);
        EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
        EXPECT_EQ(lf.lfOutPrecision, OUT_DEFAULT_PRECIS);
        EXPECT_EQ(lf.lfClipPrecision, CLIP_DEFAULT_PRECIS);
        EXPECT_EQ(lf.lfQuality, PROOF_QUALITY);
        EXPECT_EQ(lf.lfPitchAndFamily, FIXED_PITCH | FF_DONTCARE);
        EXPECT_STREQ(lf.lfFaceName, "Courier New");

        // What the font mapper made of it on this screen (any bold fixed-pitch face may stand in
        // for Courier New): the character height asked for, or the cell height for a positive one.
        HDC hdc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(hdc, hFont);
        TEXTMETRICA tm = {};
        ASSERT_TRUE(GetTextMetricsA(hdc, &tm));
        // A font must not be deleted while it is selected into a device context, so the old one
        // goes back before the cleanup below.
        SelectObject(hdc, old);
        ReleaseDC(nullptr, hdc);
        EXPECT_EQ(tm.tmWeight, FW_BOLD);
        EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "the bit set means variable pitch";
        EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
        EXPECT_EQ(tm.tmItalic, 0);
        // A negative height asks for the character height, which is the cell height without the
        // internal leading: 13 for 10 points. A height of 0 lets the mapper choose, so neither of
        // the two checks applies to it.
        if (lf.lfHeight < 0) {
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -lf.lfHeight);
        }
        if (lf.lfHeight > 0) {
            EXPECT_EQ(tm.tmHeight, lf.lfHeight);
        }
        DeleteObject(hFont);
        hFont = nullptr;
    }
}

TEST_F(Panes, FontFallsBackToTheDefaultHeightThenToNone) {
    // Without a device context the height is 0 from the start, so the fallback repeats the same
    // request and the list reads 0, 0. With one, the first attempt asks for -13 and only the
    // second for 0.
    const struct {
        const char *name;
        int failures;
        bool getDcFails;
        std::vector<int> heights;
        bool made;
    } cases[] = {
        {"first attempt fails", 1, false, {-13, 0}, true},
        {"both attempts fail", 2, false, {-13, 0}, false},
        {"no device context", 0, true, {0}, true},
        {"no device context, no font", 2, true, {0, 0}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a non-null handle, so that a total failure has to store null over it. A
        // stock font needs no deletion when it is overwritten.
        hFont = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
        HFONT result;
        {
            FontPatches patches;
            g_font.createFontFailures = c.failures;
            g_font.getDcFails = c.getDcFails;
            result = CreateConsoleFont(Owner(), 10);
        }
        EXPECT_EQ(result, hFont);
        EXPECT_EQ(hFont != nullptr, c.made);
        ASSERT_EQ(g_font.requests.size(), c.heights.size());
        for (size_t i = 0; i < c.heights.size(); ++i) {
            EXPECT_EQ(g_font.requests[i], PaneFontRequest(c.heights[i])) << "attempt " << i + 1;
        }
        std::vector<std::string> calls = {"GetDC main"};
        if (!c.getDcFails) {
            calls.insert(calls.end(), {"GetDeviceCaps LOGPIXELSY same", "ReleaseDC main same"});
        }
        // Adds one entry per attempt. The device context calls appear once in front, because the
        // retry does not read the resolution again.
        calls.insert(calls.end(), c.heights.size(), "CreateFontA");
        EXPECT_EQ(g_font.calls, calls) << "without a device context no resolution is read";
        if (hFont) {
            DeleteObject(hFont);
        }
        hFont = nullptr;
    }
}

TEST_F(Panes, WithoutAFontThePanesKeepTheDefaultFontAndGetTheLimit) {
    {
        FontPatches patches;
        // Enough to use up both attempts, which leaves the console without a font of its own.
        g_font.createFontFailures = 2;
        ASSERT_NE(CreateConsole(""), nullptr);
        EXPECT_EQ(g_font.requests.size(), 2u);
    }
    EXPECT_EQ(hFont, nullptr);
    for (HWND hPane : {hInpWnd, hOutWnd, hSideWnd}) {
        SCOPED_TRACE(PaneName(hPane));
        ASSERT_TRUE(IsWindow(hPane));
        EXPECT_EQ(SendMessageA(hPane, WM_GETFONT, 0, 0), 0) << "the edit control's default font";
        // The text limit must be raised even when there is no font to set.
        EXPECT_EQ(static_cast<DWORD>(SendMessageA(hPane, EM_GETLIMITTEXT, 0, 0)), 0xFFFFFFFFu);
    }
    EXPECT_EQ(WindowText(hOutWnd), "\r\nWelcome to KOV API interface!\r\nKovAPI DBMS Version 4.10.00\r\n");
}

TEST_F(Panes, ThreeEditControlsAsRequested) {
    g_windows.clear();
    {
        // The patch covers only the creation of the console, so the list holds no windows made by
        // the test itself.
        ImportPatch patch("user32.dll", "CreateWindowExA", reinterpret_cast<void *>(FakeCreateWindowExA));
        g_realCreateWindowExA = reinterpret_cast<decltype(&CreateWindowExA)>(patch.original());
        ASSERT_NE(CreateConsole(""), nullptr);
    }
    ASSERT_NE(hFont, nullptr);
    // Asserted, not just expected, because the loop below reads entries 1 to 3.
    ASSERT_EQ(g_windows.size(), 4u) << "the main window and the three panes";
    EXPECT_EQ(g_windows[0].className, "MainWnd");
    const struct {
        const char *name;
        HWND hWnd;
        int id;
        DWORD style;
    } panes[] = {
        {"input", hInpWnd, IDC_INPWND, kInputStyle},
        {"output", hOutWnd, IDC_OUTWND, kReadOnlyStyle},
        {"side", hSideWnd, IDC_SIDEWND, kReadOnlyStyle},
    };
    for (size_t i = 0; i < 3; ++i) {
        const auto &p = panes[i];
        SCOPED_TRACE(p.name);
        const WindowRequest &w = g_windows[i + 1];
        EXPECT_EQ(w.result, p.hWnd) << "created in the order input, output, side";
        EXPECT_EQ(w.exStyle, 0u);
        EXPECT_EQ(w.className, "EDIT");
        EXPECT_FALSE(w.hasName) << "no window text";
        EXPECT_EQ(w.style, p.style);
        // The panes are created without position or size; they get both from the layout on
        // WM_SIZE.
        EXPECT_EQ(w.x, 0);
        EXPECT_EQ(w.y, 0);
        EXPECT_EQ(w.width, 0);
        EXPECT_EQ(w.height, 0);
        EXPECT_EQ(w.parent, hMainWnd);
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(w.menu), static_cast<UINT_PTR>(p.id));
        EXPECT_EQ(w.instance, hInst);
        EXPECT_EQ(w.param, nullptr);

        // The live controls.
        char className[32] = {};
        GetClassNameA(p.hWnd, className, sizeof className);
        // Compared without regard to case, because the system reports the class as "Edit" while
        // the request says "EDIT".
        EXPECT_EQ(lstrcmpiA(className, "EDIT"), 0) << className;
        // The edit control takes WS_BORDER off its live style and draws the thin border itself.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(p.hWnd, GWL_STYLE)), p.style & ~WS_BORDER);
        EXPECT_EQ(GetWindowLongA(p.hWnd, GWL_EXSTYLE), 0);
        EXPECT_EQ(GetDlgCtrlID(p.hWnd), p.id);
        EXPECT_EQ(GetParent(p.hWnd), hMainWnd);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(p.hWnd, WM_GETFONT, 0, 0)), hFont);
        EXPECT_EQ(static_cast<DWORD>(SendMessageA(p.hWnd, EM_GETLIMITTEXT, 0, 0)), 0xFFFFFFFFu)
            << "a multi-line edit given the limit 0 reports the maximum";
    }
}

TEST_F(Panes, SizeMessagePlacesThePanes) {
    ASSERT_NE(CreateConsole(""), nullptr);
    // The input pane takes the ratio as a percentage of the height, rounded down, and the other
    // two share the rest: 401 at 30 gives 120 and 281, and 3 at 30 gives 0 and 3. The side pane is
    // 200 wide at the right edge, and the output pane gets the remaining width.
    const struct {
        int cx, cy, ratio;
        PaneBox output, input, side;
    } cases[] = {
        {800, 600, 30, {0, 0, 600, 420}, {0, 420, 800, 180}, {600, 0, 200, 420}},
        {800, 600, 15, {0, 0, 600, 510}, {0, 510, 800, 90}, {600, 0, 200, 510}},
        {800, 600, 75, {0, 0, 600, 150}, {0, 150, 800, 450}, {600, 0, 200, 150}},
        {800, 401, 30, {0, 0, 600, 281}, {0, 281, 800, 120}, {600, 0, 200, 281}},
        {800, 99, 30, {0, 0, 600, 70}, {0, 70, 800, 29}, {600, 0, 200, 70}},
        {800, 3, 30, {0, 0, 600, 3}, {0, 3, 800, 0}, {600, 0, 200, 3}},
        {201, 600, 30, {0, 0, 1, 420}, {0, 420, 201, 180}, {1, 0, 200, 420}},
        {200, 600, 30, {0, 0, 0, 420}, {0, 420, 200, 180}, {0, 0, 200, 420}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << " by " << c.cy << ", ratio " << c.ratio);
        nInpWndRatio = c.ratio;
        // Only the message is sent; the main window keeps its real size. The layout must therefore
        // use the size in lParam and not ask the window.
        EXPECT_EQ(SendMessageA(hMainWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.cx, c.cy)), 0);
        // Read back from the live controls, so this checks where the panes ended up and not merely
        // what was requested.
        EXPECT_EQ(BoxOf(hOutWnd), c.output);
        EXPECT_EQ(BoxOf(hInpWnd), c.input);
        EXPECT_EQ(BoxOf(hSideWnd), c.side);
    }
}

// Looks at the arguments of MoveWindow rather than the resulting rectangles, since a real window
// cannot have a negative width. At 150 wide the output pane is asked to be 150 - 200 = -50 wide
// and the side pane to start at -50.
TEST_F(Panes, LayoutPassesNegativeWidthsOnUnchanged) {
    ASSERT_NE(CreateConsole(""), nullptr);
    // Each pane's move as (x, y, width, height), always with repainting.
    const struct {
        int cx, cy, ratio;
        PaneBox output, input, side;
    } cases[] = {
        {150, 600, 30, {0, 0, -50, 420}, {0, 420, 150, 180}, {-50, 0, 200, 420}},
        {200, 600, 30, {0, 0, 0, 420}, {0, 420, 200, 180}, {0, 0, 200, 420}},
        {0, 0, 30, {0, 0, -200, 0}, {0, 0, 0, 0}, {-200, 0, 200, 0}},
        {0, 600, 30, {0, 0, -200, 420}, {0, 420, 0, 180}, {-200, 0, 200, 420}},
        {800, 0, 75, {0, 0, 600, 0}, {0, 0, 800, 0}, {600, 0, 200, 0}},
        // The two halves of the size are unsigned: 65535 is not -1.
        {65535, 65535, 75, {0, 0, 65335, 16384}, {0, 16384, 65535, 49151}, {65335, 0, 200, 16384}},
        {65535, 65535, 15, {0, 0, 65335, 55705}, {0, 55705, 65535, 9830}, {65335, 0, 200, 55705}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << " by " << c.cy << ", ratio " << c.ratio);
        nInpWndRatio = c.ratio;
        // Cleared for each case, because creating the console and earlier cases also move panes.
        g_moves.clear();
        {
            ImportPatch patch("user32.dll", "MoveWindow", reinterpret_cast<void *>(FakeMoveWindow));
            g_realMoveWindow = reinterpret_cast<decltype(&MoveWindow)>(patch.original());
            for (WPARAM kind : {SIZE_RESTORED, SIZE_MINIMIZED, SIZE_MAXIMIZED}) {
                EXPECT_EQ(SendMessageA(hMainWnd, WM_SIZE, kind, MAKELPARAM(c.cx, c.cy)), 0);
            }
        }
        // Vectors compare element by element, so the order output, input, side is checked along
        // with the numbers.
        const std::vector<Move> once = {MoveOf("output", c.output), MoveOf("input", c.input),
                                        MoveOf("side", c.side)};
        std::vector<Move> expected;
        // One round of moves for each of the three messages, nine in all, and a minimized window
        // is no exception.
        for (int kind = 0; kind < 3; ++kind) {
            expected.insert(expected.end(), once.begin(), once.end());
        }
        EXPECT_EQ(g_moves, expected) << "the kind of size change is not looked at";
    }
}

} // namespace
