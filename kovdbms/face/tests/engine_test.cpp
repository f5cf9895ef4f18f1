// The SQLite kovdbms.dll through its four entry points, as the console calls them, with real files.
// Runs on Windows (under Wine); the DLL is bound at load time by its decorated names, as in the console.
#include "engine/kovdbms.h"
#include "tests/sqlite/import_patch.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

Lines g_out;
Lines g_side;
// Calls of the callbacks, and those made on another thread than the one that called the engine.
int g_outCalls = 0;
int g_foreignCalls = 0;
std::size_t g_longestCall = 0;
const DWORD g_testThread = GetCurrentThreadId();

// A call may hand over many lines joined by CR LF; the pane shows them as one call per line would.
void Split(Lines &pane, const char *text) {
    if (GetCurrentThreadId() != g_testThread) {
        ++g_foreignCalls;
    }
    const std::string all(text);
    g_longestCall = std::max(g_longestCall, all.size());
    std::size_t from = 0;
    for (std::size_t at; (at = all.find("\r\n", from)) != std::string::npos; from = at + 2) {
        pane.push_back(all.substr(from, at - from));
    }
    pane.push_back(all.substr(from));
}

void __stdcall OnOutput(const char *line) {
    ++g_outCalls;
    Split(g_out, line);
}

void __stdcall OnSide(const char *line) {
    Split(g_side, line);
}

struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
};
std::vector<Box> g_boxes;
// The answers the boxes give in turn (then OK), and what happens as each is given.
std::vector<int> g_answers;
std::function<void()> g_onBox;

// Stands in for MessageBoxA inside the engine: records the box and answers at once.
int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    g_boxes.push_back({owner, text, caption, style});
    if (g_onBox) {
        g_onBox();
    }
    const std::size_t n = g_boxes.size() - 1;
    return n < g_answers.size() ? g_answers[n] : IDOK;
}

bool Exists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The status line without its time, which varies.
std::string NoTime(std::string line) {
    const std::size_t ms = line.find(" ms");
    const std::size_t comma = line.rfind(", ", ms);
    if (ms != std::string::npos && comma != std::string::npos) {
        line.replace(comma + 2, ms - comma - 2, "#");
    }
    return line;
}

// The owner the engine is given; the engine only hands it on to its message box.
const HWND kMainWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x10E4));

const std::string kStartHint =
    "End each SQL statement with ';'. SAVE makes the changes durable; .help lists the commands.";

// The tests that type accented letters as bytes of code page 1252 run under a locale that gives it.
#define NEEDS_CODE_PAGE_1252()                                                                               \
    if (GetACP() != 1252) {                                                                                  \
        GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";                                \
    }

// Each test works in a fresh folder of its own under the temporary folder, with the engine's message
// box replaced by a recorder.
class SqliteEngine : public testing::Test {
  protected:
    void SetUp() override {
        g_out.clear();
        g_side.clear();
        g_boxes.clear();
        g_answers.clear();
        g_onBox = nullptr;
        HMODULE engine = GetModuleHandleA("kovdbms.dll");
        ASSERT_NE(engine, nullptr);
        realMessageBox_ =
            ReplaceImport(engine, "user32.dll", "MessageBoxA", reinterpret_cast<void *>(&RecordMessageBox));
        ASSERT_NE(realMessageBox_, nullptr);

        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
        char full[MAX_PATH];
        ASSERT_NE(GetLongPathNameA(temp, full, sizeof full), 0u);
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(full) + "kovsql-" + std::to_string(GetCurrentProcessId()) + "-" + test->name();
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(sizeof cwd, cwd);
        savedCwd_ = cwd;
        db_ = dir_ + "\\test.db";
    }

    void TearDown() override {
        g_boxes.clear();
        g_answers = {IDNO};
        KovDBMS_Stop(kMainWindow);
        EXPECT_EQ(g_foreignCalls, 0) << "a callback came on another thread than the caller's";
        g_foreignCalls = 0;
        g_onBox = nullptr;
        SetCurrentDirectoryA(savedCwd_.c_str());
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
            FindClose(find);
        }
        RemoveDirectoryA(dir_.c_str());
    }

    int Init(const std::string &tail) {
        g_out.clear();
        g_side.clear();
        return KovDBMS_Init(kMainWindow, OnOutput, OnSide, tail.c_str());
    }

    // Runs text; the engine's output lines are then in g_out, its three status lines (time as #) in side_.
    int Exec(const std::string &text) {
        g_out.clear();
        g_side.clear();
        const int ok = KovDBMS_Exec(kMainWindow, text.c_str());
        side_ = g_side.size() == 3 ? g_side[0] + " | " + NoTime(g_side[1]) + " | " + g_side[2]
                                   : std::to_string(g_side.size()) + " side lines";
        return ok;
    }

    int Stop() {
        g_out.clear();
        return KovDBMS_Stop(kMainWindow);
    }

    // The refusal of the file at path: one line, one box, and nothing else happens.
    void ExpectRefused(const std::string &path, const std::string &why) {
        // A file of pages (512 bytes or more) that SQLite cannot read as a database may still be
        // salvaged page by page.
        const std::string hint =
            (why == "file is not a database" || why == "database disk image is malformed") &&
                    ReadBytes(path).size() >= 512
                ? " To salvage what can be read of it, start KovAPI with another database (a "
                  "new one will do) and run: .recover \"" +
                      path + "\" salvaged.db"
                : "";
        const std::string text =
            "Cannot open the database " + path + ": " + why + ". The file was not changed." + hint;
        EXPECT_EQ(g_out, Lines{text});
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].owner, kMainWindow);
        EXPECT_EQ(g_boxes[0].text, text);
        EXPECT_EQ(g_boxes[0].caption, "KovAPI");
        EXPECT_EQ(g_boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(g_boxes[0].style & MB_TYPEMASK, static_cast<UINT>(MB_OK));
        EXPECT_EQ(Exec("SELECT 1"), 0);
        EXPECT_EQ(g_out, Lines{"No database is open."});
    }

    void *realMessageBox_ = nullptr;
    std::string dir_;
    std::string db_;
    std::string savedCwd_;
    std::string side_;
};

TEST_F(SqliteEngine, ReportsItsVersion) {
    EXPECT_EQ(KovDBMS_VersionNumber(), 42000);
}

TEST_F(SqliteEngine, MissingFileIsCreatedAndKeepsWhatIsSaved) {
    NEEDS_CODE_PAGE_1252();
    ASSERT_EQ(Init("  \"" + db_ + "\"  "), 1);
    EXPECT_EQ(g_out, (Lines{"SQLite 3.40.1, database " + db_ + ": 0 tables", kStartHint}));
    EXPECT_EQ(g_side, Lines{"Opened, saved"});
    EXPECT_TRUE(Exists(db_));

    // Accented letters as the console's ANSI code page (1252) has them.
    EXPECT_NE(Exec("CREATE TABLE city(name TEXT, people INTEGER);\n"
                   "INSERT INTO city VALUES ('K\xF6ln', 1084000), ('Z\xFCrich', 421000);"),
              0);
    EXPECT_EQ(g_out, (Lines{"> CREATE TABLE city(name TEXT, people INTEGER);", "Done.",
                            "> INSERT INTO city VALUES ('K\xF6ln', 1084000), ('Z\xFCrich', 421000);",
                            "2 rows changed."}));
    EXPECT_EQ(side_, "2 ran, 0 rows shown | 2 changed, # ms | unsaved changes");
    EXPECT_NE(Exec("SAVE"), 0);
    EXPECT_EQ(g_out, (Lines{"> SAVE", "Saved 2 statements' changes."}));
    EXPECT_EQ(side_, "1 ran, 0 rows shown | 0 changed, # ms | saved");
    EXPECT_NE(Stop(), 0);
    EXPECT_EQ(g_out, Lines{});
    EXPECT_FALSE(Exists(db_ + "-journal"));
    // SQLite keeps the text as UTF-8.
    EXPECT_NE(ReadBytes(db_).find("K\xC3\xB6ln"), std::string::npos);

    ASSERT_EQ(Init(db_), 1);
    EXPECT_EQ(g_out[0], "SQLite 3.40.1, database " + db_ + ": 1 table");
    EXPECT_NE(Exec("SELECT name, people, hex(name) AS utf8 FROM city ORDER BY people"), 0);
    EXPECT_EQ(g_out,
              (Lines{"> SELECT name, people, hex(name) AS utf8 FROM city ORDER BY people",
                     "name     people  utf8", "------  -------  --------------",
                     "Z\xFCrich   421000  5AC3BC72696368", "K\xF6ln    1084000  4BC3B66C6E", "(2 rows)"}));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SqliteEngine, TailNamesTheFile) {
    NEEDS_CODE_PAGE_1252();
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
    struct Case {
        const char *tail;
        std::string shown;
        std::string file;
    } cases[] = {
        {"kov.db", dir_ + "\\kov.db", dir_ + "\\kov.db"},
        {"rel.db", dir_ + "\\rel.db", dir_ + "\\rel.db"},
        {"\"with blanks.db\"", dir_ + "\\with blanks.db", dir_ + "\\with blanks.db"},
        {"caf\xE9.db", dir_ + "\\caf\xE9.db", dir_ + "\\caf\xE9.db"},
        {":memory:", ":memory: (in memory, for this session only)", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tail);
        ASSERT_EQ(Init(c.tail), 1);
        EXPECT_EQ(g_out[0].rfind("SQLite 3.40.1, database " + c.shown + ": ", 0), 0u) << g_out[0];
        ASSERT_NE(Exec("CREATE TABLE IF NOT EXISTS t(a); SAVE"), 0);
        ASSERT_NE(Stop(), 0);
        if (!c.file.empty()) {
            EXPECT_TRUE(Exists(c.file));
            EXPECT_EQ(ReadBytes(c.file).rfind("SQLite format 3", 0), 0u);
        }
    }
    // The database stays where it was opened when the console's working directory changes.
    ASSERT_EQ(Init("moved.db"), 1);
    ASSERT_TRUE(SetCurrentDirectoryA(savedCwd_.c_str()));
    ASSERT_NE(Exec("CREATE TABLE t(a); SAVE"), 0);
    EXPECT_TRUE(Exists(dir_ + "\\moved.db"));
    // A file of the in-memory database is never made.
    EXPECT_FALSE(Exists(dir_ + "\\:memory:"));
}

// The bytes as SQL's hexadecimal digits (the engine's own tests on the host have the same helper,
// beside code they cannot share with the DLL's).
std::string Hex(const std::string &bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string r;
    for (char c : bytes) {
        r += kHex[static_cast<unsigned char>(c) >> 4];
        r += kHex[static_cast<unsigned char>(c) & 15];
    }
    return r;
}

// A file whose wide name is the ANSI folder and the UTF-8 name.
bool ExistsWide(const std::string &ansiFolder, const std::string &utf8Name) {
    wchar_t folder[MAX_PATH];
    wchar_t name[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, ansiFolder.c_str(), -1, folder, MAX_PATH);
    MultiByteToWideChar(CP_UTF8, 0, utf8Name.c_str(), -1, name, MAX_PATH);
    return GetFileAttributesW((std::wstring(folder) + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Letters that code page 1252 lacks are never shown as others (Ł as L, ř as r, İ as I): a value that
// holds one is shown as SQL, and pasted back into a command it is the stored value, byte for byte. A
// UTF-8 script names files with such letters, and those are the files written.
TEST_F(SqliteEngine, LettersTheCodePageLacksAreNeverShownAsOthers) {
    NEEDS_CODE_PAGE_1252();
    struct Case {
        std::string utf8;
        std::string shown;   // in code page 1252; empty: only checked to read back
        std::string bestFit; // what the platform's best fit makes of it, never shown
    } cases[] = {
        {"\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87",
         "'' || char(321) || 'ukasz ' || char(379) || '\xF3' || char(322, 263)", "Lukasz Z\xF3lc"},
        {"Dvo\xC5\x99\xC3\xA1k", "'Dvo' || char(345) || '\xE1k'", "Dvor\xE1k"},
        {"\xC4\xB0stanbul", "'' || char(304) || 'stanbul'", "Istanbul"},
        {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", "'' || char(917, 955, 955, 940, 948, 945)", ""},
        {"a\xF0\x9F\x98\x80", "'a' || char(128512)", ""},
        {"a\xF0\x9F\x98\x81", "'a' || char(128513)", ""},
        {"a??", "a??", ""},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", "'' || char(26481, 20140)", ""},
        {"K\xC3\xB6ln \xE2\x82\xAC", "K\xF6ln \x80", ""}, // all in the code page: as it is
    };
    ASSERT_EQ(Init(db_), 1);
    ASSERT_NE(Exec("CREATE TABLE t(k INTEGER, v TEXT)"), 0);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        ASSERT_NE(Exec("INSERT INTO t VALUES(" + std::to_string(k) + ", CAST(X'" + Hex(cases[k].utf8) +
                       "' AS TEXT))"),
                  0);
    }
    ASSERT_NE(Exec(".mode table\nSELECT v FROM t ORDER BY k"), 0);
    ASSERT_EQ(g_out.size(), std::size(cases) + 6);
    const Lines rows(g_out.begin() + 5, g_out.end() - 1);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        std::string shown = rows[k];
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(shown, cases[k].shown);
        if (!cases[k].bestFit.empty()) {
            EXPECT_EQ(shown.find(cases[k].bestFit), std::string::npos) << shown;
        }
        const std::string pasted = shown[0] == '\'' ? shown : "'" + shown + "'";
        ASSERT_NE(Exec("SELECT hex(" + pasted + ") = '" + Hex(cases[k].utf8) + "' AS same"), 0) << pasted;
        EXPECT_EQ(g_out[3], "   1") << pasted;
    }

    const std::string lodz = "\xC5\x81\xC3\xB3"
                             "d\xC5\xBA"; // Łódź
    WriteBytes(dir_ + "\\script.sql", "SAVE\n.backup \"" + dir_ + "\\" + lodz + ".db\"\n.once \"" + dir_ +
                                          "\\" + lodz + ".csv\"\nSELECT v FROM t WHERE k = 0;\n");
    ASSERT_NE(Exec(".read \"" + dir_ + "\\script.sql\""), 0) << g_out.back();
    EXPECT_TRUE(ExistsWide(dir_, lodz + ".db"));
    EXPECT_TRUE(ExistsWide(dir_, lodz + ".csv"));
    EXPECT_FALSE(Exists(dir_ + "\\L\xF3"
                               "dz.db"));
    EXPECT_FALSE(Exists(dir_ + "\\L\xF3"
                               "dz.csv"));
    // The pane names them as what they are.
    EXPECT_NE(std::find(g_out.begin(), g_out.end(),
                        "1 row written to " + dir_ +
                            "\\<U+0141>\xF3"
                            "d<U+017A>.csv."),
              g_out.end());
}

// The user's Documents, as the shell finds it: SHGetFolderPathW reads the value Personal of the user's
// User Shell Folders in the registry (expanding %USERPROFILE%) and writes what it found to Shell
// Folders beside it.
const wchar_t kUserShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct RegistryValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::wstring text;
};

// The user's value Personal under key, as it is written (unexpanded).
RegistryValue ReadPersonal(const wchar_t *key) {
    RegistryValue value;
    wchar_t text[MAX_PATH] = L"";
    DWORD size = sizeof text;
    value.exists =
        RegGetValueW(HKEY_CURRENT_USER, key, L"Personal", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     &value.type, text, &size) == ERROR_SUCCESS;
    value.text = text;
    return value;
}

void WritePersonal(const wchar_t *key, const RegistryValue &value) {
    if (value.exists) {
        RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Personal", value.type, value.text.c_str(),
                        static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
    } else {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"Personal");
    }
}

std::wstring Wide(const std::string &ansi) {
    wchar_t text[MAX_PATH] = L"";
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, text, MAX_PATH);
    return text;
}

// The folder that the shell gives as the user's Documents, or why it gives none that a test may use:
// a folder on the way that is a link (Wine links Documents into the host's home).
std::string ResolvedDocuments(std::string &why) {
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path))) {
        why = "the shell gives no Documents folder";
        return "";
    }
    char ansi[MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, MAX_PATH, nullptr, nullptr);
    const std::string folder = ansi;
    for (std::size_t at = folder.find('\\', 3);; at = folder.find('\\', at + 1)) {
        const std::string part = folder.substr(0, at);
        const DWORD attributes = GetFileAttributesA(part.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            why = part + " is a link";
            break;
        }
        if (at == std::string::npos) {
            break;
        }
    }
    return folder;
}

// Points the user's Documents at a folder for the life of the object and puts the values found before
// back at its end, however the test ends. A value that points into an engine test's folder is what a
// killed run left: Wine's own default is put back in its place.
struct DocumentsRedirected {
    RegistryValue user = ReadPersonal(kUserShellFolders);
    RegistryValue shell = ReadPersonal(kShellFolders);

    explicit DocumentsRedirected(const std::string &folder) {
        wchar_t temp[MAX_PATH] = L"";
        GetTempPathW(MAX_PATH, temp);
        if (user.text.rfind(std::wstring(temp) + L"kovsql-", 0) == 0) {
            user = {true, REG_EXPAND_SZ, L"%USERPROFILE%\\Documents"};
            shell = {};
        }
        const RegistryValue to = {true, REG_SZ, Wide(folder)};
        WritePersonal(kUserShellFolders, to);
        WritePersonal(kShellFolders, to);
    }
    ~DocumentsRedirected() {
        WritePersonal(kUserShellFolders, user);
        WritePersonal(kShellFolders, shell);
    }
    DocumentsRedirected(const DocumentsRedirected &) = delete;
    DocumentsRedirected &operator=(const DocumentsRedirected &) = delete;
};

// A blank tail opens kov.db in the folder KovAPI of the user's Documents (made when missing), whatever
// the working directory; a name, with or without a folder, is taken from the working directory. The
// user's Documents is a folder of this test's own while it runs: nothing of the user's is touched.
TEST_F(SqliteEngine, BlankTailOpensKovDbInTheUsersDocuments) {
    const std::string documents = dir_ + "\\Documents";
    ASSERT_TRUE(CreateDirectoryA(documents.c_str(), nullptr));
    const DocumentsRedirected redirected(documents);
    std::string why;
    ASSERT_EQ(ResolvedDocuments(why), documents)
        << "the user's Documents still lies outside this test's folder: the test stops before it opens or "
           "deletes anything there";
    ASSERT_EQ(why, "") << "the user's Documents leads out of the Wine prefix: the test stops here";
    const std::string folder = documents + "\\KovAPI";
    const std::string db = folder + "\\kov.db";
    ASSERT_FALSE(Exists(folder));
    ASSERT_TRUE(CreateDirectoryA((dir_ + "\\sub").c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
    struct Case {
        const char *tail;
        std::string file;
    } cases[] = {
        {"", db},
        {" \t\r\n ", db},
        {"\"\"", db},
        {" \" \" ", db},
        {"kov.db", dir_ + "\\kov.db"},
        {"sub\\other.db", dir_ + "\\sub\\other.db"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tail);
        ASSERT_EQ(Init(c.tail), 1);
        EXPECT_EQ(g_out[0].rfind("SQLite 3.40.1, database " + c.file + ": ", 0), 0u) << g_out[0];
        ASSERT_NE(Exec("CREATE TABLE IF NOT EXISTS t(a); SAVE"), 0);
        ASSERT_NE(Stop(), 0);
        EXPECT_EQ(ReadBytes(c.file).rfind("SQLite format 3", 0), 0u);
    }
    EXPECT_FALSE(Exists(dir_ + "\\sub\\kov.db"));
    DeleteFileA((dir_ + "\\sub\\other.db").c_str());
    RemoveDirectoryA((dir_ + "\\sub").c_str());
    EXPECT_TRUE(DeleteFileA(db.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

TEST_F(SqliteEngine, ForeignDamagedOrUnreachableFileIsRefusedAndLeftAlone) {
    ASSERT_EQ(Init(db_), 1);
    ASSERT_NE(
        Exec("CREATE TABLE t(a); INSERT INTO t SELECT randomblob(300) FROM "
             "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) SELECT i FROM n);"
             "SAVE"),
        0);
    ASSERT_NE(Stop(), 0);
    const std::string good = ReadBytes(db_);
    std::string header = good;
    header[3] = 'Q';
    struct Case {
        const char *what;
        std::string bytes;
        const char *why;
    } cases[] = {
        {"a text file", "SET a 1\r\n", "file is not a database"},
        {"a damaged header", header, "file is not a database"},
        {"a database cut to half a page", good.substr(0, 2048), "database disk image is malformed"},
        {"a zip archive", std::string("PK\x03\x04", 4) + std::string(4096, '\x01'), "file is not a database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(db_, c.bytes);
        g_boxes.clear();
        EXPECT_EQ(Init(db_), 0);
        ExpectRefused(db_, c.why);
        EXPECT_EQ(ReadBytes(db_), c.bytes);
        EXPECT_FALSE(Exists(db_ + "-journal"));
    }
    g_boxes.clear();
    const std::string nowhere = dir_ + "\\no such folder\\x.db";
    EXPECT_EQ(Init(nowhere), 0);
    ExpectRefused(nowhere, "unable to open database file");
    EXPECT_FALSE(Exists(nowhere));
    g_boxes.clear();
    EXPECT_EQ(Init(dir_), 0); // a folder
    ExpectRefused(dir_, "unable to open database file");
}

// SQLite counts a file of no bytes as an empty database; it stays empty until a change is saved.
TEST_F(SqliteEngine, EmptyFileIsAnEmptyDatabase) {
    WriteBytes(db_, "");
    ASSERT_EQ(Init(db_), 1);
    EXPECT_EQ(g_out[0], "SQLite 3.40.1, database " + db_ + ": 0 tables");
    EXPECT_NE(Exec(".tables\nSELECT count(*) FROM sqlite_schema"), 0);
    EXPECT_NE(Stop(), 0);
    EXPECT_EQ(ReadBytes(db_), "");
    ASSERT_EQ(Init(db_), 1);
    EXPECT_NE(Exec("CREATE TABLE t(a); SAVE"), 0);
    EXPECT_NE(Stop(), 0);
    EXPECT_EQ(ReadBytes(db_).rfind("SQLite format 3", 0), 0u);
}

// A page of a table damaged: the database opens, a statement that reads the page says so, nothing is
// written.
TEST_F(SqliteEngine, DamagedPageGivesSqlitesError) {
    ASSERT_EQ(Init(db_), 1);
    ASSERT_NE(Exec("CREATE TABLE small(a); INSERT INTO small VALUES(1); CREATE TABLE t(a); "
                   "INSERT INTO t SELECT randomblob(300) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                   "SELECT i + 1 FROM n WHERE i < 60) SELECT i FROM n); SAVE"),
              0);
    ASSERT_NE(Stop(), 0);
    std::string bytes = ReadBytes(db_);
    for (std::size_t i = bytes.size() - 4096; i < bytes.size(); ++i) {
        bytes[i] = '\x5A';
    }
    WriteBytes(db_, bytes);
    ASSERT_EQ(Init(db_), 1);
    EXPECT_NE(Exec("SELECT a FROM small"), 0);
    EXPECT_EQ(Exec("SELECT count(*), sum(length(a)) FROM t"), 0);
    EXPECT_EQ(g_out.back(), "Error: database disk image is malformed");
    EXPECT_EQ(side_, "#1 failed, 0 ran | 0 changed, # ms | saved");
    EXPECT_EQ(Exec("INSERT INTO t VALUES(1)"), 0);
    EXPECT_NE(Stop(), 0);
    EXPECT_EQ(ReadBytes(db_), bytes);
    EXPECT_TRUE(g_boxes.empty());
}

// Stop with unsaved changes asks in the engine's own box, owned by the main window; No discards.
TEST_F(SqliteEngine, StopAsksAndNoDiscards) {
    ASSERT_EQ(Init(db_), 1);
    ASSERT_NE(Exec("CREATE TABLE t(a); SAVE; INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)"), 0);
    g_answers = {IDNO};
    EXPECT_NE(Stop(), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].owner, kMainWindow);
    EXPECT_EQ(g_boxes[0].text, "Save the changes to " + db_ + " before closing?");
    EXPECT_EQ(g_boxes[0].caption, "KovAPI");
    EXPECT_EQ(g_boxes[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(g_out, (Lines{"Closing with 2 statements' changes unsaved: asking whether to save them.",
                            "Not saved, as answered: 2 statements' changes discarded.",
                            "Stopped: 2 statements' changes not saved and discarded."}));
    ASSERT_EQ(Init(db_), 1);
    EXPECT_NE(Exec("SELECT count(*) AS n FROM t"), 0);
    EXPECT_EQ(g_out[3], "0");
    // Nothing unsaved: nothing asked.
    g_boxes.clear();
    EXPECT_NE(Stop(), 0);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SqliteEngine, StopAsksAndYesSaves) {
    ASSERT_EQ(Init(db_), 1);
    ASSERT_NE(Exec("CREATE TABLE t(a); INSERT INTO t VALUES(1)"), 0);
    g_answers = {IDYES};
    EXPECT_NE(Stop(), 0);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_out, (Lines{"Closing with 2 statements' changes unsaved: asking whether to save them.",
                            "Saving 2 statements' changes before closing.", "Saved 2 statements' changes."}));
    ASSERT_EQ(Init(db_), 1);
    EXPECT_NE(Exec("SELECT count(*) AS n FROM t"), 0);
    EXPECT_EQ(g_out[3], "1");
}

// .open closes the database as Stop does: with unsaved changes it asks in the same box, Yes saves;
// then the other database is open with its first lines.
TEST_F(SqliteEngine, OpenAnotherAsksAsStopDoes) {
    const std::string other = dir_ + "\\other.db";
    ASSERT_EQ(Init(db_), 1);
    ASSERT_NE(Exec("CREATE TABLE t(a); INSERT INTO t VALUES(1)"), 0);
    g_answers = {IDYES};
    ASSERT_NE(Exec(".open \"" + other + "\""), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Save the changes to " + db_ + " before closing?");
    EXPECT_EQ(g_out, (Lines{"> .open \"" + other + "\"",
                            "Closing with 2 statements' changes unsaved: asking whether to save them.",
                            "Saving 2 statements' changes before closing.", "Saved 2 statements' changes.",
                            "SQLite 3.40.1, database " + other + ": 0 tables", kStartHint}));
    // A file that cannot be opened leaves the open one open, and asks nothing.
    g_boxes.clear();
    ASSERT_NE(Exec("CREATE TABLE u(b)"), 0);
    EXPECT_EQ(Exec(".open \"" + dir_ + "\""), 0);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_NE(Exec("SELECT count(*) AS n FROM u"), 0);
    EXPECT_EQ(Stop(), 1);
    ASSERT_EQ(Init(db_), 1);
    EXPECT_NE(Exec("SELECT count(*) AS n FROM t"), 0);
    EXPECT_EQ(g_out[3], "1");
}

// Another program holds the database at close: the SAVE that the console sends first fails, so Stop
// asks; answered Yes, the engine waits longer than for a typed statement, then says why in a second
// box; Retry saves once the other program lets go.
TEST_F(SqliteEngine, StopWithTheDatabaseLockedOffersRetry) {
    ASSERT_EQ(Init(db_), 1);
    ASSERT_NE(Exec("CREATE TABLE t(a); SAVE; INSERT INTO t VALUES(1)"), 0);
    HANDLE other = CreateFileA(db_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // A reader's lock: the shared range of SQLite's Windows locking, held shared, as another program
    // reading the database holds it; the engine's save needs it alone.
    OVERLAPPED at{};
    at.Offset = 0x40000002;
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_FAIL_IMMEDIATELY, 0, 510, 0, &at));
    // The console's SAVE at close (AutoSave=1) fails first, after the second that a typed SAVE waits.
    EXPECT_EQ(Exec("SAVE"), 0);
    EXPECT_EQ(g_out.back(), "Not saved: the changes are still unsaved; SAVE again later.");
    g_answers = {IDYES, IDRETRY};
    g_onBox = [&]() {
        if (g_boxes.size() == 2) {
            UnlockFileEx(other, 0, 510, 0, &at);
        }
    };
    const DWORD start = GetTickCount();
    EXPECT_NE(Stop(), 0);
    EXPECT_GE(GetTickCount() - start, 5000u) << "the save at close waits for the lock";
    CloseHandle(other);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].owner, kMainWindow);
    EXPECT_EQ(g_boxes[1].text,
              "The changes to " + db_ +
                  " could not be saved: database is locked.\n\nRetry to try again, or Cancel to "
                  "close without saving them.");
    EXPECT_EQ(g_boxes[1].style & MB_TYPEMASK, static_cast<UINT>(MB_RETRYCANCEL));
    EXPECT_EQ(g_out, (Lines{"Closing with 1 statement's changes unsaved: asking whether to save them.",
                            "Saving 1 statement's changes before closing.", "Error: database is locked",
                            "Saving again.", "Saved 1 statement's changes."}));
    ASSERT_EQ(Init(db_), 1);
    EXPECT_NE(Exec("SELECT count(*) AS n FROM t"), 0);
    EXPECT_EQ(g_out[3], "1");
}

// A device is never opened, whatever names it: the tail, ATTACH, VACUUM INTO.
TEST_F(SqliteEngine, DeviceNamesAreRefused) {
    SetCurrentDirectoryA(dir_.c_str());
    for (const char *tail : {"COM1", "aux.db", "com1.db", "nul.db", "\\\\.\\COM1"}) {
        SCOPED_TRACE(tail);
        g_boxes.clear();
        EXPECT_EQ(Init(tail), 0);
        ASSERT_EQ(g_out.size(), 1u);
        const std::string tailEnd =
            std::string(": ") + tail + " is a device, not a database file. The file was not changed.";
        EXPECT_EQ(g_out[0].substr(0, 24), "Cannot open the database");
        EXPECT_EQ(g_out[0].substr(g_out[0].size() - std::min(g_out[0].size(), tailEnd.size())), tailEnd);
        EXPECT_EQ(g_boxes.size(), 1u);
    }
    ASSERT_EQ(Init(db_), 1);
    EXPECT_EQ(Exec("ATTACH 'COM1' AS port"), 0);
    EXPECT_EQ(g_out.back(), "Error: COM1 is a device, not a database file");
    EXPECT_EQ(Exec("VACUUM INTO 'lpt1.txt'"), 0);
    EXPECT_EQ(g_out.back(), "Error: lpt1.txt is a device, not a database file");
    EXPECT_NE(Exec("VACUUM INTO 'copy.db'"), 0);
    EXPECT_TRUE(Exists(dir_ + "\\copy.db"));
}

TEST_F(SqliteEngine, FailedStatementReturnsZeroAndUndoesItsCommand) {
    ASSERT_EQ(Init(db_), 1);
    EXPECT_EQ(Exec("CREATE TABLE t(a);\nINSERT INTO t VALUES(1);\nINSERT INTO t VALUES(2, 3);\nINSERT INTO t "
                   "VALUES(4)"),
              0);
    EXPECT_EQ(
        Lines(g_out.end() - 3, g_out.end()),
        (Lines{"> INSERT INTO t VALUES(2, 3);", "Error: table t has 1 columns but 2 values were supplied",
               "Nothing of this command was kept: statement 3 failed."}));
    EXPECT_EQ(side_, "#3 failed, 2 ran | 0 changed, # ms | saved");
    EXPECT_EQ(Exec("SELEC 1"), 0);
    EXPECT_EQ(g_out, (Lines{"> SELEC 1", "  ^", "Error: near \"SELEC\": syntax error"}));
    // The same text, corrected, runs once.
    EXPECT_NE(Exec("CREATE TABLE t(a);\nINSERT INTO t VALUES(1);\nINSERT INTO t VALUES(2);"), 0);
    EXPECT_NE(Exec("SELECT count(*) AS n FROM t"), 0);
    EXPECT_EQ(g_out[3], "2");
}

// The events of the hand-over to the console are made at the first command; when the second cannot be
// made, the first is not left open, and the command runs on the caller's thread instead.
std::vector<HANDLE> g_eventsMade;
std::vector<HANDLE> g_handlesClosed;
decltype(&CreateEventA) g_realCreateEvent = nullptr;
decltype(&CloseHandle) g_realCloseHandle = nullptr;

HANDLE WINAPI SecondEventFails(LPSECURITY_ATTRIBUTES security, BOOL manual, BOOL initial, LPCSTR name) {
    if (!g_eventsMade.empty()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE event = g_realCreateEvent(security, manual, initial, name);
    g_eventsMade.push_back(event);
    return event;
}

BOOL WINAPI RecordClose(HANDLE handle) {
    g_handlesClosed.push_back(handle);
    return g_realCloseHandle(handle);
}

TEST_F(SqliteEngine, HandoverLeaksNoEventWhenOneCannotBeMade) {
    HMODULE engine = GetModuleHandleA("kovdbms.dll");
    g_realCreateEvent = reinterpret_cast<decltype(&CreateEventA)>(
        ReplaceImport(engine, "kernel32.dll", "CreateEventA", reinterpret_cast<void *>(&SecondEventFails)));
    g_realCloseHandle = reinterpret_cast<decltype(&CloseHandle)>(
        ReplaceImport(engine, "kernel32.dll", "CloseHandle", reinterpret_cast<void *>(&RecordClose)));
    ASSERT_NE(g_realCreateEvent, nullptr);
    ASSERT_NE(g_realCloseHandle, nullptr);
    ASSERT_EQ(Init(":memory:"), 1);
    const int ran = Exec("SELECT 42 AS n");
    ReplaceImport(engine, "kernel32.dll", "CreateEventA", reinterpret_cast<void *>(g_realCreateEvent));
    ReplaceImport(engine, "kernel32.dll", "CloseHandle", reinterpret_cast<void *>(g_realCloseHandle));
    if (g_eventsMade.empty()) {
        GTEST_SKIP() << "an earlier test of this process made the hand-over already";
    }
    EXPECT_NE(ran, 0);
    EXPECT_EQ(g_out[3], "42");
    ASSERT_EQ(g_eventsMade.size(), 1u);
    EXPECT_NE(std::find(g_handlesClosed.begin(), g_handlesClosed.end(), g_eventsMade[0]),
              g_handlesClosed.end())
        << "the event made first is left open";
}

// Characters the code page lacks are shown by number; those it has are stored as UTF-8.
TEST_F(SqliteEngine, TextIsConvertedBothWays) {
    NEEDS_CODE_PAGE_1252();
    ASSERT_EQ(Init(":memory:"), 1);
    EXPECT_NE(Exec("SELECT '\x80 \xE9' AS typed, hex('\x80 \xE9') AS utf8, char(0x3042, 0x41) AS kana"), 0);
    EXPECT_EQ(g_out,
              (Lines{"> SELECT '\x80 \xE9' AS typed, hex('\x80 \xE9') AS utf8, char(0x3042, 0x41) AS kana",
                     "typed  utf8          kana", "-----  ------------  ------------------------",
                     "\x80 \xE9    E282AC20C3A9  '' || char(12354) || 'A'", "(1 row)"}));
    // Bytes in the database that are not UTF-8 show as SQL that gives them back.
    EXPECT_NE(Exec("SELECT CAST(x'41FF42' AS TEXT) AS odd"), 0);
    EXPECT_EQ(g_out[3], "'A' || CAST(X'FF' AS TEXT) || 'B'");
}

// Another program holds a lock on the database: the engine waits a moment, then says so.
TEST_F(SqliteEngine, LockedDatabaseSaysSoWithoutHanging) {
    ASSERT_EQ(Init(db_), 1);
    ASSERT_NE(Exec("CREATE TABLE t(a); INSERT INTO t VALUES(1); SAVE"), 0);
    // The lock bytes that SQLite's Windows locking uses: the pending byte, the reserved byte and the
    // shared range, held as another writer would hold them.
    HANDLE other = CreateFileA(db_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    at.Offset = 0x40000000;
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 512 + 2, 0, &at));
    const DWORD start = GetTickCount();
    EXPECT_EQ(Exec("SELECT count(*) FROM t"), 0);
    const DWORD waited = GetTickCount() - start;
    EXPECT_EQ(g_out.back(), "Error: database is locked");
    EXPECT_GE(waited, 900u);
    UnlockFileEx(other, 0, 512 + 2, 0, &at);
    CloseHandle(other);
    EXPECT_NE(Exec("SELECT count(*) FROM t"), 0);
}

// A large result reaches the pane in few calls, each bounded, with the lines one call per row gives.
TEST_F(SqliteEngine, LargeResultComesInFewBoundedCalls) {
    ASSERT_EQ(Init(":memory:"), 1);
    g_outCalls = 0;
    g_longestCall = 0;
    ASSERT_NE(Exec(".rows 0\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                   "SELECT i, printf('%050d', i) AS padded FROM n"),
              0);
    ASSERT_EQ(g_out.size(), 3u + 2 + 30000 + 1);
    // The first page of 1,000 rows settles the widths; the page that holds 10000 widens its column.
    EXPECT_EQ(g_out[3], "   i  padded");
    EXPECT_EQ(g_out[5], "   1  '" + std::string(49, '0') + "1'");
    EXPECT_EQ(g_out[4 + 9000], "9000  '" + std::string(46, '0') + "9000'");
    EXPECT_EQ(g_out[4 + 9001], " 9001  '" + std::string(46, '0') + "9001'");
    EXPECT_EQ(g_out[30004], "30000  '" + std::string(45, '0') + "30000'");
    EXPECT_EQ(g_out.back(), "(30000 rows)");
    EXPECT_EQ(side_, "2 ran, 30000 rows shown | 0 changed, # ms | saved");
    EXPECT_LE(g_outCalls, 40) << "about 1.7 MB of text";
    EXPECT_LE(g_longestCall, 1024u * 1024) << "a call holds at most 1 MiB";
}

// Schemas deeper than SQLite's limits end the statement with SQLite's error; SQLite has no limit on
// views in views, and answers 5,000 of them. The engine's thread has the stack for both (the
// console's 2 MB are not enough), and the session goes on.
TEST_F(SqliteEngine, DeepSchemasEndInSqlitesError) {
    const struct {
        const char *name;
        int depth;
        std::string (*make)(int i);
        std::string run;
        std::string error;
    } cases[] = {
        {"2,000 chained triggers", 2000,
         [](int i) {
             const std::string t = "t" + std::to_string(i), next = "t" + std::to_string(i + 1);
             return "CREATE TABLE " + t + "(x); CREATE TRIGGER g" + std::to_string(i) + " AFTER INSERT ON " +
                    t + " BEGIN INSERT INTO " + next + " VALUES (new.x); END;";
         },
         "CREATE TABLE t2000(x); INSERT INTO t0 VALUES (1)", "Error: too many levels of trigger recursion"},
        {"3,000 tables chained by ON DELETE CASCADE", 3000,
         [](int i) {
             const std::string t = "t" + std::to_string(i);
             return i == 0
                        ? std::string("CREATE TABLE t0(id INTEGER PRIMARY KEY); INSERT INTO t0 VALUES (1);")
                        : "CREATE TABLE " + t + "(id INTEGER PRIMARY KEY REFERENCES t" +
                              std::to_string(i - 1) + " ON DELETE CASCADE); INSERT INTO " + t +
                              " VALUES (1);";
         },
         "DELETE FROM t0", "Error: too many levels of trigger recursion"},
        {"5,000 nested views", 5000,
         [](int i) {
             return i == 0 ? std::string("CREATE VIEW v0 AS SELECT 1 AS x;")
                           : "CREATE VIEW v" + std::to_string(i) + " AS SELECT x FROM v" +
                                 std::to_string(i - 1) + ";";
         },
         "SELECT x FROM v4999", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Init(":memory:"), 1);
        for (int from = 0; from < c.depth; from += 500) {
            std::string batch;
            for (int i = from; i < from + 500 && i < c.depth; ++i) {
                batch += c.make(i) + "\n";
            }
            ASSERT_NE(Exec(batch), 0) << g_out.back();
        }
        if (!c.error.empty()) {
            EXPECT_EQ(Exec(c.run), 0);
            EXPECT_NE(std::find(g_out.begin(), g_out.end(), c.error), g_out.end()) << g_out.back();
        } else {
            EXPECT_NE(Exec(c.run), 0);
            EXPECT_EQ(Lines(g_out.end() - 2, g_out.end()), (Lines{"1", "(1 row)"}));
        }
        EXPECT_NE(Exec("SELECT 1 AS one"), 0) << "the session goes on";
        EXPECT_NE(KovDBMS_Stop(kMainWindow), 0);
    }
}

// What a user does with the Stop window, from another thread while the command runs.
enum StopWay { STOP_BUTTON_CLICK, STOP_WINDOW_CANCEL, STOP_ESC_TO_CONSOLE };

struct StopRun {
    StopWay way = STOP_BUTTON_CLICK;
    HWND owner = nullptr;
    bool found = false;
    std::string statement, progress, cost;
    DWORD askedAt = 0;
};

std::string ControlText(HWND parent, int id) {
    char text[512] = {};
    GetWindowTextA(GetDlgItem(parent, id), text, sizeof text);
    return text;
}

// The Stop window that the engine shows over this owner (other tests' processes show theirs on the
// same desktop).
HWND StopWindowOf(HWND owner) {
    for (HWND w = FindWindowExA(nullptr, nullptr, "KovDBMS_StopWindow", nullptr); w != nullptr;
         w = FindWindowExA(nullptr, w, "KovDBMS_StopWindow", nullptr)) {
        if (GetWindow(w, GW_OWNER) == owner) {
            return w;
        }
    }
    return nullptr;
}

DWORD WINAPI PressStop(LPVOID arg) {
    auto *run = static_cast<StopRun *>(arg);
    HWND stop = nullptr;
    for (int i = 0; i < 500 && stop == nullptr; ++i) {
        Sleep(20);
        stop = StopWindowOf(run->owner);
    }
    if (stop == nullptr) {
        return 0;
    }
    run->found = true;
    Sleep(300); // a renewal of the texts
    run->statement = ControlText(stop, 101);
    run->progress = ControlText(stop, 102);
    run->cost = ControlText(stop, 103);
    run->askedAt = GetTickCount();
    switch (run->way) {
    case STOP_BUTTON_CLICK:
        PostMessageA(GetDlgItem(stop, 104), BM_CLICK, 0, 0);
        break;
    case STOP_WINDOW_CANCEL:
        PostMessageA(stop, WM_COMMAND, IDCANCEL, 0);
        break;
    case STOP_ESC_TO_CONSOLE:
        PostMessageA(run->owner, WM_KEYDOWN, VK_ESCAPE, 1);
        break;
    }
    return 0;
}

// A command that runs for long shows the Stop window after half a second; stopping ends it at once,
// fails it and says what was stopped and what stays, or what was discarded.
TEST_F(SqliteEngine, StopWindowEndsALongCommand) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    const std::string endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
    const struct {
        const char *name;
        StopWay way;
        std::string before; // run first, succeeds
        std::string command;
        std::string cost;
        Lines tail;
        std::string side;
    } cases[] = {
        {"a click on Stop during a query",
         STOP_BUTTON_CLICK,
         "",
         "SELECT 1 AS one; " + endless + "SELECT count(*) FROM n; SELECT 2",
         "Stopping ends this statement; nothing is unsaved.",
         {"Error: interrupted", "Stopped: the statement did not finish.",
          "Stopped by the user: no change is unsaved."},
         "#2 stopped, 1 ran | 0 changed, # ms | saved"},
        {"the window's cancel during a query, changes unsaved",
         STOP_WINDOW_CANCEL,
         "CREATE TABLE t(x); INSERT INTO t VALUES (1)",
         endless + "SELECT max(i) FROM n",
         "Stopping keeps the unsaved changes; this statement only reads.",
         {"Error: interrupted", "Stopped: the statement did not finish.",
          "Stopped by the user: 2 statements' changes are unsaved (SAVE keeps them)."},
         "#1 stopped, 0 ran | 0 changed, # ms | unsaved changes"},
        {"Esc in the console during a write, changes unsaved",
         STOP_ESC_TO_CONSOLE,
         "CREATE TABLE t(x); INSERT INTO t VALUES (1)",
         "INSERT INTO t " + endless + "SELECT i FROM n",
         "Stopping discards the 2 unsaved statements' changes.",
         {"Error: interrupted", "Stopped: the statement did not finish and changed nothing.",
          "SQLite rolled back the unsaved changes: 2 statements' changes discarded.",
          "Stopped by the user: no change is unsaved."},
         "#1 stopped, 0 ran | 0 changed, # ms | saved"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(KovDBMS_Init(owner, OnOutput, OnSide, ":memory:"), 1);
        if (!c.before.empty()) {
            ASSERT_NE(KovDBMS_Exec(owner, c.before.c_str()), 0);
        }
        StopRun run;
        run.way = c.way;
        run.owner = owner;
        HANDLE helper = CreateThread(nullptr, 0, PressStop, &run, 0, nullptr);
        ASSERT_NE(helper, nullptr);
        g_out.clear();
        g_side.clear();
        const int result = KovDBMS_Exec(owner, c.command.c_str());
        const DWORD ended = GetTickCount();
        WaitForSingleObject(helper, INFINITE);
        CloseHandle(helper);
        EXPECT_EQ(result, 0);
        ASSERT_TRUE(run.found) << "no Stop window";
        EXPECT_LT(ended - run.askedAt, 1000u)
            << "the stop takes effect at once (well under 0.5 s when the machine is idle)";
        EXPECT_EQ(StopWindowOf(owner), nullptr) << "the window goes with the command";
        const std::string running =
            c.way == STOP_BUTTON_CLICK ? endless + "SELECT count(*) FROM n;" : c.command;
        EXPECT_EQ(run.statement, running);
        EXPECT_EQ(run.progress.substr(0, 12), "Running for ") << run.progress;
        EXPECT_EQ(run.cost, c.cost);
        ASSERT_GE(g_out.size(), c.tail.size());
        EXPECT_EQ(Lines(g_out.end() - static_cast<long>(c.tail.size()), g_out.end()), c.tail);
        ASSERT_EQ(g_side.size(), 3u);
        EXPECT_EQ(g_side[0] + " | " + NoTime(g_side[1]) + " | " + g_side[2], c.side);
        EXPECT_NE(KovDBMS_Exec(owner, "SELECT 1"), 0) << "the next command runs";
        EXPECT_NE(KovDBMS_Stop(owner), 0);
    }
    DestroyWindow(owner);
}

// Through the entry points in code page 1252: the echo line by line, SAVE on its own line after a
// statement without ';', and values that differ shown differently (a path as typed, NULL and 'NULL').
TEST_F(SqliteEngine, EchoSaveLinesAndValuesThroughTheEntryPoints) {
    NEEDS_CODE_PAGE_1252();
    ASSERT_EQ(Init(db_), 1);
    EXPECT_NE(Exec("CREATE TABLE p(path TEXT, n INTEGER);\n"
                   "INSERT INTO p VALUES ('C:\\new\\table', 1),\n"
                   "  ('NULL', NULL), ('K\xF6ln\t', 22)\n"
                   "SAVE -- now"),
              0);
    EXPECT_EQ(g_out,
              (Lines{"> CREATE TABLE p(path TEXT, n INTEGER);", "Done.",
                     "> INSERT INTO p VALUES ('C:\\new\\table', 1),", "    ('NULL', NULL), ('K\xF6ln ', 22)",
                     "3 rows changed.", "> SAVE", "Saved 2 statements' changes."}));
    EXPECT_EQ(side_, "3 ran, 0 rows shown | 3 changed, # ms | saved");
    EXPECT_NE(Exec("SELECT path, n FROM p ORDER BY rowid"), 0);
    EXPECT_EQ(g_out, (Lines{"> SELECT path, n FROM p ORDER BY rowid", "path" + std::string(13, ' ') + "n",
                            "------------  ----", "C:\\new\\table     1", "'NULL'        NULL",
                            "'K\xF6ln\\t'        22", "(3 rows)"}));
}

// An imported row that makes SQLite roll back the whole transaction loses the earlier unsaved work:
// said, counted so (the side pane says saved), and the next SAVE saves only what came after.
TEST_F(SqliteEngine, ImportThatMakesSqliteRollBackSaysWhatWasLost) {
    const struct {
        const char *what;
        const char *table;
        const char *error;
    } cases[] = {
        {"a column UNIQUE ON CONFLICT ROLLBACK", "CREATE TABLE u(a INTEGER UNIQUE ON CONFLICT ROLLBACK, b)",
         "UNIQUE constraint failed: u.a"},
        {"a trigger's RAISE(ROLLBACK)",
         "CREATE TABLE u(a INTEGER, b INTEGER); CREATE TRIGGER no2 BEFORE INSERT ON u WHEN new.b = 2 BEGIN "
         "SELECT RAISE(ROLLBACK, 'no b of 2'); END",
         "no b of 2"},
    };
    WriteBytes(dir_ + "\\rows.csv", "5,5\r\n1,2\r\n6,6\r\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(db_.c_str());
        ASSERT_EQ(Init(db_), 1);
        ASSERT_NE(Exec(std::string(c.table) + "; SAVE"), 0);
        ASSERT_NE(Exec("INSERT INTO u VALUES (1, 0); INSERT INTO u VALUES (9, 9)"), 0);
        EXPECT_EQ(Exec(".import " + dir_ + "\\rows.csv u"), 0);
        EXPECT_EQ(Lines(g_out.end() - 2, g_out.end()),
                  (Lines{"Error: cannot import into u: " + std::string(c.error) + " (" + dir_ +
                             "\\rows.csv line 2). Nothing was imported.",
                         "SQLite rolled back the unsaved changes: 2 statements' changes discarded."}));
        EXPECT_EQ(side_, "#1 failed, 0 ran | 0 changed, # ms | saved");
        ASSERT_NE(Exec("INSERT INTO u VALUES (30, 30)\nSAVE"), 0);
        EXPECT_EQ(g_out.back(), "Saved 1 statement's changes.");
        ASSERT_NE(Exec("SELECT count(*) AS n FROM u"), 0);
        EXPECT_EQ(g_out[3], "1");
        ASSERT_NE(Stop(), 0);
    }
}

// .import of a file many times the size of what it holds at once: a DELETE before it in the same
// command and the rows of the whole file stand together, and are saved together.
TEST_F(SqliteEngine, DeleteAndALargeImportInOneCommand) {
    const std::string csv = dir_ + "\\big.csv";
    constexpr int kRows = 2000000;
    {
        std::ofstream out(csv, std::ios::binary);
        std::string chunk = "skipped line\r\n";
        const std::string pad(80, 'x');
        for (int i = 1; i <= kRows; ++i) {
            chunk += std::to_string(i) + ",\"customer " + std::to_string(i) + ", " + pad + "\"\r\n";
            if (chunk.size() > (1 << 20) || i == kRows) {
                out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                chunk.clear();
            }
        }
    }
    ASSERT_EQ(Init(db_), 1);
    ASSERT_NE(Exec("CREATE TABLE orders(id INTEGER, who TEXT); INSERT INTO orders VALUES (-1, 'old'); SAVE"),
              0);
    ASSERT_NE(Exec("DELETE FROM orders;\n.import --skip 1 " + csv + " orders"), 0);
    EXPECT_EQ(g_out.back(), "Imported " + std::to_string(kRows) + " rows into orders from " + csv + ".");
    EXPECT_EQ(side_,
              "2 ran, 0 rows shown | " + std::to_string(kRows + 1) + " changed, # ms | unsaved changes");
    ASSERT_NE(Exec("SAVE"), 0);
    EXPECT_EQ(g_out.back(), "Saved 2 statements' changes.");
    ASSERT_NE(
        Exec("SELECT count(*) AS n, min(id) AS low, max(who) LIKE 'customer 999999,%' AS last FROM orders"),
        0);
    EXPECT_EQ(g_out[3], std::to_string(kRows) + "    1     1");
}

// The name of the table is taken as typed, a doubled quote standing for one.
TEST_F(SqliteEngine, ImportIntoAQuotedName) {
    WriteBytes(dir_ + "\\f.csv", "a\r\n1\r\n");
    ASSERT_EQ(Init(":memory:"), 1);
    ASSERT_NE(Exec(".import " + dir_ + "\\f.csv \"we\"\"ird\"\n.tables"), 0);
    EXPECT_EQ(Lines(g_out.end() - 2, g_out.end()), (Lines{"> .tables", "we\"ird"}));
}

// Stop during .import with earlier unsaved work: the Stop window says before what stopping costs,
// the output pane says after exactly what stays, and SAVE then saves that and nothing else.
TEST_F(SqliteEngine, StopDuringImportSaysWhatStays) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    const std::string csv = dir_ + "\\orders.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        std::string chunk = "id,who,what,amount\r\n";
        for (int i = 1; i <= 3000000; ++i) {
            chunk += std::to_string(i) + ",c" + std::to_string(i % 977) + ",p" + std::to_string(i % 131) +
                     "," + std::to_string(i % 1000) + "\r\n";
            if (chunk.size() > (1 << 20)) {
                out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                chunk.clear();
            }
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    ASSERT_EQ(KovDBMS_Init(owner, OnOutput, OnSide, db_.c_str()), 1);
    ASSERT_NE(KovDBMS_Exec(owner,
                           "CREATE TABLE orders(id, who, what, amount); CREATE INDEX o1 ON orders(who); "
                           "CREATE INDEX o2 ON orders(what); CREATE INDEX o3 ON orders(amount); CREATE "
                           "INDEX o4 ON orders(who, what); SAVE"),
              0);
    ASSERT_NE(KovDBMS_Exec(owner, "CREATE TABLE notes(n); INSERT INTO notes VALUES ('kept?')"), 0);
    StopRun run;
    run.owner = owner;
    HANDLE helper = CreateThread(nullptr, 0, PressStop, &run, 0, nullptr);
    ASSERT_NE(helper, nullptr);
    g_out.clear();
    g_side.clear();
    const std::string command = ".import --skip 1 " + csv + " orders";
    const int result = KovDBMS_Exec(owner, command.c_str());
    WaitForSingleObject(helper, INFINITE);
    CloseHandle(helper);
    ASSERT_TRUE(run.found) << "no Stop window";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(run.statement, command);
    EXPECT_EQ(run.cost, "Stopping discards the 2 unsaved statements' changes.");
    const auto stopped = std::find_if(g_out.begin(), g_out.end(), [](const std::string &line) {
        return line.rfind("Stopped: .import did not finish (it had come to line ", 0) == 0;
    });
    ASSERT_NE(stopped, g_out.end()) << "no line says that the import was stopped";
    EXPECT_NE(stopped->find(" of " + csv + "). Nothing was imported."), std::string::npos) << *stopped;
    // SQLite rolls the whole transaction back when the stop reaches an INSERT; a stop that comes
    // between two rows undoes the import alone. Either way the lines say which, and SAVE keeps that.
    const Lines after(stopped + 1, g_out.end());
    const bool lost = !after.empty() && after[0] == "SQLite rolled back the unsaved changes: 2 statements' "
                                                    "changes discarded.";
    EXPECT_EQ(after,
              lost ? (Lines{after[0], "Stopped by the user: no change is unsaved."})
                   : (Lines{"Stopped by the user: 2 statements' changes are unsaved (SAVE keeps them)."}));
    ASSERT_EQ(g_side.size(), 3u);
    EXPECT_EQ(NoTime(g_side[1]) + " | " + g_side[2],
              lost ? "0 changed, # ms | saved" : "0 changed, # ms | unsaved changes");
    g_out.clear();
    ASSERT_NE(KovDBMS_Exec(owner, "SAVE"), 0);
    EXPECT_EQ(g_out.back(), lost ? "Nothing to save." : "Saved 2 statements' changes.");
    g_out.clear();
    ASSERT_NE(KovDBMS_Exec(owner, "SELECT (SELECT count(*) FROM orders) AS o, (SELECT count(*) FROM "
                                  "sqlite_schema WHERE name = 'notes') AS notes"),
              0);
    EXPECT_EQ(g_out[3], lost ? "0      0" : "0      1");
    EXPECT_NE(KovDBMS_Stop(owner), 0);
    DestroyWindow(owner);
}

// What is refused is told as it is through the DLL's file system: a folder is a folder, the open
// file under another name (a hard link) is the open file; and what killed commands left unfinished
// beside the database is removed at start, and said.
TEST_F(SqliteEngine, TrueReasonsThroughTheEntryPoints) {
    WriteBytes(dir_ + "\\out.csv.kov-new", "half");
    WriteBytes(dir_ + "\\kept.csv", "whole");
    ASSERT_EQ(Init(db_), 1);
    EXPECT_EQ(g_out.back(), "Removed 1 file that commands killed before their end had left unfinished in " +
                                dir_ + ": out.csv.kov-new.");
    EXPECT_FALSE(Exists(dir_ + "\\out.csv.kov-new"));
    EXPECT_TRUE(Exists(dir_ + "\\kept.csv"));
    ASSERT_TRUE(CreateDirectoryA((dir_ + "\\folder").c_str(), nullptr));
    EXPECT_EQ(Exec(".import " + dir_ + "\\folder t"), 0);
    EXPECT_EQ(g_out.back(), "Error: cannot read " + dir_ + "\\folder: it is a folder.");
    ASSERT_NE(Exec("CREATE TABLE t(a); SAVE"), 0);
    ASSERT_TRUE(CreateHardLinkA((dir_ + "\\hard.db").c_str(), db_.c_str(), nullptr));
    EXPECT_EQ(Exec("ATTACH '" + dir_ + "\\hard.db' AS again"), 0);
    EXPECT_EQ(g_out.back(),
              "Error: this file is open already, as the database main: it cannot be attached a second time.");
    ASSERT_NE(Stop(), 0);
    DeleteFileA((dir_ + "\\hard.db").c_str());
}

} // namespace
