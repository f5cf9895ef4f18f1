// Bad settings files and bad command lines: whatever kov.ini holds, the console starts and takes
// the ratio that the platform's profile reader delivers through its range check; whatever the
// command line holds, the engine receives the tail that the console's rules define, unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_tail.h"
#include "tests/inproc/harness.h"

namespace {

// Adds only the settings file to the console fixture, so each test body decides what the file
// holds before a console reads it.
class BadSettings : public ConsoleTest {
  protected:
    // Rewritten for each row of the table and removed at the end of the row, so that a console is
    // created against exactly one row's contents.
    KovIniFile ini_;
};

// Puts the byte order mark first and then widens each character to two bytes: 'A' becomes 41 00 in
// little endian and 00 41 in big endian. The other byte is a fixed zero, so the result is right
// for ASCII input only. The zeros are appended as single characters, which keeps them in the
// string instead of ending it.
std::string Utf16(const std::string &ascii, bool bigEndian) {
    std::string r = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        r += bigEndian ? '\0' : c;
        r += bigEndian ? c : '\0';
    }
    return r;
}

// A linear congruential generator. The same length and seed give the same bytes on each run, so a
// failing row can be repeated. Any byte value can come up, including NUL, quotes and line breaks.
std::string Junk(std::size_t n, unsigned seed) {
    std::string r;
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition; a signed seed would overflow.
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state. Seed 1 gives 1103527590, shifted 16838, whose low byte
        // 0xC6 is the first byte of Junk(n, 1).
        r += static_cast<char>(seed >> 16);
    }
    return r;
}

// The rows carry no expected ratio. The test asks the same platform reader as the oracle and
// applies the range rule to its answer, so it makes no claim of its own about how the reader
// parses a strange value.
TEST_F(BadSettings, ConsoleStartsWithTheRatioTheReaderDeliversInRange) {
    const std::string s = "[KovAPI]\r\n";
    // The contents are std::string and not C strings because some rows hold NUL bytes. Such rows
    // must be joined from strings and single characters, as in "InpWndRatio=4" + '\0' + "5": a NUL
    // within one literal would end the text there.
    const std::vector<std::pair<const char *, std::string>> files = {
        {"empty file", ""},
        {"section alone", "[KovAPI]"},
        {"blank lines", "\n\n\r\n\n"},
        {"no section line", "InpWndRatio=40\r\n"},
        {"other section", "[Other]\r\nInpWndRatio=40\r\n"},
        {"section in other case", "[kovapi]\r\ninpwndratio=40\r\n"},
        {"section with blanks", "[ KovAPI ]\r\nInpWndRatio=40\r\n"},
        {"section line with junk behind", "[KovAPI] junk\r\nInpWndRatio=40\r\n"},
        {"in range", s + "InpWndRatio=40\r\nAutoSave=1\r\nFSize=10\r\n"},
        {"lowest", s + "InpWndRatio=15\r\n"},
        {"highest", s + "InpWndRatio=75\r\n"},
        {"below", s + "InpWndRatio=14\r\n"},
        {"above", s + "InpWndRatio=76\r\n"},
        {"zero", s + "InpWndRatio=0\r\n"},
        {"word", s + "InpWndRatio=forty\r\nAutoSave=yes\r\nFSize=ten\r\n"},
        {"digits then letters", s + "InpWndRatio=40abc\r\n"},
        {"letter then digits", s + "InpWndRatio=x40\r\n"},
        {"decimal point", s + "InpWndRatio=40.9\r\n"},
        {"exponent", s + "InpWndRatio=4e1\r\n"},
        {"digits apart", s + "InpWndRatio=4 0\r\n"},
        {"quoted", s + "InpWndRatio=\"40\"\r\n"},
        {"single quoted", s + "InpWndRatio='40'\r\n"},
        {"blanks around", s + "  InpWndRatio  =  40  \r\n"},
        {"tab before the value", s + "InpWndRatio=\t40\r\n"},
        {"comment behind", s + "InpWndRatio=40 ; forty\r\n"},
        {"commented out", s + ";InpWndRatio=40\r\n"},
        {"plus sign", s + "InpWndRatio=+40\r\n"},
        {"minus sign", s + "InpWndRatio=-40\r\nAutoSave=-1\r\nFSize=-10\r\n"},
        {"two minus signs", s + "InpWndRatio=--40\r\n"},
        {"plus minus", s + "InpWndRatio=+-40\r\n"},
        {"minus blank", s + "InpWndRatio=- 40\r\n"},
        {"hexadecimal", s + "InpWndRatio=0x28\r\n"},
        {"hexadecimal capital", s + "InpWndRatio=0X28\r\nAutoSave=0x0\r\n"},
        {"hexadecimal without digits", s + "InpWndRatio=0x\r\n"},
        {"hexadecimal suffix", s + "InpWndRatio=28h\r\n"},
        {"octal looking", s + "InpWndRatio=050\r\n"},
        {"empty value", s + "InpWndRatio=\r\nAutoSave=\r\nFSize=\r\n"},
        {"key without equals sign", s + "InpWndRatio\r\n"},
        {"value without key", s + "=40\r\n"},
        {"2^31", s + "InpWndRatio=2147483648\r\nFSize=-2147483648\r\n"},
        {"2^31 + 40", s + "InpWndRatio=2147483688\r\n"},
        {"2^32 + 40", s + "InpWndRatio=4294967336\r\nAutoSave=4294967296\r\n"},
        {"minus 2^32 + 40", s + "InpWndRatio=-4294967256\r\n"},
        {"twenty digits",
         s + "InpWndRatio=99999999999999999999\r\nFSize=2147483647\r\nAutoSave=99999999999\r\n"},
        {"largest font size", s + "FSize=2147483647\r\n"},
        {"smallest font size", s + "FSize=-2147483648\r\n"},
        {"duplicate key", s + "InpWndRatio=20\r\nInpWndRatio=60\r\n"},
        {"duplicate section", s + "InpWndRatio=20\r\n" + s + "InpWndRatio=60\r\n"},
        {"duplicate section, bad first", s + "InpWndRatio=80\r\n" + s + "InpWndRatio=60\r\n"},
        {"missing final newline", s + "AutoSave=1\r\nInpWndRatio=40"},
        {"LF line ends", "[KovAPI]\nInpWndRatio=40\n"},
        {"CR line ends", "[KovAPI]\rInpWndRatio=40\r"},
        {"NUL inside the value", s + "InpWndRatio=4" + '\0' + "5\r\n"},
        {"NUL before the section", '\0' + s + "InpWndRatio=40\r\n"},
        {"binary junk", Junk(4096, 1)},
        {"binary junk, then the key", Junk(4096, 2) + "\r\n" + s + "InpWndRatio=40\r\n"},
        {"the key, then binary junk", s + "InpWndRatio=40\r\n" + Junk(4096, 3)},
        {"high bytes in the value", s + "InpWndRatio=4\xA0\xFF\r\n"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF" + s + "InpWndRatio=40\r\n"},
        {"UTF-16 little endian", Utf16(s + "InpWndRatio=40\r\n", false)},
        {"UTF-16 big endian", Utf16(s + "InpWndRatio=40\r\n", true)},
        {"UTF-16 mark, odd length", "\xFF\xFE" + s + "InpWndRatio=40\r\n"},
        {"very long value", s + "InpWndRatio=" + std::string(100000, '4') + "\r\n"},
        {"very long line before the key", s + std::string(100000, 'j') + "\r\nInpWndRatio=40\r\n"},
        {"very long key", s + std::string(70000, 'K') + "=40\r\nInpWndRatio=50\r\n"},
        {"very long section name", "[" + std::string(70000, 'S') + "]\r\n" + s + "InpWndRatio=40\r\n"},
        {"very long line, no newline", s + "InpWndRatio=40" + std::string(100000, ' ')},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.first);
        // The file must be in place before the console is created, since the ratio and the
        // autosave flag are checked right after the start.
        ini_.Write(f.second);
        ASSERT_NE(CreateConsole("init 1"), nullptr) << "the console starts";
        EXPECT_TRUE(IsWindow(hInpWnd) && IsWindow(hOutWnd) && IsWindow(hSideWnd));
        // What the reader delivers, used signed and put through the range check.
        const int delivered = static_cast<int>(GetPrivateProfileIntA("KovAPI", "InpWndRatio", 30, "kov.ini"));
        // A value out of range falls back to the default 30 and is not moved to the nearest limit:
        // 14 and 76 both give 30, while 15 and 75 are kept. Through the signed cast, a result with
        // the top bit set is negative and so counts as below 15.
        const int expected = delivered < 15 || delivered > 75 ? 30 : delivered;
        EXPECT_EQ(nInpWndRatio, expected) << "the reader delivered " << delivered;
        EXPECT_GE(nInpWndRatio, 15);
        EXPECT_LE(nInpWndRatio, 75);
        // The flag is compared just as the reader delivers it, with neither a range check nor a
        // reduction to 0 or 1.
        EXPECT_EQ(bAutoSave, static_cast<int>(GetPrivateProfileIntA("KovAPI", "AutoSave", 0, "kov.ini")));
        // The input window takes that share of the client height.
        RECT client, input;
        // A client rectangle starts at 0, 0, so its bottom is the height itself.
        GetClientRect(hMainWnd, &client);
        // This rectangle is in screen coordinates, so only the difference of bottom and top is of
        // use here.
        GetWindowRect(hInpWnd, &input);
        // Multiplying comes before the integer division, which rounds down: a client height of 333
        // with ratio 15 gives 4995 / 100 = 49. Dividing first would give 3 * 15 = 45.
        EXPECT_EQ(input.bottom - input.top, client.bottom * expected / 100);
        DestroyConsole();
        // An expectation and not an assertion, so a failed removal is reported and the remaining
        // rows still run.
        EXPECT_TRUE(ini_.Remove());
    }
}

// Code page 932 (Shift JIS): lead bytes 0x81..0x9F and 0xE0..0xFC.
LeadByteTable ShiftJis() {
    // The empty braces set every entry to false before the loop fills the table.
    LeadByteTable t{};
    for (int b = 0; b < 256; ++b) {
        // Both ranges include their ends. The bytes 0x81 and 0x82 used in the rows below are lead
        // bytes, whereas 0xA0 and 0xFF are not.
        t.lead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    }
    return t;
}

// The table of the process's ANSI code page, as the entry code builds it.
LeadByteTable ProcessCodePage() {
    LeadByteTable t{};
    const UINT codePage = GetACP();
    for (int b = 0; b < 256; ++b) {
        // Yields a table of false entries when the code page has no lead bytes; HasLeadBytes
        // relies on that to tell the two kinds apart.
        t.lead[b] = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)) != FALSE;
    }
    return t;
}

// Tells whether a table can change the parsing at all. Without a lead byte, the process table must
// give the same tails as the single-byte one.
bool HasLeadBytes(const LeadByteTable &t) {
    for (bool lead : t.lead) {
        if (lead) {
            return true;
        }
    }
    return false;
}

class BadCommandLines : public ConsoleTest {};

TEST_F(BadCommandLines, EngineReceivesTheTailUnchanged) {
    const std::string big = Junk(32768, 7);
    std::string bigText; // 32 KiB without NUL
    for (char c : big) {
        // The tail is a C string and would end at the first NUL, so each NUL is replaced and the
        // length stays 32768.
        bigText += c == '\0' ? 'z' : c;
    }
    bigText[0] = 'T';  // the tail starts behind the blanks
    std::string pairs; // lead bytes that, in code page 932, take a double quote along
    for (int i = 0; i < 16384; ++i) {
        pairs += "\x81\"";
    }
    // Each row has two expected tails because a lead byte swallows the byte after it. In
    // "kov\x81"api.exe" tail, a single-byte page closes the name at the second quote and leaves
    // api.exe" tail; page 932 reads \x81" as one character, closes at the third quote and leaves
    // tail. Bytes up to 0x20 count as blanks before the tail, but 0x7F does not.
    const struct {
        const char *what;
        std::string cmdLine, singleByteTail, shiftJisTail;
    } cases[] = {
        {"quoted name never closed", "\"C:\\Program Files\\kovapi.exe db.kov -x", "", ""},
        {"lone quote", "\"", "", ""},
        {"three quotes", "\"\"\"", "\"", "\""},
        {"quote opened in the tail", "kovapi.exe \"db kov", "\"db kov", "\"db kov"},
        {"quote closing the tail", "kovapi.exe db\"", "db\"", "db\""},
        {"quote right after the name", "\"kovapi.exe\"\" x", "\" x", "\" x"},
        {"lead byte ends a quoted name", "\"kovapi\x81", "", ""},
        {"lead byte before the closing quote", "\"kov\x81\"api.exe\" tail", "api.exe\" tail", "tail"},
        {"lead byte takes the quote to the end", "\"k\x82\" x", "x", ""},
        {"lead byte ends the tail", "kovapi.exe x\x81", "x\x81", "x\x81"},
        {"lead byte alone in the tail", "kovapi.exe \x81", "\x81", "\x81"},
        {"lead byte before a blank, unquoted", "kov\x81 x", "x", "x"},
        {"control characters as blanks", "kovapi.exe\x01\x02\x1f\x7f db", "\x7f db", "\x7f db"},
        {"escape sequence", "kovapi.exe \x1b[31m red", "[31m red", "[31m red"},
        {"line breaks and tabs", "kovapi.exe\r\n\t\v\f x\ty ", "x\ty ", "x\ty "},
        {"control character first", "\x01kovapi.exe x", "kovapi.exe x", "kovapi.exe x"},
        {"high bytes", "kovapi.exe \xff\xa0", "\xff\xa0", "\xff\xa0"},
        {"32 KiB tail", "kovapi.exe " + bigText, bigText, bigText},
        {"32 KiB quoted name", "\"" + std::string(32768, 'n') + "\" x", "x", "x"},
        {"32 KiB of blanks", "kovapi.exe" + std::string(32768, ' ') + "\t", "", ""},
        {"32 KiB of lead bytes and quotes", "\"" + pairs + "\" tail", pairs.substr(2) + "\" tail", "tail"},
    };
    const LeadByteTable singleByte{}, shiftJis = ShiftJis(), process = ProcessCodePage();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A null expected pointer marks a process code page that has lead bytes but is not 932.
        // The rows have no column for it, so only the bounds and the unchanged delivery are
        // checked.
        const struct {
            const char *name;
            const LeadByteTable &table;
            const std::string *expected;
        } pages[] = {
            {"single-byte", singleByte, &c.singleByteTail},
            {"932", shiftJis, &c.shiftJisTail},
            {"process", process,
             !HasLeadBytes(process) ? &c.singleByteTail
             : GetACP() == 932      ? &c.shiftJisTail
                                    : nullptr},
        };
        for (const auto &p : pages) {
            SCOPED_TRACE(p.name);
            // The result points into the row's command line and is not a copy, so that string must
            // outlive each use of the tail.
            const char *tail = CommandLineTail(c.cmdLine.c_str(), p.table);
            ASSERT_NE(tail, nullptr);
            EXPECT_GE(tail, c.cmdLine.c_str());
            // The end itself is allowed: an empty tail points at the terminating NUL.
            EXPECT_LE(tail, c.cmdLine.c_str() + c.cmdLine.size());
            if (p.expected) {
                EXPECT_EQ(std::string(tail), *p.expected);
            }
            ASSERT_NE(CreateConsole("init 1", tail), nullptr);
            const auto inits = EngineCalls(SCRIPTED_INIT);
            // The loop creates one console per table, yet one call is expected, so calls of
            // earlier consoles must not be counted.
            ASSERT_EQ(inits.size(), 1u);
            EXPECT_EQ(inits[0]->textLength, static_cast<int>(std::strlen(tail)));
            // Built from the recorded length and not up to a NUL, so surplus or missing bytes show
            // as a difference.
            EXPECT_EQ(std::string(inits[0]->text, static_cast<std::size_t>(inits[0]->textLength)), tail);
            DestroyConsole();
        }
    }
}

} // namespace
