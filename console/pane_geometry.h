// Pane layout arithmetic. No window code: tested and fuzzed natively.
#pragma once

constexpr int SIDE_WINDOW_WIDTH = 200;

struct PaneRect {
    int left;
    int top;
    int width;
    int height;
};

struct PaneLayout {
    PaneRect output;
    PaneRect input;
    PaneRect side;
};

// The three panes for a client area of cx by cy (0..65535 each) and an input share of ratio percent.
// Nothing is clamped: a client narrower than the side window gives a negative width and left edge.
PaneLayout ComputePaneLayout(int cx, int cy, int ratio);
