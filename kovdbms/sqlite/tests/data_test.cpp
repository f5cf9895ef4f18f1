// The engine's core on the host. Data in and out: the words of a dot command, the names of files,
// the CSV writer's quoting and reader's records, and, through the engine, the table that .import
// makes, the transaction around it, and files that never appear half-written.
#include "sqlite/tests/sqlite_test_support.h"

#include "core/csv_text.h"
#include "core/files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <sys/stat.h>

namespace {

using namespace kovtest;

// Each of these commands has to refuse a device name before it reads or writes anything under it.
// The names come bare, in either case, with an extension (com1.db is still the device) and as a
// device path.
TEST(SqliteData, DevicesAreNeverTheFilesOfDataCommands) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    for (const std::string command : {".once NUL", ".backup com1.db", ".import CON t", ".read aux.sql",
                                      ".recover \\\\.\\PhysicalDrive0 x.db", ".open LPT1"}) {
        EXPECT_FALSE(e.Run(command)) << command;
        EXPECT_NE(e.out.back().find(": it is a device, not a file."), std::string::npos) << e.out.back();
    }
}

// Quotes are put around a field that holds the separator, a quote or a line break, or that has a
// blank or tab at an edge. A quote inside is doubled, so say "hi" ends in three quotes: two for
// its own and one that closes the field. Bytes of UTF-8 and a semicolon need none while the
// separator is a comma.
TEST(SqliteData, CsvFieldQuoting) {
    struct Case {
        std::string value;
        std::string written;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" lead", "\" lead\""},
        {"trail\t", "\"trail\t\""},
        {"Zo\xC3\xAB", "Zo\xC3\xAB"},
        {"semi;colon", "semi;colon"},
    };
    for (const Case &c : cases) {
        std::string out;
        kovsql::AppendCsvField(out, c.value.data(), c.value.size());
        EXPECT_EQ(out, c.written) << c.value;
    }
    std::string tab;
    // Here the tab stands inside the value, not at its edge, and is quoted because it is the
    // separator given.
    kovsql::AppendCsvField(tab, "a\tb", 3, '\t');
    EXPECT_EQ(tab, "\"a\tb\"");
}

// Records as "line:field|field" joined by " / ", or "error at N", read from the text given in pieces
// of `piece` bytes.
std::string Records(const std::string &text, char sep, std::size_t piece) {
    std::string r;
    kovsql::CsvReader reader;
    reader.sep = sep;
    const auto onRecord = [&r](const kovsql::CsvRecordBytes &record) {
        std::string joined = std::to_string(record.line) + ":";
        const std::vector<std::string> fields = kovsql::CsvFields(record);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            joined += (f > 0 ? "|" : "") + fields[f];
        }
        r += (r.empty() ? "" : " / ") + joined;
        return true;
    };
    std::size_t at = 0;
    // The body runs once even for an empty text, so that the reader is told of the end there too
    // and gives no record.
    do {
        const std::size_t n = std::min(piece, text.size() - at);
        // The fourth argument marks the last piece, without which an unclosed quote at the end
        // could not be told from one that goes on in the next piece. With 8 bytes in pieces of 3,
        // the calls get 3, 3 and 2 bytes, and only the third is marked.
        if (!kovsql::FeedCsv(reader, text.data() + at, n, at + n == text.size(), onRecord)) {
            // The records read before the error are dropped from the answer, so a case with an
            // error compares the line number alone.
            return "error at " + std::to_string(reader.errorLine);
        }
        at += n;
    } while (at < text.size());
    return r;
}

// An empty line is a record of one empty field, while an empty text has no record. A quote opens a
// quoted field only at the field's start: in"side keeps it as text, and text after a closing quote
// is an error. A lone carriage return is data in a plain field but an error after a closing quote.
// An unclosed field is reported at the line where it opened.
TEST(SqliteData, CsvRecords) {
    struct Case {
        std::string text;
        char sep;
        std::string records;
    } cases[] = {
        {"a,b\n1,2\n", ',', "1:a|b / 2:1|2"},
        {"a,b\r\n1,2", ',', "1:a|b / 2:1|2"},
        {"\"x, y\",\"say \"\"hi\"\"\"\r\n", ',', "1:x, y|say \"hi\""},
        {"\"two\nlines\",z\nnext,1\n", ',', "1:two\nlines|z / 3:next|1"},
        {"a,,\n", ',', "1:a||"},
        {"a,b,", ',', "1:a|b|"},
        {"\"q\"\r\nz\r", ',', "1:q / 2:z\r"},
        {"\"q\"\rz\n", ',', "error at 1"},
        {"\n", ',', "1:"},
        {"a\tb,c\n", '\t', "1:a|b,c"},
        {"in\"side,x\n", ',', "1:in\"side|x"},
        {"ok\n\"open\n", ',', "error at 2"},
        {"\"a\"b,c\n", ',', "error at 1"},
        {"", ',', ""},
    };
    for (const Case &c : cases) {
        // The same records however the text is cut into pieces.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.text.size() + 1}) {
            // Pieces of one byte part a carriage return from its line feed and the two halves of a
            // doubled quote, so the reader must carry its state from call to call. The largest
            // size gives the whole text at once.
            EXPECT_EQ(Records(c.text, c.sep, piece), c.records) << c.text << " in pieces of " << piece;
        }
    }
}

// The accepted text has sequences of two, three and four bytes. The refused ones include bytes
// that look well formed by their lead and continuation bits alone, the surrogate and the overlong
// slash, so a check of those bits would not do.
TEST(SqliteData, Utf8Check) {
    EXPECT_TRUE(kovsql::IsUtf8("plain Zo\xC3\xAB \xE3\x81\x82 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(kovsql::IsUtf8("Zo\xEB"));       // Latin-1
    EXPECT_FALSE(kovsql::IsUtf8("\xC3"));         // cut short
    EXPECT_FALSE(kovsql::IsUtf8("\xED\xA0\x80")); // a surrogate
    EXPECT_FALSE(kovsql::IsUtf8("\xC0\xAF"));     // overlong
    EXPECT_EQ(kovsql::WithoutBom("\xEF\xBB\xBFx"), "x");
}

TEST(SqliteData, ImportMakesTheTableInsideTheTransaction) {
    Folder dir;
    // The file holds what a plain split at commas and line ends would break: a byte order mark
    // before the first name, a quoted comma, a line break inside a field, and an empty field.
    WriteBytes(dir / "people.csv",
               "\xEF\xBB\xBFname,\"home town\",age\r\n\"Zo\xC3\xAB, A\",\"two\nlines\",41\r\nBob,,7\r\n");
    Engine e;
    ASSERT_TRUE(e.Open(dir / "kov.db"));
    // The / that joins the folder and the name binds tighter than +, so the path is built before
    // it is put into the command.
    ASSERT_TRUE(e.Run(".import " + dir / "people.csv" + " people"));
    EXPECT_EQ(e.out.back(),
              "Imported 2 rows into people (a new table of 3 columns named by the header row) from " +
                  dir / "people.csv" + ".");
    EXPECT_EQ(e.Side(), "1 ran, 0 rows shown | 2 changed, # ms | unsaved changes");
    ASSERT_TRUE(e.Run(".mode list\nSELECT * FROM people;\nSELECT typeof(age) FROM people LIMIT 1;"));
    // List mode writes the line break inside the value as it is, so the first row takes two lines.
    // The UTF-8 letter of the file comes out as the single byte EB. The type of age is text: the
    // import does not turn 41 into a number.
    EXPECT_EQ(e.out, (Lines{"> .mode list", "Rows show as list.", "> SELECT * FROM people;",
                            "name|home town|age", "Zo\xEB, A|two", "lines|41", "Bob||7",
                            "> SELECT typeof(age) FROM people LIMIT 1;", "typeof(age)", "text"}));
    // Into the existing table by position, the header row too unless skipped; then rolled back.
    WriteBytes(dir / "more.tsv", "skip me\nEve\tParis\t30\n");
    // The skipped line has one field where the table has three columns, so it would stop the
    // import if it were read as a row.
    ASSERT_TRUE(
        e.Run(".import --tab --skip 1 " + dir / "more.tsv" + " people\nSELECT count(*) FROM people;"));
    EXPECT_EQ(e.out[1], "Imported 1 row into people from " + dir / "more.tsv" + ".");
    EXPECT_EQ(e.out.back(), "3");
    // Into an existing table, the header row of a CSV file is a row too.
    ASSERT_TRUE(e.Run(".import " + dir / "people.csv" + " people\nSELECT age FROM people WHERE rowid > 3;"));
    EXPECT_EQ(e.out[1], "Imported 3 rows into people from " + dir / "people.csv" + ".");
    // The first three lines are compared with themselves, so only the ones after them are tested
    // here: the echo, the import's message and the second echo.
    EXPECT_EQ(e.out, (Lines{e.out[0], e.out[1], e.out[2], "age", "age", "41", "7"}));
    // The new table was made inside the still open transaction, so ROLLBACK takes away the table
    // itself along with its rows, and the SELECT after it fails.
    ASSERT_TRUE(e.Run("ROLLBACK"));
    EXPECT_FALSE(e.Run("SELECT * FROM people;"));
}

// F stands for the file in the commands and in the messages that begin with it. The cases cover a
// row too short for an existing table, a field left open, a row too long for a new table's header,
// an empty file, a header that names a column twice, and two commands whose options or arguments
// are wrong whatever the file holds.
TEST(SqliteData, ImportErrorsNameTheLineAndImportNothing) {
    Folder dir;
    Engine e;
    ASSERT_TRUE(e.Open(dir / "kov.db"));
    ASSERT_TRUE(e.Run("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 2);"));
    struct Case {
        std::string csv;
        std::string command;
        std::string error;
    } cases[] = {
        {"x,y\n3,4\n5\n", ".import F t",
         "Error: F line 3 has 1 field, the table t has 2. Nothing was imported."},
        {"x,y\n\"3,4\n", ".import F t",
         "Error: F is not CSV at line 2: a quoted field is not closed. Nothing was imported."},
        {"a,b\n1,2,3\n", ".import F fresh",
         "Error: F line 2 has 3 fields, its header has 2. Nothing was imported."},
        {"", ".import F fresh",
         "Error: F has no header row to make the table fresh from. Nothing was imported."},
        {"a,a\n1,2\n", ".import F dup",
         "Error: cannot make the table dup: duplicate column name: a. Nothing was imported."},
        {"x", ".import --sep ab F t", "Error: --sep takes one character (or \\t), not ab"},
        {"x", ".import F",
         "Error: .import takes a file and a table: .import [--csv|--tab|--sep C] [--skip N] FILE TABLE"},
    };
    for (const Case &c : cases) {
        WriteBytes(dir / "f.csv", c.csv);
        std::string command = c.command;
        command.replace(command.find('F'), 1, dir / "f.csv");
        EXPECT_FALSE(e.Run(command)) << command;
        std::string error = c.error;
        const std::size_t at = error.find("F ");
        // Only a message that starts with the file's name has its F replaced; the others are
        // compared as they stand.
        if (at != std::string::npos && error.find("Error: F") == 0) {
            error.replace(at, 1, dir / "f.csv");
        }
        EXPECT_EQ(e.out.back(), error);
        ASSERT_TRUE(e.Run("SELECT count(*) AS n FROM t;"));
        // The output ends with the value and then the row count, so the value is second from the
        // end. It stays 1, the row put in before the loop: the failed import neither added rows
        // nor undid earlier unsaved work.
        EXPECT_EQ(e.out[e.out.size() - 2], "1") << command;
    }
    // The blank and the table t stand inside the joined text, so the command still gets two
    // arguments: the missing file and the table.
    EXPECT_FALSE(e.Run(".import " + dir / "none.csv t"));
    EXPECT_EQ(e.out.back(), "Error: cannot read " + dir / "none.csv" + ": there is no such file.");
}

// An imported row that makes SQLite roll back the whole transaction (a conflict clause, a trigger's
// RAISE(ROLLBACK)) loses the earlier unsaved work as a statement would: said, and counted so, and the
// next SAVE saves what was said to stay. A row that fails without that keeps the earlier work.
TEST(SqliteData, AFailedImportSaysWhatSqliteKept) {
    // The two statements are the INSERTs that each case runs, unsaved, before its command.
    const std::string lost = "SQLite rolled back the unsaved changes: 2 statements' changes discarded.";
    struct Case {
        const char *what;
        const char *table;
        std::string command; // F for the file
        Lines last;
        const char *side;
        const char *save;
    } cases[] = {
        {"a column UNIQUE ON CONFLICT ROLLBACK",
         "CREATE TABLE u(a INTEGER UNIQUE ON CONFLICT ROLLBACK, b)",
         ".import F u",
         {"Error: cannot import into u: UNIQUE constraint failed: u.a (F line 2). Nothing was imported.",
          lost},
         "#1 failed, 0 ran | 0 changed, # ms | saved",
         "Nothing to save."},
        {"a trigger's RAISE(ROLLBACK)",
         "CREATE TABLE u(a INTEGER, b INTEGER); CREATE TRIGGER no1 BEFORE INSERT ON u WHEN new.b = 2 BEGIN "
         "SELECT RAISE(ROLLBACK, 'no b of 2'); END",
         ".import F u",
         {"Error: cannot import into u: no b of 2 (F line 2). Nothing was imported.", lost},
         "#1 failed, 0 ran | 0 changed, # ms | saved",
         "Nothing to save."},
        {"the same trigger hit by an INSERT",
         "CREATE TABLE u(a INTEGER, b INTEGER); CREATE TRIGGER no1 BEFORE INSERT ON u WHEN new.b = 2 BEGIN "
         "SELECT RAISE(ROLLBACK, 'no b of 2'); END",
         "INSERT INTO u VALUES (3, 2)",
         {"Error: no b of 2", lost},
         "#1 failed, 0 ran | 0 changed, # ms | saved",
         "Nothing to save."},
        {"a plain UNIQUE column",
         "CREATE TABLE u(a INTEGER UNIQUE, b)",
         "INSERT INTO u VALUES (7, 7);\n.import F u",
         {"Error: cannot import into u: UNIQUE constraint failed: u.a (F line 2). Nothing was imported.",
          "Nothing of this command was kept: statement 2 failed."},
         "#2 failed, 1 ran | 0 changed, # ms | unsaved changes",
         "Saved 2 statements' changes."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        // The first row fits each table and the second fails: its a of 1 is there already, and its
        // b of 2 sets off the trigger. So one row is in when the import stops, and it must not
        // stay.
        WriteBytes(dir / "f.csv", "5,5\n1,2\n6,6\n");
        Engine e;
        ASSERT_TRUE(e.Open(dir / "kov.db"));
        // The table is saved first, so that a rollback of the whole transaction takes the later
        // INSERTs but leaves the table for the rest of the case.
        ASSERT_TRUE(e.Run(std::string(c.table) + "; SAVE"));
        ASSERT_TRUE(e.Run("INSERT INTO u VALUES (1, 0); INSERT INTO u VALUES (9, 9);"));
        std::string command = c.command;
        const std::size_t f = command.find(" F ");
        if (f != std::string::npos) {
            command.replace(f + 1, 1, dir / "f.csv");
        }
        EXPECT_FALSE(e.Run(command));
        Lines last = c.last;
        for (std::string &line : last) {
            const std::size_t at = line.find("(F ");
            if (at != std::string::npos) {
                line.replace(at + 1, 1, dir / "f.csv");
            }
        }
        ASSERT_GE(e.out.size(), last.size());
        // Only the end of the output is compared, as the lines before it differ from case to case.
        EXPECT_EQ(Lines(e.out.end() - static_cast<long>(last.size()), e.out.end()), last);
        // After SQLite's own rollback nothing is unsaved. In the last case only the command's
        // savepoint is undone, its INSERT of 7 included, so the two earlier INSERTs stay to be
        // saved.
        EXPECT_EQ(e.Side(), c.side);
        ASSERT_TRUE(e.Run("SAVE"));
        EXPECT_EQ(e.out.back(), c.save);
        // The count goes on from the truth: one more change is one statement's changes.
        ASSERT_TRUE(e.Run("INSERT INTO u VALUES (30, 30); SAVE"));
        // A count left over from the work that was lost, or from the SAVE before, would show here
        // as more than 1.
        EXPECT_EQ(e.out.back(), "Saved 1 statement's changes.");
    }
}

// The table's name is taken as typed, a doubled quote inside quotes standing for one.
TEST(SqliteData, ImportIntoAQuotedName) {
    Folder dir;
    WriteBytes(dir / "f.csv", "a\n1\n");
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    // The name reaches the command as "we""ird" and is the table we"ird; the message and .tables
    // show it with the one quote and without the outer ones.
    ASSERT_TRUE(e.Run(".import " + dir / "f.csv" + " \"we\"\"ird\"\n.tables"));
    EXPECT_EQ(e.out,
              (Lines{"> .import " + dir / "f.csv" + " \"we\"\"ird\"",
                     "Imported 1 row into we\"ird (a new table of 1 column named by the header row) from " +
                         dir / "f.csv" + ".",
                     "> .tables", "we\"ird"}));
}

TEST(SqliteData, OnceWritesCsvAndNeverHalfAFile) {
    Folder dir;
    Engine e;
    ASSERT_TRUE(e.Open(dir / "kov.db"));
    // The output setting and the query go in one command, and .once takes the result of the next
    // statement that has rows.
    ASSERT_TRUE(e.Run(".once --bom " + dir / "out.csv" +
                      "\nSELECT 1 AS n, 'a,b' AS \"t,x\", NULL AS z, 'two\nlines' AS w UNION ALL SELECT 2.5, "
                      "'', 'q\"', ' ';"));
    EXPECT_EQ(e.out.back(), "2 rows written to " + dir / "out.csv" + ".");
    // Records end in a carriage return and line feed, while the break inside a value stays a bare
    // line feed. NULL is written as nothing and an empty text as two quotes, so the two can be
    // told apart in the file.
    EXPECT_EQ(ReadBytes(dir / "out.csv"),
              "\xEF\xBB\xBFn,\"t,x\",z,w\r\n1,\"a,b\",,\"two\nlines\"\r\n2.5,\"\",\"q\"\"\",\" \"\r\n");
    // A statement that fails midway leaves the old file as it was, and no temporary beside it.
    ASSERT_TRUE(e.Run(".once " + dir / "out.csv"));
    // The first two rows are given before the third overflows: abs of the smallest 64-bit integer
    // has no result, and SQLite reports an error for it.
    EXPECT_FALSE(e.Run("SELECT CASE WHEN value < 3 THEN value ELSE abs(-9223372036854775807 - 1) END FROM "
                       "generate_series(1, 5);"));
    // The byte order mark and the n are from the first .once; this one was given without --bom and
    // its query has another column.
    EXPECT_EQ(ReadBytes(dir / "out.csv").substr(0, 4), "\xEF\xBB\xBFn");
    struct stat st;
    // A result other than 0 means that stat found no such file, so the temporary is gone after the
    // failure.
    EXPECT_NE(stat((dir / "out.csv.kov-new").c_str(), &st), 0);
    // The open database and its journal are never a target; a missing folder is named.
    EXPECT_FALSE(e.Run(".once " + dir / "kov.db"));
    EXPECT_EQ(e.out.back(), "Error: cannot write " + dir / "kov.db" + ": it is the open database.");
    EXPECT_FALSE(e.Run(".backup " + dir / "kov.db-journal"));
    EXPECT_EQ(e.out.back(),
              "Error: cannot write " + dir / "kov.db-journal" + ": it is a journal of the open database.");
    // The missing folder is found only when the SELECT has rows to write: .once by itself
    // succeeds, and the statement after it fails.
    ASSERT_TRUE(e.Run(".once " + dir / "no/x.csv"));
    EXPECT_FALSE(e.Run("SELECT 1;"));
    EXPECT_EQ(e.out.back(), "Error: cannot write " + dir / "no/x.csv" + ": its folder does not exist.");
    // A statement without rows writes nothing: the .once waits for the next one with rows.
    ASSERT_TRUE(e.Run(".once " + dir / "later.csv" + "\nCREATE TABLE t(x);\nSELECT 1 AS one;"));
    EXPECT_EQ(e.out[3], "Done.");
    EXPECT_EQ(e.out[4], "Nothing was written to " + dir / "later.csv" +
                            ": the statement gives no rows (.once waits for the next one that does).");
    // The waiting .once took the SELECT's rows, not the CREATE TABLE, which left the file
    // unwritten.
    EXPECT_EQ(ReadBytes(dir / "later.csv"), "one\r\n1\r\n");
}

TEST(SqliteData, BackupOfTheSavedStateDumpOfTheSessions) {
    Folder dir;
    Engine e;
    ASSERT_TRUE(e.Open(dir / "kov.db"));
    // The second row comes after SAVE, which makes the two commands differ: the backup counts 1
    // row and the dump holds 2.
    ASSERT_TRUE(e.Run("CREATE TABLE t(x); INSERT INTO t VALUES (1); SAVE; INSERT INTO t VALUES (2);"));
    ASSERT_TRUE(e.Run(".backup " + dir / "copy.db"));
    EXPECT_EQ(e.out, (Lines{"> .backup " + dir / "copy.db",
                            "Backed up the saved database to " + dir / "copy.db" + ": 1 table, 1 row.",
                            "(the unsaved changes are not in it)"}));
    // The dump gives the database as the session sees it, unsaved changes and all.
    ASSERT_TRUE(e.Run(".dump t"));
    EXPECT_EQ(e.out, (Lines{"> .dump t", "PRAGMA foreign_keys=OFF;", "BEGIN TRANSACTION;",
                            "CREATE TABLE t(x);", "INSERT INTO t(rowid,x) VALUES(1,1);",
                            "INSERT INTO t(rowid,x) VALUES(2,2);", "COMMIT;"}));
    EXPECT_TRUE(e.Run("SELECT count(*) AS n FROM t;"));
    EXPECT_EQ(e.out[e.out.size() - 2], "2");
    // Neither the backup nor the dump may end the session's transaction, so the second row is
    // still there to be saved or rolled back.
    EXPECT_TRUE(HasUnsavedChanges(e.session));
    EXPECT_FALSE(e.Run(".dump nosuch"));
    EXPECT_EQ(e.out.back(), "Error: no table named nosuch.");
}

TEST(SqliteData, ReadRunsAFileAsACommand) {
    Folder dir;
    // The literal is split after the byte order mark because the C of CREATE is a hex digit and
    // would otherwise be read as part of the \xBF escape.
    WriteBytes(dir / "script.sql", "\xEF\xBB\xBF"
                                   "CREATE TABLE t(x);\nINSERT INTO t VALUES ('Zo\xC3\xAB');\n.mode line\n");
    // This file is not valid UTF-8: its single byte EB has to be read as the same letter that the
    // first script writes in two bytes.
    WriteBytes(dir / "latin.sql", "INSERT INTO t VALUES ('Zo\xEB');\n");
    WriteBytes(dir / "self.sql", ".read " + dir / "self.sql" + "\n");
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    // The first script leaves the mode at line, so the command sets it back to table for the
    // result that is compared next.
    ASSERT_TRUE(e.Run(".read " + dir / "script.sql" + "\n.read " + dir / "latin.sql" + "\n.mode table"));
    ASSERT_TRUE(e.Run("SELECT count(*) AS n, count(DISTINCT x) AS d FROM t;"));
    // Two rows with one distinct value show that both files gave the same text.
    EXPECT_EQ(e.out[e.out.size() - 2], "2  1");
    // The file reads itself, so it would go on without end; the limit of 8 turns that into an
    // error.
    EXPECT_FALSE(e.Run(".read " + dir / "self.sql"));
    EXPECT_EQ(e.out.back(), "Error: .read runs files 8 deep at most; " + dir / "self.sql" + " is deeper.");
}

TEST(SqliteData, OpenAnotherAndRecoverADamagedOne) {
    Folder dir;
    {
        // The first engine lives only in this block, so its connection is closed before the file's
        // bytes are read and damaged.
        Engine maker;
        ASSERT_TRUE(maker.Open(dir / "old.db"));
        ASSERT_TRUE(maker.Run("CREATE TABLE t(x, y); INSERT INTO t SELECT value, randomblob(100) FROM "
                              "generate_series(1, 200); SAVE"));
    }
    // The first page damaged: refused, with .recover offered.
    std::string bytes = ReadBytes(dir / "old.db");
    // These 16 bytes are the signature by which SQLite knows its files. They are overwritten in
    // place, so the file keeps its length and the rest of its pages can still be salvaged.
    bytes.replace(0, 16, std::string(16, 'X'));
    WriteBytes(dir / "bad.db", bytes);
    Engine e;
    ASSERT_TRUE(e.Open(dir / "new.db"));
    EXPECT_FALSE(e.Run(".open " + dir / "bad.db"));
    EXPECT_EQ(e.out[1],
              "Error: cannot open the database " + dir / "bad.db" +
                  ": file is not a database. The file was not changed, and the open database stays open.");
    EXPECT_EQ(e.out[2], "To salvage what can be read of it: .recover \"" + dir / "bad.db" + "\" NEW-FILE");
    // Refusing the file must not change a byte of it, since it is still to be recovered from.
    EXPECT_EQ(ReadBytes(dir / "bad.db"), bytes);
    // The blank that parts the two paths is inside the first literal.
    ASSERT_TRUE(e.Run(".recover " + dir / "bad.db " + dir / "saved.db"));
    // A file whose header SQLite cannot read counts no rows: the recovery says that more may be lost.
    EXPECT_EQ(Lines(e.out.end() - 2, e.out.end()),
              (Lines{"Recovered 1 table with 200 rows into " + dir / "saved.db" + ".",
                     "t: 200 rows salvaged; the damaged file cannot count its rows, so more may be lost."}));
    ASSERT_TRUE(e.Run(".open " + dir / "saved.db"));
    EXPECT_EQ(e.out[1], "SQLite 3.40.1, database " + dir / "saved.db" + ": 1 table");
    // The open database itself, as it is saved.
    ASSERT_TRUE(e.Run("INSERT INTO t VALUES (0, 0);\n.recover " + dir / "again.db"));
    EXPECT_EQ(e.out.back(), "Recovered 1 table with 200 rows into " + dir / "again.db" + ".");
    // The same unsaved row stops .open, which would otherwise have to drop it.
    EXPECT_FALSE(e.Run(".open " + dir / "old.db"));
    EXPECT_EQ(e.out.back(), "Error: changes are unsaved: SAVE or ROLLBACK first, then .open.");
}

} // namespace

namespace {

using namespace kovtest;

// The cases share one engine and build on each other: the "-" set in the third stays for the
// fourth and fifth, until the last sets NULL. Their order therefore matters.
TEST(SqliteData, ModesNullvalueAndTimer) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    const std::string query = "SELECT 1 AS n, NULL AS \"long name\", 'a,\"b\"' AS t, X'0F' AS b;";
    struct Case {
        std::string setting;
        Lines rows;
    } cases[] = {
        // NULL as nothing in csv and list until .nullvalue sets it, as sqlite3 shows them.
        {".mode csv", {"n,long name,t,b", "1,,\"a,\"\"b\"\"\",X'0F'"}},
        {".mode list", {"n|long name|t|b", "1||a,\"b\"|X'0F'"}},
        {".mode csv\n.nullvalue -", {"n,long name,t,b", "1,-,\"a,\"\"b\"\"\",X'0F'"}},
        {".mode list", {"n|long name|t|b", "1|-|a,\"b\"|X'0F'"}},
        {".mode line",
         {"        n = 1", "long name = -", "        t = a,\"b\"", "        b = X'0F'", "(1 row)"}},
        {".mode table\n.nullvalue NULL",
         {"n  long name  t      b", "-  ---------  -----  -----", "1  NULL       a,\"b\"  X'0F'", "(1 row)"}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(e.Run(c.setting));
        ASSERT_TRUE(e.Run(query));
        // The first line is the echo of the query and is left out; the rest must match to the end,
        // which also shows that csv and list give no row count here.
        EXPECT_EQ(Lines(e.out.begin() + 1, e.out.end()), c.rows) << c.setting;
    }
    // Past the .rows limit the other modes count as the table does.
    ASSERT_TRUE(e.Run(".rows 2\n.mode list\nSELECT value FROM generate_series(1, 5);"));
    // All five rows are counted though two are shown. The mode is list, and the note on the limit
    // stands there too.
    EXPECT_EQ(Lines(e.out.end() - 4, e.out.end()),
              (Lines{"value", "1", "2", "(2 rows shown of 5; .rows sets how many are shown)"}));
    ASSERT_TRUE(e.Run(".timer on\nSELECT 1;"));
    // The time differs from run to run, so only its form is checked: digits, a point and three
    // decimals.
    EXPECT_TRUE(std::regex_match(e.out.back(), std::regex("\\([0-9]+\\.[0-9]{3} ms\\)"))) << e.out.back();
    EXPECT_FALSE(e.Run(".mode wide"));
    EXPECT_EQ(e.out.back(), "Error: .mode takes one of table, csv, line, list, not wide");
    EXPECT_FALSE(e.Run(".timer maybe"));
    EXPECT_EQ(e.out.back(), "Error: .timer takes on or off");
}

// A stop asked for while .backup, .recover or .dump work on connections of their own (or on a copy
// in memory) ends them too, and leaves the target as it was.
TEST(SqliteData, StopReachesTheCopiesAndTheDump) {
    Folder dir;
    Engine e;
    ASSERT_TRUE(e.Open(dir / "kov.db"));
    ASSERT_TRUE(
        e.Run("CREATE TABLE t(a, b); INSERT INTO t SELECT value, randomblob(100) FROM generate_series(1, "
              "100000); SAVE"));
    kovsql::Progress progress;
    e.session.command.progress = &progress;
    const struct {
        const char *command;
        std::string target;
        std::string said;
    } cases[] = {
        {".backup ", dir / "copy.db",
         "Error: the backup to " + dir / "copy.db" + " was stopped. The file was not changed."},
        {".recover ", dir / "saved.db",
         "Error: the recovery into " + dir / "saved.db" + " was stopped. The file was not changed."},
        {".once ", dir / "dump.sql",
         "Error: the dump was stopped; " + dir / "dump.sql" + " was not changed."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        WriteBytes(c.target, "old");
        // .dump reads a copy in memory when changes are unsaved.
        const std::string command = std::string(c.command) == ".once "
                                        ? "INSERT INTO t VALUES(0, 0);\n.once " + c.target + "\n.dump"
                                        : std::string(c.command) + c.target;
        // The user stops as the copy or the dump begins.
        e.session.command.starts = [&progress](const std::string &line, bool, int) {
            progress.stop = line.rfind(".backup", 0) == 0 || line.rfind(".recover", 0) == 0 ||
                            line.rfind(".dump", 0) == 0;
        };
        EXPECT_FALSE(e.Run(command));
        // The message is looked for anywhere in the output, as other lines may follow it.
        EXPECT_NE(std::find(e.out.begin(), e.out.end(), c.said), e.out.end()) << e.out.back();
        // The two are compared inside EXPECT_TRUE, so a failure prints the short text and not a
        // whole database.
        EXPECT_TRUE(ReadBytes(c.target) == "old") << "the target was changed";
        EXPECT_FALSE(std::ifstream(c.target + ".kov-new").good());
        // The flag must be off again, or the next case would start out stopped.
        progress.stop = false;
    }
}

} // namespace
