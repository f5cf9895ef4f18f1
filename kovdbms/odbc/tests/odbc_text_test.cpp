// The ODBC back end's rules that need no driver, from tables.
#include "odbc/odbc_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kovsql::odbc;

// ConnectionStringFromTail trims blanks, takes off one surrounding pair of double quotes, trims
// again, and accepts what is left if it starts with DSN=, FileDSN= or DRIVER= in either case. The
// '=' must follow the word directly: "DSN = shop", "DSN.db" and "xDSN=shop" stay file names, as
// does a quoted name that merely contains "dsn=".
TEST(OdbcTail, ConnectionStringOrFile) {
    struct Case {
        const char *tail;
        bool odbc;
        const char *connection;
    };
    const Case cases[] = {
        {"DSN=shop", true, "DSN=shop"},
        {"  dsn=shop;UID=ann  ", true, "dsn=shop;UID=ann"},
        {"\t\"Driver={PostgreSQL Unicode};Server=db\"", true, "Driver={PostgreSQL Unicode};Server=db"},
        {"\" FileDSN=c:\\shop.dsn \"", true, "FileDSN=c:\\shop.dsn"},
        {"DRIVER=x", true, "DRIVER=x"},
        {"shop.db", false, ""},
        {"DSN.db", false, ""},
        {"DSN = shop", false, ""}, // a file may be called that
        {"\"my dsn=1.db\"", false, ""},
        {"", false, ""},
        {nullptr, false, ""},
        {"DRIVER", false, ""},
        {"xDSN=shop", false, ""},
    };
    for (const Case &c : cases) {
        std::string got;
        // The null row gets a label of its own, so a failure there still names its input.
        EXPECT_EQ(ConnectionStringFromTail(c.tail, got), c.odbc) << (c.tail ? c.tail : "(null)");
        // The output string is compared on refused rows too: a tail that is not a connection
        // string has to leave it empty, so a caller cannot mistake a file name for a connection.
        EXPECT_EQ(got, c.connection) << (c.tail ? c.tail : "(null)");
    }
}

// MaskSecrets replaces the whole value of a secret key with *** and keeps the key as it was typed,
// including blanks before the '='. Blanks around the value go with it: "; PWD = {x;y} ;Port=5432"
// becomes "; PWD =***;Port=5432". The hard part is finding where a value ends, because stopping
// too early would print the rest of a password.
TEST(OdbcMask, SecretsNeverShown) {
    struct Case {
        const char *given;
        const char *shown;
    };
    // A braced value ends at a single '}', with "}}" standing for a literal one, so {a;b}};c} is
    // one value. Quoted values work alike with doubled quotes. An opening brace or quote that is
    // not closed takes everything to the end of the string, even a harmless Port=5432, because
    // hiding too much is better than showing part of a secret. An unquoted value runs to the next
    // ';' and may itself contain '='.
    const Case cases[] = {
        {"DSN=shop;UID=ann;PWD=s3cret", "DSN=shop;UID=ann;PWD=***"},
        {"DSN=shop;pwd=s3cret;UID=ann", "DSN=shop;pwd=***;UID=ann"},
        {"Driver={PostgreSQL Unicode};Password={a;b}};c};Server=db",
         "Driver={PostgreSQL Unicode};Password=***;Server=db"},
        {"DRIVER=x; PWD = {x;y} ;Port=5432", "DRIVER=x; PWD =***;Port=5432"},
        {"DRIVER=x;PWD={never closed;Port=5432", "DRIVER=x;PWD=***"},
        {"DRIVER=x;SSLPassword=k;AccessToken=t;ClientSecret=c",
         "DRIVER=x;SSLPassword=***;AccessToken=***;ClientSecret=***"},
        {"DRIVER=x;PWD=", "DRIVER=x;PWD=***"},
        {"DRIVER=x;;junk;PWD=y;", "DRIVER=x;;junk;PWD=***;"},
        {"DSN=shop;UID=pwdless", "DSN=shop;UID=pwdless"},
        {"DSN=shop;PWD=a=b;UID=ann", "DSN=shop;PWD=***;UID=ann"},
        // Quoted values hold ';' as braced ones do: the whole value is the secret.
        {"DSN=shop;PWD=\"Sec;ret\";UID=ann", "DSN=shop;PWD=***;UID=ann"},
        {"DSN=shop;Pwd = 'a;b';UID=ann", "DSN=shop;Pwd =***;UID=ann"},
        {"DSN=shop;PWD=\"it\"\"s;x\";UID=ann", "DSN=shop;PWD=***;UID=ann"},
        {"DSN=shop;PWD='never closed;UID=ann", "DSN=shop;PWD=***"},
        {"DSN=shop;PWD=\"a;b\" junk;UID=ann", "DSN=shop;PWD=***;UID=ann"},
        // Blanks inside and around keys, repeated keys, other secret keys.
        {"DSN=shop; P W D =x;PWD=y;pwd={z}", "DSN=shop; P W D =***;PWD=***;pwd=***"},
        {"DRIVER=x;SSLPassphrase=open sesame;Port=1", "DRIVER=x;SSLPassphrase=***;Port=1"},
        {"DRIVER=x;Passwd=a;AuthToken=b", "DRIVER=x;Passwd=***;AuthToken=***"},
        // Secrets inside another value: any key=value pair in it whose key names a secret.
        {"DRIVER=x;pqopt={password=S3cr;et}}pw sslpassword='a b' sslmode=require};UID=ann",
         "DRIVER=x;pqopt={password=*** sslpassword=*** sslmode=require};UID=ann"},
        {"DRIVER=x;pqopt={password = 'it\\'s' application_name=kov}",
         "DRIVER=x;pqopt={password = *** application_name=kov}"},
        {"DRIVER={a=b;PWD=c}", "DRIVER={a=b;PWD=***}"},
        {"DRIVER=x;Opts={outer={token=t1,x=2};y=3}", "DRIVER=x;Opts={outer={token=***};y=3}"},
        {"DRIVER=x;Opts={a=b;PWD=c d=e}", "DRIVER=x;Opts={a=b;PWD=*** d=e}"},
        {"DRIVER=x;pqopt={password=never closed", "DRIVER=x;pqopt={password=*** closed"},
        {"DRIVER=x;pqopt='password=p1;UID=ann", "DRIVER=x;pqopt='password=***"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MaskSecrets(c.given), c.shown) << c.given;
        // Masking has to be stable: text that was already masked goes through unchanged, so it
        // does no harm if two layers both mask the same message. It also means that *** must not
        // disturb how the pairs after it are split.
        EXPECT_EQ(MaskSecrets(c.shown), c.shown) << c.given;
    }
    // IsSecretKey ignores case and outer blanks, and finds the secret word inside longer names
    // such as SSLPassphrase. The word "key" alone does not make a name secret, so SSLKey stays
    // visible.
    EXPECT_TRUE(IsSecretKey(" pwd "));
    EXPECT_TRUE(IsSecretKey("SSLPassphrase"));
    EXPECT_FALSE(IsSecretKey("UID"));
    EXPECT_FALSE(IsSecretKey("SSLKey"));
}

// StatementEnd returns the offset just past the ';' that ends the statement starting at pos, or
// the end of the text if there is none. A ';' inside quotes, doubled quotes, line comments, nested
// block comments or dollar quotes does not end a statement. A '$' opens a dollar quote only as a
// proper tag, so the parameter $1 and the identifier a$b leave the next ';' in force.
TEST(OdbcSplit, StatementsAsTheServerSeesThem) {
    struct Case {
        const char *text;
        std::vector<std::string> statements;
    };
    const Case cases[] = {
        {"SELECT 1; SELECT 2;", {"SELECT 1;", " SELECT 2;"}},
        {"SELECT 'a;b'; SELECT \"x;\" FROM t", {"SELECT 'a;b';", " SELECT \"x;\" FROM t"}},
        {"SELECT 'it''s;'; x", {"SELECT 'it''s;';", " x"}},
        {"-- a; comment\nSELECT 1;", {"-- a; comment\nSELECT 1;"}},
        {"/* a /* nested; */ still; */ SELECT 1; 2", {"/* a /* nested; */ still; */ SELECT 1;", " 2"}},
        {"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql; SELECT f();",
         {"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql;", " SELECT f();"}},
        {"DO $body$ BEGIN PERFORM 1; END $body$; x", {"DO $body$ BEGIN PERFORM 1; END $body$;", " x"}},
        {"SELECT $1; SELECT a$b; c", {"SELECT $1;", " SELECT a$b;", " c"}},
        {"SELECT 'unclosed; x", {"SELECT 'unclosed; x"}},
    };
    for (const Case &c : cases) {
        const std::string text = c.text;
        std::vector<std::string> got;
        // Each piece starts where the last one ended, so the pieces put together give back the
        // text, and the blank after a ';' belongs to the next statement. "SELECT 1; SELECT 2;"
        // gives ends 9 and 19, and 19 is the size, so no empty piece follows. The loop relies on
        // StatementEnd returning more than pos; otherwise it would not finish.
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t end = StatementEnd(text, pos);
            got.push_back(text.substr(pos, end - pos));
            pos = end;
        }
        EXPECT_EQ(got, c.statements) << c.text;
    }
    // OnlyComments lets a caller skip a piece that has nothing to run. Blanks and nested comments
    // count as nothing, while a statement between two comments or a bare string literal counts as
    // content.
    EXPECT_TRUE(OnlyComments(" -- just this\n /* and /* this */ */ "));
    EXPECT_FALSE(OnlyComments("/* a */ SELECT 1 /* b */"));
    EXPECT_FALSE(OnlyComments("'text'"));
}

// KindOfStatement sorts a statement by what it does to the transaction and to data, and
// KindOfSqlType sorts a column by how its value is to be handled. Both must give an answer for
// input they do not know: Other for statements and Text for types.
TEST(OdbcKinds, StatementsAndTypes) {
    struct Case {
        const char *sql;
        StatementKind kind;
    };
    // The first word, after comments and in any case, is not enough. ROLLBACK TO a savepoint
    // leaves the transaction open, so it is not Discard. SELECT with INTO creates a table, so it
    // is not Read. WITH counts as Rows when a DELETE sits inside it, and EXPLAIN stops being Read
    // once ANALYZE makes the server run the statement.
    const Case cases[] = {
        {"commit", StatementKind::Save},
        {"END", StatementKind::Save},
        {"ROLLBACK", StatementKind::Discard},
        {"abort;", StatementKind::Discard},
        {"ROLLBACK TO SAVEPOINT a", StatementKind::Other},
        {"begin", StatementKind::Begin},
        {"START TRANSACTION", StatementKind::Begin},
        {"SELECT * FROM t", StatementKind::Read},
        {"SELECT 1 INTO t2", StatementKind::Other},
        {"select pg_sleep(1)", StatementKind::Read},
        {"WITH a AS (SELECT 1) SELECT * FROM a", StatementKind::Read},
        {"WITH a AS (DELETE FROM t RETURNING *) SELECT * FROM a", StatementKind::Rows},
        {"insert into t values (1)", StatementKind::Rows},
        {"/* x */ UPDATE t SET a = 1", StatementKind::Rows},
        {"EXPLAIN SELECT 1", StatementKind::Read},
        {"EXPLAIN ANALYZE DELETE FROM t", StatementKind::Other},
        {"CREATE TABLE t(a int)", StatementKind::Other},
        {"SET search_path TO x", StatementKind::Other},
        {"", StatementKind::Other},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KindOfStatement(c.sql), c.kind) << c.sql;
    }
    // SQL_INTEGER, SQL_NUMERIC, SQL_DOUBLE, SQL_BIGINT, SQL_BIT; SQL_VARCHAR, SQL_WLONGVARCHAR,
    // SQL_TYPE_TIMESTAMP; SQL_VARBINARY, SQL_LONGVARBINARY.
    for (int t : {4, 2, 8, -5, -7}) {
        EXPECT_EQ(KindOfSqlType(t), ValueKind::Number) << t;
    }
    // The 0 is SQL_UNKNOWN_TYPE: a column whose type the driver cannot name is treated as text.
    for (int t : {12, -10, 93, 0}) {
        EXPECT_EQ(KindOfSqlType(t), ValueKind::Text) << t;
    }
    for (int t : {-3, -4}) {
        EXPECT_EQ(KindOfSqlType(t), ValueKind::Binary) << t;
    }
}

// SavepointOf tells which savepoint step a statement takes and hands back the bare name. An
// unquoted name keeps the case it was typed in, and a quoted one loses its quotes and has doubled
// ones halved, so "My ""Point""" gives My "Point".
TEST(OdbcKinds, Savepoints) {
    struct Case {
        const char *sql;
        SavepointStep step;
        const char *name;
    };
    // The word SAVEPOINT is optional after RELEASE and TO, which makes it ambiguous: in "RELEASE
    // SAVEPOINT" nothing follows it, so it is itself the name. A lone "SAVEPOINT" has no name and
    // is no step. ROLLBACK without TO is None here because it ends the whole transaction.
    const Case cases[] = {
        {"SAVEPOINT before_fix", SavepointStep::Place, "before_fix"},
        {"savepoint \"My \"\"Point\"\"\"", SavepointStep::Place, "My \"Point\""},
        {"RELEASE a", SavepointStep::Release, "a"},
        {"release savepoint A", SavepointStep::Release, "A"},
        {"RELEASE SAVEPOINT", SavepointStep::Release, "SAVEPOINT"},
        {"ROLLBACK TO a", SavepointStep::RollbackTo, "a"},
        {"/* undo */ rollback work to savepoint b", SavepointStep::RollbackTo, "b"},
        {"ROLLBACK TRANSACTION TO SAVEPOINT c", SavepointStep::RollbackTo, "c"},
        {"ROLLBACK", SavepointStep::None, ""},
        {"ROLLBACK TRANSACTION", SavepointStep::None, ""},
        {"SAVEPOINT", SavepointStep::None, ""},
        {"SELECT 'SAVEPOINT a'", SavepointStep::None, ""},
        {"", SavepointStep::None, ""},
    };
    for (const Case &c : cases) {
        // The name starts with leftover text so that the None rows prove SavepointOf clears it,
        // and a caller that reuses one string does not see the name of an earlier statement.
        std::string name = "left";
        EXPECT_EQ(SavepointOf(c.sql, name), c.step) << c.sql;
        EXPECT_EQ(name, c.name) << c.sql;
    }
    const SavepointSql standard = CommandSavepointSql("PostgreSQL", "cmd");
    EXPECT_EQ(standard.place, "SAVEPOINT cmd");
    EXPECT_EQ(standard.undo, "ROLLBACK TO SAVEPOINT cmd");
    EXPECT_EQ(standard.release, "RELEASE SAVEPOINT cmd");
    // SQL Server has its own words for savepoints and no statement to release one, so release
    // comes back empty and means there is nothing to send.
    const SavepointSql server = CommandSavepointSql("Microsoft SQL Server", "cmd");
    EXPECT_EQ(server.place, "SAVE TRANSACTION cmd");
    EXPECT_EQ(server.undo, "ROLLBACK TRANSACTION cmd");
    EXPECT_EQ(server.release, "");
}

// ColumnLine builds one column of a table definition from catalog fields. The size is written only
// for types that take one: varchar gets (40) and numeric gets (12,2), but the 10 of int4 and the
// 8190 of text are dropped. NOT NULL comes before DEFAULT, and an empty default adds nothing.
TEST(OdbcSchema, ColumnLines) {
    EXPECT_EQ(ColumnLine("id", "int4", 4, 10, 0, true, "nextval('t_id_seq'::regclass)"),
              "id int4 NOT NULL DEFAULT nextval('t_id_seq'::regclass)");
    EXPECT_EQ(ColumnLine("name", "varchar", 12, 40, 0, false, ""), "name varchar(40)");
    EXPECT_EQ(ColumnLine("price", "numeric", 2, 12, 2, false, "0"), "price numeric(12,2) DEFAULT 0");
    EXPECT_EQ(ColumnLine("note", "text", -1, 8190, 0, false, ""), "note text");
}

// DiagnosticLines starts each record with its state and indents the message's further lines by two
// blanks. Lines are trimmed and empty ones dropped, so "first\r\n\r\n  second  " yields two lines.
// A record without a message still gives its state line, so no record disappears.
TEST(OdbcDiagnostics, EveryRecordEveryLine) {
    const std::vector<Diagnostic> records = {
        {"42P01", "ERROR: relation \"nope\" does not exist;\nError while executing the query"},
        {"01000", ""},
        {"HY000", "first\r\n\r\n  second  "},
    };
    const std::vector<std::string> want = {
        "Error 42P01: ERROR: relation \"nope\" does not exist;",
        "  Error while executing the query",
        "Error 01000:",
        "Error HY000: first",
        "  second",
    };
    EXPECT_EQ(DiagnosticLines(records), want);
    EXPECT_EQ(DiagnosticLines({{"01000", "NOTICE: x"}}, "Note"),
              std::vector<std::string>{"Note 01000: NOTICE: x"});
    // One matching record is enough, wherever it stands in the list: the 08S01 here comes second,
    // behind a general HY000.
    EXPECT_TRUE(ConnectionLost({{"HY000", "x"}, {"08S01", "lost"}}));
    EXPECT_FALSE(ConnectionLost({{"42601", "syntax"}}));
    EXPECT_TRUE(Cancelled({{"57014", "canceling statement due to user request"}}));
    EXPECT_TRUE(Cancelled({{"HY008", "Operation canceled"}}));
    // Servers and drivers report a cancelled query under different states, so Cancelled must know
    // each of these forms, yet must not take a lost connection for a cancellation.
    EXPECT_TRUE(Cancelled({{"HY018", "[ma-3.1.15][10.11.19-MariaDB]Query execution was interrupted"}}));
    EXPECT_FALSE(Cancelled({{"08S01", "lost"}}));
    // The savepoint's absence is found in the second record too, and an ordinary syntax error does
    // not count as one.
    EXPECT_TRUE(
        NoSuchSavepoint({{"HY000", "first"}, {"3B001", "savepoint \"kovapi_command\" does not exist"}}));
    EXPECT_FALSE(NoSuchSavepoint({{"42000", "syntax"}}));
}

// The records as psqlODBC 13.02 and MariaDB Connector/ODBC 3.1.15 give them.
TEST(OdbcDiagnostics, ErrorsWithTheirDetailLines) {
    struct Case {
        Diagnostic record;
        std::vector<std::string> lines;
    };
    // Only the ';' that the driver put at the end is removed: "broken; really" keeps its own. A
    // '[' that has no closing bracket is part of the message and stays, and an empty state gives
    // "Error:" with no gap before the colon.
    const Case cases[] = {
        {{"42P01", "ERROR: relation \"nope\" does not exist;\nError while executing the query"},
         {"Error 42P01: relation \"nope\" does not exist"}},
        {{"23505",
          "ERROR: duplicate key value violates unique constraint \"t_pkey\"\nDETAIL: Key (id)=(1) already "
          "exists.;\nError while executing the query"},
         {"Error 23505: duplicate key value violates unique constraint \"t_pkey\"",
          "DETAIL: Key (id)=(1) already exists."}},
        {{"P0001", "ERROR: broken; really\nDETAIL: line one\nline two\nHINT: try this;\nError while "
                   "executing the query"},
         {"Error P0001: broken; really", "DETAIL: line one", "line two", "HINT: try this"}},
        {{"22012", "ERROR: division by zero;\nError while fetching the next result"},
         {"Error 22012: division by zero"}},
        {{"57P01", "FATAL: terminating connection due to administrator command"},
         {"Error 57P01: FATAL: terminating connection due to administrator command"}},
        {{"42S02", "[ma-3.1.15][10.11.19-MariaDB-0+deb12u1-log]Table 'kovtest.nope' doesn't exist"},
         {"Error 42S02: Table 'kovtest.nope' doesn't exist"}},
        {{"28000", "[ma-3.1.15]Access denied for user 'kovtester'@'127.0.0.1' (using password: YES)"},
         {"Error 28000: Access denied for user 'kovtester'@'127.0.0.1' (using password: YES)"}},
        {{"HY000", "[unixODBC][Driver Manager]Can't open lib 'x.so' : file not found"},
         {"Error HY000: Can't open lib 'x.so' : file not found"}},
        {{"HY000", ""}, {"Error HY000:"}},
        {{"", "[never closed"}, {"Error: [never closed"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ErrorLines({c.record}), c.lines) << c.record.message;
    }
}

// One record may carry several notices joined by ';'. NoticeLines splits at a ';' only where a
// severity word and a colon follow, so "NOTICE: only; one;NOTICE: a;b" gives two lines, not four.
// A DETAIL line stays behind its notice. Messages with no severity of their own get "Note" and the
// state in front, after their [..] tags are removed.
TEST(OdbcDiagnostics, OneLinePerNoticeWithItsSeverity) {
    struct Case {
        Diagnostic record;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"00000", "NOTICE: first 1;WARNING: second\nDETAIL: the detail;INFO: third"},
         {"NOTICE: first 1", "WARNING: second", "DETAIL: the detail", "INFO: third"}},
        {{"00000", "NOTICE: table \"nope\" does not exist, skipping"},
         {"NOTICE: table \"nope\" does not exist, skipping"}},
        {{"00000", "NOTICE: only; one;NOTICE: a;b"}, {"NOTICE: only; one", "NOTICE: a;b"}},
        {{"00000", "DEBUG1: x;LOG: y"}, {"DEBUG1: x", "LOG: y"}},
        {{"01004", "[ma-3.1.15]String data, right truncated"}, {"Note 01004: String data, right truncated"}},
        {{"01000", "NOTICE:"}, {"NOTICE:"}},
        {{"01000", ""}, {"Note 01000:"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NoticeLines({c.record}), c.lines) << c.record.message;
    }
}

// ClientCopyOf finds COPY statements whose data would come from or go to the client. STDIN and
// STDOUT count only as bare words at the top level: inside a subquery, a string, a quoted name or
// a dollar quote they are just text, so COPY (SELECT a FROM stdin) TO a server file is None.
TEST(OdbcCopy, StreamsOfTheClientAreRefusedWithWhatToUse) {
    struct Case {
        const char *sql;
        ClientCopy copy;
    };
    // A leading backslash marks the psql command, whose direction comes from FROM or TO outside
    // parentheses. A bare "\copy" has no direction and still counts as PsqlFrom, so the user gets
    // advice instead of a syntax error from the server.
    const Case cases[] = {
        {"COPY t FROM STDIN", ClientCopy::FromStdin},
        {"copy t (a, b) from stdin with (format csv, header)", ClientCopy::FromStdin},
        {"/* load */ COPY t FROM\n  STDIN;", ClientCopy::FromStdin},
        {"-- out\nCOPY t TO STDOUT", ClientCopy::ToStdout},
        {"COPY (SELECT * FROM stdin_log WHERE x = 'TO STDOUT') TO stdout WITH csv", ClientCopy::ToStdout},
        {"COPY (SELECT a FROM stdin) TO '/tmp/x.csv'", ClientCopy::None},
        {"COPY t FROM '/srv/data.csv'", ClientCopy::None},
        {"COPY t TO PROGRAM 'gzip > x.gz'", ClientCopy::None},
        {"COPY \"stdin\" FROM '/srv/x'", ClientCopy::None},
        {"COPY t FROM $$STDIN$$", ClientCopy::None},
        {"SELECT 'COPY t FROM STDIN'", ClientCopy::None},
        {"\\copy t from 'local.csv' csv", ClientCopy::PsqlFrom},
        {"\\COPY (SELECT 1) TO 'out.csv'", ClientCopy::PsqlTo},
        {"\\copy", ClientCopy::PsqlFrom},
        {"COPY", ClientCopy::None},
        {"", ClientCopy::None},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClientCopyOf(c.sql), c.copy) << c.sql;
    }
    // Only the command named in the advice is checked, .import for data coming in and .once for
    // data going out, so the wording around it can change freely. None has no advice, and an empty
    // text means the statement may go to the server.
    EXPECT_NE(ClientCopyAdvice(ClientCopy::FromStdin).find(".import"), std::string::npos);
    EXPECT_NE(ClientCopyAdvice(ClientCopy::ToStdout).find(".once"), std::string::npos);
    EXPECT_NE(ClientCopyAdvice(ClientCopy::PsqlFrom).find(".import"), std::string::npos);
    EXPECT_NE(ClientCopyAdvice(ClientCopy::PsqlTo).find(".once"), std::string::npos);
    EXPECT_EQ(ClientCopyAdvice(ClientCopy::None), "");
}

// CommitsByItself tells whether running a statement ends the open transaction without a COMMIT.
// The answer depends on the product first: MariaDB, MySQL and Oracle commit around a CREATE TABLE,
// while PostgreSQL, SQL Server and SQLite keep it inside the transaction.
TEST(OdbcKinds, StatementsThatCommitByThemselves) {
    struct Case {
        const char *product;
        const char *sql;
        bool commits;
    };
    // For MariaDB the first word does not settle it. TEMPORARY tables do not commit, even after OR
    // REPLACE, nor does a function loaded with SONAME. ANALYZE commits with TABLE but not with
    // SELECT. BEGIN commits what was open, but BEGIN NOT ATOMIC merely opens a block. Setting
    // autocommit to 1 or ON commits, while setting it to 0 does not.
    const Case cases[] = {
        {"MariaDB", "CREATE TABLE t2(a int)", true},
        {"MariaDB", "create or replace table t2(a int)", true},
        {"MariaDB", "CREATE TABLE t3 AS SELECT * FROM t", true},
        {"MariaDB", "CREATE TEMPORARY TABLE tmp(a int)", false},
        {"MariaDB", "CREATE OR REPLACE TEMPORARY TABLE tmp(a int)", false},
        {"MariaDB", "DROP TEMPORARY TABLE IF EXISTS tmp", false},
        {"MariaDB", "DROP TABLE t2", true},
        {"MariaDB", "ALTER TABLE t ADD c int", true},
        {"MariaDB", "CREATE INDEX i ON t(a)", true},
        {"MariaDB", "CREATE FUNCTION f() RETURNS int RETURN 1", true},
        {"MariaDB", "CREATE FUNCTION metaphon RETURNS STRING SONAME 'udf.so'", false},
        {"MariaDB", "/* x */ TRUNCATE TABLE t", true},
        {"MariaDB", "RENAME TABLE a TO b", true},
        {"MariaDB", "GRANT SELECT ON t TO u", true},
        {"MariaDB", "LOCK TABLES t WRITE", true},
        {"MariaDB", "UNLOCK TABLES", true},
        {"MariaDB", "ANALYZE TABLE t", true},
        {"MariaDB", "ANALYZE SELECT * FROM t", false},
        {"MariaDB", "CHECK TABLE t", true},
        {"MariaDB", "OPTIMIZE TABLE t", true},
        {"MariaDB", "FLUSH PRIVILEGES", true},
        {"MariaDB", "BEGIN", true},
        {"MariaDB", "START TRANSACTION", true},
        {"MariaDB", "BEGIN NOT ATOMIC SELECT 1; END", false},
        {"MariaDB", "SET autocommit = 1", true},
        {"MariaDB", "SET @@session.autocommit=ON", true},
        {"MariaDB", "SET autocommit = 0", false},
        {"MariaDB", "SET PASSWORD = PASSWORD('x')", true},
        {"MariaDB", "SET @x = 1", false},
        {"MariaDB", "INSERT INTO t VALUES (1)", false},
        {"MariaDB", "SELECT 'CREATE TABLE x'", false},
        {"MariaDB", "SAVEPOINT a", false},
        {"MySQL", "CREATE VIEW v AS SELECT 1", true},
        {"MySQL", "UPDATE t SET a = 1", false},
        {"Oracle", "CREATE TABLE t(a int)", true},
        {"Oracle", "COMMENT ON TABLE t IS 'x'", true},
        {"Oracle", "INSERT INTO t VALUES (1)", false},
        {"PostgreSQL", "CREATE TABLE t2(a int)", false},
        {"PostgreSQL", "BEGIN", false},
        {"Microsoft SQL Server", "DROP TABLE t", false},
        {"SQLite", "CREATE TABLE t(a)", false},
        {"MariaDB", "", false},
    };
    for (const Case &c : cases) {
        // The product is part of the message because the same statement appears under several
        // products with different answers.
        EXPECT_EQ(CommitsByItself(c.product, c.sql), c.commits) << c.product << ": " << c.sql;
    }
}

// The fields of SQLColumns as psqlODBC 13.02 and MariaDB Connector/ODBC 3.1.15 give them.
TEST(OdbcSchema, TypesAsTheServerWritesThem) {
    struct Case {
        const char *product;
        CatalogType type;
        const char *text;
    };
    // For PostgreSQL the last field decides whether a length is written; at -1 there is none, even
    // though the size says 255 or 28. For numeric it packs both numbers: 655362 is 10 * 65536 + 2,
    // hence (10,2), and 327677 is 4 * 65536 + 65533, where 65533 read as a signed 16-bit number is
    // -3, hence (4,-3). The other products leave that field out and take the length from the size,
    // for types that have one.
    const Case cases[] = {
        {"PostgreSQL", {"int4", 4, 10, 0, -1}, "integer"},
        {"PostgreSQL", {"varchar", -9, 255, -1, -1}, "character varying"},
        {"PostgreSQL", {"varchar", -9, 40, -1, 40}, "character varying(40)"},
        {"PostgreSQL", {"bpchar", -8, 4, -1, 4}, "character(4)"},
        {"PostgreSQL", {"numeric", 2, 28, 6, -1}, "numeric"},
        {"PostgreSQL", {"numeric", 2, 10, 2, 655362}, "numeric(10,2)"},
        {"PostgreSQL", {"bool", 12, 5, 0, -1}, "boolean"},
        {"PostgreSQL", {"json", -9, 255, -1, -1}, "json"},
        {"PostgreSQL", {"_int4", -9, 255, -1, -1}, "integer[]"},
        {"PostgreSQL", {"_text", -9, 255, -1, -1}, "text[]"},
        {"PostgreSQL", {"_varchar", -9, 255, -1, 10}, "character varying(10)[]"},
        {"PostgreSQL", {"timestamptz", 93, 26, 6, -1}, "timestamp with time zone"},
        {"PostgreSQL", {"timestamp", 93, 23, 3, 3}, "timestamp(3) without time zone"},
        {"PostgreSQL", {"float8", 8, 17, -1, -1}, "double precision"},
        {"PostgreSQL", {"varbit", -9, 4, -1, 4}, "bit varying(8)"},
        {"PostgreSQL", {"uuid", -11, 37, -1, -1}, "uuid"},
        {"PostgreSQL", {"bit", -9, 5, -1, 5}, "bit(5)"},
        {"PostgreSQL", {"numeric", 2, 5, -3, 327677}, "numeric(4,-3)"},
        {"PostgreSQL", {"interval", -9, 24, -1, 2147418111}, "interval(3)"},
        {"PostgreSQL", {"my_enum", 12, 255, -1, -1}, "my_enum"},
        {"MariaDB", {"VARCHAR", -9, 30, -1}, "varchar(30)"},
        {"MariaDB", {"CHAR", -8, 4, -1}, "char(4)"},
        {"MariaDB", {"DECIMAL", 3, 10, 2}, "decimal(10,2)"},
        {"MariaDB", {"INT", 4, 10, 0}, "int"},
        {"MariaDB", {"TINYINT", -6, 3, 0}, "tinyint"},
        {"MariaDB", {"DATETIME", 93, 19, -1}, "datetime"},
        {"MariaDB", {"LONGTEXT", -10, 4294967295LL, -1}, "longtext"},
        {"MariaDB", {"VARBINARY", -3, 16, -1}, "varbinary(16)"},
        {"MariaDB", {"BIT", -2, 3, -1}, "bit(3)"},
        {"SQLite", {"TEXT", 12, 0, -1}, "TEXT"},
        {"SQLite", {"varchar", 12, 40, -1}, "varchar(40)"},
        {"Microsoft SQL Server", {"nvarchar", -9, 50, -1}, "nvarchar(50)"},
        {"Microsoft SQL Server", {"decimal", 3, 18, 4}, "decimal(18,4)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ServerTypeText(c.product, c.type), c.text) << c.product << ": " << c.type.typeName;
    }
    // CreateWord takes both the table types that ODBC reports and one-letter kinds such as v, m
    // and r. Whatever it does not recognise, the empty text included, becomes TABLE.
    for (const char *view : {"VIEW", "SYSTEM VIEW", "v"}) {
        EXPECT_EQ(CreateWord(view), "VIEW") << view;
    }
    EXPECT_EQ(CreateWord("MATERIALIZED VIEW"), "MATERIALIZED VIEW");
    EXPECT_EQ(CreateWord("m"), "MATERIALIZED VIEW");
    EXPECT_EQ(CreateWord("FOREIGN TABLE"), "FOREIGN TABLE");
    EXPECT_EQ(CreateWord("LOCAL TEMPORARY"), "TEMPORARY TABLE");
    for (const char *table : {"TABLE", "BASE TABLE", "SYSTEM TABLE", "r", ""}) {
        EXPECT_EQ(CreateWord(table), "TABLE") << table;
    }
}

// ServerVersionText takes the first word of the answer that starts with a digit and cuts it at
// '-', so 10.11.19-MariaDB-0 becomes 10.11.19 while 16beta1 stays whole. The server's answer comes
// before the driver's version, which pads the number: 15.0.20 for 15.20. With no number in the
// answer the driver's version is used, and with neither the product stands alone; "v2" is no
// number.
TEST(OdbcStart, VersionAsTheServerGivesIt) {
    struct Case {
        const char *product;
        const char *answer;
        const char *dbmsVer;
        const char *text;
    };
    const Case cases[] = {
        {"PostgreSQL", "15.20 (Debian 15.20-0+deb12u1)", "15.0.20", "PostgreSQL 15.20"},
        {"PostgreSQL",
         "PostgreSQL 15.20 (Debian 15.20-0+deb12u1) on x86_64-pc-linux-gnu, compiled by gcc 12.2.0, 64-bit",
         "15.0.20", "PostgreSQL 15.20"},
        {"PostgreSQL", "16beta1", "16.0.0", "PostgreSQL 16beta1"},
        {"MariaDB", "10.11.19-MariaDB-0+deb12u1-log", "10.11.000019", "MariaDB 10.11.19"},
        {"MySQL", "8.0.36-0ubuntu0.22.04.1", "8.0.36", "MySQL 8.0.36"},
        {"Microsoft SQL Server", "", "15.00.2000", "Microsoft SQL Server 15.00.2000"},
        {"PostgreSQL", "no number", "15.0.20", "PostgreSQL 15.0.20"},
        {"x", "v2 build", "", "x"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ServerVersionText(c.product, c.answer, c.dbmsVer), c.text) << c.answer;
    }
    EXPECT_EQ(VersionQuery("PostgreSQL"), "SHOW server_version");
    EXPECT_EQ(VersionQuery("MariaDB"), "SELECT VERSION()");
    // An empty query means there is no question to send for this product, which leaves the
    // driver's version to ServerVersionText.
    EXPECT_EQ(VersionQuery("SQLite"), "");
}

// ConnectionValue and WithConnectionValue must split a string as the driver does, or the program
// would act on a different database from the one the driver opens. Keys match in any case and
// without outer blanks, braces come off with "}}" read as '}', and a ';' inside quotes does not
// start a new pair. A missing key gives an empty value.
TEST(OdbcConnectionString, ValuesReadAndReplacedAsDriversSplitThem) {
    struct Read {
        const char *connection;
        const char *key;
        const char *value;
    };
    const Read reads[] = {
        {"DRIVER=/usr/lib/psqlodbcw.so;SERVER=db", "Driver", "/usr/lib/psqlodbcw.so"},
        {"Driver={PostgreSQL Unicode};Server=db", "DRIVER", "PostgreSQL Unicode"},
        {"Driver={a;b}}c};Database=x", "driver", "a;b}c"},
        {" database = shop.db ;x=1", "Database", "shop.db"},
        {"Protocol=7.4-1;Protocol=7.4-0", "Protocol", "7.4-0"}, // the last wins, as in the drivers
        {"PWD='a;b';Database=x", "Database", "x"},
        {"DSN=shop", "Database", ""},
    };
    for (const Read &r : reads) {
        EXPECT_EQ(ConnectionValue(r.connection, r.key), r.value) << r.connection;
    }
    struct Write {
        const char *connection;
        const char *value;
        const char *result;
    };
    // WithConnectionValue replaces but does not add: without the key the string comes back as it
    // was. Repeated keys are all replaced, so it does not matter which one the driver obeys.
    // Braces around the old value are kept, and a value with '}' gets them with that character
    // doubled: /my}db is written {/my}}db}.
    const Write writes[] = {
        {"Driver=x;Database=Z:\\tmp\\shop.db;Timeout=5", "/tmp/shop.db",
         "Driver=x;Database=/tmp/shop.db;Timeout=5"},
        {"Driver=x;database={Z:\\a;b.db}", "/a;b.db", "Driver=x;database={/a;b.db}"},
        {"Database=a;Database=b", "/c", "Database=/c;Database=/c"},
        {"Driver=x", "/c", "Driver=x"},
        {"Database=a", "/my}db", "Database={/my}}db}"},
    };
    for (const Write &w : writes) {
        EXPECT_EQ(WithConnectionValue(w.connection, "Database", w.value), w.result) << w.connection;
    }
    // The options go at the end, where the last of repeated keys wins over what the user wrote
    // earlier. A ';' and blanks already at the end are not doubled.
    EXPECT_EQ(WithOptionsAfter("DSN=x", kPsqlodbcOptions), "DSN=x;Protocol=7.4-0;UseDeclareFetch=0");
    EXPECT_EQ(WithOptionsAfter("DSN=x; ", "A=1"), "DSN=x;A=1");
    // The driver may be given as a library path, a registered name or a DLL name, so each form has
    // to be recognised, in any case.
    EXPECT_TRUE(IsPsqlodbc("/usr/lib/i386-linux-gnu/odbc/psqlodbcw.so"));
    EXPECT_TRUE(IsPsqlodbc("PostgreSQL Unicode"));
    EXPECT_TRUE(IsPsqlodbc("PSQLODBC35W.DLL"));
    EXPECT_FALSE(IsPsqlodbc("libmaodbc.so"));
    EXPECT_TRUE(IsSqliteDriver("/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so"));
    EXPECT_TRUE(IsSqliteDriver("SQLite3 ODBC Driver"));
    // A Windows path here starts with a backslash, or with a drive letter, a colon and a slash of
    // either kind. A relative data\a.db does not count, nor does a bare "Z:", nor SQLite's
    // ":memory:".
    for (const char *path : {"Z:\\tmp\\a.db", "c:/data/a.db", "\\tmp\\a.db", "\\\\server\\share\\a.db"}) {
        EXPECT_TRUE(IsWindowsPath(path)) << path;
    }
    for (const char *path : {"/tmp/a.db", "a.db", "data\\a.db", ":memory:", "Z:", ""}) {
        EXPECT_FALSE(IsWindowsPath(path)) << path;
    }
}

// PostgresCursorQuery accepts the queries that PostgreSQL allows in DECLARE CURSOR. Returning rows
// is not enough: SHOW, EXPLAIN and FETCH return some but cannot be declared, and neither can a
// WITH that changes data. INTO rules a query out only as a bare word at the top level, not as a
// string or a quoted column name.
TEST(OdbcPostgres, QueriesThroughTheEnginesCursor) {
    struct Case {
        const char *sql;
        bool cursor;
    };
    const Case cases[] = {
        {"SELECT * FROM t", true},
        {"select a from t where b in (select c into x from u)", true}, // INTO deeper down is no table
        {"  /* c */ VALUES (1), (2)", true},
        {"TABLE t", true},
        {"WITH a AS (SELECT 1) SELECT * FROM a", true},
        {"SELECT 'into' AS \"into\" FROM t", true},
        {"SELECT * FROM t FOR UPDATE", true},
        {"SELECT a INTO new_table FROM t", false},
        {"WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", false},
        {"INSERT INTO t SELECT * FROM u", false},
        {"SHOW search_path", false},
        {"EXPLAIN SELECT 1", false},
        {"FETCH 10 FROM c", false},
        {"", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PostgresCursorQuery(c.sql), c.cursor) << c.sql;
    }
    // PostgresTextQuery wraps the query and casts to text the columns whose flag is true, here the
    // first two. The line break before the closing parenthesis matters: without it the trailing
    // "-- last" comment would swallow the parenthesis. Naming the columns c1, c2, c3 from outside
    // lets unnamed or repeated columns be addressed.
    EXPECT_EQ(PostgresTextQuery("SELECT d, b, x FROM t -- last", {true, true, false}),
              "SELECT kov_q.c1::text, kov_q.c2::text, kov_q.c3 FROM (SELECT d, b, x FROM t -- last\n) "
              "kov_q(c1, c2, "
              "c3)");
}

// QuotedName quotes only names the server would otherwise misread. PostgreSQL folds bare names to
// lower case, so MixedCase needs quotes there but not in MariaDB, which quotes with backticks. A
// name may start with a digit in MariaDB but not consist of digits alone, hence 1a bare and `123`
// quoted. The quote character inside a name is doubled.
TEST(OdbcSchema, NamesAndTextsAsTheServersSqlTakesThem) {
    struct Case {
        const char *product;
        const char *name;
        const char *quoted;
    };
    const Case cases[] = {
        {"PostgreSQL", "orders", "orders"},
        {"PostgreSQL", "MixedCase", "\"MixedCase\""},
        {"PostgreSQL", "Name Col", "\"Name Col\""},
        {"PostgreSQL", "a\"b", "\"a\"\"b\""},
        {"PostgreSQL", "_x$1", "_x$1"},
        {"PostgreSQL", "1a", "\"1a\""},
        {"MariaDB", "MixedCase", "MixedCase"},
        {"MariaDB", "two words", "`two words`"},
        {"MariaDB", "a`b", "`a``b`"},
        {"MariaDB", "123", "`123`"},
        {"MariaDB", "1a", "1a"},
        {"Microsoft SQL Server", "Orders", "Orders"},
        {"Microsoft SQL Server", "my table", "\"my table\""},
        {"PostgreSQL", "", "\"\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QuotedName(c.product, c.name), c.quoted) << c.product << " " << c.name;
    }
    EXPECT_EQ(SqlString("PostgreSQL", "it's \\ here"), "'it''s \\ here'");
    // MariaDB reads a backslash in a string as an escape, so it is doubled there; PostgreSQL takes
    // it as it is, and doubling it would change the text.
    EXPECT_EQ(SqlString("MariaDB", "it's \\ here"), "'it''s \\\\ here'");

    struct Index {
        const char *definition;
        bool ok;
        const char *keys;
        const char *where;
    };
    // PostgresIndexParts takes the key list from between the parentheses after the method, and the
    // condition from after WHERE. Finding the matching ')' means skipping those in quoted names
    // and strings: in ("a)b", (c || ')')) neither the one in a)b nor the one in ')' closes
    // anything. INCLUDE columns are not keys and are left out, and a list that is not closed makes
    // it return false.
    const Index indexes[] = {
        {"CREATE UNIQUE INDEX orders_open ON sales.orders USING btree (placed DESC, id) WHERE ok", true,
         "placed DESC, id", "ok"},
        {"CREATE INDEX i ON public.\"MixedCase\" USING btree (lower(\"Name Col\"))", true,
         "lower(\"Name Col\")", ""},
        {"CREATE INDEX i ON t USING btree (\"a)b\", (c || ')')) INCLUDE (d) WHERE (e > 1)", true,
         "\"a)b\", (c || ')')", "(e > 1)"},
        {"CREATE INDEX i ON t USING gin (doc jsonb_path_ops)", true, "doc jsonb_path_ops", ""},
        {"not an index", false, "", ""},
        {"CREATE INDEX i ON t USING btree (a", false, "", ""},
    };
    for (const Index &i : indexes) {
        std::string keys;
        std::string where;
        EXPECT_EQ(PostgresIndexParts(i.definition, keys, where), i.ok) << i.definition;
        // After a refusal the two strings are not compared, so callers should use them only when
        // the function returned true.
        if (i.ok) {
            EXPECT_EQ(keys, i.keys) << i.definition;
            EXPECT_EQ(where, i.where) << i.definition;
        }
    }
}

} // namespace
