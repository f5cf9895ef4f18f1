// The files that SQLite opens for the engine pass a guard over SQLite's own file layer (its default
// VFS): a name that names a device, or that is not UTF-8, is refused whatever opens it (the
// command-line tail, ATTACH, VACUUM INTO), and a journal that cannot be made is noted, so that the
// error can say what is wrong.
#include "core/device_names.h"
#include "core/files.h"
#include "core/text.h"
#include "sqlite/sqlite_connection.h"

namespace kovsql {
namespace lite {

namespace {

sqlite3_vfs *g_real = nullptr;
sqlite3_vfs g_guard;
// Why the last open failed, UTF-8; empty when nothing was refused or failed since it was cleared.
std::string g_note;

std::string Folder(const std::string &path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// SQLite makes every name full before it opens the file; the name as written says best which device it is.
int GuardFullPathname(sqlite3_vfs *, const char *name, int size, char *full) {
    if (name != nullptr) {
        const std::string refusal = RefuseFileName(name);
        if (!refusal.empty()) {
            g_note = refusal;
            return SQLITE_CANTOPEN;
        }
    }
    return g_real->xFullPathname(g_real, name, size, full);
}

int GuardOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags) {
    if (name != nullptr) {
        const std::string refusal = RefuseFileName(name);
        if (!refusal.empty()) {
            g_note = refusal;
            file->pMethods = nullptr;
            return SQLITE_CANTOPEN;
        }
    }
    const int rc = g_real->xOpen(g_real, name, file, flags, outFlags);
    if (rc != SQLITE_OK && name != nullptr && (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0) {
        g_note =
            "the journal file that SQLite writes beside the database for every change cannot be made in " +
            Folder(name) + ": that folder must be writable (or the database moved to one that is)";
    }
    return rc;
}

} // namespace

void InstallFileGuard() {
    if (g_real != nullptr) {
        return;
    }
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    g_guard = *g_real;
    g_guard.zName = "kovapi-guard";
    g_guard.pNext = nullptr;
    g_guard.xOpen = GuardOpen;
    g_guard.xFullPathname = GuardFullPathname;
    sqlite3_vfs_register(&g_guard, 1);
}

void ClearFileNote() {
    g_note.clear();
}

std::string SchemaWithFile(Session &s, const std::string &name) {
    if (name.empty() || g_real == nullptr) {
        return std::string();
    }
    std::string full(static_cast<std::size_t>(g_real->mxPathname) + 1, '\0');
    // A name that led through a link is full too (SQLITE_OK_SYMLINK).
    if ((g_real->xFullPathname(g_real, name.c_str(), static_cast<int>(full.size()), &full[0]) & 0xFF) !=
        SQLITE_OK) {
        return std::string();
    }
    full.resize(full.find('\0'));
    std::vector<std::string> schemas;
    std::string error;
    Column(Db(s), "SELECT name FROM pragma_database_list", "", schemas, error);
    // The same name, or another name of the same file: a link, a short name.
    const FileSystem *fs = s.files;
    for (const std::string &schema : schemas) {
        const char *file = sqlite3_db_filename(Db(s), schema.c_str());
        if (file != nullptr && *file != '\0' &&
            (Upper(full) == Upper(file) ||
             (fs != nullptr && fs->sameFile != nullptr && fs->sameFile(full, file)))) {
            return schema;
        }
    }
    return std::string();
}

std::string ErrorMessage(sqlite3 *db) {
    // A note is made only when an open failed during the statement, which then failed because of it.
    if (!g_note.empty() && sqlite3_errcode(db) != SQLITE_OK) {
        return g_note;
    }
    return sqlite3_errmsg(db);
}

} // namespace lite
} // namespace kovsql
