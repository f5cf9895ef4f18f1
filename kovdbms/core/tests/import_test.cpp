// The engine's core over the stub back end: .import reads its file in pieces, hands the rows to the
// database in bounded batches, checks each record as it comes, and undoes the whole import (saying
// what the database itself gave up) when anything fails.
#include "core/tests/stub_backend.h"

#include "core/tests/folder.h"

#include "host/host_files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace kovtest;

// A file of the folder with these bytes; its full name.
std::string Write(const Folder &dir, const std::string &name, const std::string &bytes) {
    WriteBytes(dir / name, bytes);
    return dir / name;
}

// 2,500 rows of an id and a text of 600 bytes, the first text on two lines: more than one piece of
// the file, records cut across the pieces.
std::string ManyRows(const std::string &last = "") {
    std::string csv = "id,text\n1,\"two\nlines\"\n";
    for (int i = 2; i <= 2500; ++i) {
        csv += std::to_string(i) + "," + std::string(600, static_cast<char>('a' + i % 26)) + "\n";
    }
    return csv + last;
}

TEST(CoreImport, TheFileIsReadInPiecesAndTheRowsGoInBoundedBatches) {
    Folder dir;
    const std::string file = Write(dir, "many.csv", ManyRows());
    ASSERT_GT(ManyRows().size(), kovsql::kImportPieceBytes);
    StubEngine e;
    e.session.files = &kovsql::kHostFiles;
    ASSERT_TRUE(e.Run(".import " + file + " t"));
    EXPECT_EQ(e.Db().journal,
              (Lines{"savepoint place kovapi_command", "savepoint place kov_import", "create t [id][text]",
                     "begin insert into t of 2", "insert 1000 rows from line 2",
                     "insert 1000 rows from line 1003", "insert 500 rows from line 2003", "end insert",
                     "savepoint release kov_import", "savepoint release kovapi_command"}));
    EXPECT_EQ(e.out.back(),
              "Imported 2500 rows into t (a new table of 2 columns named by the header row) from " + file +
                  ".");
    EXPECT_EQ(e.Side(), "1 ran, 0 rows shown | 2500 changed, # ms | unsaved changes");
    EXPECT_EQ(e.progress.rows.load(), 2500);
    ASSERT_EQ(e.Db().rows.size(), 2500u);
    EXPECT_EQ(e.Db().rows[0], "1|two\nlines");
    EXPECT_EQ(e.Db().rows[2499], "2500|" + std::string(600, 'a' + 2500 % 26));
    // Into the table that is there now, every record by position, the header's too; options as given.
    e.Db().rows.clear();
    const std::string tsv = Write(dir, "more.tsv", "skipped\nid\ttext\n\"x\t1\"\t\xC3\xA9\n");
    ASSERT_TRUE(e.Run(".import --skip 1 --tab " + tsv + " t"));
    EXPECT_EQ(e.Db().rows, (Lines{"id|text", "x\t1|\xC3\xA9"}));
    EXPECT_EQ(e.out.back(), "Imported 2 rows into t from " + tsv + ".");
}

// Whatever stops the import (a record of the wrong width, a row the database refuses, the text that
// is not CSV, a stop) undoes all of it; when the database gave up the whole transaction, that is said
// too, and nothing is counted as unsaved any more.
TEST(CoreImport, AnyFailureUndoesTheWholeImport) {
    struct Case {
        const char *what;
        std::string csv;
        bool loses;
        Lines last; // F for the file's name
        const char *side;
    } cases[] = {
        {"a record of the wrong width after the first batch",
         ManyRows("2501\n"),
         false,
         {"Error: F line 2503 has 1 field, its header has 2. Nothing was imported."},
         "#2 failed, 1 ran | 0 changed, # ms | unsaved changes"},
        {"a row that the database refuses",
         "a,b\n1,2\nFAIL,x\n",
         false,
         {"Error: cannot import into t: stub failure: FAIL|x (F line 3). Nothing was imported."},
         "#2 failed, 1 ran | 0 changed, # ms | unsaved changes"},
        {"a row that makes the database give up the transaction",
         "a,b\n1,2\nFAIL,x\n",
         true,
         {"Error: cannot import into t: stub failure: FAIL|x (F line 3). Nothing was imported.",
          "The stub rolled back the unsaved changes: 2 statements' changes discarded."},
         "#2 failed, 1 ran | 0 changed, # ms | saved"},
        {"a quote not closed",
         ManyRows("\"2501,x\n"),
         false,
         {"Error: F is not CSV at line 2503: a quoted field is not closed. Nothing was imported."},
         "#2 failed, 1 ran | 0 changed, # ms | unsaved changes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        const std::string file = Write(dir, "f.csv", c.csv);
        StubEngine e;
        e.session.files = &kovsql::kHostFiles;
        ASSERT_TRUE(e.Run("WRITE a"));
        e.Db().loseOnFailure = c.loses;
        EXPECT_FALSE(e.Run("WRITE b;\n.import " + file + " t"));
        Lines last = c.last;
        if (!c.loses) {
            last.push_back("Nothing of this command was kept: statement 2 failed.");
        }
        for (std::string &line : last) {
            const std::size_t at = line.find("F ");
            if (at != std::string::npos) {
                line.replace(at, 1, file);
            }
        }
        ASSERT_GE(e.out.size(), last.size());
        EXPECT_EQ(Lines(e.out.end() - static_cast<std::ptrdiff_t>(last.size()), e.out.end()), last);
        EXPECT_EQ(e.Side(), c.side);
        EXPECT_EQ(kovsql::HasUnsavedChanges(e.session), !c.loses);
        if (!c.loses) {
            EXPECT_NE(std::find(e.Db().journal.begin(), e.Db().journal.end(), "savepoint undo kov_import"),
                      e.Db().journal.end());
        }
    }
}

// A file that turns out not to be UTF-8 after its first piece is read again from its start, as text
// of the console's code page; the rows of the first reading are undone first.
TEST(CoreImport, AFileThatIsNotUtf8IsReadAgainInTheCodePage) {
    Folder dir;
    const std::string file = Write(dir, "latin.csv", ManyRows("2501,K\xF6ln\n"));
    StubEngine e;
    e.session.files = &kovsql::kHostFiles;
    ASSERT_TRUE(e.Run(".import " + file + " t"));
    const Lines &j = e.Db().journal;
    const auto undo = std::find(j.begin(), j.end(), "savepoint undo kov_import");
    ASSERT_NE(undo, j.end());
    EXPECT_EQ(Lines(undo, undo + 3),
              (Lines{"savepoint undo kov_import", "create t [id][text]", "begin insert into t of 2"}));
    EXPECT_EQ(e.Db().rows.back(), "2501|K\xC3\xB6ln");
    EXPECT_EQ(e.out.back(),
              "Imported 2501 rows into t (a new table of 2 columns named by the header row) from " + file +
                  ".");
}

} // namespace
