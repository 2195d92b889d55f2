/*
 * Exercises the path of a terminal's transaction records from raw text to cyBillRecord, first
 * through the pure parsing and mapping functions and then against a database with simulated or
 * scripted terminals. A gather opens the driver link, stages the delivered records, merges them,
 * and only then releases them on the terminal. The tests break that chain at one step after
 * another and check that records are neither lost nor stored twice. Records that cannot be stored
 * as transactions go to cyLog, from where the replay tests read them again under different rules.
 * Tests that depend on date decoding pin the date, because the same two digits can mean different
 * years.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "domain/common/dbhelpers.h"
#include "domain/ledger/consolidation.h"
#include "domain/ledger/record_store.h"
#include "domain/terminals/bridge.h"
#include "store_fixture.h"

using namespace canteen;
using namespace canteen::domain;
using canteen::storetest::FaultyConnection;
using canteen::storetest::host;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;

namespace {

// A record with raw year and month fields as a terminal writes them.
QString rawRecord(int manager, qint64 card, int type, qint64 balance, qint64 amount, int yy, int mm, int dd, int hh, int mi,
                  int serial, int machine)
{
    // Pads with zeros to a fixed width but never cuts, so a value with too many digits would shift
    // the fields behind it. The widths add up to 51 characters: 3 + 10 + 2 + 8 + 8, five fields of
    // 2, then 5 + 5.
    auto n = [](qint64 v, int w) { return QStringLiteral("%1").arg(v, w, 10, QLatin1Char('0')); };
    return n(manager, 3) + n(card, 10) + n(type, 2) + n(balance, 8) + n(amount, 8) + n(yy, 2) + n(mm, 2) + n(dd, 2) + n(hh, 2) +
           n(mi, 2) + n(serial, 5) + n(machine, 5);
}

// A date's counter is the two-digit year times 12 plus the month, and a wrapped one has lost 256.
// Raw 0/2 gives 2, and 2 + 256 = 258 = 21 * 12 + 6, which is June 2021. The cases cover both sides
// of two limits: the raw counter must be below 250, and the counter of today must have reached 256
// but not 512.
TEST(MonthCounter, DecodesWrappedRecordsOnly)
{
    struct Case {
        QDate today;
        int yy, mm, year, month;
    } cases[] = {
        {QDate(2023, 5, 1), 20, 10, 20, 10}, // 250: not below 250
        {QDate(2023, 5, 1), 0, 2, 21, 6},    // 2: June 2021
        {QDate(2023, 5, 1), 21, 3, 21, 3},   // 255
        {QDate(2023, 5, 1), 4, 11, 26, 3},   // 59 + 255 = 314
        {QDate(2021, 3, 1), 0, 2, 0, 2},     // now = 255: not wrapped yet
        {QDate(2021, 4, 1), 0, 2, 21, 6},    // now = 256
        {QDate(2042, 8, 1), 0, 2, 0, 2},     // now = 512
    };
    for (const auto& c : cases) {
        // DecodeMonthCounter changes both values in place, so it works on copies and the raw pair
        // stays available for the failure message.
        int y = c.yy, m = c.mm;
        DecodeMonthCounter(y, m, c.today);
        EXPECT_EQ(y, c.year) << c.yy << "/" << c.mm << " at " << c.today.toString().toStdString();
        EXPECT_EQ(m, c.month) << c.yy << "/" << c.mm;
    }
}

// The mapped type alone does not tell where a record goes: code 7 becomes 12 and is staged, while
// code 12 stays 12 and goes to the question table. Callers therefore need the target as well.
// Codes 0 to 3 and 6 to 8 are raised by 5, and 20 falls together with 5.
TEST(TypeMapping, CodesAndTargets)
{
    struct Case {
        int code, mapped;
        MappedTarget target;
    } cases[] = {{20, 5, MappedTarget::Staging}, {5, 5, MappedTarget::Staging},  {12, 12, MappedTarget::Question},
                 {3, 8, MappedTarget::Staging},  {0, 5, MappedTarget::Staging},  {1, 6, MappedTarget::Staging},
                 {2, 7, MappedTarget::Staging},  {6, 11, MappedTarget::Staging}, {7, 12, MappedTarget::Staging},
                 {8, 13, MappedTarget::Staging}, {9, 9, MappedTarget::Question}, {98, 98, MappedTarget::Question}};
    for (const auto& c : cases) {
        MappedTarget t;
        EXPECT_EQ(MapRecordType(c.code, &t), c.mapped) << c.code;
        EXPECT_EQ(t, c.target) << c.code;
    }
}

TEST(RecordText, ValuesAndVerdicts)
{
    // Pinned because decoding depends on today. May 2023 has the counter 23 * 12 + 5 = 281, which
    // lies in the range where small raw counters are decoded.
    const QDate today(2023, 5, 1);
    RecordRow row;
    // The balance and amount are written in hundredths, so 3620 is read as 36.2 and 1250 as 12.5.
    // Type code 1 becomes 6, and the raw month 00/02 becomes 2021-06.
    ASSERT_EQ(ParseRecord(rawRecord(7, 10023, 1, 3620, 1250, 0, 2, 12, 5, 9, 131, 10002), today, row), RecordVerdict::Row);
    EXPECT_EQ(row.typeId, 6);
    EXPECT_EQ(row.kh, 10023);
    EXPECT_DOUBLE_EQ(row.left, 36.2);
    EXPECT_DOUBLE_EQ(row.value, 12.5);
    EXPECT_EQ(row.dateTime, "2021-06-12 05:09");
    EXPECT_EQ(row.serial, 131);
    EXPECT_EQ(row.macId, 10002);
    EXPECT_EQ(row.manageCard, 7);

    EXPECT_EQ(ParseRecord(rawRecord(0, 1, 99, 0, 0, 5, 1, 1, 1, 1, 1, 1), today, row), RecordVerdict::Invalid);
    // Year 21 month 13 (265) is not decoded: month 13 stays.
    EXPECT_EQ(ParseRecord(rawRecord(0, 1, 1, 0, 0, 21, 13, 1, 1, 1, 1, 1), today, row), RecordVerdict::BadDate);
    // Year 05 month 13 (73) is decoded into May 2027.
    EXPECT_EQ(ParseRecord(rawRecord(0, 1, 1, 0, 0, 5, 13, 1, 1, 1, 1, 1), today, row), RecordVerdict::Row);
    EXPECT_EQ(row.dateTime, "2027-05-01 01:01");
    // The counter 22 * 12 + 2 = 266 is not below 250, so the date stays February 2022, which has
    // no 29th day.
    EXPECT_EQ(ParseRecord(rawRecord(0, 1, 1, 0, 0, 22, 2, 29, 1, 1, 1, 1), today, row), RecordVerdict::BadDate);
    EXPECT_EQ(ParseRecord(rawRecord(0, 1, 1, 0, 0, 5, 2, 32, 1, 1, 1, 1), today, row), RecordVerdict::BadDate);
    EXPECT_EQ(ParseRecord(rawRecord(0, 1, 1, 0, 0, 5, 2, 1, 24, 1, 1, 1), today, row), RecordVerdict::BadDate);
    // Thirty characters end inside the amount field, so the date fields are missing altogether and
    // the verdict is the one for a bad date.
    EXPECT_EQ(ParseRecord(rawRecord(0, 1, 1, 0, 0, 5, 2, 1, 1, 1, 1, 1).left(30), today, row), RecordVerdict::BadDate);
    QString letters = rawRecord(0, 1, 1, 0, 0, 5, 2, 1, 1, 1, 1, 1);
    // Positions 5 to 7 lie inside the card number, which fills positions 3 to 12.
    letters.replace(5, 3, "A1B");
    EXPECT_EQ(ParseRecord(letters, today, row), RecordVerdict::NotNumeric);
}

// Under replay a type-99 record is not rejected outright: its type is derived from the manager and
// machine fields. Managers 65 and 70 give 6 on machines below 60000, managers 70 and 90 give 11
// from 60000 on, 50 gives 8, and 95 is skipped. The pair 60000 and 59999 marks the machine limit,
// and the pair 100000 and 100001 the card limit.
TEST(RecordText, ReplayRules)
{
    const QDate today(2023, 5, 1);
    struct Case {
        QString text;
        int type; // -1: skipped
    } cases[] = {
        {rawRecord(70, 10023, 99, 100, 50, 21, 3, 2, 12, 5, 1, 65021), 11},
        {rawRecord(70, 10023, 99, 100, 50, 21, 3, 2, 12, 5, 1, 12), 6},
        {rawRecord(50, 10023, 99, 100, 50, 21, 3, 2, 12, 5, 1, 12), 8},
        {rawRecord(95, 10023, 99, 100, 50, 21, 3, 2, 12, 5, 1, 12), -1},
        {rawRecord(90, 10023, 99, 100, 50, 21, 3, 2, 12, 5, 1, 60000), 11},
        {rawRecord(65, 10023, 99, 100, 50, 21, 3, 2, 12, 5, 1, 59999), 6},
        {rawRecord(70, 10023, 99, 100, 50, 20, 3, 2, 12, 5, 1, 12), -1}, // raw year below 21
        {rawRecord(0, 10023, 1, 100, 50, 0, 3, 2, 12, 5, 1, 12), -1},    // year 00
        {rawRecord(0, 100001, 1, 100, 50, 5, 3, 2, 12, 5, 1, 12), -1},   // card 100001
        {rawRecord(0, 100000, 1, 100, 50, 5, 3, 2, 12, 5, 1, 12), 6},
        {rawRecord(0, 10023, 12, 100, 50, 5, 3, 2, 12, 5, 1, 12), 12},      // to cyQuestion
        {rawRecord(0, 10023, 20, 100, 50, 5, 3, 2, 12, 5, 1, 12), 5},       // a subsidy
        {rawRecord(0, 10023, 1, 100, 50, 21, 13, 2, 12, 5, 1, 12), -1},     // month 13
        {rawRecord(0, 10023, 1, 100, 50, 5, 3, 2, 12, 5, 1, 12) + "0", -1}, // 52 characters
    };
    for (const auto& c : cases) {
        const auto row = ParseReplayRecord(c.text, today);
        // An empty result is turned into -1, so skipped records and mapped types can be compared
        // in one column.
        EXPECT_EQ(row ? row->typeId : -1, c.type) << c.text.toStdString();
    }
}

// Fixture for tests that run against the database and the simulated terminals. It wraps the driver
// calls that have to surround a gather, since GatherTerminal is handed a link that is already
// open.
class Store : public ::testing::Test, public StoreEnv {
protected:
    QString path() { return DriverPathForModel(QStringLiteral("RK730")); }
    bool open(int jh)
    {
        QByteArray reply;
        // The driver takes host and port as separate parts, so only the text before the first
        // colon of the endpoint is used and the port is added on its own.
        const QByteArray in = DriverInText({sim.endpoint(jh).section(QLatin1Char(':'), 0, 0), QString::number(sim.port(jh))});
        return CallDriver(path(), QStringLiteral("OpenComm"), &in, &reply, 256);
    }
    void closeLink()
    {
        QByteArray reply;
        const QByteArray* none = nullptr;
        CallDriver(path(), QStringLiteral("CloseComm"), none, &reply, 256);
    }
    // Runs one complete gather: open the link, gather, close it again even when the gather failed,
    // so that the next call can start afresh. Passing a connection replaces the plain one, which
    // lets a test make chosen statements fail.
    bool gather(int jh, int& count, db::Connection* con = nullptr)
    {
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns bool.
        EXPECT_TRUE(open(jh));
        int machine = jh;
        const bool ok = GatherTerminal(path(), con ? *con : db(), machine, StagingTableName("D001", jh), count);
        closeLink();
        // The machine number is handed over as a variable, and the gather must leave it as it was.
        EXPECT_EQ(machine, jh);
        return ok;
    }
    // Returns how many keys of card, serial and time occur more than once in cyBillRecord, not the
    // number of surplus rows. Zero means that no transaction was stored twice.
    qint64 duplicateKeys()
    {
        return scalar("select count(*) from (select nKh, nSerial, strDateTime from cyBillRecord "
                      "group by nKh, nSerial, strDateTime having count(*) > 1) X");
    }
};

// The undisturbed run, followed through all its effects: rows merged, records released, staging
// table gone, one log row of type 9.
TEST_F(Store, GatherMergesReleasesAndDropsTheStagingTable)
{
    start({terminal(10002)});
    sim.fillTerminal(10002, 35, 3);
    int count = -1;
    ASSERT_TRUE(gather(10002, count));
    EXPECT_EQ(count, 35);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 35);
    EXPECT_TRUE(sim.terminal(10002).held.isEmpty());
    EXPECT_EQ(sim.terminal(10002).released, 35);
    EXPECT_FALSE(TableInList(db(), "cy_D001_10002"));
    EXPECT_EQ(column("select Even + '|' + Operator from cyLog where Type = '9'"),
              QStringList({"cy_D001_10002, 采集成功, 记录数:35|采集数据"}));
    // Card values as the terminal wrote them.
    const QString first = sim.terminal(10002).history.value(0);
    RecordRow row;
    // Parsed with the date of the test clock, so that the month is decoded in the same way as
    // during the gather.
    ASSERT_EQ(ParseRecord(first, clock.now().date(), row), RecordVerdict::Row);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord where nKh = ? and nSerial = ? and strDateTime = ? and nMacID = 10002",
                     {std::int64_t(row.kh), std::int64_t(row.serial), row.dateTime}),
              1);
    // The count and the transfer were 100 ms apart.
    EXPECT_GE(clock.sleptMilliseconds(), 100);
}

TEST_F(Store, SubsidyOfCode20EndsAsASubsidyTransaction)
{
    start({terminal(10002)});
    db().execute("insert into cyCard(kh, empid, CardLevel, FKDate, khje, lsh) values(10023, 7, 1, '2020-01-05 08:00:00', 0, 0)");
    const QDateTime when = clock.now().addSecs(-3 * 3600);
    ASSERT_TRUE(sim.addRecord(10002, sim::record::format(0, 10023, 20, 15000, 5000, when, 41, 10002)));
    int count = -1;
    ASSERT_TRUE(gather(10002, count));
    EXPECT_EQ(column("select nTypeID from cyBillRecord where nKh = 10023"), QStringList({"5"}));
    EXPECT_EQ(scalar("select count(*) from cyQuestion"), 0);
    ASSERT_TRUE(ConsolidateTransactions(db()));
    EXPECT_EQ(column("select convert(varchar(10), type) + '|' + convert(varchar(20), je) + '|' + convert(varchar(20), ye) "
                     "from cyBill where kh = 10023 and lsh = 41"),
              QStringList({"5|50.00|150.00"}));
}

TEST_F(Store, TerminalsFilledTheSameWayKeepEveryRecord)
{
    // The same seed on two terminals: still two sets of transactions, each
    // with its cards' own serials, so the duplicate key drops none.
    start({terminal(10002), terminal(10003, QStringLiteral("RK730"), 12)});
    sim.fillTerminal(10002, 300, 1);
    sim.fillTerminal(10003, 300, 1);
    int count = -1;
    ASSERT_TRUE(gather(10002, count));
    // One more than the 300 stored rows: each terminal also delivers one record that is logged as
    // invalid and not stored. The delivered count includes it, which is why two such log rows are
    // expected below.
    EXPECT_EQ(count, 301);
    ASSERT_TRUE(gather(10003, count));
    EXPECT_EQ(count, 301);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 600);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord where nMacID = 10003"), 300);
    EXPECT_EQ(scalar("select count(*) from cyLog where Type = '99' and Operator = '无效数据'"), 2);
    EXPECT_EQ(duplicateKeys(), 0);
    EXPECT_TRUE(sim.terminal(10003).held.isEmpty());
}

// Rows left in the staging table by an interrupted run must reach cyBillRecord even if the
// terminal has nothing new. The two records are staged by hand to reproduce that state, and the
// count still reports only what was delivered.
TEST_F(Store, DeliveredCountZeroMergesWhatIsStaged)
{
    start({terminal(10002)});
    ASSERT_TRUE(EnsureStagingTable(db(), "cy_D001_10002"));
    ASSERT_TRUE(StoreRecord(db(), rawRecord(0, 10023, 1, 100, 50, 5, 3, 2, 12, 5, 1, 10002), "cy_D001_10002"));
    ASSERT_TRUE(StoreRecord(db(), rawRecord(0, 10024, 1, 100, 50, 5, 3, 2, 12, 6, 2, 10002), "cy_D001_10002"));
    int count = -1;
    ASSERT_TRUE(gather(10002, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 2);
    EXPECT_FALSE(TableInList(db(), "cy_D001_10002"));
    // Empty: dropped again without a log row.
    EXPECT_EQ(scalar("select count(*) from cyLog where Type = '9'"), 1);
    // The second run finds neither delivered nor staged records, so it succeeds and the number of
    // log rows stays at one.
    ASSERT_TRUE(gather(10002, count));
    EXPECT_EQ(scalar("select count(*) from cyLog where Type = '9'"), 1);
}

TEST_F(Store, CountMismatchKeepsEverythingOnTheTerminal)
{
    start({terminal(10002)});
    sim.fillTerminal(10002, 20, 5);
    // The terminal announces 20 records but hands over 3 fewer, so 17 arrive. The last value
    // limits the fault to a single use, and the second gather below runs undisturbed.
    sim.injectFault(10002, {sim::FaultKind::ShortDelivery, {}, 3, sim::GarbageKind::BadDate, 1});
    int count = -1;
    EXPECT_FALSE(gather(10002, count));
    EXPECT_EQ(count, 17);
    EXPECT_EQ(sim.terminal(10002).held.size(), 20);
    EXPECT_EQ(sim.terminal(10002).released, 0);
    // The release operation must not even be attempted, because after it the terminal would no
    // longer hold the missing records.
    EXPECT_FALSE(sim.terminal(10002).operations.contains("DelDevRecordAddr"));
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 0);
    // The next run takes all of them, once.
    ASSERT_TRUE(gather(10002, count));
    EXPECT_EQ(count, 20);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 20);
    EXPECT_EQ(duplicateKeys(), 0);
    EXPECT_TRUE(sim.terminal(10002).held.isEmpty());
}

// A gather can fail after its merge, so the same records may be delivered any number of times. The
// key of card, serial and time has to absorb the repeats: three deliveries of 40 records still
// leave 40 rows.
TEST_F(Store, RepeatedDeliveryLeavesOneRowPerKey)
{
    start({terminal(10002)});
    sim.fillTerminal(10002, 40, 9);
    // The merge succeeds, the release is refused: the records come again.
    sim.injectFault(10002, {sim::FaultKind::RefuseOperation, "DelDevRecordAddr", 0, sim::GarbageKind::BadDate, 2});
    int count = -1;
    EXPECT_FALSE(gather(10002, count));
    EXPECT_FALSE(gather(10002, count));
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 40);
    EXPECT_EQ(sim.terminal(10002).held.size(), 40);
    ASSERT_TRUE(gather(10002, count));
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 40);
    EXPECT_EQ(duplicateKeys(), 0);
    EXPECT_TRUE(sim.terminal(10002).held.isEmpty());
}

// Releasing is the step that cannot be undone, so the rows must be stored durably first. The test
// looks at the database at the very moment of the release call instead of after the gather, when
// the order could no longer be seen.
TEST_F(Store, ReleaseComesAfterTheMergeIsDurable)
{
    start({terminal(10002)});
    sim.fillTerminal(10002, 12, 2);
    FaultyConnection con(db());
    qint64 atRelease = -1;
    int durableAtRelease = -1;
    // The observer refers to local variables of this test, so it has to be removed again before
    // they go out of scope.
    SetDriverCallObserver([&](const QString& op, const char*) {
        if (op == "DelDevRecordAddr") {
            atRelease = scalar("select count(*) from cyBillRecord");
            durableAtRelease = con.durableCalls;
        }
    });
    int count = -1;
    EXPECT_TRUE(gather(10002, count, &con));
    SetDriverCallObserver({});
    EXPECT_EQ(atRelease, 12);
    EXPECT_EQ(durableAtRelease, 1);

    // A merge that fails: no release at all.
    sim.fillTerminal(10002, 5, 4);
    // Matches the merge statement only by its beginning, so staging still works and the failure
    // falls between staging and release.
    con.failWhen = [](const QString& sql) { return sql.startsWith("insert into cyBillRecord"); };
    EXPECT_FALSE(gather(10002, count, &con));
    EXPECT_EQ(sim.terminal(10002).held.size(), 5);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 12);
    EXPECT_EQ(scalar("select count(*) from [cy_D001_10002]"), 5); // kept for the next run
    con.failWhen = {};
    // The terminal delivers the five records again while five are already staged. The total of 17
    // = 12 + 5 shows that each was taken once.
    EXPECT_TRUE(gather(10002, count, &con));
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 17);
}

TEST_F(Store, UnreadableRecordsAreLoggedAndReplayedLater)
{
    start({terminal(10002)});
    // Fixes the date for decoding. The raw month 21/03 has the counter 255, which is not below
    // 250, so it stays March 2021.
    clock.set(QDateTime(QDate(2023, 5, 1), QTime(9, 0)));
    const QString logged99[] = {
        rawRecord(70, 90023, 99, 100, 50, 21, 3, 2, 12, 5, 1, 65021),
        rawRecord(70, 90024, 99, 100, 50, 21, 3, 2, 12, 5, 2, 12),
        rawRecord(50, 90025, 99, 100, 50, 21, 3, 2, 12, 5, 3, 12),
        rawRecord(95, 90026, 99, 100, 50, 21, 3, 2, 12, 5, 4, 12),
    };
    sim.fillTerminal(10002, 3, 1);
    for (const QString& r : logged99)
        ASSERT_TRUE(sim.addRecord(10002, r));
    // The first record arrives with month 13 and day 32.
    sim.injectFault(10002, {sim::FaultKind::Garbage, {}, 1, sim::GarbageKind::BadDate, 1});
    int count = -1;
    ASSERT_TRUE(gather(10002, count));
    // Three filled records and four of type 99. All seven count as delivered, although one is
    // logged as a data error, four as invalid, and only two are stored.
    EXPECT_EQ(count, 7);
    // Every type-99 record is logged during the gather, none stored.
    EXPECT_EQ(scalar("select count(*) from cyLog where Type = '99' and Operator = '无效数据'"), 4);
    EXPECT_EQ(scalar("select count(*) from cyLog where Type = '99' and Operator = '数据错误'"), 1);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 2);
    // The log keeps the raw text unchanged and in order of arrival. The replay depends on this,
    // since it parses the same text again.
    EXPECT_EQ(column("select Even from cyLog where Operator = '无效数据' order by id"),
              QStringList(std::begin(logged99), std::end(logged99)));

    // The report modules read them again under the replay rules.
    SetStoreVariant(StoreVariant::Report);
    qint64 last = 0;
    const int replayed = ReplayLoggedRecords(db(), 0, last);
    SetStoreVariant(StoreVariant::Administration);
    EXPECT_EQ(replayed, 3); // 90023 → 11, 90024 → 6, 90025 → 8; 95 and the bad date skipped
    // The position also moves past skipped entries. The last of the four type-99 records is the
    // skipped one of manager 95, and it must not be read again on each run.
    EXPECT_EQ(last, scalar("select max(id) from cyLog where Type = '99'"));
    EXPECT_EQ(
        column("select str(nKh) + ':' + str(nTypeID) from cyBillRecord where nKh > 90000 order by nKh").replaceInStrings(" ", ""),
        QStringList({"90023:11", "90024:6", "90025:8"}));
    // In the report variant the staging table stays and is only emptied after the merge.
    EXPECT_TRUE(TableInList(db(), "cy_ErrLog_data"));
    EXPECT_EQ(scalar("select count(*) from cy_ErrLog_data"), 0);
    // Nothing after the last position: nothing replayed, the position stays.
    qint64 again = 0;
    EXPECT_EQ(ReplayLoggedRecords(db(), last, again), 0);
    EXPECT_EQ(again, last);
}

// The position may only advance with a successful merge. If it ran ahead, the records of the
// failed batch would never be read again.
TEST_F(Store, ReplayPositionStopsAtTheLastMergedBatch)
{
    clock.set(QDateTime(QDate(2023, 5, 1), QTime(9, 0)));
    for (int i = 0; i < 1203; ++i)
        WriteLog(db(), rawRecord(50, 10000 + i % 300, 99, 100, 50, 21, 3, 2, 12, i % 60, i, 12), "无效数据", "99");
    FaultyConnection con(db());
    int merges = 0;
    // The second batch's merge fails.
    con.failWhen = [&](const QString& sql) { return sql.startsWith("insert into cyBillRecord") && ++merges == 2; };
    qint64 last = 0;
    EXPECT_EQ(ReplayLoggedRecords(con, 0, last), 501);
    const qint64 firstId = scalar("select min(id) from cyLog where Type = '99'");
    // The first batch holds 501 records with consecutive ids, so its last one is the first id plus
    // 500. The remaining 1203 - 501 = 702 are left for the next run.
    EXPECT_EQ(last, firstId + 500);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 501);
    // The next run starts after the last merged batch and takes the rest.
    qint64 end = 0;
    EXPECT_EQ(ReplayLoggedRecords(con, last, end), 702);
    EXPECT_EQ(end, scalar("select max(id) from cyLog where Type = '99'"));
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 1203);
}

// The store code can contain characters that end a bracketed name. A closing bracket is doubled
// inside the delimiters, while the functions themselves take the plain name and delimit it for
// their statements.
TEST_F(Store, StagingNamesAreDelimited)
{
    const QString name = StagingTableName("D]1 x", 10002);
    EXPECT_EQ(DelimitedName(name), "[cy_D]]1 x_10002]");
    ASSERT_TRUE(EnsureStagingTable(db(), name));
    ASSERT_TRUE(StoreRecord(db(), rawRecord(0, 10023, 1, 100, 50, 5, 3, 2, 12, 5, 1, 10002), name));
    ASSERT_TRUE(EnsureStagingTable(db(), name)); // kept with its row
    ASSERT_TRUE(MergeStaging(db(), name));
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 1);
    EXPECT_FALSE(TableInList(db(), name));
}

// Preparing an existing table differs between the variants: the report variant clears its rows,
// while the default one keeps them for a later merge. Only the second of the two staged records
// therefore reaches cyBillRecord.
TEST_F(Store, ReportVariantEmptiesInsteadOfDropping)
{
    ASSERT_TRUE(EnsureStagingTable(db(), "cy_R_1", StoreVariant::Report));
    ASSERT_TRUE(StoreRecord(db(), rawRecord(0, 10023, 1, 100, 50, 5, 3, 2, 12, 5, 1, 1), "cy_R_1"));
    ASSERT_TRUE(EnsureStagingTable(db(), "cy_R_1", StoreVariant::Report));
    EXPECT_EQ(scalar("select count(*) from cy_R_1"), 0);
    ASSERT_TRUE(StoreRecord(db(), rawRecord(0, 10023, 1, 100, 50, 5, 3, 2, 12, 5, 1, 1), "cy_R_1"));
    ASSERT_TRUE(MergeStaging(db(), "cy_R_1", StoreVariant::Report));
    EXPECT_TRUE(TableInList(db(), "cy_R_1"));
    EXPECT_EQ(scalar("select count(*) from cy_R_1"), 0);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 1);
}

TEST_F(Store, RecordsToCyQuestionAndFailedInserts)
{
    ASSERT_TRUE(EnsureStagingTable(db(), "cy_D001_1"));
    // Code 12 goes straight to cyQuestion. The staging table gets no row, which the final count of
    // zero also covers.
    ASSERT_TRUE(StoreRecord(db(), rawRecord(0, 10023, 12, 100, 300, 5, 3, 2, 12, 40, 133, 1), "cy_D001_1"));
    EXPECT_EQ(scalar("select nTypeID from cyQuestion"), 12);
    QString bad = rawRecord(0, 10023, 1, 100, 300, 5, 3, 2, 12, 40, 134, 1);
    // Position 20 lies in the balance field, which fills positions 15 to 22, so the record is no
    // longer numeric.
    bad[20] = 'X';
    EXPECT_FALSE(StoreRecord(db(), bad, "cy_D001_1"));
    FaultyConnection con(db());
    // The comparison is case-sensitive and includes the bracket, so it matches the insert into the
    // delimited staging table.
    con.failWhen = [](const QString& sql) { return sql.startsWith("Insert Into [cy_"); };
    EXPECT_FALSE(StoreRecord(con, rawRecord(0, 10023, 1, 100, 300, 5, 3, 2, 12, 40, 135, 1), "cy_D001_1"));
    // A failed insert must not leave a transaction open, or later statements on the same
    // connection would become part of it.
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(scalar("select count(*) from cy_D001_1"), 0);
}

// A card counts as black in states 1 and 3, but not in state 2 or when it has no row at all.
TEST_F(Store, BlackCards)
{
    db().execute("Insert Into cyBlackCard(kh, jh, state) Values(10057, 1, 1)");
    db().execute("Insert Into cyBlackCard(kh, jh, state) Values(10058, 1, 2)");
    db().execute("Insert Into cyBlackCard(kh, jh, state) Values(10059, 1, 3)");
    EXPECT_TRUE(IsBlackCard(db(), 10057));
    EXPECT_FALSE(IsBlackCard(db(), 10058));
    EXPECT_TRUE(IsBlackCard(db(), 10059));
    EXPECT_FALSE(IsBlackCard(db(), 10060));
}

// Fixture with a driver library whose answers are set by the test, for replies that the simulator
// does not produce. The library is copied under the model name FAKE, so it is found through the
// usual path lookup.
class ScriptedTerminal : public Store {
protected:
    void SetUp() override { ASSERT_TRUE(QFile::copy(QStringLiteral(STORE_THROWING_DRIVER), site.folder() + "CY/FAKE.DLL")); }
    bool run(const QByteArray& countText, const QByteArray& reply, int& count)
    {
        // The driver library takes its answers from the environment, so both values must be set
        // before the gather starts.
        qputenv("STORE_FAKE_COUNT", countText);
        qputenv("STORE_FAKE_REPLY", reply);
        int machine = 7;
        return GatherTerminal(DriverPathForModel("FAKE"), db(), machine, "cy_F_7", count);
    }
    // Asks the library for its record of releases. The text starts with the number of releases,
    // followed by a colon and the arguments: 0: means none, and 1:7,9 means one release for
    // machine 7 with address 9.
    QByteArray released()
    {
        QByteArray reply;
        const QByteArray in("7");
        CallDriver(DriverPathForModel("FAKE"), "store_fake_released", &in, &reply, 256);
        return reply;
    }
};

// The count and the reply come from outside and are checked before anything is released. Each
// refused case leaves the release counter at zero, so the single release at the end belongs to the
// sound reply.
TEST_F(ScriptedTerminal, CountsAndRepliesThatCannotBeTrusted)
{
    const QString r1 = rawRecord(0, 10023, 1, 100, 50, 5, 3, 2, 12, 5, 1, 7);
    const QString r2 = rawRecord(0, 10024, 1, 100, 50, 5, 3, 2, 12, 6, 2, 7);
    int count = 0;
    // More than a terminal can hold: refused before any buffer is sized.
    EXPECT_FALSE(run("70000", "[7][70000][5]", count));
    EXPECT_EQ(count, -1);
    EXPECT_FALSE(run("-1", "", count));
    EXPECT_FALSE(run("abc", "", count));
    // The header announces two records, one arrives: nothing released.
    EXPECT_FALSE(run("2", "[7][2][9]|" + r1.toLatin1(), count));
    EXPECT_EQ(released(), "0:");
    // A reply that fills the buffer may be cut: refused.
    EXPECT_FALSE(run("1", "[7][1][9]|" + QByteArray(600, '1'), count));
    EXPECT_EQ(released(), "0:");
    // A sound reply, in braces: released with the terminal's address.
    EXPECT_TRUE(run("2", "{7}{2}{9}|" + r1.toLatin1() + "|" + r2.toLatin1(), count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(released(), "1:7,9");
    // The record that arrived alone in the refused reply is delivered again here and is still
    // present only once.
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 2);
}

// Positions run in a ring of 65536. A range whose end lies before its start continues past the
// top: 100 - 65000 + 65536 = 636. Equal positions mean an empty range, not a full ring.
TEST(HistoryRange, WrappedRangeCoversTheRing)
{
    EXPECT_EQ(HistoryRangeRecords(100, 350), 250);
    EXPECT_EQ(HistoryRangeRecords(65000, 100), 636);
    EXPECT_EQ(HistoryRangeRecords(5, 5), 0);
}

TEST_F(Store, HistoryGather)
{
    start({terminal(10002)});
    sim.fillTerminal(10002, 30, 8);
    // The history gather has no wrapper in the fixture, so the link is opened and closed here.
    ASSERT_TRUE(open(10002));
    int count = -1;
    ASSERT_TRUE(GatherTerminalHistory(path(), db(), 10002, "cy_H_10002", 30, 10, count));
    closeLink();
    EXPECT_EQ(count, 20);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 20);
    EXPECT_EQ(sim.terminal(10002).held.size(), 30); // history leaves the records alone
}

} // namespace
