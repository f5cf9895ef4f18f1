// The engine's core on the host. The files it opens: device names refused whatever opens them, a
// journal that cannot be made, the open file attached a second time, defensive connections.
#include "sqlite/tests/sqlite_test_support.h"
#include "core/device_names.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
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

// The open file under another name, through a link, is the open file too.
TEST(SqliteFiles, OpenFileAttachedThroughALinkIsRefused) {
    Folder dir;
    Engine e;
    e.session.files = &kovsql::kHostFiles;
    ASSERT_TRUE(e.Open(dir / "kov.db"));
    ASSERT_TRUE(e.Run("CREATE TABLE t(a); SAVE"));
    ASSERT_EQ(link((dir / "kov.db").c_str(), (dir / "hard.db").c_str()), 0);
    ASSERT_EQ(symlink((dir / "kov.db").c_str(), (dir / "soft.db").c_str()), 0);
    for (const char *name : {"hard.db", "soft.db"}) {
        EXPECT_FALSE(e.Run("ATTACH '" + dir / name + "' AS again")) << name;
        EXPECT_EQ(
            e.out.back(),
            "Error: this file is open already, as the database main: it cannot be attached a second time.");
    }
}

// What a dot command is refused for is told as it is: a folder is a folder; a name of the engine's
// own unfinished files is never a target; a copy that this session's own exclusive lock keeps out
// says so (not unsaved changes, of which there are none).
TEST(SqliteFiles, RefusalsTellTheTrueReason) {
    Folder dir;
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    Engine e;
    e.session.files = &kovsql::kHostFiles;
    ASSERT_TRUE(e.Open(dir / "kov.db"));
    const struct {
        std::string command;
        std::string error;
    } cases[] = {
        {".import " + dir / "folder" + " t", "Error: cannot read " + dir / "folder" + ": it is a folder."},
        {".read " + dir / "folder", "Error: cannot read " + dir / "folder" + ": it is a folder."},
        {".once " + dir / "out.csv.kov-new",
         "Error: cannot write " + dir / "out.csv.kov-new" +
             ": a name ending in .kov-new is the engine's own, for a file not yet complete."},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(e.Run(c.command)) << c.command;
        EXPECT_EQ(e.out.back(), c.error);
    }
    ASSERT_TRUE(e.Run("PRAGMA locking_mode = EXCLUSIVE; CREATE TABLE t(a); INSERT INTO t VALUES (1); SAVE"));
    EXPECT_FALSE(e.Run(".backup " + dir / "copy.db"));
    EXPECT_EQ(
        e.out.back(),
        "Error: the backup to " + dir / "copy.db" +
            " failed: the database file is locked: this session holds it for itself (PRAGMA locking_mode = "
            "EXCLUSIVE); PRAGMA locking_mode = NORMAL, then any statement that reads it, lets it "
            "go. The file was not changed.");
    ASSERT_TRUE(e.Run("PRAGMA locking_mode = NORMAL; SELECT count(*) FROM t;"));
    ASSERT_TRUE(e.Run(".backup " + dir / "copy.db"));
}

// Files that commands killed before their end left beside the database are removed when the engine
// starts on it, and said; other files stay.
TEST(SqliteFiles, UnfinishedFilesOfAKilledCommandAreRemovedAtStart) {
    Folder dir;
    for (const char *name :
         {"out.csv.kov-new", "copy.db.kov-new", "copy.db.kov-new-journal", "copy.db", "x.new"}) {
        WriteBytes(dir / name, "half");
    }
    Engine e;
    e.session.files = &kovsql::kHostFiles;
    ASSERT_TRUE(e.Open(dir / "kov.db"));
    kovsql::WriteStartLines(e.session);
    ASSERT_FALSE(e.out.empty());
    const std::string said = e.out.back();
    EXPECT_EQ(said.substr(0, said.find(": ")),
              "Removed 3 files that commands killed before their end had left unfinished in " + dir.path);
    for (const char *name : {"out.csv.kov-new", "copy.db.kov-new", "copy.db.kov-new-journal"}) {
        EXPECT_NE(said.find(name), std::string::npos) << said;
        EXPECT_NE(access((dir / name).c_str(), F_OK), 0) << name;
    }
    EXPECT_EQ(access((dir / "copy.db").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir / "x.new").c_str(), F_OK), 0);
}

// Another program that writes to the database when the engine starts is waited for as the close waits
// to save, with a line that says so; one that holds on for longer than that is said to be the reason.
TEST(SqliteFiles, AStartUnderAnotherProgramsLongWriteWaitsOrSaysWhy) {
    Folder dir;
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "kov.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t(a); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const std::string waiting =
        "Another program is writing to " + dir / "kov.db" + ": waiting up to 1 s more for it to finish...";
    {
        Engine e;
        e.session.closeLockSeconds = 1;
        EXPECT_FALSE(e.Open(dir / "kov.db"));
        EXPECT_EQ(e.out, Lines{waiting});
        EXPECT_EQ(e.why,
                  "another program has been writing to it for more than 1 s and still holds it (database "
                  "is locked); start KovAPI again once it is done");
    }
    std::thread done([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    Engine e;
    e.session.closeLockSeconds = 5;
    const bool opened = e.Open(dir / "kov.db");
    done.join();
    sqlite3_close(other);
    ASSERT_TRUE(opened) << e.why;
    EXPECT_EQ(e.out, Lines{"Another program is writing to " + dir / "kov.db" +
                           ": waiting up to 5 s more for it to finish..."});
    ASSERT_TRUE(e.Run("SELECT count(*) AS n FROM t"));
    EXPECT_EQ(e.out[3], "1");
}

TEST(SqliteFiles, DefensiveConnectionRefusesWhatCanDamageTheFile) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run("CREATE TABLE t(a); SAVE; PRAGMA writable_schema = ON"));
    EXPECT_FALSE(e.Run("UPDATE sqlite_schema SET sql = 'CREATE TABLE t(b)'"));
    EXPECT_EQ(e.out.back(), "Error: table sqlite_master may not be modified");
}

} // namespace
