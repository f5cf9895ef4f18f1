// The ODBC back end's rules that need no driver: which command-line tail is a connection string, the
// connection string with its secrets masked, the statements of a command text, what a statement
// does to the transaction behind SAVE, how a column's SQL type is shown, and the lines of the
// driver's diagnostics.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kovsql {
namespace odbc {

// The tail after surrounding blanks and one pair of enclosing double quotes, when it begins with
// DSN=, DRIVER= or FILEDSN= (any case): then connection is that text and the result is true.
bool ConnectionStringFromTail(const char *tail, std::string &connection);

// Whether a connection string's key names a secret (PWD, PASSWORD, and keys that hold a password,
// a secret or a token).
bool IsSecretKey(const std::string &key);

// The connection string with the value of every secret key written as ***; the rest as given. A
// value in braces may hold ';' and '}}'; an unclosed brace hides the rest of the string.
std::string MaskSecrets(const std::string &connection);

// Where the SQL statement that begins at pos ends: just past its ';', or the end of the text. Quotes
// ('...', "..." and PostgreSQL's $tag$...$tag$), line comments and nested block comments are passed
// over whole.
std::size_t StatementEnd(const std::string &text, std::size_t pos);

// Whether the text holds nothing but white space and comments.
bool OnlyComments(const std::string &text);

// What a statement is to the transaction behind SAVE.
enum class StatementKind {
    Save,    // COMMIT, END: SAVE
    Discard, // ROLLBACK, ABORT (not ROLLBACK TO): discards the unsaved changes
    Begin,   // BEGIN, START TRANSACTION: changes are held until SAVE anyway
    Read,    // SELECT, VALUES, SHOW, EXPLAIN ...: changes nothing
    Rows,    // INSERT, UPDATE, DELETE, MERGE: changes the rows it counts
    Other,   // anything else (CREATE, DROP, ALTER, SET ...): a change to save
};
StatementKind KindOfStatement(const std::string &utf8Sql);

// What a statement does to the savepoints of the transaction: SAVEPOINT name, RELEASE [SAVEPOINT]
// name, ROLLBACK [WORK | TRANSACTION] TO [SAVEPOINT] name. name is set as written, without quotes.
enum class SavepointStep { None, Place, Release, RollbackTo };
SavepointStep SavepointOf(const std::string &utf8Sql, std::string &name);

// The statements that set, undo and release a command's own savepoint of that name on a server whose
// product (SQLGetInfo's SQL_DBMS_NAME) is dbmsName: standard SQL's SAVEPOINT, or SQL Server's SAVE
// TRANSACTION, which has no release (release is then empty).
struct SavepointSql {
    std::string place;
    std::string undo;
    std::string release;
};
SavepointSql CommandSavepointSql(const std::string &dbmsName, const std::string &name);

// How a column of an SQL data type (SQLDescribeCol's DataType) is shown.
enum class ValueKind { Text, Number, Binary };
ValueKind KindOfSqlType(int sqlType);

// One column of a table as .schema shows it: "name type(size) NOT NULL DEFAULT value"; the size for
// character and binary types of a bounded length, size and scale for exact numbers.
std::string ColumnLine(const std::string &name, const std::string &typeName, int sqlType, long long size,
                       int scale, bool notNull, const std::string &defaultValue);

// One diagnostic record of the driver.
struct Diagnostic {
    std::string state;   // SQLSTATE, five characters
    std::string message; // UTF-8, may span lines
};

// The records as lines of the pane: "Error 42P01: message" for each, its further lines below it.
std::vector<std::string> DiagnosticLines(const std::vector<Diagnostic> &records,
                                         const char *prefix = "Error");

// Whether the records say that the connection is lost (SQLSTATE class 08).
bool ConnectionLost(const std::vector<Diagnostic> &records);

// Whether the records say that the savepoint named does not exist (SQLSTATE 3B001): the transaction
// it was made in has ended.
bool NoSuchSavepoint(const std::vector<Diagnostic> &records);

// Whether the records say that the statement was cancelled (HY008, or the server's 57014).
bool Cancelled(const std::vector<Diagnostic> &records);

} // namespace odbc
} // namespace kovsql
