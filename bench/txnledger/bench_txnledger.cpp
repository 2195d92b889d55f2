// The transaction detail window on a year of transactions (a million cyBill
// rows of 3,000 staff by default):
//   - opening: the opening steps with nothing new to consolidate, tree filled;
//   - the detail of one month for all staff and for 500 checked persons:
//     time to the first rows shown and to the last row;
//   - the summaries of December (all staff) built as "汇总" and
//     "报餐汇总" build them, each timed from its statements to its rows;
//   - each statement of the window translated (T-SQL → SQLite text run raw)
//     against the same statement written by hand in SQLite, both stepped
//     over every row with every column read.
//
//   QT_QPA_PLATFORM=offscreen bench_txnledger [rows=1000000] [staff=3000] [--history=YEARS] [--keep=FILE] [--fill-only]
//
// The database is built once into build/bench-cache (ledger_<rows>[_h<years>].db)
// and reused; --keep=FILE names another file. --history=2 puts two years of
// as many rows before 2026 (3M a year: 9M rows whose 2026 is the 3M one's).

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sqlite3.h>

#include "bench/support/ledger_fill.h"
#include "bench/support/raw_database.h"
#include "bench/support/window_clock.h"
#include "common/reports/busy_run.h"
#include "common/tree.h"
#include "domain/ledger/consolidation.h"
#include "domain/ledger/record_store.h"
#include "domain/ledger/report_steps.h"
#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/core/host_environment.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "schema/schema.h"
#include "txnledger/main_window.h"
#include "txnledger/meal_order_queries.h"
#include "txnledger/txn_queries.h"
#include "txnledger/txn_summaries.h"

using namespace canteen;

namespace {

// Fractions are kept, which the short statements at the end need: 250,000 ns gives 0.25.
double ms(qint64 ns)
{
    return static_cast<double>(ns) / 1e6;
}

// The file as SQLite sees it.
class Raw : public bench::RawDatabase {
public:
    // WAL lets this connection read while the main one has the same file open. The cache is 64
    // MiB, as a negative cache_size is in KiB, and sorts spill to memory rather than to a file.
    explicit Raw(const QString& path)
        : RawDatabase(path, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; "
                            "PRAGMA cache_size=-65536")
    {}
    // Steps a query over all rows reading every column as text; rows and nanoseconds (best of `runs`).
    std::pair<int, qint64> scan(const QString& sql, int runs = 3)
    {
        // Negative means no pass has finished yet; the first time replaces it whatever its size.
        qint64 best = -1;
        int rows = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            // Preparing inside the loop puts SQLite's planning into each pass, which weighs most
            // on statements that find a single row.
            sqlite3_stmt* st = prepare(sql);
            const int n = sqlite3_column_count(st);
            // Reset for each pass, so the count returned is that of the last pass and not a total
            // over `runs`.
            rows = 0;
            std::size_t bytes = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                // The length call makes SQLite fetch the value and format numbers as text, so wide
                // rows pay their full cost. The sum merely gives the results a use.
                for (int i = 0; i < n; ++i)
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, i));
                ++rows;
            }
            sqlite3_finalize(st);
            // Read after the finalize, so closing the statement belongs to the time as well.
            const qint64 ns = t.nsecsElapsed();
            if (best < 0 || ns < best)
                best = ns;
            (void)bytes;
        }
        return {rows, best};
    }
};

// Milliseconds are written out so that the text compares correctly, character by character, with
// the other timestamps in this form.
QString stamp(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// One line of the closing table: `tsql` is sent through the connection and also run translated,
// `direct` is run as written. Both must select the same rows for the ratio to hold.
struct Row {
    QString what;
    QString tsql;
    QString direct;
};

} // namespace

// The order of the stages matters. A temporary site, a clock, a prompter and a modal runner are
// set up first, then the database is built if missing. The opening steps are timed alone and then
// as the window runs them; the same window next serves the queries and summaries, and the persons
// checked in its tree supply the filter for the statement table. --fill-only and BENCH_SHOW_SQL
// leave early, before anything is timed against the window.
int main(int argc, char** argv)
{
    // QApplication chooses its platform plugin when constructed, so the default has to be in the
    // environment before that. A platform named by the caller is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 1000000;
    int staff = 3000;
    QString keep;
    int history = 0;
    bool fillOnly = false;
    // Counts arguments that are not options: the first is the rows, a later one the staff.
    // "3000000 --history=2 5000" therefore means 3,000,000 rows and 5,000 staff, as options may
    // stand in between.
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--keep=")))
            keep = a.mid(7);
        else if (a == QLatin1String("--fill-only"))
            fillOnly = true;
        else if (a.startsWith(QLatin1String("--history=")))
            history = a.mid(10).toInt();
        else if (positional++ == 0)
            rows = a.toInt();
        else
            staff = a.toInt();
    }
    // The folder and all in it are deleted when main returns, so each run starts from a fresh
    // configuration. The path gets a trailing slash because file names are appended to it
    // directly.
    QTemporaryDir dir;
    const QString site = dir.path() + QLatin1Char('/');
    HostEnvironment::setHostFolder(site);
    HostEnvironment::setTempFolder(site + QStringLiteral("tmp"));
    QDir().mkpath(site + QStringLiteral("tmp"));
    // The configuration is written and closed before the first connection or window exists, so
    // what reads it later finds the whole file.
    QFile cfg(site + QStringLiteral("Config.ini"));
    cfg.open(QIODevice::WriteOnly);
    cfg.write("[Config]\r\nDB_type=1\r\nLanguage=1\r\n[cy_para]\r\nLastLogID=0\r\n");
    cfg.close();
    // With --keep the path no longer depends on rows or history; those two then matter just when
    // the named file has yet to be built.
    const QString path = keep.isEmpty() ? bench::LedgerCachePath(QCoreApplication::applicationFilePath(), rows, history) : keep;
    // The clock moves with real time, as on the desk, so the window paces
    // its pumps and repaints as it would there.
    bench::MovingClock clock(QDateTime(QDate(2026, 12, 31), QTime(10, 0)));
    // Declared after the clock it installs, so it is undone first and the clock is not destroyed
    // while in use. The starting moment is the morning of 31 December 2026, the last day of the
    // month queried below.
    ScopedClock useClock(clock);
    ui::HeadlessPrompter prompter;
    ui::Prompter::install(&prompter);
    // The results windows of the summaries are shown, painted and closed.
    ui::HeadlessModalRunner windows;
    ui::ScopedModalRunner useWindows(windows);
    domain::SetStoreVariant(domain::StoreVariant::Report);

    QElapsedTimer t;
    // The first consolidation and type correction belong to the setup: they have the whole fill to
    // work through. Doing them here leaves the timed opening further down with nothing new to do,
    // on a first run as on later ones.
    if (!QFile::exists(path)) {
        t.start();
        bench::FillLedger(path, rows, staff, history);
        std::printf("fill: %d cyBill rows a year of %d staff, %d years before: %.0f ms\n", rows, staff, history,
                    ms(t.nsecsElapsed()));
        // This connection lives in the block alone and is closed before the one used for the
        // measurements is opened.
        db::SqliteConnection c(path);
        t.restart();
        domain::ConsolidationReport report;
        domain::ConsolidateTransactions(c, &report);
        std::printf("setup: first consolidation %.0f ms (%s)\n", ms(t.nsecsElapsed()),
                    report.ok() ? "ok" : qPrintable(report.message));
        t.restart();
        domain::TypeCorrectionPass(c);
        std::printf("setup: first type correction pass %.0f ms\n", ms(t.nsecsElapsed()));
    }
    if (fillOnly)
        return 0;
    db::SqliteConnection c(path);
    // A separate mode: it prints the text and the plan of three statements and ends without timing
    // anything.
    if (qEnvironmentVariableIsSet("BENCH_SHOW_SQL")) {
        // The translations of the long statements, and how SQLite plans them.
        Raw raw(path);
        for (const QString& tsql : {txnledger::DetailStatement(0, QString(), QDate(2026, 12, 1), QDate(2026, 12, 31), true),
                                    txnledger::DetailStatement(6, QString(), QDate(2026, 12, 1), QDate(2026, 12, 31)),
                                    QString::fromUtf8(domain::report_sql::kUncheckedCorrections)}) {
            const QString sql = c.translate(tsql);
            std::printf("\n%s\n", qPrintable(sql));
            sqlite3_stmt* st = raw.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            // Column 3 of EXPLAIN QUERY PLAN is the readable description of a plan step; the
            // columns before it are numbers that link the steps into a tree.
            while (sqlite3_step(st) == SQLITE_ROW)
                std::printf("  %s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
            sqlite3_finalize(st);
        }
        return 0;
    }
    std::printf("cyBill rows: %lld\n",
                static_cast<long long>(c.query(QStringLiteral("select count(*) from cyBill"))->value(0).toInt()));

    // --- opening, step by step and as the window runs it -----------------------
    {
        // Run before the window exists, so each step has a figure of its own. The window then
        // repeats the work on the same connection, with data these steps have already read.
        t.start();
        const auto replay = domain::LogReplayBookkeeping(c, domain::ConfigPath());
        std::printf("open: LogReplayBookkeeping            %8.1f ms (%d replayed)\n", ms(t.nsecsElapsed()), replay.replayed);
        ui::CheckTree tree;
        t.restart();
        common::FillStaffTree(tree, c, QStringLiteral("0,1"));
        std::printf("open: FillPersonTree                  %8.1f ms (%d nodes)\n", ms(t.nsecsElapsed()), tree.nodeCount());
        t.restart();
        domain::ConsolidationReport report;
        domain::ConsolidateTransactions(c, &report);
        std::printf("open: ConsolidateTransactions         %8.1f ms (%s)\n", ms(t.nsecsElapsed()),
                    report.ok() ? "ok" : qPrintable(report.message));
        // Steps under 5 ms are left out, so the lines shown need not add up to the total above
        // them.
        for (const auto& s : report.steps)
            if (s.milliseconds >= 5)
                std::printf("        step %2d %-40s %6lld ms, %lld rows\n", s.number, qPrintable(s.name),
                            static_cast<long long>(s.milliseconds), static_cast<long long>(s.rows));
        t.restart();
        const auto pass = domain::TypeCorrectionPass(c);
        std::printf("open: TypeCorrectionPass              %8.1f ms (%d examined)\n", ms(t.nsecsElapsed()), pass.examined);
    }
    // Declared after c, so the window goes first and the connection outlives it. The connection
    // must be attached before show(), since showing starts the steps that use it.
    Tfrm_TxnLedger w;
    w.attachConnection(&c);
    w.resize(1280, 800);
    bench::EventGaps gaps;
    t.start();
    gaps.start();
    w.show(); // the opening steps run as the window is shown
    // Handles the events that showing the window has queued, so their work falls within the
    // measured time.
    QCoreApplication::processEvents();
    std::printf("open: window shown, opening steps run %8.1f ms, longest stretch without events %lld ms\n", ms(t.nsecsElapsed()),
                static_cast<long long>(gaps.stop()));

    // --- the detail of December ------------------------------------------------
    w.setDateRange(QDate(2026, 12, 1), QDate(2026, 12, 31));
    // Negative means that no rows of the current query have arrived. The two handlers below write
    // it and the query lambda resets it; all of them share the timer t.
    qint64 firstRows = -1;
    // Without a sort, pages are appended, and the one starting at row 0 is the first shown. Later
    // pages start higher and are ignored.
    QObject::connect(&w.Rep, &db::Dataset::rowsAppended, &w, [&](int first, int) {
        if (first == 0)
            firstRows = t.nsecsElapsed();
    });
    // With a sort in force rows arrive by merging and carry no starting row, so the first merge
    // after a reset is the one that counts.
    QObject::connect(&w.Rep, &db::Dataset::rowsMerged, &w, [&](const std::vector<int>&) {
        if (firstRows < 0)
            firstRows = t.nsecsElapsed();
    });
    // The window's query to its last row in the grid (painted), against the
    // same statement alone into a dataset; and the longest stretch in which
    // the window handled no event.
    auto query = [&](const char* what) {
        firstRows = -1;
        t.restart();
        gaps.start();
        w.doQuery();
        // Rendering the grid to a picture forces the paint, so the time to the last row includes
        // drawing it and not just loading it.
        w.DBGrid->grab();
        const qint64 last = t.nsecsElapsed();
        const qint64 gap = gaps.stop();
        const QString footer = w.DBGrid->footerText(QStringLiteral("je"));
        t.restart();
        // Sends the very text the window's dataset was opened with, so the printed ratio is the
        // window's overhead: 900 ms against 600 ms gives 1.50x.
        const auto alone = c.query(w.Rep.sql());
        const qint64 statement = t.nsecsElapsed();
        std::printf("query %-28s first rows %8.1f ms, last row %8.1f ms, statement alone %8.1f ms (%.2fx), "
                    "longest stretch without events %lld ms, %d rows, je sum %s\n",
                    what, ms(firstRows), ms(last), ms(statement), static_cast<double>(last) / std::max<qint64>(statement, 1),
                    static_cast<long long>(gap), w.Rep.recordCount(), qPrintable(footer));
        // A different count means that the window and the bare statement did not deliver the same
        // rows, and the ratio should not be read as overhead.
        if (alone->recordCount() != w.Rep.recordCount())
            std::printf("  (the statement alone gave %d rows)\n", alone->recordCount());
    };
    // BENCH_SHOTS=DIR: the window rendered while the month is being read
    // (once 40,000 rows are in) and after its last row.
    const QString shots = qEnvironmentVariable("BENCH_SHOTS");
    // Kept so that the handler can be disconnected after the first query; otherwise later queries
    // would take the picture again and carry its cost in their times.
    QMetaObject::Connection shotWhileReading;
    if (!shots.isEmpty()) {
        // The test spans one page: when pages start kFetchPageRows apart, exactly one start falls
        // in it, so one picture is taken even if no page starts at 40,000 itself.
        shotWhileReading = QObject::connect(&w.Rep, &db::Dataset::rowsAppended, &w, [&](int first, int) {
            // The zero timer puts the picture off until control is back in the event loop, so the
            // window is not rendered from inside the dataset's signal.
            if (first >= 40000 && first < 40000 + common::kFetchPageRows)
                QTimer::singleShot(0, &w, [&] { w.grab().save(shots + QStringLiteral("/txn-reading.png")); });
        });
    }
    query("December, all staff:");
    if (!shots.isEmpty()) {
        QObject::disconnect(shotWhileReading);
        w.grab().save(shots + QStringLiteral("/txn-after.png"));
    }
    // The same with a title sort in force: pages are merged into the sorted rows.
    w.DBGrid->clickTitle(w.DBGrid->columnIndex(QStringLiteral("je")));
    query("December, sorted by je:");
    // Undoes the sort on both sides, the order in the dataset and the markers in the grid, so that
    // the refresh and the later query run unsorted like the first one.
    w.DBGrid->clickTitle(w.DBGrid->columnIndex(QStringLiteral("je")));
    w.Rep.setSort(QString());
    w.DBGrid->clearSortMarkers();
    {
        // The doRefresh() call reads the month again, so this time is comparable with the December
        // query above plus a consolidation.
        t.restart();
        gaps.start();
        w.doRefresh();
        std::printf("refresh (consolidation, December again) %8.1f ms, longest stretch without events %lld ms\n",
                    ms(t.nsecsElapsed()), static_cast<long long>(gaps.stop()));
    }
    // The summaries as the window builds them ("汇总", "报餐汇总").
    for (int k = 0; k < w.ComboBox2->count(); ++k) {
        // The choice is made before the timer restarts, so reacting to the new index is not part
        // of the summary's time.
        w.ComboBox2->setCurrentIndex(k);
        t.restart();
        gaps.start();
        w.doSummary();
        std::printf("window summary %-24s %8.1f ms, longest stretch without events %lld ms\n",
                    qPrintable(w.ComboBox2->itemText(k)), ms(t.nsecsElapsed()), static_cast<long long>(gaps.stop()));
    }
    {
        t.restart();
        gaps.start();
        w.doMealOrderSummary();
        std::printf("window meal-order summary             %8.1f ms, longest stretch without events %lld ms\n",
                    ms(t.nsecsElapsed()), static_cast<long long>(gaps.stop()));
    }
    // Checks the first 500 nodes whose text starts with '['; further nodes are passed over. With
    // fewer such nodes the filter simply holds fewer persons, although the labels still say 500.
    int checked = 0;
    w.TreeView1->forEachNode([&](QTreeWidgetItem* item) {
        if (item->text(0).startsWith(QLatin1Char('[')) && checked < 500) {
            ui::CheckTree::setChecked(item, true);
            ++checked;
        }
        return true;
    });
    query("December, 500 persons:");
    // Taken while the nodes are still checked. The detail statement below uses it whole, and the
    // handwritten one uses the ids cut out of it.
    const QString filter500 = w.buildPersonFilter().filter;

    // --- the summaries of December, for all staff ------------------------------
    {
        const QDate start(2026, 12, 1), end(2026, 12, 31);
        // The callback does all the work and returns the text to print, either a row count or a
        // refusal, so whatever it builds along the way is timed too.
        const auto timed = [&](const char* what, const std::function<QString()>& run) {
            t.restart();
            const QString rows = run();
            std::printf("summary %-30s %8.1f ms  %s\n", what, ms(t.nsecsElapsed()), qPrintable(rows));
        };
        // The statement's rows are reshaped by FillPersonMealSummary into a second dataset, which
        // is opened with its own columns first. The count printed is that of the summary, not of
        // the rows read.
        timed("person meals:", [&] {
            db::Dataset hz;
            hz.setBatchMode(true);
            const auto result = c.query(txnledger::PersonMealStatement(QString(), start, end));
            hz.open(c, txnledger::kPersonMealShape);
            txnledger::FillPersonMealSummary(*result, hz);
            return QStringLiteral("%1 rows").arg(hz.recordCount());
        });
        timed("departments:", [&] {
            return QStringLiteral("%1 rows").arg(
                c.query(txnledger::DepartmentStatement(0, QString(), start, end))->recordCount());
        });
        // Preparing the deposit column is part of the timed work, as the balances are built after
        // it.
        timed("person balances:", [&] {
            txnledger::PrepareDepositColumn(c);
            return QStringLiteral("%1 rows").arg(txnledger::BuildPersonBalance(c, QString(), start, end, false).size());
        });
        // An empty answer from the builder means the summary was built and its rows can be read
        // back; any other text is the reason it was not, and is printed in place of a count.
        timed("daily meals:", [&] {
            const QString refusal = txnledger::BuildDailyMealSummary(c, start, end);
            return refusal.isEmpty() ? QStringLiteral("%1 rows").arg(c.query(txnledger::kDailyShown)->recordCount()) : refusal;
        });
        timed("department meals:", [&] {
            const QString refusal = txnledger::BuildDepartmentMealSummary(c, QString(), start, end);
            return refusal.isEmpty() ? QStringLiteral("%1 rows").arg(c.query(txnledger::kDepartmentMealShown)->recordCount())
                                     : refusal;
        });
        const QString days = txnledger::MealDayCondition(start, end), everybody = txnledger::MealPersonCondition(QString());
        // as the window sends them on this connection
        (void)days;
        timed("meal orders by canteen:", [&] {
            return QStringLiteral("%1 rows").arg(
                c.query(txnledger::MealOrderTabStatement(c, txnledger::kByCanteen, start, end, everybody))->recordCount());
        });
        timed("meal orders by person:", [&] {
            db::Dataset hz;
            txnledger::RunPersonSummary(c, hz, start, end, everybody);
            return QStringLiteral("%1 rows").arg(hz.recordCount());
        });
        timed("meal-order anomalies:", [&] {
            db::Dataset rsbc;
            txnledger::RunAnomalyList(c, rsbc, QString(), start, end);
            return QStringLiteral("%1 rows").arg(rsbc.recordCount());
        });
    }

    // --- statements: translated against written by hand --------------------------
    QStringList ids;
    // Relies on the exact form of the filter: nine characters, then quoted ids parted by commas,
    // then one closing character. Each id loses its quotes, so '12' becomes 12. If
    // buildPersonFilter() words its condition differently, these offsets must follow.
    for (const QString& part : filter500.mid(9, filter500.size() - 10).split(QLatin1Char(',')))
        ids << part.mid(1, part.size() - 2);
    const QDate from(2026, 12, 1), to(2026, 12, 31);
    // The markers are, in order, the persons, the date range and the types; %1 and %3 may be empty
    // and otherwise bring their own AND. The left join keeps transactions whose empid matches
    // nobody, while the plain join to cyType drops those of an unknown type.
    const QString detailDirect = QStringLiteral(
        "SELECT A.fkyh, A.yhzh, A.gonghao AS gh, A.Name, A.deptname AS bm_name, "
        "CASE WHEN D.xh = 8 AND B.jh < 5000 THEN '自助充值' ELSE D.type END AS jylx, "
        "(SELECT ClassName FROM cyCardClass WHERE ClassNO = (SELECT CardLevel FROM cyCard WHERE kh = B.kh)) AS klb, B.* "
        "FROM cyBill B LEFT JOIN Empinfoall A ON A.empid = B.empid JOIN cyType D ON D.xh = B.type "
        "WHERE B.kh > 10000 %1 AND %2 %3 ORDER BY gh, B.kh, B.lsh");
    // The detail in its order without a sort of the range: persons by work
    // number, each one's rows by a seek on (empid, rq), merged with the rows
    // of no person (%4: "" or that second part).
    const QString orderedDirect = QStringLiteral(
        "SELECT A.fkyh, A.yhzh, A.gonghao AS gh, A.Name, A.deptname AS bm_name, "
        "CASE WHEN D.xh = 8 AND B.jh < 5000 THEN '自助充值' ELSE D.type END AS jylx, "
        "(SELECT ClassName FROM cyCardClass WHERE ClassNO = (SELECT CardLevel FROM cyCard WHERE kh = B.kh)) AS klb, B.* "
        "FROM Empinfoall A CROSS JOIN cyBill B JOIN cyType D ON D.xh = B.type "
        "WHERE B.empid = A.empid AND B.kh > 10000 %1 AND %2 %3 %4 ORDER BY 3 COLLATE TSQL_CI, kh, lsh");
    // orderedDirect starts from the persons, so it cannot find transactions of nobody; this part
    // adds them. The five NULLs stand in for the columns of A and must match them in number. Its
    // markers differ from those above: %1 is the range and %2 the types. A filter on persons
    // excludes such rows, so that case leaves this part out.
    const QString noPerson = QStringLiteral(
        "UNION ALL SELECT NULL, NULL, NULL, NULL, NULL, CASE WHEN D.xh = 8 AND B.jh < 5000 THEN '自助充值' ELSE D.type END, "
        "(SELECT ClassName FROM cyCardClass WHERE ClassNO = (SELECT CardLevel FROM cyCard WHERE kh = B.kh)), B.* "
        "FROM cyBill B JOIN cyType D ON D.xh = B.type WHERE NOT EXISTS (SELECT 1 FROM empinfo e WHERE e.EmpID = B.empid) "
        "AND B.kh > 10000 AND %1 %2");
    const QString range = QStringLiteral("B.rq BETWEEN '2026-12-01 00:00:00.000' AND '2026-12-31 23:59:59.000'");
    // Compares the meal day, not the stored date: bc = 7 moves rq on by one day. %f writes seconds
    // with three decimals, so the text lines up with the bounds. An index on rq cannot serve a
    // computed value, which is why the statement using this adds a plain bound on rq, starting six
    // days before the month.
    const QString mealRange = QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', B.rq, ((B.bc - 1) / 4) || ' days') "
                                             "BETWEEN '2026-12-01 00:00:00.000' AND '2026-12-31 23:59:59.000'");
    const QString persons = QStringLiteral("AND A.empid IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
    // Sixty days before 31 December 2026 is 1 November, at the current time of the moving clock.
    // The handwritten correction statement uses it as its lower bound.
    const QString sixtyDays = stamp(clock.now().addDays(-60));
    // For each card the subquery picks the highest lsh before the given day, and the outer query
    // reads the balance there. A card with lsh 5 on 28 November and 6 on 3 December opens the
    // month with the balance of 5 and closes it with that of 6. The day is exclusive, so closing
    // balances pass 1 January to take in all of 31 December. One arg() call fills both places.
    const QString balancesByHand = QStringLiteral(
        "SELECT a.kh, a.ye FROM cyCard c JOIN cyBill a ON a.kh = c.kh AND a.lsh = (SELECT max(lsh) FROM cyBill b WHERE "
        "b.kh = c.kh AND b.type > 0 AND b.rq < '%1') WHERE c.kh > 10000 AND a.rq < '%1' ORDER BY a.empid, a.kh");
    // Where a handwritten text has fixed dates or numbers, they repeat the arguments beside it:
    // from and to are December 2026, and transaction 40 of card 10500 is preceded by lsh 39.
    // Change both sides together. Step 13 is an UPDATE, so it returns no rows and shows 0 in both
    // columns; the consolidations run earlier have left it nothing new to fill in.
    const QVector<Row> statements = {
        // as the window sends them on the embedded database
        {"detail, all staff", txnledger::DetailStatement(0, QString(), from, to, true),
         orderedDirect.arg(QString(), range, QString(), noPerson.arg(range, QString()))},
        {"detail, 500 persons", txnledger::DetailStatement(0, filter500, from, to, true),
         orderedDirect.arg(persons, range, QString(), QString())},
        {"consumption, all staff", txnledger::DetailStatement(7, QString(), from, to, true),
         orderedDirect.arg(QString(), range, QStringLiteral("AND B.type IN (6, 7)"),
                           noPerson.arg(range, QStringLiteral("AND B.type IN (6, 7)")))},
        // the system's statement, sorted as a whole, against it by hand
        {"detail, system's", txnledger::DetailStatement(0, QString(), from, to), detailDirect.arg(QString(), range, QString())},
        {"meal orders by meal day", txnledger::DetailStatement(6, QString(), from, to, txnledger::BoundsMealDays(c)),
         detailDirect.arg(QString(), mealRange,
                          QStringLiteral("AND ((B.type IN (11, 12) AND (B.bc - 1) / 4 BETWEEN 0 AND 6 AND B.rq >= "
                                         "'2026-11-25' AND B.rq < '2027-01-01') OR (B.type IN (11, 12) AND B.bc < -2) OR "
                                         "(B.type IN (11, 12) AND B.bc > 28))"))},
        // The person balance summary's statements as the embedded database
        // runs them, against a seek per card written by hand.
        {"opening balances", txnledger::OpeningBalancesBySeek(from), balancesByHand.arg(QStringLiteral("2026-12-01"))},
        {"closing balances", txnledger::ClosingBalancesBySeek(to), balancesByHand.arg(QStringLiteral("2027-01-01"))},
        {"money in", txnledger::MoneyIn(from, to),
         QStringLiteral("SELECT kh, sum(je) AS cz FROM cyBill WHERE type IN (1, 2, 3, 4, 5, 8) AND rq >= '2026-12-01' AND "
                        "rq < '2027-01-01' GROUP BY kh ORDER BY kh")},
        {"money out", txnledger::MoneyOut(from, to),
         QStringLiteral("SELECT kh, sum(je) AS xf FROM cyBill WHERE type IN (6, 7, 11, 12) AND rq >= '2026-12-01' AND "
                        "rq < '2027-01-01' GROUP BY kh ORDER BY kh")},
        {"card list", txnledger::CardList(QString()),
         QStringLiteral("SELECT d.deptname AS bmmc, d.name, d.gonghao AS gh, c.kh FROM cyCard c LEFT JOIN Empinfoall d ON "
                        "c.empid = d.empid WHERE c.kh > 10000 ORDER BY d.deptnum, d.gonghao")},
        {"step 13, nothing new", domain::LocationStatement(c),
         QStringLiteral("UPDATE cyBill SET wz = B.PZNO, jg = C.JGNO FROM cyDevice B JOIN cyQiYu C ON B.PZNO = C.QYNO "
                        "WHERE cyBill.jh = B.JH AND cyBill.id IN (SELECT id FROM cyBill WHERE jh = B.JH AND wz = '' UNION ALL "
                        "SELECT id FROM cyBill WHERE jh = B.JH AND jg = '')")},
        {"type correction rows", QString::fromUtf8(domain::report_sql::kUncheckedCorrections),
         QStringLiteral("SELECT * FROM cyBill WHERE rq > '2021-01-01 00:00:00.000' AND rq > '%1' AND type IN (8, 11) "
                        "AND bak = '' ORDER BY empid, lsh, rq")
             .arg(sixtyDays)},
        {"previous transaction", domain::report_sql::PreviousTransaction(10500, 40),
         QStringLiteral("SELECT je, ye FROM cyBill WHERE kh = 10500 AND lsh = 39")},
        {"operator list", QString::fromUtf8(txnledger::sql::kOperatorList),
         QStringLiteral("SELECT B.Name, A.kh FROM cyCard A LEFT JOIN empinfo B ON A.empid = B.EmpID WHERE A.CardLevel = 9")},
        {"find a person", domain::report_sql::FindPerson(QStringLiteral("员工1234")),
         QStringLiteral("SELECT Gonghao AS GH FROM empinfo WHERE Gonghao = '员工1234' OR Name = '员工1234'")},
        {"meal-order terminals", QString::fromUtf8(txnledger::sql::kMealOrderTerminals),
         QStringLiteral("SELECT JH FROM cyDevice WHERE DevType = '报餐机'")},
    };
    // Opened after the window's work is done, with c still open on the same file, so the table
    // compares statements on the data as the consolidations left it.
    Raw raw(path);
    std::printf("\n%-26s %10s %12s %12s %12s %7s\n", "statement", "rows", "connection", "translated", "by hand", "ratio");
    for (const Row& s : statements) {
        const QString translated = c.translate(s.tsql);
        QElapsedTimer q;
        qint64 viaConnection = -1;
        // Best of three, like the raw scans. This sends the T-SQL itself and receives a dataset,
        // so the gap between this column and the translated one is what the connection adds to
        // SQLite's own work.
        for (int r = 0; r < 3; ++r) {
            q.restart();
            c.query(s.tsql);
            viaConnection = viaConnection < 0 ? q.nsecsElapsed() : std::min(viaConnection, q.nsecsElapsed());
        }
        const auto [tRows, tNs] = raw.scan(translated);
        const auto [dRows, dNs] = raw.scan(s.direct);
        // The ratio sets translated against handwritten text, both run raw; the connection's time
        // does not enter it. So 3 ms against 2 ms gives 1.50x, and the floor of 1 ns guards the
        // division. Unequal row counts are printed, since the two texts then do different work.
        std::printf("%-26s %10d %9.3f ms %9.3f ms %9.3f ms %6.2fx%s\n", qPrintable(s.what), tRows, ms(viaConnection), ms(tNs),
                    ms(dNs), static_cast<double>(tNs) / std::max<qint64>(dNs, 1),
                    tRows == dRows ? "" : qPrintable(QStringLiteral("  (by hand: %1 rows)").arg(dRows)));
    }
    // Cleared while the prompter, a local of main, still exists.
    ui::Prompter::install(nullptr);
    return 0;
}
