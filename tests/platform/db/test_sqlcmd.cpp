// canteen-sql: batch splitting and cell formats, and the program end to end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QFileInfo>
#include <QTemporaryDir>

#include "db_test_support.h"
#include "tools/sqlcmd/sql_console.h"

using namespace canteen::db;
using canteen::tools::formatCell;

// A cell's text depends on the column as well as the value, so formatCell takes both; each case
// pairs a value with the column it is read from.
TEST(SqlConsole, FormatsCellsAsTheServerConsoleDoes)
{
    const Field money = makeField("je", FieldType::Decimal, 0, 10, 2);
    const Field bit = makeField("ok", FieldType::Bool);
    const Field when = makeField("rq", FieldType::DateTime);
    const Field text = makeField("s", FieldType::Text);
    const Field bytes = makeField("b", FieldType::Bytes);
    const Field real = makeField("f", FieldType::Double);
    struct Case { Value v; Field f; const char* expected; };
    // The column's scale decides the digits: Decimal(125, 1) is 12.5 and prints as 12.50, and the
    // integer 3 as 3.00. Fractions of a second are filled to three digits, so .6 becomes .600.
    const Case cases[] = {
        {Value(), money, "NULL"},
        {Value(), text, "NULL"},
        {Value(Decimal(125, 1)), money, "12.50"},
        {Value(12.5), money, "12.50"},            // money stored as a real
        {Value(3), money, "3.00"},
        {Value(Decimal(-5, 2)), money, "-0.05"},
        {Value(true), bit, "1"},
        {Value(false), bit, "0"},
        {Value(*parseDateTimeText(QStringLiteral("2024-01-02 03:04:05.6"))), when, "2024-01-02 03:04:05.600"},
        {Value(QString::fromUtf8("中文")), text, "中文"},
        {Value(QByteArray("\x01\xff", 2)), bytes, "0x01FF"},
        {Value(1.25), real, "1.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatCell(c.v, c.f), QString::fromUtf8(c.expected)) << c.expected;
}

namespace {

// What one run of the program left behind; -1 stands for a run without a usable exit code.
struct SqlRun {
    int exitCode = -1;
    QString out, err;
};

// Starts the built program, passes the input as UTF-8 on standard input, waits for its end and
// collects both output streams. Checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
SqlRun runSql(const QStringList& args, const QString& input = QString())
{
    QProcess p;
    p.start(QStringLiteral(CANTEEN_BINARY_DIR "/bin/canteen-sql"), args);
    EXPECT_TRUE(p.waitForStarted()) << "canteen-sql did not start";
    p.write(input.toUtf8());
    // Marks the end of the input; a program reading its script from standard input would otherwise
    // wait until the time limit of 60 seconds.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    SqlRun r;
    // After a crash the exit code means nothing, so -1 is given, which matches none of the codes
    // the tests expect.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(SqlConsoleProgram, RunsBatchesOverOdbcAndReportsFailures)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        GTEST_SKIP() << "Qt's ODBC driver is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString odbc = QStringLiteral("DRIVER=SQLite3;Database=") + dir.filePath(QStringLiteral("c.db"));
    // A trivial statement first shows whether the driver can be used at all, before the real
    // script runs.
    const SqlRun probe = runSql({QStringLiteral("--odbc"), odbc, QStringLiteral("-e"), QStringLiteral("select 1 as x")});
    // Exit code 2 also covers other failures to open the database, so the message must name a
    // missing driver too; anything else fails at the ASSERT below.
    if (probe.exitCode == 2 && odbcDriverMissing(probe.err))
        GTEST_SKIP() << "ODBC driver SQLite3 is not registered: " << probe.err.toStdString();
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    // A heading line, one line per row, then a blank line that closes the result.
    EXPECT_EQ(probe.out, QStringLiteral("x\n1\n\n"));

    // The SQLite ODBC driver takes one statement per batch.
    const QString script = QString::fromUtf8(
        "create table t(id integer primary key, s varchar(10), rq datetime, ok bit, b blob)\n"
        "GO\n"
        "insert into t values(1, '中文', '2024-01-02 03:04:05.006', 1, x'01ff')\n"
        "  go\n"
        "insert into t values(2, null, null, 0, null)\n"
        "GO\n"
        "select * from nosuch\n"
        "GO\n"
        "select id, s, rq, ok, b from t order by id\n"
        "GO\n");
    // The script goes in through standard input. Its separators include an indented lower-case
    // "go", which must split batches as well.
    const SqlRun r = runSql({QStringLiteral("--odbc"), odbc}, script);
    EXPECT_EQ(r.exitCode, 1);   // one batch failed, the others ran
    // Only the select prints anything: creating and inserting give no output, and columns are
    // separated by tabs.
    EXPECT_EQ(r.out, QString::fromUtf8("id\ts\trq\tok\tb\n"
                                       "1\t中文\t2024-01-02 03:04:05.006\t1\t0x01FF\n"
                                       "2\tNULL\tNULL\t0\tNULL\n"
                                       "\n"));
    EXPECT_TRUE(r.err.contains(QLatin1String("line 7"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("no such table: nosuch"))) << r.err.toStdString();
}

TEST(SqlConsoleProgram, RunsScriptsOnTheEmbeddedDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("e.db"));
    const QString script = QString::fromUtf8(
        "create table cyT (id int identity(1,1) primary key, je numeric(10,2), rq datetime, ok bit, s varchar(10))\n"
        "GO\n"
        "insert into cyT(je, rq, ok, s) values(12.5, '2024-01-02 03:04:05.6', 1, N'中文')\n"
        "insert into cyT(je, rq, ok, s) values(null, null, 0, '')\n"
        "go\n"
        "select * from cyNoSuch\n"
        "GO\n"
        "select id, je, rq, ok, s from cyT order by id\n"
        "GO\n"
        "select sum(je) as total, count(*) as n from cyT\n");
    // Without --init a missing file is named, not created.
    const SqlRun missing = runSql({QStringLiteral("--db"), db}, script);
    // 2 means the database could not be opened and no batch ran; 1, as further down, means that a
    // batch failed.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(db) && missing.err.contains(QLatin1String("--init"))) << missing.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(db));

    const SqlRun r = runSql({QStringLiteral("--db"), db, QStringLiteral("--init"), QStringLiteral("-e"), script}, QString());
    EXPECT_EQ(r.exitCode, 1);   // the third batch failed; the others ran
    // Empty text prints as nothing after the last tab, while null prints as NULL, so the two stay
    // distinct. The last select has no GO after it and still runs at the end of the text. The sum
    // skips the null and keeps two decimals: 12.50 over 2 rows.
    EXPECT_EQ(r.out, QString::fromUtf8("id\tje\trq\tok\ts\n"
                                       "1\t12.50\t2024-01-02 03:04:05.600\t1\t中文\n"
                                       "2\tNULL\tNULL\t0\t\n"
                                       "\n"
                                       "total\tn\n"
                                       "12.50\t2\n"
                                       "\n"));
    EXPECT_TRUE(r.err.contains(QLatin1String("line 6"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("cyNoSuch"), Qt::CaseInsensitive)) << r.err.toStdString();

    // -e texts run the same way; a clean run exits 0.
    const SqlRun e = runSql({QStringLiteral("--db"), db, QStringLiteral("-e"), QStringLiteral("select count(*) as n from cyT\nGO\nselect 2 as two")});
    EXPECT_EQ(e.exitCode, 0) << e.err.toStdString();
    // The file exists by now, so --init is not needed, and each of the two batches closes its
    // result with a blank line.
    EXPECT_EQ(e.out, QStringLiteral("n\n2\n\ntwo\n2\n\n"));
}

#ifdef CANTEEN_SQL_WITH_SCHEMA
// Built only where the schema is compiled into the program. With --init and no script, the new
// file already holds starting data, which the query for C001 finds.
TEST(SqlConsoleProgram, CreatesANewDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("new.db"));
    const SqlRun init = runSql({QStringLiteral("--db"), db, QStringLiteral("--init")});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    const SqlRun q = runSql({QStringLiteral("--db"), db, QStringLiteral("-e"),
                             QStringLiteral("select CCName from cyCanCi where XH = 'C001'")});
    EXPECT_EQ(q.exitCode, 0) << q.err.toStdString();
    EXPECT_EQ(q.out, QString::fromUtf8("CCName\n早餐\n\n"));
    // A second --init refuses to touch the existing database.
    const SqlRun again = runSql({QStringLiteral("--db"), db, QStringLiteral("--init")});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(QLatin1String("--init failed"))) << again.err.toStdString();
}
#endif

TEST(SqlConsoleProgram, RejectsBadCommandLines)
{
    struct Case { QStringList args; const char* fragment; };
    // The first four fail on the arguments alone. The last is a well-formed command line whose
    // connection cannot be opened, and it ends with the same code.
    const Case cases[] = {
        {{}, "exactly one of --db"},
        {{QStringLiteral("--db"), QStringLiteral("x.db"), QStringLiteral("--odbc"), QStringLiteral("DSN=x")}, "exactly one of --db"},
        {{QStringLiteral("--db")}, "needs a value"},
        {{QStringLiteral("--frobnicate")}, "unknown argument"},
        {{QStringLiteral("--odbc"), QStringLiteral("DRIVER=NoSuchDriver"), QStringLiteral("-e"), QStringLiteral("select 1")},
         "cannot open the database"},
    };
    for (const auto& c : cases) {
        const SqlRun r = runSql(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.fragment;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.fragment))) << r.err.toStdString();
        // Errors go to the error stream only, so a caller that reads standard output does not take
        // a message for data.
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// The application object must exist before the tests ask Qt for its SQL drivers, and it lives
// until the last test has run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
