// The engine's core over the stub back end: .open puts another database in place of the open one, and
// a stop asked for from another thread meanwhile never reaches a connection that is being closed.
#include "core/tests/stub_backend.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace kovtest;

TEST(CoreOpen, OpenSwapsTheConnectionAndWritesItsFirstLines) {
    StubEngine e;
    ASSERT_TRUE(e.Run("WRITE a; SAVE"));
    ASSERT_TRUE(e.Run(".open second"));
    EXPECT_EQ(e.out, (Lines{"> .open second", "Stub second"}));
    EXPECT_EQ(e.session.connection->shownName, "second");
    // Unsaved changes and no way to ask: .open asks for SAVE or ROLLBACK first.
    ASSERT_TRUE(e.Run("WRITE b"));
    EXPECT_FALSE(e.Run(".open third"));
    EXPECT_EQ(e.out.back(), "Error: changes are unsaved: SAVE or ROLLBACK first, then .open.");
    EXPECT_EQ(e.session.connection->shownName, "second");
}

TEST(CoreOpen, AStopDuringOpenNeverReachesTheConnectionBeingClosed) {
    StubEngine e;
    e.Db().closeMs = 200;
    g_stopsWhileClosing = 0;
    g_closeBegun = false;
    // The console's thread asks to stop just as the command closes the old connection: the stop waits
    // until the new one is in place.
    std::thread stopper([&e]() {
        while (!g_closeBegun) {
            std::this_thread::yield();
        }
        kovsql::InterruptStatement(e.session);
    });
    const bool ok = e.Run(".open second");
    stopper.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(g_stopsWhileClosing.load(), 0);
    EXPECT_EQ(e.session.connection->shownName, "second");
}

} // namespace
