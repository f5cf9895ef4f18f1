/*
 * Checks how a version packed into one int is written out, both as a version line and inside the
 * error message.
 */
#include "engine/version_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The last two digit pairs are the second and third parts and what remains is the first: 123456
// gives 12.34.56.
TEST(VersionText, LineOfVersionsThatPass) {
    const struct {
        int version;
        const char *line;
    } cases[] = {
        {41000, "KovAPI DBMS Version 4.10.00"},        {41001, "KovAPI DBMS Version 4.10.01"},
        {50000, "KovAPI DBMS Version 5.00.00"},        {123456, "KovAPI DBMS Version 12.34.56"},
        {INT_MAX, "KovAPI DBMS Version 214748.36.47"},
    };
    for (const auto &c : cases) {
        char line[VERSION_LINE_SIZE];
        FormatVersionLine(c.version, line);
        EXPECT_STREQ(line, c.line);
    }
    char longest[VERSION_LINE_SIZE];
    FormatVersionLine(INT_MAX, longest);
    // 20 characters of fixed text and the 12 of 214748.36.47 make 32.
    EXPECT_EQ(std::string(longest).size(), 32u);
}

// Division truncates toward zero, so each non-zero part of a negative number carries the sign:
// -41000 splits into -4, -10 and 0.
TEST(VersionText, ErrorNamesTheLibraryAndTheRequiredVersion) {
    const struct {
        int version;
        const char *shown;
    } cases[] = {
        {40999, "4.09.99"},           {0, "0.00.00"}, {-1, "0.00.-1"}, {-41000, "-4.-10.00"},
        {INT_MIN, "-214748.-36.-48"}, {1, "0.00.01"},
    };
    for (const auto &c : cases) {
        char text[VERSION_ERROR_SIZE];
        FormatVersionError(c.version, text);
        EXPECT_EQ(std::string(text),
                  std::string("Wrong dynamic link library\n\nThe DBMS engine from kovdbms.dll "
                              "version ") +
                      c.shown + "\n\nYou must use DBMS engine version 4.10.00 or later");
        // INT_MIN reaches this bound exactly, its 15 characters being the longest in the table.
        EXPECT_LE(std::string(text).size(), 135u);
    }
}

} // namespace
