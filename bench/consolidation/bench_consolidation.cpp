// Consolidation of 100,000 new terminal records into a cyBill of about a
// million rows, and a run with nothing new, on the embedded database: the
// translated T-SQL steps against the same seventeen steps written directly
// in SQLite on a copy of the same file. Prints per-step times, the query
// plans of the steps that scan cyBill, and whether both copies end equal.
//
//   bench_consolidation [records=960000] [new=100000] [cards=10000] [--extra=SQL]
//
// --extra runs SQL (raw SQLite, e.g. CREATE INDEX …) on the filled database
// before it is copied: to try indexes the schema does not have.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

#include "bench/support/raw_database.h"
#include "domain/ledger/consolidation.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "schema/schema.h"

using namespace canteen;

namespace {

// The file as SQLite sees it, with the settings the embedded connection uses.
class Raw : public bench::RawDatabase {
public:
    // A negative cache_size counts KiB, so -65536 gives SQLite 64 MiB of page cache.
    // temp_store=MEMORY keeps the temporary tables for DISTINCT and sorting off the disk.
    explicit Raw(const QString& path)
        : RawDatabase(path, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF; "
                            "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-65536")
    {}
    void plan(const QString& title, const QString& sql)
    {
        std::printf("  %s\n", qPrintable(title));
        RawDatabase::plan(sql);
    }
    // A digest of a query's rows, to compare two files.
    QByteArray digest(const QString& sql)
    {
        // Rows are hashed in the order the query returns them, so two files with equal content
        // only match if the query has an ORDER BY. The "|" after each value and the newline after
        // each row keep ('ab','c') apart from ('a','bc'). NULL and an empty text hash alike.
        QCryptographicHash h(QCryptographicHash::Sha1);
        sqlite3_stmt* st = prepare(sql);
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                h.addData(QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i)));
                h.addData("|");
            }
            h.addData("\n");
        }
        sqlite3_finalize(st);
        // Sixteen hex digits keep 64 bits of the hash, enough to tell two files apart in a printed
        // line.
        return h.result().toHex().left(16);
    }
};

// One step's result from either runner. printSteps pairs two lists of these by position, so both
// runners must deliver the steps in the same order.
struct Timing {
    QString name;
    std::int64_t rows = 0;
    qint64 ms = 0;
};

// --- the seventeen steps written directly in SQLite --------------------------

const char* kTypes[] = {"发卡",     "发卡机充值", "发卡机退款", "销户",  "补助",     "现场消费",
                        "现场退款", "现场充值",   "未知1",      "未知2", "报餐预扣", "撤报退款"};

// Terminal texts "yyyy-MM-dd HH:mm" in the storage form of a datetime.
#define STORED_TIME(col) col " || ':00.000'"

// Posts terminal records whose card is in cyCard and that cyBill does not yet hold under the same
// kh, lsh and ye. DISTINCT drops identical copies within the batch. Types 6, 9 and 11 are negated
// and 9 is stored as 3: a type 9 record of 5.00 becomes type 3 with je -5.00. An nManageCard above
// 64 on types 6, 7, 11 and 12 gives bc, so 66 gives 2.
const char* kDirect2 =
    "INSERT INTO cyBill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bc) "
    "SELECT DISTINCT C.empid, A.nKh, CASE WHEN A.nTypeID = 9 THEN 3 ELSE A.nTypeID END, " STORED_TIME(
        "A.strDateTime") ", "
                         "round(CASE WHEN A.nTypeID IN (6, 9, 11) THEN -A.nValue ELSE A.nValue END, 2), round(A.nLeft, 2), 0, 0, "
                         "0, "
                         "CAST(CASE WHEN A.nTypeID IN (8, 9) THEN A.nManageCard ELSE 0 END AS TEXT), A.nMacID, A.nSerial, "
                         "CASE WHEN A.nTypeID IN (6, 7, 11, 12) AND A.nManageCard > 64 THEN A.nManageCard - 64 ELSE 0 END "
                         "FROM cyBillRecord A JOIN cyCard C ON C.kh = A.nKh "
                         "WHERE NOT EXISTS (SELECT 1 FROM cyBill B WHERE B.kh = A.nKh AND B.lsh = A.nSerial AND B.ye = A.nLeft)";
// Emptying cc, wz and jg is what lets steps 11 to 13 fill them again for the corrected row, since
// those steps only look at empty fields. Replacing the '99' in czy normally keeps the row from
// matching on the next run.
const char* kDirect4 = "UPDATE cyBill AS B SET rq = " STORED_TIME(
    "A.strDateTime") ", jh = A.nMacID, "
                     "czy = CAST(CASE WHEN B.type = 2 THEN A.nManageCard ELSE 0 END AS TEXT), bak = '#OK', cc = '', wz = '', jg "
                     "= '' "
                     "FROM cyBillRecord A WHERE B.czy = '99' AND B.kh = A.nKh AND B.lsh = A.nSerial AND B.ye = A.nLeft";
// With khje 100, yj 10 and sxf 0 the result is 110. The second condition skips rows whose sum is
// zero as well, which would otherwise be rewritten on every run. Step 6 copies ssje into cyBill,
// so this has to run first.
const char* kDirect5 = "UPDATE cyCard SET ssje = round(khje + yj + sxf, 2) WHERE ssje = 0 AND ssje <> khje + yj + sxf";
const char* kDirect6 =
    "INSERT INTO cyBill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, yj, czy, jh, lsh, bak) "
    "SELECT DISTINCT A.empid, A.kh, 1, A.FKDate, A.khje, A.khje, A.ssje, A.zsje, A.sxf, A.yj, CAST(A.glkh AS TEXT), 0, A.lsh, "
    "A.bak "
    "FROM cyCard A WHERE NOT EXISTS (SELECT 1 FROM cyBill B WHERE B.kh = A.kh AND B.lsh = A.lsh AND B.rq = A.FKDate)";
// je is the difference of the balances: 50 to 100 gives 50, 50 to 30 gives -20. The source ssje
// lands in ssje for type 2 and in stje for type 3, but step 16 later recomputes both columns from
// je, so the second example ends with stje 20.
const char* kDirect7 =
    "INSERT INTO cyBill(empid, kh, type, rq, je, ye, ssje, zsje, stje, czy, lsh, bak) "
    "SELECT DISTINCT A.empid, A.Kh, A.jytype, A.jyrq, round(A.newje - A.oldje, 2), A.newje, "
    "CASE WHEN A.jytype = 2 THEN A.ssje ELSE 0 END, A.zsje, CASE WHEN A.jytype = 3 THEN A.ssje ELSE 0 END, "
    "CAST(A.glkh AS TEXT), A.lsh, A.bak "
    "FROM cyCZ A WHERE NOT EXISTS (SELECT 1 FROM cyBill B WHERE B.kh = A.Kh AND B.lsh = A.lsh AND B.rq = A.jyrq)";
// Rows with hasbz other than 1, or without a positive lsh, stay out of cyBill until a later run
// finds both conditions met.
const char* kDirect8 = "INSERT INTO cyBill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bak) "
                       "SELECT DISTINCT A.empid, A.Kh, 5, A.czrq, A.sjbzje, A.ye, 0, 0, 0, CAST(A.glk AS TEXT), 0, A.lsh, A.bak "
                       "FROM cyBZ A WHERE A.hasbz = 1 AND A.lsh > 0 "
                       "AND NOT EXISTS (SELECT 1 FROM cyBill B WHERE B.kh = A.Kh AND B.lsh = A.lsh AND B.rq = A.czrq)";
// With oldje 20, yj 10 and zjje 2 the result is 28. It precedes step 10, which copies stje into
// cyBill.
const char* kDirect9 = "UPDATE cyXH SET stje = round(oldje + yj - zjje, 2) WHERE stje = 0 AND stje <> oldje + yj - zjje";
const char* kDirect10 =
    "INSERT INTO cyBill(empid, kh, type, rq, je, ye, stje, zsje, zjje, czy, jh, lsh, bak) "
    "SELECT DISTINCT A.empid, A.Kh, 4, A.xhrq, -A.oldje, 0, A.stje, 0, A.zjje, CAST(A.glkh AS TEXT), 0, A.lsh, A.bak "
    "FROM cyXH A WHERE NOT EXISTS (SELECT 1 FROM cyBill B WHERE B.kh = A.Kh AND B.lsh = A.lsh AND B.rq = A.xhrq)";
// substr(rq, 12, 5) cuts "HH:mm" out of the stored datetime; as text of fixed width it sorts like
// a time, and both ends of the period count. A period whose BeginTime is after its EndTime can
// match nothing here and is left to step 12.
const char* kDirect11 = "UPDATE cyBill AS A SET cc = B.XH FROM cyCanCi B "
                        "WHERE A.type IN (6, 7) AND A.cc = '' AND substr(A.rq, 12, 5) BETWEEN B.BeginTime AND B.EndTime";
// Takes the last character of a four-character cc as bc, so a cc ending in 3 gives 3. The test bc
// = 0 protects a value that step 2 already took from nManageCard.
const char* kDirectMeal =
    "UPDATE cyBill SET bc = CAST(substr(cc, -1) AS INTEGER) WHERE bc = 0 AND type IN (6, 7) AND length(cc) = 4";
// ?1 and ?2 are one half of a period that crosses midnight; runDirect binds the two halves in
// turn. The cc = '' test keeps the second pass off rows the first one filled.
const char* kDirect12 = "UPDATE cyBill AS A SET cc = B.XH FROM cyCanCi B WHERE B.BeginTime > B.EndTime "
                        "AND A.type IN (6, 7) AND A.cc = '' AND substr(A.rq, 12, 5) BETWEEN ?1 AND ?2";
// Both columns are set together even if just one is empty. A row whose jh has no device, or whose
// device names no known QYNO, is not joined, stays empty and is looked at again on each run.
const char* kDirect13 = "UPDATE cyBill AS A SET wz = B.PZNO, jg = C.JGNO FROM cyDevice B JOIN cyQiYu C ON C.QYNO = B.PZNO "
                        "WHERE A.jh = B.JH AND (A.wz = '' OR A.jg = '')";
// The latest row of a card is the one with the highest lsh, and the highest id among equals.
// Repeating the subquery in WHERE avoids writing cards that are already right. For a card without
// bills it yields NULL, the comparison is not true, and YE stays as it is.
const char* kDirect14 =
    "UPDATE cyCard SET YE = (SELECT B.ye FROM cyBill B WHERE B.kh = cyCard.kh ORDER BY B.lsh DESC, B.id DESC LIMIT 1) "
    "WHERE CardLevel < 9 AND YE <> (SELECT B.ye FROM cyBill B WHERE B.kh = cyCard.kh ORDER BY B.lsh DESC, B.id DESC LIMIT 1)";
// Trims by Id distance from the newest record, not by count: a maximum of 1,060,000 deletes Ids
// below 960,000. On an empty table coalesce makes the limit -100,000 and nothing goes. It must
// come after step 2, which copies the records into cyBill.
const char* kDirect15 = "DELETE FROM cyBillRecord WHERE Id < (SELECT coalesce(max(Id), 0) - 100000 FROM cyBillRecord)";
// There is no test for rows that are already right, so each run rewrites all rows of types 2, 3
// and 8, and the step costs time even with nothing new.
const char* kDirect16 =
    "UPDATE cyBill SET stje = CASE WHEN je < 0 THEN -je ELSE 0 END, ssje = CASE WHEN je > 0 THEN round(je - zsje, 2) ELSE 0 END "
    "WHERE type IN (2, 3, 8)";
// SQLite evaluates the right-hand sides on the old row, so stje receives je before its sign is
// turned: je 5 becomes je -5 and stje 5. The new type 3 keeps the row from being turned back on
// the next run.
const char* kDirect17 = "UPDATE cyBill SET type = 3, je = -je, stje = je, ssje = 0 WHERE type = 9 AND je > 0";

// Step 3: each cyQuestion row is looked up in cyBill under its mapped type, moved to cyBillRecord
// if it is not there, and deleted from cyQuestion either way. Since step 2 has already run, a
// moved record reaches cyBill only on the next run. The returned count adds inserts and deletes,
// so one moved row counts as two.
std::int64_t directQuestions(Raw& r)
{
    static const int map[][2] = {{9, 6}, {10, 8}, {15, 7}, {16, 11}, {17, 12}};
    std::int64_t rows = 0;
    sqlite3_stmt* all =
        r.prepare("SELECT Id, nKh, nTypeID, nSerial, round(nLeft, 2), substr(strDateTime, 1, 10) FROM cyQuestion");
    sqlite3_stmt* find =
        r.prepare("SELECT 1 FROM cyBill WHERE type = ?1 AND kh = ?2 AND lsh = ?3 AND ye = ?4 AND substr(rq, 1, 10) = ?5");
    sqlite3_stmt* move =
        r.prepare("INSERT INTO cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) "
                  "SELECT ?1, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard FROM cyQuestion WHERE Id = ?2");
    sqlite3_stmt* del = r.prepare("DELETE FROM cyQuestion WHERE nKh = ?1 AND nSerial = ?2 AND nLeft = ?3");
    while (sqlite3_step(all) == SQLITE_ROW) {
        int type = sqlite3_column_int(all, 2);
        // No target type is also a source type, so going on through the map after a hit cannot
        // convert twice: 9 becomes 6 and stays 6.
        for (const auto& m : map)
            if (m[0] == type)
                type = m[1];
        const double left = sqlite3_column_double(all, 4);
        sqlite3_bind_int(find, 1, type);
        sqlite3_bind_int64(find, 2, sqlite3_column_int64(all, 1));
        sqlite3_bind_int64(find, 3, sqlite3_column_int64(all, 3));
        sqlite3_bind_double(find, 4, left);
        sqlite3_bind_text(find, 5, reinterpret_cast<const char*>(sqlite3_column_text(all, 5)), -1, SQLITE_TRANSIENT);
        const bool found = sqlite3_step(find) == SQLITE_ROW;
        // A statement must be reset before it can take new bindings, and resetting also ends its
        // read of cyBill before the writes below.
        sqlite3_reset(find);
        if (!found) {
            sqlite3_bind_int(move, 1, type);
            sqlite3_bind_int64(move, 2, sqlite3_column_int64(all, 0));
            if (sqlite3_step(move) == SQLITE_DONE)
                rows += sqlite3_changes64(r.handle());
            sqlite3_reset(move);
        }
        sqlite3_bind_int64(del, 1, sqlite3_column_int64(all, 1));
        sqlite3_bind_int64(del, 2, sqlite3_column_int64(all, 3));
        sqlite3_bind_double(del, 3, left);
        if (sqlite3_step(del) == SQLITE_DONE)
            rows += sqlite3_changes64(r.handle());
        sqlite3_reset(del);
    }
    for (auto* st : {all, find, move, del})
        sqlite3_finalize(st);
    return rows;
}

// Runs the direct steps in the numbered order, which matters: later ones read what earlier ones
// wrote. Names come from the consolidation itself, so the two columns of the printed table
// describe the same step.
QVector<Timing> runDirect(Raw& r)
{
    QVector<Timing> out;
    const auto& names = domain::ConsolidationStepNames();
    auto step = [&](int n, const std::function<std::int64_t()>& body) {
        QElapsedTimer t;
        t.start();
        const std::int64_t rows = body();
        out.push_back({names[n - 1], rows, t.elapsed()});
    };
    step(1, [&] {
        std::int64_t rows = 0;
        // The types are seeded only into an empty table. The updates then rename entries 3 and 7,
        // so a first run counts 12 + 2 = 14 rows; their test on the old text makes them change
        // nothing on later runs.
        if (r.scalar("SELECT count(*) FROM cyType") == 0)
            for (int i = 0; i < 12; ++i)
                rows += r.changes(
                    QStringLiteral("INSERT INTO cyType(xh, type) VALUES(%1, '%2')").arg(i + 1).arg(QString::fromUtf8(kTypes[i])));
        rows += r.changes(QString::fromUtf8("UPDATE cyType SET type = '正常退款' WHERE xh = 3 AND type = '发卡机退款'"));
        rows += r.changes(QString::fromUtf8("UPDATE cyType SET type = '纠错退款' WHERE xh = 7 AND type = '现场退款'"));
        return rows;
    });
    step(2, [&] { return r.changes(kDirect2); });
    step(3, [&] { return directQuestions(r); });
    step(4, [&] { return r.changes(kDirect4); });
    step(5, [&] { return r.changes(kDirect5); });
    step(6, [&] { return r.changes(kDirect6); });
    step(7, [&] { return r.changes(kDirect7); });
    step(8, [&] { return r.changes(kDirect8); });
    step(9, [&] { return r.changes(kDirect9); });
    step(10, [&] { return r.changes(kDirect10); });
    step(11, [&] { return r.changes(kDirect11) + r.changes(kDirectMeal); });
    step(12, [&] {
        std::int64_t rows = 0;
        sqlite3_stmt* p = r.prepare("SELECT BeginTime, EndTime FROM cyCanCi WHERE BeginTime > EndTime");
        sqlite3_stmt* u = r.prepare(kDirect12);
        bool any = false;
        while (sqlite3_step(p) == SQLITE_ROW) {
            any = true;
            const QByteArray begin(reinterpret_cast<const char*>(sqlite3_column_text(p, 0)));
            const QByteArray end(reinterpret_cast<const char*>(sqlite3_column_text(p, 1)));
            // A period from 22:00 to 05:00 is run as 22:00 to 23:59 and 00:00 to 05:00, because
            // BETWEEN cannot match a range whose lower bound is the higher one.
            for (auto [lo, hi] : {std::pair{begin, QByteArray("23:59")}, std::pair{QByteArray("00:00"), end}}) {
                sqlite3_bind_text(u, 1, lo.constData(), lo.size(), SQLITE_TRANSIENT);
                sqlite3_bind_text(u, 2, hi.constData(), hi.size(), SQLITE_TRANSIENT);
                sqlite3_step(u);
                rows += sqlite3_changes64(r.handle());
                sqlite3_reset(u);
            }
        }
        sqlite3_finalize(p);
        sqlite3_finalize(u);
        // Only a period over midnight can have filled a cc since step 11, so without one there is
        // no need to derive bc again.
        if (any)
            rows += r.changes(kDirectMeal);
        return rows;
    });
    step(13, [&] { return r.changes(kDirect13); });
    step(14, [&] { return r.changes(kDirect14); });
    step(15, [&] { return r.changes(kDirect15); });
    step(16, [&] { return r.changes(kDirect16); });
    step(17, [&] { return r.changes(kDirect17); });
    return out;
}

// Runs the consolidation and reduces its report to the Timing list that runDirect also returns. A
// failed step ends the program with code 2, as a partial run leaves nothing to compare.
QVector<Timing> runTranslated(db::Connection& c)
{
    domain::ConsolidationReport rep;
    if (!domain::ConsolidateTransactions(c, &rep)) {
        std::fprintf(stderr, "consolidation failed at step %d: %s\n%s\n", rep.failedStep, qPrintable(rep.message),
                     qPrintable(rep.statement));
        std::exit(2);
    }
    QVector<Timing> out;
    for (const auto& s : rep.steps)
        out.push_back({s.name, s.rows, s.milliseconds});
    return out;
}

qint64 total(const QVector<Timing>& t)
{
    qint64 ms = 0;
    for (const auto& s : t)
        ms += s.ms;
    return ms;
}

// value(i) gives an empty Timing where the second list is shorter, and the ratio is printed as 0
// if the second total is 0 ms.
void printSteps(const char* title, const QVector<Timing>& a, const QVector<Timing>& b)
{
    std::printf("\n%s\n  %-2s %-30s %12s %9s   %12s %9s\n", title, "#", "step", "rows (T-SQL)", "ms", "rows (SQLite)", "ms");
    for (int i = 0; i < a.size(); ++i)
        std::printf("  %-2d %-30s %12lld %9lld   %12lld %9lld\n", i + 1, qPrintable(a[i].name), (long long)a[i].rows,
                    (long long)a[i].ms, (long long)b.value(i).rows, (long long)b.value(i).ms);
    std::printf("  %-33s %12s %9lld   %12s %9lld   ratio %.2f\n", "total", "", (long long)total(a), "", (long long)total(b),
                total(b) ? double(total(a)) / double(total(b)) : 0.0);
}

// --- the site ----------------------------------------------------------------

void fill(const QString& path, int records, int fresh, int cards)
{
    {
        // The scope closes this connection before Raw opens the same file.
        db::SqliteConnection c(path);
        schema::createDatabase(c);
    }
    Raw r(path);
    // The fixed seed gives the same data on each run, so timings of different builds can be
    // compared.
    QRandomGenerator rnd(42);
    r.exec("BEGIN");
    r.exec("INSERT INTO cyJG(JGBh, JGName) VALUES('J01', 'north'), ('J02', 'south')");
    for (int q = 1; q <= 4; ++q)
        r.exec(QStringLiteral("INSERT INTO cyQiYu(QYNO, QyName, JGNO) VALUES('P%1', 'hall %2', 'J0%3')")
                   .arg(q, 3, 10, QLatin1Char('0'))
                   .arg(q)
                   .arg(q <= 2 ? 1 : 2));
    for (int jh = 1; jh <= 40; ++jh)
        r.exec(QStringLiteral("INSERT INTO cyDevice(DeviceNO, JH, PZNO) VALUES('%1', %2, 'P%3')")
                   .arg(jh, 4, 10, QLatin1Char('0'))
                   .arg(jh)
                   .arg(jh % 4 + 1, 3, 10, QLatin1Char('0')));
    // ssje 0 beside khje 100 and yj 10 leaves step 5 something to fill on each card.
    sqlite3_stmt* card = r.prepare("INSERT INTO cyCard(kh, empid, CardLevel, FKDate, khje, ssje, yj, glkh, lsh, YE) "
                                   "VALUES(?1, ?2, ?3, '2026-09-01 08:00:00.000', 100, 0, 10, 3, 0, 0)");
    for (int i = 0; i < cards; ++i) {
        sqlite3_bind_int(card, 1, 10001 + i);
        sqlite3_bind_int(card, 2, 1 + i);
        // Every 500th card gets level 9, which step 14 passes over: 20 of 10,000.
        sqlite3_bind_int(card, 3, i % 500 == 0 ? 9 : 1);
        sqlite3_step(card);
        sqlite3_reset(card);
    }
    sqlite3_finalize(card);
    // office top-ups and subsidies, a few closings
    for (int i = 0; i < cards * 2; ++i)
        r.exec(QStringLiteral("INSERT INTO cyCZ(empid, Kh, jytype, jyrq, oldje, newje, ssje, zsje, glkh, lsh) "
                              "VALUES(%1, %2, %3, '2026-10-%4 09:%5:00.000', 50, %6, 50, 0, 3, %7)")
                   .arg(1 + i % cards)
                   .arg(10001 + i % cards)
                   .arg(i % 10 == 0 ? 3 : 2)
                   .arg(1 + i / cards * 10, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(i % 10 == 0 ? 30 : 100)
                   .arg(100000 + i));
    // Serials start at 200,000 here, at 100,000 for the top-ups and at 300,000 for the closings,
    // far above the terminal serials, which reach 106 per card by default. One subsidy in seven
    // has hasbz 0 and must stay out of cyBill.
    for (int i = 0; i < cards; ++i)
        r.exec(QStringLiteral("INSERT INTO cyBZ(empid, Kh, czrq, bzje, sjbzje, ye, glk, lsh, hasbz) "
                              "VALUES(%1, %2, '2026-10-05 07:00:00.000', 20, 20, 120, 4, %3, %4)")
                   .arg(1 + i)
                   .arg(10001 + i)
                   .arg(200000 + i)
                   .arg(i % 7 ? 1 : 0));
    for (int i = 0; i < cards / 50; ++i)
        r.exec(QStringLiteral("INSERT INTO cyXH(empid, Kh, xhrq, oldje, yj, zjje, glkh, lsh) "
                              "VALUES(%1, %2, '2026-12-20 16:00:00.000', 20, 10, 2, 3, 300000)")
                   .arg(1 + i * 50)
                   .arg(10001 + i * 50));
    r.exec("COMMIT");

    // terminal records: consumptions mostly, some refunds, recharges, meal orders
    sqlite3_stmt* rec =
        r.prepare("INSERT INTO cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    // The last serial of each card, kept across both calls of add. The fresh records go on where
    // the old ones stopped, 97 after 96 by default, so step 2 does not take them for posted ones.
    std::vector<int> serial(cards, 0);
    // Captures rec by reference, so after the statement is finalized and prepared again below, the
    // second call uses the new one.
    auto add = [&](int count, int dayFrom) {
        r.exec("BEGIN");
        for (int i = 0; i < count; ++i) {
            const int c = i % cards;
            const int s = ++serial[c];
            const int p = rnd.bounded(100);
            // Out of 100 records about 80 are type 6, 3 type 7, 7 type 8, 5 type 11, 2 type 12, 1
            // type 9 and 2 type 5.
            const int type = p < 80 ? 6 : p < 83 ? 7 : p < 90 ? 8 : p < 95 ? 11 : p < 97 ? 12 : p < 98 ? 9 : 5;
            static const int hours[] = {7, 8, 11, 12, 12, 13, 17, 18, 19, 22, 23, 1, 3, 5};
            const int hour = hours[rnd.bounded(int(std::size(hours)))];
            // Four serials share a day, and the day number modulo 28 is valid in both months.
            // Serial 96 from day 0 gives day number 24, which is 11-25; serial 97 from day 30
            // gives 54, which is 12-27.
            const QByteArray time = QStringLiteral("2026-%1-%2 %3:%4")
                                        .arg(11 + (dayFrom + s / 4) / 30 % 2, 2, 10, QLatin1Char('0'))
                                        .arg(1 + (dayFrom + s / 4) % 28, 2, 10, QLatin1Char('0'))
                                        .arg(hour, 2, 10, QLatin1Char('0'))
                                        .arg(rnd.bounded(60), 2, 10, QLatin1Char('0'))
                                        .toLatin1();
            sqlite3_bind_int(rec, 1, type);
            sqlite3_bind_int(rec, 2, 10001 + c);
            sqlite3_bind_int(rec, 3, s);
            sqlite3_bind_double(rec, 4, (100 + rnd.bounded(1900)) / 100.0);
            sqlite3_bind_double(rec, 5, (rnd.bounded(50000) + s) / 100.0);
            // Numbers run to 45 but only 40 devices exist, so some rows never get wz and jg in
            // step 13.
            sqlite3_bind_int(rec, 6, 1 + rnd.bounded(45));
            // Apart from type 8, one record in four gets 65 to 68, which step 2 turns into bc 1 to
            // 4; the others get 1 and leave bc at 0.
            sqlite3_bind_int(rec, 7, type == 8 ? 3 : rnd.bounded(4) == 0 ? 65 + rnd.bounded(4) : 1);
            sqlite3_bind_text(rec, 8, time.constData(), time.size(), SQLITE_TRANSIENT);
            sqlite3_step(rec);
            sqlite3_reset(rec);
        }
        r.exec("COMMIT");
    };
    add(records, 0);
    sqlite3_finalize(rec);
    r.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    {
        // the million rows as the consolidation leaves them
        db::SqliteConnection c(path);
        QElapsedTimer t;
        t.start();
        runTranslated(c);
        std::printf("setup: first consolidation of %d records took %lld ms\n", records, (long long)t.elapsed());
    }
    rec = r.prepare("INSERT INTO cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    add(fresh, 30);
    sqlite3_finalize(rec);
    // Moves everything from the write-ahead log into the main file. copyFile takes that file
    // alone, so rows still in the log would be missing from both copies.
    r.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

bool copyFile(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite an existing file.
    QFile::remove(to);
    return QFile::copy(from, to);
}

void plans(Raw& r, db::SqliteConnection& c)
{
    struct P {
        int step;
        int index; // statement of the step
        const char* direct;
    };
    const P ps[] = {{2, 0, kDirect2},     {4, 0, kDirect4},   {6, 0, kDirect6},   {7, 0, kDirect7},   {11, 0, kDirect11},
                    {11, 1, kDirectMeal}, {12, 1, kDirect12}, {13, 0, kDirect13}, {14, 0, kDirect14}, {16, 0, kDirect16}};
    std::printf("\nQuery plans (translated T-SQL, then direct SQLite)\n");
    for (const P& p : ps) {
        QString tsql = domain::ConsolidationStepStatements(p.step).at(p.index);
        // The statement has two placeholders for the bounds of a half period; sample times stand
        // in for them so that it can be run and planned.
        if (p.step == 12)
            tsql = tsql.arg(QStringLiteral("'22:00'"), QStringLiteral("'23:59'"));
        const QString translated = c.translate(tsql);
        // a run with nothing new: the same translated text through the
        // connection and straight through SQLite, and the direct statement
        QElapsedTimer t;
        t.start();
        c.execute(tsql);
        // restart returns the elapsed time and begins the next interval at once. The first figure
        // includes translating the statement, the second runs the finished translation, so their
        // difference is what the connection adds.
        const qint64 viaConnection = t.restart();
        if (p.step != 12)
            r.exec(translated);
        const qint64 raw = t.restart();
        if (p.step != 12)
            r.exec(p.direct);
        const qint64 direct = t.elapsed();
        if (p.step == 12) // the bound pair is bound as parameters in the direct text
            std::printf("step %d.%d  nothing new: %lld ms through the connection\n", p.step, p.index + 1,
                        (long long)viaConnection);
        else
            std::printf(
                "step %d.%d  nothing new: %lld ms through the connection, %lld ms translated text run raw, %lld ms direct\n",
                p.step, p.index + 1, (long long)viaConnection, (long long)raw, (long long)direct);
        r.plan("T-SQL -> " + translated.left(160) + (translated.size() > 160 ? " ..." : ""), translated);
        r.plan(QStringLiteral("direct"), p.direct);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList numbers;
    QString extra;
    for (const QString& a : app.arguments().mid(1)) {
        if (a.startsWith(QLatin1String("--extra=")))
            extra = a.mid(8);
        else
            numbers << a;
    }
    const int records = numbers.value(0, "960000").toInt();
    const int fresh = numbers.value(1, "100000").toInt();
    const int cards = numbers.value(2, "10000").toInt();
    QTemporaryDir dir;
    const QString base = dir.filePath("base.db");
    const QString tsqlPath = dir.filePath("tsql.db");
    const QString directPath = dir.filePath("direct.db");
    try {
        QElapsedTimer t;
        t.start();
        fill(base, records, fresh, cards);
        std::printf("setup: %lld ms\n", (long long)t.elapsed());
        // Applied before the copying, so that both sides get the same extra indexes.
        if (!extra.isEmpty()) {
            Raw r(base);
            r.exec(extra);
            r.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            std::printf("extra: %s\n", qPrintable(extra));
        }
        if (!copyFile(base, tsqlPath) || !copyFile(base, directPath)) {
            std::fprintf(stderr, "cannot copy the database\n");
            return 2;
        }
        {
            Raw r(base);
            std::printf("cyBill %lld rows, cyBillRecord %lld rows (%lld new), cyCard %lld rows\n",
                        (long long)r.scalar("SELECT count(*) FROM cyBill"),
                        (long long)r.scalar("SELECT count(*) FROM cyBillRecord"), (long long)fresh,
                        (long long)r.scalar("SELECT count(*) FROM cyCard"));
        }
        QVector<Timing> tNew, tNone, dNew, dNone;
        {
            db::SqliteConnection c(tsqlPath);
            tNew = runTranslated(c);
            // The second run on the same file finds the records posted, which gives the figures
            // for nothing new.
            tNone = runTranslated(c);
        }
        {
            Raw r(directPath);
            dNew = runDirect(r);
            dNone = runDirect(r);
        }
        printSteps("100,000 new terminal records", tNew, dNew);
        printSteps("nothing new", tNone, dNone);

        Raw a(tsqlPath), b(directPath);
        // Amounts are compared as text with two decimals, so 0.1 + 0.2 equals 0.3 here. The id of
        // cyBill is left out because the two sides may insert in a different order; sorting by
        // content lines the rows up.
        const QStringList cmp = {
            "SELECT empid, kh, type, rq, printf('%.2f', je), printf('%.2f', ye), printf('%.2f', ssje), printf('%.2f', zsje), "
            "printf('%.2f', stje), printf('%.2f', zjje), printf('%.2f', yj), printf('%.2f', sxf), czy, jh, lsh, bc, cc, wz, jg, "
            "bak, tc "
            "FROM cyBill ORDER BY kh, lsh, type, rq, ye, je",
            "SELECT * FROM cyCard ORDER BY kh", "SELECT * FROM cyBillRecord ORDER BY Id", "SELECT * FROM cyXH ORDER BY id"};
        bool same = true;
        for (const QString& q : cmp) {
            const QByteArray da = a.digest(q), dbb = b.digest(q);
            same = same && da == dbb;
            std::printf("%s %s  %s\n", da == dbb ? "same" : "DIFFERENT", da.constData(), qPrintable(q.left(60)));
        }
        std::printf("\nresult: translated %lld ms vs direct %lld ms (ratio %.2f, target 1.5); nothing new %lld ms (target 500); "
                    "both files %s\n",
                    (long long)total(tNew), (long long)total(dNew), total(dNew) ? double(total(tNew)) / total(dNew) : 0.0,
                    (long long)total(tNone), same ? "equal" : "DIFFER");
        db::SqliteConnection c(tsqlPath);
        // Comes after the digests because it executes the statements again on the translated copy.
        plans(a, c);
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(e.message()), qPrintable(e.statement()));
        return 2;
    }
    return 0;
}
