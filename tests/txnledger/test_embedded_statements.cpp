// The statements the transaction window sends on the embedded database in
// place of the system's own (per-card seeks for the balances, a raw bound on
// rq beside the meal-day filter) give the same rows in the same order: both
// run over the summaries' fixture and over random ledgers (seeded).
#include <gtest/gtest.h>

#include "platform/db/dataset.h"
#include "random_ledger.h"
#include "test_site.h"
#include "txn_fixture.h"
#include "txnledger/meal_order_queries.h"
#include "txnledger/txn_queries.h"
#include "txnledger/txn_summaries.h"

using namespace canteen;
using namespace canteen::txnledger;
using testsupport::KeyTexts;
using testsupport::RowTexts;
using testsupport::Sorted;

namespace {

struct Range {
    QDate start, end;
};
// A month, a month at the edge of the data, a day, the whole span and past it.
const Range kRanges[] = {{QDate(2026, 5, 1), QDate(2026, 5, 31)},
                         {QDate(2026, 3, 1), QDate(2026, 3, 31)},
                         {QDate(2026, 4, 17), QDate(2026, 4, 17)},
                         {QDate(2026, 3, 1), QDate(2026, 6, 30)},
                         {QDate(2026, 6, 14), QDate(2026, 7, 20)}};
const unsigned kSeeds[] = {1, 2, 3, 4};
const QString kFilters[] = {QString(), QStringLiteral("Empid In('3','7','14','26')")};

// A ledger to compare on: the summaries' fixture (seed 0) or a random one.
class EmbeddedStatements : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        if (GetParam() == 0)
            testsupport::runScriptFile(site.db(), QStringLiteral(CANTEEN_SOURCE_DIR "/tests/txnledger/summaries.sql"));
        else
            testsupport::FillRandomLedger(site.db(), GetParam(), 2500, uniqueSerials());
    }
    // The summary as a whole is compared where every card's last serial is
    // on one row: with two, the system's statement leaves which one counts
    // open (both statements give both rows).
    bool uniqueSerials() const
    {
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("Summary") != std::string::npos;
    }
    db::Connection& con() { return site.db(); }

    testsupport::TestSite site;
    testsupport::ServerTextsConnection server{site.db()};
};

// The same rows in the same order: the columns the statement orders by row
// for row, and every row (rows that tie on those columns may come either way).
void expectSameRows(const db::Dataset& system, const db::Dataset& embedded, const QStringList& orderKeys, const std::string& what)
{
    const auto text = [](const QStringList& rows) { return rows.join(QLatin1Char('\n')).toStdString(); };
    EXPECT_EQ(text(KeyTexts(system, orderKeys)), text(KeyTexts(embedded, orderKeys))) << what;
    EXPECT_EQ(text(Sorted(RowTexts(system))), text(Sorted(RowTexts(embedded)))) << what;
}

TEST_P(EmbeddedStatements, BalancesBySeekAreTheSystemsRowsForEveryCardOfCycard)
{
    QSet<qint64> cards;
    const auto cardRows = con().query(QStringLiteral("select kh from cycard"));
    for (int r = 0; r < cardRows->recordCount(); ++r)
        cards.insert(cardRows->valueAt(r, 0).toInt());
    int compared = 0;
    for (const Range& range : kRanges) {
        const std::pair<QString, QString> pairs[] = {{OpeningBalances(range.start), OpeningBalancesBySeek(range.start)},
                                                     {ClosingBalances(range.end), ClosingBalancesBySeek(range.end)}};
        for (const auto& [systemSql, seekSql] : pairs) {
            const auto system = con().query(systemSql);
            const auto seek = con().query(seekSql);
            // The system's rows of the cards of cycard, in its order.
            QStringList keys, rows;
            for (int r = 0; r < system->recordCount(); ++r) {
                if (!cards.contains(system->valueAt(r, 0).toInt()))
                    continue;
                keys << system->valueAt(r, 0).toString();
                rows << system->valueAt(r, 0).toString() + QLatin1Char('|') + system->valueAt(r, 1).toDecimal(2).toString();
            }
            QStringList seekKeys, seekRows;
            for (int r = 0; r < seek->recordCount(); ++r) {
                seekKeys << seek->valueAt(r, 0).toString();
                seekRows << seek->valueAt(r, 0).toString() + QLatin1Char('|') + seek->valueAt(r, 1).toDecimal(2).toString();
            }
            EXPECT_EQ(keys.join(QLatin1Char(' ')).toStdString(), seekKeys.join(QLatin1Char(' ')).toStdString())
                << seekSql.toStdString();
            EXPECT_EQ(Sorted(rows).join(QLatin1Char(' ')).toStdString(), Sorted(seekRows).join(QLatin1Char(' ')).toStdString())
                << seekSql.toStdString();
            compared += rows.size();
        }
    }
    EXPECT_GT(compared, 0);
}

TEST_P(EmbeddedStatements, PersonBalanceSummaryIsTheSameOnBothStatementSets)
{
    ASSERT_TRUE(SeeksBalances(con()));
    ASSERT_FALSE(SeeksBalances(server));
    const auto text = [](const QVector<BalanceRow>& rows) {
        QStringList out;
        const auto money = [](const std::optional<db::Decimal>& d) { return d ? d->toString() : QStringLiteral("-"); };
        for (const BalanceRow& r : rows)
            out << QStringList{r.bm, r.gh, r.name, r.kh, money(r.ye1), money(r.inJe), money(r.outJe), money(r.ye2), r.bak}.join(
                QLatin1Char('|'));
        return out;
    };
    for (const Range& range : kRanges)
        for (const QString& filter : kFilters)
            for (bool perUsage : {false, true}) {
                const QStringList embedded = text(BuildPersonBalance(con(), filter, range.start, range.end, perUsage));
                EXPECT_TRUE(!filter.isEmpty() || !embedded.isEmpty());
                EXPECT_EQ(text(BuildPersonBalance(server, filter, range.start, range.end, perUsage))
                              .join(QLatin1Char('\n'))
                              .toStdString(),
                          embedded.join(QLatin1Char('\n')).toStdString())
                    << range.start.toString(Qt::ISODate).toStdString() << " " << filter.toStdString();
            }
}

TEST_P(EmbeddedStatements, MealOrderTabsWithTheRawBoundGiveTheSameRows)
{
    struct Tab {
        MealOrderTab tab;
        bool byDepartment;
        QStringList orderKeys;
    };
    const Tab tabs[] = {{kByTerminal, false, {"stmc", "rq", "jh", "cc"}},
                        {kByCanteen, false, {"rq", "stmc", "cc"}},
                        {kByDate, false, {"rq", "cc", "tc"}},
                        {kByDate, true, {"rq", "bmmc", "cc", "tc"}},
                        {kByPerson, false, {"jg_bm", "gh", "cc"}}};
    for (const Range& range : kRanges)
        for (const QString& filter : kFilters)
            for (const Tab& t : tabs) {
                const QString persons = MealPersonCondition(filter);
                const QString system =
                    MealOrderTabStatement(t.tab, MealDayCondition(range.start, range.end), persons, t.byDepartment);
                const QString bounded = MealOrderTabStatement(con(), t.tab, range.start, range.end, persons, t.byDepartment);
                ASSERT_NE(system, bounded);
                EXPECT_EQ(MealOrderTabStatement(server, t.tab, range.start, range.end, persons, t.byDepartment), system);
                expectSameRows(*con().query(system), *con().query(bounded), t.orderKeys, bounded.toStdString());
            }
}

TEST_P(EmbeddedStatements, AnomaliesAndMealDayDetailWithTheRawBoundGiveTheSameRows)
{
    for (const Range& range : kRanges)
        for (const QString& filter : kFilters) {
            db::Dataset system, bounded;
            RunAnomalyList(server, system, filter, range.start, range.end);
            RunAnomalyList(con(), bounded, filter, range.start, range.end);
            expectSameRows(system, bounded, {"bm_name", "gh", "rq", "cc"}, "anomalies");
            const int mealDays = 6; // "报餐明细"
            const QString detail = DetailStatement(mealDays, filter, range.start, range.end);
            const QString detailBounded = DetailStatement(mealDays, filter, range.start, range.end, true);
            ASSERT_NE(detail, detailBounded);
            expectSameRows(*con().query(detail), *con().query(detailBounded), {"gh", "kh", "lsh"}, detailBounded.toStdString());
        }
}

INSTANTIATE_TEST_SUITE_P(FixtureAndRandomLedgers, EmbeddedStatements, ::testing::Values(0u, 1u, 2u, 3u, 4u));

} // namespace

namespace {

// The detail of every category but the meal days, on the embedded database
// walked person by person in work-number order and merged with the rows of
// no person: the rows and their order as the system's statement gives them,
// the fields typed alike; also with persons sharing a work number (or one
// written in another case), where their rows mix by card and serial.
TEST_P(EmbeddedStatements, DetailInTheStatementsOrderGivesTheSameRows)
{
    con().execute(QStringLiteral("update empinfo set Gonghao = '1003' where EmpID = 9"));
    con().execute(QStringLiteral("update empinfo set Gonghao = 'k12' where EmpID = 12"));
    con().execute(QStringLiteral("update empinfo set Gonghao = 'K12 ' where EmpID = 15"));
    con().execute(QStringLiteral("update empinfo set Status = 2 where EmpID in (4, 5, 6)"));
    for (const Range& range : kRanges)
        for (const QString& filter : kFilters)
            for (int category = 0; category < Categories().size() - 1; ++category) {
                if (Categories().at(category).byMealDay)
                    continue;
                const QString system = DetailStatement(category, filter, range.start, range.end);
                const QString ordered = DetailStatement(category, filter, range.start, range.end, true);
                ASSERT_NE(system, ordered);
                const auto a = con().query(system);
                const auto b = con().query(ordered);
                expectSameRows(*a, *b, {"gh", "kh", "lsh"}, ordered.toStdString());
                ASSERT_EQ(a->fields().size(), b->fields().size());
                for (int f = 0; f < a->fields().size(); ++f) {
                    const db::Field& x = a->fields().at(f);
                    const db::Field& y = b->fields().at(f);
                    EXPECT_EQ(x.name, y.name) << f;
                    EXPECT_EQ(static_cast<int>(x.type), static_cast<int>(y.type)) << x.name.toStdString();
                    EXPECT_EQ(x.size, y.size) << x.name.toStdString();
                    EXPECT_EQ(x.scale, y.scale) << x.name.toStdString();
                }
            }
}

} // namespace
