// The texts of the Stop window.
#include "core/stop_text.h"

#include <gtest/gtest.h>

namespace {

// Pins the exact sentences that StopProgressText makes of elapsed seconds and a row count, and
// StopCostText of whether the statement writes and how many statements are unsaved.
TEST(StopText, ProgressAndCost) {
    EXPECT_EQ(kovsql::StopProgressText(0.54, 0), "Running for 0.5 s, 0 rows so far.");
    // 12.25 is exact in binary and lies midway between 12.2 and 12.3; the even digit is expected.
    EXPECT_EQ(kovsql::StopProgressText(12.25, 1), "Running for 12.2 s, 1 row so far.");
    EXPECT_EQ(kovsql::StopProgressText(3600, 1234567), "Running for 3600.0 s, 1,234,567 rows so far.");
    EXPECT_EQ(kovsql::StopProgressText(1, 999), "Running for 1.0 s, 999 rows so far.");
    EXPECT_EQ(kovsql::StopCostText(true, 3), "Stopping discards the 3 unsaved statements' changes.");
    EXPECT_EQ(kovsql::StopCostText(true, 1), "Stopping discards the 1 unsaved statement's changes.");
    // With a count of 0 the wording changes instead of speaking of 0 statements.
    EXPECT_EQ(kovsql::StopCostText(true, 0), "Stopping undoes this statement; nothing else is unsaved.");
    EXPECT_EQ(kovsql::StopCostText(false, 2),
              "Stopping keeps the unsaved changes; this statement only reads.");
    EXPECT_EQ(kovsql::StopCostText(false, 0), "Stopping ends this statement; nothing is unsaved.");
}

} // namespace
