// Random sequences of blacklist runs, card state changes, paused and failing
// terminals, and terminals whose list a run empties (K models on 19200 and
// 38400 baud lines). After every run, read back from the simulator:
// - every lost or closed card is refused by every terminal the run reached;
// - a card is on a terminal wherever cyBlackCard says it was sent (state 0),
//   so no later run forgets one;
// - a found card is on a terminal only while its removal is pending;
// - a paused or unreachable terminal keeps its pending rows.
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "domain/terminals/blacklist.h"
#include "domain/terminals/bridge.h"
#include "tests/domain/terminals/gathering/recording_sink.h"
#include "tests/domain/terminals/gathering/store_fixture.h"

using namespace canteen;
using namespace canteen::domain;
using canteen::storetest::RecordingSink;
using canteen::storetest::StoreEnv;

namespace {

constexpr int kCards = 10;
constexpr int kFirstCard = 40001;

class BlacklistProperty : public ::testing::TestWithParam<int>, public StoreEnv {
protected:
    struct Pair {
        int state = -1; // -1: no row
    };
    QMap<QPair<int, int>, int> rows() // (kh, jh) -> state
    {
        QMap<QPair<int, int>, int> out;
        auto ds = db().query("select kh, jh, state from cyBlackCard");
        for (int r = 0; r < ds->recordCount(); ++r)
            out[{int(ds->valueAt(r, 0).toInt()), int(ds->valueAt(r, 1).toInt())}] = int(ds->valueAt(r, 2).toInt());
        return out;
    }
    QSet<int> pendingOf(const QMap<QPair<int, int>, int>& all, int jh)
    {
        QSet<int> out;
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (it.key().second == jh && it.value() > 0)
                out.insert(it.key().first);
        return out;
    }
};

TEST_P(BlacklistProperty, LostCardsAreRefusedWhereverARunReached)
{
    QRandomGenerator rng(static_cast<quint32>(GetParam()));
    // Hosts of this program's loopback block, five per seed. Line speeds
    // drawn per seed; the first terminal (first in every full run) is on
    // 19200 for most seeds.
    auto at = [](int n) { return storetest::host(100 + GetParam() * 5 + n); };
    const int speeds[] = {19200, 38400, 0};
    auto speed = [&] { return speeds[rng.bounded(3)]; };
    const QList<sim::TerminalConfig> fleet = {
        {11001, "K741", at(0), rng.bounded(4) ? 19200 : 38400, "餐饮机", ""},
        {11002, "K731", at(1), speed(), "餐饮机", ""},
        {11003, "RK730", at(2), speed(), "餐饮机", ""},
        {11004, "K256", at(3), speed(), "餐饮机", ""},
        {11005, "RK840", at(4), speed(), "餐饮机", ""},
        // A serial line: the port is its baud rate.
        {11006, "K743", QStringLiteral("COM%1").arg(GetParam()), rng.bounded(2) ? 19200 : 38400, "餐饮机", ""}};
    start(fleet);
    // The registry holds a serial line's baud rate as its port.
    db().execute("update cyDevice set Port = ? where JH = 11006", {fleet.last().port});
    QList<int> machines;
    for (const auto& t : fleet)
        machines << t.jh;
    QVector<int> cardState(kCards, 0);
    for (int k = 0; k < kCards; ++k)
        db().execute("insert into cyCard(kh, State) values(?, 0)", {kFirstCard + k});

    const QList<sim::Fault> faults = {
        {sim::FaultKind::RefuseLink, {}, 0, sim::GarbageKind::BadDate, 1},
        {sim::FaultKind::RefuseOperation, "AddDevBlackCard", 0, sim::GarbageKind::BadDate, 1},
        {sim::FaultKind::RefuseOperation, "DelDevBlackCard", 0, sim::GarbageKind::BadDate, 1},
        {sim::FaultKind::RefuseOperation, "EmptyDevBlack", 0, sim::GarbageKind::BadDate, 1},
        {sim::FaultKind::DropLink, "EmptyDevBlack", 0, sim::GarbageKind::BadDate, 1},
        {sim::FaultKind::DropLink, "AddDevBlackCard", 0, sim::GarbageKind::BadDate, 1},
    };
    int runs = 0;
    for (int step = 0; step < 40; ++step) {
        const int what = rng.bounded(10);
        if (what < 3) { // a card is lost or closed
            const int k = rng.bounded(kCards);
            cardState[k] = rng.bounded(2) ? 1 : 3;
            db().execute("update cyCard set State = ? where kh = ?", {cardState[k], kFirstCard + k});
        } else if (what < 5) { // a card is found again: its pairs are marked for removal
            const int k = rng.bounded(kCards);
            cardState[k] = 0;
            db().execute("update cyCard set State = 0 where kh = ?", {kFirstCard + k});
            db().execute("update cyBlackCard set state = 2 where kh = ? and state in (0, 1)", {kFirstCard + k});
        } else if (what < 6) { // a terminal is paused or resumed
            const int jh = machines[rng.bounded(machines.size())];
            db().execute("update cyDevice set PauseUse = 1 - PauseUse where JH = ?", {jh});
            continue;
        }
        // Faults for this run, then the run: all terminals or one.
        for (int jh : machines)
            if (rng.bounded(4) == 0)
                sim.injectFault(jh, faults[rng.bounded(faults.size())]);
        const auto before = rows();
        QSet<int> paused;
        for (const QString& jh : column("select JH from cyDevice where PauseUse <> 0"))
            paused.insert(jh.toInt());
        TerminalRunOptions options;
        options.operatorName = QStringLiteral("测试");
        if (rng.bounded(3) == 0)
            options.machine = machines[rng.bounded(machines.size())];
        RecordingSink sink;
        RunBlacklist(db(), sink, options);
        ++runs;
        for (int jh : machines)
            sim.clearFaults(jh);

        const auto after = rows();
        for (const auto& t : fleet) {
            const int jh = t.jh;
            const bool inRun = options.machine == 0 || options.machine == jh;
            const bool reached = sink.lines.contains(QStringLiteral("%1[%2]同步黑名单成功！").arg(t.ip).arg(jh));
            const bool unreachable = sink.lines.contains(QStringLiteral("%1[%2]通讯失败！").arg(t.ip).arg(jh));
            const QSet<qint64> held = sim.terminal(jh).blacklist;
            SCOPED_TRACE(QStringLiteral("seed %1 step %2 terminal %3 machine %4")
                             .arg(GetParam())
                             .arg(step)
                             .arg(jh)
                             .arg(options.machine)
                             .toStdString());
            EXPECT_FALSE(reached && (paused.contains(jh) || !inRun));
            for (int k = 0; k < kCards; ++k) {
                const int kh = kFirstCard + k;
                const int state = after.value({kh, jh}, -1);
                if (cardState[k] != 0) {
                    if (reached) {
                        EXPECT_TRUE(held.contains(kh)) << "lost card " << kh << " works on a reached terminal";
                    }
                    // Not on the terminal: still to be sent.
                    if (!held.contains(kh)) {
                        EXPECT_EQ(state, 1) << "lost card " << kh << " neither on the terminal nor pending";
                    }
                } else if (held.contains(kh)) {
                    EXPECT_EQ(state, 2) << "found card " << kh << " on the terminal without a pending removal";
                }
                if (state == 0) {
                    EXPECT_TRUE(held.contains(kh)) << "card " << kh << " counted as sent but not on the terminal";
                }
            }
            if (inRun && (paused.contains(jh) || unreachable)) {
                EXPECT_TRUE(pendingOf(before, jh).subtract(pendingOf(after, jh)).isEmpty())
                    << "a terminal that was not reached lost pending rows";
            }
        }
        if (HasFailure())
            break;
    }
    EXPECT_GE(runs, 10);
    EXPECT_GT(sim.terminal(11006).emptyBlackCount, 0) << "the serial line's list was never emptied";
    EXPECT_FALSE(DriverLibraryLoaded());
}

INSTANTIATE_TEST_SUITE_P(Seeds, BlacklistProperty, ::testing::Range(1, 9));

} // namespace
