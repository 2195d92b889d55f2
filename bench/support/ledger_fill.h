#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

#include "bench/support/raw_database.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "schema/schema.h"

namespace canteen::bench {

// The transaction ledger the report benchmarks run on: `staff` persons in
// 20 departments, meals at 40 terminals, meal orders, recharges, subsidies,
// every row as the consolidation leaves it and the 100,000 newest terminal
// rows also in cyBillRecord. 2026 holds `rowsPerYear` rows; with
// `historyYears` > 0 the years before it hold as many each, drawn apart, so
// that 2026 is drawn the same whatever history lies before it (serials and
// balances go on from the history).
inline void FillLedger(const QString& path, int rowsPerYear, int staff, int historyYears = 0)
{
    {
        db::SqliteConnection c(path);
        schema::createDatabase(c);
    }
    RawDatabase r(path, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144");
    r.exec("BEGIN");
    r.exec("INSERT INTO cyJG(JGBh, JGName) VALUES('J01', '一食堂'), ('J02', '二食堂')");
    for (int q = 1; q <= 4; ++q)
        r.exec(QStringLiteral("INSERT INTO cyQiYu(QYNO, QyName, JGNO) VALUES('P%1', '餐厅%2', 'J0%3')")
                   .arg(q, 3, 10, QLatin1Char('0'))
                   .arg(q)
                   .arg(q <= 2 ? 1 : 2));
    for (int jh = 1; jh <= 40; ++jh)
        r.exec(QStringLiteral(
                   "INSERT INTO cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) VALUES('%1', %2, 'P%3', '%4', '127.0.0.1', %5)")
                   .arg(jh, 4, 10, QLatin1Char('0'))
                   .arg(jh == 40 ? 65021 : jh)
                   .arg(jh % 4 + 1, 3, 10, QLatin1Char('0'))
                   .arg(jh == 40 ? QStringLiteral("报餐机") : QStringLiteral("消费机"))
                   .arg(9000 + jh));
    for (int d = 1; d <= 20; ++d)
        r.exec(
            QStringLiteral("INSERT INTO deptinfo(DeptID, DeptNum, DeptName) VALUES(%1, '%2', '部门%3')")
                .arg(d)
                .arg(d <= 4
                         ? QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("%1%2").arg((d - 1) % 4 + 1, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0')))
                .arg(d));
    sqlite3_stmt* emp = r.prepare("INSERT INTO empinfo(EmpID, Gonghao, Name, DeptID, Status) VALUES(?1, ?2, ?3, ?4, 1)");
    sqlite3_stmt* card = r.prepare("INSERT INTO cyCard(kh, empid, CardLevel, FKDate, khje, ssje, yj, glkh, lsh, YE) "
                                   "VALUES(?1, ?2, ?3, ?4, 100, 110, 10, 1, 1, 0)");
    const QByteArray issued = QStringLiteral("%1-12-01 09:00:00.000").arg(2025 - historyYears).toUtf8();
    for (int i = 0; i < staff; ++i) {
        const QByteArray gh = QStringLiteral("%1").arg(10000 + i).toUtf8();
        const QByteArray name = QStringLiteral("员工%1").arg(i).toUtf8();
        sqlite3_bind_int(emp, 1, 2 + i);
        sqlite3_bind_text(emp, 2, gh.constData(), gh.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(emp, 3, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int(emp, 4, 1 + i % 20);
        sqlite3_step(emp);
        sqlite3_reset(emp);
        sqlite3_bind_int(card, 1, i < 4 ? 1 + i : 10001 + i);
        sqlite3_bind_int(card, 2, 2 + i);
        sqlite3_bind_int(card, 3, i < 4 ? 9 : 1 + i % 3);
        sqlite3_bind_text(card, 4, issued.constData(), issued.size(), SQLITE_TRANSIENT);
        sqlite3_step(card);
        sqlite3_reset(card);
    }
    sqlite3_finalize(emp);
    sqlite3_finalize(card);

    sqlite3_stmt* bill = r.prepare("INSERT INTO cyBill(empid, kh, type, rq, je, ye, ssje, czy, jh, lsh, bc, cc, wz, jg, bak) "
                                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    sqlite3_stmt* rec =
        r.prepare("INSERT INTO cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    std::vector<int> serial(staff, 1);
    std::vector<std::int64_t> balance(staff, 10000);
    for (int year = 2026 - historyYears; year <= 2026; ++year) {
        QRandomGenerator rnd(year == 2026 ? 7 : 1000 + year);
        const QDateTime start(QDate(year, 1, 1), QTime(0, 0));
        const qint64 span = start.secsTo(QDateTime(QDate(year, 12, 31), QTime(0, 0)));
        const int recordsFrom = year == 2026 ? rowsPerYear - 100000 : rowsPerYear;
        for (int i = 0; i < rowsPerYear; ++i) {
            // rows in time order, each to a card of its own draw
            const int p = 4 + static_cast<int>(rnd.bounded(staff - 4));
            const int kh = 10001 + p;
            QDateTime when = start.addSecs(span * i / rowsPerYear);
            const int roll = static_cast<int>(rnd.bounded(1000));
            int type = roll < 880 ? 6 : roll < 920 ? 8 : roll < 940 ? 2 : roll < 970 ? 11 : roll < 980 ? 12 : roll < 990 ? 5 : 7;
            std::int64_t cents = type == 6                 ? -(300 + static_cast<int>(rnd.bounded(1500)))
                                 : type == 11              ? -1000
                                 : type == 12 || type == 7 ? 1000
                                                           : 5000 + 1000 * static_cast<int>(rnd.bounded(10));
            balance[p] += cents;
            const int lsh = ++serial[p];
            const int jh = type == 2 || type == 5 ? 0 : type == 11 || type == 12 ? 65021 : 1 + static_cast<int>(rnd.bounded(39));
            const int hour = when.time().hour();
            const QString cc = type == 6 || type == 7 ? (hour >= 6 && hour < 10    ? "C001"
                                                         : hour < 16 && hour >= 10 ? "C002"
                                                         : hour >= 16 && hour < 22 ? "C003"
                                                                                   : "C004")
                                                      : QString();
            const int bc = type == 11 || type == 12 ? 6 : cc.isEmpty() ? 0 : cc.right(1).toInt();
            const QString pz =
                jh == 0 ? QString() : QStringLiteral("P%1").arg((jh == 65021 ? 40 : jh) % 4 + 1, 3, 10, QLatin1Char('0'));
            const QString jg = jh == 0                                  ? QString()
                               : ((jh == 65021 ? 40 : jh) % 4 + 1) <= 2 ? QStringLiteral("J01")
                                                                        : QStringLiteral("J02");
            const QByteArray rq = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
            const QByteArray czy = QByteArray::number(type == 2 || type == 8 || type == 5 ? 1 : 0);
            const QByteArray ccb = cc.toUtf8(), pzb = pz.toUtf8(), jgb = jg.toUtf8();
            const QByteArray bak = type == 8 || type == 11 ? "0" : "";
            sqlite3_bind_int(bill, 1, 2 + p);
            sqlite3_bind_int(bill, 2, kh);
            sqlite3_bind_int(bill, 3, type);
            sqlite3_bind_text(bill, 4, rq.constData(), rq.size(), SQLITE_TRANSIENT);
            sqlite3_bind_double(bill, 5, cents / 100.0);
            sqlite3_bind_double(bill, 6, balance[p] / 100.0);
            sqlite3_bind_double(bill, 7, type == 2 || type == 8 ? cents / 100.0 : 0);
            sqlite3_bind_text(bill, 8, czy.constData(), czy.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int(bill, 9, jh);
            sqlite3_bind_int(bill, 10, lsh);
            sqlite3_bind_int(bill, 11, bc);
            sqlite3_bind_text(bill, 12, ccb.constData(), ccb.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(bill, 13, pzb.constData(), pzb.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(bill, 14, jgb.constData(), jgb.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(bill, 15, bak.constData(), bak.size(), SQLITE_TRANSIENT);
            sqlite3_step(bill);
            sqlite3_reset(bill);
            if (i >= recordsFrom && jh > 0) {
                const QByteArray t = when.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toUtf8();
                sqlite3_bind_int(rec, 1, type);
                sqlite3_bind_int(rec, 2, kh);
                sqlite3_bind_int(rec, 3, lsh);
                sqlite3_bind_double(rec, 4, std::abs(cents) / 100.0);
                sqlite3_bind_double(rec, 5, balance[p] / 100.0);
                sqlite3_bind_int(rec, 6, jh);
                sqlite3_bind_int(rec, 7, type == 8 ? 1 : bc > 0 ? 64 + bc : 0);
                sqlite3_bind_text(rec, 8, t.constData(), t.size(), SQLITE_TRANSIENT);
                sqlite3_step(rec);
                sqlite3_reset(rec);
            }
        }
    }
    sqlite3_finalize(bill);
    sqlite3_finalize(rec);
    r.exec("COMMIT");
    r.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Where the big databases of the benchmarks are kept between runs: a folder
// "bench-cache" beside the benchmark executables (under build/).
inline QString LedgerCachePath(const QString& executable, int rowsPerYear, int historyYears)
{
    QDir dir(QFileInfo(executable).absolutePath() + QStringLiteral("/../bench-cache"));
    QDir().mkpath(dir.absolutePath());
    return dir.absoluteFilePath(QStringLiteral("ledger_%1%2.db")
                                    .arg(rowsPerYear)
                                    .arg(historyYears > 0 ? QStringLiteral("_h%1").arg(historyYears) : QString()));
}

} // namespace canteen::bench
