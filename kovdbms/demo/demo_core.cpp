// The demo engine's database, command language and saved form.
#include "demo_core.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace kovdemo {

// Holds a small key and value store in memory, runs a line-based command language on it, and turns
// it into checked bytes and back. Session::Run splits its text into lines and hands them to
// RunLine, which reads or changes the map and sends its answers to the caller's sink. Commands
// that alter the map set the unsaved flag, which only a successful SAVE clears. SAVE passes the
// result of SerialiseDatabase to a save function given by the caller, so no file is touched here.
// ParseDatabase reads the same layout, and the two must be changed together.
const char *const kDefaultDatabaseName = "kov.db";

namespace {

// The saved form: magic, format version, record count, records, CRC-32 of everything before it.
constexpr char kMagic[8] = {'K', 'O', 'V', 'D', 'E', 'M', 'O', '\x1A'};
// A change of the layout needs a new number here, because ParseDatabase turns away every version
// but this one.
constexpr std::uint32_t kFormatVersion = 1;
// 8 + 4 + 4 = 16 bytes; with the check sum, an empty database takes 20.
constexpr std::size_t kHeaderSize = sizeof kMagic + 4 + 4;
constexpr std::size_t kCheckSumSize = 4;

// Words on a command line are separated by spaces and tabs.
bool IsSeparator(unsigned char c) {
    return c == ' ' || c == '\t';
}

// A line of nothing but these is blank.
bool IsWhiteSpace(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

bool IsBlankLine(const std::string &line) {
    // An empty line has nothing to fail the test, so it is blank too.
    for (char c : line) {
        if (!IsWhiteSpace(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

void SkipSeparators(const std::string &s, std::size_t &pos) {
    while (pos < s.size() && IsSeparator(static_cast<unsigned char>(s[pos]))) {
        ++pos;
    }
}

// The word at pos after any separators (empty at the end of the line); pos moves behind it.
std::string NextWord(const std::string &s, std::size_t &pos) {
    // For "  GET  a" from 0, the first call returns GET and leaves pos at 5; the second returns a
    // and leaves it at 8, the end. A further call returns an empty word, which callers use to test
    // for missing or extra arguments.
    SkipSeparators(s, pos);
    std::size_t start = pos;
    while (pos < s.size() && !IsSeparator(static_cast<unsigned char>(s[pos]))) {
        ++pos;
    }
    return s.substr(start, pos - start);
}

// Only ASCII letters change; bytes 0x80..0xFF stay as they are.
std::string UpperAscii(std::string s) {
    for (char &c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

void PutU32(std::string &out, std::uint32_t v) {
    // Lowest byte first, whatever the machine's own order: 300 (0x12C) is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

std::uint32_t GetU32(const std::string &in, std::size_t pos) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        // Goes from the highest byte down to undo PutU32. The cast keeps bytes above 0x7F from
        // being widened as negative numbers. The caller must have checked that four bytes are
        // there.
        v = (v << 8) | static_cast<unsigned char>(in[pos + i]);
    }
    return v;
}

const std::array<std::uint32_t, 256> &CrcTable() {
    // Built on the first call and then shared. Each entry is its index taken through eight
    // single-bit steps of the usual reflected CRC-32 polynomial, so Crc32 can work a byte at a
    // time.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// A new command needs a line here, a branch in RunLine, and its name in the list of known words
// there unless it is handled before that list.
const char *const kHelpLines[] = {
    "SET key value   store value under key (the key has no blanks, the value is the rest of the line)",
    "GET key         show the value of key",
    "DEL key         delete key",
    "LIST            show every key and its value, in key order",
    "COUNT           show how many keys there are",
    "CLEAR           delete every key",
    "SAVE            write the database to its file",
    "HELP            show this list (keywords may be typed in any case)",
};

} // namespace

std::string VersionText(int number) {
    // The number packs two decimal digits each for minor and patch: 10203 gives 1, 2 and 3, shown
    // as 1.02.03.
    int major = number / 10000;
    int minor = number / 100 % 100;
    int patch = number % 100;
    std::string text = std::to_string(major) + ".";
    text += static_cast<char>('0' + minor / 10);
    text += static_cast<char>('0' + minor % 10);
    text += '.';
    text += static_cast<char>('0' + patch / 10);
    text += static_cast<char>('0' + patch % 10);
    return text;
}

std::string DatabasePathFromTail(const char *tail) {
    if (tail == nullptr) {
        return kDefaultDatabaseName;
    }
    std::string path(tail);
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative,
    // count as blank and be trimmed off a path.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t begin = 0;
    std::size_t end = path.size();
    while (begin < end && isBlank(path[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(path[end - 1])) {
        --end;
    }
    // cppcheck-suppress knownConditionTrueFalse
    if (end - begin >= 2 && path[begin] == '"' && path[end - 1] == '"') {
        // The two-byte minimum keeps a lone quote from being taken as both the opening and the
        // closing one. Blanks inside the quotes are trimmed as well, but those within the path
        // stay.
        ++begin;
        --end;
        while (begin < end && isBlank(path[begin])) {
            ++begin;
        }
        while (end > begin && isBlank(path[end - 1])) {
            --end;
        }
    }
    path = path.substr(begin, end - begin);
    // Covers a tail that is empty, all blanks, or just a pair of quotes.
    return path.empty() ? kDefaultDatabaseName : path;
}

std::string KeyCountText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " key" : " keys");
}

std::string StartLine(const std::string &path, std::size_t keys) {
    return "Demo engine " + VersionText(kVersionNumber) + ": database " + path + ", " + KeyCountText(keys);
}

std::uint32_t Crc32(const void *data, std::size_t size, std::uint32_t crc) {
    const auto &table = CrcTable();
    const auto *p = static_cast<const unsigned char *>(data);
    // Inverted here and again on return, so the result of one call can be passed as crc to the
    // next to carry on over more data. Starting from 0, the text 123456789 gives 0xCBF43926.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

std::string SerialiseDatabase(const Database &db) {
    // Worked out only to reserve the memory once. A record costs 8 bytes for its two lengths plus
    // its text: one key a with the value bc makes 16 + 4 + 8 + 3 = 31 bytes.
    std::size_t size = kHeaderSize + kCheckSumSize;
    for (const auto &[key, value] : db) {
        size += 8 + key.size() + value.size();
    }
    std::string out;
    out.reserve(size);
    out.append(kMagic, sizeof kMagic);
    PutU32(out, kFormatVersion);
    PutU32(out, static_cast<std::uint32_t>(db.size()));
    for (const auto &[key, value] : db) {
        PutU32(out, static_cast<std::uint32_t>(key.size()));
        out += key;
        PutU32(out, static_cast<std::uint32_t>(value.size()));
        out += value;
    }
    // The sum is computed before PutU32 appends to the string, so it covers everything but itself.
    PutU32(out, Crc32(out.data(), out.size()));
    return out;
}

// Returns an empty string on success, otherwise the reason. The caller's db is replaced only at
// the very end, so a file that is turned away leaves it unchanged.
std::string ParseDatabase(const std::string &bytes, Database &db) {
    if (bytes.empty()) {
        return "the file is empty, not a demo engine database";
    }
    // Compares no more bytes than there are. A file holding only the first few bytes of the mark
    // passes this test and is reported as cut short by the next one.
    if (std::memcmp(bytes.data(), kMagic, std::min(bytes.size(), sizeof kMagic)) != 0) {
        return "not a demo engine database (it does not start with the KOVDEMO mark)";
    }
    if (bytes.size() < kHeaderSize + kCheckSumSize) {
        return "the file is damaged (cut short in its header)";
    }
    std::uint32_t version = GetU32(bytes, sizeof kMagic);
    // Tested before the check sum, so a file of another format version is named as such and not
    // called damaged.
    if (version != kFormatVersion) {
        return "the file has format version " + std::to_string(version) + "; this engine reads version " +
               std::to_string(kFormatVersion);
    }
    // Where the check sum starts, and so the limit for the records.
    const std::size_t end = bytes.size() - kCheckSumSize;
    if (Crc32(bytes.data(), end) != GetU32(bytes, end)) {
        return "the file is damaged (check sum mismatch)";
    }

    // The check sum matched, yet every length is still held against what is left of the file, so a
    // file written wrongly cannot make the loader read past its end or allocate more than its size.
    std::uint32_t count = GetU32(bytes, sizeof kMagic + 4);
    // Even a record with an empty key and value takes 8 bytes for its lengths. A file of 36 bytes
    // has its end at 32, so it can hold at most (32 - 16) / 8 = 2 records.
    if (count > (end - kHeaderSize) / 8) {
        return "the file is damaged (it claims " + std::to_string(count) + " records, more than fit in it)";
    }
    Database loaded;
    std::size_t pos = kHeaderSize;
    for (std::uint32_t record = 1; record <= count; ++record) {
        std::string field[2];
        for (int f = 0; f < 2; ++f) {
            const char *name = f == 0 ? "key" : "value";
            // pos never passes end, so the subtraction cannot wrap. The length is compared with
            // what is left, instead of being added to pos, because such a sum could overflow where
            // sizes have 32 bits.
            if (end - pos < 4) {
                return "the file is damaged (record " + std::to_string(record) + " is cut short)";
            }
            std::uint32_t length = GetU32(bytes, pos);
            pos += 4;
            if (length > end - pos) {
                return "the file is damaged (record " + std::to_string(record) + " has a " + name +
                       " length of " + std::to_string(length) + " bytes, past the end of the file)";
            }
            field[f] = bytes.substr(pos, length);
            pos += length;
        }
        // emplace leaves the map alone when the key is already there, which shows up a repeated
        // key instead of silently dropping one of the values.
        if (!loaded.emplace(std::move(field[0]), std::move(field[1])).second) {
            return "the file is damaged (record " + std::to_string(record) + " repeats a key)";
        }
    }
    // The count may claim fewer records than the file holds; the leftover bytes are then reported
    // and not ignored.
    if (pos != end) {
        return "the file is damaged (" + std::to_string(end - pos) + " stray bytes after the last record)";
    }
    db = std::move(loaded);
    return std::string();
}

// The save function may be empty: the session works as usual, and SAVE reports that there is no
// file to save to.
Session::Session(std::string path, Database db, SaveFunction save)
    : path_(std::move(path)), db_(std::move(db)), save_(std::move(save)) {}

std::string Session::Status() const {
    return KeyCountText(db_.size()) + (unsaved_ ? ", unsaved changes" : ", saved");
}

// Stops at the first line that fails. Lines before it keep their effect, as nothing is rolled
// back, and those after it do not run.
bool Session::Run(const std::string &text, const LineSink &out) {
    std::size_t start = 0;
    // Equality is allowed so that the text after a final line feed counts as one last, blank line.
    // For "A\nB" the lines start at 0 and 2, then start becomes 4, past the size of 3, and the
    // loop ends.
    while (start <= text.size()) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            lf = text.size();
        }
        std::string line = text.substr(start, lf - start);
        if (!IsBlankLine(line) && !RunLine(line, out)) {
            return false;
        }
        start = lf + 1;
    }
    return true;
}

bool Session::RunLine(const std::string &line, const LineSink &out) {
    std::size_t pos = 0;
    const std::string word = NextWord(line, pos);
    const std::string command = UpperAscii(word);

    if (command == "SET") {
        std::string key = NextWord(line, pos);
        // Only the blanks before the value are skipped; those inside it and at its end belong to
        // it. "SET a  b c " stores "b c " under a.
        SkipSeparators(line, pos);
        if (key.empty() || pos == line.size()) {
            out("SET needs a key and a value");
            return false;
        }
        std::string value = line.substr(pos);
        auto found = db_.find(key);
        if (found == db_.end()) {
            db_.emplace(std::move(key), std::move(value));
            unsaved_ = true;
        } else if (found->second != value) {
            found->second = std::move(value);
            unsaved_ = true;
        }
        out("OK");
        return true;
    }

    if (command == "GET" || command == "DEL") {
        std::string key = NextWord(line, pos);
        // The second word must be empty, so "GET a b" is refused rather than read as a request for
        // a.
        if (key.empty() || !NextWord(line, pos).empty()) {
            out(command + " needs exactly one key (keys have no blanks)");
            return false;
        }
        auto found = db_.find(key);
        if (found == db_.end()) {
            out("No such key: " + key);
            return false;
        }
        if (command == "GET") {
            out(found->second);
        } else {
            db_.erase(found);
            unsaved_ = true;
            out("OK");
        }
        return true;
    }

    // Checked before the arguments, so a mistyped command is called unknown even when words follow
    // it. It also lets the last branch below stand for HELP without a test.
    const bool known = command == "LIST" || command == "COUNT" || command == "CLEAR" || command == "SAVE" ||
                       command == "HELP";
    if (!known) {
        out("Unknown command: " + word + " (type HELP)");
        return false;
    }
    if (!NextWord(line, pos).empty()) {
        out(command + " takes no arguments");
        return false;
    }

    if (command == "LIST") {
        if (db_.empty()) {
            out("(no keys)");
        }
        for (const auto &[key, value] : db_) {
            // The limit counts bytes, and a value of exactly that size is still shown whole.
            if (value.size() > kListValueLimit) {
                out(key + " = " + value.substr(0, kListValueLimit) + "... (" + std::to_string(value.size()) +
                    " bytes; GET shows all)");
            } else {
                out(key + " = " + value);
            }
        }
    } else if (command == "COUNT") {
        out(KeyCountText(db_.size()));
    } else if (command == "CLEAR") {
        // Taken before clearing, for the answer and to tell whether anything changed: CLEAR on an
        // empty database does not mark it as unsaved.
        std::size_t removed = db_.size();
        db_.clear();
        if (removed != 0) {
            unsaved_ = true;
        }
        out("Removed " + KeyCountText(removed));
    } else if (command == "SAVE") {
        // The save function gets the complete bytes and returns an error text, empty for success.
        // On failure the unsaved flag stays as it is, so Status goes on reporting pending changes.
        std::string error = save_ ? save_(SerialiseDatabase(db_)) : "no file to save to";
        if (!error.empty()) {
            out("Could not save to " + path_ + ": " + error);
            return false;
        }
        unsaved_ = false;
        out("Saved " + KeyCountText(db_.size()) + " to " + path_);
    } else {
        for (const char *help : kHelpLines) {
            out(help);
        }
    }
    return true;
}

} // namespace kovdemo
