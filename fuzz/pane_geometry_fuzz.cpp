// The pane layout for every client size a size message can carry and every accepted ratio:
// the heights add up, the input window takes the rounded-down share, the widths follow the
// side window's 200 pixels, and no arithmetic overflows (UBSan traps signed overflow).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/pane_geometry.h"

namespace {

bool Equal(const PaneRect &r, long long left, long long top, long long width, long long height) {
    return r.left == left && r.top == top && r.width == width && r.height == height;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    const int cx = data[0] | data[1] << 8;
    const int cy = data[2] | data[3] << 8;
    const int ratio = 15 + data[4] % 61;

    const PaneLayout layout = ComputePaneLayout(cx, cy, ratio);
    // Computed in 64 bits: the floor of cy * ratio / 100 for non-negative values.
    const long long inputH = static_cast<long long>(cy) * ratio / 100;
    const long long topH = cy - inputH;
    if (static_cast<long long>(layout.input.height) + layout.output.height != cy) {
        std::abort();
    }
    if (layout.side.height != layout.output.height) {
        std::abort();
    }
    if (!Equal(layout.output, 0, 0, cx - 200LL, topH)) {
        std::abort();
    }
    if (!Equal(layout.input, 0, topH, cx, inputH)) {
        std::abort();
    }
    if (!Equal(layout.side, cx - 200LL, 0, 200, topH)) {
        std::abort();
    }
    return 0;
}
