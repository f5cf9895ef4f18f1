// The texts of the Stop window.
#include "core/stop_text.h"

#include <gtest/gtest.h>

namespace {

TEST(StopText, ProgressAndCost) {
    EXPECT_EQ(kovsql::StopProgressText(0.54, 0), "Running for 0.5 s, 0 rows so far.");
    EXPECT_EQ(kovsql::StopProgressText(12.25, 1), "Running for 12.2 s, 1 row so far.");
    EXPECT_EQ(kovsql::StopProgressText(3600, 1234567), "Running for 3600.0 s, 1,234,567 rows so far.");
    EXPECT_EQ(kovsql::StopProgressText(1, 999), "Running for 1.0 s, 999 rows so far.");
    EXPECT_EQ(kovsql::StopCostText(true, 3), "Stopping discards the 3 unsaved statements' changes.");
    EXPECT_EQ(kovsql::StopCostText(true, 1), "Stopping discards the 1 unsaved statement's changes.");
    EXPECT_EQ(kovsql::StopCostText(true, 0), "Stopping undoes this statement; nothing else is unsaved.");
    EXPECT_EQ(kovsql::StopCostText(false, 2),
              "Stopping keeps the unsaved changes; this statement only reads.");
    EXPECT_EQ(kovsql::StopCostText(false, 0), "Stopping ends this statement; nothing is unsaved.");
}

// Only a statement that writes while changes are unsaved costs them; the question names how many.
TEST(StopText, WhatAStopCostsIsAskedFirst) {
    const struct {
        bool writes;
        int unsaved;
        bool discards;
    } cases[] = {{true, 2, true}, {true, 1, true}, {true, 0, false}, {false, 3, false}, {false, 0, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(kovsql::StopDiscards(c.writes, c.unsaved), c.discards) << c.writes << " " << c.unsaved;
        EXPECT_EQ(kovsql::StopCostText(c.writes, c.unsaved).rfind("Stopping discards", 0) == 0, c.discards);
    }
    EXPECT_EQ(kovsql::StopQuestionText(2).rfind("Stop and discard the 2 unsaved statements' changes?\n\n", 0),
              0u);
    EXPECT_EQ(kovsql::StopQuestionText(1).rfind("Stop and discard the 1 unsaved statement's changes?\n\n", 0),
              0u);
    EXPECT_EQ(kovsql::StopDroppedText(1), "Stopped: 1 line of output not shown.");
    EXPECT_EQ(kovsql::StopDroppedText(1234567), "Stopped: 1,234,567 lines of output not shown.");
}

} // namespace
