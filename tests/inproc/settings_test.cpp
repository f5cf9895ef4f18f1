// The three settings read from kov.ini: defaults, the range of the input window's share, what the
// profile reader makes of text that is not a plain number, and that the file is only read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "settings/settings.h"
#include "tests/inproc/harness.h"

namespace {

// What the console asked the profile reader for, and what it was given.
struct ProfileRead {
    std::string section;
    std::string key;
    int defaultValue;
    std::string file;
    // Kept unsigned as the reader returns it, so a negative setting shows here as its value plus
    // 2^32: -20 is recorded as 4294967276.
    UINT delivered;
};
// In call order. Read empties it before each ReadSettings, so it holds the requests of the last
// run only.
std::vector<ProfileRead> g_reads;
// Set by Read once the import is patched and before ReadSettings runs; the recorder calls through
// it without a null check.
decltype(&GetPrivateProfileIntA) g_realGetPrivateProfileIntA;

// Stands in for the profile reader while Read runs. It passes the arguments on unchanged and
// returns the real result, so recording does not alter what the settings become.
UINT WINAPI RecordGetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
    const UINT delivered = g_realGetPrivateProfileIntA(section, key, defaultValue, file);
    // A std::string cannot be built from a null pointer, so a null argument is recorded as the
    // text "(null)" and then fails the comparisons in Read.
    g_reads.push_back({section ? section : "(null)", key ? key : "(null)", defaultValue,
                       file ? file : "(null)", delivered});
    return delivered;
}

// The write time is compared as well as the bytes, so rewriting the file with identical content
// still counts as a change.
bool SameFile(const FileState &a, const FileState &b) {
    return a.exists == b.exists && a.bytes == b.bytes && CompareFileTime(&a.written, &b.written) == 0;
}

class Settings : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure during SetUp keeps the test body from running, so no test goes on
        // without a path or with an old file in place.
        ASSERT_FALSE(ini_.path().empty());
        RemoveFile();
    }
    void TearDown() override {
        RemoveFile();
    }

    void RemoveFile() {
        ini_.Remove();
        ASSERT_EQ(GetFileAttributesA(ini_.path().c_str()), INVALID_FILE_ATTRIBUTES) << ini_.path();
    }

    // Writes kov.ini (or leaves it away when content is null), runs ReadSettings with the two
    // settings set to values it never gives, and checks that the file was only read.
    int Read(const char *content) {
        // A null content must mean that no file exists, even when the row before wrote one.
        RemoveFile();
        if (content) {
            ini_.Write(content);
        }
        // Taken after the test's own write, so that any difference found later comes from
        // ReadSettings.
        const FileState before = ReadFileState(ini_.path());
        // A setting that ReadSettings left unassigned would still be -7, which no row expects.
        nInpWndRatio = -7;
        bAutoSave = -7;
        g_reads.clear();
        ImportPatch patch("kernel32.dll", "GetPrivateProfileIntA",
                          reinterpret_cast<void *>(RecordGetPrivateProfileIntA));
        g_realGetPrivateProfileIntA = reinterpret_cast<decltype(&GetPrivateProfileIntA)>(patch.original());
        const int points = ReadSettings();
        EXPECT_TRUE(SameFile(ReadFileState(ini_.path()), before)) << "kov.ini is read, never written or made";
        // The two lists run in parallel and in the order of the requests: FSize defaults to 0,
        // InpWndRatio to 30, AutoSave to 0.
        const std::vector<std::string> keys = {"FSize", "InpWndRatio", "AutoSave"};
        const std::vector<int> defaults = {0, 30, 0};
        EXPECT_EQ(g_reads.size(), keys.size());
        // A wrong number of requests does not stop the function, so the loop is bounded by both
        // sizes to stay inside the lists.
        for (size_t i = 0; i < g_reads.size() && i < keys.size(); ++i) {
            EXPECT_EQ(g_reads[i].section, "KovAPI");
            EXPECT_EQ(g_reads[i].key, keys[i]);
            EXPECT_EQ(g_reads[i].defaultValue, defaults[i]);
            EXPECT_EQ(g_reads[i].file, "kov.ini") << "a bare name, looked for in the Windows directory";
        }
        return points;
    }
    // The integer that the profile reader delivered for a key in the last Read.
    static UINT Delivered(const char *key) {
        for (const ProfileRead &r : g_reads) {
            if (r.key == key) {
                return r.delivered;
            }
        }
        // Zero is also a value the reader can deliver, so a key that was never requested is
        // reported as a failure of its own.
        ADD_FAILURE() << key << " was not read";
        return 0;
    }

    KovIniFile ini_;
};

struct Expected {
    // The rows fill this by position: {12, 50, 1} means FSize 12, InpWndRatio 50, AutoSave 1.
    int points;
    int ratio;
    int autoSave;
};

// The font size comes from the return value of ReadSettings, the other two from the globals it
// sets, so this must follow directly after Read.
void ExpectSettings(int points, const Expected &e) {
    EXPECT_EQ(points, e.points) << "FSize";
    EXPECT_EQ(nInpWndRatio, e.ratio) << "InpWndRatio";
    EXPECT_EQ(bAutoSave, e.autoSave) << "AutoSave";
}

TEST_F(Settings, MissingFileSectionOrKeyGivesThatKeysDefault) {
    // The order of rows matters for the last one: it follows rows that wrote a file, and shows
    // that no earlier value survives the file's removal.
    const struct {
        const char *name;
        const char *content;
        Expected expected;
    } cases[] = {
        {"no file", nullptr, {0, 30, 0}},
        {"empty file", "", {0, 30, 0}},
        {"other section only", "[Other]\r\nFSize=12\r\nInpWndRatio=50\r\nAutoSave=1\r\n", {0, 30, 0}},
        {"keys before any section", "FSize=12\r\nInpWndRatio=50\r\nAutoSave=1\r\n", {0, 30, 0}},
        {"all three", "[KovAPI]\r\nFSize=12\r\nInpWndRatio=50\r\nAutoSave=1\r\n", {12, 50, 1}},
        {"no FSize", "[KovAPI]\r\nInpWndRatio=50\r\nAutoSave=1\r\n", {0, 50, 1}},
        {"no InpWndRatio", "[KovAPI]\r\nFSize=12\r\nAutoSave=1\r\n", {12, 30, 1}},
        {"no AutoSave", "[KovAPI]\r\nFSize=12\r\nInpWndRatio=50\r\n", {12, 50, 0}},
        {"keys in the next section",
         "[KovAPI]\r\nFSize=12\r\n[Other]\r\nInpWndRatio=50\r\nAutoSave=1\r\n",
         {12, 30, 0}},
        {"no file after one was read", nullptr, {0, 30, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSettings(Read(c.content), c.expected);
    }
}

TEST_F(Settings, InputShareOutsideFifteenToSeventyFiveBecomesThirty) {
    // Both ends belong to the range: 15 and 75 are kept, while 14 and 76 become 30.
    const struct {
        const char *text;
        int ratio;
    } cases[] = {
        {"14", 30},         {"15", 15},         {"16", 16},         {"30", 30},  {"74", 74},
        {"75", 75},         {"76", 30},         {"0", 30},          {"-5", 30},  {"-15", 30},
        {"2147483647", 30}, {"2147483648", 30}, {"4294967295", 30}, {"100", 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string content =
            std::string("[KovAPI]\r\nFSize=11\r\nInpWndRatio=") + c.text + "\r\nAutoSave=3\r\n";
        // FSize 11 and AutoSave 3 come through in each row, so a rejected share does not disturb
        // its neighbours.
        ExpectSettings(Read(content.c_str()), {11, c.ratio, 3});
    }
    // The reader delivers these unsigned; from 2^31 up they are negative as the console uses them.
    Read("[KovAPI]\r\nInpWndRatio=2147483648\r\n");
    // A missing key would also end as 30; the delivered number shows that the text was read and
    // then rejected by the range check.
    EXPECT_EQ(Delivered("InpWndRatio"), 2147483648u);
    Read("[KovAPI]\r\nInpWndRatio=4294967295\r\n");
    EXPECT_EQ(Delivered("InpWndRatio"), 4294967295u);
}

// What Wine's profile reader delivers for text that is not a plain decimal number; the console
// treats that integer like any other.
TEST_F(Settings, TextThatIsNotAPlainNumber) {
    // A ratio of 30 arises in two ways. "abc" delivers 0, which is out of range, whereas empty or
    // blank text delivers the default 30 itself. "020" is decimal 20, not octal, and 99999999999
    // keeps its low 32 bits: less 23 times 2^32 it is 1215752191.
    const struct {
        const char *text;
        UINT delivered;
        int ratio;
    } cases[] = {
        {"abc", 0, 30},
        {"12abc", 12, 30},
        {"20abc", 20, 20},
        {"0x20", 32, 32},
        {" 20", 20, 20},
        {"+20", 20, 20},
        {"", 30, 30},
        {"   ", 30, 30},
        {"20 ", 20, 20},
        {"\t20", 20, 20},
        {"-0", 0, 30},
        {"020", 20, 20},
        {"\"20\"", 20, 20},
        {"2 0", 2, 30},
        {"0x4B", 75, 75},
        {"0x4C", 76, 30},
        {"-20", 4294967276u, 30},
        {"99999999999", 1215752191, 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "InpWndRatio=" << c.text);
        const std::string content = std::string("[KovAPI]\r\nInpWndRatio=") + c.text + "\r\n";
        // FSize and AutoSave are absent from this file, so both are expected at their default 0.
        ExpectSettings(Read(content.c_str()), {0, c.ratio, 0});
        EXPECT_EQ(Delivered("InpWndRatio"), c.delivered);
    }
}

TEST_F(Settings, AutoSaveAndFontSizePassUnchecked) {
    // AutoSave is not reduced to 0 or 1: 2 and -1 stay as they are, and 4294967295 becomes -1 as
    // an int. The lowest int is written as -2147483647 - 1 because 2147483648 alone does not fit
    // an int.
    const struct {
        const char *fontSize;
        const char *autoSave;
        Expected expected;
    } cases[] = {
        {"10", "1", {10, 30, 1}},
        {"10", "2", {10, 30, 2}},
        {"10", "-1", {10, 30, -1}},
        {"10", "0", {10, 30, 0}},
        {"0", "1", {0, 30, 1}},
        {"-10", "1", {-10, 30, 1}},
        {"-2147483648", "4294967295", {-2147483647 - 1, 30, -1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "FSize=" << c.fontSize << " AutoSave=" << c.autoSave);
        const std::string content =
            std::string("[KovAPI]\r\nFSize=") + c.fontSize + "\r\nAutoSave=" + c.autoSave + "\r\n";
        ExpectSettings(Read(content.c_str()), c.expected);
    }
}

} // namespace
