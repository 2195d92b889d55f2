// Gathers and consolidations that overlap: canteen-job processes for every
// terminal and for the consolidation, started at seeded random offsets.
// After a last gather and consolidation every record the terminals handed
// over must be in cyBill exactly once.
//
// The normal suite runs small fills. The large run is by hand:
//   CANTEEN_OVERLAP_TERMINALS=5 CANTEEN_OVERLAP_FILL=60000 CANTEEN_OVERLAP_RUNS=20
//   CANTEEN_OVERLAP_ROUNDS=1 CANTEEN_OVERLAP_SEED=1 tests/test_overlap
// (CANTEEN_OVERLAP_CONSOLIDATIONS and CANTEEN_OVERLAP_WINDOW_MS shape the
// starts: how many consolidations per round, within how many milliseconds.)
// Each run prints its figures.

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

#include "delivered_records.h"
#include "store_fixture.h"

using namespace canteen;
using canteen::storetest::Delivered;
using canteen::storetest::parseDelivered;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;

namespace {

struct RunFigures {
    int records = 0;
    int gathers = 0, gathersFailed = 0;
    int consolidations = 0, consolidationsFailed = 0;
    int waits = 0; // output lines saying a job waited for the other
    int missing = 0, doubled = 0;
    int leftOnTerminals = 0; // records not handed over by the end
    qint64 ms = 0;
    QStringList failures; // first lines of failed jobs' messages
};

class Job {
public:
    Job(const QString& site, const QStringList& args) : args_(args)
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // CANTEEN_OVERLAP_JOB: a copy of canteen-job for a long run by hand
        // (so that rebuilding meanwhile changes nothing under it).
        const QString program = qEnvironmentVariable("CANTEEN_OVERLAP_JOB", QStringLiteral(CANTEEN_JOB_PROGRAM));
        process_.start(program, QStringList{"--site", site} + args);
    }
    // Exit code, or -1 when it did not end within the limit.
    int finish(RunFigures& f, int limitMs)
    {
        if (!process_.waitForFinished(limitMs)) {
            process_.kill();
            process_.waitForFinished();
            f.failures << args_.join(' ') + QStringLiteral(": did not finish");
            return -1;
        }
        const QString out = QString::fromUtf8(process_.readAllStandardOutput());
        const QString err = QString::fromUtf8(process_.readAllStandardError());
        f.waits += static_cast<int>(out.count(QStringLiteral("等待其完成")));
        if (process_.exitCode() != 0)
            f.failures << args_.join(' ') + QStringLiteral(": ") + (err + out).section('\n', 0, 1).trimmed();
        return process_.exitCode();
    }

private:
    QStringList args_;
    QProcess process_;
};

struct Shape {
    int terminals, fill, rounds, consolidations, windowMs;
};

RunFigures runOnce(quint32 seed, const Shape& shape)
{
    const int terminals = shape.terminals, fill = shape.fill, rounds = shape.rounds;
    RunFigures f;
    QElapsedTimer clock;
    clock.start();
    StoreEnv env;
    QList<sim::TerminalConfig> configs;
    QList<int> machines;
    for (int i = 0; i < terminals; ++i) {
        configs << terminal(10002 + i, QStringLiteral("RK730"), 11 + i);
        machines << 10002 + i;
    }
    env.start(configs);
    storetest::addSimulatorCards(env.db());

    QRandomGenerator rng(seed);
    QList<Delivered> all;
    const QString site = env.site.folder();
    for (int round = 0; round < rounds; ++round) {
        QHash<int, int> before;
        QList<sim::FillRequest> requests;
        for (int jh : machines) {
            before[jh] = env.sim.terminal(jh).held.size();
            requests << sim::FillRequest{jh, fill, seed * 1000 + static_cast<quint32>(round * 50 + jh), 7};
        }
        env.sim.fillTerminals(requests);
        for (int jh : machines) {
            const auto held = env.sim.terminal(jh).held;
            for (int r = before[jh]; r < held.size(); ++r)
                if (storetest::isTransaction(held[r].text))
                    all << parseDelivered(held[r].text);
        }
        // A gather of every terminal and the consolidations, at random offsets
        // within the window.
        struct Start {
            int at;
            QStringList args;
        };
        QList<Start> starts;
        const int window = shape.windowMs;
        for (int jh : machines)
            starts << Start{static_cast<int>(rng.bounded(window)), {"gather", "--jh", QString::number(jh)}};
        for (int c = 0; c < shape.consolidations; ++c)
            starts << Start{static_cast<int>(rng.bounded(window)), {"consolidate"}};
        std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.at < b.at; });
        std::vector<std::unique_ptr<Job>> jobs;
        int now = 0;
        for (const Start& s : starts) {
            QThread::msleep(static_cast<unsigned long>(s.at - now));
            now = s.at;
            jobs.push_back(std::make_unique<Job>(site, s.args));
        }
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            const bool consolidation = starts[static_cast<int>(j)].args.first() == QLatin1String("consolidate");
            const int code = jobs[j]->finish(f, 30 * 60 * 1000);
            if (consolidation) {
                ++f.consolidations;
                f.consolidationsFailed += code != 0;
            } else {
                ++f.gathers;
                f.gathersFailed += code != 0;
            }
        }
    }
    // The office's next runs: gathers until the terminals are empty, then a consolidation.
    for (int attempt = 0; attempt < 5; ++attempt) {
        bool empty = true;
        for (int jh : machines)
            empty = empty && env.sim.terminal(jh).held.isEmpty();
        if (empty)
            break;
        Job(site, {"gather"}).finish(f, 30 * 60 * 1000);
    }
    // What a terminal still holds was not handed over: it is not looked for.
    QSet<QString> stillHeld;
    for (int jh : machines) {
        const auto held = env.sim.terminal(jh).held;
        EXPECT_TRUE(held.isEmpty()) << "seed " << seed << " terminal " << jh;
        for (const auto& r : held)
            stillHeld.insert(parseDelivered(r.text).key());
    }
    f.leftOnTerminals = stillHeld.size();
    EXPECT_EQ(Job(site, {"consolidate"}).finish(f, 30 * 60 * 1000), 0) << f.failures.join('\n').toStdString();

    // The simulator's fleet gives every transaction its card's own serial,
    // so no two share the duplicate keys of the store or of step 2.
    const QHash<QString, int> inBill = storetest::terminalRowsInBill(env.db());
    for (const Delivered& d : all) {
        if (stillHeld.contains(d.key()))
            continue;
        const int n = inBill.value(d.key());
        if (n == 0)
            ++f.missing;
        else if (n > 1)
            ++f.doubled;
    }
    f.records = all.size();
    f.ms = clock.elapsed();
    return f;
}

TEST(Overlap, EveryHandedOverRecordIsInTheTransactionTableOnce)
{
    Shape shape;
    shape.terminals = storetest::envSetting("CANTEEN_OVERLAP_TERMINALS", 3);
    shape.fill = storetest::envSetting("CANTEEN_OVERLAP_FILL", 400);
    shape.rounds = storetest::envSetting("CANTEEN_OVERLAP_ROUNDS", 2);
    shape.consolidations = storetest::envSetting("CANTEEN_OVERLAP_CONSOLIDATIONS", 2);
    // Long enough for the consolidations to meet the gathers' merges.
    shape.windowMs = storetest::envSetting("CANTEEN_OVERLAP_WINDOW_MS", 200 + shape.fill / 20);
    const int runs = storetest::envSetting("CANTEEN_OVERLAP_RUNS", 2);
    const quint32 seed = static_cast<quint32>(storetest::envSetting("CANTEEN_OVERLAP_SEED", 1));
    for (int run = 0; run < runs; ++run) {
        const quint32 s = seed + static_cast<quint32>(run);
        const RunFigures f = runOnce(s, shape);
        std::cout << "run " << run + 1 << " seed " << s << ": " << shape.terminals << " terminals x " << shape.fill << " x "
                  << shape.rounds << " rounds, " << shape.consolidations << " consolidations per round in " << shape.windowMs
                  << " ms, " << f.records << " records, " << f.gathers << " gathers (" << f.gathersFailed << " failed), "
                  << f.consolidations << " consolidations (" << f.consolidationsFailed << " failed), " << f.waits << " waits, "
                  << f.leftOnTerminals << " left on terminals, missing " << f.missing << ", doubled " << f.doubled << ", "
                  << f.ms / 1000.0 << " s" << std::endl;
        for (const QString& line : f.failures)
            std::cout << "  " << line.toStdString() << std::endl;
        EXPECT_EQ(f.missing, 0) << "seed " << s;
        EXPECT_EQ(f.doubled, 0) << "seed " << s;
    }
}

// Two gathers of every terminal at once (a scheduled job overlapping the
// window, or two jobs): the second waits for each terminal the first is
// working on, so neither fails the other, and every record the terminals
// held ends up in cyBillRecord once.
TEST(Overlap, TwoGathersOfTheSameTerminalsAtOnceBothSucceed)
{
    StoreEnv env;
    QList<sim::TerminalConfig> configs;
    QList<int> machines;
    for (int i = 0; i < 3; ++i) {
        configs << terminal(10002 + i, QStringLiteral("RK730"), 31 + i);
        machines << 10002 + i;
    }
    env.start(configs);
    const QString site = env.site.folder();
    int expectedRecords = 0;
    for (int round = 0; round < 3; ++round) {
        QList<sim::FillRequest> requests;
        for (int jh : machines)
            requests << sim::FillRequest{jh, 1500, static_cast<quint32>(round * 100 + jh), 7};
        env.sim.fillTerminals(requests);
        for (int jh : machines)
            for (const auto& r : env.sim.terminal(jh).held)
                expectedRecords += r.text.mid(13, 2) != QLatin1String("99"); // unreadable: logged only
        RunFigures f;
        Job first(site, {"gather"});
        Job second(site, {"gather"});
        const int a = first.finish(f, 10 * 60 * 1000);
        const int b = second.finish(f, 10 * 60 * 1000);
        EXPECT_EQ(a, 0) << "round " << round << ": " << f.failures.join('\n').toStdString();
        EXPECT_EQ(b, 0) << "round " << round << ": " << f.failures.join('\n').toStdString();
        for (int jh : machines)
            EXPECT_TRUE(env.sim.terminal(jh).held.isEmpty()) << "round " << round << " terminal " << jh;
    }
    EXPECT_EQ(env.scalar(QStringLiteral("select count(*) from cyBillRecord")), expectedRecords);
    EXPECT_EQ(env.scalar(QStringLiteral("select count(*) from (select nKh, nSerial, strDateTime from cyBillRecord "
                                        "group by nKh, nSerial, strDateTime having count(*) > 1) d")),
              0);
    EXPECT_EQ(env.scalar(QStringLiteral("select count(*) from cyLog where Even like '%号机采集失败%'")), 0);
}

} // namespace
