#pragma once
// A folder of the test's own in the host's temporary folder, removed with what it holds, and the
// whole of a file read or written.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace kovtest {

struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/kovdata-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        const std::string command = "rm -rf '" + path + "'";
        (void)std::system(command.c_str());
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    std::string operator/(const std::string &name) const {
        return path + "/" + name;
    }
};

inline std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kovtest
