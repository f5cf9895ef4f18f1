// The engine's core on the host. The files it opens: device names refused whatever opens them, a
// journal that cannot be made, the open file attached a second time, defensive connections.
#include "sqlite/tests/sqlite_test_support.h"
#include "core/device_names.h"

#include <cstdio>
#include <unistd.h>

namespace {

using namespace kovtest;

TEST(SqliteFiles, DeviceNamesInAnyFormAreFound) {
    struct Case {
        const char *path;
        const char *device; // "" when the name names none
    } cases[] = {
        {"COM1", "COM1"},
        {"com1.db", "com1.db"},
        {"aux.db", "aux.db"},
        {"nul.db", "nul.db"},
        {"C:\\data\\Lpt9.sqlite.bak", "Lpt9.sqlite.bak"},
        {"dir/con", "con"},
        {"PRN. . ", "PRN"},
        {"nul .txt", "nul .txt"},
        {"C:aux", "aux"},
        {"CONIN$", "CONIN$"},
        {"conout$.x", "conout$.x"},
        {"COM\xC2\xB9", "COM\xC2\xB9"},
        {"lpt\xC2\xB3.db", "lpt\xC2\xB3.db"},
        {"\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive0"},
        {"//./pipe/x", "//./pipe/x"},
        {"\\\\?\\GLOBALROOT\\Device\\Null", "\\\\?\\GLOBALROOT\\Device\\Null"},
        // Not devices.
        {"\\\\?\\C:\\data\\kov.db", ""},
        {"\\\\?\\UNC\\server\\share\\kov.db", ""},
        {"kov.db", ""},
        {"COM0", ""},
        {"COM10.db", ""},
        {"LPT", ""},
        {"console.db", ""},
        {"nul-data.db", ""},
        {"auxiliary", ""},
        {"C:\\CON\\kov.db", ""},
        {"COM\xC2\xB4", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kovsql::DeviceInName(c.path), c.device) << c.path;
    }
    EXPECT_EQ(kovsql::RefuseDevice("x/COM1"), "COM1 is a device, not a database file");
    EXPECT_EQ(kovsql::RefuseDevice("x/kov.db"), "");
}

// The platform's word on an existing file counts too.
TEST(SqliteFiles, PlatformDeviceCheckIsAsked) {
    kovsql::g_isDeviceFile = [](const std::string &path) { return path == "/dev/odd"; };
    EXPECT_EQ(kovsql::RefuseDevice("/dev/odd"), "/dev/odd is a device, not a database file");
    EXPECT_EQ(kovsql::RefuseDevice("/tmp/even"), "");
    kovsql::g_isDeviceFile = nullptr;
}

TEST(SqliteFiles, DeviceIsNeverOpenedWhateverNamesIt) {
    {
        Engine e;
        EXPECT_FALSE(e.Open("/tmp/nul.db"));
        EXPECT_EQ(e.why, "nul.db is a device, not a database file");
        EXPECT_EQ(e.session.connection, nullptr);
    }
    TempFile file;
    Engine e;
    ASSERT_TRUE(e.Open(file.path));
    struct Case {
        const char *command;
        Lines last;
    } cases[] = {
        {"ATTACH 'COM1' AS port", {"Error: COM1 is a device, not a database file"}},
        {"ATTACH DATABASE '/tmp/aux.db' AS a", {"Error: aux.db is a device, not a database file"}},
        {"VACUUM INTO 'lpt1.txt'", {"Error: lpt1.txt is a device, not a database file"}},
        {"VACUUM INTO '/tmp/' || 'CON'", {"Error: CON is a device, not a database file"}},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(e.Run(c.command)) << c.command;
        EXPECT_EQ(Lines(e.out.end() - static_cast<long>(c.last.size()), e.out.end()), c.last) << c.command;
    }
    // Other failures keep SQLite's message.
    EXPECT_FALSE(e.Run("ATTACH '/nonexistent-dir/x.db' AS x"));
    EXPECT_EQ(e.out.back(), "Error: unable to open database: /nonexistent-dir/x.db");
}

TEST(SqliteFiles, JournalThatCannotBeMadeNamesTheFolder) {
    TempFile file;
    Engine e;
    ASSERT_TRUE(e.Open(file.path));
    ASSERT_TRUE(e.Run("CREATE TABLE t(a); SAVE"));
    // A link that leads nowhere where the journal would go: SQLite does not follow it, so the journal cannot
    // be made, as in a folder without write access (which the tests, run as any user, cannot rely on).
    ASSERT_EQ(symlink("/nonexistent-dir/journal", (file.path + "-journal").c_str()), 0);
    EXPECT_FALSE(e.Run("INSERT INTO t VALUES(1)"));
    const std::string folder = file.path.substr(0, file.path.rfind('/'));
    EXPECT_EQ(e.out.back(), "Error: the journal file that SQLite writes beside the database for every change "
                            "cannot be made in " +
                                folder +
                                ": that folder must be writable (or the database moved to one that is)");
    std::remove((file.path + "-journal").c_str());
    EXPECT_TRUE(e.Run("INSERT INTO t VALUES(1); SAVE"));
}

TEST(SqliteFiles, OpenFileAttachedAgainIsRefused) {
    TempFile file;
    TempFile other;
    Engine e;
    ASSERT_TRUE(e.Open(file.path));
    ASSERT_TRUE(e.Run("CREATE TABLE t(a); SAVE"));
    EXPECT_FALSE(e.Run("ATTACH '" + file.path + "' AS again"));
    EXPECT_EQ(e.out.back(),
              "Error: this file is open already, as the database main: it cannot be attached a second time.");
    ASSERT_TRUE(e.Run("ATTACH \"" + other.path + "\" AS o"));
    EXPECT_FALSE(e.Run("ATTACH DATABASE '" + other.path + "' AS o2"));
    EXPECT_EQ(e.out.back(),
              "Error: this file is open already, as the database o: it cannot be attached a second time.");
    EXPECT_TRUE(e.Run("INSERT INTO t VALUES(1); SAVE"));
}

TEST(SqliteFiles, DefensiveConnectionRefusesWhatCanDamageTheFile) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run("CREATE TABLE t(a); SAVE; PRAGMA writable_schema = ON"));
    EXPECT_FALSE(e.Run("UPDATE sqlite_schema SET sql = 'CREATE TABLE t(b)'"));
    EXPECT_EQ(e.out.back(), "Error: table sqlite_master may not be modified");
}

} // namespace
