// Letters that the console's code page cannot hold, with the two stand-ins (Latin-1, and a double-byte
// one that holds CJK alone): nothing reaches the pane as another letter, every value shown reads back
// as the one stored, and bytes that are no characters of the code page are refused.
#include "core/echo.h"
#include "core/tests/stub_backend.h"

#include <gtest/gtest.h>

namespace {

using namespace kovtest;
using kovsql::CharSpelling;

// Encode of codecs.h takes the BMP; an emoji needs four bytes.
std::string Utf8Of(unsigned cp) {
    std::string r;
    if (cp < 0x10000) {
        Encode(cp, r);
    } else {
        r += static_cast<char>(0xF0 | (cp >> 18));
        r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return r;
}

// Reads SQLite's form of a shown value back: pieces '...' (a quote doubled), char(N, ...) and
// CAST(X'..' AS TEXT), joined by " || ". False for anything else.
bool ReadBack(const std::string &shown, std::string &text) {
    text.clear();
    std::size_t i = 0;
    while (i < shown.size()) {
        if (i > 0) {
            if (shown.compare(i, 4, " || ") != 0) {
                return false;
            }
            i += 4;
        }
        if (shown[i] == '\'') {
            for (++i;; ++i) {
                if (i >= shown.size()) {
                    return false;
                }
                if (shown[i] == '\'' && (i + 1 >= shown.size() || shown[i + 1] != '\'')) {
                    ++i;
                    break;
                }
                text += shown[i];
                i += shown[i] == '\'' ? 1 : 0;
            }
        } else if (shown.compare(i, 5, "char(") == 0) {
            i += 5;
            for (;;) {
                std::size_t used = 0;
                const unsigned long cp = std::stoul(shown.substr(i), &used);
                text += Utf8Of(static_cast<unsigned>(cp));
                i += used;
                if (shown.compare(i, 2, ", ") == 0) {
                    i += 2;
                } else if (shown.compare(i, 1, ")") == 0) {
                    ++i;
                    break;
                } else {
                    return false;
                }
            }
        } else if (shown.compare(i, 7, "CAST(X'") == 0) {
            const std::size_t end = shown.find("' AS TEXT)", i);
            if (end == std::string::npos) {
                return false;
            }
            for (std::size_t k = i + 7; k + 1 < end; k += 2) {
                text += static_cast<char>(std::stoi(shown.substr(k, 2), nullptr, 16));
            }
            i = end + 10;
        } else {
            return false;
        }
    }
    return true;
}

const std::string kGrin = Utf8Of(0x1F600); // 😀
const std::string kBeam = Utf8Of(0x1F601); // 😁
const std::string kLodz = "\xC5\x81\xC3\xB3"
                          "d\xC5\xBA";    // Łódź
const std::string kEast = "\xE6\x9D\xB1"; // 東, beyond the double-byte stand-in's CJK

TEST(CoreLetters, ValuesOutsideTheCodePageShowAsSqlThatReadsBack) {
    struct Case {
        const kovsql::Codec *codec;
        std::string value;
        std::string shown; // empty: only checked to read back
    } cases[] = {
        // Polish, Czech, Turkish, Greek, emoji, CJK against Latin-1: no look-alike (L, r, I) anywhere.
        {&kLatin1, kLodz,
         "'' || char(321) || '\xC3\xB3"
         "d' || char(378)"},
        {&kLatin1, "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87",
         "'' || char(321) || 'ukasz ' || char(379) || '\xC3\xB3' || char(322, 263)"},
        {&kLatin1, "Dvo\xC5\x99\xC3\xA1k", "'Dvo' || char(345) || '\xC3\xA1k'"},
        {&kLatin1, "\xC4\xB0stanbul", "'' || char(304) || 'stanbul'"},
        {&kLatin1, "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
         "'' || char(917, 955, 955, 940, 948, 945)"},
        {&kLatin1, "a" + kGrin, "'a' || char(128512)"},
        {&kLatin1, "a" + kBeam, "'a' || char(128513)"},
        {&kLatin1, "a??", "a??"},
        {&kLatin1, kKanaUtf8, "'' || char(12354, 12356, 12358)"},
        // A quote, a backslash and a tab beside such a letter: SQL's quoting alone, the tab by number.
        {&kLatin1, "O'" + kLodz + "\\\t",
         "'O''' || char(321) || '\xC3\xB3"
         "d' || char(378) || '\\' || char(9)"},
        // The double-byte stand-in holds kana and shows them as they are; the rest by number.
        {&kDbcs, kKanaUtf8, kKanaUtf8},
        {&kDbcs, kKanaUtf8 + kEast, "'" + kKanaUtf8 + "' || char(26481)"},
        {&kDbcs, "caf\xC3\xA9", "'caf' || char(233)"},
        {&kDbcs, "a" + kGrin, "'a' || char(128512)"},
        {&kDbcs, kLodz, ""},
        // Bytes that are not UTF-8 read back as the same bytes.
        {&kLatin1, "a\xFF", "'a' || CAST(X'FF' AS TEXT)"},
    };
    std::vector<std::string> seen;
    for (const Case &c : cases) {
        const std::string shown =
            kovsql::ShownText(c.value.data(), c.value.size(), 200, *c.codec, CharSpelling::SqliteChar);
        if (!c.shown.empty()) {
            EXPECT_EQ(shown, c.shown) << c.value;
        }
        // Every character of what is shown reaches the pane as itself.
        EXPECT_EQ(c.codec->toUtf8(c.codec->fromUtf8(shown)), shown) << c.value;
        std::string back = shown;
        if (shown != c.value) {
            ASSERT_TRUE(ReadBack(shown, back)) << shown;
        }
        EXPECT_EQ(back, c.value) << shown;
        if (c.codec == &kLatin1) {
            seen.push_back(shown);
        }
    }
    // Two different values never look alike.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());

    // A server's spelling, and a long value cut at a character of its SQL.
    EXPECT_EQ(kovsql::ShownText(kLodz.data(), kLodz.size(), 200, kLatin1, CharSpelling::ServerChr),
              "'' || chr(321) || '\xC3\xB3"
              "d' || chr(378)");
    std::string longValue;
    for (int k = 0; k < 40; ++k) {
        longValue += kLodz;
    }
    const std::string cut = kovsql::ShownText(longValue.data(), longValue.size(), kovsql::kValueCells,
                                              kLatin1, CharSpelling::SqliteChar);
    EXPECT_EQ(kLatin1.cells(cut), kovsql::kSqlFormTimes * kovsql::kValueCells);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
}

TEST(CoreLetters, NamesEchoesAndLinesNeverShowALookAlike) {
    EXPECT_EQ(kovsql::ShownName(kLodz, kLatin1, CharSpelling::SqliteChar), "'' || char(321) || '\xC3\xB3"
                                                                           "d' || char(378)");
    EXPECT_EQ(kovsql::ShownName("miasto", kLatin1, CharSpelling::SqliteChar), "miasto");
    EXPECT_EQ(kovsql::HeldLine("C:\\dane\\" + kLodz + ".db", kLatin1), "C:\\dane\\<U+0141>\xC3\xB3"
                                                                       "d<U+017A>.db");
    EXPECT_EQ(kovsql::HeldLine("a" + kGrin + "\xFF", kDbcs), "a<U+1F600><0xFF>");

    struct Case {
        std::string statement;
        std::string echo;
    } cases[] = {
        // A string by number, in parentheses, so that pasted back it is the same value; a name and a
        // comment, which SQL cannot write by number, as every line writes such a letter.
        {"INSERT INTO \"" + kLodz + "\" VALUES('" + kLodz + "', 'x') -- " + kGrin,
         "> INSERT INTO \"<U+0141>\xC3\xB3"
         "d<U+017A>\" VALUES(('' || char(321) || '\xC3\xB3"
         "d' || char(378)), 'x') "
         "-- <U+1F600>"},
        {"SELECT 'it''s " + kGrin + "'", "> SELECT ('it''s ' || char(128512))"},
        {"SELECT 'caf\xC3\xA9'", "> SELECT 'caf\xC3\xA9'"},
    };
    for (const Case &c : cases) {
        StubEngine e;
        kovsql::Echo(e.session, c.statement);
        ASSERT_EQ(e.out.size(), 1u);
        EXPECT_EQ(kLatin1.toUtf8(e.out[0]), c.echo);
    }
    // The mark under an error stands under the word it names in the echo as shown.
    StubEngine e;
    const std::string statement = "SELECT '" + kLodz + "', nosuch";
    kovsql::Echo(e.session, statement);
    kovsql::Caret(e.session, statement, static_cast<int>(statement.find("nosuch")), true);
    ASSERT_EQ(e.out.size(), 2u);
    EXPECT_EQ(e.out[1].find('^'), e.out[0].find("nosuch"));
}

TEST(CoreLetters, BytesThatAreNoCharactersOfTheCodePageAreRefused) {
    StubEngine e;
    e.session.panes.codec = kDbcs;
    EXPECT_FALSE(e.Run("INSERT INTO t VALUES('\xE9')")); // a lead byte without its trail byte
    EXPECT_TRUE(e.Db().journal.empty());
    ASSERT_FALSE(e.out.empty());
    EXPECT_EQ(
        e.out[0].rfind("Error: the command holds bytes that are no characters of the console's code page", 0),
        0u);
    EXPECT_EQ(e.Side(), "#1 failed, 0 ran | 0 changed, # ms | saved");
    EXPECT_TRUE(e.Run("SELECT '" + kKanaDbcs + "'"));
}

} // namespace
