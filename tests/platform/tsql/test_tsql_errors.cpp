/*
 * Runs T-SQL batches on a SQLite-backed connection and pins down what happens when one fails: the
 * wording of the message, the statement named in the error, and the state of table and transaction
 * afterwards. The fixture gives each test its own database file holding one table with one row, so
 * counts and row texts below start from that row. Failures are mostly read through errorOf, which
 * turns a DbError into its message, and the data is then queried again to show what survived. The
 * last test turns to transaction calls, a second connection on the same file and an in-memory
 * database.
 */
#include "test_tsql_fixture.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

class Errors : public TsqlTest {
protected:
    // The base SetUp opens conn, so it has to run before the table can be created. The row's 'x'
    // matters: it is the text that cannot become an int in several cases below.
    void SetUp() override
    {
        TsqlTest::SetUp();
        conn->execute("create table t(a int not null, b varchar(10), c datetime)");
        conn->execute("insert into t values (1, 'x', '2023-01-01')");
    }
};

TEST_F(Errors, ClearMessagesNamingTheProblem)
{
    struct Case {
        const char* sql;
        // Only the beginning of the message is compared, so a case may leave out the tail. errorOf
        // gives "" for a batch that runs, which matches none of these starts, so an unexpected
        // success fails too.
        const char* start;
    };
    const Case cases[] = {
        {"select * fro t", "Incorrect syntax near 'fro' at line 1, column 10"},
        {"select a from t where", "Incorrect syntax near the end of the batch"},
        {"select * from nosuch", "Invalid object name 'nosuch' at line 1, column 15"},
        {"select nosuch from t", "Invalid column name 'nosuch'"},
        {"insert into t(a) values ('abc')", "Conversion failed when converting the varchar value 'abc' to data type int."},
        {"insert into t(a, c) values (1, 'notadate')",
         "Conversion failed when converting date and/or time from character string."},
        {"insert into t(a) values (null)", "Cannot insert the value NULL into column 'a'"},
        {"insert into t(b) values ('x')", "Cannot insert the value NULL into column 'a', table 't'"},
        {"create table k(a int primary key); insert into k values (1); insert into k values (1)",
         "Violation of PRIMARY KEY or UNIQUE KEY constraint. Cannot insert duplicate key in object 'dbo.k'."},
        {"select a from t\nwhere a in (select a from t) group by a with cube",
         "unsupported construct WITH CUBE at line 2, column 46"},
        {"update t set a = 1 from t x join t y on x.a = y.a", "The table 't' is ambiguous."},
        {"select sum(a) over (order by a) from t", "unsupported construct OVER (window function) at line 1, column 15"},
        {"select a from t\n  cross apply t x", "unsupported construct CROSS APPLY at line 2, column 3"},
        {"select 1/0", "Divide by zero error encountered."},
        {"select 'x' + 1", "Conversion failed when converting the varchar value 'x' to data type int."},
        {"select 'abc", "Unclosed quotation mark"},
        {"exec sp_who", "unsupported construct EXEC at line 1, column 1"},
        {"create table t(x int)", "There is already an object named 't'"},
        {"select a from t where a = ? and b = ?", "The statement has 2 parameter markers but 0 values were given"},
        {"select case when a = 1 then 'x' else 0 end from t",
         "Conversion failed when converting the varchar value 'x' to data type int."},
        {"insert into t(a, b) values (1, 'abcdefghijk')", "String or binary data would be truncated."},
        {"insert into t(a, b) values (1, N'一二三四五六')", "String or binary data would be truncated."},
        {"update t set b = b + b + b + b + b + b + b + b + b + b + b", "String or binary data would be truncated."},
        {"declare @a int\ndeclare @a int", "The variable name '@a' has already been declared."},
        {"select @nosuch", "Must declare the scalar variable \"@nosuch\""},
        {"select a, b from t group by a", "Column 't.b' is invalid in the select list because it is not contained in either an "
                                          "aggregate function or the GROUP BY clause."},
        {"select count(*), b from t", "Column 't.b' is invalid in the select list"},
        {"select a from t group by a having max(a) > 0 or b = 'x'", "Column 't.b' is invalid in the HAVING clause"},
        {"select a, count(*) from t group by a order by c", "Column 't.c' is invalid in the ORDER BY clause"},
        {"declare @a int; select @a = a, b from t", "A SELECT statement that assigns a value to a variable must not be combined"},
        {"select a from t group by a with rollup order by b", "ORDER BY items must appear in the select list"},
        {"select identity(int, 1, 1) as n into #n from t", "unsupported construct function IDENTITY at line 1, column 8"},
    };
    for (const Case& c : cases) {
        const QString m = errorOf(c.sql);
        EXPECT_TRUE(m.startsWith(QString::fromUtf8(c.start))) << c.sql << " -> " << m.toStdString();
    }
}

TEST_F(Errors, ErrorCarriesTheStatement)
{
    try {
        conn->execute("insert into t(a) values (2)\nselect * from nosuch");
        FAIL() << "no error";
    } catch (const DbError& e) {
        // The error carries the failing statement alone, not the whole batch.
        EXPECT_EQ(e.statement(), "select * from nosuch");
    }
    // the statement before the failing one ran
    EXPECT_EQ(one("select count(*) from t"), "2");
}

TEST_F(Errors, FailedStatementLeavesTransactionUsable)
{
    conn->begin();
    conn->execute("insert into t(a) values (2)");
    // The schema change is made inside the transaction on purpose: the rollback at the end has to
    // undo it along with the rows.
    conn->execute("alter table t add d int not null default 0");
    EXPECT_TRUE(errorOf("update t set a = 'zz'")
                    .startsWith("Conversion failed when converting the varchar value 'zz' to data type int."));
    // A column change that fails while the rows are copied leaves the table as it was.
    EXPECT_TRUE(errorOf("alter table t alter column b int")
                    .startsWith("Conversion failed when converting the varchar value 'x' to data type int."));
    // Neither failure may end the transaction, or the insert that follows would outlive the
    // rollback.
    EXPECT_TRUE(conn->inTransaction());
    conn->execute("insert into t(a, b) values (3, 'text')");
    EXPECT_EQ(one("select count(*) from t where b = 'text'"), "1");
    conn->rollback();
    // Three fields and one row: column d is gone, and so are the rows with 2 and 3.
    EXPECT_EQ(rows("select * from t"), (QStringList{"1|x|2023-01-01 00:00:00.000"}));
}

TEST_F(Errors, FailedMultiStepStatementChangesNothing)
{
    // Ten characters fill varchar(10) exactly. 'x' would fit varchar(3), so only this row makes
    // the change fail.
    conn->execute("insert into t values (2, 'abcdefghij', null)");
    // the rebuild fails on the second row: the table stays as it was
    const QString m = errorOf("alter table t alter column b varchar(3)");
    EXPECT_TRUE(m.startsWith("String or binary data would be truncated")) << m.toStdString();
    EXPECT_EQ(rows("select a, b from t order by a"), (QStringList{"1|x", "2|abcdefghij"}));
    // Succeeds only if b is still ten wide; at varchar(3) this text would be refused as truncated.
    conn->execute("insert into t(a, b) values (3, 'abcdefghij')");
    EXPECT_EQ(one("select count(*) from t"), "3");
}

TEST_F(Errors, TranslationIsCachedAndRepeatable)
{
    // Repeating the same text must give the same row each time. 'X' finds the stored 'x' because
    // the comparison ignores case.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(one("select a, b from t where b = 'X'"), "1|x");
    // The star must take in the new column, and the existing row shows 7 because a NOT NULL column
    // fills old rows with its default.
    conn->execute("alter table t add e int not null default 7");
    EXPECT_EQ(one("select * from t"), "1|x|2023-01-01 00:00:00.000|7");
}

} // namespace

namespace {

TEST_F(Errors, DurabilityAndMemoryDatabases)
{
    conn->execute("insert into t(a) values (5)");
    EXPECT_NO_THROW(conn->makeDurable());
    conn->begin();
    // Inside a transaction both makeDurable and a second begin are refused, yet the first
    // transaction stays open, so the commit below still succeeds. With nothing left open, another
    // commit throws.
    EXPECT_THROW(conn->makeDurable(), DbError);
    EXPECT_THROW(conn->begin(), DbError);
    conn->commit();
    EXPECT_THROW(conn->commit(), DbError);
    // committed rows are in the file for a second connection
    SqliteConnection other(dir.filePath("t.db"));
    // Two rows: the fixture's and the one with 5.
    EXPECT_EQ(other.query("select count(*) from t")->valueAt(0, 0).toInt(), 2);
    // tables another connection creates or changes are seen at the next batch
    other.execute("create table u(x varchar(5)); insert into u values ('A')");
    EXPECT_EQ(one("select x from u where x = 'a'"), "A");
    // The first connection has already read u with one column, so it must notice the change to
    // answer A|3 instead of A.
    other.execute("alter table u add y int not null default 3");
    EXPECT_EQ(one("select * from u"), "A|3");

    // An in-memory database belongs to its own connection, so the table list holds m and nothing
    // from the file.
    SqliteConnection mem(":memory:");
    mem.execute("create table m(a int identity(1,1) primary key, b varchar(3))");
    mem.execute("insert into m(b) values ('x')");
    EXPECT_EQ(mem.query("select a, b from m")->valueAt(0, 0).toInt(), 1);
    EXPECT_EQ(mem.tableNames(), QStringList{"m"});
}

} // namespace
