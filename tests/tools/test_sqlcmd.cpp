// canteen-sql: batch splitting and cell formats, and the program end to end
// (scripts, interrupts, time limits, code pages, and the prompt at a terminal).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/db/db_test_support.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "tools/sqlcmd/sql_console.h"

using namespace canteen::db;
using canteen::tools::formatCell;

// Checks formatCell cell by cell: the field decides the form as much as the value does, so the
// same value can print differently under another field.
TEST(SqlConsole, FormatsCellsAsTheServerConsoleDoes)
{
    // The trailing 2 is what gives this column its two decimals; the money rows below rely on it
    // whatever type the value is stored as.
    const Field money = makeField("je", FieldType::Decimal, 0, 10, 2);
    const Field bit = makeField("ok", FieldType::Bool);
    const Field when = makeField("rq", FieldType::DateTime);
    const Field text = makeField("s", FieldType::Text);
    const Field bytes = makeField("b", FieldType::Bytes);
    const Field real = makeField("f", FieldType::Double);
    struct Case {
        Value v;
        Field f;
        const char* expected;
    };
    // Decimal(125, 1) is 125 with one decimal place, 12.5, and prints as 12.50 because the field
    // asks for two. The real 12.5 and the integer 3 are brought to the same form (12.50 and 3.00),
    // and Decimal(-5, 2) keeps its sign and leading zero as -0.05.
    const Case cases[] = {
        {Value(), money, "NULL"},
        {Value(), text, "NULL"},
        {Value(Decimal(125, 1)), money, "12.50"},
        {Value(12.5), money, "12.50"}, // money stored as a real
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

// What one finished run left behind. exitCode stays -1 unless the program ended normally, which
// keeps a crash apart from the statuses the tests expect. rawOut holds the bytes as written, for
// runs whose output is not UTF-8; out is the same bytes decoded as UTF-8.
struct SqlRun {
    int exitCode = -1;
    QString out, err;
    QByteArray rawOut;
};

// The macro is a string literal joined to the path at compile time, so the tests run the program
// from that build tree and need it built first.
const QString kProgram = QStringLiteral(CANTEEN_BINARY_DIR "/bin/canteen-sql");

// Runs the program once, from start to exit, with input as the whole of its standard input. The
// checks in here are EXPECT and not ASSERT because an ASSERT returns without a value and cannot be
// used in a function that returns a result.
SqlRun runSqlBytes(const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start(kProgram, args);
    EXPECT_TRUE(p.waitForStarted()) << "canteen-sql did not start";
    p.write(input);
    // Gives the program end-of-file once the input is written. Without it, a run that reads its
    // script from standard input would wait for more until the 60 seconds were up.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    SqlRun r;
    // exitCode() means nothing after a crash, so that case is turned into -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.rawOut = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.rawOut);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The form for scripts that are text: they go in as UTF-8. With no input the program sees an empty
// standard input, so runs that use -e or only options do not wait for typing.
SqlRun runSql(const QStringList& args, const QString& input = QString())
{
    return runSqlBytes(args, input.toUtf8());
}

} // namespace

// Needs two things from the machine, Qt's ODBC plugin and a registered SQLite3 ODBC driver, and
// skips when either is absent. The first is asked of Qt; the second shows only when the program
// tries to connect.
TEST(SqlConsoleProgram, RunsBatchesOverOdbcAndReportsFailures)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        GTEST_SKIP() << "Qt's ODBC driver is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString odbc = QStringLiteral("DRIVER=SQLite3;Database=") + dir.filePath(QStringLiteral("c.db"));
    // A single select tries out the connection before the real script. Only exit status 2 together
    // with a missing-driver message leads to a skip; another failure goes on to the assertion
    // below and fails the test.
    const SqlRun probe = runSql({QStringLiteral("--odbc"), odbc, QStringLiteral("-e"), QStringLiteral("select 1 as x")});
    if (probe.exitCode == 2 && odbcDriverMissing(probe.err))
        GTEST_SKIP() << "ODBC driver SQLite3 is not registered: " << probe.err.toStdString();
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    // The shape of a tabbed result set: a header line, one line per row, then an empty line that
    // ends the set.
    EXPECT_EQ(probe.out, QStringLiteral("x\n1\n\n"));

    // The SQLite ODBC driver takes one statement per batch.
    const QString script =
        QString::fromUtf8("create table t(id integer primary key, s varchar(10), rq datetime, ok bit, b blob)\n"
                          "GO\n"
                          "insert into t values(1, '中文', '2024-01-02 03:04:05.006', 1, x'01ff')\n"
                          "  go\n"
                          "insert into t values(2, null, null, 0, null)\n"
                          "GO\n"
                          "select * from nosuch\n"
                          "GO\n"
                          "select id, s, rq, ok, b from t order by id\n"
                          "GO\n");
    // Here the script goes in through standard input, not -e. The GO lines vary in case and
    // indentation on purpose, as the program has to accept them all.
    const SqlRun r = runSql({QStringLiteral("--odbc"), odbc}, script);
    EXPECT_EQ(r.exitCode, 1); // one batch failed, the others ran
    // The last select shows that both inserts took effect and that the run went on after the
    // failed batch. That batch adds nothing to standard output, not even a header.
    EXPECT_EQ(r.out, QString::fromUtf8("id\ts\trq\tok\tb\n"
                                       "1\t中文\t2024-01-02 03:04:05.006\t1\t0x01FF\n"
                                       "2\tNULL\tNULL\t0\tNULL\n"
                                       "\n"));
    // Lines are counted through the whole script, GO lines included: create is 1, the inserts are
    // 3 and 5, so the bad select is 7, although it is the first line of its own batch.
    EXPECT_TRUE(r.err.contains(QLatin1String("line 7"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("no such table: nosuch"))) << r.err.toStdString();
}

// The same kind of script on the embedded database, in T-SQL spelling (identity, N'' literals).
// The runs share one file and build on each other: the first must leave it uncreated, the second
// creates and fills it, the third reads what the second left.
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
    // The message has to name both the path and the option that would create it, and the file must
    // still be absent afterwards, or the --init run below would meet an existing database.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(db) && missing.err.contains(QLatin1String("--init"))) << missing.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(db));

    // Creates the file and runs the script in one go. The last select has no GO after it: the end
    // of the text runs it as well.
    const SqlRun r = runSql({QStringLiteral("--db"), db, QStringLiteral("--init"), QStringLiteral("-e"), script}, QString());
    EXPECT_EQ(r.exitCode, 1); // the third batch failed; the others ran
    // Row 2 shows the difference between NULL and an empty text: je and rq print NULL, while s,
    // stored as '', leaves nothing after the last tab. In the totals sum skips the NULL, giving
    // 12.50, while count(*) counts both rows.
    EXPECT_EQ(r.out, QString::fromUtf8("id\tje\trq\tok\ts\n"
                                       "1\t12.50\t2024-01-02 03:04:05.600\t1\t中文\n"
                                       "2\tNULL\tNULL\t0\t\n"
                                       "\n"
                                       "total\tn\n"
                                       "12.50\t2\n"
                                       "\n"));
    EXPECT_TRUE(r.err.contains(QLatin1String("line 6"))) << r.err.toStdString();
    // Case is ignored so that the test does not depend on how the error message spells the table's
    // name.
    EXPECT_TRUE(r.err.contains(QLatin1String("cyNoSuch"), Qt::CaseInsensitive)) << r.err.toStdString();

    // -e texts run the same way; a clean run exits 0.
    const SqlRun e = runSql(
        {QStringLiteral("--db"), db, QStringLiteral("-e"), QStringLiteral("select count(*) as n from cyT\nGO\nselect 2 as two")});
    // No --init this time, since the file now exists. Each of the two batches prints its own
    // header and its own closing empty line.
    EXPECT_EQ(e.exitCode, 0) << e.err.toStdString();
    EXPECT_EQ(e.out, QStringLiteral("n\n2\n\ntwo\n2\n\n"));
}

// PRINT and RAISERROR below severity 11 are messages: they come out among
// the result sets in the order the batch gave them; severity 11 and up is
// the batch's error.
TEST(SqlConsoleProgram, ShowsMessagesInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("m.db"));
    const SqlRun r =
        runSql({QStringLiteral("--db"), db, QStringLiteral("--init"), QStringLiteral("-e"),
                QStringLiteral("print 'first' select 1 as a raiserror('after %d', 10, 1, 1) select 2 as b print 'last'\n"
                               "GO\n"
                               "raiserror('broken %s', 16, 1, 'here')")});
    // Only the second batch, with severity 16, makes the run fail; the severity 10 message in the
    // first does not count as an error.
    EXPECT_EQ(r.exitCode, 1);
    // The %d is filled with the last argument, giving "after 1". A message is a bare line with no
    // empty line after it, while each result set still ends with one.
    EXPECT_EQ(r.out, QStringLiteral("first\na\n1\n\nafter 1\nb\n2\n\nlast\n"));
    EXPECT_TRUE(r.err.contains(QLatin1String("line 3: broken here"))) << r.err.toStdString();
}

#ifdef CANTEEN_SQL_WITH_SCHEMA
// Built only when the program carries the schema. --init is given without a script, so the table
// and the row read afterwards can only come from the initialisation itself.
TEST(SqlConsoleProgram, CreatesANewDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("new.db"));
    const SqlRun init = runSql({QStringLiteral("--db"), db, QStringLiteral("--init")});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    const SqlRun q = runSql(
        {QStringLiteral("--db"), db, QStringLiteral("-e"), QStringLiteral("select CCName from cyCanCi where XH = 'C001'")});
    EXPECT_EQ(q.exitCode, 0) << q.err.toStdString();
    EXPECT_EQ(q.out, QString::fromUtf8("CCName\n早餐\n\n"));
    // A second --init refuses to touch the existing database.
    const SqlRun again = runSql({QStringLiteral("--db"), db, QStringLiteral("--init")});
    // Only a nonzero status is asked for here; the message is what identifies the refusal.
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(QLatin1String("--init failed"))) << again.err.toStdString();
}
#endif

// Bad arguments and a database that cannot be opened share one contract: exit status 2, a message
// on standard error, and nothing on standard output that a caller could take for results.
TEST(SqlConsoleProgram, RejectsBadCommandLines)
{
    struct Case {
        QStringList args;
        const char* fragment;
    };
    // Status 2 alone would not tell these apart, since a missing x.db also ends with 2. The
    // fragment shows which check refused the command line.
    const Case cases[] = {
        {{}, "exactly one of --db"},
        {{QStringLiteral("--db"), QStringLiteral("x.db"), QStringLiteral("--odbc"), QStringLiteral("DSN=x")},
         "exactly one of --db"},
        {{QStringLiteral("--db")}, "needs a value"},
        {{QStringLiteral("--odbc"), QStringLiteral("DSN=x"), QStringLiteral("--timeout"), QStringLiteral("5")},
         "--timeout works on the embedded database"},
        {{QStringLiteral("--db"), QStringLiteral("x.db"), QStringLiteral("-f"), QStringLiteral("1252")}, "-f takes"},
        {{QStringLiteral("--db"), QStringLiteral("x.db"), QStringLiteral("-h"), QStringLiteral("0")}, "-h takes"},
        {{QStringLiteral("--frobnicate")}, "unknown argument"},
        {{QStringLiteral("--odbc"), QStringLiteral("DRIVER=NoSuchDriver"), QStringLiteral("-e"), QStringLiteral("select 1")},
         "cannot open the database"},
    };
    for (const auto& c : cases) {
        const SqlRun r = runSql(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.fragment;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.fragment))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// ---- formats and script lines --------------------------------------------------------

TEST(SqlConsole, EscapesTabbedValuesAndQuotesCsvFields)
{
    using canteen::tools::csvField;
    using canteen::tools::escapeTabbed;
    const Field text = makeField("s", FieldType::Text);
    const Field money = makeField("je", FieldType::Decimal, 0, 10, 2);
    // One value with its expected text in both formats. The tabbed form is built from formatCell's
    // text, while csvField takes the value and field themselves, because it has to tell NULL from
    // an empty text.
    struct Case {
        Value v;
        Field f;
        const char* tabbed;
        const char* csv;
    };
    // CSV quotes a field that holds a comma, a quote, a line break or outer spaces, and doubles
    // inner quotes: say "hi" becomes "say ""hi""". A tab or backslash needs no quotes there. The
    // tabbed form instead escapes tab, line feed, carriage return and backslash, so a row stays on
    // one line. A NULL and the text NULL look alike in the tabbed form but differ in CSV.
    const Case cases[] = {
        {Value(QStringLiteral("plain")), text, "plain", "plain"},
        {Value(QStringLiteral("a\tb")), text, "a\\tb", "a\tb"},
        {Value(QStringLiteral("two\nlines")), text, "two\\nlines", "\"two\nlines\""},
        {Value(QStringLiteral("cr\r\nlf")), text, "cr\\r\\nlf", "\"cr\r\nlf\""},
        {Value(QStringLiteral("back\\slash")), text, "back\\\\slash", "back\\slash"},
        {Value(QStringLiteral("a,b")), text, "a,b", "\"a,b\""},
        {Value(QStringLiteral("say \"hi\"")), text, "say \"hi\"", "\"say \"\"hi\"\"\""},
        {Value(QStringLiteral(" padded ")), text, " padded ", "\" padded \""},
        {Value(QString()), text, "", "\"\""}, // an empty text is not NULL
        {Value(), text, "NULL", ""},          // NULL: an empty field
        {Value(QStringLiteral("NULL")), text, "NULL", "NULL"},
        {Value(QString::fromUtf8("中文,菜")), text, "中文,菜", "\"中文,菜\""},
        {Value(Decimal(125, 1)), money, "12.50", "12.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabbed);
        EXPECT_EQ(escapeTabbed(formatCell(c.v, c.f)), QString::fromUtf8(c.tabbed));
        EXPECT_EQ(csvField(c.v, c.f), QString::fromUtf8(c.csv));
    }
}

// Fixes which script lines are commands and which belong to the SQL. Case and outer blanks do not
// matter, but the command word must stand alone: GOTO and quitting are text.
TEST(SqlConsole, ClassifiesGoExitAndQuitLines)
{
    using canteen::tools::classifyLine;
    using canteen::tools::ScriptLine;
    struct Case {
        const char* line;
        ScriptLine::Kind kind;
        int count;
    };
    // GO followed by one word that is not a positive count is BadGo, so it can be reported. With
    // two words after it, as in GO 2 3, the line is plain text, and so is exit with an argument.
    const Case cases[] = {
        {"GO", ScriptLine::Go, 1},         {"  go  ", ScriptLine::Go, 1},
        {"GO 3", ScriptLine::Go, 3},       {"go\t12", ScriptLine::Go, 12},
        {"GO 0", ScriptLine::BadGo, 0},    {"GO -1", ScriptLine::BadGo, -1},
        {"GO x", ScriptLine::BadGo, 0},    {"GO 2 3", ScriptLine::Text, 1},
        {"GOTO x", ScriptLine::Text, 1},   {"select 'GO'", ScriptLine::Text, 1},
        {"exit", ScriptLine::Exit, 1},     {" QUIT ", ScriptLine::Exit, 1},
        {":exit", ScriptLine::Exit, 1},    {"exit 1", ScriptLine::Text, 1},
        {"quitting", ScriptLine::Text, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ScriptLine l = classifyLine(QString::fromUtf8(c.line));
        EXPECT_EQ(l.kind, c.kind);
        // The count is compared for Go lines alone; the numbers in the other rows of the table are
        // not checked.
        if (c.kind == ScriptLine::Go) {
            EXPECT_EQ(l.count, c.count);
        }
    }
}

// decodeScript either gives the whole script as text or refuses it and names the line of the first
// bad byte. Without a code page it is held to UTF-8 here.
TEST(SqlConsole, RefusesBytesNotValidInTheCodePageWithTheirLine)
{
    using canteen::text::CodePage;
    using canteen::tools::decodeScript;
    // The bytes D6 D0 cannot be UTF-8: D6 opens a two-byte sequence and D0 is not a continuation
    // byte. They stand on the third line, after select 1 and GO, so 3 is the line expected.
    const QByteArray gbk("select 1\nGO\nselect '\xd6\xd0\xce\xc4'\n"); // 中文 in GBK
    QString script;
    int line = 0;
    EXPECT_FALSE(decodeScript(gbk, std::nullopt, &script, &line));
    EXPECT_EQ(line, 3);
    ASSERT_TRUE(decodeScript(gbk, CodePage::Gbk, &script, &line));
    EXPECT_EQ(script, QString::fromUtf8("select 1\nGO\nselect '中文'\n"));
    // A byte-order mark is dropped; a lone continuation byte, an overlong
    // form and a cut sequence are refused.
    ASSERT_TRUE(decodeScript(QByteArray("\xEF\xBB\xBFselect N'\xE4\xB8\xAD'"), std::nullopt, &script, &line));
    EXPECT_EQ(script, QString::fromUtf8("select N'中'"));
    // In order: 80 with no lead byte, C0 AF as a two-byte spelling of a slash, and E4 B8, which
    // are the first two of the three bytes of 中 with the input ending there.
    for (const QByteArray& bad : {QByteArray("a\nb\x80\n"), QByteArray("a\nb\xC0\xAF\n"), QByteArray("a\nb\xE4\xB8")}) {
        // Reset for each input, so a number left by the one before cannot satisfy the check.
        line = 0;
        EXPECT_FALSE(decodeScript(bad, CodePage::Utf8, &script, &line)) << bad.toHex().constData();
        EXPECT_EQ(line, 2);
    }
    // Bytes that GBK has no character for.
    EXPECT_FALSE(decodeScript(QByteArray("ok\n\x81\x20\n"), CodePage::Gbk, &script, &line));
    // 81 is a lead byte in GBK, but 20 is below the range of second bytes, so the pair is no
    // character. The line is counted the same way as for UTF-8.
    EXPECT_EQ(line, 2);
}

// ---- the program end to end ----------------------------------------------------------

namespace {

// A database with a table n of 110 rows: a cross join of five of them is
// more work than any test waits for.
class SqlConsoleRun : public ::testing::Test {
protected:
    // Runs before each test on a new fixture, so every test has its own file and an empty table t.
    // The connection closes when this returns, before the program opens the database.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("t.db"));
        SqliteConnection c(db);
        c.execute(QStringLiteral("create table n (i int)"));
        c.execute(QStringLiteral("insert into n values (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)"));
        // The table joined with itself gives 10 x 10 = 100 more rows, which with the first 10
        // makes 110.
        c.execute(QStringLiteral("insert into n select a.i from n a, n b"));
        c.execute(QStringLiteral("create table t (id int, s varchar(20))"));
    }
    // Puts the fixture's database in front of the options of a run, so the tests name only what
    // they are about.
    QStringList args(QStringList more) const { return QStringList{QStringLiteral("--db"), db} + more; }
    // Reads the first cell through a connection of its own, to check what a run really stored and
    // not what it printed. Gives an empty string when the query returns no row.
    QString scalar(const QString& sql)
    {
        SqliteConnection c(db);
        auto ds = c.query(sql);
        return ds->recordCount() ? ds->valueAt(0, 0).toString() : QString();
    }
    QTemporaryDir dir;
    QString db;
};

// Five times 110 rows is 110^5, about 16 billion combinations to count, so the statement is still
// running when a test interrupts it or its time runs out.
const QString kLongJoin = QStringLiteral("select count(*) from n a, n b, n c, n d, n e");

} // namespace

TEST_F(SqlConsoleRun, GoWithACountRunsTheBatchThatManyTimes)
{
    // Three inserts from the first batch and two from the second make the 5 printed. The last
    // batch has no GO and runs once, at the end of the text.
    const SqlRun r = runSql(args({QStringLiteral("-e"), QStringLiteral("insert into t values (1, 'x')\nGO 3\n"
                                                                       "insert into t values (2, 'y')\n go 2 \n"
                                                                       "select count(*) as n from t")}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("n\n5\n\n"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t where id = 1")), QStringLiteral("3"));
    // A count that is not one fails there, and its batch does not run.
    const SqlRun bad =
        runSql(args({QStringLiteral("-e"), QStringLiteral("insert into t values (3, 'z')\nGO 0\nselect 1 as one")}));
    // The bad count costs only its own batch: select 1 still runs, but the exit status is 1.
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QLatin1String("line 2")) && bad.err.contains(QLatin1String("GO 0"))) << bad.err.toStdString();
    EXPECT_EQ(bad.out, QStringLiteral("one\n1\n\n"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t where id = 3")), QStringLiteral("0"));
}

TEST_F(SqlConsoleRun, StopsAtTheFirstFailingBatchWithB)
{
    const QString script = QStringLiteral("insert into t values (1, 'a')\nGO\nselect * from nosuch\nGO\n"
                                          "insert into t values (2, 'b')\nGO\nselect count(*) as n from t\n");
    struct Case {
        QStringList options;
        int rows; // of t after the run
        const char* out;
    };
    const Case cases[] = {
        {{}, 2, "n\n2\n\n"},             // the failure is reported, the rest runs
        {{QStringLiteral("-b")}, 1, ""}, // the run ends at the failure
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        // Both cases use the same database, so the rows of the case before have to go first.
        runSql(args({QStringLiteral("-e"), QStringLiteral("delete from t")}));
        const SqlRun r = runSql(args(c.options), script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, QString::fromUtf8(c.out));
        EXPECT_TRUE(r.err.contains(QLatin1String("line 3")) && r.err.contains(QLatin1String("nosuch"))) << r.err.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")), QString::number(c.rows));
    }
    // EXIT ends a script without running the lines above it.
    const SqlRun e = runSql(args({}), QStringLiteral("select 1 as a\nGO\nselect 2 as b\nEXIT\nselect 3 as c\n"));
    EXPECT_EQ(e.exitCode, 0);
    // Only the first select had a GO. The second was still waiting for one when EXIT came and is
    // dropped, the third is never reached, and ending this way is no failure.
    EXPECT_EQ(e.out, QStringLiteral("a\n1\n\n"));
}

TEST_F(SqlConsoleRun, CsvHeadersOutputFileAndRowCounts)
{
    // The line feed and the tab are made with char() in SQL, so they come from the stored data and
    // not from the script's own lines.
    const QString fill = QStringLiteral("insert into t values (1, 'a,b'), (2, 'say \"hi\"'), (3, 'two' + char(10) + 'lines'), "
                                        "(4, null), (5, ''), (6, 'tab' + char(9) + 'x')");
    ASSERT_EQ(runSql(args({QStringLiteral("-e"), fill})).exitCode, 0);
    const QString select = QStringLiteral("select id, s from t order by id");
    const SqlRun csv = runSql(args({QStringLiteral("--csv"), QStringLiteral("-e"), select}));
    EXPECT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    // CSV rows end in CR LF, and no empty line follows the set. The line feed inside row 3 stays
    // as stored, within quotes. Row 4 is NULL and ends right after its comma, while the empty text
    // of row 5 is written as "".
    EXPECT_EQ(csv.out,
              QStringLiteral("id,s\r\n1,\"a,b\"\r\n2,\"say \"\"hi\"\"\"\r\n3,\"two\nlines\"\r\n4,\r\n5,\"\"\r\n6,tab\tx\r\n"));

    // A header interval of -1 leaves the header out altogether.
    const SqlRun tabbed = runSql(args({QStringLiteral("-h"), QStringLiteral("-1"), QStringLiteral("-e"), select}));
    EXPECT_EQ(tabbed.out, QStringLiteral("1\ta,b\n2\tsay \"hi\"\n3\ttwo\\nlines\n4\tNULL\n5\t\n6\ttab\\tx\n\n"));
    // With an interval of 4 the header is printed before row 1 and again before row 5; the closing
    // empty line and the count come after row 6.
    const SqlRun every = runSql(args({QStringLiteral("-h"), QStringLiteral("4"), QStringLiteral("--row-counts"),
                                      QStringLiteral("-e"), QStringLiteral("select id from t order by id")}));
    EXPECT_EQ(every.out, QStringLiteral("id\n1\n2\n3\n4\nid\n5\n6\n\n(6 rows affected)\n"));
    // Statements that change rows are counted too, in order among the
    // results and the messages; statements that change none are not.
    const SqlRun counted = runSql(args({QStringLiteral("--row-counts"), QStringLiteral("-e"),
                                        QStringLiteral("create table c (i int)\n"
                                                       "insert into c values (1), (2), (3)\n"
                                                       "print 'between'\n"
                                                       "select i from c where i = 2\n"
                                                       "update c set i = i + 10 where i > 1\n"
                                                       "delete from c where i = 99\n"
                                                       "declare @k int\n"
                                                       "set @k = 1")}));
    EXPECT_EQ(counted.exitCode, 0) << counted.err.toStdString();
    // The insert gives 3, the select 1 (with "row" in the singular), the update changes 2 and 3,
    // so 2, and the delete finds nothing but still reports 0. The create, declare and set lines
    // print no count.
    EXPECT_EQ(counted.out, QStringLiteral("(3 rows affected)\nbetween\ni\n2\n\n(1 row affected)\n(2 rows affected)\n"
                                          "(0 rows affected)\n"));
    // -h alone still asks for the help.
    const SqlRun help = runSql({QStringLiteral("-h")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QLatin1String("Exit status")));

    const QString file = dir.filePath(QStringLiteral("out.csv"));
    const SqlRun toFile = runSql(args({QStringLiteral("--csv"), QStringLiteral("-o"), file, QStringLiteral("-e"),
                                       QStringLiteral("select id from t where id < 3 order by id\nGO\nselect * from nosuch")}));
    EXPECT_EQ(toFile.exitCode, 1);
    EXPECT_EQ(toFile.out, QString());
    EXPECT_TRUE(toFile.err.contains(QLatin1String("nosuch"))); // errors stay on standard error
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Read without text translation, so the CR LF endings are compared as they are on disk. The
    // rows written before the second batch failed are kept.
    EXPECT_EQ(f.readAll(), QByteArray("id\r\n1\r\n2\r\n"));
}

TEST_F(SqlConsoleRun, ScriptsNotValidInTheirCodePageAreRefusedWithTheLine)
{
    // 中文 written in GBK on line 4: read as UTF-8 it would be mangled text.
    const QByteArray script("insert into t values (1, 'a')\nGO\n-- name\ninsert into t values (2, '\xd6\xd0\xce\xc4')\nGO\n"
                            "select s from t where id = 2\n");
    QFile f(dir.filePath(QStringLiteral("gbk.sql")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script);
    // Closing flushes the bytes to disk, so that the program, a separate process, finds the
    // complete script.
    f.close();
    // The same bytes once as a file and once on standard input, since both ways in must be checked
    // alike. An empty source list stands for standard input.
    for (const QStringList& source : {QStringList{QStringLiteral("-i"), f.fileName()}, QStringList{}}) {
        const SqlRun r = runSqlBytes(args(source), source.isEmpty() ? script : QByteArray());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QLatin1String("line 4")) && r.err.contains(QLatin1String("-f"))) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")), QStringLiteral("0")); // nothing ran
    }
    // A plain 936 applies to the input only; the output still decodes as UTF-8 in the next checks.
    const SqlRun gbk = runSql(args({QStringLiteral("-f"), QStringLiteral("936"), QStringLiteral("-i"), f.fileName()}));
    EXPECT_EQ(gbk.exitCode, 0) << gbk.err.toStdString();
    EXPECT_EQ(gbk.out, QString::fromUtf8("s\n中文\n\n"));
    EXPECT_EQ(scalar(QStringLiteral("select s from t where id = 2")), QString::fromUtf8("中文"));
    // The output in GBK too.
    const SqlRun both =
        runSqlBytes(args({QStringLiteral("-f"), QStringLiteral("i:936,o:936")}), QByteArray("select '\xd6\xd0\xce\xc4' as s"));
    // Compared as bytes, because out is decoded as UTF-8 and would not show these characters
    // correctly.
    EXPECT_EQ(both.rawOut, QByteArray("s\n\xd6\xd0\xce\xc4\n\n"));
}

namespace {

// canteen-sql started on a script whose first batch says it began; returns
// once that line is out (the program then catches Ctrl+C).
struct Running {
    QProcess p;
    QString out;
    // Collects output until the word "started" is in it, for at most 30 seconds. A false result
    // covers both a program that did not start and one that did not print the word in time.
    bool startedRun(const QStringList& args)
    {
        p.start(kProgram, args);
        if (!p.waitForStarted())
            return false;
        p.closeWriteChannel();
        QDeadlineTimer deadline(30000);
        while (!out.contains(QLatin1String("started")) && !deadline.hasExpired()) {
            // Waits in short slices so that the deadline is looked at again even when nothing
            // arrives.
            p.waitForReadyRead(100);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        return out.contains(QLatin1String("started"));
    }
};

} // namespace

TEST_F(SqlConsoleRun, CtrlCStopsTheRunningStatementAndTheScript)
{
    Running run;
    ASSERT_TRUE(run.startedRun(args({QStringLiteral("-e"), QStringLiteral("select 'started' as s\nGO\n") + kLongJoin +
                                                               QStringLiteral("\nGO\ninsert into t values (9, 'after')")})));
    QThread::msleep(300); // well inside the cross join
    QElapsedTimer stopping;
    stopping.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(run.p.processId()), SIGINT), 0);
    ASSERT_TRUE(run.p.waitForFinished(20000)) << "the statement went on after Ctrl+C";
    EXPECT_LT(stopping.elapsed(), 20000);
    // A normal exit shows that the program handled the signal and was not killed by it. 130 is the
    // usual 128 plus the number of SIGINT, 2.
    EXPECT_EQ(run.p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.p.exitCode(), 130);
    const QString err = QString::fromUtf8(run.p.readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String("stopped by Ctrl+C")) && err.contains(QLatin1String("line 3"))) << err.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")), QStringLiteral("0")); // the script ended there
}

TEST_F(SqlConsoleRun, TimeoutStopsALongStatementWithAClearError)
{
    struct Case {
        QStringList options;
        int exitCode;
        const char* rowsAfter;
    };
    // A timeout counts as the failure of its batch, so both runs exit with 1. The row count tells
    // them apart: one row when the run goes on, none when -b ends it.
    const Case cases[] = {
        {{QStringLiteral("--timeout"), QStringLiteral("1")}, 1, "1"},                // the next batch still runs
        {{QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-b")}, 1, "0"}, // with -b none does
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        runSql(args({QStringLiteral("-e"), QStringLiteral("delete from t")}));
        const SqlRun r = runSql(
            args(c.options + QStringList{QStringLiteral("-e"), kLongJoin + QStringLiteral("\nGO\n"
                                                                                          "insert into t values (1, 'after')")}));
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(QLatin1String("Timeout expired")) && r.err.contains(QLatin1String("1 second")))
            << r.err.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")), QString::fromLatin1(c.rowsAfter));
    }
    // A limit of 0 is refused as a bad command line, with status 2, and does not mean "no limit".
    EXPECT_EQ(runSql(args({QStringLiteral("--timeout"), QStringLiteral("0"), QStringLiteral("-e"), QStringLiteral("select 1")}))
                  .exitCode,
              2);
}

// ---- the prompt at a terminal ---------------------------------------------------------

namespace {

// canteen-sql on a pseudo-terminal, as a person at a terminal runs it.
class Terminal {
public:
    // Starts the program with a new pseudo-terminal as its standard input, output and error and as
    // its controlling terminal. That is what lets a typed Ctrl+C reach it as a signal.
    explicit Terminal(const QStringList& args)
    {
        // The arguments are converted before the fork, so the child has little left to do before
        // execv. The pointers in argv point into these arrays, which stay alive until then.
        std::vector<QByteArray> bytes;
        bytes.push_back(kProgram.toLocal8Bit());
        for (const QString& a : args)
            bytes.push_back(a.toLocal8Bit());
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        // Only the child comes in here. If execv returns, it has failed, and _exit ends the child
        // without running the exit handlers and destructors copied from the test process.
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (QByteArray& b : bytes)
                argv.push_back(b.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Keeps programs started later from inheriting this end of the terminal; an open copy
        // would keep the terminal alive after the destructor closes it.
        if (master_ >= 0)
            ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    }
    ~Terminal()
    {
        // Once wait() has collected the child, its process id may belong to another process, so it
        // must not be signalled again. Otherwise the child is killed and collected here, so a
        // failed test leaves no process behind.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            ::close(master_);
    }
    // Tells only that the fork and the terminal worked. A program that could not be executed shows
    // up later, when the first waitFor finds no prompt.
    bool started() const { return pid_ > 0 && master_ >= 0; }
    void type(const QByteArray& keys) { (void)!::write(master_, keys.constData(), static_cast<size_t>(keys.size())); }
    // Reads what the program wrote until `text` appears after what was
    // seen before; false when it did not within the time.
    bool waitFor(const QString& text, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            // Searching starts after the last match, so a prompt already seen is not taken for a
            // new one. The search comes before the look at the clock, so text that arrived with
            // the last read still counts.
            const qsizetype at = screen_.indexOf(text, seen_);
            if (at >= 0) {
                seen_ = at + text.size();
                return true;
            }
            if (deadline.hasExpired() || !readSome(static_cast<int>(deadline.remainingTime())))
                return false;
        }
    }
    // The exit status, once the program ended.
    int wait(int ms = 20000)
    {
        // Gives the exit status, -1 when a signal ended the program, or -2 when it was still
        // running at the deadline.
        QDeadlineTimer deadline(ms);
        int status = 0;
        while (!deadline.hasExpired()) {
            // Keeps reading while waiting: a program whose terminal buffer is full would block on
            // its output and never exit. The 50 ms also paces the loop.
            readSome(50);
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -2;
    }
    const QString& screen() const { return screen_; }

private:
    // Adds what is there to screen_. True also covers "nothing within ms"; false means the
    // terminal gives no more, as happens when the program has ended and closed its side.
    bool readSome(int ms)
    {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, ms) <= 0)
            return true; // nothing yet: the caller looks at its clock
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            return false;
        screen_ += QString::fromUtf8(buf, n);
        return true;
    }
    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    QString screen_;
    // Index in screen_ just after the last text waitFor found; it only moves forward.
    qsizetype seen_ = 0;
};

} // namespace

// Each step waits for the prompt before typing the next, which keeps the keys in step with the
// program. The number in the prompt shows how the batch stands: 1> means no lines are held, 2>
// that one is.
TEST_F(SqlConsoleRun, PromptsAtATerminalAndCtrlCReturnsToThePrompt)
{
    Terminal term(args({}));
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.waitFor(QStringLiteral("1> ")));
    term.type("select 40 + 2 as answer\n");
    ASSERT_TRUE(term.waitFor(QStringLiteral("2> ")));
    term.type("GO\n");
    // The typed line is echoed and ends in "answer" as well, so the 42 has to be part of the match
    // to find the result. The terminal turns each line feed of the output into CR LF.
    ASSERT_TRUE(term.waitFor(QStringLiteral("answer\r\n42\r\n"))) << term.screen().toStdString();
    ASSERT_TRUE(term.waitFor(QStringLiteral("1> ")));
    // Ctrl+C while a statement runs stops it; the prompt comes back.
    term.type(kLongJoin.toUtf8() + "\n");
    ASSERT_TRUE(term.waitFor(QStringLiteral("2> ")));
    term.type("go\n");
    // Leaves time for the join to be running, so that Ctrl+C meets a statement and not the prompt.
    QThread::msleep(300);
    // Byte 3 is what the Ctrl+C key sends.
    term.type("\x03");
    ASSERT_TRUE(term.waitFor(QStringLiteral("stopped by Ctrl+C"))) << term.screen().toStdString();
    ASSERT_TRUE(term.waitFor(QStringLiteral("1> ")));
    // Ctrl+C at the prompt drops the lines typed.
    term.type("insert into t values (1, 'dropped')\n");
    ASSERT_TRUE(term.waitFor(QStringLiteral("2> ")));
    term.type("\x03");
    // Being back at 1> and not at 3> shows that the held insert is gone; the count for id 1 at the
    // end confirms that it never ran.
    ASSERT_TRUE(term.waitFor(QStringLiteral("1> ")));
    term.type("insert into t values (2, 'kept')\n");
    ASSERT_TRUE(term.waitFor(QStringLiteral("2> ")));
    term.type("GO 2\n");
    ASSERT_TRUE(term.waitFor(QStringLiteral("1> ")));
    term.type("quit\n");
    EXPECT_EQ(term.wait(), 0) << term.screen().toStdString();
    // GO with a count works at the prompt as it does in a script: the insert ran twice.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t where id = 2")), QStringLiteral("2"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t where id = 1")), QStringLiteral("0"));
}

TEST_F(SqlConsoleRun, PromptRefusesALineNotValidInItsCodePageAndBStopsAtAFailure)
{
    Terminal term(args({QStringLiteral("-b")}));
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.waitFor(QStringLiteral("1> ")));
    // These are GBK bytes at a prompt that expects UTF-8. Unlike a script, where the whole run is
    // refused, only this line is turned away and the session goes on.
    term.type("insert into t values (1, '\xd6\xd0')\n");
    ASSERT_TRUE(term.waitFor(QStringLiteral("not valid UTF-8"))) << term.screen().toStdString();
    ASSERT_TRUE(term.waitFor(QStringLiteral("1> "))); // the line was not taken
    // Both lines are sent at once. With -b the failure ends the session with status 1, where the
    // prompt would otherwise come back.
    term.type("select * from nosuch\nGO\n");
    EXPECT_EQ(term.wait(), 1) << term.screen().toStdString();
    EXPECT_TRUE(term.screen().contains(QLatin1String("nosuch")));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
}

// The tests bring their own main because Qt needs an application object, for instance to find its
// SQL driver plugins.
int main(int argc, char** argv)
{
    // Made before the tests run and alive until they have all finished.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Nonzero when a test failed, which becomes the exit status of the test program.
    return RUN_ALL_TESTS();
}
