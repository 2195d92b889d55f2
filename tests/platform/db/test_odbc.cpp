// The ODBC backend, run against the SQLite ODBC driver with portable SQL,
// and its SQL Server type mappings.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "db_test_support.h"
#include "platform/db/dataset.h"
#include "platform/db/odbc/odbc_connection.h"
#include "platform/db/odbc/odbc_types.h"

using namespace canteen::db;

namespace {

// The ODBC driver the tests use, as registered in odbcinst.ini.
const char* kDriver = "SQLite3";

// Gives each test its own temporary directory and a connection to a database file inside it. A
// machine without Qt's plug-in or without the registered driver gets skipped tests, while any
// other connection error fails them. Tests create the tables they need, since the file starts
// empty.
class Odbc : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            GTEST_SKIP() << "Qt's ODBC driver (libqt6sql6-odbc) is not installed";
        ASSERT_TRUE(dir.isValid());
        try {
            conn = std::make_unique<OdbcConnection>(connectionString());
        } catch (const DbError& e) {
            const QString m = e.message();
            // Only an unregistered driver is a reason to skip. Any other message goes on to FAIL,
            // so a real connection fault does not pass as a skip.
            if (odbcDriverMissing(m))
                GTEST_SKIP() << "ODBC driver " << kDriver << " is not registered: " << m.toStdString();
            FAIL() << m.toStdString();
        }
    }

    QString connectionString() const
    {
        // Both markers are replaced in one pass, so a percent sign in the temporary path is not
        // taken for a marker.
        return QStringLiteral("DRIVER=%1;Database=%2").arg(QLatin1String(kDriver), dir.filePath(QStringLiteral("t.db")));
    }

    // Declared before conn: members are destroyed in reverse order, so the connection closes its
    // file before the directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<OdbcConnection> conn;
};

QDateTime dt(const char* text)
{
    // The parse result is dereferenced unchecked, so the text must be a valid date-time; meant for
    // literals.
    return *parseDateTimeText(QString::fromLatin1(text));
}

} // namespace

// Writes one full row and one row of nulls through parameters, then reads both back and checks
// column descriptions as well as values.
TEST_F(Odbc, RoundTripsTypesParametersNullsAndChineseText)
{
    conn->execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(20), "
                                 "je NUMERIC(10,2), n INT, rq DATETIME, f REAL, ok BIT, b BLOB)"));
    const QString insert = QStringLiteral("INSERT INTO t(name, je, n, rq, f, ok, b) VALUES(?,?,?,?,?,?,?)");
    // Decimal(1235, 2) is 1235 at scale 2, that is 12.35. The bytes hold a zero in the middle and
    // are given with their length, so a binding that stopped at the zero would be noticed.
    EXPECT_EQ(conn->execute(insert, {Value(QString::fromUtf8("张三食堂")), Value(Decimal(1235, 2)), Value(7),
                                     Value(dt("2024-01-02 03:04:05.678")), Value(1.5), Value(true),
                                     Value(QByteArray("\x01\x00\xff", 3))}),
              1);
    conn->execute(insert, {Value(), Value(), Value(), Value(), Value(), Value(), Value()});

    auto ds = conn->query(QStringLiteral("SELECT id, name, je, n, rq, f, ok, b FROM t WHERE id >= ? ORDER BY id"), {Value(1)});
    ASSERT_EQ(ds->recordCount(), 2);
    ASSERT_EQ(ds->fieldCount(), 8);
    EXPECT_EQ(ds->field(0).type, FieldType::Integer);
    EXPECT_TRUE(ds->field(0).autoIncrement);
    EXPECT_EQ(ds->field(1).type, FieldType::Text);
    EXPECT_EQ(ds->field(1).size, 20);
    EXPECT_EQ(ds->field(4).type, FieldType::DateTime);
    EXPECT_EQ(ds->field(6).type, FieldType::Bool);
    EXPECT_EQ(ds->field(7).type, FieldType::Bytes);
    // The table name is reported for each column; the dataset takes its own base table from the
    // query as well, which write-back needs.
    EXPECT_EQ(ds->field(1).baseTable, QStringLiteral("t"));
    EXPECT_EQ(ds->baseTable(), QStringLiteral("t"));

    EXPECT_EQ(ds->valueAt(0, 1).toString(), QString::fromUtf8("张三食堂"));
    // Brought to scale 2 before comparing, so the check holds whatever scale the value comes back
    // with.
    EXPECT_EQ(ds->valueAt(0, 2).toDecimal(2).rescaled(2).toString(), QStringLiteral("12.35"));
    EXPECT_EQ(ds->valueAt(0, 3).toInt(), 7);
    EXPECT_EQ(ds->valueAt(0, 4).toString(), QStringLiteral("2024-01-02 03:04:05.678"));
    EXPECT_DOUBLE_EQ(ds->valueAt(0, 5).toDouble(), 1.5);
    EXPECT_EQ(ds->valueAt(0, 6).toInt(), 1);
    EXPECT_EQ(ds->valueAt(0, 7).toBytes(), QByteArray("\x01\x00\xff", 3));
    // Starts at 1 because column 0 is the id, which the database filled in even for the row of
    // nulls.
    for (int f = 1; f < 8; ++f)
        EXPECT_TRUE(ds->valueAt(1, f).isNull()) << f;

    // Chinese text as a parameter in a comparison.
    auto found =
        conn->query(QStringLiteral("SELECT COUNT(*) AS c FROM t WHERE name = ?"), {Value(QString::fromUtf8("张三食堂"))});
    EXPECT_EQ(found->valueAt(0, 0).toInt(), 1);

    // Rows touched by the last row-changing statement; -1 without one.
    EXPECT_EQ(conn->execute(QStringLiteral("UPDATE t SET n = n + 1 WHERE id > 0")), 2);
    // No row has id 999: a row-changing statement that matches nothing gives 0, not -1.
    EXPECT_EQ(conn->execute(QStringLiteral("DELETE FROM t WHERE id = ?"), {Value(999)}), 0);

    EXPECT_TRUE(conn->tableNames().contains(QStringLiteral("t")));
    EXPECT_EQ(conn->primaryKey(QStringLiteral("t")), QStringList{QStringLiteral("id")});
    // A statement with no result set gives an empty dataset.
    EXPECT_EQ(conn->query(QStringLiteral("UPDATE t SET n = 0"))->fieldCount(), 0);
}

TEST_F(Odbc, CommitsAndRollsBackTransactions)
{
    conn->execute(QStringLiteral("CREATE TABLE k(a INT, s VARCHAR(10))"));
    // Counts on the same connection, so it sees uncommitted rows too: 1 before the rollback, 0
    // after it.
    const auto count = [&] { return conn->query(QStringLiteral("SELECT COUNT(*) FROM k"))->valueAt(0, 0).toInt(); };

    conn->begin();
    EXPECT_TRUE(conn->inTransaction());
    conn->execute(QStringLiteral("INSERT INTO k VALUES(1, 'a')"));
    EXPECT_EQ(count(), 1); // visible inside the transaction
    conn->rollback();
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(count(), 0);

    conn->begin();
    conn->execute(QStringLiteral("INSERT INTO k VALUES(2, 'b')"));
    conn->commit();
    EXPECT_EQ(count(), 1);

    // Must follow the commit above, which closed the transaction; a commit without one is an
    // error, not a silent no-op.
    EXPECT_THROW(conn->commit(), DbError); // none open

    // Committed rows are seen by a second connection on the same file.
    OdbcConnection other(connectionString());
    // The row 'a' was rolled back, so the first and only row the other connection can find is 'b'.
    EXPECT_EQ(other.query(QStringLiteral("SELECT s FROM k"))->valueAt(0, 0).toString(), QStringLiteral("b"));
}

TEST_F(Odbc, ReportsTheDriversMessage)
{
    struct Case {
        const char* sql;
        const char* fragment;
    };
    // A missing table on reading, a statement that does not parse, and a missing table on writing.
    const Case cases[] = {
        {"SELECT * FROM nosuch", "no such table"},
        {"SELEC 1", "syntax error"},
        {"INSERT INTO nosuch VALUES(1)", "no such table"},
    };
    for (const auto& c : cases) {
        try {
            conn->query(QString::fromLatin1(c.sql));
            ADD_FAILURE() << "no error: " << c.sql;
        } catch (const DbError& e) {
            // Only a fragment is compared, without regard to case, because a driver may put its
            // own text around the database's message.
            EXPECT_TRUE(e.message().contains(QLatin1String(c.fragment), Qt::CaseInsensitive)) << e.message().toStdString();
            EXPECT_EQ(e.statement(), QString::fromLatin1(c.sql));
        }
        // The same connection serves all cases, so each failure must also leave it able to run the
        // next statement.
        EXPECT_THROW(conn->execute(QString::fromLatin1(c.sql)), DbError);
    }
    try {
        // The constructor itself connects and throws, so a failed connection never leaves a
        // half-open object behind.
        OdbcConnection bad(QStringLiteral("DRIVER=NoSuchOdbcDriver;Database=x"));
        ADD_FAILURE() << "connected to a missing driver";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
}

// Changes, inserts and deletes rows through a Dataset, then reads the table with a separate query,
// so the check sees what reached the database and not the dataset's own copy.
TEST_F(Odbc, DatasetEditsWriteBackThroughTheConnection)
{
    // The space in the column name makes the dataset quote names in the SQL it writes; unquoted,
    // the statement would not parse.
    conn->execute(QStringLiteral("CREATE TABLE jg(id INTEGER PRIMARY KEY AUTOINCREMENT, [na me] VARCHAR(20) NOT NULL, "
                                 "je NUMERIC(10,2) DEFAULT 0, bak VARCHAR(20) DEFAULT 'none')"));
    conn->execute(QStringLiteral("INSERT INTO jg([na me], je) VALUES('one', 1.5), ('two', 2)"));
    Dataset ds;
    ds.open(*conn, QStringLiteral("SELECT id, [na me], je, bak FROM jg ORDER BY id"));
    ASSERT_FALSE(ds.isBatch());
    ASSERT_EQ(ds.recordCount(), 2);

    // Rows count from 0, so this is the row with id 2.
    ds.moveTo(1);
    ds.setValue(QStringLiteral("na me"), Value(QString::fromUtf8("二号")));
    ds.setValue(QStringLiteral("je"), Value("7.25"));
    ds.post();

    ds.append();
    ds.setValue(QStringLiteral("na me"), Value("three"));
    ds.post();
    EXPECT_EQ(ds.value(QStringLiteral("id")).toInt(), 3);                          // identity read back
    EXPECT_EQ(ds.value(QStringLiteral("bak")).toString(), QStringLiteral("none")); // default read back

    // A refused insert (NOT NULL) keeps the new row in Insert state.
    ds.append();
    ds.setValue(QStringLiteral("je"), Value(1));
    EXPECT_THROW(ds.post(), DbError);
    EXPECT_EQ(ds.state(), Dataset::State::Insert);
    // Completes the row that was refused and posts it again; no second append is needed, as the
    // pending row kept its place.
    ds.setValue(QStringLiteral("na me"), Value("four"));
    ds.post();

    ds.first();
    ds.deleteRecord();

    auto check = conn->query(QStringLiteral("SELECT id, [na me], je FROM jg ORDER BY id"));
    // Two rows at the start, two inserted and the first deleted leave three: 'two' renamed,
    // 'three' and 'four'.
    ASSERT_EQ(check->recordCount(), 3);
    EXPECT_EQ(check->valueAt(0, 1).toString(), QString::fromUtf8("二号"));
    EXPECT_EQ(check->valueAt(0, 2).toDecimal(2).rescaled(2).toString(), QStringLiteral("7.25"));
    EXPECT_EQ(check->valueAt(1, 1).toString(), QStringLiteral("three"));
    EXPECT_EQ(check->valueAt(2, 1).toString(), QStringLiteral("four"));
    EXPECT_EQ(ds.recordCount(), 3);

    // A row deleted behind the dataset's back cannot be updated.
    conn->execute(QStringLiteral("DELETE FROM jg WHERE id = 3"));
    // The dataset still holds its copy of row 3, so it is found here although the table no longer
    // has it.
    ASSERT_TRUE(ds.locate(QStringLiteral("id"), Value(3)));
    ds.setValue(QStringLiteral("je"), Value(9));
    // The update matches no row, and post reports that as an error so the edit is not lost
    // unnoticed. The row stays in Edit state until it is cancelled.
    EXPECT_THROW(ds.post(), DbError);
    EXPECT_EQ(ds.state(), Dataset::State::Edit);
    ds.cancel();
}

TEST_F(Odbc, PagedFetchHandsOverRowsAsTheyAreRead)
{
    conn->execute(QStringLiteral("CREATE TABLE pg(n INTEGER)"));
    conn->execute(QStringLiteral("INSERT INTO pg VALUES(1), (2), (3), (4), (5)"));
    Dataset ds;
    QVector<int> pages;
    ds.openInPages(*conn, QStringLiteral("SELECT n FROM pg ORDER BY n"), {}, 2, [&](int rows) {
        pages << rows;
        return true;
    });
    // The callback gets the running total, not the size of the page: five rows in pages of 2 give
    // 2, 4 and then 5 for the short last page.
    EXPECT_EQ(pages, (QVector<int>{2, 4, 5}));
    ASSERT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ds.valueAt(4, 0).toInt(), 5);

    // A refused page ends the fetch; the connection serves the next statement.
    pages.clear();
    ds.openInPages(*conn, QStringLiteral("SELECT n FROM pg ORDER BY n"), {}, 2, [&](int rows) {
        pages << rows;
        return false;
    });
    EXPECT_EQ(pages, (QVector<int>{2}));
    // Rows of the refused page stay: they were already in the dataset when the callback returned
    // false.
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(conn->query(QStringLiteral("SELECT count(*) FROM pg"))->valueAt(0, 0).toInt(), 5);

    // The page callback may be left empty; a bad statement throws just as it does from query.
    EXPECT_THROW(ds.openInPages(*conn, QStringLiteral("SELECT n FROM nosuch"), {}, 2, {}), DbError);
}

// The rows a result holds count toward the connection's bound here too:
// past it the statement fails with ResultTooLarge, and the connection goes on.
TEST_F(Odbc, ResultsAreBounded)
{
    conn->execute(QStringLiteral("CREATE TABLE rb(n INTEGER)"));
    // Fills the table with 1 to 300 in a single statement.
    conn->execute(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 300) "
                                 "INSERT INTO rb SELECT n FROM c"));
    // The first bound is on rows and 0 switches a bound off. Exactly 100 rows still pass, as the
    // next query shows; 300 do not.
    conn->setResultLimit(100, 0);
    EXPECT_THROW(conn->query(QStringLiteral("SELECT n FROM rb")), ResultTooLarge);
    EXPECT_EQ(conn->query(QStringLiteral("SELECT n FROM rb WHERE n <= 100"))->recordCount(), 100);
    // With the row bound off, 300 rows are far fewer than 4096, so the second bound measures the
    // size of the rows and not their number.
    conn->setResultLimit(0, 4096);
    EXPECT_THROW(conn->query(QStringLiteral("SELECT n FROM rb")), ResultTooLarge);
    conn->setResultLimit(0, 0);
    EXPECT_EQ(conn->query(QStringLiteral("SELECT n FROM rb"))->recordCount(), 300);
}

// Needs no connection: it builds field descriptions by hand, so it also runs where no ODBC driver
// is installed.
TEST(OdbcTypes, MapsSqlServerColumnTypes)
{
    struct Case {
        int sqlType;
        QMetaType::Type meta;
        int length;
        int prec;
        FieldType type;
    };
    // The SQL type has to decide, not Qt's type: numeric and float both arrive as Double, yet 2
    // maps to Decimal and 6 to Double.
    const Case cases[] = {
        {2, QMetaType::Double, 18, 2, FieldType::Decimal}, // numeric(18,2)
        {3, QMetaType::Double, 19, 4, FieldType::Decimal}, // money as decimal(19,4)
        {-7, QMetaType::Bool, 1, 0, FieldType::Bool},      // bit
        {4, QMetaType::Int, 10, 0, FieldType::Integer},         {-5, QMetaType::LongLong, 19, 0, FieldType::Integer},
        {-6, QMetaType::UInt, 3, 0, FieldType::Integer},        // tinyint
        {6, QMetaType::Double, 53, 0, FieldType::Double},       // float
        {93, QMetaType::QDateTime, 23, 3, FieldType::DateTime}, // datetime
        {-9, QMetaType::QString, 50, 0, FieldType::Text},       // nvarchar(50)
        {-3, QMetaType::QByteArray, 16, 0, FieldType::Bytes},   // varbinary
    };
    for (const auto& c : cases) {
        QSqlField f(QStringLiteral("c"), QMetaType(c.meta), QStringLiteral("cyBill"));
        f.setSqlType(c.sqlType);
        f.setLength(c.length);
        f.setPrecision(c.prec);
        const Field out = odbc::fieldOf(f);
        EXPECT_EQ(out.type, c.type) << c.sqlType;
        EXPECT_EQ(out.baseTable, QStringLiteral("cyBill"));
        if (c.type == FieldType::Decimal) {
            // Qt's length is the total number of digits and its precision the digits after the
            // point, so numeric(18,2) comes as 18 and 2 and must end up as precision 18, scale 2.
            EXPECT_EQ(out.precision, c.length);
            EXPECT_EQ(out.scale, c.prec);
        }
    }

    // Decimals come as text and stay exact, at the column's scale.
    Field money = makeField("je", FieldType::Decimal, 0, 18, 2);
    EXPECT_EQ(odbc::valueOf(QVariant(QStringLiteral("0.10")), money).toString(), QStringLiteral("0.10"));
    EXPECT_EQ(odbc::valueOf(QVariant(QStringLiteral("12345678901234.5")), money).toString(), QStringLiteral("12345678901234.50"));
    // Halves round away from zero. Through a double, 2.675 would lie slightly below the half and
    // give -2.67.
    EXPECT_EQ(odbc::valueOf(QVariant(QStringLiteral("-2.6750")), money).toString(), QStringLiteral("-2.68"));
    EXPECT_EQ(odbc::valueOf(QVariant(QStringLiteral("-2.6750")), money).type(), ValueType::Decimal);
    // A null that carries a string type must stay null and not turn into empty text or zero.
    EXPECT_TRUE(odbc::valueOf(QVariant(QMetaType::fromType<QString>()), money).isNull());
    Field when = makeField("rq", FieldType::DateTime);
    EXPECT_EQ(odbc::valueOf(QVariant(QDate(2024, 2, 29)), when).toString(), QStringLiteral("2024-02-29 00:00:00.000"));
    // A time without a date is put on 1900-01-01, the base date of SQL Server's datetime; a date
    // without a time, as above, gets midnight.
    EXPECT_EQ(odbc::valueOf(QVariant(QTime(8, 30)), when).toString(), QStringLiteral("1900-01-01 08:30:00.000"));

    // Parameters: decimals as exact text, nulls typed.
    EXPECT_EQ(odbc::parameterOf(Value(Decimal(-5, 2))), QVariant(QStringLiteral("-0.05")));
    EXPECT_TRUE(odbc::parameterOf(Value()).isNull());
    // 1 shifted by 40 does not fit in 32 bits, so a parameter narrowed to int would lose it.
    EXPECT_EQ(odbc::parameterOf(Value(std::int64_t(1) << 40)).toLongLong(), std::int64_t(1) << 40);
}

int main(int argc, char** argv)
{
    // Qt loads its SQL driver plug-ins only with an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
