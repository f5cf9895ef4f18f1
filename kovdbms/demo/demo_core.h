// The demo engine's logic without any window or file code: the database, the command language, and the
// saved form of the database. Portable C++17, tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace kovdemo {

// Keys and values are byte strings; std::string compares bytes as unsigned, so the map is in byte order.
using Database = std::map<std::string, std::string>;

// Receives one line of output.
using LineSink = std::function<void(const std::string &line)>;

// Writes the saved form of the database to its file; returns the empty text on success, else why not.
using SaveFunction = std::function<std::string(const std::string &bytes)>;

// 4.12.00
constexpr int kVersionNumber = 41200;

// The database file when the command-line tail names none.
extern const char *const kDefaultDatabaseName;

// Values longer than this are shown cut short by LIST (GET shows them whole).
constexpr std::size_t kListValueLimit = 200;

// major * 10000 + minor * 100 + patch as "major.minor.patch", minor and patch in two digits: "4.12.00".
std::string VersionText(int number);

// The database file named by the console's command-line tail: surrounding blanks (bytes 1..32) dropped,
// then one pair of enclosing double quotes and the blanks inside them; the default name when nothing is
// left (or tail is null).
std::string DatabasePathFromTail(const char *tail);

// "1 key", "0 keys", "3 keys".
std::string KeyCountText(std::size_t count);

// The line written when the engine has loaded its database.
std::string StartLine(const std::string &path, std::size_t keys);

// CRC-32 as in zip and PNG (reflected polynomial 0xEDB88320), continued from crc.
std::uint32_t Crc32(const void *data, std::size_t size, std::uint32_t crc = 0);

// The saved form of the database (laid out in FORMAT.md).
std::string SerialiseDatabase(const Database &db);

// Reads the saved form. On success replaces db and returns the empty text; on damage or a foreign file
// returns why the bytes are refused and leaves db as it was.
std::string ParseDatabase(const std::string &bytes, Database &db);

// One open database and the commands run on it.
class Session {
  public:
    Session(std::string path, Database db, SaveFunction save);

    // Runs the LF-separated lines of text in order, skipping blank lines, and stops at the first line
    // that fails: that line's answer is one line saying what is wrong. True when every line succeeded.
    bool Run(const std::string &text, const LineSink &out);

    // The keys held and whether they are saved: "3 keys, unsaved changes".
    std::string Status() const;

    const std::string &Path() const {
        return path_;
    }
    std::size_t KeyCount() const {
        return db_.size();
    }
    bool HasUnsavedChanges() const {
        return unsaved_;
    }

  private:
    bool RunLine(const std::string &line, const LineSink &out);

    std::string path_;
    Database db_;
    SaveFunction save_;
    bool unsaved_ = false;
};

} // namespace kovdemo
