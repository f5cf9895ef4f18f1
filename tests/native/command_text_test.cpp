/*
 * Checks the in-place removal of carriage returns, through a helper that supplies a terminated
 * buffer, and the byte classification that decides whether a text is blank.
 */
#include "console/command_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Strip(std::string s) {
    // The NUL joins the string so that its move can be checked, but the length passed leaves it
    // out: "a\rb" goes in as 3 bytes, 2 comes back, and s[2] must be NUL.
    s.push_back('\0');
    const std::size_t n = RemoveCarriageReturns(&s[0], s.size() - 1);
    EXPECT_EQ(s[n], '\0') << "the terminating NUL moves with the text";
    return s.substr(0, n);
}

// 0x8D is CR with the high bit set and must stay.
TEST(CarriageReturns, RemovedInPlaceAndEverythingElseKept) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"first\r\nsecond\r\n", "first\nsecond\n"},
        {"a\rb", "ab"},
        {"\r\r\r", ""},
        {"no carriage return", "no carriage return"},
        {"\r", ""},
        {"", ""},
        {"\n\n", "\n\n"},
        {"x\r\r\ny", "x\ny"},
        {"\x80\xA0\xFF\r\n\x8D", "\x80\xA0\xFF\n\x8D"},
        {" lead and trail \r\n", " lead and trail \n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Strip(c.in), c.out) << "input of " << c.in.size() << " bytes";
    }
}

TEST(BlankText, OnlyTheSixWhiteSpaceBytesAreBlank) {
    const struct {
        std::string text;
        bool blank;
    } cases[] = {
        {"", true},      {"\t", true},    {"\n", true},       {"\v", true},
        {"\f", true},    {"\r", true},    {" ", true},        {" \t\r\n\v\f  \r\n", true},
        {"\xA0", false}, {"\x85", false}, {"\x01", false},    {"\x1F", false},
        {"\x08", false}, {"\x0E", false}, {"   x   ", false}, {"\r\n\r\n.", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsBlankText(c.text.data(), c.text.size()), c.blank)
            << "text of " << c.text.size() << " bytes";
    }
}

TEST(BlankText, EveryByteValueClassified) {
    // An int counter can reach 256 and end the loop; an unsigned char would wrap from 255 to 0.
    for (int b = 0; b < 256; ++b) {
        const bool white = b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D || b == 0x20;
        EXPECT_EQ(IsWhiteSpaceByte(static_cast<unsigned char>(b)), white) << "byte " << b;
    }
}

} // namespace
