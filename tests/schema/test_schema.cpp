/*
 * Creates databases in a temporary directory through the schema calls and questions them in SQL:
 * what a new database holds, which rules the demo data keeps and which input is refused.
 * SchemaTest lends each test a directory of its own and two helpers that reduce a query to one
 * number or one text; DemoTest adds a helper that creates and fills a database in one go.
 * createDatabase has to come before a successful fill or operator view. The queries use SQL Server
 * functions such as convert, len and left but run on SqliteConnection, so they depend on its
 * translation of that dialect too.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "schema/schema.h"

// Readable QString values in failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using canteen::db::Connection;
using canteen::db::DbError;
using canteen::db::SqliteConnection;
namespace schema = canteen::schema;

namespace {

// A fixed last day keeps the demo independent of the date on which the tests run. It is the day
// before the month ends, so data running on to the 31st would show up in the date range checks.
const QDate kLastDay(2026, 12, 30);

// The directory is a member and the connections are locals of the test bodies, so the databases
// are closed before QTemporaryDir deletes their files.
class SchemaTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test works with an
    // invalid directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The name is relative to the test's directory; using one name twice in a test means the same
    // file.
    std::unique_ptr<SqliteConnection> open(const QString& name) { return std::make_unique<SqliteConnection>(dir.filePath(name)); }
    // Returns the first column of the first row, or -1 when the query gives no row, so that an
    // empty result cannot pass for a count of 0.
    static std::int64_t count(Connection& c, const QString& sql)
    {
        auto ds = c.query(sql);
        return ds->isEmpty() ? -1 : ds->value(0).toInt();
    }
    // Joins fields with '|' and rows with a newline, with none after the last row. The text
    // depends on the row order, so queries that give several rows need an "order by" to be
    // comparable.
    static QString dump(Connection& c, const QString& sql)
    {
        auto ds = c.query(sql);
        QStringList lines;
        for (int r = 0; r < ds->recordCount(); ++r) {
            QStringList cells;
            for (int f = 0; f < ds->fieldCount(); ++f)
                cells << ds->valueAt(r, f).toString();
            lines << cells.join(QLatin1Char('|'));
        }
        return lines.join(QLatin1Char('\n'));
    }
    QTemporaryDir dir;
};

// A separator is a line holding nothing but GO, in either case, with blanks around it allowed and
// CRLF accepted. The word inside a literal or at the start of GOTO does not split.
TEST(SplitBatches, SplitsAtGoLinesOnly)
{
    struct Case {
        QString script;
        QStringList batches;
    };
    // The second case has two separators with only a blank line between them and still gives one
    // batch: empty batches are dropped, and so are comments before a batch. A comment inside a
    // statement stays. The third case shows that the last batch needs no closing GO.
    const QVector<Case> cases = {
        {"select 1\nGO\nselect 2\n", {"select 1", "select 2"}},
        {"-- a comment\nselect 1\n  go  \n\nGO\n", {"select 1"}},
        {"select 'GO'\nGOTO\ngo\r\nselect 3", {"select 'GO'\nGOTO", "select 3"}},
        {"create table t (a int)\n-- inner comment\n, b int)\nGO", {"create table t (a int)\n-- inner comment\n, b int)"}},
        {"-- only a comment\nGO\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(schema::splitBatches(c.script), c.batches) << c.script.toStdString();
}

// Names are compared in lower case because the spelling in the schema and in this test differs,
// for instance cyDevXH and cydevxh.
TEST_F(SchemaTest, CreateDatabaseCreatesEveryTableAndView)
{
    auto c = open("new.db");
    schema::createDatabase(*c);
    QSet<QString> names;
    for (const QString& n : c->tableNames())
        names.insert(n.toLower());
    // This list is written out by hand so that it does not depend on the schema's own lists. A
    // table dropped from both the script and tableNames() would go unnoticed by the second loop
    // but not by this one.
    const QStringList expected = {"cyBill",  "cyBillRecord", "cyQuestion",  "cyCard",      "cyCZ",       "cyBZ",      "cyXH",
                                  "cyCanCi", "cyDevice",     "cyDevXH",     "cySbyt",      "cyQiYu",     "cyJG",      "cyParam",
                                  "cyLog",   "cyType",       "cyCardClass", "cyBlackCard", "cytcsz",     "cyTqRs",    "cyZzcz",
                                  "cyRepHZ", "cyRepHZ3",     "cyRSHZ",      "cyGSjG",      "cyHK",       "cyYYJS",    "sys_js_gn",
                                  "empinfo", "deptinfo",     "wmmjparam",   "KqUser",      "Empinfoall", "v_kq1201rs"};
    for (const QString& n : expected)
        EXPECT_TRUE(names.contains(n.toLower())) << n.toStdString();
    for (const QString& n : schema::tableNames() + schema::viewNames())
        EXPECT_TRUE(names.contains(n.toLower())) << n.toStdString();
    EXPECT_EQ(c->primaryKey("cyBill"), QStringList{"id"});
    EXPECT_EQ(c->primaryKey("cyCard"), QStringList{"kh"});
}

// Checks the starting rows by exact content where modules refer to them by number or name, and by
// count elsewhere.
TEST_F(SchemaTest, NewDatabaseHoldsTheRowsTheSystemNeeds)
{
    auto c = open("new.db");
    schema::createDatabase(*c);
    EXPECT_EQ(dump(*c, "select xh, type from cyType order by xh"),
              QString::fromUtf8("1|发卡\n2|发卡机充值\n3|正常退款\n4|销户\n5|补助\n6|现场消费\n7|纠错退款\n8|现场充值\n"
                                "9|未知1\n10|未知2\n11|报餐预扣\n12|撤报退款"));
    // Parameters the modules only update: they must exist.
    EXPECT_EQ(dump(*c, "select ParaName, ParaValue from cyParam where ParaName in ('SYSMM', 'PauseSvr', 'bKeyValue') "
                       "order by ParaName"),
              "bKeyValue|1111111111111111\nPauseSvr|0\nSYSMM|"); // the collation ignores case
    // LastLogID and MjTYpe are created by the modules themselves.
    EXPECT_EQ(count(*c, "select count(*) from cyParam where ParaName = 'LastLogID'"), 0);
    EXPECT_EQ(count(*c, "select count(*) from wmmjparam"), 0);
    EXPECT_EQ(dump(*c, "select DeptName from deptinfo where deptid=0 and deptnum=''"), QString::fromUtf8("本单位"));
    // The times are compared as text, and one period has its begin after its end because it runs
    // past midnight: "22:00" is greater than "05:59". The consolidation steps further down find
    // such a period by this very condition.
    EXPECT_EQ(dump(*c, "Select XH, BeginTime, EndTime From cyCanCi where BeginTime > EndTime"), "C004|22:00|05:59");
    EXPECT_EQ(count(*c, "select count(*) from cyCanCi"), 4);
    EXPECT_EQ(count(*c, "select count(*) from cyCardClass"), 8);
    EXPECT_EQ(count(*c, "select count(*) from cytcsz"), 26);
    EXPECT_EQ(count(*c, "select count(*) from cySbyt"), 4);
    // The schema upgrades of the administration window find nothing to do.
    EXPECT_GT(count(*c, "select count(*) from cydevxh where xhid>20"), 0);
    // For each of these modules the admin's role must have exactly one enabled row. A second one
    // would fail here just like none.
    for (const char* module : {"702", "732", "733"}) {
        auto ds = c->query(QStringLiteral("select * from sys_js_gn where enable=1 and sys_gnbh='%1'  and sys_jsbh in "
                                          "(select jsbh from empinfo where gonghao='admin')")
                               .arg(QLatin1String(module)));
        EXPECT_EQ(ds->recordCount(), 1) << module;
    }
    // Defaults the modules rely on: blank texts, zero amounts.
    c->execute("insert into cyBill(empid, kh, type, rq, je, ye, lsh) values(2, 10001, 6, '2026-12-01 12:00', -12.5, 30, 2)");
    // The insert named seven columns, so all that is read here comes from defaults. The four
    // leading bars are the blank cc, wz, jg and bak; then come three whole numbers and two amounts
    // with two decimals.
    EXPECT_EQ(dump(*c, "select cc, wz, jg, bak, czy, bc, tc, ssje, stje from cyBill"), "||||0|0|0|0.00|0.00");
    // A comparison with NULL is never true in SQL, so this row is counted only if the texts are
    // really blank and not NULL.
    EXPECT_EQ(count(*c, "select count(*) from cyBill where Len(cc) = 0 and bak = ''"), 1);
}

// The count afterwards shows that the refused second call neither doubled nor removed the rows of
// the first.
TEST_F(SchemaTest, CreateDatabaseRefusesADatabaseWithCanteenTables)
{
    auto c = open("twice.db");
    schema::createDatabase(*c);
    EXPECT_THROW(schema::createDatabase(*c), DbError);
    EXPECT_EQ(count(*c, "select count(*) from cyType"), 12);
}

// The number becomes part of the view's name, 1305 giving v_kq1305rs, and a name cannot be passed
// as a bound parameter. The text therefore has to be checked before it goes into the statement.
TEST_F(SchemaTest, OperatorViewsAcceptDigitsOnly)
{
    auto c = open("views.db");
    schema::createDatabase(*c);
    schema::createOperatorView(*c, "1305");
    EXPECT_EQ(count(*c, "select count(*) from v_kq1305rs where Gonghao = 'admin'"), 1);
    // The full-width digits are in the list because Unicode counts them as digits too; a test such
    // as QChar::isDigit would accept them, so the check has to be for 0 to 9.
    for (const char* bad : {"", "12a", "1 2", "12rs; drop table cyBill", "１２", "-5"}) {
        EXPECT_THROW(schema::createOperatorView(*c, QString::fromUtf8(bad)), DbError) << bad;
    }
    EXPECT_GE(count(*c, "select count(*) from cyType"), 12);
}

// Adds the demo data to the helpers of SchemaTest. The seed decides the content, while the last
// day is the same for all databases made here.
class DemoTest : public SchemaTest {
protected:
    std::unique_ptr<SqliteConnection> demo(const QString& name, int seed)
    {
        auto c = open(name);
        schema::createDatabase(*c);
        schema::fillDemoData(*c, seed, kLastDay);
        return c;
    }
};

// Reads one demo database and changes nothing, so the checks do not depend on their order. Many of
// them count the rows that break a rule and expect 0. An empty table would satisfy those as well,
// which is why others ask for a minimum number of rows.
TEST_F(DemoTest, DemoSiteIsBelievable)
{
    auto c = demo("demo.db", 1);
    const std::int64_t staff = count(*c, "select count(*) from empinfo where gonghao <> 'admin'");
    EXPECT_GE(staff, 300);
    EXPECT_LE(staff, 340);
    // Every person in a department that exists and is not closed.
    EXPECT_EQ(count(*c, "select count(*) from empinfo e left join deptinfo d on e.DeptID = d.DeptID "
                        "where d.DeptID is null or d.deleted = 1"),
              0);
    // Department numbers grow by two characters per level; every parent exists.
    EXPECT_EQ(count(*c, "select count(*) from deptinfo a where len(a.DeptNum) > 2 and not exists "
                        "(select 1 from deptinfo b where b.DeptNum = left(a.DeptNum, len(a.DeptNum) - 2))"),
              0);
    // An odd length would break the two-characters-per-level scheme that the parent check above
    // relies on: it finds the parent of "0102" by cutting the last two characters, giving "01".
    EXPECT_EQ(count(*c, "select count(*) from deptinfo where len(DeptNum) % 2 = 1"), 0);
    // The root row is the one a new database calls 本单位; the demo renames it and keeps its id 0 and
    // blank number.
    EXPECT_EQ(dump(*c, "select DeptName from deptinfo where deptid=0 and deptnum=''"), QString::fromUtf8("示例精工有限公司"));
    // Names are Chinese.
    EXPECT_EQ(count(*c, "select count(*) from empinfo where gonghao <> 'admin' and (len(Name) < 2 or len(Name) > 3)"), 0);
    // Every staff member holds a card; cards of the eight classes plus management cards.
    EXPECT_EQ(count(*c, "select count(*) from empinfo e where gonghao <> 'admin' and not exists "
                        "(select 1 from cyCard k where k.empid = e.EmpID and k.kh > 10000)"),
              0);
    // Management cards are told from staff cards by both level and number: level 9 below 100 here,
    // above 10000 for the staff.
    EXPECT_EQ(count(*c, "select count(*) from cyCard where CardLevel = 9 and kh < 100"), 4);
    EXPECT_EQ(count(*c, "select count(*) from cyCardClass where ClassName like '%卡类'"), 0);
    // Terminals: on loopback, each with a port, a location and an organisation.
    const std::int64_t terminals = count(*c, "select count(*) from cyDevice");
    EXPECT_GE(terminals, 6);
    // Comparing with the total makes this a statement about all terminals, not about some of them.
    EXPECT_EQ(count(*c, "select count(*) from cyDevice where IP like '127.%' and Port > 0"), terminals);
    // The inner joins lose a terminal whose location or organisation does not exist, and would
    // repeat one that matched twice, so equality with the total means exactly one of each.
    EXPECT_EQ(
        count(*c, "select count(*) from cyDevice A Inner Join cyQiYu B on A.PZNO = B.QYNO Inner Join cyJG C on B.JGNO = C.JGBH"),
        terminals);
    EXPECT_EQ(count(*c, "select count(*) from cyDevice where JH = 65021 and DevType = '发卡机'"), 1);
    EXPECT_EQ(count(*c, "select count(*) from cyJG"), 2);
    // Every kind of transaction the system writes.
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12})
        EXPECT_GT(count(*c, QStringLiteral("select count(*) from cyBill where type = %1").arg(type)), 0) << type;
    // Serial 99999 marks a closing that stands outside the card's running sequence. The gap check
    // below therefore leaves it out.
    EXPECT_GT(count(*c, "select count(*) from cyBill where type = 4 and lsh = 99999"), 0);
    EXPECT_GT(count(*c, "select count(*) from cyBill where type = 8 and jh < 5000 and jh > 0"), 0);
    // Two months up to the last day, in every meal period.
    EXPECT_EQ(dump(*c, "select convert(char(10), min(rq), 120), convert(char(10), max(rq), 120) from cyBill where type = 6"),
              "2026-11-01|2026-12-30");
    for (const char* cc : {"C001", "C002", "C003", "C004"})
        EXPECT_GT(count(*c, QStringLiteral("select count(*) from cyBill where type = 6 and cc = '%1'").arg(QLatin1String(cc))),
                  100)
            << cc;
    // A card's balance is the sum of its movements and the balance after its last one.
    EXPECT_EQ(count(*c, "select count(*) from cyCard c where YE <> (select sum(je) from cyBill b where b.kh = c.kh)"), 0);
    // The sum alone would not notice a wrong running balance, so this compares the card with the
    // balance written on its highest serial. For a card closed under 99999 that closing is the row
    // taken.
    EXPECT_EQ(count(*c,
                    "select count(*) from cyCard c where CardLevel < 9 and YE <> "
                    "(select ye from cyBill b where b.kh = c.kh and b.lsh = (select max(lsh) from cyBill m where m.kh = c.kh))"),
              0);
    // Serial numbers follow each other without gaps (closings for replacement aside).
    EXPECT_EQ(count(*c, "select count(*) from cyBill a where a.lsh > 1 and a.lsh <> 99999 and not exists "
                        "(select 1 from cyBill b where b.kh = a.kh and b.lsh = a.lsh - 1)"),
              0);
    // Terminal records and their transactions agree, as the consolidation leaves them.
    EXPECT_GT(count(*c, "select count(*) from cyBillRecord"), 10000);
    // Card, serial and balance are the same three fields by which the consolidation looks for an
    // existing transaction. A record without a match here would be inserted again there.
    EXPECT_EQ(count(*c, "select count(*) from cyBillRecord A where not exists (select 1 from cybill B where B.kh = A.nkh "
                        "AND B.lsh = A.nserial AND B.ye = A.nLeft)"),
              0);
    EXPECT_EQ(count(*c, "select count(*) from cyBill where type in (6,7) and len(cc) = 0"), 0);
    // The product of the two lengths is 0 as soon as either text is blank, so one condition covers
    // both.
    EXPECT_EQ(count(*c, "select count(*) from cyBill where jh > 0 and Len(wz) * Len(jg) = 0"), 0);
    // Office rows and terminal rows of every source are there.
    EXPECT_EQ(count(*c, "select count(*) from cyCZ A where not exists (select 1 from cybill B where B.kh = A.Kh and B.lsh = "
                        "A.lsh and B.rq = A.jyrq)"),
              0);
    // Only rows with hasbz=1 and a serial above 0 have to have a transaction, which is the same
    // condition the consolidation step uses.
    EXPECT_EQ(count(*c, "select count(*) from cyBZ A where hasbz=1 and lsh>0 and not exists (select 1 from cybill B where B.kh = "
                        "A.Kh and B.lsh = A.lsh and B.rq = A.czrq)"),
              0);
    EXPECT_EQ(count(*c, "select count(*) from cyXH A where not exists (select 1 from cybill B where B.kh = A.Kh and B.lsh = "
                        "A.lsh and B.rq = A.xhrq)"),
              0);
    // Meal orders: a cancellation cancels an order of the same meal and set meal.
    EXPECT_EQ(count(*c, "select count(*) from (select convert(varchar(10), (rq + (bc-1)/4), 120) as d, (bc-1) % 4 as m, tc "
                        "from cybill where type in (11,12) group by convert(varchar(10), (rq + (bc-1)/4), 120), (bc-1) % 4, tc "
                        "having sum(case when type=11 then 1 else -1 end) < 0) x"),
              0);
    // One number holds both day and meal: (bc-1)/4 is the day offset in whole days and (bc-1)%4
    // the meal. So bc 6 means one day ahead, meal 1, and 28 is the last value, six days ahead and
    // meal 3. Seven days of four meals give the range 1 to 28.
    EXPECT_EQ(count(*c, "select count(*) from cybill where type in (11,12) and (bc < 1 or bc > 28 or tc = 0)"), 0);
    EXPECT_GT(count(*c, "select count(*) from cyZzcz where HasCZ = 1"), 0);
    EXPECT_GT(count(*c, "select count(*) from cyBlackCard"), 0);
    // The security password is set to the seed's password.
    const QString stored = dump(*c, "Select ParaValue From cyParam Where ParaName = 'SYSMM'");
    // The parameter holds the password in Base64, so it is decoded before the comparison.
    EXPECT_EQ(QString::fromLatin1(QByteArray::fromBase64(stored.toLatin1())), schema::demoSecurityPassword(1));
    // The admin operator still opens all three modules; cashiers open the reports.
    EXPECT_EQ(
        count(*c,
              "select count(*) from sys_js_gn where enable=1 and sys_jsbh in (select jsbh from empinfo where gonghao='admin')"),
        3);
    // The level 9 cards were counted as 4 above; getting 4 again through the join means that all
    // of them belong to people with role 2.
    EXPECT_EQ(count(*c, "select count(*) from cyCard c join empinfo e on c.empid = e.EmpID where c.CardLevel = 9 and e.jsbh = 2"),
              4);
}

// The demo takes "today" from the Clock and covers the months up to
// yesterday: one month made on any day of a month, the first days (the
// month has barely begun) and the last ones alike, keeps its books.
TEST_F(DemoTest, OneMonthUpToYesterdayOnAnyDay)
{
    // On 1 January yesterday lies in the previous year, so a whole December is covered; on 2
    // January the span is a single day. The others take days early in a month, the end of February
    // with and without a leap day, and times shortly after and before midnight.
    const QDateTime todays[] = {
        QDateTime(QDate(2027, 1, 1), QTime(8, 0)),     QDateTime(QDate(2027, 1, 2), QTime(8, 0)),
        QDateTime(QDate(2026, 6, 5), QTime(12, 0)),    QDateTime(QDate(2026, 6, 6), QTime(0, 10)),
        QDateTime(QDate(2027, 2, 28), QTime(18, 0)),   QDateTime(QDate(2028, 2, 29), QTime(9, 0)),
        QDateTime(QDate(2026, 12, 31), QTime(23, 45)),
    };
    for (const QDateTime& today : todays) {
        // Adds the date to each failure message in this round, since the checks are the same for
        // all dates.
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        canteen::FixedClock clock(today);
        // Declared after the clock it refers to, so it is destroyed first and never leaves a dead
        // clock installed.
        canteen::ScopedClock useClock(clock);
        // All rounds share one directory, and createDatabase refuses a database that already has
        // its tables, so each date needs a file of its own.
        auto c = open(QStringLiteral("month-%1.db").arg(today.toString(QStringLiteral("yyyyMMdd"))));
        schema::createDatabase(*c);
        // No last day is passed here, unlike in demo(): the third argument is the number of
        // months, and the end follows from the clock. The fatal check keeps a failed fill from
        // causing a row of follow-up failures.
        ASSERT_NO_THROW(schema::fillDemoData(*c, 1, 1));
        const QDate yesterday = today.date().addDays(-1);
        // The month is yesterday's, not today's: for 2027-01-01 the first day is 2026-12-01.
        const QDate first(yesterday.year(), yesterday.month(), 1);
        // Meals from the first of yesterday's month up to yesterday.
        EXPECT_EQ(dump(*c, "select convert(char(10), min(rq), 120), convert(char(10), max(rq), 120) from cyBill "
                           "where type = 6 and jh > 0"),
                  first.toString(Qt::ISODate) + QLatin1Char('|') + yesterday.toString(Qt::ISODate));
        // A bare date sorts before any time on that day, so this finds rows from today's midnight
        // onwards.
        EXPECT_EQ(
            count(*c, QStringLiteral("select count(*) from cyBill where rq >= '%1'").arg(today.date().toString(Qt::ISODate))), 0);
        // Each card's balance is the sum of its movements and the balance after its last one.
        EXPECT_EQ(count(*c, "select count(*) from cyCard c where YE <> (select sum(je) from cyBill b where b.kh = c.kh)"), 0);
        EXPECT_EQ(count(*c, "select count(*) from cyCard c where CardLevel < 9 and YE <> (select ye from cyBill b "
                            "where b.kh = c.kh and b.lsh = (select max(lsh) from cyBill m where m.kh = c.kh))"),
                  0);
        // Serial order is time order on every card.
        EXPECT_EQ(count(*c, "select count(*) from cyBill a join cyBill b on a.kh = b.kh and a.lsh < b.lsh "
                            "and b.lsh < 99999 and a.rq > b.rq"),
                  0);
    }
}

// The second call uses another seed, so rows it added or rewrote would change the count or the
// sum.
TEST_F(DemoTest, DemoDataGoesIntoANewDatabaseOnly)
{
    auto c = demo("again.db", 1);
    const QString bills = dump(*c, "select count(*), sum(je) from cyBill");
    EXPECT_THROW(schema::fillDemoData(*c, 2, kLastDay), DbError);
    EXPECT_EQ(dump(*c, "select count(*), sum(je) from cyBill"), bills);
    // A refused call must not leave a transaction open, or the connection's later statements would
    // end up inside it.
    EXPECT_FALSE(c->inTransaction());
}

TEST_F(DemoTest, DemoTerminalsGoIntoTheGivenLoopbackBlock)
{
    auto c = open("block.db");
    schema::createDatabase(*c);
    schema::fillDemoData(*c, 1, kLastDay, QStringLiteral("127.23.97"));
    EXPECT_EQ(dump(*c, "select JH, IP, Port from cyDevice where JH in (10002, 65021) order by JH"),
              "10002|127.23.97.11|8090\n65021|127.23.97.10|8090");
    // In LIKE the underscore stands for exactly one character, so the last part of an address must
    // lie between 10 and 19.
    EXPECT_EQ(count(*c, "select count(*) from cyDevice where IP not like '127.23.97.1_'"), 0);
    EXPECT_EQ(count(*c, "select count(*) from cyLog where Even like '127.0.0.%'"), 0);
    for (const char* bad : {"127.0", "10.1.2", "127.256.1", "127.1.2.3", "127.1.2'; drop table cyBill --"}) {
        auto d = open(QStringLiteral("bad.db"));
        EXPECT_THROW(schema::fillDemoData(*d, 1, kLastDay, QString::fromUtf8(bad)), DbError) << bad;
    }
}

TEST_F(DemoTest, DemoDataIsDeterministicPerSeed)
{
    // Each query sorts by a key because dump depends on the row order. Positions 0 and 2, staff
    // and transactions, are used by index below, so keep them in place when adding a table.
    const QStringList tables = {"select * from empinfo order by EmpID", "select * from cyCard order by kh",
                                "select * from cyBill order by id",     "select * from cyBillRecord order by Id",
                                "select * from cyCZ order by id",       "select * from cyZzcz order by id"};
    auto a = demo("a.db", 7);
    auto b = demo("b.db", 7);
    auto other = demo("c.db", 8);
    for (const QString& sql : tables)
        EXPECT_EQ(dump(*a, sql), dump(*b, sql)) << sql.toStdString();
    // Equal dumps alone would also come from a generator that ignores its seed; these lines rule
    // that out.
    EXPECT_NE(dump(*a, tables[0]), dump(*other, tables[0]));
    EXPECT_NE(dump(*a, tables[2]), dump(*other, tables[2]));
    EXPECT_NE(schema::demoSecurityPassword(7), schema::demoSecurityPassword(8));
}

// The demo is written as the consolidation leaves a database: running its
// steps over the demo changes no row.
TEST_F(DemoTest, ConsolidationOverTheDemoChangesNothing)
{
    auto c = demo("consolidated.db", 3);
    // The first three are the tables the steps write to. The record count and cytype are not
    // written by any step and must stay as they are too.
    const QStringList dumps = {"select * from cyBill order by id", "select * from cyCard order by kh",
                               "select * from cyXH order by id", "select count(*) from cyBillRecord",
                               "select * from cytype order by xh"};
    QStringList before;
    for (const QString& sql : dumps)
        before << dump(*c, sql);
    // The inserts skip what cybill already holds, matching on card and serial plus balance or
    // date. Most updates look for blank or zero fields, so complete rows give them nothing to do.
    // No time lies between '22:00' and '05:59', so the period past midnight is handled by two
    // updates, one for each side. The update of types 2, 3 and 8 recomputes its amounts: je 50
    // with zsje 5 gives ssje 45 and stje 0, je -20 gives stje 20 and ssje 0.
    const QStringList steps = {
        "insert into cybill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bc) select distinct C.empid, "
        "A.nKh, (case when nTypeID=9 then 3 else nTypeID end), A.strDateTime, (case when nTypeID in (6,9,11) then "
        "-a.nValue else a.nValue end), A.nLeft, 0, 0, 0, (case when a.nTypeid in (8,9) then a.nManageCard else 0 end), "
        "A.nMacID, A.nSerial, (case when a.nTypeid in (6,7,11,12) and a.nManageCard>64 then a.nManageCard-64 else 0 "
        "end) from cyBillRecord A inner join cyCard C on A.nKh = C.kh WHERE not EXISTS (SELECT 1 FROM cybill B WHERE "
        "B.kh = A.nkh AND B.lsh = A.nserial AND B.ye = A.nLeft)",
        "update cybill set rq = A.strdatetime, jh= A.nmacid, czy=(case when B.Type=2 then a.nmanagecard else 0 end),  "
        "bak='#OK', cc='', wz='', jg='' from cyBillRecord A  inner join cybill B on (B.czy=99 And B.kh = A.nkh AND "
        "B.lsh = A.nserial AND B.ye = A.nLeft)",
        "update cycard set ssje = khje + yj + sxf  where ssje=0.0 and (ssje <> khje + yj + sxf)",
        "insert into cybill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, yj, czy, jh, lsh, bak) select A.empid, A.Kh, "
        "1, A.FKDate, A.khje, A.khje, A.ssje, A.zsje, A.sxf, A.yj, A.glkh, 0, A.lsh, A.bak from cyCard A where not "
        "exists (select 1 from cybill B where B.kh = A.kh and B.lsh = A.lsh and B.rq = A.FKDate)",
        "insert into cybill(empid, kh, type, rq, je, ye, ssje, zsje, stje, czy, lsh, bak) select A.empid, A.Kh, "
        "A.jytype, A.jyrq, A.newje - A.oldje, A.newje, (case when A.jytype = 2 then A.ssje else 0 end), A.zsje, (case "
        "when A.jytype = 3 then A.ssje else 0 end), A.glkh, A.lsh, A.bak from cyCZ A where not exists (select 1 from "
        "cybill B where B.kh = A.Kh and B.lsh = A.lsh and B.rq = A.jyrq)",
        "insert into cybill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bak) select A.empid, A.Kh, 5, "
        "A.czrq, A.sjbzje, A.ye, 0, 0, 0, A.glk, 0, A.lsh, A.bak from cyBZ A where hasbz=1 and lsh>0 and not exists "
        "(select 1 from cybill B where B.kh = A.Kh and B.lsh = A.lsh and B.rq = A.czrq)",
        "update cyxh set stje = oldje + yj - zjje where stje=0.0 and (stje <> oldje + yj - zjje)",
        "insert into cybill(empid, kh, type, rq, je, ye, stje, zsje, zjje, czy, jh, lsh, bak) select A.empid, A.Kh, 4, "
        "A.xhrq, -A.oldje, 0, A.stje, 0, A.zjje, A.glkh, 0, A.lsh, A.bak from cyXH A where not exists (select 1 from "
        "cybill B where B.kh = A.Kh and B.lsh = A.lsh and B.rq = A.xhrq)",
        "Update cyBill Set CC = xh From cyBill A left Join cyCanCi B on convert(char(5), rq, 108)  between "
        "B.BeginTime and Endtime where Len(A.CC) = 0 and A.type in(6,7) and (not B.XH is NUll)",
        "Update cyBill Set bc = right(cc, 1) From cyBill where bc=0 and type in(6,7) and len(cc)=4",
        "Update cyBill Set CC = xh From cyBill A left Join cyCanCi B on convert(char(5), rq, 108)  between '22:00' and "
        "'23:59' where Len(A.CC) = 0 and BeginTime > EndTime and A.type in(6,7) and (not B.XH is NUll)",
        "Update cyBill Set CC = xh From cyBill A left Join cyCanCi B on convert(char(5), rq, 108)  between '00:00' and "
        "'05:59' where Len(A.CC) = 0 and BeginTime > EndTime and A.type in(6,7) and (not B.XH is NUll)",
        "Update cyBill Set wz = B.PZNO,  jg = C.JgNO From cyBill A Inner Join cyDevice B ON A.JH = B.JH  join cyQiYu C "
        "ON B.PZNO = C.QyNO Where Len(wz) * Len(jg) = 0",
        "update cybill set stje = case when je<0 then -je else 0 end, ssje= case when je>0 then je-zsje else 0 end  "
        "where (type in (2,3,8))",
        "update cybill set type=3, je=-je, stje=je, ssje=0 where type=9 and je>0"};
    // The steps run in the listed order on the same database, so each sees what the earlier ones
    // left.
    for (const QString& sql : steps) {
        const std::int64_t rows = c->execute(sql);
        // Updates count the rows they match (step 16 matches every recharge and rewrites it unchanged);
        // the dumps below tell whether anything changed.
        if (sql.startsWith(QLatin1String("insert"))) {
            // For an insert the row count is conclusive: one new row means that a transaction was
            // not recognised as already present.
            EXPECT_EQ(rows, 0) << sql.toStdString();
        }
    }
    for (int i = 0; i < dumps.size(); ++i)
        EXPECT_EQ(dump(*c, dumps[i]), before[i]) << dumps[i].toStdString();
    // The parked records are transactions cyBill holds already: settling them only deletes them.
    auto parked = c->query("Select id, nkh, nTypeid, nSerial, nLeft, strDateTime From cyQuestion");
    // Without parked records the loop would check nothing and the test would still pass.
    ASSERT_GT(parked->recordCount(), 0);
    for (int r = 0; r < parked->recordCount(); ++r) {
        // The values are taken by position in the select above: 1 is the card, 3 the serial, 4 the
        // balance and 5 the time. The balance is formatted with two decimals, and the first ten
        // characters of the time are its date, which matches what convert gives with style 120.
        const QString sql = QStringLiteral("Select kh From cyBill where type=6 and kh = %1 And lsh = %2 and ye = %3 and "
                                           "convert(char(10), rq, 120) = '%4'")
                                .arg(parked->valueAt(r, 1).toInt())
                                .arg(parked->valueAt(r, 3).toInt())
                                .arg(parked->valueAt(r, 4).toDecimal(2).toString())
                                .arg(parked->valueAt(r, 5).toString().left(10));
        // Exactly one match is required: none would mean a transaction that cyBill lacks, and two
        // would leave open which one the parked record stands for.
        EXPECT_EQ(c->query(sql)->recordCount(), 1) << sql.toStdString();
    }
}

} // namespace
