// Gathering under failures: seeded random schedules of terminal failures
// (refused link, refused operation, dropped link, short delivery, garbled
// records, extra records) and of database failures in the store's
// statements. Terminals are gathered again and again until they are empty;
// then every record they ever held must be in cyBillRecord exactly once,
// and at every release the released records must already be committed
// (seen from a second connection).

#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

#include "domain/terminals/bridge.h"
#include "domain/terminals/gathering.h"
#include "store_fixture.h"

using namespace canteen;
using namespace canteen::domain;
using canteen::storetest::FaultyConnection;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;

namespace {

// Drops the run's texts: a schedule is judged by the terminals and the database alone.
struct NullSink : GatherSink {
    void beginRun(const QString&, const QString&) override {}
    void addLine(const QString&) override {}
    void setOperationText(const QString&) override {}
    void endRun() override {}
};

// The duplicate key of a record, read from its text with the simulator's
// own month-counter decoding.
QString keyOf(const QString& text, const QDate& today)
{
    // Year and month come from the four digits at position 31, decoded against today, so two keys
    // of one record agree only if both were taken with the same today.
    int year = 0, month = 0;
    sim::record::decodeYearMonth(text.mid(31, 2).toInt(), text.mid(33, 2).toInt(), today, year, month);
    // Number conversion drops leading zeros: 0000010001 becomes 10001. The text must match,
    // character for character, the row key that runSchedule builds from nKh, nSerial and
    // strDateTime, and the driver observer splits it at the bars for its query.
    return QStringLiteral("%1|%2|%3-%4-%5 %6:%7")
        .arg(text.mid(3, 10).toLongLong())
        .arg(text.mid(41, 5).toInt())
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(text.mid(35, 2), text.mid(37, 2), text.mid(39, 2));
}

// The forms the simulator's garbage takes of a record.
QStringList garbledForms(const QString& text)
{
    // The bad date overwrites positions 33 to 36, so the day digits read 32; the short form keeps
    // the first 30 characters. The log search compares whole texts and does not know which kind
    // struck, so it needs both, exactly as the simulator makes them.
    QString badDate = text;
    badDate.replace(33, 4, QStringLiteral("1332"));
    return {badDate, text.left(30)};
}

struct Totals {
    int schedules = 0;
    int rounds = 0;
    int records = 0;
    int garbled = 0;
    int unreadable = 0;
    int releases = 0;
    int dbFailures = 0;
    int terminalFaults = 0;
};

// One generator draws the fill sizes, the terminal faults and the statement failures. A seed
// therefore replays the same schedule only while the gather issues the same store statements in
// the same order; one more insert shifts the draws after it.
void runSchedule(quint32 seed, Totals& totals)
{
    StoreEnv env;
    env.start({terminal(10002, "RK730", 11), terminal(10003, "K256", 12), terminal(10004, "RK840", 13)});
    QRandomGenerator rng(seed);
    const QList<int> machines = {10002, 10003, 10004};
    const QDate today = env.clock.now().date();
    QMap<QString, QString> everHeld; // key -> text of every transaction
    QSet<QString> unreadable;        // type-99 records: logged, never stored
    int filled = 0;                  // transactions the terminals were filled with
    // Must run after each fill and before the next gather, since released records vanish from
    // held. Taking a record twice is harmless, as it lands on the same key.
    auto snapshot = [&] {
        for (int jh : machines)
            for (const auto& r : env.sim.terminal(jh).held) {
                if (r.text.mid(13, 2) == QLatin1String("99"))
                    unreadable.insert(r.text);
                else
                    everHeld.insert(keyOf(r.text, today), r.text);
            }
    };
    auto fill = [&](int jh, int count, quint32 fillSeed) {
        env.sim.fillTerminal(jh, count, fillSeed, 7);
        filled += count;
    };
    // Two terminals filled the same way (count and seed), one its own way.
    const int sameWay = 10 + static_cast<int>(rng.bounded(300));
    // Equal count and seed would expose keys that clash between terminals: two records with one
    // key would collapse in everHeld and leave it smaller than filled.
    fill(10002, sameWay, seed * 7);
    fill(10003, sameWay, seed * 7);
    fill(10004, 10 + static_cast<int>(rng.bounded(300)), seed * 7 + 1);
    snapshot();

    // A separate connection sees committed rows only; the gathering connection would also see its
    // own open transaction and prove nothing about the commit.
    auto check = db::openConnection(QStringLiteral("sqlite:") + env.site.databasePath());
    QSet<QString> garbled;
    int releaseProblems = 0;
    // Relies on being called before the driver acts, while the records are still in held. The
    // input starts with machine number and address, and the records up to that address are
    // checked: for "10002,40" those at 40 or below.
    SetDriverCallObserver([&](const QString& op, const char* inText) {
        if (op.compare(QLatin1String("DelDevRecordAddr"), Qt::CaseInsensitive) != 0)
            return;
        const QStringList items = QString::fromLatin1(inText).split(',');
        const int jh = items.value(0).toInt();
        const quint32 address = items.value(1).toUInt();
        ++totals.releases;
        for (const auto& r : env.sim.terminal(jh).held) {
            if (r.address > address)
                continue;
            const QStringList k = keyOf(r.text, today).split('|');
            auto ds = check->query(
                QStringLiteral("select count(*) from cyBillRecord where nKh = ? and nSerial = ? and strDateTime = ?"),
                {std::int64_t(k[0].toLongLong()), k[1].toInt(), k[2]});
            // Exactly one row will do; none, or two, sends the record on to the log search.
            if (ds->valueAt(0, 0).toInt() == 1)
                continue;
            // Unreadable (type 99), or garbled on the way: logged, and released as handled.
            const bool invalid = r.text.mid(13, 2) == QLatin1String("99");
            bool logged = false;
            // An unreadable record may be logged whole or, if a fault hit it too, in a garbled
            // form. A readable one counts as logged only in a garbled form.
            for (const QString& form : (invalid ? QStringList{r.text} : QStringList{}) + garbledForms(r.text))
                if (check->query(QStringLiteral("select id from cyLog where Type = '99' and Even = ?"), {form})->recordCount() >
                    0)
                    logged = true;
            // garbled collects the keys released on the strength of a log entry, which excuses
            // their missing rows in the final counts.
            if (!logged)
                ++releaseProblems;
            else if (!invalid)
                garbled.insert(keyOf(r.text, today));
        }
    });

    FaultyConnection con(env.db());
    int failPercent = 0;
    con.failWhen = [&](const QString& sql) {
        if (failPercent == 0)
            return false;
        const bool storeStatement = sql.isEmpty() || sql.startsWith(QLatin1String("Insert Into [cy_")) ||
                                    sql.startsWith(QLatin1String("insert into cyBillRecord")) ||
                                    sql.startsWith(QLatin1String("drop table [")) ||
                                    (sql.startsWith(QLatin1String("Insert Into cyLog")) &&
                                     (sql.endsWith(QLatin1String("'9')")) || sql.endsWith(QLatin1String("'99')"))));
        // Only store statements draw a number: at 35 percent, draws 0 to 34 fail and 35 to 99
        // pass.
        return storeStatement && static_cast<int>(rng.bounded(100)) < failPercent;
    };

    NullSink sink;
    GatherOptions options;
    options.operatorName = QStringLiteral("采集数据");
    // Eight rounds may fail, then at most ten clean ones drain the terminals; the first clean
    // round that leaves all three empty ends the schedule.
    const int faultRounds = 8;
    int round = 0;
    for (; round < faultRounds + 10; ++round) {
        const bool faulty = round < faultRounds;
        // About half the faulty rounds have no database failures, a quarter fail 10 percent of the
        // store statements and a quarter 35 percent.
        failPercent = faulty && rng.bounded(2) ? (rng.bounded(2) ? 10 : 35) : 0;
        for (int jh : machines) {
            // Drops a fault the last round did not use up, so that the clean rounds start without
            // one. In a faulty round a terminal then gets a new fault in 60 of 100 draws.
            env.sim.clearFaults(jh);
            if (!faulty || rng.bounded(100) < 40)
                continue;
            sim::Fault f;
            f.times = 1;
            switch (rng.bounded(6)) {
            case 0: f.kind = sim::FaultKind::RefuseLink; break;
            case 1:
                f.kind = sim::FaultKind::RefuseOperation;
                f.operation = QStringList({"GetDevRecordCount", "GatherDevRecords", "DelDevRecordAddr"})[rng.bounded(3)];
                break;
            case 2:
                f.kind = sim::FaultKind::DropLink;
                f.operation = rng.bounded(2) ? QStringLiteral("GatherDevRecords") : QStringLiteral("DelDevRecordAddr");
                f.amount = static_cast<int>(rng.bounded(40));
                break;
            case 3:
                f.kind = sim::FaultKind::ShortDelivery;
                f.amount = 1 + static_cast<int>(rng.bounded(5));
                break;
            case 4:
                f.kind = sim::FaultKind::Garbage;
                f.amount = 1 + static_cast<int>(rng.bounded(3));
                f.garbage = rng.bounded(2) ? sim::GarbageKind::BadDate : sim::GarbageKind::Short;
                break;
            default:
                f.kind = sim::FaultKind::ExtraRecords;
                f.amount = 1 + static_cast<int>(rng.bounded(3));
                break;
            }
            env.sim.injectFault(jh, f);
            ++totals.terminalFaults;
        }
        if (faulty && rng.bounded(100) < 30) {
            // New records can arrive while earlier ones still wait in the terminal; snapshot has
            // to note them before the gather can release them.
            fill(machines[rng.bounded(3)], 1 + static_cast<int>(rng.bounded(20)), seed * 31 + round);
            snapshot();
        }
        try {
            RunGather(con, sink, options);
        } catch (const std::exception& e) {
            // Injected failures have to be dealt with inside RunGather: an exception that gets
            // this far fails the test, though the schedule goes on.
            ADD_FAILURE() << "seed " << seed << " round " << round << ": " << e.what();
        }
        if (!faulty) {
            bool empty = true;
            for (int jh : machines)
                empty = empty && env.sim.terminal(jh).held.isEmpty();
            if (empty)
                break;
        }
    }
    // The observer holds this function's locals by reference, so it has to go before they do.
    SetDriverCallObserver({});
    totals.rounds += round + 1;
    totals.dbFailures += con.failures;

    for (int jh : machines)
        EXPECT_TRUE(env.sim.terminal(jh).held.isEmpty()) << "seed " << seed << " terminal " << jh;
    EXPECT_EQ(releaseProblems, 0) << "seed " << seed << ": records released before they were committed";

    // Every record once (a record garbled on its way at most once), and nothing else.
    QMap<QString, int> rows;
    auto ds = env.db().query(QStringLiteral("select nKh, nSerial, strDateTime from cyBillRecord"));
    for (int r = 0; r < ds->recordCount(); ++r)
        ++rows[ds->valueAt(r, 0).toString() + '|' + ds->valueAt(r, 1).toString() + '|' + ds->valueAt(r, 2).toString()];
    int missing = 0, doubled = 0, unknown = 0;
    // A doubled row is an error even for a garbled record; only a missing one is excused.
    for (auto it = everHeld.begin(); it != everHeld.end(); ++it) {
        const int n = rows.value(it.key());
        if (n > 1)
            ++doubled;
        else if (n == 0 && !garbled.contains(it.key()))
            ++missing;
    }
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (!everHeld.contains(it.key()))
            ++unknown;
    EXPECT_EQ(missing, 0) << "seed " << seed;
    EXPECT_EQ(doubled, 0) << "seed " << seed;
    EXPECT_EQ(unknown, 0) << "seed " << seed;
    // Every transaction filled has a key of its own, and each is stored
    // once unless it was garbled on its way.
    EXPECT_EQ(everHeld.size(), filled) << "seed " << seed;
    // With 500 filled and 2 garbled, 498 rows are expected.
    EXPECT_EQ(ds->recordCount(), filled - garbled.size()) << "seed " << seed;
    for (const QString& text : unreadable) {
        bool logged = false;
        for (const QString& form : QStringList{text} + garbledForms(text))
            logged =
                logged ||
                env.db().query(QStringLiteral("select id from cyLog where Type = '99' and Even = ?"), {form})->recordCount() > 0;
        EXPECT_TRUE(logged) << "seed " << seed << ": " << text.toStdString();
    }
    EXPECT_FALSE(env.db().inTransaction());
    totals.records += everHeld.size();
    totals.unreadable += unreadable.size();
    totals.garbled += garbled.size();
    ++totals.schedules;
}

TEST(StoreFaults, EveryRecordOnceAndNothingReleasedBeforeItIsCommitted)
{
    Totals totals;
    for (quint32 seed = 1; seed <= 60; ++seed) {
        runSchedule(seed, totals);
        // Stops at the first failing seed, so that its messages are not buried under those of
        // later schedules.
        if (HasFailure())
            break;
    }
    std::printf("schedules %d, gather rounds %d, transactions %d (garbled on the way %d), unreadable records %d, "
                "releases %d, terminal faults %d, database failures %d\n",
                totals.schedules, totals.rounds, totals.records, totals.garbled, totals.unreadable, totals.releases,
                totals.terminalFaults, totals.dbFailures);
}

} // namespace
