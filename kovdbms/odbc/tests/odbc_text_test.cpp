// The ODBC back end's rules that need no driver, from tables.
#include "odbc/odbc_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kovsql::odbc;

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
        EXPECT_EQ(ConnectionStringFromTail(c.tail, got), c.odbc) << (c.tail ? c.tail : "(null)");
        EXPECT_EQ(got, c.connection) << (c.tail ? c.tail : "(null)");
    }
}

TEST(OdbcMask, SecretsNeverShown) {
    struct Case {
        const char *given;
        const char *shown;
    };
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
        {"DRIVER={a=b;PWD=c}", "DRIVER={a=b;PWD=c}"},
        {"DSN=shop;UID=pwdless", "DSN=shop;UID=pwdless"},
        {"DSN=shop;PWD=a=b;UID=ann", "DSN=shop;PWD=***;UID=ann"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MaskSecrets(c.given), c.shown) << c.given;
    }
    EXPECT_TRUE(IsSecretKey(" pwd "));
    EXPECT_FALSE(IsSecretKey("UID"));
}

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
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t end = StatementEnd(text, pos);
            got.push_back(text.substr(pos, end - pos));
            pos = end;
        }
        EXPECT_EQ(got, c.statements) << c.text;
    }
    EXPECT_TRUE(OnlyComments(" -- just this\n /* and /* this */ */ "));
    EXPECT_FALSE(OnlyComments("/* a */ SELECT 1 /* b */"));
    EXPECT_FALSE(OnlyComments("'text'"));
}

TEST(OdbcKinds, StatementsAndTypes) {
    struct Case {
        const char *sql;
        StatementKind kind;
    };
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
    for (int t : {12, -10, 93, 0}) {
        EXPECT_EQ(KindOfSqlType(t), ValueKind::Text) << t;
    }
    for (int t : {-3, -4}) {
        EXPECT_EQ(KindOfSqlType(t), ValueKind::Binary) << t;
    }
}

TEST(OdbcKinds, Savepoints) {
    struct Case {
        const char *sql;
        SavepointStep step;
        const char *name;
    };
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
        std::string name = "left";
        EXPECT_EQ(SavepointOf(c.sql, name), c.step) << c.sql;
        EXPECT_EQ(name, c.name) << c.sql;
    }
    const SavepointSql standard = CommandSavepointSql("PostgreSQL", "cmd");
    EXPECT_EQ(standard.place, "SAVEPOINT cmd");
    EXPECT_EQ(standard.undo, "ROLLBACK TO SAVEPOINT cmd");
    EXPECT_EQ(standard.release, "RELEASE SAVEPOINT cmd");
    const SavepointSql server = CommandSavepointSql("Microsoft SQL Server", "cmd");
    EXPECT_EQ(server.place, "SAVE TRANSACTION cmd");
    EXPECT_EQ(server.undo, "ROLLBACK TRANSACTION cmd");
    EXPECT_EQ(server.release, "");
}

TEST(OdbcSchema, ColumnLines) {
    EXPECT_EQ(ColumnLine("id", "int4", 4, 10, 0, true, "nextval('t_id_seq'::regclass)"),
              "id int4 NOT NULL DEFAULT nextval('t_id_seq'::regclass)");
    EXPECT_EQ(ColumnLine("name", "varchar", 12, 40, 0, false, ""), "name varchar(40)");
    EXPECT_EQ(ColumnLine("price", "numeric", 2, 12, 2, false, "0"), "price numeric(12,2) DEFAULT 0");
    EXPECT_EQ(ColumnLine("note", "text", -1, 8190, 0, false, ""), "note text");
}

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
    EXPECT_TRUE(ConnectionLost({{"HY000", "x"}, {"08S01", "lost"}}));
    EXPECT_FALSE(ConnectionLost({{"42601", "syntax"}}));
    EXPECT_TRUE(Cancelled({{"57014", "canceling statement due to user request"}}));
    EXPECT_TRUE(Cancelled({{"HY008", "Operation canceled"}}));
    EXPECT_FALSE(Cancelled({{"08S01", "lost"}}));
    EXPECT_TRUE(
        NoSuchSavepoint({{"HY000", "first"}, {"3B001", "savepoint \"kovapi_command\" does not exist"}}));
    EXPECT_FALSE(NoSuchSavepoint({{"42000", "syntax"}}));
}

} // namespace
