// The demo site's books, made as its script makes them: a year of history,
// the consumption terminals holding the day's records, a gather, and the
// steps the transaction window runs when it opens (replay of logged
// records, consolidation, type correction). Then every card's serial order
// is its time order, the person balance summary (the function the window
// calls) shows no imbalance on any card in any month, each card closes on
// its cyCard balance, and the anomaly list holds the demo's three deliberate
// ordered-but-not-eaten lunches.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QMap>
#include <QStringList>

#include "domain/ledger/record_store.h"
#include "domain/ledger/report_steps.h"
#include "domain/terminals/gathering.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "schema/schema.h"
#include "sim/termsim/termsim.h"
#include "test_app.h"
#include "test_site.h"
#include "txnledger/meal_order_queries.h"
#include "txnledger/txn_summaries.h"

using namespace canteen;

namespace {

struct QuietSink : domain::GatherSink {
    QStringList lines;
    void beginRun(const QString&, const QString&) override {}
    void addLine(const QString& line) override { lines << line; }
    void setOperationText(const QString&) override {}
    void endRun() override {}
};

qint64 scalar(db::Connection& c, const QString& sql)
{
    auto ds = c.query(sql);
    return ds->isEmpty() ? -1 : ds->valueAt(0, 0).toInt();
}

TEST(DemoBooks, EveryCardBalancesInEveryMonthAfterTheDaysGather)
{
    testsupport::app();
    FixedClock clock(QDateTime(QDate(2027, 1, 4), QTime(10, 30)));
    ScopedClock useClock(clock);
    testsupport::TestSite site;
    db::Connection& db = site.db();
    const QDate today = clock.now().date();
    schema::fillDemoData(db, 1, today.addDays(-1), sim::runLoopbackBlock(), 12);

    // The demo script's terminals: each consumption terminal holds 40 of
    // the day's transactions.
    QString error;
    ASSERT_TRUE(sim::installDrivers(site.folder() + QStringLiteral("CY"), &error)) << error.toStdString();
    sim::TermSim terminals;
    ASSERT_TRUE(terminals.startSite(site.folder(), &error)) << error.toStdString();
    QList<sim::FillRequest> fills;
    for (int jh : {10002, 10003, 10004, 10005, 10006})
        fills.append({jh, 40, static_cast<quint32>(jh), 7});
    ASSERT_EQ(terminals.fillTerminals(fills), 200);

    const qint64 before = scalar(db, "select count(*) from cyBill");
    domain::SetStoreVariant(domain::StoreVariant::Administration);
    QuietSink sink;
    const domain::GatherOutcome gathered = domain::RunGather(db, sink);
    EXPECT_FALSE(gathered.anyFailed()) << sink.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(gathered.records, 200);
    domain::SetStoreVariant(domain::StoreVariant::Report);
    domain::LogReplayBookkeeping(db, site.configPath());
    domain::ConsolidateOrThrow(db);
    domain::TypeCorrectionPass(db);
    EXPECT_EQ(scalar(db, "select count(*) from cyBill") - before, 200) << "the day's records are transactions now";

    // A card's serial order is its time order.
    EXPECT_EQ(scalar(db, "select count(*) from (select distinct a.kh from cyBill a join cyBill b on a.kh = b.kh "
                         "and a.lsh < b.lsh and b.lsh < 99999 and a.rq > b.rq) x"),
              0);

    // Each month of the year, and the month so far: no remark on any card.
    QMap<QString, db::Decimal> cardBalance;
    auto cards = db.query(QStringLiteral("select kh, YE from cyCard where kh > 10000"));
    for (int r = 0; r < cards->recordCount(); ++r)
        cardBalance[cards->valueAt(r, 0).toString()] = cards->valueAt(r, 1).toDecimal();
    for (QDate month(2026, 2, 1); month <= today; month = month.addMonths(1)) {
        const QDate end = month.addMonths(1).addDays(-1);
        SCOPED_TRACE(month.toString(QStringLiteral("yyyy-MM")).toStdString());
        const QVector<txnledger::BalanceRow> rows = txnledger::BuildPersonBalance(db, QString(), month, end, false);
        ASSERT_FALSE(rows.isEmpty());
        QStringList remarks;
        int cardRows = 0;
        for (const txnledger::BalanceRow& row : rows) {
            if (!row.bak.isEmpty())
                remarks << QStringLiteral("%1 %2: %3").arg(row.bm, row.kh, row.bak);
            if (row.gh.isEmpty() || row.kh.isEmpty())
                continue;
            ++cardRows;
            if (end >= today) {
                ASSERT_TRUE(row.ye2.has_value()) << row.kh.toStdString();
                EXPECT_TRUE(*row.ye2 == cardBalance.value(row.kh))
                    << "card " << row.kh.toStdString() << ": " << row.ye2->toString().toStdString() << " against "
                    << cardBalance.value(row.kh).toString().toStdString();
            }
        }
        EXPECT_EQ(cardRows, cardBalance.size());
        EXPECT_EQ(remarks.size(), 0) << remarks.join(QStringLiteral("; ")).toStdString();
    }

    // The deliberate anomalies: three lunches of the last week ordered and not eaten.
    db::Dataset anomalies;
    txnledger::RunAnomalyList(db, anomalies, QString(), today.addDays(-8), today);
    int uneaten = 0;
    const int reason = anomalies.requireField(QStringLiteral("ycyy"));
    const int times = anomalies.requireField(QStringLiteral("yccs"));
    for (anomalies.first(); !anomalies.eof(); anomalies.next())
        if (anomalies.value(reason).toString() == QStringLiteral("未消餐"))
            uneaten += static_cast<int>(anomalies.value(times).toInt());
    EXPECT_EQ(uneaten, 3);
}

} // namespace
