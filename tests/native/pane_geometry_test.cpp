/*
 * Checks how a window's size and an input percentage become three rectangles, compared and printed
 * through the two operators defined here.
 */
#include "console/pane_geometry.h"

#include <gtest/gtest.h>

// Found by argument-dependent lookup, so they live beside PaneRect in the global namespace.
static bool operator==(const PaneRect &a, const PaneRect &b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Lets a failed EXPECT_EQ print the coordinates instead of the raw bytes of the object.
static std::ostream &operator<<(std::ostream &os, const PaneRect &r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.width << ", " << r.height << ")";
}

namespace {

// The input height is rounded down and the output takes the remainder: 401 at 30% gives 120 and
// 281. The side pane stays 200 wide even in a narrower window, so at 150 the output width and the
// side's left edge are both -50, not clamped to 0.
TEST(PaneLayout, Table) {
    const struct {
        int cx, cy, ratio;
        PaneRect output, input, side;
    } cases[] = {
        {800, 600, 30, {0, 0, 600, 420}, {0, 420, 800, 180}, {600, 0, 200, 420}},
        {800, 600, 15, {0, 0, 600, 510}, {0, 510, 800, 90}, {600, 0, 200, 510}},
        {800, 600, 75, {0, 0, 600, 150}, {0, 150, 800, 450}, {600, 0, 200, 150}},
        {800, 401, 30, {0, 0, 600, 281}, {0, 281, 800, 120}, {600, 0, 200, 281}},
        {800, 99, 30, {0, 0, 600, 70}, {0, 70, 800, 29}, {600, 0, 200, 70}},
        {800, 3, 30, {0, 0, 600, 3}, {0, 3, 800, 0}, {600, 0, 200, 3}},
        {200, 600, 30, {0, 0, 0, 420}, {0, 420, 200, 180}, {0, 0, 200, 420}},
        {150, 600, 30, {0, 0, -50, 420}, {0, 420, 150, 180}, {-50, 0, 200, 420}},
        {0, 0, 30, {0, 0, -200, 0}, {0, 0, 0, 0}, {-200, 0, 200, 0}},
        {65535, 65535, 75, {0, 0, 65335, 16384}, {0, 16384, 65535, 49151}, {65335, 0, 200, 16384}},
    };
    for (const auto &c : cases) {
        const PaneLayout l = ComputePaneLayout(c.cx, c.cy, c.ratio);
        SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy << " at " << c.ratio << "%");
        EXPECT_EQ(l.output, c.output);
        EXPECT_EQ(l.input, c.input);
        EXPECT_EQ(l.side, c.side);
    }
}

} // namespace
