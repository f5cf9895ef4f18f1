// The transaction behind SAVE over ODBC: autocommit is off, so the driver keeps a transaction open
// from the first statement on; SAVE is SQLEndTran's commit, ROLLBACK its rollback; the command's own
// savepoint is set, undone and released in the server's dialect.
#include "odbc/odbc_connection.h"

#include "core/sql_text.h"
#include "core/transaction.h"

namespace kovsql {
namespace odbc {

namespace {

// The driver's records as one line, for a message box.
std::string OneLineOf(const std::vector<Diagnostic> &records) {
    std::string why;
    for (const std::string &line : DiagnosticLines(records, "SQLSTATE")) {
        why += (why.empty() ? "" : " ") + TrimSql(line);
    }
    return why;
}

} // namespace

bool InTransaction(Session &s) {
    const OdbcConnection &link = Link(s);
    return !link.lost && link.open;
}

OwnResult Savepoint(Session &s, kovsql::SavepointStep step, const std::string &name, std::string &error) {
    OdbcConnection &link = Link(s);
    const SavepointSql &dialect = link.savepointSql;
    const std::string sql = step == kovsql::SavepointStep::Place  ? dialect.place
                            : step == kovsql::SavepointStep::Undo ? dialect.undo
                                                                  : dialect.release;
    if (sql.empty()) { // SQL Server's savepoints are not released
        return OwnResult::Done;
    }
    (void)name; // the dialect names the command's savepoint itself
    std::vector<Diagnostic> records;
    if (RunOwn(s, sql, records)) {
        return OwnResult::Done;
    }
    NoteLost(s, records);
    if (link.lost) {
        WriteLines(s, DiagnosticLines(records));
        return OwnResult::Lost;
    }
    if (step == kovsql::SavepointStep::Place) {
        WriteLines(s, DiagnosticLines(records, "Note"));
        return OwnResult::Refused;
    }
    if (NoSuchSavepoint(records)) {
        // The driver ended the whole transaction at the failure (psqlODBC's Protocol=7.4-1).
        link.open = false;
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
    if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, link.dbc, SQL_COMMIT))) {
        link.open = false;
        return true;
    }
    const std::vector<Diagnostic> records = Diagnostics(SQL_HANDLE_DBC, link.dbc);
    WriteLines(s, DiagnosticLines(records));
    why = OneLineOf(records);
    NoteLost(s, records);
    // The server ends a transaction whose commit fails, so nothing of it is kept (a commit again would
    // save nothing and say it saved).
    if (!link.lost) {
        SQLEndTran(SQL_HANDLE_DBC, link.dbc, SQL_ROLLBACK);
        link.open = false;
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
        link.open = false;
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
        link.open = false;
    }
}

} // namespace odbc
} // namespace kovsql
