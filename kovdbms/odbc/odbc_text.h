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
// a passphrase, a secret or a token: SSLPassphrase, AccessToken); blanks in it do not count.
bool IsSecretKey(const std::string &key);

// The connection string with the value of every secret key written as ***; the rest as given. A
// value may be written in braces ({a;b}}c}), in double or single quotes (a doubled quote inside),
// each holding ';'; blanks around keys and '=' and repeated keys are taken as drivers take them. An
// unclosed brace or quote hides the rest of the string when its key is a secret. Inside any other
// value, a key=value pair whose key names a secret (psqlODBC's pqopt={password=x sslpassword=y})
// has its value written as *** too.
std::string MaskSecrets(const std::string &connection);

// The value of the last key of that name (any case, blanks around it aside) in a connection string,
// without the braces or quotes around it ("}}" inside braces read as "}"); empty when there is none.
std::string ConnectionValue(const std::string &connection, const std::string &key);
// The connection string with the value of every key of that name replaced by value (in braces when
// it holds ';', a brace, blanks at its ends or begins with a quote); as given when there is no such
// key.
std::string WithConnectionValue(const std::string &connection, const std::string &key,
                                const std::string &value);
// The connection string with options after it, so that they win over the same keys before them
// (drivers take the last of repeated keys).
std::string WithOptionsAfter(const std::string &connection, const std::string &options);

// Which driver a DRIVER= value or SQLGetInfo's SQL_DRIVER_NAME names, by its name or file.
bool IsPsqlodbc(const std::string &driver);
bool IsSqliteDriver(const std::string &driver);
// psqlODBC's options that the engine puts after the user's: the statement sent as written, without a
// savepoint of the driver's that a statement which does not parse takes with it and after which the
// driver rolls back the whole transaction (Protocol=7.4-0: a failure leaves PostgreSQL's transaction
// aborted until the engine rolls back to its own savepoint); results read through the engine's own
// cursor, not the driver's (UseDeclareFetch=0), whose block fetch does not stop.
extern const char *const kPsqlodbcOptions;

// Whether a file name is a Windows path that a driver of the host (unixODBC under Wine) would take for
// a file name of its own: "C:\x", "C:/x", "\x" and "\\server\x".
bool IsWindowsPath(const std::string &value);

// Whether a PostgreSQL statement can be read through a cursor of the engine's own (DECLARE ...
// CURSOR FOR it, then FETCH): a SELECT (not SELECT ... INTO), VALUES, TABLE, or a WITH that only
// reads.
bool PostgresCursorQuery(const std::string &utf8Sql);
// The query of the engine's cursor that reads the columns of sql, as many as asText has, each as
// PostgreSQL's own text where asText says so (every value as psql shows it: infinity, BC dates,
// offsets, t and f), the others as they are (binary data).
std::string PostgresTextQuery(const std::string &utf8Sql, const std::vector<bool> &asText);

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

// Whether the records say that the statement was cancelled (HY008; PostgreSQL's 57014; MariaDB's
// HY018 after its driver's KILL QUERY, MySQL's 70100).
bool Cancelled(const std::vector<Diagnostic> &records);

// The records of a failed statement as the pane shows them: "Error 23505: message" for each, without
// the names of the driver and the server in brackets before it ([ma-3.1.15][10.11.19-MariaDB]),
// PostgreSQL's "ERROR:" or psqlODBC's "Error while executing the query" after it; the server's
// further lines (DETAIL:, HINT:, CONTEXT:) each on a line of its own below it.
std::vector<std::string> ErrorLines(const std::vector<Diagnostic> &records);

// The notices of a statement that succeeded, one line each with its severity: psqlODBC gives all
// of a statement's notices in one record ("NOTICE: a;WARNING: b\nDETAIL: c"), and each becomes
// "NOTICE: a", "WARNING: b", "DETAIL: c". Another driver's note is "Note 01004: message".
std::vector<std::string> NoticeLines(const std::vector<Diagnostic> &records);

// A COPY that streams rows between the server and the client, which the engine does not do: the
// server would wait for rows that never come, or send rows that nothing reads. psql's own \copy is
// no SQL at all. COPY ... FROM 'file' and TO 'file' (the server's files) are plain SQL.
enum class ClientCopy { None, FromStdin, ToStdout, PsqlFrom, PsqlTo };
ClientCopy ClientCopyOf(const std::string &utf8Sql);

// The line that refuses such a COPY and says what to use instead (.import, .once); empty for None.
std::string ClientCopyAdvice(ClientCopy copy);

// Whether the statement commits the open transaction by itself on a server of that product
// (SQL_DBMS_NAME): on MariaDB and MySQL the data definition statements and the others that the
// servers document as causing an implicit commit (CREATE, ALTER, DROP but not of a TEMPORARY table,
// TRUNCATE, RENAME, GRANT, LOCK TABLES, BEGIN, START TRANSACTION, SET autocommit = 1, ...); on
// Oracle its data definition statements; on PostgreSQL, SQL Server and SQLite none.
bool CommitsByItself(const std::string &dbmsName, const std::string &utf8Sql);

// A column's type as its catalog gives it: SQLColumns' TYPE_NAME, DATA_TYPE, COLUMN_SIZE and
// DECIMAL_DIGITS (-1 where NULL), and the server's own type modifier where the driver gives it
// (psqlODBC's 25th column, TYPMOD, as it gives it: -1 when the column was declared without one,
// varchar(30) 30, numeric(10,2) 10 << 16 | 2, timestamp(3) 3), else kNoTypmod.
constexpr long long kNoTypmod = -2;
struct CatalogType {
    std::string typeName;
    int sqlType = 0;
    long long size = -1;
    int scale = -1;
    long long typmod = kNoTypmod;
};

// The type as .schema writes it: PostgreSQL's as its catalog writes them (integer, boolean,
// character varying(40) but character varying without a length, numeric(10,2) only when declared so,
// text[] for the array _text, timestamp(3) with time zone); MariaDB's and MySQL's in lower case with
// the length or precision that every such column has (varchar(30), decimal(10,2)); another server's
// name with its size for character and binary types and exact numbers.
std::string ServerTypeText(const std::string &dbmsName, const CatalogType &type);

// A name as the server's SQL takes it: as it is where it needs no quotes (PostgreSQL: lower-case
// letters, digits, '_' and '$', not first a digit; MariaDB and MySQL: letters, digits, '_' and '$',
// not digits alone), else in the server's quotes ("Mixed Case", `two words`) with those inside doubled.
std::string QuotedName(const std::string &dbmsName, const std::string &name);
// A text as a string literal of the server's SQL: in single quotes, those inside doubled (and on
// MariaDB and MySQL, where a backslash escapes, a backslash doubled).
std::string SqlString(const std::string &dbmsName, const std::string &text);
// The parts of an index that PostgreSQL's pg_get_indexdef writes ("CREATE UNIQUE INDEX i ON s.t USING
// btree (a DESC, lower(b)) INCLUDE (c) WHERE ok"): its keys as written between the parentheses after
// USING, and its predicate after WHERE (empty when none). False when the text is not of that form.
bool PostgresIndexParts(const std::string &definition, std::string &keys, std::string &where);

// The word after CREATE for a table of that SQLTables TABLE_TYPE (or PostgreSQL's relkind): VIEW for
// views and system views, MATERIALIZED VIEW, FOREIGN TABLE, TEMPORARY TABLE, else TABLE.
std::string CreateWord(const std::string &tableType);

// The statement that asks the server for its version as it writes it, on a server of that product:
// SHOW server_version on PostgreSQL, SELECT VERSION() on MariaDB and MySQL; empty for others, whose
// SQL_DBMS_VER is used.
std::string VersionQuery(const std::string &dbmsName);

// The start line's product and version: the product name and the first dotted number of the
// server's answer ("PostgreSQL 15.20" from "15.20 (Debian 15.20-0+deb12u1)", "MariaDB 10.11.19"
// from "10.11.19-MariaDB-0+deb12u1-log"), else its first number ("16beta1"), else SQL_DBMS_VER as
// the driver gives it.
std::string ServerVersionText(const std::string &dbmsName, const std::string &answer,
                              const std::string &dbmsVer);

} // namespace odbc
} // namespace kovsql
