// Dataset edits written back through the embedded database, and the
// connection factory.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "db_test_support.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_connection.h"

using namespace canteen::db;

namespace {

class SqliteDataset : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        conn = openConnection(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("t.db")));
        conn->execute(QStringLiteral(
            "CREATE TABLE cyJG (id int IDENTITY(1,1) PRIMARY KEY, JGBH varchar(10) NOT NULL, JGName varchar(50) NOT NULL, "
            "je numeric(10,2) DEFAULT 0, rq datetime NULL, bak varchar(20) DEFAULT 'none')"));
        conn->execute(
            QStringLiteral("INSERT INTO cyJG(JGBH, JGName, je, rq) VALUES('01', N'一食堂', 1.5, '2024-01-02 08:00:00')"));
        conn->execute(QStringLiteral("INSERT INTO cyJG(JGBH, JGName, je) VALUES('02', 'Two', 2)"));
    }

    QTemporaryDir dir;
    std::unique_ptr<Connection> conn;
};

} // namespace

TEST_F(SqliteDataset, WritesEditsBackByKey)
{
    Dataset ds;
    ds.open(*conn, QStringLiteral("Select id, JGBH, JGName, je, rq, bak From cyJG order by JGBH"));
    ASSERT_EQ(ds.baseTable().compare(QStringLiteral("cyJG"), Qt::CaseInsensitive), 0);
    ASSERT_FALSE(ds.isBatch());
    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.field(3).type, FieldType::Decimal);

    ds.moveTo(1);
    ds.setValue(QStringLiteral("JGName"), Value(QString::fromUtf8("二食堂")));
    ds.setValue(QStringLiteral("je"), Value("7.255"));
    ds.setValue(QStringLiteral("rq"), Value("2024-03-04 05:06:07.089"));
    ds.post();

    ds.append();
    ds.setValue(QStringLiteral("JGBH"), Value("03"));
    ds.setValue(QStringLiteral("JGName"), Value("Three"));
    ds.post();

    // NOT NULL refused: the new row stays in Insert state with its values.
    ds.append();
    ds.setValue(QStringLiteral("JGBH"), Value("04"));
    EXPECT_THROW(ds.post(), DbError);
    EXPECT_EQ(ds.state(), Dataset::State::Insert);
    EXPECT_EQ(ds.value(QStringLiteral("JGBH")).toString(), QStringLiteral("04"));
    ds.cancel();

    ds.first();
    ds.deleteRecord();

    auto check = conn->query(QStringLiteral("select JGBH, JGName, je, rq from cyJG order by JGBH"));
    ASSERT_EQ(check->recordCount(), 2);
    EXPECT_EQ(check->valueAt(0, 1).toString(), QString::fromUtf8("二食堂"));
    EXPECT_EQ(check->valueAt(0, 2).toString(), QStringLiteral("7.26"));
    // stored on datetime's steps of 1/300 second: .089 is .090
    EXPECT_EQ(check->valueAt(0, 3).toString(), QStringLiteral("2024-03-04 05:06:07.090"));
    EXPECT_EQ(check->valueAt(1, 0).toString(), QStringLiteral("03"));

    // Filter and sort over what the database returned.
    ds.setFilter(QStringLiteral("je>='7' or JGName like 'th*'"));
    ds.setSort(QStringLiteral("JGBH DESC"));
    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.valueAt(0, 1).toString(), QStringLiteral("03"));
    ds.first();
    ds.setValue(QStringLiteral("bak"), Value("kept"));
    ds.requery(); // the pending edit is posted; filter and sort stay
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.valueAt(0, 1).toString(), QStringLiteral("03"));
    EXPECT_EQ(ds.valueAt(0, 5).toString(), QStringLiteral("kept"));
}

TEST_F(SqliteDataset, InsertReadsBackIdentityAndDefaults)
{
    Dataset ds;
    ds.open(*conn, QStringLiteral("Select id, JGBH, JGName, je, bak From cyJG"));
    ds.append();
    ds.setValue(QStringLiteral("JGBH"), Value("03"));
    ds.setValue(QStringLiteral("JGName"), Value("Three"));
    ds.post();
    EXPECT_EQ(ds.value(QStringLiteral("id")).toInt(), 3);
    EXPECT_EQ(ds.value(QStringLiteral("bak")).toString(), QStringLiteral("none"));
    EXPECT_EQ(ds.value(QStringLiteral("je")).toString(), QStringLiteral("0.00"));

    // The new row can be changed at once: its key is known.
    ds.setValue(QStringLiteral("JGName"), Value("Third"));
    ds.post();
    EXPECT_EQ(conn->query(QStringLiteral("select JGName from cyJG where id = 3"))->valueAt(0, 0).toString(),
              QStringLiteral("Third"));

    // Two identical inserts: the second cannot be told apart by its values
    // where the identity is not reported, and is then left without its key.
    ds.append();
    ds.setValue(QStringLiteral("JGBH"), Value("03"));
    ds.setValue(QStringLiteral("JGName"), Value("Third"));
    ds.post();
    const Value id = ds.value(QStringLiteral("id"));
    EXPECT_TRUE(id.isNull() || id.toInt() == 4) << id.toString().toStdString();
}

TEST_F(SqliteDataset, JoinedQueriesWriteToTheTableGiven)
{
    conn->execute(QStringLiteral("CREATE TABLE cyQiYu (QYNO varchar(10) PRIMARY KEY, QyName varchar(50), JGNO varchar(10), "
                                 "BAK varchar(50) DEFAULT 'none')"));
    conn->execute(QStringLiteral("INSERT INTO cyQiYu VALUES('0101', 'East', '01', '')"));
    Dataset ds;
    ds.open(*conn, QStringLiteral("Select QYNO, QyName, (select JGName from cyJG where jgbh = jgno) As JGName, JGNO, BAK "
                                  "From cyQiYu order by QYNO"));
    EXPECT_TRUE(ds.isBatch()); // a computed column: the base table is not certain
    ds.setBaseTable(QStringLiteral("cyQiYu"));
    ASSERT_FALSE(ds.isBatch());
    EXPECT_EQ(ds.value(QStringLiteral("JGName")).toString(), QString::fromUtf8("一食堂"));
    ds.setValue(QStringLiteral("QyName"), Value("West"));
    ds.post();
    EXPECT_EQ(conn->query(QStringLiteral("select QyName from cyQiYu"))->valueAt(0, 0).toString(), QStringLiteral("West"));

    // An insert by a key the user gives reads the defaults back.
    ds.append();
    ds.setValue(QStringLiteral("QYNO"), Value("0102"));
    ds.setValue(QStringLiteral("JGNO"), Value("01"));
    ds.post();
    EXPECT_EQ(ds.value(QStringLiteral("BAK")).toString(), QStringLiteral("none"));

    // Batch mode on a table opened for its shape only: nothing is written.
    Dataset shape;
    shape.open(*conn, QStringLiteral("select * from cyQiYu where 1=0"));
    shape.setBatchMode(true);
    shape.append();
    shape.setValue(QStringLiteral("QYNO"), Value("9999"));
    shape.post();
    EXPECT_EQ(shape.recordCount(), 1);
    EXPECT_EQ(conn->query(QStringLiteral("select count(*) from cyQiYu"))->valueAt(0, 0).toInt(), 2);
}

TEST(ConnectionFactory, OpensByKindAndRejectsTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto c = openConnection(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("f.db")));
    EXPECT_EQ(c->backend(), QStringLiteral("sqlite"));
    EXPECT_EQ(c->query(QStringLiteral("select 1 as x"))->valueAt(0, 0).toInt(), 1);

    const char* bad[] = {"", "sqlite:", "odbc:", "mysql:host=x", "just a path", "odbc:DRIVER=NoSuchOdbcDriver;Database=x"};
    for (const char* text : bad) {
        try {
            openConnection(QString::fromLatin1(text));
            ADD_FAILURE() << "opened: " << text;
        } catch (const DbError& e) {
            EXPECT_FALSE(e.message().isEmpty());
            EXPECT_FALSE(e.message().contains(QLatin1String("NoSuchOdbcDriver;Database"))) << "connection string leaked";
        }
    }
}

// Two connections to one file: a writer holds a transaction, the other
// waits for it up to its limit, hears once that it waits, and fails naming
// the holder. A statement of several steps waits like a plain one.
TEST_F(SqliteDataset, WaitsForAnotherWriterAndNamesIt)
{
    auto holder = openConnection(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("t.db")));
    holder->setWorkName(QStringLiteral("nightly consolidation"));
    holder->begin();
    holder->execute(QStringLiteral("UPDATE cyJG SET je = 3 WHERE JGBH = '01'"));

    QStringList notices;
    conn->setBusyWait(1200);
    conn->setBusyNotice([&](const QString& text) { notices << text; });
    for (const QString& sql :
         {QStringLiteral("UPDATE cyJG SET je = 4 WHERE JGBH = '02'"),
          QStringLiteral("INSERT INTO cyJG(JGBH, JGName) SELECT '03', JGName FROM cyJG WHERE JGBH = '01'")}) {
        notices.clear();
        try {
            conn->execute(sql);
            ADD_FAILURE() << "no wait for the holder: " << sql.toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().startsWith(QLatin1String("database is locked"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String("nightly consolidation"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String("waited 1 s"))) << e.message().toStdString();
        }
        ASSERT_EQ(notices.size(), 1) << sql.toStdString();
        EXPECT_TRUE(notices[0].contains(QLatin1String("nightly consolidation"))) << notices[0].toStdString();
    }
    // Once the holder is done the note beside the file is gone and writing goes on.
    holder->commit();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("t.db-writer"))));
    EXPECT_EQ(conn->execute(QStringLiteral("UPDATE cyJG SET je = 4 WHERE JGBH = '02'")), 1);
}

// A file that is not there is created only when asked for.
TEST(ConnectionFactory, CreatesAMissingFileOnlyWhenAsked)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("none.db"));
    try {
        openConnection(QStringLiteral("sqlite:") + file, false);
        ADD_FAILURE() << "opened a missing file";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String("--init"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    openConnection(QStringLiteral("sqlite:") + file, true);
    EXPECT_TRUE(QFileInfo::exists(file));
}

namespace {

// A table of n numbers, and statements long enough to call the progress hook often.
void fillNumbers(Connection& c, int n)
{
    c.execute(QStringLiteral("CREATE TABLE nums (i int NOT NULL)"));
    c.execute(QStringLiteral("CREATE TABLE copied (i int NOT NULL)"));
    c.begin();
    for (int i = 1; i <= n; ++i)
        c.execute(QStringLiteral("INSERT INTO nums(i) VALUES(?)"), {i});
    c.commit();
}

const char kPairs[] = "SELECT count(*) FROM nums a, nums b WHERE a.i + b.i > 3";

} // namespace

// The progress hook runs inside long statements; false from it stops the
// statement, which changes nothing; statements from inside it are refused;
// once removed it is not called.
TEST_F(SqliteDataset, AProgressHookRunsInsideLongStatementsAndStopsThem)
{
    fillNumbers(*conn, 1000);
    int calls = 0;
    conn->setProgressHook([&] {
        ++calls;
        return true;
    });
    EXPECT_EQ(conn->query(QString::fromLatin1(kPairs))->valueAt(0, 0).toInt(), 1000 * 1000 - 3);
    EXPECT_GT(calls, 20) << "a million pairs take many steps of the hook";

    // A statement from inside the hook is refused; the running one goes on.
    QString refused;
    conn->setProgressHook([&] {
        if (refused.isEmpty()) {
            try {
                conn->query(QStringLiteral("SELECT count(*) FROM nums"));
                refused = QStringLiteral("ran");
            } catch (const DbError& e) {
                refused = e.message();
            }
        }
        return true;
    });
    EXPECT_EQ(conn->query(QString::fromLatin1(kPairs))->valueAt(0, 0).toInt(), 1000 * 1000 - 3);
    EXPECT_TRUE(refused.contains(QStringLiteral("busy"))) << refused.toStdString();

    // Stopped: a read, a write in autocommit and a write inside a transaction.
    calls = 0;
    conn->setProgressHook([&] { return ++calls < 5; });
    EXPECT_THROW(conn->query(QString::fromLatin1(kPairs)), StatementStopped);
    EXPECT_EQ(calls, 5);
    calls = 0;
    EXPECT_THROW(conn->execute(QStringLiteral("INSERT INTO copied(i) SELECT a.i FROM nums a, nums b")), StatementStopped);
    calls = 0;
    conn->begin();
    conn->execute(QStringLiteral("INSERT INTO copied(i) VALUES(7)"));
    EXPECT_THROW(conn->execute(QStringLiteral("INSERT INTO copied(i) SELECT a.i FROM nums a, nums b")), StatementStopped);
    if (conn->inTransaction())
        conn->rollback();
    // A paged fetch stopped inside its statement keeps the rows read before.
    Dataset ds;
    calls = -195;
    EXPECT_THROW(ds.openInPages(*conn, QStringLiteral("SELECT a.i FROM nums a, nums b"), {}, 1000, {}), StatementStopped)
        << calls;
    EXPECT_GT(ds.recordCount(), 0);
    EXPECT_LT(ds.recordCount(), 1000 * 1000);

    // Removed: statements run to their end and other errors stay what they were.
    calls = 0;
    conn->setProgressHook({});
    EXPECT_EQ(conn->query(QStringLiteral("SELECT count(*) FROM copied"))->valueAt(0, 0).toInt(), 0);
    EXPECT_EQ(conn->query(QString::fromLatin1(kPairs))->valueAt(0, 0).toInt(), 1000 * 1000 - 3);
    EXPECT_EQ(calls, 0);
    try {
        conn->query(QStringLiteral("SELECT nothing FROM nums"));
        ADD_FAILURE() << "a bad statement ran";
    } catch (const StatementStopped&) {
        ADD_FAILURE() << "a failing statement reported as stopped";
    } catch (const DbError&) {}
}

// A long paged fetch under a sort and a filter: the rows shown grow page by
// page (never shrink), and at the end they are every matching row in the
// order of a sort over all of them, with the footer-style sum of the rows
// merged equal to the sum over the rows shown.
TEST_F(SqliteDataset, ALongPagedFetchUnderASortShowsEveryRowInOrder)
{
    conn->execute(QStringLiteral("CREATE TABLE t (id int NOT NULL, k int NOT NULL, v int NOT NULL)"));
    conn->begin();
    for (int i = 0; i < 120000; ++i)
        conn->execute(QStringLiteral("INSERT INTO t(id, k, v) VALUES(?, ?, ?)"), {i, (i * 7919) % 1000, i % 10});
    conn->commit();
    Dataset ds;
    ds.setSort(QStringLiteral("k DESC"));
    ds.setFilter(QStringLiteral("v <> 3"));
    std::int64_t mergedSum = 0;
    QObject::connect(&ds, &Dataset::rowsMerged, [&](const std::vector<int>& rows) {
        for (int r : rows)
            mergedSum += ds.fetchedRow(r).at(0).toInt();
    });
    QVector<int> shown;
    ds.openInPages(*conn, QStringLiteral("SELECT id, k, v FROM t ORDER BY id"), {}, 2000, [&](int rows) {
        shown << rows;
        return true;
    });
    ASSERT_EQ(ds.recordCount(), 108000);
    for (int i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i], shown[i - 1]);
    EXPECT_EQ(shown.first(), 1800);
    std::int64_t sum = 0;
    for (int r = 0; r < ds.recordCount(); ++r) {
        sum += ds.valueAt(r, 0).toInt();
        if (r > 0) {
            const auto k0 = ds.valueAt(r - 1, 1).toInt(), k1 = ds.valueAt(r, 1).toInt();
            ASSERT_TRUE(k0 > k1 || (k0 == k1 && ds.valueAt(r - 1, 0).toInt() < ds.valueAt(r, 0).toInt())) << "row " << r;
        }
    }
    EXPECT_EQ(mergedSum, sum);
}
