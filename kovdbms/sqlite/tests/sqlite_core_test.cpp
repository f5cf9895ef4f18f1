// The SQLite engine's core on the host, with two stand-ins for the console's code page: Latin-1
// (one byte a character) and a double-byte one in which CJK characters take two bytes, so two cells.
#include "sqlite_core.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Code points of a UTF-8 text; a broken sequence gives U+FFFD.
std::vector<unsigned> Decode(const std::string &s) {
    std::vector<unsigned> cps;
    // The loop header has no step, because a character takes one to four bytes and the body moves
    // `i` itself.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // `n` is how many bytes follow the lead byte: 0xE3 matches the 0xE0 pattern and gives 2. A
        // byte that cannot start a character gives -1.
        int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // A character that runs past the end of the text counts as broken. For n == 0 the bound is
        // raised by one, so a plain byte at the very end passes. Just one byte is skipped, and
        // decoding starts afresh at the next.
        if (n < 0 || i + static_cast<std::size_t>(n) >= s.size() + (n == 0 ? 1 : 0)) {
            cps.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the payload of the lead byte: five bits for n = 1, four for 2, three for
        // 3. For E3 81 82 that is 3, then 0xC1, then 0x3042.
        unsigned cp = n == 0 ? c : c & (0x3Fu >> n);
        for (int k = 1; k <= n; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        }
        cps.push_back(cp);
        i += static_cast<std::size_t>(n) + 1;
    }
    return cps;
}

// Appends to `out`, so callers can build a text in one string. It writes at most three bytes,
// which is enough up to U+FFFF; the callers pass Latin-1 bytes or characters of the double-byte
// range, which ends at U+4F7F.
void Encode(unsigned cp, std::string &out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00E9 becomes C3 A9: the upper bits 3 go into the lead byte, the lower six bits 0x29
        // into the next.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// In Latin-1 the byte is the code point. The cast to unsigned char matters where char is signed:
// 0xE9 would otherwise turn into a huge number.
std::string Latin1ToUtf8(const std::string &s) {
    std::string r;
    for (char c : s) {
        Encode(static_cast<unsigned char>(c), r);
    }
    return r;
}

// This direction loses text: whatever lies above U+00FF, and the U+FFFD of a broken sequence,
// comes out as a question mark. The result has one byte for each decoded character.
std::string Utf8ToLatin1(const std::string &s) {
    std::string r;
    for (unsigned cp : Decode(s)) {
        r += cp < 0x100 ? static_cast<char>(cp) : '?';
    }
    return r;
}

// One byte fills one cell, so the length after conversion is the width: an é is two bytes in UTF-8
// but counts as 1.
std::size_t Latin1Cells(const std::string &s) {
    return Utf8ToLatin1(s).size();
}

// The double-byte stand-in: U+3000.. as lead 0x81..0xFE with a trail byte 0x40..0x7F.
constexpr unsigned kDbcsFirst = 0x3000;
// 126 lead bytes times 64 trail bytes give 8064 characters, so the last one is U+4F7F.
constexpr unsigned kDbcsLast = kDbcsFirst + 0x7E * 0x40 - 1;

// ASCII passes through, a valid pair gives one character, and anything else gives a question mark.
// After a lead byte without a proper trail byte, the next byte is read on its own.
std::string DbcsToUtf8(const std::string &s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            r += static_cast<char>(c);
        } else if (c >= 0x81 && c <= 0xFE && i + 1 < s.size() &&
                   static_cast<unsigned char>(s[i + 1]) >= 0x40 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x7F) {
            // For 82 42 this is 0x3000 + 1 * 0x40 + 2 = 0x3042.
            Encode(kDbcsFirst + (c - 0x81u) * 0x40 + (static_cast<unsigned char>(s[i + 1]) - 0x40u), r);
            // The trail byte must be stepped over, since its range lies within ASCII: 0x42 would
            // otherwise appear again as a "B".
            ++i;
        } else {
            r += '?';
        }
    }
    return r;
}

// The inverse of DbcsToUtf8 for ASCII and the double-byte range. Characters outside both, such as
// é, become a question mark.
std::string Utf8ToDbcs(const std::string &s) {
    std::string r;
    for (unsigned cp : Decode(s)) {
        if (cp < 0x80) {
            r += static_cast<char>(cp);
        } else if (cp >= kDbcsFirst && cp <= kDbcsLast) {
            // Quotient and remainder undo the sum above: 0x3042 is 0x42 past the start, which
            // gives lead 0x81 + 1 and trail 0x40 + 2.
            r += static_cast<char>(0x81 + (cp - kDbcsFirst) / 0x40);
            r += static_cast<char>(0x40 + (cp - kDbcsFirst) % 0x40);
        } else {
            r += '?';
        }
    }
    return r;
}

// A double-byte character takes two bytes and two cells, so here too the converted length is the
// width. Three kana give 6, not the 9 of their UTF-8 bytes.
std::size_t DbcsCells(const std::string &s) {
    return Utf8ToDbcs(s).size();
}

// The functions stand in the order to UTF-8, from UTF-8, width in cells. The width function takes
// UTF-8, not text in the code page.
const kovsql::Codec kLatin1{Latin1ToUtf8, Utf8ToLatin1, Latin1Cells};
const kovsql::Codec kDbcs{DbcsToUtf8, Utf8ToDbcs, DbcsCells};

// "あいう" in UTF-8 and in the double-byte stand-in.
const std::string kKanaUtf8 = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86";
// The pairs stand for U+3042, U+3044 and U+3046, six bytes and so six cells.
const std::string kKanaDbcs = "\x82\x42\x82\x44\x82\x46";

// The time in a status line, which varies, as "#".
std::string NoTime(const std::string &line) {
    return std::regex_replace(line, std::regex("[0-9]+ ms"), "# ms");
}

// A session whose two panes are collected as lines for the tests to compare. The callbacks hold
// `this`, so an Engine must stay where it was built: a copy would go on writing into the panes of
// the first one.
struct Engine {
    kovsql::Session session;
    Lines out;
    Lines side;

    explicit Engine(const kovsql::Codec &codec = kLatin1) {
        session.codec = codec;
        session.out = [this](const std::string &line) { out.push_back(line); };
        session.side = [this](const std::string &line) { side.push_back(NoTime(line)); };
    }
    ~Engine() {
        // Closing may still write a line about discarded changes. That works here because the
        // panes are destroyed after this body has run. Some tests close the session themselves, so
        // this can be a second close.
        kovsql::CloseDatabase(session);
    }
    // The reason for a failure is dropped here; a test that checks it calls OpenDatabase itself.
    bool Open(const std::string &name) {
        std::string why;
        return kovsql::OpenDatabase(session, name, name, why);
    }
    // Runs a command with fresh panes.
    bool Run(const std::string &command) {
        out.clear();
        side.clear();
        return kovsql::RunCommand(session, command);
    }
    // The three status lines, joined by " | ".
    std::string Side() const {
        // With any other number of lines the text cannot equal an expected status, and the failed
        // comparison then shows how many there were.
        return side.size() == 3 ? side[0] + " | " + side[1] + " | " + side[2]
                                : "(" + std::to_string(side.size()) + " side lines)";
    }
};

// Provides a path at which no file exists yet, and removes what a test leaves there.
struct TempFile {
    std::string path;
    TempFile() {
        // This must be a writable array, because mkstemp puts the unique name in place of the X's.
        char name[] = "/tmp/kovsql-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        path = name;
        // mkstemp has created an empty file. It is removed so that the first open starts from a
        // path without a file.
        std::remove(path.c_str());
    }
    ~TempFile() {
        std::remove(path.c_str());
        // SQLite keeps its rollback journal beside the database under this name.
        std::remove((path + "-journal").c_str());
    }
};

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening truncates the file, so nothing of a longer earlier content remains. The stream is a
// temporary, so it is closed before the function returns and the bytes can be read by the next
// open.
void WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Blanks around the name go first, then one enclosing pair of quotes, then the blanks inside it.
// If nothing is left, the default name is used. A single quote mark, or one in the middle, is part
// of the name.
TEST(SqliteText, DatabaseNameFromTail) {
    struct Case {
        const char *tail;
        const char *name;
    } cases[] = {
        {nullptr, "kov.db"},
        {"", "kov.db"},
        {" \t ", "kov.db"},
        {"shop.db", "shop.db"},
        {"  C:\\data\\shop.db  ", "C:\\data\\shop.db"},
        {"\"C:\\my data\\shop.db\"", "C:\\my data\\shop.db"},
        {" \" spaced.db \" ", "spaced.db"},
        {"\"\"", "kov.db"},
        {"\"", "\""},
        {":memory:", ":memory:"},
        {"a\"b.db", "a\"b.db"},
    };
    for (const Case &c : cases) {
        // A null pointer must not be streamed into the message, so the first case is named in
        // words.
        EXPECT_EQ(kovsql::DatabaseNameFromTail(c.tail), c.name) << (c.tail ? c.tail : "(null)");
    }
}

TEST(SqliteText, ValuesStayOneLineAndAreCutAtCharacters) {
    // Control characters, 0x7F included, become visible escapes, while the backslash itself stays
    // single.
    EXPECT_EQ(kovsql::EscapeControls("a\tb\nc\r\x01\x7F\\"), "a\\tb\\nc\\r\\x01\\x7F\\");
    // The limit includes the three dots. "abcdefg" in 6 cells keeps three letters, but "abcdef"
    // fits and stays whole. A wide character is kept or dropped as one: for "a" and three kana in
    // 6 cells, 1 + 2 + 3 leaves room for one kana.
    struct Case {
        const kovsql::Codec *codec;
        std::string text;
        std::size_t max;
        std::string cut;
    } cases[] = {
        {&kLatin1, "abcdef", 6, "abcdef"},
        {&kLatin1, "abcdefg", 6, "abc..."},
        {&kLatin1, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}, // 4 cells
        {&kLatin1, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9..."},
        {&kDbcs, kKanaUtf8, 6, kKanaUtf8},         // 6 cells
        {&kDbcs, kKanaUtf8, 5, "\xE3\x81\x82..."}, // 2 + 3
        {&kDbcs, kKanaUtf8, 4, "..."},             // no kana fits beside the mark
        {&kDbcs, "a" + kKanaUtf8, 6, "a\xE3\x81\x82..."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kovsql::CutToCells(c.text, c.max, *c.codec), c.cut) << c.text << " in " << c.max;
    }
    // The limit covers the X, the quotes and the dots as well: with 10 cells, six go to these and
    // four digits, two bytes, remain.
    const unsigned char bytes[] = {0x00, 0x1F, 0xAB, 0xFF};
    EXPECT_EQ(kovsql::BlobText(bytes, 4, 60), "X'001FABFF'");
    EXPECT_EQ(kovsql::BlobText(bytes, 4, 10), "X'001F...'");
    EXPECT_EQ(kovsql::BlobText(bytes, 0, 10), "X''");
}

TEST(SqliteTable, ResultIsATableWithWidthsNumbersAndNull) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run("CREATE TABLE t(id INTEGER, name TEXT, price REAL, data BLOB);\n"
                      "INSERT INTO t VALUES (1, 'pear', 2.5, x'00ff'), (22, 'caf\xE9', NULL, NULL),"
                      " (333, 'two' || char(10) || 'lines' || char(9) || 'tab', -1, zeroblob(40))"));
    ASSERT_TRUE(e.Run("SELECT id, name, price, data FROM t ORDER BY id"));
    // Numbers stand at the right of their column, text and NULL at the left. The name column is 15
    // wide because the width is taken after escaping, where the line feed and the tab take two
    // cells each. The 40 zero bytes would need 83 cells and are cut to 60: 2 + 54 digits + 4.
    EXPECT_EQ(e.out,
              (Lines{
                  "> SELECT id, name, price, data FROM t ORDER BY id",
                  " id  name             price  data",
                  "---  ---------------  -----  ------------------------------------------------------------",
                  "  1  pear               2.5  X'00FF'",
                  " 22  caf\xE9             NULL   NULL",
                  "333  two\\nlines\\ttab   -1.0  X'" + std::string(54, '0') + "...'",
                  "(3 rows)",
              }));
    // The SELECT changed nothing, but the rows inserted by the earlier Run are still unsaved, and
    // the state belongs to the session.
    EXPECT_EQ(e.Side(), "1 ran, 3 rows shown | 0 changed, # ms | unsaved changes");
    ASSERT_TRUE(e.Run("SELECT 1 WHERE 0"));
    EXPECT_EQ(e.out, (Lines{"> SELECT 1 WHERE 0", "1", "-", "(0 rows)"}));
}

TEST(SqliteTable, WidthsCountCellsOfTheCodePage) {
    struct Case {
        const kovsql::Codec *codec;
        std::string typed; // the value as typed in the code page
        std::string shown; // its column, padded
    } cases[] = {
        {&kLatin1, "\xE9t\xE9", "\xE9t\xE9  x"}, // 3 cells
        {&kDbcs, kKanaDbcs, kKanaDbcs + "  x"},  // 6 cells
        {&kDbcs, "\xE9", "?  x"},                // a byte the stand-in cannot read
    };
    for (const Case &c : cases) {
        Engine e(*c.codec);
        ASSERT_TRUE(e.Open(":memory:"));
        ASSERT_TRUE(e.Run("SELECT '" + c.typed + "' AS v, 'x' AS w UNION ALL SELECT 'a', 'x'"));
        ASSERT_EQ(e.out.size(), 6u);
        // The expected width comes from the same codec. For the unreadable byte it is 1, the width
        // of the question mark, so the second row gets no padding.
        const std::size_t width = c.codec->cells(c.codec->toUtf8(c.typed));
        EXPECT_EQ(e.out[2], std::string(width, '-') + "  -");
        EXPECT_EQ(e.out[3], c.shown);
        EXPECT_EQ(e.out[4], "a" + std::string(width - 1, ' ') + "  x");
    }
}

TEST(SqliteTable, TextRoundTripsThroughTheDatabaseAsUtf8) {
    Engine e(kDbcs);
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run("CREATE TABLE " + kKanaDbcs + "(v TEXT); INSERT INTO " + kKanaDbcs + " VALUES('" +
                      kKanaDbcs + "')"));
    ASSERT_TRUE(e.Run("SELECT v, hex(v) AS h, length(v) AS n FROM " + kKanaDbcs));
    // hex() shows what is stored: nine bytes of UTF-8 rather than the six that were typed, and
    // length() counts three characters.
    EXPECT_EQ(e.out[3], kKanaDbcs + "  E38182E38184E38186  3");
    ASSERT_TRUE(e.Run(".tables"));
    EXPECT_EQ(e.out, (Lines{"> .tables", kKanaDbcs}));
}

// Huge values, a huge command and bytes that are not UTF-8 give short lines, never a crash.
TEST(SqliteTable, HugeAndStrangeValuesStayShortLines) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    // The precision in '%.*c' repeats the letter, so the text is two million characters long. The
    // second value holds broken UTF-8, a zero byte and a line feed.
    ASSERT_TRUE(e.Run("SELECT printf('%.*c', 2000000, 'x') AS big, CAST(x'C3FF000A41' AS TEXT) AS odd,"
                      " zeroblob(1000000) AS b, length(printf('%.*c', 2000000, 'x')) AS n"));
    ASSERT_EQ(e.out.size(), 5u);
    // 57 letters and three dots fill the 60 cells of the column, and two blanks separate it from
    // the next.
    EXPECT_EQ(e.out[3].substr(0, 62), std::string(57, 'x') + "...  ");
    // Both escapes appear, so the text was not cut off at its zero byte.
    EXPECT_NE(e.out[3].find("\\x00\\n"), std::string::npos) << e.out[3];
    EXPECT_EQ(e.out[3].substr(e.out[3].size() - 7), "2000000");
    for (const std::string &line : e.out) {
        // Four columns of at most kValueCells each, with some room for the gaps. The echo has to
        // stay below this too.
        EXPECT_LT(line.size(), 4 * kovsql::kValueCells + 20);
    }
    const std::string command = "SELECT '" + std::string(1 << 20, 'y') + "' AS v";
    ASSERT_TRUE(e.Run(command));
    // The "> " in front does not count towards the limit. The eleven cells taken off are the eight
    // of "SELECT '" and the three dots.
    EXPECT_EQ(e.out[0], "> SELECT '" + std::string(kovsql::kEchoCells - 11, 'y') + "...");
    std::string many;
    for (int i = 0; i < 5000; ++i) {
        many += "SELECT " + std::to_string(i) + ";\n";
    }
    ASSERT_TRUE(e.Run(many));
    // Five lines for each statement: echo, header, rule, row and count.
    EXPECT_EQ(e.out.size(), 5000u * 5);
    EXPECT_EQ(e.out.back(), "(1 row)");
    EXPECT_EQ(e.Side().substr(0, 23), "5000 ran, 5000 rows sho");
}

TEST(SqliteSplit, StatementsAreSplitAsSqliteParsesThem) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    // Semicolons inside the trigger body, the comment and the string must not end a statement, and
    // the second of the two in a row is an empty statement that leaves no trace. The .rows line
    // has no semicolon and ends with its line.
    ASSERT_TRUE(e.Run("CREATE TABLE t(a);\n"
                      "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n  SELECT 1; SELECT 2;\nEND;\n"
                      "-- a comment; with a semicolon\n"
                      "INSERT INTO t VALUES ('x;y'), (NULL IS NULL)  ;;\n"
                      "  /* another */ SELECT a\n  FROM t;\n"
                      ".rows 5\n"
                      "SELECT count(*) AS n FROM t"));
    // A leading comment is echoed with the statement that follows it, and line breaks turn into
    // blanks so that an echo stays one line.
    EXPECT_EQ(e.out, (Lines{
                         "> CREATE TABLE t(a);",
                         "Done.",
                         "> CREATE TRIGGER tr AFTER INSERT ON t BEGIN   SELECT 1; SELECT 2; END;",
                         "Done.",
                         "> -- a comment; with a semicolon INSERT INTO t VALUES ('x;y'), (NULL IS NULL)  ;",
                         "2 rows changed.",
                         "> /* another */ SELECT a   FROM t;",
                         "a",
                         "---",
                         "x;y",
                         "  1",
                         "(2 rows)",
                         "> .rows 5",
                         "A statement shows at most 5 rows.",
                         "> SELECT count(*) AS n FROM t",
                         "n",
                         "-",
                         "2",
                         "(1 row)",
                     }));
    // The six are five SQL statements and .rows. The rows add up over the whole command, 2 + 1.
    // The SELECTs inside the trigger add no rows.
    EXPECT_EQ(e.Side(), "6 ran, 3 rows shown | 2 changed, # ms | unsaved changes");
}

TEST(SqliteSplit, OnlyACommentOrSemicolonsRunsNothing) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    // A command without a statement succeeds, echoes nothing and opens no transaction.
    EXPECT_TRUE(e.Run("-- nothing here\n ; ;"));
    EXPECT_EQ(e.out, Lines{});
    EXPECT_EQ(e.Side(), "0 ran, 0 rows shown | 0 changed, # ms | saved");
}

// Commands in order with what the output pane shows after the last one and the side pane's state.
TEST(SqliteTransactions, SaveRollbackBeginAndSavepoints) {
    struct Step {
        const char *command;
        bool ok;
        Lines last;        // the output pane's last lines
        const char *state; // how the status line ends
    };
    // The numbers in the answers count changing statements, not rows. ROLLBACK TO does not lower
    // them: in the savepoint case two inserts are still counted though one was undone. "unsaved
    // changes" means that a transaction is open, so it also appears after a bare BEGIN or a DELETE
    // that hit no row.
    struct Case {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"a change opens the transaction; SAVE ends it",
         {{"INSERT INTO t VALUES(1)", true, {"1 row changed."}, "unsaved changes"},
          {"SELECT count(*) FROM t", true, {"(1 row)"}, "unsaved changes"},
          {"save",
           true,
           {"> SAVE", "Saved 1 statement's changes (the database is in memory: it ends with the session)."},
           "saved"},
          {"SAVE;", true, {"Nothing to save."}, "saved"}}},
        {"ROLLBACK discards what is not saved",
         {{"INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)", true, {"1 row changed."}, "unsaved changes"},
          {"ROLLBACK", true, {"Rolled back: 2 statements' changes discarded."}, "saved"},
          {"SELECT count(*) AS n FROM t", true, {"0", "(1 row)"}, "saved"},
          {"ROLLBACK TRANSACTION", true, {"Nothing to roll back."}, "saved"}}},
        {"COMMIT and END act as SAVE",
         {{"INSERT INTO t VALUES(1); COMMIT",
           true,
           {"Saved 1 statement's changes (the database is in memory: it ends with the session)."},
           "saved"},
          {"UPDATE t SET a = 2; END TRANSACTION;",
           true,
           {"Saved 1 statement's changes (the database is in memory: it ends with the session)."},
           "saved"},
          {"COMMIT", true, {"Nothing to save."}, "saved"}}},
        {"BEGIN while a transaction is open changes nothing",
         {{"INSERT INTO t VALUES(1)", true, {"1 row changed."}, "unsaved changes"},
          {"BEGIN",
           true,
           {"A transaction is already open (changes since the last SAVE): BEGIN changes nothing."},
           "unsaved changes"},
          {"BEGIN IMMEDIATE; SAVE",
           true,
           {"Saved 1 statement's changes (the database is in memory: it ends with the session)."},
           "saved"},
          {"BEGIN", true, {"Done."}, "unsaved changes"},
          {"ROLLBACK", true, {"Rolled back: 0 statements' changes discarded."}, "saved"}}},
        {"savepoints work inside the transaction; RELEASE does not save",
         {{"SAVEPOINT a; INSERT INTO t VALUES(1); SAVEPOINT b; INSERT INTO t VALUES(2); ROLLBACK TO b",
           true,
           {"Done."},
           "unsaved changes"},
          {"RELEASE a", true, {"Done."}, "unsaved changes"},
          {"SELECT group_concat(a) AS v FROM t", true, {"1", "(1 row)"}, "unsaved changes"},
          {"ROLLBACK", true, {"Rolled back: 2 statements' changes discarded."}, "saved"}}},
        {"a statement that cannot run in a transaction says to save first",
         {{"INSERT INTO t VALUES(1)", true, {"1 row changed."}, "unsaved changes"},
          {"VACUUM",
           false,
           {"Error: cannot VACUUM from within a transaction",
            "This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first."},
           "unsaved changes"},
          {"SAVE; VACUUM", true, {"> VACUUM", "Done."}, "saved"}}},
        {"the journal mode changes outside a transaction, else SAVE comes first",
         {{"PRAGMA journal_mode = TRUNCATE", true, {"memory", "(1 row)"}, "saved"},
          {"INSERT INTO t VALUES(1); VACUUM",
           false,
           {"This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first."},
           "unsaved changes"}}},
        {"a change that changes no row leaves nothing to save",
         {{"DELETE FROM t", true, {"0 rows changed."}, "unsaved changes"},
          {"SAVE",
           true,
           {"Saved 0 statements' changes (the database is in memory: it ends with the session)."},
           "saved"}}},
        {"a failed first change leaves no transaction behind",
         {{"INSERT INTO t VALUES(1, 2)",
           false,
           {"Error: table t has 1 columns but 2 values were supplied"},
           "saved"},
          {"INSERT INTO nowhere VALUES(1)", false, {"Error: no such table: nowhere"}, "saved"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cases do not affect each other, as each has its own database in memory. The steps within
        // a case share it, so an open transaction carries over.
        Engine e;
        ASSERT_TRUE(e.Open(":memory:"));
        // Without this SAVE the CREATE would itself be unsaved and would raise the counts in the
        // first answers.
        ASSERT_TRUE(e.Run("CREATE TABLE t(a UNIQUE); SAVE"));
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.command);
            EXPECT_EQ(e.Run(step.command), step.ok);
            // Stepping back further than the start of the lines would be undefined, so a short
            // output has to end the test here.
            ASSERT_GE(e.out.size(), step.last.size());
            EXPECT_EQ(Lines(e.out.end() - static_cast<long>(step.last.size()), e.out.end()), step.last);
            const std::string side = e.Side();
            // The state is the text after the last separator.
            EXPECT_EQ(side.substr(side.rfind(" | ") + 3), step.state) << side;
        }
    }
}

TEST(SqliteTransactions, SavedChangesLastAndUnsavedOnesAreDiscardedAtStop) {
    TempFile file;
    {
        Engine e;
        ASSERT_TRUE(e.Open(file.path));
        ASSERT_TRUE(e.Run("CREATE TABLE t(a); INSERT INTO t VALUES('kept'); SAVE"));
        // Both statements are left unsaved on purpose; the message at closing must count them.
        ASSERT_TRUE(e.Run("INSERT INTO t VALUES('lost'); UPDATE t SET a = 'changed'"));
        e.out.clear();
        // Discarding changes is no failure: closing still returns true.
        EXPECT_TRUE(kovsql::CloseDatabase(e.session));
        EXPECT_EQ(e.out, Lines{"Stopped: 2 statements' changes not saved and discarded."});
    }
    Engine e;
    ASSERT_TRUE(e.Open(file.path));
    e.out.clear();
    kovsql::WriteStartLines(e.session);
    // The version macro joins the neighbouring literals at compile time, so the expectation
    // follows the SQLite header in use. The one table shows that the saved CREATE reached the
    // file.
    EXPECT_EQ(e.out[0], "SQLite " SQLITE_VERSION ", database " + file.path + ": 1 table");
    ASSERT_TRUE(e.Run("SELECT a FROM t"));
    EXPECT_EQ(e.out, (Lines{"> SELECT a FROM t", "a", "----", "kept", "(1 row)"}));
    e.out.clear();
    EXPECT_TRUE(kovsql::CloseDatabase(e.session));
    EXPECT_EQ(e.out, Lines{}); // nothing unsaved: nothing said
}

TEST(SqliteRows, RowLimitCountsTheRest) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    // The recursion ends at 5, so the total is known and can be stated exactly.
    const char *query =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) SELECT i FROM n";
    ASSERT_TRUE(e.Run(".rows"));
    EXPECT_EQ(e.out.back(), "A statement shows at most 1000 rows.");
    ASSERT_TRUE(e.Run(std::string(".rows 2\n") + query));
    // Header, rule, two rows and the count make up the last five lines; the echoes and the answer
    // to .rows come before them.
    EXPECT_EQ(Lines(e.out.end() - 5, e.out.end()),
              (Lines{"i", "-", "1", "2", "(2 rows shown of 5; .rows sets how many are shown)"}));
    EXPECT_EQ(e.Side(), "2 ran, 2 rows shown | 0 changed, # ms | saved");
    ASSERT_TRUE(e.Run(std::string(".rows 0\n") + query));
    EXPECT_EQ(e.out[1], "Every row of a statement is shown.");
    EXPECT_EQ(e.out.back(), "(5 rows)");
    for (const char *bad : {".rows -1", ".rows x", ".rows 5x", ".rows 1 2", ".rows 99999999999"}) {
        EXPECT_FALSE(e.Run(bad)) << bad;
    }
    // The limit is still the 0 set above, so the refused commands left it alone.
    ASSERT_TRUE(e.Run(".rows"));
    EXPECT_EQ(e.out.back(), "Every row of a statement is shown.");
}

// A query without end neither floods the pane nor hangs the console.
TEST(SqliteRows, RunawayQueriesAreBounded) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    e.session.countSeconds = 0.2;
    // The counting limit is the shorter one. The first query therefore ends at 0.2 s by giving up
    // its count and succeeds, while the aggregate, which yields no row to count, runs into this
    // limit and fails.
    e.session.statementSeconds = 0.5;
    const std::string endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
    ASSERT_TRUE(e.Run(".rows 3\n" + endless + "SELECT i FROM n"));
    EXPECT_TRUE(
        std::regex_match(e.out.back(), std::regex("\\(3 rows shown; more than [0-9]+ more not shown: .rows "
                                                  "sets how many are shown\\)")))
        << e.out.back();
    EXPECT_FALSE(e.Run(endless + "SELECT count(*) FROM n"));
    EXPECT_EQ(Lines(e.out.end() - 2, e.out.end()),
              (Lines{"Error: interrupted", "The statement ran longer than 0 s and was stopped."}));
}

TEST(SqliteErrors, MessageStatementAndWhere) {
    // The caret is placed in cells of the echo, including its "> ". For the two é, `nope` starts
    // at cell 13 of the statement, so 15 blanks come first; the three kana take six cells and move
    // it to 19. A failed constraint or an incomplete statement has no caret. "SAVE now" is not
    // taken for the SAVE command, so SQLite parses it and reports the error.
    struct Case {
        const kovsql::Codec *codec;
        std::string command;
        Lines out;
        const char *side;
    } cases[] = {
        {&kLatin1,
         "SELECT 1;\nSELEC 2;\nSELECT 3",
         {"> SELECT 1;", "1", "-", "1", "(1 row)", "> SELEC 2;", "  ^",
          "Error: near \"SELEC\": syntax error"},
         "#2 failed, 1 ran | 0 changed, # ms | saved"},
        {&kLatin1,
         "SELECT nope\n  FROM (SELECT 1 AS a)",
         {"> SELECT nope   FROM (SELECT 1 AS a)", "         ^", "Error: no such column: nope"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
        {&kLatin1,
         "SELECT '\xE9\xE9', nope",
         {"> SELECT '\xE9\xE9', nope", "               ^", "Error: no such column: nope"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
        {&kDbcs,
         "SELECT '" + kKanaDbcs + "', nope",
         {"> SELECT '" + kKanaDbcs + "', nope", "                   ^", "Error: no such column: nope"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
        {&kLatin1,
         "CREATE TABLE u(a UNIQUE); INSERT INTO u VALUES(1); INSERT INTO u VALUES(1); SELECT 4",
         {"> INSERT INTO u VALUES(1);", "Error: UNIQUE constraint failed: u.a"},
         "#3 failed, 2 ran | 1 changed, # ms | unsaved changes"},
        {&kLatin1,
         "SELECT (1",
         {"> SELECT (1", "Error: incomplete input"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
        {&kLatin1,
         ".frobnicate",
         {"> .frobnicate", "Error: unknown command .frobnicate (.help lists the commands)"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
        {&kLatin1,
         "SAVE now",
         {"> SAVE now", "  ^", "Error: near \"SAVE\": syntax error"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        Engine e(*c.codec);
        ASSERT_TRUE(e.Open(":memory:"));
        EXPECT_FALSE(e.Run(c.command));
        ASSERT_GE(e.out.size(), c.out.size());
        EXPECT_EQ(Lines(e.out.end() - static_cast<long>(c.out.size()), e.out.end()), c.out);
        // The number is the failed statement's place in the command, and those after it do not
        // run. Changes made before the failure stay, unsaved, as the UNIQUE case shows.
        EXPECT_EQ(e.Side(), c.side);
    }
}

TEST(SqliteErrors, AnotherHolderOfTheDatabaseGivesDatabaseIsLocked) {
    TempFile file;
    // Two sessions on one path are two connections, so SQLite's file locks work between them
    // although the test has one thread.
    Engine holder;
    ASSERT_TRUE(holder.Open(file.path));
    ASSERT_TRUE(holder.Run("CREATE TABLE t(a); SAVE; INSERT INTO t VALUES(1)")); // holds the write lock
    Engine e;
    ASSERT_TRUE(e.Open(file.path));
    EXPECT_FALSE(e.Run("INSERT INTO t VALUES(2)"));
    EXPECT_EQ(e.out.back(), "Error: database is locked");
    // The refused insert must not leave a transaction open in the second session.
    EXPECT_EQ(e.Side().substr(e.Side().rfind(" | ") + 3), "saved");
    ASSERT_TRUE(holder.Run("SAVE"));
    // BEGIN alone takes no lock; the SELECT takes a shared one, and the open transaction keeps it
    // after the query has ended.
    ASSERT_TRUE(e.Run("BEGIN; SELECT count(*) FROM t")); // now a reader holds it
    // The insert itself succeeds beside a reader. Writing it to the file needs the file
    // exclusively, so it is the SAVE that fails, and the transaction stays open for another try.
    EXPECT_FALSE(holder.Run("INSERT INTO t VALUES(3); SAVE"));
    EXPECT_EQ(
        Lines(holder.out.end() - 2, holder.out.end()),
        (Lines{"Error: database is locked", "Not saved: the changes are still unsaved; SAVE again later."}));
    // Ending the reader's transaction frees its lock, and the same SAVE then goes through without
    // repeating the insert.
    ASSERT_TRUE(e.Run("ROLLBACK"));
    ASSERT_TRUE(holder.Run("SAVE"));
    EXPECT_EQ(holder.out.back(), "Saved 1 statement's changes.");
}

TEST(SqliteDot, HelpTablesSchemaIndexes) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run(".tables\n.schema\n.indexes"));
    EXPECT_EQ(e.out,
              (Lines{"> .tables", "(no tables)", "> .schema", "(no tables)", "> .indexes", "(no indexes)"}));
    ASSERT_TRUE(e.Run("CREATE TABLE b(x);\nCREATE TABLE a(\n  y INTEGER\n);\nCREATE INDEX a_y ON a(y);\n"
                      "CREATE VIEW v AS SELECT 1;"));
    // The argument is a pattern, in which a% matches a name that starts with "a". The index a_y is
    // not listed by it, because .tables shows tables and views.
    ASSERT_TRUE(e.Run(".tables\n.tables a%\n.schema a\n.indexes b\n.indexes"));
    // Names come sorted, not in the order of creation. Unlike an echo, .schema keeps the line
    // breaks of the statement, and it adds the table's indexes.
    EXPECT_EQ(e.out, (Lines{"> .tables", "a", "b", "v", "> .tables a%", "a", "> .schema a", "CREATE TABLE a(",
                            "  y INTEGER", ");", "CREATE INDEX a_y ON a(y);", "> .indexes b", "(no indexes)",
                            "> .indexes", "a_y"}));
    ASSERT_TRUE(e.Run(".help"));
    EXPECT_GT(e.out.size(), 5u);
    ASSERT_TRUE(e.Run(".quit"));
    // rfind with position 0 can match at the start only, so this checks how the line begins.
    EXPECT_EQ(e.out.back().rfind("KovAPI closes with File > Exit", 0), 0u);
    EXPECT_FALSE(e.Run(".schema a b"));
}

TEST(SqliteOpen, ForeignEmptyAndDamagedFiles) {
    TempFile file;
    // A database with two tables and enough rows for a page of its own.
    {
        Engine e;
        ASSERT_TRUE(e.Open(file.path));
        ASSERT_TRUE(
            e.Run("CREATE TABLE t(a); CREATE TABLE u(b);"
                  "INSERT INTO t SELECT randomblob(200) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                  "SELECT i+1 FROM n WHERE i < 100) SELECT i FROM n); SAVE"));
    }
    const std::string good = ReadBytes(file.path);
    // More than two default pages are needed, so that the page overwritten below is neither the
    // header page nor the root of `u`, but one filled by the rows of `t`.
    ASSERT_GT(good.size(), 8192u);
    std::string badHeader = good;
    badHeader[0] = 'X';
    std::string badLastPage = good;
    // Only the end of the file is changed. The header stays valid, so the damage is found when the
    // rows are read.
    for (std::size_t i = good.size() - 4096; i < good.size(); ++i) {
        badLastPage[i] = '\x55';
    }
    struct Case {
        const char *what;
        std::string bytes;
        bool opens;
        const char *why;
    } cases[] = {
        {"a text file", "name;price\r\npear;2\r\n", false, "file is not a database"},
        {"a damaged header", badHeader, false, "file is not a database"},
        {"empty: an empty database", "", true, ""},
        {"a damaged data page: opens, then says so", badLastPage, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(file.path, c.bytes);
        Engine e;
        std::string why;
        // Called directly instead of through Engine::Open, because the reason is compared as well.
        EXPECT_EQ(kovsql::OpenDatabase(e.session, file.path, file.path, why), c.opens);
        EXPECT_EQ(why, c.why);
        if (c.opens) {
            EXPECT_FALSE(e.Run("SELECT max(length(a)) FROM t"));
            EXPECT_EQ(e.out.back(), c.bytes.empty() ? "Error: no such table: t"
                                                    : "Error: database disk image is malformed");
            // The session is closed before the bytes are compared, so a write made while closing
            // would be noticed too.
            kovsql::CloseDatabase(e.session);
        }
        // Neither a refused open nor a failed query may alter the file, and an empty file must
        // stay empty.
        EXPECT_EQ(ReadBytes(file.path), c.bytes);
    }
}

} // namespace
