// SQLite's own extensions, compiled into the engine from SQLite's source tree: registered for every
// connection that SQLite opens in this process (generate_series, REGEXP, decimal, uuid, sha3, the csv
// virtual table). Extension loading itself stays compiled out.
#include "sqlite/sqlite_connection.h"

extern "C" {
int sqlite3_csv_init(sqlite3 *, char **, const sqlite3_api_routines *);
int sqlite3_series_init(sqlite3 *, char **, const sqlite3_api_routines *);
int sqlite3_regexp_init(sqlite3 *, char **, const sqlite3_api_routines *);
int sqlite3_decimal_init(sqlite3 *, char **, const sqlite3_api_routines *);
int sqlite3_uuid_init(sqlite3 *, char **, const sqlite3_api_routines *);
int sqlite3_shathree_init(sqlite3 *, char **, const sqlite3_api_routines *);
}

namespace kovsql {
namespace lite {

void RegisterExtensions() {
    using Init = int (*)(sqlite3 *, char **, const sqlite3_api_routines *);
    static const Init kInits[] = {sqlite3_csv_init,     sqlite3_series_init, sqlite3_regexp_init,
                                  sqlite3_decimal_init, sqlite3_uuid_init,   sqlite3_shathree_init};
    // SQLite keeps each once, however often it is given.
    for (Init init : kInits) {
        sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(init));
    }
}

} // namespace lite
} // namespace kovsql
