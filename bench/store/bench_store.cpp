// Gathers up to 100,000 transactions (and their unreadable records) from 20 simulated terminals into the embedded
// database through the driver bridge and the record store, and compares it
// with a bare baseline in the same run: the same records parsed and
// inserted one transaction per row, with the same database settings, no
// terminal link. The prescribed waits (500 ms pause request per terminal,
// 100 ms before each transfer) are left out of both figures: a fixed clock
// records them instead of sleeping.
//
//     bench_store [records per terminal (5000)] [terminals (20)]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <cstdio>
#include <sqlite3.h>

#include "bench/support/raw_database.h"
#include "domain/ledger/record_store.h"
#include "domain/terminals/gathering.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/ui/prompter.h"
#include "sim/termsim/termsim.h"
#include "support/test_site.h"

using namespace canteen;
using namespace canteen::domain;

namespace {

struct NullSink : GatherSink {
    void beginRun(const QString&, const QString&) override {}
    void addLine(const QString&) override {}
    void setOperationText(const QString&) override {}
    void endRun() override {}
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int perTerminal = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int terminals = argc > 2 ? std::atoi(argv[2]) : 20;
    FixedClock clock(Clock::current().now());
    ScopedClock scopedClock(clock);
    ui::HeadlessPrompter prompter;
    ui::ScopedPrompter scopedPrompter(prompter);

    testsupport::TestSite site;
    if (!sim::installDrivers(site.folder() + QStringLiteral("CY"))) {
        std::fprintf(stderr, "drivers not installed\n");
        return 1;
    }
    QList<sim::TerminalConfig> configs;
    for (int n = 0; n < terminals; ++n)
        configs.push_back({10001 + n, n % 2 ? QStringLiteral("K256") : QStringLiteral("RK730"), sim::runLoopbackAddress(11 + n),
                           0, QStringLiteral("餐饮机"), QString()});
    sim::TermSim sim;
    QString error;
    if (!sim.start(configs, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    // A canteen of 3,000 staff whose cards can pay for every meal drawn, so
    // that every transaction asked for is filled.
    QList<sim::FleetCard> fleet;
    for (qint64 kh = 1; kh <= 4; ++kh)
        fleet.append({kh, 0, 0, true, QDateTime()});
    for (qint64 kh = 10001; kh <= 13000; ++kh)
        fleet.append({kh, 0, 100000000, false, QDateTime()});
    sim.setCards(fleet);
    QStringList texts;
    for (int n = 0; n < terminals; ++n) {
        const int jh = 10001 + n;
        sim.fillTerminal(jh, perTerminal, sim::TermSim::defaultFillSeed(jh), 120);
        for (const auto& r : sim.terminal(jh).held)
            texts << r.text;
        site.db().execute(QStringLiteral("Insert Into cyDevice(DeviceNO, JH, DevType, IP, Port, xh) Values(?, ?, ?, ?, ?, ?)"),
                          {QStringLiteral("D%1").arg(n + 1, 3, 10, QLatin1Char('0')), jh, QStringLiteral("餐饮机"), configs[n].ip,
                           sim.port(jh), configs[n].model});
    }
    const int total = static_cast<int>(texts.size());

    // Baseline: parse and insert, one transaction per row, no link.
    auto base = db::openConnection(QStringLiteral("sqlite:") + site.folder() + QStringLiteral("baseline.db"));
    base->execute(QStringLiteral("CREATE TABLE cyBillRecord (Id int IDENTITY(1,1) NOT NULL PRIMARY KEY, nTypeID int NOT NULL, "
                                 "nKh int NOT NULL, nSerial int NOT NULL, nValue float NOT NULL, nLeft float NOT NULL, "
                                 "nMacID int NOT NULL, nManageCard int NOT NULL, strDateTime varchar(16) NOT NULL)"));
    base->execute(QStringLiteral("CREATE INDEX IX_cyBillRecord_Key ON cyBillRecord (nKh, nSerial, strDateTime)"));
    QElapsedTimer timer;
    timer.start();
    const QDate today = clock.now().date();
    int baselineRows = 0;
    QSet<QString> keys; // the duplicate key: no two transactions share one
    for (const QString& text : texts) {
        RecordRow row;
        if (ParseRecord(text, today, row) != RecordVerdict::Row)
            continue;
        keys.insert(QString::number(row.kh) + '|' + QString::number(row.serial) + '|' + row.dateTime);
        base->begin();
        base->execute(
            QStringLiteral("Insert Into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) "
                           "Values(?, ?, ?, ?, ?, ?, ?, ?)"),
            {row.typeId, row.value, row.left, std::int64_t(row.macId), std::int64_t(row.kh), row.dateTime,
             std::int64_t(row.serial), std::int64_t(row.manageCard)});
        base->commit();
        ++baselineRows;
    }
    const double baselineSeconds = timer.nsecsElapsed() / 1e9;

    // The floor: the same rows parsed and inserted in one transaction by a
    // prepared statement straight into a cyBillRecord with its indexes, on
    // the settings of the embedded connection (what SQLite can do at best).
    double floorSeconds = 0;
    int floorRows = 0;
    {
        const QString path = site.folder() + QStringLiteral("floor.db");
        {
            auto c = db::openConnection(QStringLiteral("sqlite:") + path);
        }
        bench::RawDatabase raw(path, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
        raw.exec(QStringLiteral(
            "CREATE TABLE cyBillRecord (Id INTEGER PRIMARY KEY AUTOINCREMENT, nTypeID INT NOT NULL, nKh INT NOT NULL, "
            "nSerial INT NOT NULL, nValue REAL NOT NULL, nLeft REAL NOT NULL, nMacID INT NOT NULL, "
            "nManageCard INT NOT NULL, strDateTime TEXT NOT NULL)"));
        raw.exec(QStringLiteral("CREATE INDEX IX_cyBillRecord_Key ON cyBillRecord (nKh, nSerial, strDateTime)"));
        raw.exec(QStringLiteral("CREATE INDEX IX_cyBillRecord_nMacID ON cyBillRecord (nMacID)"));
        timer.restart();
        sqlite3_stmt* st =
            raw.prepare(QStringLiteral("INSERT INTO cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, "
                                       "nSerial, nManageCard) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
        raw.exec(QStringLiteral("BEGIN"));
        for (const QString& text : texts) {
            RecordRow row;
            if (ParseRecord(text, today, row) != RecordVerdict::Row)
                continue;
            const QByteArray when = row.dateTime.toUtf8();
            sqlite3_bind_int(st, 1, row.typeId);
            sqlite3_bind_double(st, 2, row.value);
            sqlite3_bind_double(st, 3, row.left);
            sqlite3_bind_int64(st, 4, row.macId);
            sqlite3_bind_int64(st, 5, row.kh);
            sqlite3_bind_text(st, 6, when.constData(), when.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 7, row.serial);
            sqlite3_bind_int64(st, 8, row.manageCard);
            if (sqlite3_step(st) == SQLITE_DONE)
                ++floorRows;
            sqlite3_reset(st);
        }
        raw.exec(QStringLiteral("COMMIT"));
        sqlite3_finalize(st);
        floorSeconds = timer.nsecsElapsed() / 1e9;
    }

    // For comparison: the store's StoreRecord one transaction per row into a
    // staging table and its merge, no link (what staging row by row costs).
    auto rows = db::openConnection(QStringLiteral("sqlite:") + site.folder() + QStringLiteral("perrow.db"));
    rows->execute(QStringLiteral("CREATE TABLE cyBillRecord (Id int IDENTITY(1,1) NOT NULL PRIMARY KEY, nTypeID int NOT NULL, "
                                 "nKh int NOT NULL, nSerial int NOT NULL, nValue float NOT NULL, nLeft float NOT NULL, "
                                 "nMacID int NOT NULL, nManageCard int NOT NULL, strDateTime varchar(16) NOT NULL)"));
    rows->execute(
        QStringLiteral("CREATE TABLE cyLog (id int IDENTITY(1,1) NOT NULL PRIMARY KEY, rq datetime NOT NULL DEFAULT (getdate()), "
                       "Even varchar(255) NOT NULL DEFAULT '', Operator varchar(50) NOT NULL DEFAULT '', Type varchar(10) NOT "
                       "NULL DEFAULT '')"));
    rows->execute(QStringLiteral("CREATE INDEX IX_cyBillRecord_Key ON cyBillRecord (nKh, nSerial, strDateTime)"));
    timer.restart();
    EnsureStagingTable(*rows, QStringLiteral("cy_perrow_1"));
    for (const QString& text : texts)
        StoreRecord(*rows, text, QStringLiteral("cy_perrow_1"));
    MergeStaging(*rows, QStringLiteral("cy_perrow_1"));
    const double perRowSeconds = timer.nsecsElapsed() / 1e9;

    // The gather run.
    NullSink sink;
    GatherOptions options;
    options.operatorName = QStringLiteral("bench");
    timer.restart();
    const GatherOutcome outcome = RunGather(site.db(), sink, options);
    const double gatherSeconds = timer.nsecsElapsed() / 1e9;
    const qint64 stored = site.db().query(QStringLiteral("select count(*) from cyBillRecord"))->valueAt(0, 0).toInt();
    int left = 0;
    for (int n = 0; n < terminals; ++n)
        left += sim.terminal(10001 + n).held.size();

    const qint64 unreadable =
        site.db().query(QStringLiteral("select count(*) from cyLog where Type = '99'"))->valueAt(0, 0).toInt();
    // the transactions the fill placed (it moves or drops those a card
    // could not have made), every one parsed by the baseline
    const int transactions = baselineRows;
    std::printf("records: %d from %d terminals (%d asked of each): %d transactions and %lld unreadable (gathered %d terminals, "
                "failed %d, "
                "%lld rows stored for %lld distinct keys, %d left on terminals)\n",
                total, terminals, perTerminal, transactions, static_cast<long long>(unreadable), outcome.gathered,
                outcome.failed + outcome.unreachable, static_cast<long long>(stored), static_cast<long long>(keys.size()), left);
    std::printf("baseline (parse + insert, one transaction per row): %.3f s, %.0f records/s\n", baselineSeconds,
                baselineRows / baselineSeconds);
    std::printf("gather (link, store, merge, release):              %.3f s, %.0f records/s\n", gatherSeconds,
                total / gatherSeconds);
    std::printf("store row by row (StoreRecord per row + merge, no link): %.3f s, %.0f records/s\n", perRowSeconds,
                total / perRowSeconds);
    std::printf("floor (parse + one prepared bulk insert with the indexes): %.3f s, %.0f records/s\n", floorSeconds,
                floorRows / floorSeconds);
    std::printf("gather / floor: %.2f; gather %.0f records/s (target at least 120000)\n", gatherSeconds / floorSeconds,
                total / gatherSeconds);
    std::printf("gather / baseline: %.2f (target at most 2.00); waits left out: %lld ms\n", gatherSeconds / baselineSeconds,
                static_cast<long long>(clock.sleptMilliseconds()));
    // Every transaction filled is stored: none shares its key with another.
    const bool everyRecord = stored == transactions && keys.size() == transactions && unreadable == total - transactions;
    std::printf("every transaction stored: %s\n", everyRecord ? "yes" : "NO");
    const bool ok = everyRecord && left == 0 && gatherSeconds <= 2 * baselineSeconds && total / gatherSeconds >= 120000;
    std::printf("%s\n", ok ? "targets met" : "targets NOT met");
    return ok ? 0 : 1;
}
