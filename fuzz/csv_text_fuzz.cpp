// The engine's CSV on arbitrary bytes: reading never fails to end, and records of any fields written
// with the CSV quoting (the first byte picks the separator, bytes 0x00 and 0x01 end a field and a
// record) are read back as the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/csv_text.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

Records Read(const std::string &text, char sep, bool &ok) {
    Records records;
    kovsql::CsvReader reader;
    reader.sep = sep;
    // In two pieces, cut where the text's length says, so that every cut is tried.
    const std::size_t cut = text.empty() ? 0 : text.size() % 7 * text.size() / 7;
    const auto onRecord = [&records](const kovsql::CsvRecordBytes &record) {
        records.push_back(kovsql::CsvFields(record));
        return true;
    };
    ok = kovsql::FeedCsv(reader, text.data(), cut, false, onRecord) &&
         kovsql::FeedCsv(reader, text.data() + cut, text.size() - cut, true, onRecord);
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    bool ok = false;
    Read(bytes, ',', ok);
    if (size == 0) {
        return 0;
    }
    static const char kSeps[] = {',', '\t', ';', '|'};
    const char sep = kSeps[data[0] % 4];
    Records want(1, std::vector<std::string>(1));
    for (std::size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\x00') {
            want.back().emplace_back();
        } else if (c == '\x01') {
            want.emplace_back(1);
        } else {
            want.back().back() += c;
        }
    }
    std::string text;
    for (const std::vector<std::string> &record : want) {
        for (std::size_t f = 0; f < record.size(); ++f) {
            if (f > 0) {
                text += sep;
            }
            kovsql::AppendCsvField(text, record[f].data(), record[f].size(), sep);
        }
        text += kovsql::kCsvLineEnd;
    }
    const Records got = Read(text, sep, ok);
    if (!ok || got != want) {
        std::abort();
    }
    return 0;
}
