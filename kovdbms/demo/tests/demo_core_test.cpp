// The demo engine's command language and saved form, as the console and the user see them.
#include "demo_core.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using kovdemo::Database;
using kovdemo::ParseDatabase;
using kovdemo::SerialiseDatabase;
using kovdemo::Session;

namespace {

using Lines = std::vector<std::string>;

// No file is opened under this name; it only shows up in answers such as "Saved 2 keys to
// data/test.db".
const char *const kPath = "data/test.db";

// A session on a database whose file is stored in `file`; SAVE fails with `saveError` when it is set.
struct Harness {
    // Bytes of the last save that succeeded; a failing save leaves them alone.
    std::string file;
    // Read at each save, so a test can set it after the harness is built.
    std::string saveError;
    // Counts attempts, failed ones included.
    int saves = 0;
    // Declared last, so the members its save function uses are built before it and destroyed after
    // it.
    Session session;

    // The save function holds this harness's address. A copied or moved harness would go on saving
    // into the first one, so the tests build each harness in place and keep it there.
    explicit Harness(Database db = {})
        : session(kPath, std::move(db), [this](const std::string &bytes) {
              ++saves;
              if (saveError.empty()) {
                  file = bytes;
              }
              return saveError;
          }) {}

    // Runs text and returns its result, collecting what was written.
    bool Run(const std::string &text, Lines &lines) {
        // The caller may reuse one vector; it then holds the answers of this run alone.
        lines.clear();
        return session.Run(text, [&lines](const std::string &line) { lines.push_back(line); });
    }

    // Drops the result of Run, so it suits tests where the lines themselves show whether the
    // commands worked.
    Lines Output(const std::string &text) {
        Lines lines;
        Run(text, lines);
        return lines;
    }
};

Database Sample() {
    return {{"a", "1"}, {"b", "two words"}};
}

// One row of the table: text is run in a single call on a fresh session, then the result, the
// lines written and the final status are compared. saveError comes last and has a default, so only
// a row about a failing save needs to give it.
struct CommandCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char *name;
    std::string text;
    bool ok;
    Lines lines;
    // Shows what a stopped run leaves behind. In StopsAtUnknown, SET c is kept and SET d is not
    // reached, so the status is "3 keys, unsaved changes": a failing line does not undo the lines
    // before it.
    std::string status;
    std::string saveError = "";
};

// Every case starts from {a = 1, b = two words}, saved.
const CommandCase kCommandCases[] = {
    // SET
    {"SetNewKey", "SET c 3\nGET c", true, {"OK", "3"}, "3 keys, unsaved changes"},
    {"SetReplaces", "SET a 9\nGET a", true, {"OK", "9"}, "2 keys, unsaved changes"},
    {"SetSameValueStaysSaved", "SET a 1", true, {"OK"}, "2 keys, saved"},
    {"SetValueIsRestOfLine", "SET k  x  y\t \nGET k", true, {"OK", "x  y\t "}, "3 keys, unsaved changes"},
    {"SetTabsSeparate", "SET\tk\t\tv\nGET\tk", true, {"OK", "v"}, "3 keys, unsaved changes"},
    {"SetHighBytes",
     "SET \xE9t\xE9 \xFC\x80 \xFF\nGET \xE9t\xE9",
     true,
     {"OK", "\xFC\x80 \xFF"},
     "3 keys, unsaved changes"},
    {"SetKeyOnly", "SET k", false, {"SET needs a key and a value"}, "2 keys, saved"},
    {"SetKeyAndBlanks", "SET k \t ", false, {"SET needs a key and a value"}, "2 keys, saved"},
    {"SetAlone", "SET", false, {"SET needs a key and a value"}, "2 keys, saved"},
    // GET
    {"Get", "GET b", true, {"two words"}, "2 keys, saved"},
    {"GetAfterLeadingBlanks", " \t GET a  ", true, {"1"}, "2 keys, saved"},
    {"GetMissing", "GET zz", false, {"No such key: zz"}, "2 keys, saved"},
    {"GetKeysKeepTheirCase", "GET A", false, {"No such key: A"}, "2 keys, saved"},
    {"GetAlone", "GET", false, {"GET needs exactly one key (keys have no blanks)"}, "2 keys, saved"},
    {"GetTwoWords",
     "GET two words",
     false,
     {"GET needs exactly one key (keys have no blanks)"},
     "2 keys, saved"},
    // DEL
    {"Del", "DEL a\nLIST", true, {"OK", "b = two words"}, "1 key, unsaved changes"},
    {"DelMissing", "DEL zz", false, {"No such key: zz"}, "2 keys, saved"},
    {"DelAlone", "DEL", false, {"DEL needs exactly one key (keys have no blanks)"}, "2 keys, saved"},
    {"DelTwoWords", "DEL a b", false, {"DEL needs exactly one key (keys have no blanks)"}, "2 keys, saved"},
    // LIST, COUNT, CLEAR
    {"List", "LIST", true, {"a = 1", "b = two words"}, "2 keys, saved"},
    {"ListInByteOrder",
     "SET \xE9 e\nSET B b\nSET _ u\nLIST",
     true,
     {"OK", "OK", "OK", "B = b", "_ = u", "a = 1", "b = two words", "\xE9 = e"},
     "5 keys, unsaved changes"},
    {"ListEmpty", "CLEAR\nLIST", true, {"Removed 2 keys", "(no keys)"}, "0 keys, unsaved changes"},
    {"ListWithArgument", "LIST a", false, {"LIST takes no arguments"}, "2 keys, saved"},
    {"Count", "COUNT", true, {"2 keys"}, "2 keys, saved"},
    {"CountOne", "DEL a\nCOUNT", true, {"OK", "1 key"}, "1 key, unsaved changes"},
    {"CountWithArgument", "COUNT a", false, {"COUNT takes no arguments"}, "2 keys, saved"},
    {"ClearWithArgument", "CLEAR all", false, {"CLEAR takes no arguments"}, "2 keys, saved"},
    {"ClearEmptyStaysSaved",
     "CLEAR\nSAVE\nCLEAR",
     true,
     {"Removed 2 keys", "Saved 0 keys to data/test.db", "Removed 0 keys"},
     "0 keys, saved"},
    // SAVE
    {"Save", "SET c 3\nSAVE", true, {"OK", "Saved 3 keys to data/test.db"}, "3 keys, saved"},
    {"SaveWithArgument", "SAVE now", false, {"SAVE takes no arguments"}, "2 keys, saved"},
    {"SaveFails",
     "SET c 3\nSAVE\nCOUNT",
     false,
     {"OK", "Could not save to data/test.db: disk full"},
     "3 keys, unsaved changes",
     "disk full"},
    {"HelpWithArgument", "HELP SET", false, {"HELP takes no arguments"}, "2 keys, saved"},
    // Unknown commands
    {"Unknown", "FOO", false, {"Unknown command: FOO (type HELP)"}, "2 keys, saved"},
    {"UnknownAsTyped", "frob x y", false, {"Unknown command: frob (type HELP)"}, "2 keys, saved"},
    {"KeywordIsWholeWord", "GETa", false, {"Unknown command: GETa (type HELP)"}, "2 keys, saved"},
    // Keywords in any case
    {"KeywordsAnyCase",
     "set c 3\nGeT c\ndEl a\nlist\nCount\nsave\nclear",
     true,
     {"OK", "3", "OK", "b = two words", "c = 3", "2 keys", "Saved 2 keys to data/test.db", "Removed 2 keys"},
     "0 keys, unsaved changes"},
    // Several lines
    {"Empty", "", true, {}, "2 keys, saved"},
    {"OnlyBlankLines", "\n \t\n\n\v\f\r\n", true, {}, "2 keys, saved"},
    {"BlankLinesSkipped", "\n\nGET a\n   \nGET b\n", true, {"1", "two words"}, "2 keys, saved"},
    {"StopsAtUnknown",
     "SET c 3\nBAD\nSET d 4\nCOUNT",
     false,
     {"OK", "Unknown command: BAD (type HELP)"},
     "3 keys, unsaved changes"},
    {"StopsAtMissingKey", "GET zz\nDEL a", false, {"No such key: zz"}, "2 keys, saved"},
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const CommandCase &c, std::ostream *os) {
    *os << c.name;
}

class CommandTest : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandTest, AnswersAndStatus) {
    const CommandCase &c = GetParam();
    Harness h(Sample());
    // Must be set before Run, because the save happens during it.
    h.saveError = c.saveError;
    Lines lines;
    // EXPECT rather than ASSERT, so a failing row reports its result, lines and status together.
    EXPECT_EQ(h.Run(c.text, lines), c.ok);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(h.session.Status(), c.status);
}

// The last argument names each test after its row instead of its index, so adding a row does not
// rename the others.
INSTANTIATE_TEST_SUITE_P(Commands, CommandTest, testing::ValuesIn(kCommandCases),
                         [](const testing::TestParamInfo<CommandCase> &info) { return info.param.name; });

TEST(Commands, HelpNamesEveryCommandOnALineOfItsOwn) {
    Harness h(Sample());
    Lines help;
    ASSERT_TRUE(h.Run("HELP", help));
    Lines firstWords;
    for (const std::string &line : help) {
        // For a line without a blank, find returns npos and substr takes the whole line.
        firstWords.push_back(line.substr(0, line.find(' ')));
    }
    // Compares the order too, so a new command needs its place in this list.
    EXPECT_EQ(firstWords, (Lines{"SET", "GET", "DEL", "LIST", "COUNT", "CLEAR", "SAVE", "HELP"}));
    EXPECT_EQ(h.Output("help"), help);
    EXPECT_EQ(h.session.Status(), "2 keys, saved");
}

TEST(Commands, ListCutsLongValuesShortButGetShowsThemWhole) {
    // Exactly at the limit, which must still be shown whole; an off-by-one in LIST would cut it.
    const std::string longest(kovdemo::kListValueLimit, 's');
    // Cut to its first 200 bytes, while the note gives the full length of 1000.
    const std::string tooLong(1000, 'x');
    Harness h({{"fits", longest}, {"long", tooLong}});
    EXPECT_EQ(h.Output("LIST"),
              (Lines{"fits = " + longest, "long = " + std::string(kovdemo::kListValueLimit, 'x') +
                                              "... (1000 bytes; GET shows all)"}));
    EXPECT_EQ(h.Output("GET long"), Lines{tooLong});
}

TEST(Commands, SaveWritesTheWholeDatabaseEachTime) {
    Harness h(Sample());
    ASSERT_EQ(h.Output("SAVE\nSAVE"),
              (Lines{"Saved 2 keys to data/test.db", "Saved 2 keys to data/test.db"}));
    // The second SAVE has no changes to save and still has to call the save function.
    EXPECT_EQ(h.saves, 2);
    EXPECT_EQ(h.file, SerialiseDatabase(Sample()));
}

// What one session saved, loaded into a new one.
Session Reopen(const std::string &file) {
    Database db;
    // ASSERT cannot be used in a function that returns a value, so a refused file is reported here
    // and the test goes on with an empty database.
    EXPECT_EQ(ParseDatabase(file, db), "");
    // There is no save function behind this session, so the tests run only GET, LIST and COUNT on
    // it.
    return Session(kPath, db, nullptr);
}

// Harness::Output for a session that has no harness, with the difference that the whole text must
// succeed.
Lines RunOn(Session &session, const std::string &text) {
    Lines lines;
    EXPECT_TRUE(session.Run(text, [&lines](const std::string &line) { lines.push_back(line); }));
    return lines;
}

TEST(RoundTrip, KeysAndValuesComeBackByteForByte) {
    // A MiB of every byte a command line can carry: all but NUL and LF.
    std::string big;
    // Adds one byte per turn and stops at exactly 1 MiB.
    for (std::size_t i = 0; big.size() < (1u << 20); ++i) {
        // Runs through 1 to 255 and starts again: i = 254 gives 255, i = 255 gives 1. NUL never
        // comes up.
        char c = static_cast<char>(1 + i % 255);
        // An LF would end the SET line early, so a tab takes its place.
        big += c == '\n' ? '\t' : c;
    }
    // The loop made this byte 1.
    big[0] = 'B'; // a value does not start with a blank
    const Lines sets = {
        "SET plain value",
        "SET \x80\xA0\xFF high\xE9\xFC\xFF bytes",
        "SET tabs in\tthe\t\tvalue\t",
        "SET blanks  around  ",
        "SET big " + big,
    };
    Harness h;
    for (const std::string &set : sets) {
        // Each SET is run by itself, so a failure points to one value.
        ASSERT_EQ(h.Output(set), Lines{"OK"});
    }
    ASSERT_EQ(h.Output("SAVE"), Lines{"Saved 5 keys to data/test.db"});

    Session reopened = Reopen(h.file);
    // Loading must not count as a change.
    EXPECT_EQ(reopened.Status(), "5 keys, saved");
    // In the "blanks" value the two blanks before "around" separated it from the key and are gone,
    // while the two after it belong to the value.
    EXPECT_EQ(RunOn(reopened, "GET plain\nGET \x80\xA0\xFF\nGET tabs\nGET blanks\nGET big"),
              (Lines{"value", "high\xE9\xFC\xFF bytes", "in\tthe\t\tvalue\t", "around  ", big}));
    // This also covers the shortened form of the big value.
    EXPECT_EQ(RunOn(reopened, "LIST"), h.Output("LIST"));
}

TEST(RoundTrip, EveryByteValueInKeysAndValues) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    // Stored without the command language, which cannot carry an LF, a NUL, an empty key or an
    // empty value.
    const Database db = {{all, all}, {"", "empty key"}, {"empty value", ""}, {"\n", std::string(3, '\0')}};
    // The old entry must be gone afterwards: loading replaces the contents and does not merge with
    // them.
    Database loaded = {{"left", "over"}};
    ASSERT_EQ(ParseDatabase(SerialiseDatabase(db), loaded), "");
    EXPECT_EQ(loaded, db);
}

TEST(RoundTrip, EmptyDatabase) {
    Harness h(Sample());
    ASSERT_EQ(h.Output("CLEAR\nSAVE"), (Lines{"Removed 2 keys", "Saved 0 keys to data/test.db"}));
    // A saved empty database is a file with a header and check sum, unlike a file of zero bytes,
    // which ParseDatabase refuses.
    Session reopened = Reopen(h.file);
    EXPECT_EQ(RunOn(reopened, "COUNT\nLIST"), (Lines{"0 keys", "(no keys)"}));
}

// Least significant byte first, whatever the machine's own order: 258 gives the bytes 02 01 00 00.
// The tests build numbers with it to check the serialiser's output independently.
std::string U32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        // The shift binds tighter than &, so this takes byte i of v.
        s += static_cast<char>(v >> (8 * i) & 0xFF);
    }
    return s;
}

// The saved form must not change under files users already have (FORMAT.md).
TEST(SavedForm, LayoutIsFixed) {
    EXPECT_EQ(kovdemo::Crc32("123456789", 9), 0xCBF43926u); // the CRC-32 check value
    // Eight bytes of magic, the format version, the record count, then for each record the key
    // length, key, value length and value. The keys are passed below as "bc", "a" but expected in
    // map order, "a" first.
    std::string expected = std::string("KOVDEMO\x1A", 8) + U32(1) + U32(2) + U32(1) + "a" + U32(1) + "1" +
                           U32(2) + "bc" + U32(0);
    // The check sum covers everything before it, magic included, and is stored last.
    expected += U32(kovdemo::Crc32(expected.data(), expected.size()));
    EXPECT_EQ(SerialiseDatabase({{"bc", ""}, {"a", "1"}}), expected);
    // An empty database is 8 bytes of magic plus version, count and check sum of 4 bytes each.
    EXPECT_EQ(SerialiseDatabase({}).size(), 20u);
}

// A file whose contents were changed, with the check sum made to match again: what a faulty writer
// (not a damaged disk) would leave.
std::string Resealed(std::string bytes) {
    // Takes off the old check sum, so bytes must hold at least four bytes.
    bytes.resize(bytes.size() - 4);
    return bytes + U32(kovdemo::Crc32(bytes.data(), bytes.size()));
}

std::string WithU32At(std::string bytes, std::size_t pos, std::uint32_t v) {
    // Overwrites four bytes in place, so the length and all later offsets stay the same. Without
    // the new check sum the parser would stop there and never reach the check being tested.
    bytes.replace(pos, 4, U32(v));
    return Resealed(bytes);
}

// The tests below rely on its layout. In byte order "k1" is the first record and "\xE9" with its
// 50-byte value the last; the whole form is 112 bytes. Changing these records means working out
// the offsets again.
const Database kDamageSample = {{"k1", "v1"}, {"key2", "value two"}, {"\xE9", std::string(50, 'z')}};

// A refused file leaves the database that was there before.
void ExpectRefused(const std::string &bytes, const std::string &because) {
    // Not empty, so that a parser which clears or partly fills db before refusing the bytes is
    // noticed.
    const Database before = {{"keep", "me"}};
    Database db = before;
    std::string error = ParseDatabase(bytes, db);
    // Looks for a part of the message, so the words around it may change.
    EXPECT_NE(error.find(because), std::string::npos) << "error: \"" << error << "\"";
    EXPECT_EQ(db, before);
}

TEST(DamagedFile, RefusedWhenCutShortAnywhere) {
    const std::string good = SerialiseDatabase(kDamageSample);
    for (std::size_t size = 0; size < good.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
        // Even a cut within the magic counts as damaged and not as a foreign file, because what is
        // left still matches the start of the magic.
        ExpectRefused(good.substr(0, size), size == 0 ? "empty" : "damaged");
    }
}

TEST(DamagedFile, RefusedWhenAnyByteIsChanged) {
    const std::string good = SerialiseDatabase(kDamageSample);
    for (std::size_t pos = 0; pos < good.size(); ++pos) {
        // Flips the lowest bit, the highest bit and all bits; none of the masks is zero, so the
        // byte really changes.
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE("byte " + std::to_string(pos) + " xor " + std::to_string(flip));
            std::string bad = good;
            bad[pos] = static_cast<char>(bad[pos] ^ flip);
            // Fixes the order of the checks: magic in bytes 0 to 7, version in 8 to 11, then the
            // check sum. A changed count or length is therefore reported as a wrong check sum, not
            // as a bad length.
            ExpectRefused(bad, pos < 8    ? "not a demo engine database"
                               : pos < 12 ? "format version"
                                          : "check sum");
        }
    }
    // With one byte more, the last four bytes are no longer the stored check sum.
    ExpectRefused(good + "x", "check sum");
}

TEST(DamagedFile, RefusedWhenLengthsDisagreeWithTheFile) {
    const std::string good = SerialiseDatabase(kDamageSample);
    // Magic and version take 12 bytes and the count 4, so the first key length is at 16. After it
    // come 4 bytes of length and the 2 of "k1", which puts the value length at 22.
    const std::size_t count = 12, firstKeyLength = 16, firstValueLength = 22;
    // The first key starts at 20 and the check sum takes the last 4 bytes, so 112 - 24 = 88 bytes
    // remain and a length of 89 is one too many. The cut record loses the check sum, its 50-byte
    // value and 2 bytes of the value length; "xxxx" fills the place that Resealed removes. In the
    // repeated-key case the first record ends at 28, so the second key is at 32.
    struct Case {
        const char *what;
        std::string bytes;
        const char *because;
    } cases[] = {
        {"huge key length", WithU32At(good, firstKeyLength, 0xFFFFFFF0u), "key length of 4294967280 bytes"},
        {"key length one past the end", WithU32At(good, firstKeyLength, good.size() - 24 + 1),
         "past the end"},
        {"huge value length", WithU32At(good, firstValueLength, 0x7FFFFFFFu), "value length of 2147483647"},
        {"huge record count", WithU32At(good, count, 0xFFFFFFFFu), "claims 4294967295 records"},
        {"one record too many", WithU32At(good, count, 4), "record 4"},
        {"one record too few", WithU32At(good, count, 2), "stray bytes"},
        {"record cut in its length", Resealed(good.substr(0, good.size() - 4 - 50 - 2) + "xxxx"),
         "record 3 is cut short"},
        {"repeated key", Resealed(SerialiseDatabase({{"k1", "v1"}, {"k2", "v2"}}).replace(32, 2, "k1")),
         "record 2 repeats a key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case carries a matching check sum, so the refusal has to come from the check of
        // counts, lengths or keys.
        ExpectRefused(c.bytes, c.because);
    }
}

TEST(DamagedFile, ForeignFilesAreNotDatabases) {
    // The version is at offset 8, right after the magic. The check sum matches, so the version is
    // the only reason to refuse the file.
    std::string newer = WithU32At(SerialiseDatabase(kDamageSample), 8, 2);
    // "K" and the bare magic agree with a real database as far as they go and count as damaged,
    // while the text file differs from the magic and counts as foreign.
    struct Case {
        const char *what;
        std::string bytes;
        const char *because;
    } cases[] = {
        {"empty file", "", "the file is empty"},
        {"text file", "SET a 1\nSET b 2\n", "not a demo engine database"},
        {"one byte", "K", "damaged"},
        {"magic alone", "KOVDEMO\x1A", "damaged"},
        {"newer format", newer, "the file has format version 2; this engine reads version 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(c.bytes, c.because);
    }
}

TEST(Startup, DatabaseNameFromTheCommandLineTail) {
    // Quotes are dropped only as a pair: a lone opening quote stays in the name. Blanks inside the
    // pair go too, so a pair holding nothing but blanks gives the default name.
    struct Case {
        const char *tail;
        const char *path;
    } cases[] = {
        {nullptr, "kov.db"},
        {"", "kov.db"},
        {" \t ", "kov.db"},
        {"\"\"", "kov.db"},
        {"  \"  \"  ", "kov.db"},
        {"\" q.db \"", "q.db"},
        {"data.db", "data.db"},
        {"  data.db \t", "data.db"},
        {"\"C:\\My Data\\d b.db\"", "C:\\My Data\\d b.db"},
        {" \"q.db\" ", "q.db"},
        {"\"half.db", "\"half.db"},
        {"two words.db", "two words.db"},
        {"\xE9t\xE9.db", "\xE9t\xE9.db"},
    };
    for (const Case &c : cases) {
        // Names the null case in words, since there is no text to show for it.
        SCOPED_TRACE(c.tail == nullptr ? "(null)" : c.tail);
        EXPECT_EQ(kovdemo::DatabasePathFromTail(c.tail), c.path);
    }
}

TEST(Startup, VersionAndStartLine) {
    // A lower bound, not the exact number: 41000 stands for 4.10.00.
    EXPECT_GE(kovdemo::kVersionNumber, 41000);
    EXPECT_EQ(kovdemo::VersionText(41200), "4.12.00");
    // 100203 is 10 * 10000 + 2 * 100 + 3: the major part may have two digits, and the others are
    // filled up with a zero.
    EXPECT_EQ(kovdemo::VersionText(100203), "10.02.03");
    // The version is written out here and in the line for one key, so both texts have to follow
    // when the version in the start line changes.
    EXPECT_EQ(kovdemo::StartLine("C:\\data\\kov.db", 3),
              "Demo engine 4.12.00: database C:\\data\\kov.db, 3 keys");
    EXPECT_EQ(kovdemo::StartLine("kov.db", 1), "Demo engine 4.12.00: database kov.db, 1 key");
}

} // namespace
