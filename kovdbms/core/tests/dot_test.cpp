// The engine's core over the stub back end: dot commands, their one tokenizer, their dispatch over the
// core's table and the open back end's, and .help made from those tables alone.
#include "core/tests/stub_backend.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace kovtest;

// Quotes of either kind may open in the middle of a word and are dropped from it, so a"b c"d
// becomes the one word ab cd. A doubled quote inside stands for one quote, an empty pair still
// gives an empty word, and backslashes stay as typed.
TEST(CoreDot, OneTokenizerHonoursQuotes) {
    struct Case {
        std::string line;
        bool ok;
        Lines words;
    } cases[] = {
        {".once out.csv", true, {".once", "out.csv"}},
        {".import \"my data.csv\" t", true, {".import", "my data.csv", "t"}},
        {".open 'C:\\My Files\\a.db'", true, {".open", "C:\\My Files\\a.db"}},
        {".nullvalue \"\"", true, {".nullvalue", ""}},
        {".x a\"b c\"d", true, {".x", "ab cd"}},
        {".import f.csv \"we\"\"ird\"", true, {".import", "f.csv", "we\"ird"}},
        {".schema 'it''s'", true, {".schema", "it's"}},
        {".once \"open", false, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> words;
        std::string why;
        EXPECT_EQ(kovsql::SplitDotLine(c.line, words, why), c.ok) << c.line;
        // The words are compared only after a success; what a failed split leaves in them is not
        // pinned down here.
        if (c.ok) {
            EXPECT_EQ(words, c.words) << c.line;
        } else {
            // This text fits the one failing case, which leaves a double quote open. The reason
            // names the quote concerned, so a case with an open ' needs its own text, as .tables
            // 'x shows in the next test.
            EXPECT_EQ(why, "a \" is not closed");
        }
    }
}

TEST(CoreDot, TheCoreAndTheBackEndDispatchFromTheirTables) {
    struct Case {
        const char *command;
        bool ok;
        Lines out;
    } cases[] = {
        {".schema \"My Table\"", true, {"> .schema \"My Table\"", "My Table"}},
        {".indexes a_b", true, {"> .indexes a_b", "a_b"}},
        {".tables", true, {"> .tables", "all"}},
        {".stubbed 'x y' z", true, {"> .stubbed 'x y' z", "stub command [.stubbed][x y][z]"}},
        {".schema a b", false, {"> .schema a b", "Error: .schema takes at most one name: .schema [NAME]"}},
        {".stubbed a b c",
         false,
         {"> .stubbed a b c", "Error: .stubbed takes at most two words: .stubbed [A [B]]"}},
        {".read", false, {"> .read", "Error: .read takes one file: .read FILE"}},
        {".nothing", false, {"> .nothing", "Error: unknown command .nothing (.help lists the commands)"}},
        {".tables 'x", false, {"> .tables 'x", "Error: .tables: a ' is not closed."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // A new engine for each case keeps the session one command leaves behind from reaching the
        // next.
        StubEngine e;
        EXPECT_EQ(e.Run(c.command), c.ok);
        // The whole pane is compared, echo first, so a stray extra line fails as well as a wrong
        // one.
        EXPECT_EQ(e.out, c.out);
    }
}

// What each command tells the Stop window: whether it may change the open database.
TEST(CoreDot, TheStopWindowIsToldWhichCommandsWrite) {
    StubEngine e;
    std::vector<std::pair<std::string, bool>> told;
    e.session.command.starts = [&told](const std::string &line, bool writes, int) {
        told.push_back({line, writes});
    };
    // One Run holds three commands, one to a line, and the callback must come once for each, in
    // order, with the line as typed and without the echo's "> ".
    e.Run(".stubbed\n.tables\n.mode csv");
    EXPECT_EQ(told, (std::vector<std::pair<std::string, bool>>{
                        {".stubbed", true}, {".tables", false}, {".mode csv", false}}));
}

TEST(CoreDot, HelpListsTheCommandsOfTheOpenDatabaseOnly) {
    StubEngine e;
    ASSERT_TRUE(e.Run(".help"));
    // rfind from position 0 matches only at the start of a line, so a command merely mentioned in
    // another's description does not count as listed.
    const auto listed = [&e](const std::string &start) {
        return std::any_of(e.out.begin(), e.out.end(),
                           [&start](const std::string &line) { return line.rfind(start, 0) == 0; });
    };
    for (const char *name :
         {".tables [PATTERN]", ".schema [NAME]", ".rows [N]", ".mode MODE", ".read FILE",
          ".once [--bom] FILE", ".open FILE", ".help ", ".stubbed [A [B]]", ".import FILE TABLE"}) {
        EXPECT_TRUE(listed(name)) << name;
    }
    // .exit is left out of the list although it runs, as the next test shows.
    for (const char *name : {".dump", ".backup", ".recover", ".exit"}) {
        EXPECT_FALSE(listed(name)) << name;
    }
    // The note on values comes in one piece, at the end.
    const auto values = std::find_if(e.out.begin(), e.out.end(),
                                     [](const std::string &line) { return line.rfind("Values: ", 0) == 0; });
    ASSERT_NE(values, e.out.end());
    // Four lines from "Values: " to the end, that one included: a line added to the note or
    // printed after it changes the count.
    EXPECT_EQ(e.out.end() - values, 4);
}

TEST(CoreDot, QuitSaysWhatTheCloseWillDo) {
    StubEngine e;
    ASSERT_TRUE(e.Run(".quit"));
    EXPECT_EQ(e.out.back(),
              "KovAPI closes with File > Exit; unsaved changes are then offered for saving first "
              "(AutoSave=1 in kov.ini saves them without asking).");
    // The same engine now answers differently, so the closing text follows the database's state
    // when the command runs.
    e.Db().temporary = true;
    ASSERT_TRUE(e.Run(".exit"));
    EXPECT_EQ(e.out.back(),
              "KovAPI closes with File > Exit; the database is in memory and ends with the session.");
}

} // namespace
