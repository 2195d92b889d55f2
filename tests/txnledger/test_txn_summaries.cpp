// The five summaries of the transaction window on a small ledger
// (summaries.sql), rows written out by hand: the person meal rollup, the
// department summary's type conditions, the person balances with their
// closing rows, the daily and department meal tables; and the window's
// flow around them (the orphan question, the range refusals, the grids
// and the results window).
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>

#include "common/reports/results_window.h"
#include "corpus/corpus_reader.h"
#include "domain/ledger/record_store.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "test_app.h"
#include "test_site.h"
#include "txn_fixture.h"
#include "txnledger/main_window.h"
#include "txnledger/meal_order_queries.h"
#include "txnledger/txn_queries.h"
#include "txnledger/txn_summaries.h"

using namespace canteen;
using namespace canteen::txnledger;

namespace {

const QString kSource = QStringLiteral(CANTEEN_SOURCE_DIR);
const QDate kMay1(2026, 5, 1);
const QDate kMay31(2026, 5, 31);

// A cell as the summaries show it: money to the cent, null empty.
QString cell(const db::Dataset& ds, int row, int field)
{
    const db::Value v = ds.valueAt(row, field);
    if (v.type() == db::ValueType::Decimal || v.type() == db::ValueType::Double)
        return v.toDecimal(2).rescaled(2).toString();
    return v.toString();
}

// The rows of a dataset as "a|b|c" over the named fields (all when none).
QStringList rowsOf(const db::Dataset& ds, QStringList fields = {})
{
    if (fields.isEmpty())
        for (const db::Field& f : ds.fields())
            fields << f.name;
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList cells;
        for (const QString& f : fields)
            cells << cell(ds, r, ds.requireField(f));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The rows of a grid as it draws them.
QStringList gridRows(const ui::DataGrid& grid)
{
    QStringList out;
    for (int r = 0; r < grid.gridModel()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c)
            if (grid.gridColumn(c).visible)
                cells << grid.cellText(r, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

std::string joined(const QStringList& rows)
{
    return rows.join(QLatin1Char('\n')).toStdString();
}

TEST(TxnSummaryStatements, TheSummariesSendTheCorpusTexts)
{
    const QStringList corpus = testsupport::corpusTexts(kSource + QStringLiteral("/tests/corpus/txnsummary.sql"));
    ASSERT_FALSE(corpus.isEmpty());
    const QDate start(2026, 12, 1);
    const QDate end(2026, 12, 31);
    const QString f = QStringLiteral("Empid In('12','15','23')");
    QStringList sent = {OrphanPersons(start, end),
                        PersonMealStatement(f, start, end),
                        PersonMealStatement(QString(), start, end),
                        kPersonMealShape,
                        kHasDepositColumn,
                        kAddDepositColumn,
                        kDepositsAtIssue,
                        kDepositsOfCancelled,
                        OpeningBalances(start),
                        ClosingBalances(end),
                        MoneyIn(start, end),
                        MoneyOut(start, end),
                        CardList(f),
                        CardList(QString()),
                        kBalanceShape,
                        kTerminalUsages,
                        ConsumptionOfUsage(start, end, f, 0),
                        SelfServiceRecharges(start, end, QStringLiteral("1=1")),
                        DropWorkTable(QStringLiteral("#cy_rq_canci")),
                        kCreateMealTable,
                        DayMeals(start),
                        DayMeals(end),
                        SubsidiesPerDay(start, end),
                        kTotalSubsidies,
                        kDayTotals,
                        kDailyShown,
                        DepartmentMeals(DepartmentMealPersons(f), start, end),
                        DepartmentMeals(DepartmentMealPersons(QString()), start, end),
                        kDepartmentMealShown};
    for (const QString& p : {f, QStringLiteral("1=1")})
        sent << DepositsBefore(start, p) << DepositsReturnedBefore(start, p) << DepositsTaken(start, end, p)
             << DepositsReturned(start, end, p) << DepositsAtEnd(end, p) << DepositsReturnedByEnd(end, p) << FeesBefore(start, p)
             << FeesTaken(start, end, p) << FeesByEnd(end, p);
    sent << DepartmentStatement(0, QString(), start, end) << DepartmentStatement(2, f, start, end)
         << DepartmentStatement(3, QString(), start, end) << DepartmentStatement(6, QString(), start, end)
         << DepartmentStatement(7, f, start, end) << DepartmentStatement(8, f, start, end);
    for (const QString& sql : sent)
        EXPECT_TRUE(corpus.contains(sql)) << sql.toStdString();
    // A work table's name becomes part of the statement: nothing else may.
    EXPECT_THROW(DropWorkTable(QStringLiteral("#t]) drop table cyBill --")), db::DbError);
}

TEST(TxnSummaryArithmetic, ImbalanceToTheCentAndItsRemark)
{
    using db::Decimal;
    struct Case {
        Decimal ye1, in, out, ye2;
        QString remark;
    };
    const Case cases[] = {
        {Decimal(4000, 2), Decimal(10000, 2), Decimal(-3425, 2), Decimal(10575, 2), QString()},
        {Decimal(3000, 2), Decimal(0, 2), Decimal(-2700, 2), Decimal(250, 2), QStringLiteral("0.5")},
        {Decimal(0, 2), Decimal(1, 2), Decimal(0, 2), Decimal(0, 2), QStringLiteral("0.01")},
        {Decimal(0, 2), Decimal(0, 2), Decimal(-1230, 2), Decimal(0, 2), QStringLiteral("-12.3")},
        {Decimal(15000, 2), Decimal(0, 2), Decimal(0, 2), Decimal(0, 2), QStringLiteral("150")},
        // Ten thousand cards of 0.10 each: no binary rounding on the way.
        {Decimal(100000, 2), Decimal(0, 2), Decimal(0, 2), Decimal(99999, 2), QStringLiteral("0.01")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImbalanceRemark(Imbalance(c.ye1, c.in, c.out, c.ye2)), c.remark) << c.remark.toStdString();
    EXPECT_EQ(ImbalanceRemark(Decimal(5, 1)), QStringLiteral("0.5"));
}

TEST(TxnSummaryRanges, RefusedRanges)
{
    struct Case {
        QDate start, end;
        QString daily, departments;
    };
    const QDate d(2026, 1, 1);
    const QString later = QStringLiteral("开始日期不能大于结束日期！");
    const Case cases[] = {
        {d, d, QString(), QString()},
        {d, d.addDays(60), QString(), QString()},
        {d, d.addDays(61), QString(), QStringLiteral("日期范围不能超过60天！")},
        {d, d.addDays(366), QString(), QStringLiteral("日期范围不能超过60天！")},
        {d, d.addDays(367), QStringLiteral("日期范围不能超过1年！"), QStringLiteral("日期范围不能超过60天！")},
        {d.addDays(1), d, later, later},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DailyRangeRefusal(c.start, c.end), c.daily) << c.start.daysTo(c.end);
        EXPECT_EQ(DepartmentMealRangeRefusal(c.start, c.end), c.departments) << c.start.daysTo(c.end);
    }
}

// The ledger of summaries.sql on a new database, without the window.
class SummaryLedger : public ::testing::Test {
protected:
    void SetUp() override { testsupport::runScriptFile(site.db(), kSource + QStringLiteral("/tests/txnledger/summaries.sql")); }
    db::Connection& con() { return site.db(); }
    testsupport::TestSite site;
};

TEST_F(SummaryLedger, PersonMealRowsPerPersonAndTotal)
{
    struct Case {
        QString filter;
        QDate start, end;
        QStringList rows;
    };
    // jg_bm | wz_gh | jh_kh | 早餐 | | 午餐 | | 晚餐 | | 夜宵 | | 小计
    const Case cases[] = {
        // The lunch at terminal 65021 counts in the amount, not as a meal;
        // the corrected lunch lowers the amount only; 李四 only had lunch.
        {QStringLiteral("Empid In('11','12','13')"),
         kMay1,
         kMay31,
         {QStringLiteral("生产部|王五|1003|||-5.00|0|||6.00|1|1.00|1"), QStringLiteral("装配组|李四|1002|||27.00|3|||||27.00|3"),
          QStringLiteral("行政部|张三|1001|3.50|1|22.50|1|8.25|1|||34.25|3"), QStringLiteral("合计：|||||||||||62.25|7")}},
        {QStringLiteral("Empid In('12')"),
         kMay1,
         kMay31,
         {QStringLiteral("装配组|李四|1002|||27.00|3|||||27.00|3"), QStringLiteral("合计：|||||||||||27.00|3")}},
        // The first of June at 07:00 lies outside the range; the last of April too.
        {QStringLiteral("Empid In('11')"),
         QDate(2026, 4, 30),
         QDate(2026, 4, 30),
         {QStringLiteral("行政部|张三|1001|||10.00|1|||||10.00|1"), QStringLiteral("合计：|||||||||||10.00|1")}},
        // No consumption: the rollup's grand total of nothing is the lone total row.
        {QString(), QDate(2025, 3, 1), QDate(2025, 3, 31), {QStringLiteral("合计：||||||||||||")}},
    };
    const QStringList fields = {"jg_bm", "wz_gh", "jh_kh", "zcje", "zccs", "wcje", "wccs",
                                "wanJE", "wanCS", "yxje",  "yxcs", "hzje", "hzcs"};
    for (const Case& c : cases) {
        const auto result = con().query(PersonMealStatement(c.filter, c.start, c.end));
        db::Dataset hz;
        hz.setBatchMode(true);
        hz.open(con(), kPersonMealShape);
        FillPersonMealSummary(*result, hz);
        EXPECT_EQ(rowsOf(hz, fields), c.rows) << c.filter.toStdString() << "\n" << joined(rowsOf(hz, fields));
        EXPECT_EQ(CountWithoutTotal(hz), std::max<int>(0, c.rows.size() - 1));
        // The rows live in memory only.
        EXPECT_EQ(con().query(QStringLiteral("select count(*) from cyRepHZ3"))->valueAt(0, 0).toInt(), 0);
    }
    EXPECT_EQ(rowsOf(*con().query(OrphanPersons(kMay1, kMay31))), QStringList{QStringLiteral("99")});
    EXPECT_TRUE(con().query(OrphanPersons(QDate(2026, 4, 1), QDate(2026, 4, 30)))->isEmpty());
}

TEST_F(SummaryLedger, DepartmentSummaryTypeConditions)
{
    struct Case {
        int category;
        QString filter;
        QStringList rows; // bm_bh | bm_Name | jylx | je | cs | ssje | stje | yj | zsje | zjje
    };
    const auto all = [](const QString& label) {
        return QStringList{
            QStringLiteral("||%1|-7.00|1|0.00|0.00|0.00|0.00|0.00").arg(label),
            QStringLiteral("0001|行政部|%1|65.75|3|100.00|0.00|0.00|0.00|0.00").arg(label),
            QStringLiteral("0002|生产部|%1|99.00|1|61.00|0.00|10.00|0.00|0.00").arg(label),
            QStringLiteral("00020001|装配组|%1|-32.00|3|0.00|15.00|10.00|0.00|0.00").arg(label),
        };
    };
    const Case cases[] = {
        {0, QString(), all(QStringLiteral("全部明细"))},
        // No condition of its own: every type, labelled with the category.
        {8, QString(), all(QStringLiteral("离职销户"))},
        // Type 4 whatever the person's status (李四 is on probation).
        {4, QString(), {QStringLiteral("00020001|装配组|换卡销户|-5.00|0|0.00|15.00|10.00|0.00|0.00")}},
        {6, QString(), {QStringLiteral("0001|行政部|报餐明细|-10.00|0|0.00|0.00|0.00|0.00|0.00")}},
        {7, QStringLiteral("Empid In('12')"), {QStringLiteral("00020001|装配组|消费明细|-27.00|3|0.00|0.00|0.00|0.00|0.00")}},
        {3, QString(), {}},
    };
    for (const Case& c : cases) {
        const auto ds = con().query(DepartmentStatement(c.category, c.filter, kMay1, kMay31));
        const QStringList rows = rowsOf(*ds, {"bm_bh", "bm_Name", "jylx", "je", "cs", "ssje", "stje", "yj", "zsje", "zjje"});
        EXPECT_EQ(rows, c.rows) << c.category << "\n" << joined(rows);
    }
}

// bm | gh | name | kh | 上期余额 | 充值金额 | 消费金额 | 本期余额 | 备注
QStringList balanceRows(const QVector<BalanceRow>& rows)
{
    const auto money = [](const std::optional<db::Decimal>& d) { return d ? d->toString() : QString(); };
    QStringList out;
    for (const BalanceRow& r : rows)
        out << QStringList{r.bm, r.gh, r.name, r.kh, money(r.ye1), money(r.inJe), money(r.outJe), money(r.ye2), r.bak}.join(
            QLatin1Char('|'));
    return out;
}

TEST_F(SummaryLedger, PersonBalanceRows)
{
    PrepareDepositColumn(con());
    const QStringList cardsOfAll = {
        // The card of the deleted person: no amounts, in no total.
        QStringLiteral("|||10099|||||"),
        QStringLiteral("行政部|1001|张三|10011|40.00|100.00|-34.25|105.75|"),
        QStringLiteral("生产部|1003|王五|10013|0.00|100.00|-1.00|99.00|"),
        QStringLiteral("装配组|1002|李四|10012|30.00|0.00|-27.00|2.50|0.5"),
        QStringLiteral("装配组|1002|李四|10015|5.00|-5.00|0.00|0.00|"),
    };
    const QString totalOfAll = QStringLiteral("消费(合计)||||75.00|195.00|-62.25|207.25|0.5");
    struct Case {
        QString filter;
        bool perUsage;
        QStringList rows;
    };
    const Case cases[] = {
        {QString(), false,
         cardsOfAll + QStringList{QStringLiteral("押金合计：||||30.00|10.00|-10.00|30.00|"),
                                  QStringLiteral("手续费合计：||||2.00|1.00|0.00|3.00|"), totalOfAll}},
        {QStringLiteral("Empid In('12')"),
         false,
         {cardsOfAll[3], cardsOfAll[4], QStringLiteral("押金合计：||||20.00|0.00|-10.00|10.00|"),
          QStringLiteral("手续费合计：||||0.00|0.00|0.00|0.00|"), QStringLiteral("消费(合计)||||35.00|-5.00|-27.00|2.50|0.5")}},
        // With the marker file: consumption per terminal usage (the
        // deleted person's lunch included) and the terminal recharges.
        {QString(), true,
         cardsOfAll + QStringList{QStringLiteral("食堂消费(小计)||||||-59.25||"), QStringLiteral("餐车消费(小计)||||||-10.00||"),
                                  QStringLiteral("乘车消费(小计)||||||0.00||"), QStringLiteral("车间消费(小计)||||||0.00||"),
                                  QStringLiteral("POS机充值(小计)||||||30.00||"), totalOfAll}},
        {QStringLiteral("Empid In('77')"), false, {}},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const auto rows = BuildPersonBalance(con(), c.filter, kMay1, kMay31, c.perUsage, [&](int done, int cards) {
            ++calls;
            EXPECT_EQ(done, calls);
            EXPECT_LE(done, cards);
        });
        EXPECT_EQ(balanceRows(rows), c.rows) << c.filter.toStdString() << "\n" << joined(balanceRows(rows));
        db::Dataset rshz;
        rshz.setBatchMode(true);
        rshz.open(con(), kBalanceShape);
        FillPersonBalance(rows, rshz);
        EXPECT_EQ(rowsOf(rshz, {"bm", "gh", "name", "kh", "ye1", "InJe", "OutJe", "ye2", "bak"}), c.rows);
    }
    EXPECT_EQ(con().query(QStringLiteral("select count(*) from cyRSHZ"))->valueAt(0, 0).toInt(), 0);
    // The deposit of the card given back came from the cancellations.
    EXPECT_EQ(cell(*con().query(QStringLiteral("select yj2 from cycard where kh = 10015")), 0, 0), QStringLiteral("10.00"));
}

// The total row of the person balances shows the true totals however many
// cards there are; what they fail to explain is its remark.
TEST_F(SummaryLedger, TotalRowKeepsItsTotalsAtFiftyCards)
{
    PrepareDepositColumn(con());
    struct Case {
        int extraCards;         // persons with a card and nothing else in the range
        QString extraImbalance; // the first extra card's balance before the range, lost in it
        QString total;
    };
    const Case cases[] = {
        {0, QString(), QStringLiteral("消费(合计)||||75.00|195.00|-62.25|207.25|0.5")},
        {44, QString(), QStringLiteral("消费(合计)||||75.00|195.00|-62.25|207.25|0.5")},
        {45, QString(), QStringLiteral("消费(合计)||||75.00|195.00|-62.25|207.25|0.5")},
        {45, QStringLiteral("149.5"), QStringLiteral("消费(合计)||||224.50|195.00|-62.25|207.25|150")},
    };
    for (const Case& c : cases) {
        con().execute(QStringLiteral("delete from cyCard where kh >= 20000"));
        con().execute(QStringLiteral("delete from cyBill where kh >= 20000"));
        for (int i = 0; i < c.extraCards; ++i) {
            con().execute(
                QStringLiteral("INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID) "
                               "SELECT ?, ?, ?, 1 WHERE NOT EXISTS (SELECT 1 FROM empinfo WHERE EmpID = ?)"),
                {200 + i, QStringLiteral("2%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i), 200 + i});
            con().execute(QStringLiteral("INSERT INTO cyCard (kh, empid, FKDate) VALUES (?, ?, '2026-01-01 08:00:00')"),
                          {20000 + i, 200 + i});
        }
        if (!c.extraImbalance.isEmpty()) {
            con().execute(QStringLiteral("INSERT INTO cyBill (empid, kh, type, rq, je, ye, lsh) VALUES "
                                         "(200, 20000, 2, '2026-04-01 09:00:00', 0, ") +
                          c.extraImbalance + QStringLiteral(", 1)"));
            // A row of a type that moves no money, with the balance gone.
            con().execute(QStringLiteral("INSERT INTO cyBill (empid, kh, type, rq, je, ye, lsh) VALUES "
                                         "(200, 20000, 9, '2026-05-02 09:00:00', 0, 0, 2)"));
        }
        const auto rows = BuildPersonBalance(con(), QString(), kMay1, kMay31, false);
        ASSERT_EQ(rows.size(), 5 + c.extraCards + 3);
        EXPECT_EQ(balanceRows(rows).last(), c.total) << c.extraCards;
    }
}

TEST_F(SummaryLedger, DailyMealTable)
{
    ASSERT_EQ(BuildDailyMealSummary(con(), kMay1, kMay31), QString());
    const QStringList rows = rowsOf(*con().query(kDailyShown));
    ASSERT_EQ(rows.size(), 32) << joined(rows);
    // 日期 | 早餐 | | 午餐 | | 晚餐 | | 夜宵 | | 日消费额 | 消费次数 | 补助 | | 备注
    const QStringList expected = {
        QStringLiteral("2026-05-01|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|"),
        QStringLiteral("2026-05-04|3.50|1|12.50|1|0.00|0|0.00|0|16.00|2|0.00|0|"),
        QStringLiteral("2026-05-09|0.00|0|10.00|0|0.00|0|0.00|0|10.00|0|0.00|0|"),
        QStringLiteral("2026-05-12|0.00|0|-5.00|0|0.00|0|0.00|0|-5.00|0|0.00|0|"),
        QStringLiteral("2026-05-15|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|50.00|1|"),
        // Everybody, the deleted person too.
        QStringLiteral("2026-05-20|0.00|0|7.00|1|0.00|0|0.00|0|7.00|1|0.00|0|"),
        QStringLiteral("2026-05-31|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|"),
        QStringLiteral("合计|3.50|1|51.50|5|8.25|1|6.00|1|69.25|8|50.00|1|"),
    };
    for (const QString& row : expected)
        EXPECT_TRUE(rows.contains(row)) << row.toStdString() << "\n" << joined(rows);
    EXPECT_EQ(rows.first(), expected.first());
    EXPECT_EQ(rows.last(), expected.last());

    // 366 days between start and end without any consumption: every day with
    // zeros, then the total.
    const QDate start(2024, 1, 1);
    const QDate end = start.addDays(366);
    int days = 0;
    ASSERT_EQ(BuildDailyMealSummary(con(), start, end, [&](const QDate&) { return ++days > 0; }), QString());
    EXPECT_EQ(days, 367);
    const QStringList empty = rowsOf(*con().query(kDailyShown));
    ASSERT_EQ(empty.size(), 368);
    EXPECT_EQ(empty.first(), QStringLiteral("2024-01-01|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|"));
    EXPECT_EQ(empty[366], QStringLiteral("2025-01-01|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|"));
    EXPECT_EQ(empty.last(), QStringLiteral("合计|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|"));
    // One day more is refused before anything is built.
    EXPECT_EQ(BuildDailyMealSummary(con(), start, end.addDays(1)), QStringLiteral("日期范围不能超过1年！"));
    EXPECT_EQ(rowsOf(*con().query(kDailyShown)).size(), 368);
}

TEST_F(SummaryLedger, DepartmentMealTable)
{
    struct Case {
        QString filter;
        QStringList rows; // 部门 | 早餐 | | 午餐 | | 晚餐 | | 夜宵 | | 消费额 | 次数 | 补助 | | 备注
    };
    const Case cases[] = {
        // 装配组 (00020001) counts in 生产部 (0002); the deleted person nowhere.
        {QString(),
         {QStringLiteral("行政部|3.50|1|22.50|1|8.25|1|0.00|0|34.25|3|0.00|0|"),
          QStringLiteral("生产部|0.00|0|22.00|3|0.00|0|6.00|1|28.00|4|0.00|0|"),
          QStringLiteral("合计|3.50|1|44.50|4|8.25|1|6.00|1|62.25|7|0.00|0|")}},
        {QStringLiteral("Empid In('12')"),
         {QStringLiteral("生产部|0.00|0|27.00|3|0.00|0|0.00|0|27.00|3|0.00|0|"),
          QStringLiteral("合计|0.00|0|27.00|3|0.00|0|0.00|0|27.00|3|0.00|0|")}},
        {QStringLiteral("Empid In('77')"), {QStringLiteral("合计|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|0.00|0|")}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(BuildDepartmentMealSummary(con(), c.filter, kMay1, kMay31), QString());
        const QStringList rows = rowsOf(*con().query(kDepartmentMealShown));
        EXPECT_EQ(rows, c.rows) << c.filter.toStdString() << "\n" << joined(rows);
    }
    EXPECT_EQ(BuildDepartmentMealSummary(con(), QString(), kMay1, kMay1.addDays(61)), QStringLiteral("日期范围不能超过60天！"));
}

// A late-night snack at exactly midnight opening 5 May belongs to 5 May
// alone: the daily table counts it once, a range that ends on 4 May leaves
// it out everywhere (so that card's balances add up), one that starts on
// 5 May takes it in.
TEST_F(SummaryLedger, AMidnightTransactionCountsOnOneDay)
{
    con().execute(QStringLiteral("INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID, Status) VALUES (14, '1004', '赵六', 1, 1)"));
    con().execute(QStringLiteral("INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, YE, lsh) "
                                 "VALUES (10016, 14, 1, '2026-05-01 08:00:00', 20, 16, 2)"));
    con().execute(QStringLiteral("INSERT INTO cyBill (empid, kh, type, rq, je, ye, lsh) "
                                 "VALUES (14, 10016, 1, '2026-05-01 08:00:00', 20, 20, 1)"));
    con().execute(QStringLiteral("INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc) "
                                 "VALUES (14, 10016, 6, '2026-05-05 00:00:00', -4, 16, 12, 2, 4, 'C004')"));
    const QDate may4(2026, 5, 4);
    const QDate may5(2026, 5, 5);

    // 日期 | 早餐 | | 午餐 | | 晚餐 | | 夜宵 | | 日消费额 | 消费次数 | 补助 | | 备注
    ASSERT_EQ(BuildDailyMealSummary(con(), may4, may5), QString());
    EXPECT_EQ(joined(rowsOf(*con().query(kDailyShown))),
              joined({QStringLiteral("2026-05-04|3.50|1|12.50|1|0.00|0|0.00|0|16.00|2|0.00|0|"),
                      QStringLiteral("2026-05-05|0.00|0|0.00|0|8.25|1|4.00|1|12.25|2|0.00|0|"),
                      QStringLiteral("合计|3.50|1|12.50|1|8.25|1|4.00|1|28.25|4|0.00|0|")}));

    struct Range {
        QDate start, end;
        QStringList departmentMeals; // 部门 | 早餐 | | 午餐 | | 晚餐 | | 夜宵 | | 消费额 | 次数 | 补助 | | 备注
        const char* outJe;           // the card's money out and closing balance
        const char* ye2;
        QStringList anomalies; // 工号 | 日期 | 餐次 | 异常原因
    };
    const Range ranges[] = {
        {kMay1,
         may4,
         {QStringLiteral("行政部|3.50|1|12.50|1|0.00|0|0.00|0|16.00|2|0.00|0|"),
          QStringLiteral("合计|3.50|1|12.50|1|0.00|0|0.00|0|16.00|2|0.00|0|")},
         "0.00",
         "20.00",
         {}},
        {may5,
         may5,
         {QStringLiteral("行政部|0.00|0|0.00|0|8.25|1|4.00|1|12.25|2|0.00|0|"),
          QStringLiteral("合计|0.00|0|0.00|0|8.25|1|4.00|1|12.25|2|0.00|0|")},
         "-4.00",
         "16.00",
         {QStringLiteral("1004|2026-05-05|3|未报餐")}},
    };
    for (const Range& r : ranges) {
        const std::string what = (DayText(r.start) + QStringLiteral("..") + DayText(r.end)).toStdString();
        ASSERT_EQ(BuildDepartmentMealSummary(con(), QString(), r.start, r.end), QString());
        EXPECT_EQ(joined(rowsOf(*con().query(kDepartmentMealShown))), joined(r.departmentMeals)) << what;

        const QVector<BalanceRow> balance =
            BuildPersonBalance(con(), QStringLiteral("Empid In('14')"), r.start, r.end, false, {});
        ASSERT_FALSE(balance.isEmpty()) << what;
        const BalanceRow& card = balance.first();
        EXPECT_EQ(card.kh, QStringLiteral("10016")) << what;
        ASSERT_TRUE(card.outJe && card.ye2) << what;
        EXPECT_EQ(card.outJe->toString(), QString::fromLatin1(r.outJe)) << what;
        EXPECT_EQ(card.ye2->toString(), QString::fromLatin1(r.ye2)) << what;
        EXPECT_EQ(card.bak, QString()) << what;

        db::Dataset rsbc;
        RunAnomalyList(con(), rsbc, QString(), r.start, r.end);
        EXPECT_EQ(
            joined(rowsOf(rsbc, {QStringLiteral("gh"), QStringLiteral("rq"), QStringLiteral("cc"), QStringLiteral("ycyy")})),
            joined(r.anomalies))
            << what;
    }
}

// ---- the window ------------------------------------------------------------------------

class SummaryWindow : public testsupport::TxnWindowTest {
protected:
    void SetUp() override
    {
        prepare({QStringLiteral("tests/txnledger/summaries.sql")});
        w = openMay();
        prompter.clear();
    }
    void summarise(int kind)
    {
        w->ComboBox2->setCurrentIndex(kind);
        w->doSummary();
    }

    std::unique_ptr<Tfrm_TxnLedger> w;
};

TEST_F(SummaryWindow, NoKindChosen)
{
    ASSERT_EQ(w->ComboBox2->count(), 5);
    EXPECT_EQ(w->ComboBox2->currentIndex(), -1);
    w->doSummary();
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(prompter.records()[0].title, QStringLiteral("系统提示"));
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("请选择汇总方式！"));
    EXPECT_EQ(w->ViewMode, 0);
}

// The deleted person's number is asked about; No leaves the empty grid of
// the person meal summary, Yes lets the person's lunch land in the total row.
TEST_F(SummaryWindow, OrphanQuestion)
{
    w->ComboBox1->setCurrentIndex(7);
    prompter.answer(ui::Answer::No);
    summarise(kPersonMealSummary);
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Question);
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("消费明细中存在无效的人员ID[99]，将导致汇总的合计项不正确！\n\n"
                                                         "产生此问题的原因是：人为删除数据库人员信息。 是否继续！"));
    EXPECT_EQ(w->ViewMode, 1);
    EXPECT_TRUE(w->DBGrid2->isVisibleTo(w.get()));
    EXPECT_FALSE(w->DBGrid->isVisibleTo(w.get()));
    EXPECT_EQ(w->DBGrid2->gridModel()->rowCount(), 0);
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 0"));
    EXPECT_EQ(w->ComboBox1->currentIndex(), kAllCategory);

    prompter.answer(ui::Answer::Yes);
    summarise(kPersonMealSummary);
    const QStringList rows = gridRows(*w->DBGrid2);
    ASSERT_EQ(rows.size(), 4) << joined(rows);
    EXPECT_EQ(rows[1], QStringLiteral("装配组|李四|1002|||27.00|3|||||27.00|3"));
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("合计：|||||7.00|1|"))) << rows[3].toStdString();
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 3"));
}

TEST_F(SummaryWindow, MainWindowGrids)
{
    w->ComboBox1->setCurrentIndex(4); // 换卡销户
    summarise(kDepartmentSummary);
    EXPECT_EQ(w->ViewMode, 2);
    EXPECT_EQ(gridRows(*w->DBGrid3), QStringList{QStringLiteral("00020001|装配组|换卡销户|-5.00|0|0.00|15.00|0.00|0.00")});
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 1"));
    w->ComboBox1->setCurrentIndex(0);
    summarise(kDepartmentSummary);
    EXPECT_EQ(w->DBGrid3->footerText(QStringLiteral("bm_bh")), QStringLiteral("合计"));
    EXPECT_EQ(w->DBGrid3->footerText(QStringLiteral("je")), QStringLiteral("125.75"));
    EXPECT_EQ(w->DBGrid3->footerText(QStringLiteral("cs")), QStringLiteral("8"));
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 4"));

    // The marker file in the host's folder changes the closing rows.
    QFile marker(site.path(QStringLiteral("tk2.frf")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    summarise(kPersonBalanceSummary);
    EXPECT_EQ(w->ViewMode, 3);
    const QStringList rows = gridRows(*w->DBGrid4);
    ASSERT_EQ(rows.size(), 11) << joined(rows);
    EXPECT_EQ(rows[9], QStringLiteral("POS机充值(小计)||||||30.00||"));
    EXPECT_EQ(rows[10], QStringLiteral("消费(合计)||||75.00|195.00|-62.25|207.25|0.5"));
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 10"));
    EXPECT_EQ(w->p->value(), 0);
    EXPECT_EQ(w->DBGrid4->dataset(), &w->RSHZ);
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
}

// The first opening after a gather tells the same meals as the next one:
// the recharges that the opening turns into refunds of wrong deductions
// take their meal period at once (a lunch, and a late-night snack in the
// period that crosses midnight).
TEST_F(SummaryWindow, TheFirstOpeningAfterAGatherTellsTheSameMealsAsTheNext)
{
    // Gathered: 张三's lunch of 10.00, 4.00 of it given back at the recharge
    // terminal; 王五's late-night snack of 6.00, given back whole.
    for (const char* values :
         {"(6, 10011, 9, 10, 92.75, 12, 0, '2026-06-02 12:00')", "(8, 10011, 10, 4, 96.75, 4999, 1, '2026-06-02 12:05')",
          "(6, 10013, 6, 6, 93, 12, 0, '2026-06-02 23:10')", "(8, 10013, 7, 6, 99, 4999, 1, '2026-06-02 23:20')"})
        site.db().execute(QStringLiteral("INSERT INTO cyBillRecord (nTypeID, nKh, nSerial, nValue, nLeft, nMacID, "
                                         "nManageCard, strDateTime) VALUES ") +
                          QString::fromUtf8(values));
    const auto personMeals = [&] {
        auto opened = openMay();
        opened->setDateRange(QDate(2026, 6, 2), QDate(2026, 6, 2));
        opened->ComboBox2->setCurrentIndex(kPersonMealSummary);
        opened->doSummary();
        return gridRows(*opened->DBGrid2);
    };
    const QStringList first = personMeals();
    // 部门 | 姓名 | 工号 | 早餐 | | 午餐 | | 晚餐 | | 夜宵 | | 小计 |
    EXPECT_EQ(joined(first),
              joined({QStringLiteral("生产部|王五|1003|||||||0.00|1|0.00|1"),
                      QStringLiteral("行政部|张三|1001|||6.00|1|||||6.00|1"), QStringLiteral("合计：|||||||||||6.00|2")}));
    EXPECT_EQ(joined(rowsOf(*site.db().query(QStringLiteral("select kh, lsh, type, je, cc, bc from cyBill where "
                                                            "type = 7 and rq >= '2026-06-01' order by kh")))),
              joined({QStringLiteral("10011|10|7|4.00|C002|2"), QStringLiteral("10013|7|7|6.00|C004|4")}));
    EXPECT_EQ(joined(personMeals()), joined(first));
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SummaryWindow, ResultsWindowSummaries)
{
    common::ChartData chart;
    bool chartTab = false, printedPicture = false;
    QStringList shown;
    QString caption;
    int width = 0;
    runner.then([&](QWidget& window) {
        auto& results = static_cast<common::TfrmRepEX&>(window);
        caption = results.windowTitle();
        width = results.DBGrid->gridColumn(1).width;
        QStringList titles;
        for (int c = 0; c < results.DBGrid->columnCount(); ++c)
            titles << results.DBGrid->gridColumn(c).title;
        shown << titles.join(QLatin1Char('|')) << gridRows(*results.DBGrid);
        chart = results.chart();
        chartTab = results.tabResults->isTabVisible(1) && results.ToolButton7->isEnabled();
        runner.then([&](QWidget& preview) {
            for (const report::Page& page : static_cast<report::PreviewWindow&>(preview).report().pages())
                for (const report::PageItem& item : page.items)
                    printedPicture = printedPicture || item.kind == report::PageItem::Kind::Picture;
        });
        results.ToolButton7->click();
    });
    summarise(kDepartmentMealSummary);
    EXPECT_EQ(caption, QStringLiteral("按部门餐次汇总"));
    EXPECT_EQ(width, 90);
    EXPECT_EQ(shown, (QStringList{
                         QStringLiteral("部门|早餐金额|早餐次数|午餐金额|午餐次数|晚餐金额|晚餐次数|夜宵金额|夜宵次数|"
                                        "日消费额|消费次数|补助金额|补助次数|备注"),
                         QStringLiteral("行政部|3.50|1|22.50|1|8.25|1|0.00|0|34.25|3|0.00|0|"),
                         QStringLiteral("生产部|0.00|0|22.00|3|0.00|0|6.00|1|28.00|4|0.00|0|"),
                         QStringLiteral("合计|3.50|1|44.50|4|8.25|1|6.00|1|62.25|7|0.00|0|"),
                     }))
        << joined(shown);
    // The chart beside the grid: the meals of each department stacked by
    // meal period, each period adding up to the count of the total row.
    EXPECT_TRUE(chartTab);
    EXPECT_TRUE(printedPicture);
    EXPECT_EQ(chart.kind, common::ChartKind::MealsStacked);
    EXPECT_EQ(chart.categories, (QStringList{QStringLiteral("行政部"), QStringLiteral("生产部")}));
    const QStringList total = shown.last().split(QLatin1Char('|'));
    const struct {
        const char* meal;
        int totalColumn;
    } periods[] = {{"早餐", 2}, {"午餐", 4}, {"晚餐", 6}, {"夜宵", 8}};
    for (const auto& p : periods)
        EXPECT_EQ(QString::number(chart.total(QString::fromUtf8(p.meal))), total[p.totalColumn]) << p.meal;
    EXPECT_EQ(w->ViewMode, 0);
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();

    // Refused ranges: the message only, no window.
    struct Case {
        int kind;
        int days;
        QString message;
    };
    const Case refusals[] = {
        {kDailyMealSummary, 367, QStringLiteral("日期范围不能超过1年！")},
        {kDepartmentMealSummary, 61, QStringLiteral("日期范围不能超过60天！")},
        {kDailyMealSummary, -1, QStringLiteral("开始日期不能大于结束日期！")},
    };
    for (const Case& c : refusals) {
        prompter.clear();
        w->setDateRange(kMay1, kMay1.addDays(c.days));
        summarise(c.kind);
        EXPECT_EQ(prompter.texts(), QStringList{c.message});
    }
    EXPECT_EQ(runner.windows().size(), 2); // the results and their print preview, nothing after
    EXPECT_TRUE(runner.problems().isEmpty());
}

} // namespace
