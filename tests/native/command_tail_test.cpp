#include "app/command_tail.h"

#include <gtest/gtest.h>

#include <string>

namespace {

LeadByteTable SingleByte() {
    return LeadByteTable{};
}

// Code page 932 (Shift JIS): lead bytes 0x81..0x9F and 0xE0..0xFC.
LeadByteTable ShiftJis() {
    LeadByteTable t{};
    for (int b = 0x81; b <= 0x9F; ++b) {
        t.lead[b] = true;
    }
    for (int b = 0xE0; b <= 0xFC; ++b) {
        t.lead[b] = true;
    }
    return t;
}

struct TailCase {
    const char *cmdLine;
    const char *tail;
};

void ExpectTails(const TailCase *begin, const TailCase *end, const LeadByteTable &table) {
    for (const TailCase *c = begin; c != end; ++c) {
        const char *tail = CommandLineTail(c->cmdLine, table);
        ASSERT_NE(tail, nullptr);
        EXPECT_EQ(std::string(tail), c->tail) << "command line [" << c->cmdLine << "]";
        // The tail is a position inside the command line, never a copy.
        EXPECT_GE(tail, c->cmdLine);
        EXPECT_LE(tail, c->cmdLine + std::string(c->cmdLine).size());
    }
}

TEST(CommandLineTail, SingleByteCodePage) {
    const TailCase cases[] = {
        {"\"C:\\Program Files\\kovapi.exe\"  x", "x"},
        {"\"C:\\Program Files\\kovapi.exe\"x", "x"},
        {"\"C:\\Program Files\\kovapi.exe x y", ""},
        {"kovapi.exe\tx", "x"},
        {"kovapi.exe x  y ", "x  y "},
        {"kovapi.exe", ""},
        {"", ""},
        {"\"\"", ""},
        {"\"\" db", "db"},
        {"kovapi.exe \x01\x02\x1F\r\n db", "db"},
        {"kov\x80\xFF\"api.exe\" tail", "tail"},
        {"kovapi.exe \xA0x", "\xA0x"},
        {"kovapi.exe   ", ""},
        {"\"a b\"   \"quoted tail\" more", "\"quoted tail\" more"},
        {"kovapi.exe \"unbalanced", "\"unbalanced"},
    };
    ExpectTails(std::begin(cases), std::end(cases), SingleByte());
}

TEST(CommandLineTail, DoubleByteCodePageLeadBytesTakeTheirTrailByte) {
    const TailCase cases[] = {
        // 0x95 0x22 is one character: the quote behind the lead byte does not close the name.
        {"\"\x95\"name\" tail", "tail"},
        {"\"ab\x95\" x\" y", "y"},
        // A lead byte at the very end ends the scan there.
        {"\"ab\x95", ""},
        // Lead bytes outside quotes play no part: the name ends at the first blank.
        {"\x95\x20rest", "rest"},
        {"\"\x81\x40\" \x81\x40", "\x81\x40"},
    };
    ExpectTails(std::begin(cases), std::end(cases), ShiftJis());
    // The same lines in a single-byte code page: the quote behind 0x95 closes the name.
    EXPECT_STREQ(CommandLineTail("\"\x95\"name\" tail", SingleByte()), "name\" tail");
}

} // namespace
