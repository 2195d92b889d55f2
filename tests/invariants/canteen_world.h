#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>
#include <random>

#include "platform/core/clock.h"
#include "platform/db/connection.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "sim/termsim/termsim.h"
#include "support/test_site.h"

// A small canteen made from a seed: a few departments and canteens, a few
// dozen staff cards issued before the days played, two management cards,
// consumption terminals, a meal-order terminal and a recharge terminal
// played by the simulator. Each day played has card payments at exactly
// midnight and the simulator's fill of the day on every terminal; the
// terminals are then gathered as the administration window gathers them.
namespace canteen::invariants {

struct StaffCard {
    int kh = 0;
    int empid = 0;
    int level = 1;
    int dept = 0; // index into departments
};

struct Terminal {
    int jh = 0;
    QString kind;     // cyDevice.DevType
    QString location; // cyQiYu.QYNO
    int perDay = 0;   // transactions the fill adds per day
};

class CanteenWorld {
public:
    explicit CanteenWorld(quint32 seed);
    ~CanteenWorld();

    // The days played, in order: they run over the end of a month.
    const QVector<QDate>& days() const { return days_; }
    QDate monthEnd() const { return monthEnd_; }

    // Plays one day: the midnight payments, then the terminals' morning
    // and the rest of the day, each filled by the simulator and gathered
    // when it ends (the clock then stands just before the next midnight).
    void playDay(const QDate& day);
    // What a report window does when it opens: the log-replay bookkeeping,
    // the consolidation and the type correction pass.
    void openReports();

    db::Connection& db() { return site_.db(); }
    testsupport::TestSite& site() { return site_; }
    FixedClock& clock() { return clock_; }
    ui::ScriptedPrompter& prompter() { return prompter_; }
    ui::ScriptedModalRunner& runner() { return runner_; }

    const QVector<StaffCard>& cards() const { return cards_; }
    const QVector<Terminal>& terminals() const { return terminals_; }
    QStringList departmentNumbers() const { return departments_; }
    quint32 seed() const { return seed_; }
    // A random subset of the persons as the person tree's filter
    // ("Empid In('3','7')"), never empty.
    QString somePersons();

    // What playing cost: transactions gathered, payments at midnight.
    qint64 gathered() const { return gathered_; }
    int midnightPayments() const { return midnight_; }

private:
    int pick(int lo, int hi); // lo to hi inclusive
    void buildSite();
    void startTerminals();
    void fillAndGather(const QDateTime& until, int part);

    quint32 seed_;
    std::mt19937 rng_;
    testsupport::TestSite site_;
    FixedClock clock_;
    ScopedClock useClock_{clock_};
    ui::ScriptedPrompter prompter_;
    ui::ScopedPrompter usePrompter_{prompter_};
    ui::ScriptedModalRunner runner_;
    ui::ScopedModalRunner useRunner_{runner_};
    sim::TermSim sim_;
    QVector<QDate> days_;
    QDate monthEnd_;
    QStringList departments_;
    QVector<StaffCard> cards_;
    QVector<Terminal> terminals_;
    qint64 gathered_ = 0;
    int midnight_ = 0;
};

} // namespace canteen::invariants
