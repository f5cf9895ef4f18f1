// Letters that the console's code page cannot hold, over a real SQLite database with the two
// stand-ins: SQLite itself reads every shown value back as the stored one, names and echoes of a UTF-8
// script show no look-alike, and its file names reach the file system as written.
#include "sqlite/tests/sqlite_test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>

namespace {

using namespace kovtest;

std::string Trimmed(std::string line) {
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> names;
    DIR *d = opendir(folder.c_str());
    while (dirent *entry = d != nullptr ? readdir(d) : nullptr) {
        if (entry->d_name[0] != '.') {
            names.push_back(entry->d_name);
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SqliteLetters, EveryShownValuePastedBackFindsTheStoredOne) {
    const std::vector<std::string> values = {
        "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87", // Polish
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA",                                        // Łódź
        "Dvo\xC5\x99\xC3\xA1k",                             // Czech
        "\xC4\xB0stanbul \xC4\xB1\xC5\x9F\xC4\xB1k",        // Turkish
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", // Greek
        "a\xF0\x9F\x98\x80",
        "a\xF0\x9F\x98\x81",
        "a??",                                   // emoji, and what they once looked like
        "\xE6\x9D\xB1\xE4\xBA\xAC " + kKanaUtf8, // CJK
        "it's \xC3\xA9t\xC3\xA9 \xE2\x82\xAC",   // a quote, Latin-1, the euro sign
    };
    for (const kovsql::Codec *codec : {&kLatin1, &kDbcs}) {
        Engine e(*codec);
        ASSERT_TRUE(e.Open(":memory:"));
        ASSERT_TRUE(e.Run("CREATE TABLE t(k INTEGER, v TEXT)"));
        for (std::size_t k = 0; k < values.size(); ++k) {
            ASSERT_TRUE(e.Run("INSERT INTO t VALUES(" + std::to_string(k) + ", CAST(X'" + Hex(values[k]) +
                              "' AS TEXT))"));
        }
        ASSERT_TRUE(e.Run("SELECT v FROM t ORDER BY k"));
        ASSERT_EQ(e.out.size(), values.size() + 4); // echo, header, rule, rows, count
        std::vector<std::string> shown;
        for (std::size_t k = 0; k < values.size(); ++k) {
            shown.push_back(Trimmed(e.out[3 + k]));
            // What the pane shows is all in the code page: converted back it is the same text.
            EXPECT_EQ(codec->fromUtf8(codec->toUtf8(shown[k])), shown[k]);
        }
        for (std::size_t k = 0; k < values.size(); ++k) {
            // Pasted into a command as typed, the shown value is the stored one again, byte for byte.
            const std::string pasted = shown[k].front() == '\'' ? shown[k] : "'" + shown[k] + "'";
            ASSERT_TRUE(e.Run("SELECT hex(" + pasted + ") = '" + Hex(values[k]) + "' AS same")) << shown[k];
            EXPECT_EQ(e.out[3], "   1") << shown[k];
        }
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
    }
}

TEST(SqliteLetters, Utf8ScriptKeepsItsNamesAndShowsThemWithoutLookAlikes) {
    const std::string lodz = "\xC5\x81\xC3\xB3"
                             "d\xC5\xBA";                        // Łódź
    const std::string zolc = "\xC5\xBB\xC3\xB3\xC5\x82\xC4\x87"; // Żółć
    const std::string lodzShown = "'' || char(321) || '\xC3\xB3"
                                  "d' || char(378)";
    Folder dir;
    WriteBytes(dir / "script.sql", "CREATE TABLE \"" + lodz + "\"(miasto TEXT DEFAULT '" + lodz +
                                       "');\n"
                                       "INSERT INTO \"" +
                                       lodz + "\" VALUES('" + lodz +
                                       "');\n"
                                       ".once " +
                                       dir / (lodz + ".csv") +
                                       "\n"
                                       "SELECT miasto AS \"" +
                                       zolc + "\" FROM \"" + lodz +
                                       "\";\n"
                                       "SELECT miasto AS \"" +
                                       zolc + "\" FROM \"" + lodz + "\";\n");
    Engine e;
    ASSERT_TRUE(e.Open(dir / "kov.db"));
    ASSERT_TRUE(e.Run(".read " + dir / "script.sql"));
    const Lines latin1 = [&] {
        Lines l;
        for (const std::string &line : e.out) {
            l.push_back(kLatin1.toUtf8(line));
        }
        return l;
    }();
    // The string by number, the name as every line writes such a letter; the header by number too.
    EXPECT_NE(std::find(latin1.begin(), latin1.end(),
                        "> INSERT INTO \"<U+0141>\xC3\xB3"
                        "d<U+017A>\" VALUES((" +
                            lodzShown + "));"),
              latin1.end());
    EXPECT_NE(std::find(latin1.begin(), latin1.end(), "'' || char(379) || '\xC3\xB3' || char(322, 263)"),
              latin1.end());
    EXPECT_NE(std::find(latin1.begin(), latin1.end(), lodzShown), latin1.end()); // the row
    // The file is named as the script names it, and holds the text as UTF-8.
    EXPECT_EQ(FilesIn(dir.path),
              (std::vector<std::string>{"kov.db", "kov.db-journal", "script.sql", lodz + ".csv"}));
    EXPECT_EQ(ReadBytes(dir / (lodz + ".csv")), zolc + "\r\n" + lodz + "\r\n");
    ASSERT_TRUE(e.Run(".tables"));
    EXPECT_EQ(e.out, (Lines{"> .tables", kLatin1.fromUtf8(lodzShown)}));
    ASSERT_TRUE(e.Run(".schema"));
    EXPECT_EQ(e.out, (Lines{"> .schema", "CREATE TABLE \"<U+0141>\xF3"
                                         "d<U+017A>\"(miasto TEXT DEFAULT (" +
                                             kLatin1.fromUtf8(lodzShown) + "));"}));
}

TEST(SqliteLetters, NameThatIsNoTextOpensNoFile) {
    Folder dir;
    Engine e;
    ASSERT_TRUE(e.Open(dir / "kov.db"));
    // L\xFF.db: a byte that is no UTF-8 character would reach the file system altered.
    EXPECT_FALSE(e.Run("ATTACH CAST(X'" + Hex(dir / "") + "4CFF2E6462' AS TEXT) AS other"));
    EXPECT_FALSE(e.Run("VACUUM INTO CAST(X'" + Hex(dir / "") + "4CFF2E6462' AS TEXT)"));
    EXPECT_EQ(FilesIn(dir.path), (std::vector<std::string>{"kov.db"}));
    // Bytes that are no characters of the code page never become a name either: the command is refused.
    Engine dbcs(kDbcs);
    ASSERT_TRUE(dbcs.Open(dir / "kov.db"));
    EXPECT_FALSE(dbcs.Run(".once " + dir / "a\xE9.csv"));
    EXPECT_EQ(dbcs.out.at(0).rfind("Error: the command holds bytes that are no characters", 0), 0u);
    EXPECT_EQ(FilesIn(dir.path), (std::vector<std::string>{"kov.db"}));
}

} // namespace
