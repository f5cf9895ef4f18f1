// The transaction behind SAVE over ODBC: autocommit is off, so the driver keeps a transaction open
// from the first statement on; SAVE is SQLEndTran's commit, ROLLBACK its rollback; the command's own
// savepoint is set, undone and released in the server's dialect. Where the server can tell, the engine
// asks it what became of the transaction: whether a statement wrote, whether the transaction is
// aborted (PostgreSQL) or still open (MariaDB).
#include "odbc/odbc_connection.h"

#include "core/sql_text.h"
#include "core/transaction.h"

#include <algorithm>
#include <cstdlib>

namespace kovsql {
namespace odbc {

namespace {

// The driver's records as one line, for a message box.
std::string OneLineOf(const std::vector<Diagnostic> &records) {
    std::string why;
    for (const std::string &line : ErrorLines(records)) {
        why += (why.empty() ? "" : " ") + TrimSql(line);
    }
    return why;
}

// PostgreSQL counts the rows that the transaction inserted, updated and deleted, in the system
// catalogs too (CREATE, DROP, GRANT write there); SET, LISTEN, EXPLAIN and SELECT count nothing.
const char *const kPostgresWritten =
    "SELECT coalesce(sum(n_tup_ins + n_tup_upd + n_tup_del), 0) FROM pg_stat_xact_all_tables";
// MariaDB counts the session's row writes (writes to its own temporary tables are counted apart).
const char *const kMariadbWritten = "SELECT SUM(VARIABLE_VALUE) FROM information_schema.SESSION_STATUS WHERE "
                                    "VARIABLE_NAME IN ('HANDLER_WRITE', 'HANDLER_UPDATE', 'HANDLER_DELETE')";

// Whether MariaDB holds a transaction open; false when it cannot be asked.
bool MariadbInTransaction(Session &s, bool &open) {
    std::string value;
    std::vector<Diagnostic> records;
    if (!QueryOwn(s, "SELECT @@in_transaction", value, records)) {
        return false;
    }
    open = value == "1";
    return true;
}

// The transaction has ended: what it wrote is to be asked again.
void Ended(OdbcConnection &link) {
    link.open = false;
    if (link.server == Server::PostgreSQL) {
        link.written = -1;
    }
}

} // namespace

bool WrittenCount(Session &s, long long &count) {
    OdbcConnection &link = Link(s);
    const char *sql = link.server == Server::PostgreSQL ? kPostgresWritten
                      : link.server == Server::MariaDB  ? kMariadbWritten
                                                        : nullptr;
    std::string value;
    std::vector<Diagnostic> records;
    if (sql == nullptr || link.lost || !QueryOwn(s, sql, value, records)) {
        return false;
    }
    count = std::atoll(value.c_str());
    link.written = count;
    return true;
}

bool TransactionAborted(Session &s) {
    const OdbcConnection &link = Link(s);
    if (link.server != Server::PostgreSQL || !link.open || link.lost) {
        return false;
    }
    // Any statement fails with 25P02 in an aborted transaction, and only there.
    std::string value;
    std::vector<Diagnostic> records;
    return !QueryOwn(s, "SELECT 1", value, records) &&
           std::any_of(records.begin(), records.end(),
                       [](const Diagnostic &d) { return d.state == "25P02"; });
}

bool InTransaction(Session &s) {
    const OdbcConnection &link = Link(s);
    return !link.lost && link.open;
}

OwnResult Savepoint(Session &s, kovsql::SavepointStep step, const std::string &name, std::string &error) {
    OdbcConnection &link = Link(s);
    // The command's own, or another of the engine's (.import's) inside it.
    const SavepointSql dialect = CommandSavepointSql(link.product, name);
    const std::string sql = step == kovsql::SavepointStep::Place  ? dialect.place
                            : step == kovsql::SavepointStep::Undo ? dialect.undo
                                                                  : dialect.release;
    if (sql.empty()) { // SQL Server's savepoints are not released
        return OwnResult::Done;
    }
    std::vector<Diagnostic> records;
    if (RunOwn(s, sql, records)) {
        return OwnResult::Done;
    }
    NoteLost(s, records);
    if (link.lost) {
        WriteLines(s, ErrorLines(records));
        return OwnResult::Lost;
    }
    if (step == kovsql::SavepointStep::Place) {
        WriteLines(s, NoticeLines(records));
        return OwnResult::Refused;
    }
    bool open = true;
    if (NoSuchSavepoint(records) ||
        (link.server == Server::MariaDB && MariadbInTransaction(s, open) && !open)) {
        // The server or the driver ended the whole transaction at the failure (a deadlock, say).
        Ended(link);
        return OwnResult::TransactionGone;
    }
    error = OneLineOf(records);
    return OwnResult::Failed;
}

bool Commit(Session &s, bool, std::string &why) {
    OdbcConnection &link = Link(s);
    if (link.lost) {
        Gone(s);
        why = "the connection to the server is gone";
        return false;
    }
    if (TransactionAborted(s)) {
        // PostgreSQL would take the COMMIT for a ROLLBACK and say that it succeeded.
        why = "the server had aborted the transaction at a failure, so nothing of it could be saved";
        Out(s, "Error: " + why + ".");
        SQLEndTran(SQL_HANDLE_DBC, link.dbc, SQL_ROLLBACK);
        Ended(link);
        return false;
    }
    if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, link.dbc, SQL_COMMIT))) {
        Ended(link);
        return true;
    }
    const std::vector<Diagnostic> records = Diagnostics(SQL_HANDLE_DBC, link.dbc);
    WriteLines(s, ErrorLines(records));
    why = OneLineOf(records);
    NoteLost(s, records);
    // The server ends a transaction whose commit fails, so nothing of it is kept (a commit again would
    // save nothing and say it saved).
    if (!link.lost) {
        SQLEndTran(SQL_HANDLE_DBC, link.dbc, SQL_ROLLBACK);
        Ended(link);
    }
    return false;
}

bool Rollback(Session &s, bool quiet) {
    OdbcConnection &link = Link(s);
    if (link.lost) {
        if (!quiet) {
            Gone(s);
        }
        return false;
    }
    if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, link.dbc, SQL_ROLLBACK))) {
        Ended(link);
        return true;
    }
    if (!quiet) {
        Fail(s, SQL_HANDLE_DBC, link.dbc);
    }
    return false;
}

void EndIdleTransaction(Session &s) {
    OdbcConnection &link = Link(s);
    if (s.tx.unsaved == 0 && s.tx.savepoints.empty() && !link.lost &&
        SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, link.dbc, SQL_ROLLBACK))) {
        Ended(link);
    }
}

} // namespace odbc
} // namespace kovsql
