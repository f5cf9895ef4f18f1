// The command-line tail on arbitrary command lines, with a single-byte code page and with code
// page 932: the tail is a position inside the command line, starts with no blank, and lies where
// an independent scan by the same rules puts it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/command_tail.h"

namespace {

// Code page 932 (Shift JIS): lead bytes 0x81..0x9F and 0xE0..0xFC.
bool IsShiftJisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

LeadByteTable MakeTable(bool doubleByte) {
    LeadByteTable table{};
    for (int b = 0; b < 256; ++b) {
        table.lead[b] = doubleByte && IsShiftJisLead(static_cast<unsigned char>(b));
    }
    return table;
}

bool IsBlank(unsigned char c) {
    return c >= 1 && c <= 32;
}

// Index of the tail in the text s[0..len), scanned by index, without looking past len.
std::size_t ReferenceTail(const unsigned char *s, std::size_t len, bool doubleByte) {
    std::size_t i = 0;
    if (len > 0 && s[0] == '"') {
        i = 1;
        while (i < len) {
            if (s[i] == '"') {
                ++i;
                break;
            }
            if (doubleByte && IsShiftJisLead(s[i]) && i + 1 < len) {
                i += 2;
            } else {
                ++i;
            }
        }
    } else {
        while (i < len && s[i] > 32) {
            ++i;
        }
    }
    while (i < len && IsBlank(s[i])) {
        ++i;
    }
    return i;
}

const LeadByteTable kSingleByte = MakeTable(false);
const LeadByteTable kShiftJis = MakeTable(true);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool doubleByte = (data[0] & 1) != 0;
    const std::size_t n = size - 1;
    // Exactly the bytes and a NUL on the heap, so that a read past the NUL is caught.
    std::unique_ptr<char[]> cmdLine(new char[n + 1]);
    if (n > 0) {
        std::memcpy(cmdLine.get(), data + 1, n);
    }
    cmdLine[n] = '\0';
    const std::size_t len = std::strlen(cmdLine.get());

    const char *tail = CommandLineTail(cmdLine.get(), doubleByte ? kShiftJis : kSingleByte);
    if (tail == nullptr || tail < cmdLine.get() || tail > cmdLine.get() + len) {
        std::abort();
    }
    const auto pos = static_cast<std::size_t>(tail - cmdLine.get());
    if (IsBlank(static_cast<unsigned char>(*tail))) {
        std::abort();
    }
    if (pos != ReferenceTail(reinterpret_cast<const unsigned char *>(cmdLine.get()), len, doubleByte)) {
        std::abort();
    }
    return 0;
}
