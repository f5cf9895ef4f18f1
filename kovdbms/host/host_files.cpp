// The host's file system: POSIX calls, a file flushed to the disk before it is renamed over its target.
#include "host/host_files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kovsql {

namespace {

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
    return std::fopen(name.c_str(), mode);
}

int HostCommit(std::FILE *file) {
    int error = 0;
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        error = errno;
    }
    if (std::fclose(file) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

int HostReplace(const std::string &from, const std::string &to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    // The new name is durable once its folder is.
    const std::size_t slash = to.rfind('/');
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

} // namespace

const FileSystem kHostFiles = {HostFullPath, HostOpen, HostCommit, HostReplace, HostRemove};

} // namespace kovsql
