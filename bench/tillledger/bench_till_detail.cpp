// The income/expense detail query of one month over a cyBill of a year
// (1,000,000 rows by default) on the embedded database: the window's T-SQL
// statement, translated, against the same query written directly in SQLite
// and stepped into rows of values. Two selections: no node checked, and 20
// terminals with two meal periods. For each: the query alone (rows fetched
// into a dataset), and the window's whole path to the first rows on the
// screen (query, the first page of rows painted) and to the last row.
//
//   bench_till_detail [rows=1000000] [runs=5] [--plan]
//   bench_till_detail --summaries [rows=1000000] [--history=YEARS]
//
// --summaries: the summaries by terminal and by day of December on the
// cached ledgers of the report benchmarks (bench/support/ledger_fill.h, 1M,
// 3M, 10M rows a year; --history=2 puts two more years before it): their
// statements over the whole table as the embedded database sends them,
// against the system's statements and the fastest SQLite written by hand.

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <sqlite3.h>

#include "bench/support/ledger_fill.h"
#include "bench/support/raw_database.h"
#include "bench/support/window_clock.h"
#include "domain/common/dbhelpers.h"
#include "domain/ledger/consolidation.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "platform/db/sqlite/sqlite_functions.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "schema/schema.h"
#include "tillledger/main_window.h"
#include "tillledger/till_queries.h"
#include "tillledger/till_summaries.h"

using namespace canteen;

namespace {

constexpr int kTerminals = 40;
constexpr int kCards = 3000;
constexpr int kFirstEmpId = 5001;

double ms(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

[[noreturn]] void fail(sqlite3* db, const char* what)
{
    std::fprintf(stderr, "SQLite: %s\n  in %s\n", sqlite3_errmsg(db), what);
    std::exit(2);
}

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "SQLite: %s\n  in %s\n", err ? err : "?", sql);
        std::exit(2);
    }
}

// Staff, cards, canteens, locations and terminals through the system's own
// statements; then the transactions with raw inserts in the storage form
// the embedded connection writes (times as text, money as REAL).
void fill(const QString& path, int rows)
{
    {
        db::SqliteConnection c(path);
        schema::createDatabase(c);
        c.begin();
        c.execute(QStringLiteral("insert into deptinfo(DeptID, DeptNum, DeptName) values (1, '01', '餐饮部')"));
        for (int i = 0; i < kCards; ++i) {
            c.execute(QStringLiteral("insert into empinfo(EmpID, Gonghao, Name, DeptID) values (%1, '%2', '员工%1', 1)")
                          .arg(kFirstEmpId + i)
                          .arg(1001 + i));
            c.execute(QStringLiteral("insert into cyCard(kh, empid, CardLevel) values (%1, %2, 1)")
                          .arg(10001 + i)
                          .arg(kFirstEmpId + i));
        }
        c.execute(QStringLiteral("insert into cyCard(kh, empid, CardLevel) values (1, 5001, 9)"));
        c.execute(QStringLiteral("insert into cyCard(kh, empid, CardLevel) values (2, 5002, 9)"));
        for (int g = 1; g <= 2; ++g)
            c.execute(QStringLiteral("insert into cyJG(JGBh, JGName) values ('G00%1', '第%1食堂')").arg(g));
        for (int p = 1; p <= 4; ++p)
            c.execute(QStringLiteral("insert into cyQiYu(QYNO, QyName, JGNO) values ('P00%1', '区域%1', 'G00%2')")
                          .arg(p)
                          .arg((p + 1) / 2));
        for (int t = 0; t < kTerminals; ++t)
            c.execute(QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values ('D%1', %2, "
                                     "'P00%3', '消费机', '127.0.0.%4', 8090)")
                          .arg(t + 100)
                          .arg(10001 + t)
                          .arg(t % 4 + 1)
                          .arg(t + 20));
        c.execute(QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values ('D999', 65021, "
                                 "'P001', '发卡机', '127.0.0.10', 8090)"));
        c.commit();
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        fail(db, "open");
    db::sqlitefn::registerAll(db);
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN");
    sqlite3_stmt* st = nullptr;
    const char* insert = "INSERT INTO cyBill(empid, kh, type, rq, je, ye, ssje, czy, jh, lsh, bc, cc, wz, jg, bak) "
                         "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,'0')";
    if (sqlite3_prepare_v2(db, insert, -1, &st, nullptr) != SQLITE_OK)
        fail(db, insert);
    std::mt19937 rng(17);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    // Transactions reach cyBill in about the order they happened (each
    // consolidation appends what was gathered since the last one).
    std::vector<qint64> seconds(rows);
    for (qint64& s : seconds)
        s = static_cast<qint64>(pick(365 * 24 * 60)) * 60 + pick(60);
    std::sort(seconds.begin(), seconds.end());
    std::vector<int> serial(kCards, 1);
    for (int i = 0; i < rows; ++i) {
        const int card = pick(kCards);
        const QDateTime rq = start.addSecs(seconds[i]);
        const int roll = pick(100);
        int type = 6, jh = 10001 + pick(kTerminals), bc = 0;
        double je = -(pick(2000) + 100) / 100.0, ssje = 0;
        QByteArray czy = "0", cc;
        if (roll < 4) { // office recharge
            type = 2;
            jh = 0;
            je = 100;
            ssje = 100;
            czy = pick(2) ? "1" : "2";
        } else if (roll < 9) { // recharge at a terminal
            type = 8;
            je = 50;
            ssje = 50;
        } else if (roll < 13) { // meal order
            type = 11;
            jh = 60001;
            bc = pick(28) + 1;
            je = -10;
        } else { // consumption, meal period by the hour
            const int h = rq.time().hour();
            cc = h >= 6 && h < 10 ? "C001" : h >= 10 && h < 16 ? "C002" : h >= 16 && h < 22 ? "C003" : "C004";
            bc = cc.right(1).toInt();
        }
        const int t = jh - 10001;
        const QByteArray wz = jh > 10000 && jh < 10001 + kTerminals ? "P00" + QByteArray::number(t % 4 + 1) : "";
        const QByteArray jg = wz.isEmpty() ? "" : "G00" + QByteArray::number((t % 4 + 2) / 2);
        const QByteArray rqText = rq.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        sqlite3_bind_int(st, 1, kFirstEmpId + card);
        sqlite3_bind_int(st, 2, 10001 + card);
        sqlite3_bind_int(st, 3, type);
        sqlite3_bind_text(st, 4, rqText.constData(), rqText.size(), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 5, je);
        sqlite3_bind_double(st, 6, 100);
        sqlite3_bind_double(st, 7, ssje);
        sqlite3_bind_text(st, 8, czy.constData(), czy.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 9, jh);
        sqlite3_bind_int(st, 10, serial[card]++);
        sqlite3_bind_int(st, 11, bc);
        sqlite3_bind_text(st, 12, cc.constData(), cc.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 13, wz.constData(), wz.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 14, jg.constData(), jg.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE)
            fail(db, "insert cyBill");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT; ANALYZE");
    sqlite3_close_v2(db);
}

// The same query written directly for SQLite, rows stepped into values as
// a dataset would hold them.
class Raw : public bench::RawDatabase {
public:
    explicit Raw(const QString& path)
        : RawDatabase(path, "PRAGMA journal_mode=WAL; PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY")
    {}

    static QString statement(const QString& where)
    {
        return QStringLiteral(
                   "SELECT A.gonghao AS gh, A.Name, A.deptname AS bm_name, "
                   "CASE WHEN D.xh = 8 AND B.jh < 5000 THEN '自助充值' ELSE D.type END AS jylx, E.CCName, F.QyName, G.JGName, "
                   "B.* "
                   "FROM cyBill B LEFT JOIN Empinfoall A ON A.empid = B.empid JOIN cyType D ON D.xh = B.type "
                   "LEFT JOIN cyCanCi E ON B.cc = E.XH LEFT JOIN cyQiYu F ON B.wz = F.QYNO LEFT JOIN cyJG G ON B.jg = G.JGBh "
                   "WHERE B.kh > 10000 AND B.rq BETWEEN '2026-06-01 00:00:00.000' AND '2026-06-30 23:59:59.000'") +
               where + QStringLiteral(" ORDER BY B.jg, B.jh, B.rq");
    }

    // `convert` false: rows only stepped, no values made (the engine's own time).
    int run(const QString& where, bool convert = true)
    {
        const QString sql = statement(where);
        sqlite3_stmt* st = prepare(sql);
        const int n = sqlite3_column_count(st);
        std::vector<QVector<db::Value>> rows;
        int stepped = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++stepped;
            if (!convert)
                continue;
            QVector<db::Value> row(n);
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER: row[i] = db::Value(static_cast<std::int64_t>(sqlite3_column_int64(st, i))); break;
                case SQLITE_FLOAT: row[i] = db::Value(db::Decimal::fromDouble(sqlite3_column_double(st, i), 2)); break;
                case SQLITE_TEXT:
                    row[i] = db::Value(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                                         sqlite3_column_bytes(st, i)));
                    break;
                default: break;
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return stepped;
    }
};

struct Selection {
    const char* name;
    QString tsql;   // the window's selection condition
    QString sqlite; // the same for the hand-written query
};

// Best of three of a run, in milliseconds.
double best(const std::function<void()>& run)
{
    double out = -1;
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer t;
        t.start();
        run();
        out = out < 0 ? ms(t) : std::min(out, ms(t));
    }
    return out;
}

int summaries(int rows, int history)
{
    const QString path = bench::LedgerCachePath(QCoreApplication::applicationFilePath(), rows, history);
    if (!QFile::exists(path))
        bench::FillLedger(path, rows, 3000, history);
    db::SqliteConnection con(path);
    domain::SetDbKind(1);
    // The cached ledger's canteens get their management cards (operator 1
    // for J01, 2 for J02), or the summary by day refuses to run.
    con.execute(QStringLiteral("update cyjg set glk = '2' where jgbh = 'J02' and glk = '1'"));
    domain::UpgradeLedgerIndexes(con);
    std::printf("cyBill rows: %s (%d a year, %d years before 2026)\n",
                qPrintable(con.query(QStringLiteral("select count(*) from cyBill"))->valueAt(0, 0).toString()), rows, history);
    Raw raw(path);
    const auto scanMs = [&](const QString& sql) {
        int n = 0;
        const double t = best([&] {
            sqlite3_stmt* st = raw.prepare(sql);
            n = 0;
            while (sqlite3_step(st) == SQLITE_ROW)
                ++n;
            sqlite3_finalize(st);
        });
        return std::make_pair(n, t);
    };
    const QString registered =
        QStringLiteral("SELECT JH FROM cyDevice WHERE (JH > 0 AND JH <> 65021 AND Port >= 10) OR substr(xh, 1, 1) = 'K'");
    const QString terminalsByHand =
        QStringLiteral("WITH RECURSIVE t(jh) AS (SELECT min(jh) FROM cyBill WHERE jh > 0 AND jh < 65000 UNION ALL "
                       "SELECT (SELECT min(jh) FROM cyBill WHERE jh > t.jh AND jh < 65000) FROM t WHERE t.jh IS NOT NULL) "
                       "SELECT jh FROM t WHERE jh IS NOT NULL AND jh NOT IN (") +
        registered + QLatin1Char(')');
    const QString operatorsByHand = QStringLiteral(
        "WITH RECURSIVE t(czy) AS (SELECT min(czy) FROM cyBill UNION ALL SELECT (SELECT min(czy) FROM cyBill WHERE "
        "czy > t.czy) FROM t WHERE t.czy IS NOT NULL) SELECT czy FROM t WHERE czy IS NOT NULL AND CAST(czy AS INTEGER) "
        "> 0 AND CAST(czy AS INTEGER) < 999");
    std::printf("\n%-34s %8s %12s\n", "operation", "rows", "time");
    const auto line = [](const char* what, int n, double t) { std::printf("%-34s %8d %9.1f ms\n", what, n, t); };
    QStringList unknown;
    const double unknownMs = best([&] { unknown = tillledger::UnregisteredTerminals(con); });
    line("unregistered terminals, sent", static_cast<int>(unknown.size()), unknownMs);
    {
        const auto [n, t] = scanMs(terminalsByHand);
        line("unregistered terminals, by hand", n, t);
    }
    const bool system = qEnvironmentVariableIsSet("BENCH_SYSTEM");
    if (system) {
        const auto [n, t] = scanMs(con.translate(tillledger::kUnregisteredTerminals));
        line("unregistered terminals, system's", n, t);
    }
    int operators = 0;
    const double opsMs = best([&] { operators = tillledger::CardOperators(con).size(); });
    line("operators, sent", operators, opsMs);
    {
        const auto [n, t] = scanMs(operatorsByHand);
        line("operators, by hand", n, t);
    }
    if (system) {
        const auto [n, t] = scanMs(con.translate(tillledger::kCardOperators));
        line("operators, system's", n, t);
    }
    const QDate from(2026, 12, 1), to(2026, 12, 31);
    QString refusal;
    line("summary by day of December", 0, best([&] { refusal = tillledger::BuildSummaryByDate(con, from, to); }));
    if (!refusal.isEmpty())
        std::printf("  refused: %s\n", qPrintable(refusal));
    int hzRows = 0;
    line("summary by terminal of December", 0, best([&] {
             if (!tillledger::UnregisteredTerminals(con).isEmpty())
                 return;
             hzRows = con.query(tillledger::TerminalSummaryStatement(tillledger::TerminalSummaryCondition(QString(), from, to)))
                          ->recordCount();
         }));
    std::printf("  %d result rows, %d unregistered terminals\n", hzRows, static_cast<int>(unknown.size()));
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--summaries") {
        int ledgerRows = 1000000, history = 0;
        for (int i = 2; i < argc; ++i) {
            const QByteArray a(argv[i]);
            if (a.startsWith("--history="))
                history = a.mid(10).toInt();
            else
                ledgerRows = a.toInt();
        }
        ui::HeadlessPrompter prompter;
        ui::Prompter::install(&prompter);
        return summaries(ledgerRows, history);
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const bool plan = argc > 3 && QByteArray(argv[3]) == "--plan";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    QElapsedTimer t;
    t.start();
    fill(path, rows);
    std::printf("filled %d cyBill rows in %.0f ms\n", rows, ms(t));

    QStringList terminals;
    for (int i = 0; i < 20; ++i)
        terminals << QStringLiteral("'%1'").arg(10001 + 2 * i);
    const QString jhList = terminals.join(QLatin1Char(','));
    const Selection selections[] = {
        {"no node checked", QString(), QString()},
        {"20 terminals, 2 meal periods", tillledger::SelectionCondition(QString(), QStringLiteral("'C001','C002'"), jhList, 0),
         QStringLiteral(" AND B.cc IN ('C001','C002') AND B.jh IN (") + QString(jhList).remove(QLatin1Char('\'')) +
             QLatin1Char(')')},
    };

    // The clock moves with real time, as on the desk.
    bench::MovingClock clock(QDateTime(QDate(2026, 12, 31), QTime(10, 0)));
    ScopedClock useClock(clock);
    bench::EventGaps gaps;
    db::SqliteConnection con(path);
    Raw raw(path);
    ui::HeadlessPrompter prompter;
    ui::Prompter::install(&prompter);
    for (const Selection& s : selections) {
        const QString sql = tillledger::DetailStatement(QDate(2026, 6, 1), QDate(2026, 6, 30), 0, s.tsql);
        if (plan) {
            std::printf("translated:\n%s\n", qPrintable(con.translate(sql)));
            raw.plan(con.translate(sql));
            std::printf("hand-written:\n");
            raw.plan(Raw::statement(s.sqlite));
        }
        std::vector<double> translated, hand, stepOnly, window, firstRows, stretches;
        int count = 0, handCount = 0;
        for (int r = 0; r < runs; ++r) {
            t.restart();
            auto ds = con.query(sql);
            translated.push_back(ms(t));
            count = ds->recordCount();
            t.restart();
            handCount = raw.run(s.sqlite);
            hand.push_back(ms(t));
            t.restart();
            raw.run(s.sqlite, false);
            stepOnly.push_back(ms(t));
        }
        // The window's path: "查询" with the nodes checked, then the first paint.
        for (int r = 0; r < runs; ++r) {
            Tfrm_TillLedger w;
            w.attachConnection(&con);
            w.resize(1280, 760);
            w.show(); // the opening steps: trees, consolidation (nothing new)
            app.processEvents();
            w.bDate->setDate(QDate(2026, 6, 1));
            w.eDate->setDate(QDate(2026, 6, 30));
            if (!s.tsql.isEmpty()) {
                w.CCTree->forEachNode([&](QTreeWidgetItem* n) {
                    const QString code = n->data(0, Tfrm_TillLedger::CodeRole).toString();
                    if (code == QLatin1String("C001") || code == QLatin1String("C002"))
                        ui::CheckTree::setChecked(n, true);
                    return true;
                });
                w.JGTree->forEachNode([&](QTreeWidgetItem* n) {
                    const QString code = n->data(0, Tfrm_TillLedger::CodeRole).toString();
                    if (terminals.contains(QLatin1Char('\'') + code + QLatin1Char('\'')))
                        ui::CheckTree::setChecked(n, true);
                    return true;
                });
                if (w.SelectionCondition().size() != s.tsql.size()) { // the same codes, in tree order
                    std::fprintf(stderr, "window condition differs: %s\n", qPrintable(w.SelectionCondition()));
                    return 2;
                }
            }
            app.processEvents();
            // The first rows on the screen: the first page in the dataset, painted.
            double first = -1;
            const auto onRows = [&] {
                if (first < 0 && w.Rep.recordCount() > 0) {
                    w.DBGrid->grab();
                    first = ms(t);
                }
            };
            const auto c1 = QObject::connect(&w.Rep, &db::Dataset::rowsAppended, onRows);
            const auto c2 = QObject::connect(&w.Rep, &db::Dataset::reset, onRows);
            const auto c3 = QObject::connect(&w.Rep, &db::Dataset::rowsMerged, onRows);
            t.restart();
            gaps.start();
            w.query();
            w.DBGrid->grab();
            window.push_back(ms(t));
            stretches.push_back(static_cast<double>(gaps.stop()));
            QObject::disconnect(c3);
            firstRows.push_back(first);
            QObject::disconnect(c1);
            QObject::disconnect(c2);
            if (w.Rep.recordCount() != count || handCount != count) {
                std::fprintf(stderr, "window rows %d, query rows %d\n", w.Rep.recordCount(), count);
                return 2;
            }
        }
        const double tr = median(translated), hd = median(hand), wn = median(window);
        std::printf("%-30s rows %6d (hand-written %6d)\n", s.name, count, handCount);
        std::printf("  translated query into a dataset   %8.1f ms (median of %d)\n", tr, runs);
        std::printf("  hand-written SQLite, rows stepped %8.1f ms   ratio %.2f\n", hd, tr / hd);
        std::printf("  hand-written SQLite, step only    %8.1f ms\n", median(stepOnly));
        std::printf("  window: first rows painted        %8.1f ms\n", median(firstRows));
        std::printf("  window: all rows read and painted %8.1f ms   ratio to the query alone %.2f\n", wn, wn / tr);
        std::printf("  window: longest stretch without events %6.0f ms (median)\n", median(stretches));
    }
    ui::Prompter::install(nullptr);
    return 0;
}
