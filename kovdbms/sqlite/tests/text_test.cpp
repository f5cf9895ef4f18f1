// The engine's core on the host. Text rules: the command-line tail, escapes and cuts.
#include "sqlite/tests/sqlite_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

// Blanks are trimmed, a pair of quotes around the whole is taken off, and blanks inside the pair
// are trimmed too. If nothing is left, the name is kov.db. A lone quote or one in the middle is
// part of the name.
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
        EXPECT_EQ(kovsql::DatabaseNameFromTail(c.tail), c.name) << (c.tail ? c.tail : "(null)");
    }
}

TEST(SqliteText, ValuesStayOneLineAndAreCutAtCharacters) {
    // The last backslash stays single here, unlike in the quoted values of a result table.
    EXPECT_EQ(kovsql::EscapeControls("a\tb\nc\r\x01\x7F\\"), "a\\tb\\nc\\r\\x01\\x7F\\");
    // The limit is in cells and includes the three dots. With a limit of 6, the letter a and one
    // kana take 1 + 2 cells beside them; a second kana would make 8.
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
        {&kLatin1, std::string(7, '\x80'), 6, "..."}, // bytes that are not UTF-8 are cut too
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kovsql::CutToCells(c.text, c.max, *c.codec), c.cut) << c.text << " in " << c.max;
    }
    const unsigned char bytes[] = {0x00, 0x1F, 0xAB, 0xFF};
    EXPECT_EQ(kovsql::BlobText(bytes, 4, 60), "X'001FABFF'");
    // X, two quotes and the dots take 6 of the 10 cells, which leaves four digits, or two bytes.
    EXPECT_EQ(kovsql::BlobText(bytes, 4, 10), "X'001F...'");
    EXPECT_EQ(kovsql::BlobText(bytes, 0, 10), "X''");
}

} // namespace
