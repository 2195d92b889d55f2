/*
 * Runs the ledger consolidation against a real site database and checks which rows it leaves
 * behind. The fixture's helpers seed the source tables (cards, terminal records, parked
 * questions), consolidate() does a full run, and row(), dump() and count() read the result back as
 * text for comparison with literals. Sources have to be in place before the run, since a record
 * arriving after step 2 waits for the next one. The ConsolidationEmbedded tests work without the
 * fixture: two of them fill twin databases from the same seed, run the system's statement on one
 * and the index-seeking one on the other, and compare row counts and contents.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "domain/ledger/consolidation.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "schema/schema.h"
#include "support/forwarding_connection.h"
#include "support/random_ledger.h"
#include "support/test_site.h"

// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the global
// namespace, where QString lives, and outside the anonymous namespace below. With it a failed
// comparison prints the text of a QString.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using canteen::db::Connection;
using canteen::db::Params;
using canteen::domain::ConsolidateTransactions;
using canteen::domain::ConsolidationReport;
using canteen::domain::SettleQuestionRecords;

namespace {

// GoogleTest constructs a new fixture object for each test, so each starts with its own TestSite
// and may drop tables or change meal periods without affecting the others.
class Consolidation : public ::testing::Test {
protected:
    Connection& db() { return site.db(); }

    // The card gets lsh 0 and khje 0. Consolidation writes an issue row for it into cyBill with
    // that serial 0 and balance 0, which is why many counts below filter on lsh>0.
    void card(int kh, int empid, int level = 1)
    {
        db().execute("insert into cyCard(kh, empid, CardLevel, FKDate, khje, lsh) values(?, ?, ?, '2026-01-05 08:00:00', 0, 0)",
                     {kh, empid, level});
    }
    // Arguments follow the column order. serial ends up as lsh in cyBill, left as ye and mac as
    // jh; manage carries either an operator card or a meal slot, depending on type and value.
    void record(int type, int kh, int serial, double value, double left, int mac, int manage, const QString& time)
    {
        db().execute("insert into cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                     "values(?, ?, ?, ?, ?, ?, ?, ?)",
                     {type, kh, serial, value, left, mac, manage, time});
    }
    // Parks a record with terminal 7 and manage card 0 fixed. The settling test expects terminal 7
    // to arrive unchanged in cyBillRecord.
    void question(int type, int kh, int serial, double value, double left, const QString& time)
    {
        db().execute("insert into cyQuestion(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                     "values(?, ?, ?, ?, ?, 7, 0, ?)",
                     {type, kh, serial, value, left, time});
    }
    // A failed ASSERT returns from this helper alone, so the calling test still goes on to its own
    // expectations. The message names the failed step and its SQL, which is the first thing to
    // read when several expectations fail together.
    void consolidate()
    {
        ConsolidationReport report;
        const bool ok = ConsolidateTransactions(db(), &report);
        ASSERT_TRUE(ok) << "step " << report.failedStep << ": " << report.message.toStdString() << "\n"
                        << report.statement.toStdString();
        // A completed run reports one entry per step, 17 in total; a run that stops early has
        // fewer, as the failure test shows with 8.
        ASSERT_EQ(report.steps.size(), 17);
    }
    // One row of a query as "a|b|c"; "" when there is none.
    QString row(const QString& sql, const Params& params = {})
    {
        auto ds = db().query(sql, params);
        // A null QString compares equal to "", so a missing row and a single empty cell look the
        // same to the caller. Where that matters, the row's existence has to be checked
        // separately.
        if (ds->isEmpty())
            return QString();
        QStringList cells;
        for (int f = 0; f < ds->fieldCount(); ++f)
            cells << ds->valueAt(0, f).toString();
        return cells.join('|');
    }
    // Like row(), but for the whole result, one line per record. Queries need an order by, because
    // the texts are compared as they stand.
    QString dump(const QString& sql)
    {
        auto ds = db().query(sql);
        QStringList lines;
        for (int r = 0; r < ds->recordCount(); ++r) {
            QStringList cells;
            for (int f = 0; f < ds->fieldCount(); ++f)
                cells << ds->valueAt(r, f).toString();
            lines << cells.join('|');
        }
        return lines.join('\n');
    }
    // Reads the first cell without testing for an empty result, so it is meant for queries that
    // return a row whatever the data, such as count(*).
    std::int64_t count(const QString& sql) { return db().query(sql)->valueAt(0, 0).toInt(); }

    canteen::testsupport::TestSite site;
};

// Terminal records: type, signed amount, operator and meal slot.
TEST_F(Consolidation, TerminalRecordsBecomeTransactions)
{
    struct Case {
        int type;
        double value;
        int manage;
        const char* expect; // type|je|czy|bc|stje|ssje
    };
    // The slot is read from manage as 64 plus its number: 66 gives bc 2, 70 gives 6 and 65 gives
    // 1. 12 and 64 give no slot, so bc falls back to the meal period around 12:05, which is 2. For
    // type 8 the same field is the operator card, so 70 stays in czy and bc is 0.
    const Case cases[] = {
        {9, 5.00, 3, "3|-5.00|3|0|5.00|0.00"},     // terminal refund: type 3, paid out
        {6, 12.50, 66, "6|-12.50|0|2|0.00|0.00"},  // slot 2 reported by the terminal
        {6, 3.00, 12, "6|-3.00|0|2|0.00|0.00"},    // no slot reported: the meal of the period (lunch)
        {11, 8.00, 70, "11|-8.00|0|6|0.00|0.00"},  // meal order, slot 6
        {12, 8.00, 65, "12|8.00|0|1|0.00|0.00"},   // cancelled meal order, slot 1
        {7, 2.00, 64, "7|2.00|0|2|0.00|0.00"},     // 64 is no slot
        {8, 50.00, 5, "8|50.00|5|0|0.00|50.00"},   // recharge at a terminal by operator card 5
        {8, 20.00, 70, "8|20.00|70|0|0.00|20.00"}, // recharges carry no slot
        {5, 30.00, 9, "5|30.00|0|0|0.00|0.00"},
    };
    card(20001, 501);
    int serial = 0;
    for (const Case& c : cases) {
        ++serial;
        // The balance is 101 plus the serial, 102 for the first record, so each row has a balance
        // of its own and a mix-up between records would show in ye.
        record(c.type, 20001, serial, c.value, 100 + serial + 1, 12, c.manage, "2026-03-02 12:05");
    }
    consolidate();
    serial = 1;
    for (const Case& c : cases) {
        const int s = serial++;
        SCOPED_TRACE(s);
        EXPECT_EQ(row("select type, je, czy, bc, stje, ssje from cyBill where kh=20001 and lsh=?", {s}), c.expect);
        // Style 120 prints yyyy-mm-dd hh:mi:ss; cutting it to 16 characters leaves the minutes,
        // the precision in which the record's time was given.
        EXPECT_EQ(row("select empid, jh, ye, convert(char(16), rq, 120) from cyBill where kh=20001 and lsh=?", {s}),
                  QStringLiteral("501|12|%1.00|2026-03-02 12:05").arg(100 + s + 1));
    }
    // The nine records must give nine rows. The filter leaves out the issue row that the run adds
    // for the card itself.
    EXPECT_EQ(count("select count(*) from cyBill where kh=20001 and lsh>0"), int(std::size(cases)));
}

// Shows how cc and bc follow from the time of day, with a period whose end lies before its
// beginning. A plain "between begin and end" would match no time at all for 22:00 to 02:00.
TEST_F(Consolidation, MealPeriodsIncludingOneAcrossMidnight)
{
    db().execute("update cyCanCi set BeginTime='22:00', EndTime='02:00' where XH='C004'");
    struct Case {
        const char* time;
        int type;
        const char* expect; // cc|bc
    };
    // The cases sit on the borders: 21:59 is still C003, 00:00 belongs to C004, and so does 02:00,
    // because the end time counts as inside. 03:00 is in no period and gives an empty cc with bc
    // 0.
    const Case cases[] = {
        {"2026-03-02 07:30", 6, "C001|1"}, {"2026-03-02 12:00", 6, "C002|2"}, {"2026-03-02 21:59", 7, "C003|3"},
        {"2026-03-02 23:30", 6, "C004|4"}, {"2026-03-03 01:15", 6, "C004|4"}, {"2026-03-02 23:59", 6, "C004|4"},
        {"2026-03-03 00:00", 6, "C004|4"}, {"2026-03-03 02:00", 6, "C004|4"}, {"2026-03-03 03:00", 6, "|0"},
        {"2026-03-02 12:00", 8, "|0"}, // only consumptions and refunds take a period
    };
    card(20002, 502);
    int serial = 0;
    for (const Case& c : cases) {
        ++serial;
        // Manage card 1 reports no slot, so bc can come from the meal period alone.
        record(c.type, 20002, serial, 1, 50 - serial, 12, 1, c.time);
    }
    consolidate();
    serial = 1;
    for (const Case& c : cases) {
        const int s = serial++;
        EXPECT_EQ(row("select cc, bc from cyBill where kh=20002 and lsh=?", {s}), c.expect) << c.time;
    }
}

// Follows the chain from terminal number to cyDevice to cyQiYu. Terminal 12 stands at P001, which
// belongs to J01, so its row gets both codes.
TEST_F(Consolidation, LocationAndOrganisationOfTheTerminal)
{
    db().execute("insert into cyJG(JGBh, JGName) values('J01', 'canteen 1')");
    db().execute("insert into cyQiYu(QYNO, QyName, JGNO) values('P001', 'hall', 'J01')");
    // No device inserted here refers to P002; it is there so that a join that ignores the location
    // code would produce a wrong result.
    db().execute("insert into cyQiYu(QYNO, QyName, JGNO) values('P002', 'hall 2', 'J02')");
    db().execute("insert into cyDevice(DeviceNO, JH, PZNO) values('0001', 12, 'P001')");
    // P009 has no row in cyQiYu. The expected result is an empty wz as well as an empty jg: a
    // location code known to the device alone is not copied. Terminal 99, which has no device row,
    // ends the same way.
    db().execute("insert into cyDevice(DeviceNO, JH, PZNO) values('0002', 13, 'P009')");
    struct Case {
        int mac;
        const char* expect; // wz|jg
    };
    const Case cases[] = {{12, "P001|J01"}, {13, "|"}, {99, "|"}};
    card(20003, 503);
    int serial = 0;
    for (const Case& c : cases) {
        ++serial;
        record(6, 20003, serial, 1, 50 - serial, c.mac, 1, "2026-03-02 12:00");
    }
    consolidate();
    serial = 1;
    for (const Case& c : cases)
        EXPECT_EQ(row("select wz, jg from cyBill where kh=20003 and lsh=?", {serial++}), c.expect) << c.mac;
}

// Card issues, top-ups and refunds, subsidies and closings, with the
// amounts steps 5, 9 and 16 complete.
TEST_F(Consolidation, OfficeSourcesAreCopiedOnce)
{
    // The fee, deposit and card amount are given but ssje is 0, so the run has to work out 100 +
    // 10 + 2 = 112 and write it both to the card and to its transaction. This card has serial 1,
    // so its issue row is found under lsh 1.
    db().execute("insert into cyCard(kh, empid, FKDate, khje, ssje, zsje, sxf, yj, glkh, lsh, bak) "
                 "values(30001, 601, '2026-02-01 09:00:00', 100, 0, 5, 2, 10, 77, 1, 'issued')");
    // The signed amount comes from the balances, not from the money paid: 150 - 100 = 50, split
    // into 45 paid and 5 bonus. The refund after it gives 130 - 150 = -20, with its 20 moved from
    // ssje to stje.
    db().execute("insert into cyCZ(empid, Kh, jytype, jyrq, oldje, newje, ssje, zsje, glkh, lsh, bak) "
                 "values(601, 30001, 2, '2026-02-02 10:00:00', 100, 150, 45, 5, 77, 2, 'top-up')");
    db().execute("insert into cyCZ(empid, Kh, jytype, jyrq, oldje, newje, ssje, zsje, glkh, lsh, bak) "
                 "values(601, 30001, 3, '2026-02-03 10:00:00', 150, 130, 20, 0, 77, 3, 'refund')");
    db().execute("insert into cyBZ(empid, Kh, czrq, bzje, sjbzje, ye, glk, lsh, hasbz, bak) "
                 "values(601, 30001, '2026-02-04 10:00:00', 40, 40, 170, 78, 4, 1, 'subsidy')");
    // This row has hasbz 0 and the next one has serial 0. Neither may reach cyBill, so serial 5 is
    // missing from the expected cases.
    db().execute("insert into cyBZ(empid, Kh, czrq, bzje, sjbzje, ye, glk, lsh, hasbz) "
                 "values(601, 30001, '2026-02-05 10:00:00', 40, 40, 210, 78, 5, 0)");
    db().execute("insert into cyBZ(empid, Kh, czrq, bzje, sjbzje, ye, glk, lsh, hasbz) "
                 "values(601, 30001, '2026-02-06 10:00:00', 40, 40, 210, 78, 0, 1)");
    // Closing takes the whole old balance out, so je is -170 and ye 0, while the money handed back
    // is 170 + 10 - 3 = 177.
    db().execute("insert into cyXH(empid, Kh, xhrq, oldje, yj, zjje, stje, glkh, lsh, bak) "
                 "values(601, 30001, '2026-02-07 10:00:00', 170, 10, 3, 0, 79, 6, 'closed')");
    // a top-up entered elsewhere, waiting for its terminal record (operator 99)
    db().execute("insert into cyBill(empid, kh, type, rq, je, ye, czy, jh, lsh, cc, bak) "
                 "values(601, 30001, 2, '2026-02-08 00:00:00', 10, 180, '99', 0, 7, 'X', '')");
    // Agrees with the waiting row in type, card, serial, amount and balance. The run completes
    // that row instead of adding a second one: it takes time 14:10, terminal 21 and operator 88
    // from here, bak becomes #OK, and ssje is filled with the 10 of je.
    record(2, 30001, 7, 10, 180, 21, 88, "2026-02-08 14:10");
    consolidate();

    const QString cols = "type, convert(char(19), rq, 120), je, ye, ssje, zsje, stje, zjje, yj, sxf, czy, jh, bak";
    struct Case {
        int lsh;
        const char* expect;
    };
    const Case cases[] = {
        {1, "1|2026-02-01 09:00:00|100.00|100.00|112.00|5.00|0.00|0.00|10.00|2.00|77|0|issued"},
        {2, "2|2026-02-02 10:00:00|50.00|150.00|45.00|5.00|0.00|0.00|0.00|0.00|77|0|top-up"},
        {3, "3|2026-02-03 10:00:00|-20.00|130.00|0.00|0.00|20.00|0.00|0.00|0.00|77|0|refund"},
        {4, "5|2026-02-04 10:00:00|40.00|170.00|0.00|0.00|0.00|0.00|0.00|0.00|78|0|subsidy"},
        {6, "4|2026-02-07 10:00:00|-170.00|0.00|0.00|0.00|177.00|3.00|0.00|0.00|79|0|closed"},
        {7, "2|2026-02-08 14:10:00|10.00|180.00|10.00|0.00|0.00|0.00|0.00|0.00|88|21|#OK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row("select " + cols + " from cyBill where kh=30001 and lsh=?", {c.lsh}), c.expect) << c.lsh;
    EXPECT_EQ(count("select count(*) from cyBill where kh=30001"), 6);  // no unpaid or serial-less subsidy
    EXPECT_EQ(row("select ssje from cyCard where kh=30001"), "112.00"); // khje + yj + sxf
    EXPECT_EQ(row("select stje from cyXH where kh=30001"), "177.00");   // oldje + yj - zjje
    // The 'X' put into the waiting row must be gone. An absent row would read as "" too, but the
    // loop above has already found serial 7.
    EXPECT_EQ(row("select cc from cyBill where kh=30001 and lsh=7"), "");
}

// The sign of je decides. 15 on type 9 turns into type 3 with je -15, and the amount moves from
// ssje to stje; -4 on the same type is left as it is.
TEST_F(Consolidation, UnknownTypeWithPositiveAmountBecomesRefund)
{
    db().execute("insert into cyBill(kh, type, rq, je, ye, ssje, lsh) values(40001, 9, '2026-02-01 10:00:00', 15, 5, 15, 3)");
    db().execute("insert into cyBill(kh, type, rq, je, ye, lsh) values(40001, 9, '2026-02-01 11:00:00', -4, 1, 4)");
    consolidate();
    EXPECT_EQ(row("select type, je, stje, ssje from cyBill where lsh=3"), "3|-15.00|15.00|0.00");
    EXPECT_EQ(row("select type, je from cyBill where lsh=4"), "9|-4.00");
}

// The balance is taken from the row with the greatest lsh, whatever the order of insertion or the
// size of the balance. For card 50001 that is serial 9 with 33.50, not serial 7, which is inserted
// later and has the larger 40.
TEST_F(Consolidation, CardBalancesFollowTheHighestSerial)
{
    card(50001, 701);
    card(50002, 702, 9); // management card: left alone
    card(50003, 703);    // only its issue row (lsh 0, balance 0)
    // 7 occurs in none of the bills below, so a card that still shows 7.00 afterwards was not
    // touched, and 50003 going to 0.00 proves it was updated from its issue row.
    db().execute("update cyCard set YE = 7 where kh in (50001, 50002, 50003)");
    struct Bill {
        int kh, lsh;
        double ye;
    };
    const Bill bills[] = {{50001, 5, 20}, {50001, 9, 33.5}, {50001, 7, 40}, {50002, 2, 90}};
    for (const Bill& b : bills)
        db().execute("insert into cyBill(kh, type, rq, je, ye, lsh) values(?, 6, '2026-02-01 10:00:00', -1, ?, ?)",
                     {b.kh, b.ye, b.lsh});
    consolidate();
    EXPECT_EQ(dump("select kh, YE from cyCard where kh between 50001 and 50003 order by kh"),
              "50001|33.50\n50002|7.00\n50003|0.00");
}

// The two records differ in nothing but the card. Without a cyCard row the record is not copied,
// yet it must stay in cyBillRecord instead of being lost.
TEST_F(Consolidation, RecordOfUnknownCardStaysBehind)
{
    card(20005, 505);
    record(6, 20005, 1, 1, 10, 12, 1, "2026-03-02 12:00");
    record(6, 29999, 1, 1, 10, 12, 1, "2026-03-02 12:00");
    consolidate();
    EXPECT_EQ(count("select count(*) from cyBill where kh=20005 and lsh>0"), 1);
    EXPECT_EQ(count("select count(*) from cyBill where kh=29999"), 0);
    EXPECT_EQ(count("select count(*) from cyBillRecord where nKh=29999"), 1);
}

// Settling turns the parked type into the terminal's type and moves the row from cyQuestion to
// cyBillRecord; it does not write to cyBill itself. Type 13 keeps its number.
TEST_F(Consolidation, QuestionRecordsAreSettled)
{
    card(60001, 801);
    struct Case {
        int parked, settled;
    };
    const Case cases[] = {{9, 6}, {10, 8}, {15, 7}, {16, 11}, {17, 12}, {13, 13}};
    int serial = 0;
    for (const Case& c : cases) {
        ++serial;
        question(c.parked, 60001, serial, 2.5, 12.25 + serial, "2026-03-02 12:00");
    }
    // already in cyBill (same type, card, serial, balance, day): only deleted
    db().execute("insert into cyBill(kh, type, rq, je, ye, lsh) values(60001, 6, '2026-03-02 08:00:00', -2.5, 90.25, 50)");
    // The existing transaction is from 08:00 and this record from 12:00. The same day is enough to
    // treat them as one, so moving it would book the 2.50 twice.
    question(9, 60001, 50, 2.5, 90.25, "2026-03-02 12:00");

    const auto s = SettleQuestionRecords(db());
    // Seven examined are the six cases plus the duplicate. The duplicate is deleted without being
    // moved, hence 6 moved against 7 deleted.
    EXPECT_EQ(s.examined, 7);
    EXPECT_EQ(s.moved, 6);
    EXPECT_EQ(s.deleted, 7);
    EXPECT_EQ(s.failed, 0);
    EXPECT_EQ(count("select count(*) from cyQuestion"), 0);
    serial = 0;
    for (const Case& c : cases) {
        ++serial;
        EXPECT_EQ(
            row("select nTypeID, nValue, nLeft, nMacID, strDateTime from cyBillRecord where nKh=60001 and nSerial=?", {serial}),
            QStringLiteral("%1|2.5|%2|7|2026-03-02 12:00").arg(c.settled).arg(12.25 + serial));
    }
    EXPECT_EQ(count("select count(*) from cyBillRecord where nSerial=50"), 0);

    // the next consolidation turns them into transactions
    consolidate();
    // Six moved records plus the transaction with serial 50 that was there before; the card's
    // issue row has lsh 0 and is not counted.
    EXPECT_EQ(count("select count(*) from cyBill where kh=60001 and lsh>0"), 7);
    EXPECT_EQ(row("select type, je from cyBill where kh=60001 and lsh=1"), "6|-2.50");
}

// An error in one row must neither stop the settling nor throw. The row that failed stays in
// cyQuestion, so nothing is lost.
TEST_F(Consolidation, QuestionRowErrorIsSkipped)
{
    // the first is in cyBill already (only deleted); copying the second fails
    db().execute("insert into cyBill(kh, type, rq, je, ye, lsh) values(60002, 6, '2026-03-02 08:00:00', -1, 1, 1)");
    question(9, 60002, 1, 1, 1, "2026-03-02 12:00");
    question(9, 60002, 2, 1, 2, "2026-03-02 12:00");
    // Dropping the target table breaks the copy alone. The first row never needs it, because its
    // transaction exists and it is just deleted.
    db().execute("drop table cyBillRecord");
    const auto s = SettleQuestionRecords(db());
    EXPECT_EQ(s.examined, 2);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.deleted, 1);
    EXPECT_FALSE(s.firstError.isEmpty());
    EXPECT_EQ(count("select count(*) from cyQuestion"), 1);
}

// Four names are sampled, and the count of 12 shows that the rest were written as well.
TEST_F(Consolidation, EmptyTypeTableIsSeeded)
{
    db().execute("delete from cytype");
    consolidate();
    EXPECT_EQ(dump("select xh, type from cytype where xh in (1, 3, 7, 12) order by xh"),
              "1|发卡\n3|正常退款\n7|纠错退款\n12|撤报退款");
    EXPECT_EQ(count("select count(*) from cytype"), 12);
}

TEST_F(Consolidation, TrimsToTheNewestTerminalRecords)
{
    // One transaction around the loop avoids a commit for each of the 100010 inserts. It is closed
    // before consolidate(), which runs a transaction of its own.
    db().begin();
    // Seven card numbers, 90000 to 90006, none of which this test issues. Their records are
    // trimmed by id all the same.
    for (int i = 1; i <= 100010; ++i)
        db().execute("insert into cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                     "values(6, ?, ?, 1, 1, 12, 1, '2026-03-02 12:00')",
                     {90000 + i % 7, i});
    db().commit();
    // With ids 1 to 100010 the limit is 100010 - 100000 = 10: ids 1 to 9 go, and 100001 records
    // stay.
    consolidate();
    // "id < max - 100000" keeps ids from max - 100000 up
    EXPECT_EQ(row("select count(*), min(Id), max(Id) from cyBillRecord"), "100001|10|100010");
}

// Passes everything to the site's connection; right after step 2 has copied
// the terminal records, a gather "merges" more records than trimming keeps.
class ArrivalsAfterStep2 : public canteen::testsupport::ForwardingConnection {
public:
    ArrivalsAfterStep2(Connection& inner, int arrivals) : ForwardingConnection(inner), arrivals_(arrivals) {}
    std::int64_t execute(const QString& sql, const Params& params = {}) override
    {
        // The real statement runs first and its row count is returned unchanged, so the arrivals
        // are visible to the later steps but not to step 2 or its reported count.
        const std::int64_t rows = inner_.execute(sql, params);
        // Step 2 is recognised by a piece of its SQL. If that text changes, no arrivals are
        // inserted and the count of arrivals + 1 in the test below fails.
        if (arrivals_ > 0 && sql.contains("From cyBillRecord A Inner Join cyCard C")) {
            // Goes straight to inner_, so these inserts do not pass through this override again.
            // Serials start at 1001, clear of the test's own serial 1.
            for (int i = 1; i <= arrivals_; ++i)
                inner_.execute("insert into cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                               "values(6, 20007, ?, 1, 1, 12, 1, '2026-03-03 12:00')",
                               {1000 + i});
            // Makes the insertion happen once, even if the same text is executed again through
            // this connection.
            arrivals_ = 0;
        }
        return rows;
    }

private:
    // Records still to be inserted; 0 once they have been.
    int arrivals_;
};

TEST_F(Consolidation, TrimmingNeverDeletesARecordNotCopiedYet)
{
    card(20007, 507);
    record(6, 20007, 1, 1, 1, 12, 1, "2026-03-02 12:00");
    // The first record has id 1 and the arrivals 2 to 100006. A limit taken from the newest id
    // would be 6 and would delete ids 2 to 5, which step 2 never saw. So the limit must not reach
    // beyond what was there when step 2 ran.
    const int arrivals = 100000 + 5; // more than trimming keeps
    ArrivalsAfterStep2 con(db(), arrivals);
    ConsolidationReport report;
    ASSERT_TRUE(ConsolidateTransactions(con, &report)) << report.message.toStdString();
    EXPECT_EQ(count("select count(*) from cyBillRecord"), arrivals + 1); // step 2 saw only the first
    consolidate();                                                       // the next run copies them all
    EXPECT_EQ(count("select count(*) from cyBill where kh=20007 and type=6"), arrivals + 1);
}

// Step 9 reads cyXH, so with the table dropped steps 1 to 8 succeed and the ninth fails. The
// function returns false instead of throwing, and the report keeps the steps that were completed.
TEST_F(Consolidation, FailureEndsTheRunAndIsReported)
{
    card(20006, 506);
    record(6, 20006, 1, 1, 10, 12, 1, "2026-03-02 12:00");
    db().execute("drop table cyXH");
    ConsolidationReport report;
    EXPECT_FALSE(ConsolidateTransactions(db(), &report));
    EXPECT_EQ(report.failedStep, 9);
    EXPECT_FALSE(report.ok());
    EXPECT_FALSE(report.message.isEmpty());
    EXPECT_TRUE(report.statement.contains("cyxh")) << report.statement.toStdString();
    // Fatal on purpose: steps[1] below is indexed without a further check. Entries are in step
    // order, so index 1 is step 2.
    ASSERT_EQ(report.steps.size(), 8);
    EXPECT_EQ(report.steps[1].number, 2);
    EXPECT_EQ(report.steps[1].rows, 1);
    // One transaction on the embedded database: nothing of the run is kept.
    EXPECT_FALSE(db().inTransaction());
    // Step 2 had reported one row, so an empty cyBill shows that its insert was rolled back.
    EXPECT_EQ(count("select count(*) from cyBill"), 0);
    EXPECT_FALSE(ConsolidateTransactions(db())); // no report asked for: still no throw
}

// Repeating a run must be harmless. The data touches many sources at once: terminal records of six
// types, a top-up, a subsidy, a closing, a management card and a record whose card does not exist.
TEST_F(Consolidation, SecondRunChangesNothing)
{
    db().execute("update cyCanCi set BeginTime='22:00', EndTime='02:00' where XH='C004'");
    db().execute("insert into cyQiYu(QYNO, QyName, JGNO) values('P001', 'hall', 'J01')");
    db().execute("insert into cyDevice(DeviceNO, JH, PZNO) values('0001', 12, 'P001')");
    card(70001, 901);
    card(70002, 902, 9);
    const char* times[] = {"2026-03-02 07:30", "2026-03-02 12:00", "2026-03-02 23:30", "2026-03-03 01:15"};
    int serial = 0;
    // Six types at four times give serials 1 to 24. Odd serials report slot 2 through 66, even
    // ones carry 3, which is no slot, so both ways of finding bc occur. The office rows below use
    // 400 and 401 to stay clear of these.
    for (int type : {6, 7, 8, 9, 11, 12})
        for (const char* t : times) {
            ++serial;
            record(type, 70001, serial, 1.25, 200 - serial, 12, serial % 2 ? 66 : 3, t);
        }
    record(6, 79999, 1, 1, 1, 12, 1, "2026-03-02 12:00");
    db().execute("insert into cyCZ(empid, Kh, jytype, jyrq, oldje, newje, ssje, zsje, glkh, lsh) "
                 "values(901, 70001, 2, '2026-03-01 10:00:00', 0, 50, 50, 0, 77, 400)");
    db().execute("insert into cyBZ(empid, Kh, czrq, sjbzje, ye, glk, lsh, hasbz) "
                 "values(901, 70001, '2026-03-01 11:00:00', 10, 60, 78, 401, 1)");
    db().execute("insert into cyXH(empid, Kh, xhrq, oldje, yj, zjje, glkh, lsh) "
                 "values(901, 70002, '2026-03-04 10:00:00', 5, 10, 1, 79, 2)");
    consolidate();

    const QStringList tables = {"select * from cyBill order by id",       "select * from cyCard order by kh",
                                "select * from cyBillRecord order by Id", "select * from cyQuestion order by Id",
                                "select * from cyXH order by id",         "select * from cytype order by xh"};
    QStringList before;
    for (const QString& t : tables)
        before << dump(t);
    // Makes sure meal periods were really assigned in the first run; otherwise comparing the
    // tables would say nothing about that step.
    ASSERT_GT(count("select count(*) from cyBill where len(cc) = 4"), 0);
    ConsolidationReport report;
    ASSERT_TRUE(ConsolidateTransactions(db(), &report)) << report.message.toStdString();
    for (int i = 0; i < tables.size(); ++i)
        EXPECT_EQ(dump(tables[i]), before[i]) << tables[i].toStdString();
    // the copying steps, the card steps and trimming find nothing to do
    for (const auto& s : report.steps) {
        // Steps 1, 4, 11 to 13 and 16 are left out because they may count rows again while writing
        // the same values. For them the table comparison above is the proof.
        const bool copies = s.number == 2 || s.number == 3 || (s.number >= 5 && s.number <= 10) || s.number >= 14;
        if (copies && s.number != 16) {
            EXPECT_EQ(s.rows, 0) << s.number << " " << s.name.toStdString();
        }
    }
}

} // namespace

namespace {

// The demo site is written as a consolidated database: consolidating it
// settles its parked records (already in cyBill) and changes no transaction.
TEST_F(Consolidation, DemoSiteIsAlreadyConsolidated)
{
    canteen::schema::fillDemoData(db(), 3, QDate(2026, 12, 30));
    // cyQuestion is not among the compared tables, since the run is expected to empty it.
    const QStringList tables = {"select * from cyBill order by id", "select * from cyCard order by kh",
                                "select * from cyXH order by id", "select * from cytype order by xh"};
    QStringList before;
    for (const QString& t : tables)
        before << dump(t);
    // Without parked records at the start, the final check for an empty cyQuestion would pass
    // without proving anything. That it is empty afterwards shows that a consolidation settles the
    // questions itself.
    ASSERT_GT(count("select count(*) from cyQuestion"), 0);
    consolidate();
    for (int i = 0; i < tables.size(); ++i)
        EXPECT_EQ(dump(tables[i]), before[i]) << tables[i].toStdString();
    EXPECT_EQ(count("select count(*) from cyQuestion"), 0);
}

} // namespace

// Step 13 on the embedded database (two index seeks per terminal) changes the
// same rows to the same values as the system's statement, over random
// ledgers: terminals unknown to the registry, locations without an
// organisation, rows with only one of the two filled.
TEST(ConsolidationEmbedded, LocationStepBySeekChangesTheSameRows)
{
    // Prints the key and the columns that matter to this step in id order, so the two databases
    // can be compared as plain text.
    const auto cells = [](Connection& c) {
        const auto ds = c.query(QStringLiteral("select id, jh, wz, jg from cybill order by id"));
        QStringList out;
        for (int r = 0; r < ds->recordCount(); ++r)
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(ds->valueAt(r, 0).toString(), ds->valueAt(r, 1).toString(), ds->valueAt(r, 2).toString(),
                            ds->valueAt(r, 3).toString());
        return out.join(QLatin1Char('\n')).toStdString();
    };
    for (unsigned seed : {11u, 12u, 13u}) {
        canteen::testsupport::TestSite system, embedded;
        canteen::testsupport::FillRandomLedger(system.db(), seed);
        canteen::testsupport::FillRandomLedger(embedded.db(), seed);
        // LocationStatement chooses its text by the connection it is given. This wrapper makes it
        // return the system's statement although the database underneath is an embedded one.
        canteen::testsupport::ServerTextsConnection server(system.db());
        const QString systemSql = canteen::domain::LocationStatement(server);
        const QString seekSql = canteen::domain::LocationStatement(embedded.db());
        ASSERT_EQ(systemSql, canteen::domain::ConsolidationStepStatements(13).value(0));
        // If both texts were equal, the test would compare a statement with itself.
        ASSERT_NE(systemSql, seekSql);
        // The twins must match before the step, or a difference afterwards could not be blamed on
        // the statements.
        ASSERT_EQ(cells(system.db()), cells(embedded.db()));
        const std::int64_t changed = system.db().execute(systemSql);
        EXPECT_GT(changed, 0);
        EXPECT_EQ(embedded.db().execute(seekSql), changed) << seed;
        EXPECT_EQ(cells(system.db()), cells(embedded.db())) << seed;
        // a second run finds what is left of them (rows of a location without organisation)
        EXPECT_EQ(embedded.db().execute(seekSql), system.db().execute(systemSql)) << seed;
    }
}

// A database made before the index of step 13's seeks gets it from the
// next consolidation, and only once.
TEST(ConsolidationEmbedded, OlderDatabasesGetTheIndexOfTheLocationSeeks)
{
    canteen::testsupport::TestSite site;
    Connection& c = site.db();
    const QString probe = QStringLiteral("select name from sysindexes where name = 'IX_cyBill_jh_jg'");
    // A new site already has the index, so it has to be dropped to imitate an older database.
    ASSERT_EQ(c.query(probe)->recordCount(), 1);
    c.execute(QStringLiteral("drop index cyBill.IX_cyBill_jh_jg"));
    ASSERT_EQ(c.query(probe)->recordCount(), 0);
    ConsolidationReport report;
    ASSERT_TRUE(ConsolidateTransactions(c, &report)) << report.message.toStdString();
    EXPECT_EQ(c.query(probe)->recordCount(), 1);
    // The upgrade returns the number of indexes it made; 0 means the consolidation has already
    // done this work.
    EXPECT_EQ(canteen::domain::UpgradeLedgerIndexes(c), 0);
}

// Provisional rows and the split of amounts on the embedded database (the rows of operator 99 through
// the index on czy; the recharges and refunds whose split is due through a
// filtered index) leave cyBill as the system's statements leave it, over
// random ledgers with provisional rows written in several ways (some
// without their terminal record) and recharges already split, split wrong
// or with a bonus.
TEST(ConsolidationEmbedded, ProvisionalRowsAndSplitsBySeekChangeTheSameRows)
{
    const auto cells = [](Connection& c) {
        const auto ds = c.query(QStringLiteral("select id, type, rq, jh, czy, je, ssje, zsje, stje, bak, cc, wz, jg from cybill "
                                               "order by id"));
        QStringList out;
        for (int r = 0; r < ds->recordCount(); ++r) {
            QStringList row;
            for (int f = 0; f < ds->fieldCount(); ++f)
                row << ds->valueAt(r, f).toString();
            out << row.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char('\n')).toStdString();
    };
    // Adds the same odd rows to whichever database it is given: the generator is seeded anew on
    // each call, and std::mt19937 yields a fixed sequence for a seed.
    const auto oddRows = [](Connection& c, unsigned seed) {
        std::mt19937 rng(seed);
        // Several spellings near 99. The test does not say which of them count as operator 99; it
        // requires that both ways of settling agree on it.
        const QStringList czy = {"99", "099", "99 ", "9", "990", "0", "1"};
        for (int i = 0; i < 60; ++i) {
            const int kh = 10002 + static_cast<int>(rng() % 20), lsh = 500 + i;
            const double ye = static_cast<int>(rng() % 9000) / 100.0;
            const int type = i % 3 == 0 ? 2 : i % 3 == 1 ? 6 : 8;
            // The draws inside the braces are evaluated left to right, so their order is fixed and
            // the twins get equal values. ssje is 0 for each fourth row, zsje is drawn for each
            // fifth and stje for each sixth, which mixes missing, wrong and bonus splits.
            c.execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, ssje, zsje, stje, czy, jh, lsh, bak, cc) "
                                     "values(2, ?, ?, '2026-04-01 09:00:00', ?, ?, ?, ?, ?, ?, 0, ?, '', 'C002')"),
                      {kh, type, canteen::db::Decimal(static_cast<int>(rng() % 4000) - 1000, 2),
                       canteen::db::Decimal::fromDouble(ye, 2),
                       canteen::db::Decimal(i % 4 == 0 ? 0 : static_cast<int>(rng() % 3000), 2),
                       canteen::db::Decimal(i % 5 == 0 ? static_cast<int>(rng() % 500) : 0, 2),
                       canteen::db::Decimal(i % 6 == 0 ? static_cast<int>(rng() % 500) : 0, 2), czy.at(i % czy.size()), lsh});
            // 45 of the 60 rows get a record. Its day, time and terminal differ from those in
            // cyBill, so a row that was settled shows it in rq and jh.
            if (i % 4 != 3) // its terminal record, or none
                c.execute(QStringLiteral("insert into cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, "
                                         "strDateTime) values(6, ?, ?, 1, ?, 4, 70, '2026-04-02 12:30')"),
                          {kh, lsh, ye});
        }
        // recharges whose split is already right
        c.execute(QStringLiteral("update cybill set stje = 0, ssje = je - zsje where type = 8 and je > 0 and id % 2 = 0"));
    };
    for (unsigned seed : {21u, 22u, 23u}) {
        canteen::testsupport::TestSite system, embedded;
        for (canteen::testsupport::TestSite* s : {&system, &embedded}) {
            canteen::testsupport::FillRandomLedger(s->db(), seed);
            oddRows(s->db(), seed);
        }
        // The embedded side needs its indexes before the seeking statements run; the other side is
        // driven by the system's texts.
        canteen::domain::UpgradeLedgerIndexes(embedded.db());
        canteen::testsupport::ServerTextsConnection server(system.db());
        ASSERT_EQ(canteen::domain::SplitAmountsStatement(server), canteen::domain::ConsolidationStepStatements(16).value(0));
        ASSERT_EQ(cells(system.db()), cells(embedded.db()));

        // Takes the wrapper, not system.db(), because the function picks its statements by
        // connection. Provisional rows come before the split, as in a run, so both sides enter the
        // split with equal rows.
        const std::int64_t provisional = canteen::domain::SettleProvisionalRows(server);
        EXPECT_GT(provisional, 0) << seed;
        EXPECT_EQ(canteen::domain::SettleProvisionalRows(embedded.db()), provisional) << seed;
        EXPECT_EQ(cells(system.db()), cells(embedded.db())) << seed;

        // Taken after the provisional rows are settled, so the later difference is due to the
        // split alone.
        const std::string before = cells(embedded.db());
        // The system's statement counts each row it matches, including those whose split is right
        // already. The embedded one selects just the rows that are due, so its count must be
        // smaller while the contents end up equal.
        const std::int64_t matched = server.execute(canteen::domain::SplitAmountsStatement(server));
        const std::int64_t due = embedded.db().execute(canteen::domain::SplitAmountsStatement(embedded.db()));
        EXPECT_GT(due, 0) << seed;
        EXPECT_LT(due, matched) << seed; // the rows already split are not counted
        EXPECT_EQ(cells(system.db()), cells(embedded.db())) << seed;
        EXPECT_NE(cells(embedded.db()), before) << seed;
        // nothing is due any more
        EXPECT_EQ(embedded.db().execute(canteen::domain::SplitAmountsStatement(embedded.db())), 0) << seed;
        // Compared with the other side and not with 0, as the test makes no claim that provisional
        // rows are used up.
        EXPECT_EQ(canteen::domain::SettleProvisionalRows(embedded.db()), canteen::domain::SettleProvisionalRows(server)) << seed;
        EXPECT_EQ(cells(system.db()), cells(embedded.db())) << seed;
    }
}

// The filtered indexes of the embedded database carry a digest of their
// translated condition in their name: one made when the condition was
// printed otherwise (a statement's WHERE would no longer match it, so it
// would serve nothing) is dropped and made again, once.
TEST(ConsolidationEmbedded, FilteredIndexOfAnEarlierPrintingIsReplaced)
{
    canteen::testsupport::TestSite site;
    Connection& c = site.db();
    // The pattern has no digest, so it lists names with any digest or none, and leftovers cannot
    // hide.
    const QString probe = QStringLiteral("select name from sysindexes where name like 'IX_cyBill_split_due%' order by name");
    const auto names = [&] {
        QStringList out;
        const auto ds = c.query(probe);
        for (int r = 0; r < ds->recordCount(); ++r)
            out << ds->valueAt(r, 0).toString();
        return out.join(QLatin1Char(',')).toStdString();
    };
    EXPECT_GT(canteen::domain::UpgradeLedgerIndexes(c), 0);
    const std::string current = names();
    // The prefix has 20 characters and the digest 8, so the length is 28. As names() joins with
    // commas, this also proves that there is exactly one such index.
    ASSERT_EQ(current.size(), std::string("IX_cyBill_split_due_").size() + 8) << current;
    EXPECT_EQ(canteen::domain::UpgradeLedgerIndexes(c), 0);
    // as an earlier build made them: without the digest, and with another one
    c.execute(QStringLiteral("drop index cyBill.") + QString::fromStdString(current));
    c.execute(QStringLiteral("create index IX_cyBill_split_due on cyBill (type) where type in (2,3,8) and stje <> 0"));
    c.execute(QStringLiteral("create index IX_cyBill_split_due_0badf00d on cyBill (type) where type in (2,3,8)"));
    // Two outdated indexes are dropped and one is made: the result counts the index made, not the
    // ones removed.
    EXPECT_EQ(canteen::domain::UpgradeLedgerIndexes(c), 1);
    EXPECT_EQ(names(), current);
    EXPECT_EQ(canteen::domain::UpgradeLedgerIndexes(c), 0);
}
