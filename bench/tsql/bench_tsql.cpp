// bench_tsql [rows]: fills cyBill with `rows` transactions (default
// 1,000,000), then times translated T-SQL statements against the SQLite a
// developer would write by hand for the same storage, and the cost of
// translating a statement cold and from the cache.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "platform/db/sqlite/sqlite_functions.h"
#include "schema/schema.h"

using namespace canteen::db;

namespace {

// Returns the shortest run in milliseconds. f is executed `runs` times with all its side effects,
// so callers that change data or need a cold cache pass 1. With `runs` at 0 the start value 1e18
// would come back.
double bestOf(int runs, const std::function<void()>& f)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Ends the process with status 1 on an SQL error, since the timings that follow depend on the data
// this statement leaves behind.
void rawExec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n%s\n", err, sql);
        std::exit(1);
    }
}

// Runs a hand-written statement and walks its rows.
int rawRun(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    // The temporary UTF-8 buffer only has to live through this call, because SQLite keeps its own
    // copy of the statement text.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n%s\n", sqlite3_errmsg(db), qPrintable(sql));
        std::exit(1);
    }
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Touches each column without converting it, so the time measured is that of SQLite
        // producing the rows, not of building Qt values.
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            (void)sqlite3_column_value(st, i);
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

// Translation cost over the corpus of the system's statements: each file
// on a new database, each batch translated once (cold), again (cached), then
// run so that later batches see the tables it makes.
void corpusTranslationCost()
{
    const QDir corpus(QStringLiteral(CANTEEN_SOURCE_DIR "/tests/corpus"));
    double coldNs = 0, cachedNs = 0;
    int statements = 0, failed = 0;
    // Sorted by name, so the files are handled in the same order on each run.
    for (const QString& file : corpus.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(corpus.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Declared before conn and therefore destroyed after it: the connection is gone when the
        // directory is removed.
        QTemporaryDir dir;
        SqliteConnection conn(dir.filePath("corpus.db"));
        canteen::schema::createDatabase(conn);
        for (const QString& batch : canteen::schema::splitBatches(QString::fromUtf8(f.readAll()))) {
            // Caught per batch, so one failure doesn't stop the rest of the file. If the first
            // translate throws, the batch adds neither time nor count; if only execute throws, it
            // is already in `statements` with its times and counts in `failed` as well.
            try {
                QElapsedTimer t;
                t.start();
                conn.translate(batch);
                coldNs += t.nsecsElapsed();
                // A cached translation is short, so 20 of them are timed together and their mean
                // is added.
                constexpr int repeats = 20;
                t.restart();
                for (int i = 0; i < repeats; ++i)
                    conn.translate(batch);
                cachedNs += t.nsecsElapsed() / double(repeats);
                ++statements;
                conn.execute(batch);
            } catch (const DbError&) {
                ++failed; // a batch that needs rows the empty database lacks
            }
        }
    }
    // The sums are in nanoseconds: 5,000,000 ns over 100 statements prints as 50.0 us. The
    // conditionals avoid dividing by zero when nothing was translated.
    std::printf("corpus translation: %d statements, cold %.1f us, cached %.2f us per statement (%d did not run)\n", statements,
                statements ? coldNs / 1000 / statements : 0.0, statements ? cachedNs / 1000 / statements : 0.0, failed);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    corpusTranslationCost();
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.db");
    SqliteConnection conn(path);
    canteen::schema::createDatabase(conn);
    // The condition 1 = 0 selects nothing, so cyCanCi keeps the rows createDatabase left in it.
    conn.execute("insert into cyCanCi(XH, CCName, BeginTime, EndTime) select 'C901', 'x', '23:00', '23:30' where 1 = 0");

    // A second handle on the same file, used to run SQL without going through SqliteConnection.
    // SQLite functions belong to one connection, so they are registered here too; translated
    // statements that call them could not be prepared on this handle otherwise.
    sqlite3* raw = nullptr;
    sqlite3_open(path.toUtf8().constData(), &raw);
    canteen::db::sqlitefn::registerAll(raw);
    {
        QElapsedTimer t;
        t.start();
        rawExec(raw, "BEGIN");
        sqlite3_stmt* ins = nullptr;
        // Compiled once and reused for each row; the nine parameters are bound by position in the
        // column order, skipping the columns given as literals.
        sqlite3_prepare_v2(raw,
                           "INSERT INTO cyBill(empid, kh, type, rq, je, ye, czy, jh, lsh, bc, cc, wz, jg) "
                           "VALUES (?, ?, ?, ?, ?, ?, '0', ?, ?, ?, '', '', '')",
                           -1, &ins, nullptr);
        // The fixed seed makes each run with the same row count produce the same data, which keeps
        // timings comparable.
        QRandomGenerator rnd(7);
        // Repeats act as weights: type 6 fills four of ten slots, about 40 % of the rows, and the
        // other six types about 10 % each.
        const int types[] = {6, 6, 6, 6, 7, 2, 5, 11, 12, 8};
        for (int i = 0; i < rows; ++i) {
            const int emp = 1 + rnd.bounded(2000);
            const int type = types[rnd.bounded(10)];
            // Offsets 0 to 364 cover 2026-01-01 to 2026-12-31. The time below is in whole seconds,
            // at most 86,399,000 ms, so it stays within the day and within an int.
            const int day = rnd.bounded(365);
            const int ms = rnd.bounded(86400) * 1000;
            const QDateTime when = QDateTime(QDate(2026, 1, 1).addDays(day), QTime(0, 0).addMSecs(ms));
            const QByteArray rq = formatStorageDateTime(when).toUtf8();
            sqlite3_bind_int(ins, 1, emp);
            sqlite3_bind_int(ins, 2, 10000 + emp);
            sqlite3_bind_int(ins, 3, type);
            // SQLITE_TRANSIENT makes SQLite copy the text; rq is destroyed at the end of this pass
            // while the binding outlives it.
            sqlite3_bind_text(ins, 4, rq.constData(), rq.size(), SQLITE_TRANSIENT);
            // Type 6 is stored negative and the others positive, with amounts from 0.50 to 20.49.
            // The rollup case negates its sum for this reason.
            sqlite3_bind_double(ins, 5, (type == 6 ? -1 : 1) * (50 + rnd.bounded(2000)) / 100.0);
            sqlite3_bind_double(ins, 6, rnd.bounded(100000) / 100.0);
            sqlite3_bind_int(ins, 7, 10001 + rnd.bounded(20));
            // lsh is the loop counter, so it is unique and the max(lsh) per card in the last case
            // picks exactly one row.
            sqlite3_bind_int(ins, 8, i);
            sqlite3_bind_int(ins, 9, type == 11 || type == 12 ? 1 + rnd.bounded(8) : 0);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        rawExec(raw, "COMMIT");
        // Run after the fill so that the planner's statistics describe the real rows. It is
        // included in the printed fill time.
        rawExec(raw, "ANALYZE");
        std::printf("filled cyBill with %d rows in %.0f ms\n", rows, t.nsecsElapsed() / 1e6);
    }

    // A T-SQL statement and its hand-written SQLite counterpart. Both have to return the same rows
    // for the ratio to mean anything; the row counts printed with each case help to check that.
    struct Case {
        const char* name;
        QString tsql;
        QString sqlite;
    };
    const QString range = "rq between '2026-06-01 00:00:00' and '2026-06-30 23:59:59'";
    // rq is compared as text here, so the bounds carry milliseconds. A stored "2026-06-30
    // 23:59:59.000" sorts after the shorter "2026-06-30 23:59:59" and would drop out without them.
    const QString rawRange = "rq BETWEEN '2026-06-01 00:00:00.000' AND '2026-06-30 23:59:59.000'";
    // The fill leaves cc empty, so the meal-period case returns a single row with count 0. In the
    // rollup, n persons then give n detail rows, n subtotals and one grand total; g0 and g1 flag
    // the totals so that they sort after their details, and the HAVING drops the grand total when
    // no row matches.
    const std::vector<Case> cases = {
        {"detail of a month", "select * from cybill where type in (6,7) and " + range + " order by rq",
         "SELECT * FROM cyBill WHERE type IN (6,7) AND " + rawRange + " ORDER BY rq"},
        {"sum per card in a month",
         "select kh, sum(je) as xf from cybill where type in (6,7,11,12) and " + range + " group by kh order by kh",
         "SELECT kh, sum(je) AS xf FROM cyBill WHERE type IN (6,7,11,12) AND " + rawRange + " GROUP BY kh ORDER BY kh"},
        {"meal-period text filter", "select count(*), sum(je) from cybill where cc = 'C002' and " + range,
         "SELECT count(*), sum(je) FROM cyBill WHERE cc = 'C002' AND " + rawRange},
        {"rollup by person and period",
         "select empid, cc, -sum(je) as je, count(*) as cs from cyBill where type in (6,7) and " + range +
             " group by empid, cc with rollup",
         "SELECT empid, cc, je, cs FROM (SELECT empid, cc, -sum(je) AS je, count(*) AS cs, 0 AS g0, empid AS k0, 0 AS g1, cc AS "
         "k1 "
         "FROM cyBill WHERE type IN (6,7) AND " +
             rawRange +
             " GROUP BY empid, cc "
             "UNION ALL SELECT empid, NULL, -sum(je), count(*), 0, empid, 1, NULL FROM cyBill WHERE type IN (6,7) AND " +
             rawRange +
             " GROUP BY empid "
             "UNION ALL SELECT NULL, NULL, -sum(je), count(*), 1, NULL, 1, NULL FROM cyBill WHERE type IN (6,7) AND " +
             rawRange + " HAVING count(*) > 0) ORDER BY g0, k0, g1, k1"},
        {"balance at the end of a range",
         "select kh,ye as qmye from cybill a where exists (select * from  (select kh, max(lsh) as lsh from cybill where kh > "
         "10000 "
         "and type > 0 and rq < '2026-03-01' group by kh) b  where a.kh=b.kh and a.lsh=b.lsh ) and a.rq < '2026-03-01' order by "
         "empid,kh",
         "SELECT kh, ye AS qmye FROM cyBill a WHERE EXISTS (SELECT * FROM (SELECT kh, max(lsh) AS lsh FROM cyBill WHERE kh > "
         "10000 "
         "AND type > 0 AND rq < '2026-03-01 00:00:00.000' GROUP BY kh) b WHERE a.kh = b.kh AND a.lsh = b.lsh) "
         "AND a.rq < '2026-03-01 00:00:00.000' ORDER BY empid, kh"},
    };
    std::printf("%-34s %10s %10s %7s %12s\n", "statement", "translated", "by hand", "ratio", "query() ms");
    for (const Case& c : cases) {
        int a = 0, b = 0, q = 0;
        // Translated outside the timers and run on the same raw handle as the manual SQL, so tt /
        // ts compares only the two SQL texts. The third timing takes the full path through
        // conn.query().
        const QString translated = conn.translate(c.tsql);
        const double tt = bestOf(3, [&] { a = rawRun(raw, translated); });
        const double ts = bestOf(3, [&] { b = rawRun(raw, c.sqlite); });
        const double tq = bestOf(3, [&] { q = conn.query(c.tsql)->recordCount(); });
        std::printf("%-34s %10.1f %10.1f %7.2f %12.1f   (%d / %d / %d rows)\n", c.name, tt, ts, tt / ts, tq, a, b, q);
    }
    // row-changing statements: each on a fresh copy of the column it changes
    {
        // Timed once, because the second statement only touches rows whose cc is empty and would
        // depend on what an earlier run left. Both sides first clear cc, so they start alike.
        const double tt = bestOf(1, [&] {
            conn.execute("update cybill set cc = '' where type in (6,7)");
            conn.execute("Update cyBill Set CC = xh From cyBill A left Join cyCanCi B on convert(char(5), rq, 108)  between "
                         "B.BeginTime and Endtime where Len(A.CC) = 0 and A.type in(6,7) and (not B.XH is NUll)");
        });
        const double ts = bestOf(1, [&] {
            // substr(rq, 12, 5) cuts the same HH:MM as convert style 108: "2026-06-01
            // 12:30:00.000" gives "12:30".
            rawExec(raw, "UPDATE cyBill SET cc = '' WHERE type IN (6,7)");
            rawExec(raw,
                    "UPDATE cyBill SET cc = B.XH FROM cyCanCi B WHERE substr(cyBill.rq, 12, 5) BETWEEN B.BeginTime AND B.EndTime "
                    "AND length(rtrim(cyBill.cc, ' ')) = 0 AND cyBill.type IN (6,7)");
        });
        std::printf("%-34s %12.1f %12.1f %7.2f\n", "meal period of consumptions", tt, ts, tt / ts);
    }

    {
        const double tt = bestOf(1, [&] {
            conn.execute(
                "insert into cybill(empid, kh, type, rq, je, ye, czy, cc) select empid, kh, 99, rq + 1, je * 1, ye, czy, cc "
                "from cybill where type = 6");
        });
        // The fill never uses type 99, so this removes exactly the copies just inserted, and the
        // manual insert starts from the same rows as the translated one.
        rawExec(raw, "DELETE FROM cyBill WHERE type = 99");
        const double ts = bestOf(1, [&] {
            rawExec(raw, "INSERT INTO cyBill(empid, kh, type, rq, je, ye, czy, cc) SELECT empid, kh, 99, "
                         "strftime('%Y-%m-%d %H:%M:%f', rq, '+1 day'), round(je * 1, 2), ye, czy, cc FROM cyBill WHERE type = 6");
        });
        rawExec(raw, "DELETE FROM cyBill WHERE type = 99");
        std::printf("%-34s %10.1f %10.1f %7.2f\n", "insert … select with conversions", tt, ts, tt / ts);
        const double ti = bestOf(
            1, [&] { conn.execute("select kh, sum(je) as je, max(rq) as rq into #k from cybill where type = 6 group by kh"); });
        // Only one run is possible, as a second CREATE of k on this handle would fail. The temp
        // table is private to the raw connection.
        const double tr = bestOf(1, [&] {
            rawExec(raw, "CREATE TEMP TABLE k AS SELECT kh, sum(je) AS je, max(rq) AS rq FROM cyBill WHERE type = 6 GROUP BY kh");
        });
        std::printf("%-34s %10.1f %10.1f %7.2f\n", "select … into #temp", ti, tr, ti / tr);
    }

    // translation cost: distinct texts (cold) and one repeated text (cached)
    const int n = 2000;
    // jh = i makes each of the 2,000 texts different, so none is found in the cache. A second run
    // could meet texts already translated, hence one run.
    const double cold = bestOf(1, [&] {
        for (int i = 0; i < n; ++i)
            conn.translate(
                QStringLiteral(
                    "select kh, sum(je) as xf from cybill where type in (6,7,11,12) and jh = %1 and %2 group by kh order by kh")
                    .arg(i)
                    .arg(range));
    });
    const QString same =
        "select kh, sum(je) as xf from cybill where type in (6,7,11,12) and jh = 1 and " + range + " group by kh order by kh";
    // Puts the text in the cache before the timer starts, so that even the first timed call is a
    // repeat.
    conn.translate(same);
    const double cached = bestOf(3, [&] {
        for (int i = 0; i < n; ++i)
            conn.translate(same);
    });
    // Milliseconds for n calls become microseconds per call: 10 ms over 2,000 calls is 5 us.
    std::printf("translation: cold %.1f us, cached %.2f us per statement\n", cold * 1000 / n, cached * 1000 / n);
    // a small statement end to end: translation, schema check, run, dataset
    const double small = bestOf(3, [&] {
        for (int i = 0; i < n; ++i)
            conn.query("select kh, je from cybill where id = 17");
    });
    // rawRun prepares and finalizes on each call, so this figure includes SQLite compiling the
    // statement every time.
    const double smallRaw = bestOf(3, [&] {
        for (int i = 0; i < n; ++i)
            rawRun(raw, "SELECT kh, je FROM cyBill WHERE id = 17");
    });
    std::printf("one-row query: %.1f us through query(), %.1f us by hand (prepared each time)\n", small * 1000 / n,
                smallRaw * 1000 / n);
    // SQLite refuses to close a handle with open statements; the insert and those of rawRun have
    // been finalized by now.
    sqlite3_close(raw);
    return 0;
}
