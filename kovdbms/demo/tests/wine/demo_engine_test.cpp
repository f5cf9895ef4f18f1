// The demo kovdbms.dll through its four entry points, as the console calls them, with real files.
// Runs on Windows (under Wine); the DLL is bound at load time by its decorated names, as in the console.
#include "engine/kovdbms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The callbacks carry no context pointer, so what they receive goes into globals. SetUp, Init and
// Exec clear this one first, so after an Init or Exec it holds only that call's lines.
Lines g_out;
// Status lines from the second callback. Tests compare the whole list with one line, so a call
// that reported its status twice would fail too.
Lines g_side;

// push_back builds a std::string from line, so the engine's buffer need only live until the
// callback returns.
void __stdcall OnOutput(const char *line) {
    g_out.push_back(line);
}

void __stdcall OnSide(const char *line) {
    g_side.push_back(line);
}

struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
};
// Init and Exec do not clear this, only SetUp does, so a test that counts boxes per step must
// clear it itself.
std::vector<Box> g_boxes;

// Stands in for MessageBoxA inside the engine: records the box and answers OK at once.
int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    g_boxes.push_back({owner, text, caption, style});
    return IDOK;
}

// Points the module's import of dll!function at replacement; returns what it pointed at (null when the
// module does not import it).
void *ReplaceImport(HMODULE module, const char *dll, const char *function, void *replacement) {
    // A module handle is the address its image is mapped at; the header offsets used below are
    // relative to it.
    auto *base = reinterpret_cast<BYTE *>(module);
    auto *nt =
        reinterpret_cast<IMAGE_NT_HEADERS *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto *desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
    // The descriptor table has no count: it ends with an entry whose Name is zero.
    for (; desc->Name != 0; ++desc) {
        // DLL names are compared without case, as the import table may spell user32.dll
        // differently; exported function names are case-sensitive, hence strcmp below.
        if (lstrcmpiA(reinterpret_cast<char *>(base + desc->Name), dll) != 0) {
            continue;
        }
        // The two arrays run in parallel: names still tells what each import is called, while the
        // loader has overwritten slots with addresses. The name is looked up in one and the same
        // index patched in the other.
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + desc->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + desc->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name entry, so its value must not be used as an offset
            // to one.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char *>(byName->Name), function) != 0) {
                continue;
            }
            DWORD protect;
            // The import table may lie in a read-only page, where the write would fault. The old
            // protection is put back afterwards; that second call needs somewhere to store the
            // previous value, so protect serves again.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protect);
            void *previous = reinterpret_cast<void *>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protect, &protect);
            return previous;
        }
    }
    return nullptr;
}

// True for folders as well as files; FailedSaveSaysWhyAndKeepsTheOldFile relies on this for the
// folder it puts at the temporary name.
bool Exists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Binary mode keeps line ends and byte 0x1A as they are. A file that cannot be opened gives an
// empty string, just like an empty file.
std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier content. The stream is a temporary, so the file is flushed and closed by
// the end of the statement, before the engine opens it.
void WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The owner the engine is given; the engine only hands it on to its message box.
const HWND kMainWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x10E4));

// Each test works in a fresh folder of its own under the temporary folder, with the engine's message
// box replaced by a recorder.
class DemoEngine : public testing::Test {
  protected:
    void SetUp() override {
        g_out.clear();
        g_side.clear();
        g_boxes.clear();
        // The DLL is already loaded with the test program, so its handle is only looked up and
        // needs no FreeLibrary.
        HMODULE engine = GetModuleHandleA("kovdbms.dll");
        ASSERT_NE(engine, nullptr);
        realMessageBox_ =
            ReplaceImport(engine, "user32.dll", "MessageBoxA", reinterpret_cast<void *>(&RecordMessageBox));
        ASSERT_NE(realMessageBox_, nullptr);

        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps runs at the same time apart, and the test name keeps the tests of
        // one run apart.
        dir_ = std::string(temp) + "kovdemo-" + std::to_string(GetCurrentProcessId()) + "-" + test->name();
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(sizeof cwd, cwd);
        savedCwd_ = cwd;
        db_ = dir_ + "\\test.db";
    }

    void TearDown() override {
        // Stops the engine while the recorder is still in place, so a box shown here could not
        // wait for a click. The result is ignored, as the test may have stopped the engine already
        // or never started it.
        KovDBMS_Stop(kMainWindow);
        // Windows does not remove a folder that is a process's working directory, so tests that
        // moved into dir_ are moved out first.
        SetCurrentDirectoryA(savedCwd_.c_str());
        // A fatal failure in SetUp skips the test body but not TearDown, so there may be no
        // address to put back.
        if (realMessageBox_ != nullptr) {
            ReplaceImport(GetModuleHandleA("kovdbms.dll"), "user32.dll", "MessageBoxA", realMessageBox_);
        }
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((dir_ + "\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::string path = dir_ + "\\" + found.cFileName;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveDirectoryA(path.c_str());
                } else {
                    DeleteFileA(path.c_str());
                }
            } while (FindNextFileA(find, &found));
            // An open search keeps the folder in use, so it is closed before the folder is
            // removed.
            FindClose(find);
        }
        RemoveDirectoryA(dir_.c_str());
    }

    // Passes the tail on unchanged, quotes and blanks included. The result is 1 when the database
    // is open and 0 when it is refused.
    int Init(const std::string &tail) {
        g_out.clear();
        g_side.clear();
        return KovDBMS_Init(kMainWindow, OnOutput, OnSide, tail.c_str());
    }

    // Runs text; the engine's output lines are then in g_out.
    int Exec(const std::string &text) {
        g_out.clear();
        g_side.clear();
        return KovDBMS_Exec(kMainWindow, text.c_str());
    }

    // A database file at db_ holding what the commands set.
    void MakeDatabase(const std::string &sets) {
        // Stopping at the end makes the caller's own Init read the keys back from the file. A
        // failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(Init(db_));
        ASSERT_TRUE(Exec(sets + "\nSAVE"));
        ASSERT_TRUE(KovDBMS_Stop(kMainWindow));
    }

    void *realMessageBox_ = nullptr;
    std::string dir_;
    std::string db_;
    std::string savedCwd_;
};

TEST_F(DemoEngine, ReportsItsVersion) {
    // The banner's 4.12.00 as one number: 4 * 10000 + 12 * 100 + 0 = 41200.
    EXPECT_EQ(KovDBMS_VersionNumber(), 41200);
}

TEST_F(DemoEngine, StartsEmptyOnAMissingFileAndKeepsWhatItSaves) {
    ASSERT_EQ(Init("  \"" + db_ + "\"  "), 1);
    EXPECT_EQ(g_out, Lines{"Demo engine 4.12.00: database " + db_ + ", 0 keys"});
    EXPECT_EQ(g_side, Lines{"0 keys, saved"});
    // Starting on a missing file does not create it; it appears with the first SAVE.
    EXPECT_FALSE(Exists(db_));

    // The empty line gives neither output nor an error, and the lower-case command works. The key
    // is made of bytes above 0x7F, and the value's inner tab and last blank must survive the file,
    // as the GET after the restart checks.
    EXPECT_NE(Exec("SET a 1\n\nset \xE9\xFF tab\there "), 0);
    EXPECT_EQ(g_out, (Lines{"OK", "OK"}));
    EXPECT_EQ(g_side, Lines{"2 keys, unsaved changes"});
    EXPECT_NE(Exec("SAVE"), 0);
    EXPECT_EQ(g_out, Lines{"Saved 2 keys to " + db_});
    EXPECT_EQ(g_side, Lines{"2 keys, saved"});
    EXPECT_TRUE(Exists(db_));
    EXPECT_FALSE(Exists(db_ + ".tmp"));
    EXPECT_NE(KovDBMS_Stop(kMainWindow), 0);

    ASSERT_EQ(Init(db_), 1);
    EXPECT_EQ(g_out, Lines{"Demo engine 4.12.00: database " + db_ + ", 2 keys"});
    EXPECT_NE(Exec("GET \xE9\xFF\nLIST"), 0);
    EXPECT_EQ(g_out, (Lines{"tab\there ", "a = 1", "\xE9\xFF = tab\there "}));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(DemoEngine, BlankTailMeansKovDbInTheWorkingDirectory) {
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
    ASSERT_EQ(Init(" \t "), 1);
    EXPECT_EQ(g_out, Lines{"Demo engine 4.12.00: database " + dir_ + "\\kov.db, 0 keys"});
    ASSERT_NE(Exec("SET k v\nSAVE"), 0);
    EXPECT_TRUE(Exists(dir_ + "\\kov.db"));
}

// The database stays where it was opened when the console's working directory changes.
TEST_F(DemoEngine, RelativeNameIsFixedAtStart) {
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
    ASSERT_EQ(Init("rel.db"), 1);
    // Leaves the folder between Init and SAVE: a name resolved only when saving would put the file
    // in savedCwd_ and fail the checks below.
    ASSERT_TRUE(SetCurrentDirectoryA(savedCwd_.c_str()));
    ASSERT_NE(Exec("SET k v\nSAVE"), 0);
    EXPECT_EQ(g_out.back(), "Saved 1 key to " + dir_ + "\\rel.db");
    EXPECT_TRUE(Exists(dir_ + "\\rel.db"));
}

TEST_F(DemoEngine, FailedCommandSaysWhyAndStillReportsStatus) {
    ASSERT_EQ(Init(db_), 1);
    // The first failing command ends the run: a is set and stays, FOO fails, and b is never set,
    // as the GET below confirms.
    EXPECT_EQ(Exec("SET a 1\nFOO bar\nSET b 2"), 0);
    EXPECT_EQ(g_out, (Lines{"OK", "Unknown command: FOO (type HELP)"}));
    EXPECT_EQ(g_side, Lines{"1 key, unsaved changes"});
    EXPECT_EQ(Exec("GET b"), 0);
    EXPECT_EQ(g_out, Lines{"No such key: b"});
    EXPECT_EQ(g_side, Lines{"1 key, unsaved changes"});
}

TEST_F(DemoEngine, MebibyteValueRoundTripsThroughTheFile) {
    std::string big;
    // Fills 1 << 20 = 1048576 bytes. i % 0xE0 runs from 0 to 0xDF, so c runs from 0x20 to 0xFF and
    // is never a line break, which would end the command.
    for (std::size_t i = 0; big.size() < (1u << 20); ++i) {
        char c = static_cast<char>(0x20 + i % 0xE0);
        big += c;
    }
    // The pattern starts with 0x20, a blank, which could be taken for part of the gap after the
    // key, so the first byte is replaced.
    big[0] = '\xFF';
    big[1000] = '\t';
    MakeDatabase("SET big " + big);
    ASSERT_EQ(Init(db_), 1);
    ASSERT_NE(Exec("GET big"), 0);
    ASSERT_EQ(g_out.size(), 1u);
    // EXPECT_EQ would print both megabyte strings on a mismatch; this reports only the size.
    EXPECT_TRUE(g_out[0] == big) << "got " << g_out[0].size() << " bytes";
}

TEST_F(DemoEngine, DamagedOrForeignFileIsRefusedAndLeftAlone) {
    MakeDatabase("SET a 1\nSET b 2");
    const std::string good = ReadBytes(db_);
    std::string flipped = good;
    // XOR with 0x40 flips one bit, so the byte surely changes while the length and the mark at the
    // start stay the same.
    flipped[20] = static_cast<char>(flipped[20] ^ 0x40);
    struct Case {
        const char *what;
        std::string bytes;
        const char *because;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 3), "the file is damaged (check sum mismatch)"},
        {"a byte changed", flipped, "the file is damaged (check sum mismatch)"},
        {"a text file", "SET a 1\r\n",
         "not a demo engine database (it does not start with the KOVDEMO mark)"},
        {"empty", "", "the file is empty, not a demo engine database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(db_, c.bytes);
        g_boxes.clear();
        EXPECT_EQ(Init(db_), 0);
        ASSERT_EQ(g_out.size(), 1u);
        EXPECT_EQ(g_out[0], "Cannot load database " + db_ + ": " + c.because + ". The file was not changed.");
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].owner, kMainWindow);
        EXPECT_EQ(g_boxes[0].text, g_out[0]);
        EXPECT_EQ(g_boxes[0].caption, "KovAPI demo engine");
        // Only the icon bits are compared; the button flags in the style are left open.
        EXPECT_EQ(g_boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(ReadBytes(db_), c.bytes);
        // After a refused start commands must fail too, and must not write to the file.
        EXPECT_EQ(Exec("COUNT"), 0);
        EXPECT_EQ(ReadBytes(db_), c.bytes);
    }
}

TEST_F(DemoEngine, UnreadablePathIsRefused) {
    ASSERT_EQ(Init(dir_), 0); // a folder, not a file
    ASSERT_EQ(g_out.size(), 1u);
    // rfind with position 0 tests for a prefix. What follows the last colon is left unchecked and
    // printed on failure.
    EXPECT_EQ(g_out[0].rfind("Cannot load database " + dir_ + ": cannot open the file: ", 0), 0u) << g_out[0];
    EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(DemoEngine, FailedSaveSaysWhyAndKeepsTheOldFile) {
    struct Case {
        const char *what;
        bool targetHeldOpen;
        std::string error;
    } cases[] = {
        {"the temporary file cannot be made", false, "cannot create " + db_ + ".tmp: "},
        {"the file cannot be replaced", true, "cannot replace the file: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MakeDatabase("SET a old");
        const std::string before = ReadBytes(db_);
        HANDLE held = INVALID_HANDLE_VALUE; // open by another program that does not share it for deletion
        if (c.targetHeldOpen) {
            // Sharing for reading lets Init load the file, but without FILE_SHARE_DELETE the save
            // cannot replace it.
            held =
                CreateFileA(db_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        } else {
            // A folder already holding the temporary name keeps a file of that name from being
            // created.
            ASSERT_TRUE(CreateDirectoryA((db_ + ".tmp").c_str(), nullptr));
        }
        ASSERT_EQ(Init(db_), 1);
        // SAVE fails and stops the run before COUNT, so the output is just OK and the reason. The
        // new value stays in memory, still unsaved.
        EXPECT_EQ(Exec("SET a new\nSAVE\nCOUNT"), 0);
        ASSERT_EQ(g_out.size(), 2u);
        EXPECT_EQ(g_out[1].rfind("Could not save to " + db_ + ": " + c.error, 0), 0u) << g_out[1];
        EXPECT_EQ(g_side, Lines{"1 key, unsaved changes"});
        EXPECT_EQ(ReadBytes(db_), before);
        EXPECT_EQ(Exists(db_ + ".tmp"), !c.targetHeldOpen); // a temporary file of its own is removed
        KovDBMS_Stop(kMainWindow);
        // The handle does not share deletion, so it is closed before DeleteFileA. Both obstacles
        // must be gone before the next case saves a fresh database.
        if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
        }
        RemoveDirectoryA((db_ + ".tmp").c_str());
        DeleteFileA(db_.c_str());
    }
}

TEST_F(DemoEngine, SaveReplacesAStaleTemporaryFile) {
    MakeDatabase("SET a 1");
    WriteBytes(db_ + ".tmp", "left over from a crash");
    ASSERT_EQ(Init(db_), 1);
    ASSERT_NE(Exec("SET b 2\nSAVE"), 0);
    EXPECT_FALSE(Exists(db_ + ".tmp"));
    KovDBMS_Stop(kMainWindow);
    ASSERT_EQ(Init(db_), 1);
    EXPECT_EQ(g_out, Lines{"Demo engine 4.12.00: database " + db_ + ", 2 keys"});
}

// Run only as the child of CrashBeforeTheRenameKeepsTheOldFile, with KOVDEMO_CRASH_AFTER_TMP set.
TEST(DemoEngineChild, DISABLED_SaveAndCrash) {
    // Without the fixture this has no folder of its own, so the parent passes the database path
    // through the environment.
    char path[MAX_PATH];
    ASSERT_NE(GetEnvironmentVariableA("KOVDEMO_TEST_DB", path, sizeof path), 0u);
    ASSERT_EQ(KovDBMS_Init(nullptr, OnOutput, OnSide, path), 1);
    KovDBMS_Exec(nullptr, "SET a new\nSET b 2\nSAVE");
    // Reached only if the process did not end inside SAVE.
    ADD_FAILURE() << "SAVE returned";
}

TEST_F(DemoEngine, CrashBeforeTheRenameKeepsTheOldFile) {
    MakeDatabase("SET a old");
    const std::string before = ReadBytes(db_);

    char self[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
    std::string commandLine =
        std::string("\"") + self +
        "\" --gtest_filter=DemoEngineChild.DISABLED_SaveAndCrash --gtest_also_run_disabled_tests";
    // Set after MakeDatabase, whose save must complete. The child inherits them, as CreateProcessA
    // gets no environment block of its own.
    SetEnvironmentVariableA("KOVDEMO_CRASH_AFTER_TMP", "1");
    SetEnvironmentVariableA("KOVDEMO_TEST_DB", db_.c_str());
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    BOOL started =
        CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    // Cleared before started is checked, so a failed launch cannot leave them set for later tests
    // in this process.
    SetEnvironmentVariableA("KOVDEMO_CRASH_AFTER_TMP", nullptr);
    SetEnvironmentVariableA("KOVDEMO_TEST_DB", nullptr);
    ASSERT_TRUE(started);
    // Waits at most 30 seconds. EXPECT rather than ASSERT lets the handles below be closed after a
    // timeout.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // A Google Test run that reaches its end returns 0 or 1, so 99 shows that the child was cut
    // off in SAVE.
    EXPECT_EQ(code, 99u);

    EXPECT_EQ(ReadBytes(db_), before);
    // The new database is complete in the temporary file, but was never put in place.
    ASSERT_EQ(Init(db_ + ".tmp"), 1);
    EXPECT_EQ(g_out, Lines{"Demo engine 4.12.00: database " + db_ + ".tmp, 2 keys"});
    KovDBMS_Stop(kMainWindow);
    ASSERT_EQ(Init(db_), 1);
    // The key count tells the two files apart: 1 in the old database, 2 in the temporary one.
    EXPECT_EQ(g_out, Lines{"Demo engine 4.12.00: database " + db_ + ", 1 key"});
    ASSERT_NE(Exec("GET a"), 0);
    EXPECT_EQ(g_out, Lines{"old"});
}

} // namespace
