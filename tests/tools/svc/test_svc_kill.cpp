// canteen-svc stopped mid-round against the simulated terminals: killed
// outright (SIGKILL) or asked to stop (SIGTERM) at seeded moments of its
// terminal work, restarted, and in the end every record the terminals
// handed over is in cyBill exactly once.
//
// By hand, more and larger: CANTEEN_SVC_KILL_CYCLES=40 CANTEEN_SVC_KILL_FILL=5000
//   CANTEEN_SVC_KILL_SEED=7 tests/test_svc_kill
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <sys/types.h>

#include "domain/terminals/gathering/delivered_records.h"
#include "domain/terminals/gathering/store_fixture.h"

using namespace canteen;
using canteen::storetest::Delivered;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;

namespace {

// Stops the service from the simulator's thread the moment a chosen
// operation has been carried out on a terminal, before its answer goes back.
struct Cut {
    QMutex mutex;
    QProcess* service = nullptr;
    QString operation;  // empty: not armed
    int occurrence = 0; // the how-manieth of it
    bool term = false;  // SIGTERM, else SIGKILL
    bool done = false;
    std::atomic<int> operations{0};

    void arm(QProcess* p, const QString& op, int n, bool asTerm)
    {
        QMutexLocker lock(&mutex);
        service = p;
        operation = op;
        occurrence = n;
        term = asTerm;
        done = false;
    }
    void heard(const QString& op)
    {
        ++operations;
        QMutexLocker lock(&mutex);
        if (done || operation.isEmpty() || op != operation || --occurrence > 0)
            return;
        done = true;
        // QProcess is not used across threads: the signal goes to its id.
        const qint64 pid = service->processId();
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), term ? SIGTERM : SIGKILL);
    }
    bool fired()
    {
        QMutexLocker lock(&mutex);
        return done;
    }
};

void startService(QProcess& p, const QString& site, const QStringList& more = {})
{
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(CANTEEN_SVC_PROGRAM), QStringList{QStringLiteral("--site"), site} + more);
    ASSERT_TRUE(p.waitForStarted());
}

} // namespace

TEST(ServiceKill, NoRecordLostOrDoubledWhenStoppedOrKilledMidRound)
{
    const int cycles = storetest::envSetting("CANTEEN_SVC_KILL_CYCLES", 10);
    const int fill = storetest::envSetting("CANTEEN_SVC_KILL_FILL", 1500);
    const quint32 seed = static_cast<quint32>(storetest::envSetting("CANTEEN_SVC_KILL_SEED", 1));
    StoreEnv env;
    const QList<int> machines{10002, 10003, 10004};
    env.start({terminal(10002, QStringLiteral("RK730"), 11), terminal(10003, QStringLiteral("RK840"), 12),
               terminal(10004, QStringLiteral("RK730"), 13)});
    storetest::addSimulatorCards(env.db());
    env.site.setConfig(QStringLiteral("Service"), QStringLiteral("GatherSeconds"), QStringLiteral("1"));
    env.site.setConfig(QStringLiteral("Service"), QStringLiteral("BackupTime"), QString());
    Cut cut;
    env.sim.setOperationHook([&cut](int, const QString& operation) { cut.heard(operation); });

    QList<Delivered> all;
    auto fillAll = [&](int count, quint32 round) {
        QList<sim::FillRequest> requests;
        QHash<int, int> before;
        for (int jh : machines) {
            before[jh] = env.sim.terminal(jh).held.size();
            // A terminal the kills kept from being gathered fills up: it
            // takes what room it has (unreadable records come on top).
            const int room = (sim::TermSim::kRecordCapacity - before[jh]) * sim::TermSim::kTransactionsPerUnreadable /
                                 (sim::TermSim::kTransactionsPerUnreadable + 1) -
                             2;
            if (std::min(count, room) > 0)
                requests << sim::FillRequest{jh, std::min(count, room), seed * 1000 + round * 10 + static_cast<quint32>(jh % 10),
                                             3};
        }
        QString error;
        ASSERT_GE(env.sim.fillTerminals(requests, &error), 0) << error.toStdString();
        for (int jh : machines) {
            const auto held = env.sim.terminal(jh).held;
            for (int r = before[jh]; r < held.size(); ++r)
                if (storetest::isTransaction(held[r].text))
                    all << storetest::parseDelivered(held[r].text);
        }
    };

    // Where a round is cut: the records handed over and being stored, the
    // release done and its answer not yet back (the records are then only
    // in the staging table), the next terminal begun after a merge.
    const QStringList operations{QStringLiteral("GatherDevRecords"), QStringLiteral("DelDevRecordAddr"),
                                 QStringLiteral("GetDevRecordCount")};
    QRandomGenerator rng(seed);
    QElapsedTimer elapsed;
    elapsed.start();
    int killed = 0, terminated = 0;
    QStringList cutAt;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        env.clock.advance(3LL * 24 * 3600 * 1000); // the fill's days come after the last ones
        fillAll(fill, static_cast<quint32>(cycle));
        const bool term = cycle % 3 == 2;
        const QString op = operations[static_cast<int>(rng.bounded(operations.size()))];
        const int occurrence = 1 + static_cast<int>(rng.bounded(static_cast<quint32>(machines.size())));
        QProcess service;
        cut.arm(&service, op, occurrence, term);
        startService(service, env.site.folder());
        // The release and the store come only for terminals with records:
        // when the rounds have run out of them first, the service is killed
        // between rounds instead.
        QString out;
        QElapsedTimer waited;
        waited.start();
        bool idle = false;
        while (!service.waitForFinished(100) && waited.elapsed() < 120000) {
            out += QString::fromUtf8(service.readAll());
            if (!cut.fired() && out.contains(QStringLiteral("round 4:"))) {
                idle = true;
                service.kill();
            }
        }
        cut.arm(nullptr, QString(), 0, false);
        ASSERT_EQ(service.state(), QProcess::NotRunning) << op.toStdString() << "#" << occurrence << ": " << out.toStdString();
        out += QString::fromUtf8(service.readAll());
        cutAt << (idle ? QStringLiteral("KILL idle")
                       : QStringLiteral("%1 %2#%3").arg(term ? "TERM" : "KILL", op).arg(occurrence));
        if (term && !idle) {
            // Asked to stop: it finishes the terminal in hand and ends cleanly.
            EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(service.exitCode(), 0) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("stopped on request"))) << out.toStdString();
            ++terminated;
        } else {
            EXPECT_EQ(service.exitStatus(), QProcess::CrashExit) << out.toStdString();
            ++killed;
        }
    }

    // The service once more, until its rounds find nothing left.
    QProcess last;
    startService(last, env.site.folder(), {QStringLiteral("--rounds"), QStringLiteral("2")});
    ASSERT_TRUE(last.waitForFinished(300000));
    const QString out = QString::fromUtf8(last.readAll());
    ASSERT_EQ(last.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(
        QStringLiteral("round 2 done: 3 answered, 0 silent, 0 in use; 3 terminals gathered, 0 failed, 0 records; consolidated")))
        << out.toStdString();
    // The rounds are in the site's log too.
    QFile log(env.site.path(QStringLiteral("log/canteen.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "the service wrote no site log";
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("] info canteen.svc: round 2 done: 3 answered, 0 silent, 0 in use; 3 terminals "
                                             "gathered, 0 failed, 0 records; consolidated")));
    for (int jh : machines)
        EXPECT_TRUE(env.sim.terminal(jh).held.isEmpty()) << "terminal " << jh;

    const QHash<QString, int> inBill = storetest::terminalRowsInBill(env.db());
    int missing = 0, doubled = 0;
    for (const Delivered& d : all) {
        const int n = inBill.value(d.key());
        missing += n == 0;
        doubled += n > 1;
    }
    std::cout << cycles << " cycles (" << killed << " SIGKILL, " << terminated << " SIGTERM) at "
              << cutAt.join(", ").toStdString() << "; " << all.size() << " records, " << inBill.size() << " in cyBill, missing "
              << missing << ", doubled " << doubled << ", " << elapsed.elapsed() / 1000.0 << " s" << std::endl;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(inBill.size(), all.size());
    // Nothing is left staged: what a killed run staged was merged.
    QStringList staging;
    for (const QString& table : env.db().tableNames())
        if (table.startsWith(QLatin1String("cy_D"), Qt::CaseInsensitive))
            staging << table;
    EXPECT_EQ(staging, QStringList());
}
