// The host's file system: POSIX calls, a file flushed to the disk before it is renamed over its target.
#include "host/host_files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovsql {

namespace {

// The join is plain text: "." and ".." and links stay as written, so "../a.db" in /tmp gives
// "/tmp/../a.db".
std::string HostFullPath(const std::string &name) {
    if (!name.empty() && name[0] == '/') {
        return name;
    }
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        return name;
    }
    return std::string(cwd) + "/" + name;
}

std::FILE *HostOpen(const std::string &name, const char *mode) {
    // A folder is no file to read or write, here as on Windows.
    struct stat st;
    // fopen can open a folder for reading and fail only at the first read. A failed stat falls
    // through, so a new file can still be created.
    if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    return std::fopen(name.c_str(), mode);
}

// Closes the file whatever fails, so the caller must not touch it again; returns the first errno,
// or 0.
int HostCommit(std::FILE *file) {
    int error = 0;
    // fflush must come first: fsync sees only what has left stdio's buffer.
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        error = errno;
    }
    if (std::fclose(file) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// Both names must be on one file system, as rename does not copy across.
int HostReplace(const std::string &from, const std::string &to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    // The new name is durable once its folder is.
    const std::size_t slash = to.rfind('/');
    // "/a/b.db" gives "/a", "/b.db" gives "/", "b.db" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return 0;
}

void HostRemove(const std::string &name) {
    std::remove(name.c_str());
}

// Compares device and inode, so links to one file match; a name that does not exist matches
// nothing, itself included.
bool HostSameFile(const std::string &a, const std::string &b) {
    struct stat x;
    struct stat y;
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

std::vector<std::string> HostFilesEnding(const std::string &folder, const std::string &suffix) {
    std::vector<std::string> files;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return files;
    }
    for (const dirent *entry; (entry = readdir(dir)) != nullptr;) {
        const std::string name = entry->d_name;
        // Strictly longer: a file named just ".db" does not end in ".db" here, and the index below
        // cannot wrap.
        bool ends = name.size() > suffix.size();
        for (std::size_t i = 0; ends && i < suffix.size(); ++i) {
            ends = std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + i])) ==
                   std::tolower(static_cast<unsigned char>(suffix[i]));
        }
        if (ends) {
            files.push_back(folder + "/" + name);
        }
    }
    closedir(dir);
    return files;
}

} // namespace

// Filled by position: the order must follow FileSystem's members.
const FileSystem kHostFiles = {HostFullPath, HostOpen,     HostCommit,     HostReplace,
                               HostRemove,   HostSameFile, HostFilesEnding};

} // namespace kovsql
