// The damaged database that .recover reads, opened through a thin layer over SQLite's own file
// system: when the two bytes of the header that say the journal mode (18 and 19) are neither of
// their only values, they read as the rollback journal's. SQLite's recover extension mends the rest
// of a damaged first page (its page size, its size in pages) but keeps these two, and SQLite refuses
// a file with other values in them before recovery can begin, so a first page that was zeroed or
// overwritten could not be salvaged at all. Nothing is ever written through this layer: the file is
// opened read-only.
#include "sqlite/sqlite_connection.h"

#include <cstring>

namespace kovsql {
namespace lite {

namespace {

// A file of the layer: the header that SQLite sees, and the platform's file just after it.
struct LayerFile {
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_vfs g_layer;
sqlite3_vfs *g_real = nullptr;

sqlite3_file *Real(sqlite3_file *f) {
    return reinterpret_cast<LayerFile *>(f)->real;
}

int Close(sqlite3_file *f) {
    return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
    const int rc = Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
    if ((rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ) && offset <= 18 && offset + amount >= 20) {
        auto *bytes = static_cast<unsigned char *>(buffer) + (18 - offset);
        if ((bytes[0] != 1 && bytes[0] != 2) || (bytes[1] != 1 && bytes[1] != 2)) {
            bytes[0] = 1;
            bytes[1] = 1;
        }
    }
    return rc;
}
int Write(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
}
int Truncate(sqlite3_file *f, sqlite3_int64 size) {
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file *f, int flags) {
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file *f, sqlite3_int64 *size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file *f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file *f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file *f, int *out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file *f, int op, void *arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file *f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file *f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out) {
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file *f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file *f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file *f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}

// Version 2: no memory mapping, so that every read of the header passes through Read.
const sqlite3_io_methods kMethods = {2,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     nullptr,
                                     nullptr};

int Open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags) {
    auto *file = reinterpret_cast<LayerFile *>(f);
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    std::memset(file->real, 0, static_cast<std::size_t>(g_real->szOsFile));
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    // SQLite calls xClose only on a file whose methods are set.
    file->base.pMethods = file->real->pMethods != nullptr ? &kMethods : nullptr;
    return rc;
}

} // namespace

const char *RecoverInputVfs() {
    if (g_real == nullptr) {
        g_real = sqlite3_vfs_find(nullptr);
        g_layer = *g_real;
        g_layer.zName = "kov-recover-input";
        g_layer.szOsFile = static_cast<int>(sizeof(LayerFile)) + g_real->szOsFile;
        g_layer.xOpen = Open;
        g_layer.pNext = nullptr;
        sqlite3_vfs_register(&g_layer, 0);
    }
    return g_layer.zName;
}

} // namespace lite
} // namespace kovsql
