// The meal-order summary window and the anomaly list over December on the
// cached ledgers of the report benchmarks (bench/support/ledger_fill.h):
// each tab as the window runs it (statement, rows into its grid), the
// anomaly list, and each statement the window sends (translated, run raw)
// against the fastest SQLite written by hand for the same rows.
//
//   QT_QPA_PLATFORM=offscreen bench_meal_orders [rows=1000000] [--history=YEARS] [--system]
//
// --system also times the system's own statements (no raw bound), as SQL
// Server runs them: they scan all history, minutes at 10M rows.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <sqlite3.h>

#include "bench/support/ledger_fill.h"
#include "bench/support/raw_database.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "txnledger/meal_order_queries.h"
#include "txnledger/meal_order_window.h"
#include "txnledger/txn_queries.h"

using namespace canteen;

namespace {

// The division is done in double so fractions of a millisecond survive: 1,500,000 ns prints as
// 1.5, where integer division would give 1.
double ms(qint64 ns)
{
    return static_cast<double>(ns) / 1e6;
}

// Best of three: rows and nanoseconds of a statement stepped over every row and column.
std::pair<int, qint64> scan(bench::RawDatabase& raw, const QString& sql)
{
    // A negative value marks that no pass has finished yet, so the first time measured is taken as
    // it is rather than compared.
    qint64 best = -1;
    int rows = 0;
    // Each pass prepares, steps and finalizes the statement anew inside the timed stretch, so
    // SQLite's planning counts in the time. The row count is reset per pass: the result is the
    // count of the last pass, not the sum of three.
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = raw.prepare(sql);
        const int n = sqlite3_column_count(st);
        rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Asking for the byte length makes SQLite load the value and turn numbers into text.
            // Without it large parts of a row could stay unread, and statements that select many
            // columns would look cheaper than they are.
            for (int i = 0; i < n; ++i)
                (void)sqlite3_column_bytes(st, i);
            ++rows;
        }
        sqlite3_finalize(st);
        best = best < 0 ? t.nsecsElapsed() : std::min(best, t.nsecsElapsed());
    }
    return {rows, best};
}

// The meal orders of December by meal day, written by hand: the same raw
// bound and plain SQLite date arithmetic; `select`, `group` and `order`
// complete the statement of each tab.
QString byHand(const QString& select, const QString& inner, const QString& group, const QString& order)
{
    // bc packs a day offset and a meal: bc = 7 gives (7 - 1) / 4 = 1 day after rq and meal 2.
    // Offsets reach 6 days (bc = 28), so rows stored from 25 November can fall on 1 December,
    // hence the raw bound. Division truncates toward zero, so bc from -2 to 28 has offset 0 to 6;
    // the two other branches take the remaining values without a date bound, and the outer WHERE
    // decides on the computed day. Keep the space in "% 4": without it, arg() would take it for a
    // place marker.
    return QStringLiteral("SELECT %1 FROM (SELECT %2, date(rq, ((bc - 1) / 4) || ' days') AS rq, (bc - 1) % 4 AS cc, type "
                          "FROM cyBill WHERE (type IN (11, 12) AND (bc - 1) / 4 BETWEEN 0 AND 6 AND rq >= '2026-11-25' "
                          "AND rq < '2027-01-01') OR (type IN (11, 12) AND bc < -2) OR (type IN (11, 12) AND bc > 28)) a "
                          "WHERE rq BETWEEN '2026-12-01' AND '2026-12-31' GROUP BY %3 "
                          "HAVING sum(CASE WHEN type = 11 THEN 1 ELSE -1 END) > 0 ORDER BY %4")
        .arg(select, inner, group, order);
}

} // namespace

int main(int argc, char** argv)
{
    // This must come before QApplication is constructed, which is when Qt picks its platform
    // plugin. A value the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 1000000, history = 0;
    bool system = false;
    // Whatever is not one of the two options is read as the row count, so the last such argument
    // wins. The 10 skipped characters are the length of "--history=".
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--history=")))
            history = a.mid(10).toInt();
        else if (a == QLatin1String("--system"))
            system = true;
        else
            rows = a.toInt();
    }
    const QString path = bench::LedgerCachePath(QCoreApplication::applicationFilePath(), rows, history);
    // An existing file is used as it stands, so the fill is timed and printed just on the first
    // run for a given path. After a change to the fill the cached file has to be deleted to take
    // effect.
    if (!QFile::exists(path)) {
        QElapsedTimer t;
        t.start();
        bench::FillLedger(path, rows, 3000, history);
        std::printf("fill: %.0f ms\n", ms(t.nsecsElapsed()));
    }
    ui::HeadlessPrompter prompter;
    ui::Prompter::install(&prompter);
    db::SqliteConnection c(path);
    std::printf("cyBill rows: %s (%d a year, %d years before 2026)\n",
                qPrintable(c.query(QStringLiteral("select count(*) from cyBill"))->valueAt(0, 0).toString()), rows, history);
    const QDate start(2026, 12, 1), end(2026, 12, 31);

    // --- the window, tab by tab, and the anomaly list ---------------------------------
    TfrmBccx w;
    // The window works on c and is declared after it, so it is destroyed first, while the
    // connection is still open.
    w.setConnection(&c);
    w.setConditions(QString(), start, end);
    // Indexed by tab number, so the order here must match the window's tabs and not the order in
    // which the loop runs them.
    const char* names[] = {"by terminal", "by person", "by day", "by canteen"};
    QElapsedTimer t;
    // Each tab is run and timed once, unlike the statements further down, which take the best of
    // three.
    for (int tab : {3, 0, 1, 2}) {
        t.start();
        w.runTab(tab);
        std::printf("window tab %-12s %9.1f ms, %d rows\n", names[tab], ms(t.nsecsElapsed()),
                    w.gridOf(tab)->gridModel()->rowCount());
    }
    {
        db::Dataset rsbc;
        t.start();
        txnledger::RunAnomalyList(c, rsbc, QString(), start, end);
        std::printf("anomaly list         %9.1f ms, %d rows\n", ms(t.nsecsElapsed()), rsbc.recordCount());
    }

    // --- statements: sent (translated) against by hand ---------------------------------
    struct Row {
        // `what` labels the printed line, `tsql` goes through the connection's translation before
        // it is run, and `direct` is run as written. The two texts of a row must answer the same
        // question, or the ratio means nothing.
        const char* what;
        QString tsql, direct;
    };
    const QString persons = txnledger::MealPersonCondition(QString());
    const QString days = txnledger::MealDayCondition(start, end);
    // Type 11 counts +1 and type 12 counts -1: three rows of type 11 and one of type 12 in a group
    // give 2.
    const QString meal = QStringLiteral("sum(CASE WHEN type = 11 THEN 1 ELSE -1 END)");
    // The order matters: the --system block below reuses entries 0 (by canteen) and 4 (anomalies)
    // by index. In the person statement the second grouping leaves cc NULL and the third leaves
    // both keys NULL; as SQLite sorts NULL last in descending order, a person's total follows the
    // meals. Work numbers are padded to 11 characters, so '1234' gets seven zeros in front and
    // sorts by value rather than as plain text.
    QVector<Row> statements = {
        {"tab by canteen", txnledger::MealOrderTabStatement(c, txnledger::kByCanteen, start, end, persons),
         byHand(QStringLiteral("rq, (SELECT JGName FROM cyJG WHERE JGBh = a.jg) AS stmc, cc, ") + meal +
                    QStringLiteral(" AS sjcs"),
                QStringLiteral("jg"), QStringLiteral("rq, jg, cc"), QStringLiteral("rq, stmc, cc"))},
        {"tab by terminal", txnledger::MealOrderTabStatement(c, txnledger::kByTerminal, start, end, persons),
         byHand(QStringLiteral("rq, jh, cc, ") + meal +
                    QStringLiteral(" AS sjcs, (SELECT g.JGName FROM cyDevice d LEFT JOIN "
                                   "cyQiYu q ON d.PZNO = q.QYNO LEFT JOIN cyJG g ON "
                                   "q.JGNO = g.JGBh WHERE d.JH = a.jh) AS stmc"),
                QStringLiteral("jh"), QStringLiteral("rq, jh, cc"), QStringLiteral("stmc, rq, jh, cc"))},
        {"tab by day", txnledger::MealOrderTabStatement(c, txnledger::kByDate, start, end, persons),
         byHand(QStringLiteral("rq, cc, (SELECT tcbh FROM cytcsz WHERE id = a.tc) AS tc, ") + meal +
                    QStringLiteral(" AS sjcs, '' AS bmmc, (SELECT tcmc FROM cytcsz WHERE id = a.tc) AS tcmc"),
                QStringLiteral("tc"), QStringLiteral("rq, cc, a.tc"), QStringLiteral("rq, cc, a.tc"))},
        {"tab by person", txnledger::MealOrderTabStatement(c, txnledger::kByPerson, start, end, persons),
         // the rollup as three groupings of the same rows
         QStringLiteral(
             "WITH m AS (SELECT empid, (bc - 1) % 4 AS cc, type FROM cyBill WHERE ((type IN (11, 12) AND "
             "(bc - 1) / 4 BETWEEN 0 AND 6 AND rq >= '2026-11-25' AND rq < '2027-01-01') OR (type IN (11, 12) AND "
             "bc < -2) OR (type IN (11, 12) AND bc > 28)) AND date(rq, ((bc - 1) / 4) || ' days') BETWEEN "
             "'2026-12-01' AND '2026-12-31') "
             "SELECT gh, gh AS wz_gh, cc, cs, (SELECT Name FROM empinfo WHERE Gonghao = b.gh) AS name, "
             "(SELECT d.deptfullname FROM empinfo e LEFT JOIN deptinfo d ON e.DeptID = d.DeptID WHERE e.Gonghao = b.gh) "
             "AS jg_bm FROM (SELECT (SELECT Gonghao FROM empinfo WHERE EmpID = g.empid) AS gh, cc, cs FROM ("
             "SELECT empid, cc, ") +
             meal +
             QStringLiteral(" AS cs FROM m GROUP BY empid, cc HAVING cs > 0 UNION ALL "
                            "SELECT empid, NULL, ") +
             meal +
             QStringLiteral(" AS cs FROM m GROUP BY empid HAVING cs > 0 UNION ALL "
                            "SELECT NULL, NULL, ") +
             meal +
             QStringLiteral(" AS cs FROM m HAVING cs > 0) g) b "
                            "ORDER BY jg_bm, substr('00000000000', 1, abs(11 - length(gh))) || gh, cc DESC")},
        {"anomalies", txnledger::BoundedAnomalyStatement(QString(), start, end).replace(QStringLiteral(" into #cybc"), QString()),
         QStringLiteral(
             "SELECT b.DeptName, b.Gonghao, b.Name, a.rq, a.cc, abs(zcs), CASE WHEN zcs > 0 THEN '未消餐' ELSE '未报餐' "
             "END, zcs FROM (SELECT empid, date(rq, ((bc - 1) / 4) || ' days') AS rq, (bc - 1) % 4 AS cc, "
             "sum(CASE WHEN type = 11 THEN 1 ELSE -1 END) AS zcs FROM cyBill WHERE ((type IN (6, 11, 12) AND "
             "(bc - 1) / 4 BETWEEN 0 AND 6 AND rq >= '2026-11-25' AND rq < '2027-01-01') OR (type IN (6, 11, 12) "
             "AND bc > 28)) AND bc > 0 AND date(rq, ((bc - 1) / 4) || ' days') BETWEEN '2026-12-01' AND "
             "'2026-12-31' GROUP BY 1, 2, 3) a JOIN Empinfoall b ON a.empid = b.EmpID WHERE zcs <> 0 AND "
             "a.empid IN (SELECT empid FROM cyCard WHERE CardLevel < 8) ORDER BY b.DeptNum, b.Gonghao, a.rq, a.cc")},
        {"detail by meal day", txnledger::DetailStatement(6, QString(), start, end, true),
         QStringLiteral(
             "SELECT A.fkyh, A.yhzh, A.gonghao AS gh, A.Name, A.deptname AS bm_name, D.type AS jylx, "
             "(SELECT ClassName FROM cyCardClass WHERE ClassNO = (SELECT CardLevel FROM cyCard WHERE kh = B.kh)) AS klb, B.* "
             "FROM cyBill B LEFT JOIN Empinfoall A ON A.empid = B.empid JOIN cyType D ON D.xh = B.type "
             "WHERE B.kh > 10000 AND ((B.type IN (11, 12) AND (B.bc - 1) / 4 BETWEEN 0 AND 6 AND B.rq >= "
             "'2026-11-25' AND B.rq < '2027-01-01') OR (B.type IN (11, 12) AND B.bc < -2) OR (B.type IN (11, 12) "
             "AND B.bc > 28)) AND datetime(B.rq, ((B.bc - 1) / 4) || ' days') BETWEEN '2026-12-01 00:00:00' AND "
             "'2026-12-31 23:59:59' ORDER BY gh, B.kh, B.lsh")},
    };
    if (system) {
        // This overload takes the meal-day condition instead of a connection and two dates. It is
        // set against the same handwritten text as the bounded form, so both ratios share one
        // yardstick.
        statements.push_back({"system: tab by canteen", txnledger::MealOrderTabStatement(txnledger::kByCanteen, days, persons),
                              statements[0].direct});
        // Taking out " into #cybc" turns the statement into a plain SELECT whose rows can be
        // stepped and counted, instead of one that fills a temporary table.
        statements.push_back(
            {"system: anomalies",
             txnledger::AnomalyStatement(QString(), start, end).replace(QStringLiteral(" into #cybc"), QString()),
             statements[4].direct});
    }
    // A negative cache_size is in KiB, so this is 64 MiB. Both texts of a pair run on this one
    // connection and under the same settings, which leaves the SQL as the difference between them.
    bench::RawDatabase raw(path, "PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY");
    std::printf("\n%-24s %8s %12s %12s %7s\n", "statement", "rows", "sent", "by hand", "ratio");
    for (const Row& s : statements) {
        // The translation is finished before scan() starts its timer, so the time is that of the
        // translated text alone.
        const auto [tRows, tNs] = scan(raw, c.translate(s.tsql));
        const auto [dRows, dNs] = scan(raw, s.direct);
        // The ratio is sent over by hand: 30 ms against 20 ms prints 1.50x. The floor of 1 ns
        // guards the division. A differing row count is printed at the end of the line, as the two
        // times are then not comparable; values are not compared.
        std::printf("%-24s %8d %9.1f ms %9.1f ms %6.2fx%s\n", s.what, tRows, ms(tNs), ms(dNs),
                    static_cast<double>(tNs) / std::max<qint64>(dNs, 1),
                    tRows == dRows ? "" : qPrintable(QStringLiteral("  (by hand: %1 rows)").arg(dRows)));
    }
    // The prompter is a local of main, so the installed pointer is cleared before the object goes
    // away.
    ui::Prompter::install(nullptr);
    return 0;
}
