/*
 * Splits a client area into three pane rectangles.
 */
#include "console/pane_geometry.h"

PaneLayout ComputePaneLayout(int cx, int cy, int ratio) {
    // Division truncates and topH takes the rest: cy 101 at ratio 50 gives 50 and 51.
    const int inputH = cy * ratio / 100;
    const int topH = cy - inputH;
    return {
        {0, 0, cx - SIDE_WINDOW_WIDTH, topH},
        {0, topH, cx, inputH},
        {cx - SIDE_WINDOW_WIDTH, 0, SIDE_WINDOW_WIDTH, topH},
    };
}
