// CSV fields written and read.
#include "core/csv_text.h"

#include "core/text.h"

namespace kovsql {

void AppendCsvField(std::string &out, const char *data, std::size_t size, char sep) {
    bool quote =
        size > 0 && (data[0] == ' ' || data[0] == '\t' || data[size - 1] == ' ' || data[size - 1] == '\t');
    for (std::size_t i = 0; i < size && !quote; ++i) {
        quote = data[i] == sep || data[i] == '"' || data[i] == '\n' || data[i] == '\r';
    }
    if (!quote) {
        out.append(data, size);
        return;
    }
    out += '"';
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '"') {
            out += '"';
        }
        out += data[i];
    }
    out += '"';
}

void AppendCsvValue(std::string &out, const char *data, std::size_t size, bool null) {
    if (null) {
        return;
    }
    if (size == 0) {
        out += "\"\"";
        return;
    }
    AppendCsvField(out, data, size);
}

bool FeedCsv(CsvReader &r, const char *data, std::size_t size, bool last,
             const std::function<bool(const CsvRecordBytes &record)> &onRecord) {
    using State = CsvReader::State;
    CsvRecordBytes &record = r.record;
    const auto endField = [&record] { record.ends.push_back(record.bytes.size()); };
    const auto endRecord = [&]() {
        endField();
        r.state = State::RecordStart;
        return onRecord(record);
    };
    const auto notCsv = [&r](long line, const char *why) {
        r.why = why;
        r.errorLine = line;
        return false;
    };
    std::size_t i = 0;
    while (i < size) {
        const char c = data[i];
        switch (r.state) {
        case State::RecordStart:
            record.bytes.clear();
            record.ends.clear();
            record.line = r.line;
            r.state = State::FieldStart;
            continue;
        case State::FieldStart:
            if (c == '"') {
                r.fieldLine = r.line;
                r.state = State::Quoted;
                ++i;
            } else {
                r.state = State::Unquoted;
            }
            continue;
        case State::Unquoted: {
            std::size_t j = i;
            while (j < size && data[j] != r.sep && data[j] != '\n') {
                ++j;
            }
            record.bytes.append(data + i, j - i);
            i = j;
            if (i == size) {
                break;
            }
            ++i;
            if (data[i - 1] == r.sep) {
                endField();
                r.state = State::FieldStart;
                break;
            }
            // A CR before the LF is the record's end, not the field's.
            const std::size_t fieldStart = record.ends.empty() ? 0 : record.ends.back();
            if (record.bytes.size() > fieldStart && record.bytes.back() == '\r') {
                record.bytes.pop_back();
            }
            ++r.line;
            if (!endRecord()) {
                return false;
            }
            break;
        }
        case State::Quoted: {
            std::size_t j = i;
            while (j < size && data[j] != '"' && data[j] != '\n') {
                ++j;
            }
            record.bytes.append(data + i, j - i);
            i = j;
            if (i == size) {
                break;
            }
            if (data[i] == '\n') {
                ++r.line;
                record.bytes += '\n';
            } else {
                r.state = State::QuoteInQuoted;
            }
            ++i;
            break;
        }
        case State::QuoteInQuoted:
            ++i;
            if (c == '"') {
                record.bytes += '"';
                r.state = State::Quoted;
            } else if (c == '\r') {
                r.state = State::CrAfterQuote;
            } else if (c == r.sep) {
                endField();
                r.state = State::FieldStart;
            } else if (c == '\n') {
                ++r.line;
                if (!endRecord()) {
                    return false;
                }
            } else {
                return notCsv(r.line, "text follows the closing quote of a field");
            }
            break;
        case State::CrAfterQuote:
            if (c != '\n') {
                return notCsv(r.line, "text follows the closing quote of a field");
            }
            ++i;
            ++r.line;
            if (!endRecord()) {
                return false;
            }
            break;
        }
        if (record.bytes.size() > r.maxRecordBytes) {
            r.tooLong = true;
            return notCsv(record.line, "a record is longer than the most that is read");
        }
    }
    if (!last) {
        return true;
    }
    switch (r.state) {
    case State::RecordStart:
        return true;
    case State::Quoted:
        return notCsv(r.fieldLine, "a quoted field is not closed");
    default:
        // A separator at the very end gives one more empty field.
        return endRecord();
    }
}

std::vector<std::string> CsvFields(const CsvRecordBytes &record) {
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (const std::size_t end : record.ends) {
        fields.push_back(record.bytes.substr(begin, end - begin));
        begin = end;
    }
    return fields;
}

bool IsUtf8(const std::string &s) {
    unsigned cp = 0;
    for (std::size_t i = 0, n = 0; i < s.size(); i += n) {
        n = Utf8Char(s, i, cp);
        if (n == 0) {
            return false;
        }
    }
    return true;
}

std::string WithoutBom(const std::string &bytes) {
    return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
}

} // namespace kovsql
