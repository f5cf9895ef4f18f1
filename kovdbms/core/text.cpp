// Text rules of the engine: words, trims, escapes and cuts.
#include "core/text.h"

#include "core/sql_text.h"

#include <algorithm>
#include <cstdio>

namespace kovsql {

// Turns UTF-8 text into what a pane can show: it tells which characters a codec holds, spells the
// others by number, quotes or escapes what would be misread, and cuts the result to a number of
// cells. Utf8Char is the one decoder, and KindAt sorts its characters for the SQL form and for the
// marked line. ShownText joins these steps for a value: it looks at a limited start, picks the
// SQL, quoted or bare form, and cuts last. A codec without a holds function counts as holding
// everything, and ASCII is held without asking.
bool Holds(const Codec &codec, const std::string &utf8) {
    if (codec.holds == nullptr) {
        return true;
    }
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return codec.holds(utf8);
        }
    }
    return true;
}

// Tells whether the console text survives the way to UTF-8 and back; utf8 is filled in either
// case. Text that comes out unchanged needs no second conversion.
bool ToUtf8Exact(const Codec &codec, const std::string &console, std::string &utf8) {
    utf8 = codec.toUtf8(console);
    return codec.holds == nullptr || utf8 == console || codec.fromUtf8(utf8) == console;
}

// Decodes the character at i, which must lie within s, and returns its length in bytes, or 0 for
// bytes that are not UTF-8; codePoint is then left as it was. The bytes E2 82 AC give 0x2, then
// 0x82, then 0x20AC, and a length of 3.
std::size_t Utf8Char(const std::string &s, std::size_t i, unsigned &codePoint) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t more = 0;
    unsigned cp = 0;
    if (c < 0x80) {
        codePoint = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        cp = c & 0x07u;
    } else {
        // Continuation bytes end here, as do C0 and C1, which could only start overlong forms, and
        // F5 and above, which lie past U+10FFFF.
        return 0;
    }
    // i + more is the index of the character's last byte; a character cut off by the end of the
    // text is not UTF-8.
    if (i + more >= s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k <= more; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (t & 0x3Fu);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 80 would decode to 0. Two
    // bytes need no such test, because the lowest lead, C2, already gives 0x80.
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
        return 0;
    }
    codePoint = cp;
    return more + 1;
}

namespace {

// How a character of a text reaches the pane.
enum class CharKind { Held, Control, Unheld, NotUtf8 };

// The kind of the character at i and its length in bytes (1 for a byte that is not UTF-8).
CharKind KindAt(const std::string &s, std::size_t i, const Codec &codec, unsigned &cp, std::size_t &length) {
    length = Utf8Char(s, i, cp);
    if (length == 0) {
        // A length of 1 rather than 0 keeps the callers' loops moving, and cp carries the raw byte
        // for them to print.
        length = 1;
        cp = static_cast<unsigned char>(s[i]);
        return CharKind::NotUtf8;
    }
    if (cp < 0x20 || cp == 0x7F) {
        return CharKind::Control;
    }
    return cp < 0x80 || Holds(codec, s.substr(i, length)) ? CharKind::Held : CharKind::Unheld;
}

// Writes exactly that many digits, the highest first, with leading zeros; higher digits of a
// larger value are dropped, so the caller picks enough.
void AppendHex(std::string &r, unsigned value, int digits) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        r += kHex[(value >> shift) & 15u];
    }
}

// The characters by number, in the spelling of the database.
std::string CharsByNumber(const std::vector<unsigned> &cps, CharSpelling spelling) {
    // The list must not be empty, as the closing bracket is added regardless. For 10 and 13 the
    // result is char(10, 13) in SQLite's spelling and chr(10) || chr(13) in the other.
    std::string r;
    for (std::size_t k = 0; k < cps.size(); ++k) {
        if (spelling == CharSpelling::SqliteChar) {
            r += (k == 0 ? "char(" : ", ") + std::to_string(cps[k]);
        } else {
            r += (k == 0 ? "chr(" : ") || chr(") + std::to_string(cps[k]);
        }
    }
    return r + ")";
}

} // namespace

// Writes the text as an SQL expression made of quoted runs, characters by number and hex bytes,
// joined by ||. With SQLite's spelling, a, a line feed and b become 'a' || char(10) || 'b'.
std::string SqlCharsForm(const std::string &utf8, const Codec &codec, CharSpelling spelling) {
    std::string r;
    std::string quoted; // the run of held characters
    std::vector<unsigned> byNumber;
    std::string notUtf8;
    auto piece = [&r](const std::string &p) { r += (r.empty() ? "" : " || ") + p; };
    // Closes each run that the next character does not continue. Control and unheld characters
    // share one run, so a line feed followed by an unheld character stays in a single list.
    auto flush = [&](CharKind next) {
        if (next != CharKind::Held && !quoted.empty()) {
            piece("'" + quoted + "'");
            quoted.clear();
        }
        if (next != CharKind::Unheld && next != CharKind::Control && !byNumber.empty()) {
            piece(CharsByNumber(byNumber, spelling));
            byNumber.clear();
        }
        if (next != CharKind::NotUtf8 && !notUtf8.empty()) {
            piece("CAST(X'" + notUtf8 + "' AS TEXT)");
            notUtf8.clear();
        }
    };
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned cp = 0;
        std::size_t length = 0;
        const CharKind kind = KindAt(utf8, i, codec, cp, length);
        // True only at the first character: a text that does not begin with a held one still
        // begins with a quoted string, and the pieces after it get their ||.
        if (r.empty() && quoted.empty() && kind != CharKind::Held) {
            r = "''";
        }
        // Has to come before the character is stored, or runs would be written out of order.
        flush(kind);
        if (kind == CharKind::Held) {
            quoted += utf8[i] == '\'' ? std::string("''") : utf8.substr(i, length);
        } else if (kind == CharKind::NotUtf8) {
            AppendHex(notUtf8, cp, 2);
        } else {
            byNumber.push_back(cp);
        }
        i += length;
    }
    // Writes a pending run of numbers or bytes but leaves a quoted one, which the next step adds.
    // An empty text has no run at all and becomes ''.
    flush(CharKind::Held);
    if (!quoted.empty() || r.empty()) {
        piece("'" + quoted + "'");
    }
    return r;
}

// Replaces only what the codec cannot hold: such a character becomes <U+4E2D>, and a byte that is
// not UTF-8 becomes <0xFF>. Controls pass unchanged, so line structure is kept.
std::string HeldLine(const std::string &utf8, const Codec &codec) {
    if (codec.holds == nullptr || codec.holds(utf8) ||
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return utf8;
    }
    std::string r;
    r.reserve(utf8.size() + 16);
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned cp = 0;
        std::size_t length = 0;
        const CharKind kind = KindAt(utf8, i, codec, cp, length);
        if (kind == CharKind::Unheld) {
            r += "<U+";
            // Four digits at least, and more only where needed: 1F600 takes five and 10FFFF six.
            AppendHex(r, cp, cp > 0xFFFFF ? 6 : cp > 0xFFFF ? 5 : 4);
            r += '>';
        } else if (kind == CharKind::NotUtf8) {
            r += "<0x";
            AppendHex(r, cp, 2);
            r += '>';
        } else {
            r += utf8.substr(i, length);
        }
        i += length;
    }
    return r;
}

std::string ConsoleText(const std::string &utf8, const Codec &codec) {
    // The marks go in before the conversion, while the code points are still known.
    return codec.fromUtf8(HeldLine(utf8, codec));
}

bool IsBlank(char c) {
    // Takes NUL and every control as blank. The cast matters where char is signed: without it,
    // bytes from 0x80 up would compare as negative and be trimmed away.
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string Upper(std::string s) {
    // Only a to z change, whatever the locale, so the bytes of longer UTF-8 characters stay
    // intact.
    for (char &c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

std::string Plural(long long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Narrows [begin, end) of the text past the bytes that `drop` takes, at both ends.
void TrimRange(const std::string &s, bool (*drop)(char), std::size_t &begin, std::size_t &end) {
    while (begin < end && drop(s[begin])) {
        ++begin;
    }
    while (end > begin && drop(s[end - 1])) {
        --end;
    }
}

// Gives the text without outer blanks and without one pair of enclosing quotes; null gives an
// empty text. Blanks inside the quotes are trimmed as well, and a lone quote stays because a pair
// needs two bytes.
std::string TailText(const char *tail) {
    if (tail == nullptr) {
        return std::string();
    }
    const std::string text(tail);
    std::size_t begin = 0;
    std::size_t end = text.size();
    TrimRange(text, IsBlank, begin, end);
    // cppcheck-suppress knownConditionTrueFalse
    if (end - begin >= 2 && text[begin] == '"' && text[end - 1] == '"') {
        ++begin;
        --end;
        TrimRange(text, IsBlank, begin, end);
    }
    return text.substr(begin, end - begin);
}

// A backslash in the text is left single here; QuotedText doubles it to keep the two apart.
std::string EscapeControls(const std::string &utf8) {
    std::string r;
    r.reserve(utf8.size());
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\t') {
            r += "\\t";
        } else if (c == '\n') {
            r += "\\n";
        } else if (c == '\r') {
            r += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            r += hex;
        } else {
            r += ch;
        }
    }
    return r;
}

namespace {

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Past the digits at i; how many there were.
std::size_t SkipDigits(const std::string &s, std::size_t &i) {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
    }
    return i - start;
}

// Text that reads as a number, as SQLite writes one (-12, 2.5, 1.0e+100, Inf) or as SQL reads one.
bool ReadsAsNumber(const std::string &s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        ++i;
    }
    // Compares all that is left after the sign, so -Inf reads as a number and Info does not.
    if (s.compare(i, std::string::npos, "Inf") == 0) {
        return true;
    }
    std::size_t digits = SkipDigits(s, i);
    if (i < s.size() && s[i] == '.') {
        ++i;
        digits += SkipDigits(s, i);
    }
    // Digits on either side of the point will do: .5 and 5. are numbers, while a point or a sign
    // alone is not.
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
            ++i;
        }
        if (SkipDigits(s, i) == 0) {
            return false;
        }
    }
    // Anything left over, as the a in 12a, makes it plain text.
    return i == s.size();
}

} // namespace

// Tells whether bare text could be mistaken for something else: a number, NULL, a blob, a quoted
// text, or a text whose outer spaces or controls go unseen. Empty text is shown bare.
bool NeedsQuotes(const char *text, std::size_t size) {
    if (size == 0) {
        return false;
    }
    const char first = text[0];
    if (first == '\'' || first == ' ' || text[size - 1] == ' ' ||
        (size >= 2 && (first == 'X' || first == 'x') && text[1] == '\'')) {
        return true;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (IsControl(static_cast<unsigned char>(text[i]))) {
            return true;
        }
    }
    // No number is written with more characters than this.
    if (size > 64) {
        return false;
    }
    const std::string s(text, size);
    return s == "NULL" || ReadsAsNumber(s);
}

// Doubles quotes and backslashes and escapes controls, so that a real line feed shows as \n and a
// backslash followed by n as \\n. With open set the closing quote is left off, to mark text that
// goes on.
std::string QuotedText(const std::string &utf8, bool open) {
    std::string r = "'";
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\'') {
            r += "''";
        } else if (ch == '\\') {
            r += "\\\\";
        } else if (IsControl(c)) {
            r += EscapeControls(std::string(1, ch));
        } else {
            r += ch;
        }
    }
    if (!open) {
        r += '\'';
    }
    return r;
}

// Shows a value within maxCells, reading only its start: for 10 cells at most 44 bytes are
// converted. Null gives an empty text.
std::string ShownText(const char *text, std::size_t size, std::size_t maxCells, const Codec &codec,
                      CharSpelling spelling) {
    if (text == nullptr) {
        return "";
    }
    // Each character takes a cell at least and four bytes at most: this start holds more than is shown.
    std::size_t looked = std::min(size, maxCells * 4 + 4);
    // cppcheck-suppress knownConditionTrueFalse
    while (looked < size && looked > 0 && (static_cast<unsigned char>(text[looked]) & 0xC0) == 0x80) {
        // text[looked] is the first byte left out; while it continues a character, the cut would
        // fall inside one.
        --looked; // the start ends at a character
    }
    const std::string start(text, looked);
    const bool cut = looked < size;
    if (!Holds(codec, start)) {
        // The SQL form is longer than the text it stands for, so it gets kSqlFormTimes as many
        // cells.
        return CutToCells(SqlCharsForm(start, codec, spelling) + (cut ? "..." : ""), maxCells * kSqlFormTimes,
                          codec);
    }
    // The whole value decides on the quotes, not just its start, so a space at the far end still
    // counts.
    std::string shown = NeedsQuotes(text, size) ? QuotedText(start, cut) : start;
    if (cut) {
        shown += "...";
    }
    return CutToCells(shown, maxCells, codec);
}

// Names are quoted only for controls; one that reads as a number or as NULL stays bare, unlike a
// value in ShownText.
std::string ShownName(const std::string &utf8, const Codec &codec, CharSpelling spelling) {
    if (!Holds(codec, utf8)) {
        return SqlCharsForm(utf8, codec, spelling);
    }
    for (char ch : utf8) {
        if (IsControl(static_cast<unsigned char>(ch))) {
            return QuotedText(utf8);
        }
    }
    return utf8;
}

std::string CutToCells(const std::string &utf8, std::size_t maxCells, const Codec &codec) {
    // Every character takes a cell at least, and no character takes more than two; UTF-8 has at
    // least as many bytes as cells.
    if (utf8.size() <= maxCells || codec.cells(utf8) <= maxCells) {
        return utf8;
    }
    // Three cells are kept for the dots: a limit of 10 leaves 7 for text.
    const std::size_t room = maxCells >= 3 ? maxCells - 3 : 0;
    std::vector<std::size_t> starts; // character starts, the first room + 1 of them
    for (std::size_t i = 0; i < utf8.size() && starts.size() <= room + 1; ++i) {
        if (i == 0 || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) { // bytes that are not UTF-8 too
            starts.push_back(i);
        }
    }
    starts.push_back(utf8.size());
    // The longest prefix of whole characters within room cells.
    std::size_t lo = 0;
    std::size_t hi = starts.size() - 1;
    while (lo < hi) {
        // Rounds up so that the search ends: with lo 3 and hi 4, rounding down would try 3 again
        // and leave lo where it is. The empty prefix at lo 0 fits any room.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (codec.cells(utf8.substr(0, starts[mid])) <= room) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    // Below three cells the dots themselves are shortened: a limit of 2 gives two dots and 0 gives
    // an empty text.
    return utf8.substr(0, starts[lo]) + std::string("...").substr(0, maxCells - room);
}

std::string BlobText(const void *data, std::size_t size, std::size_t maxCells) {
    static const char kHex[] = "0123456789ABCDEF";
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::size_t shown = size;
    bool cut = false;
    // X and two quotes take 3 cells and each byte 2. With a limit of 10, three bytes fit in 9;
    // four would need 11, so (10 - 6) / 2 = 2 bytes are shown, followed by the dots, 10 cells in
    // all.
    if (3 + 2 * size > maxCells) {
        shown = maxCells > 6 ? (maxCells - 6) / 2 : 0;
        cut = true;
    }
    std::string r = "X'";
    for (std::size_t i = 0; i < shown; ++i) {
        r += kHex[bytes[i] >> 4];
        r += kHex[bytes[i] & 15];
    }
    r += cut ? "...'" : "'";
    return r;
}

} // namespace kovsql
