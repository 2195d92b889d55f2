/*
 * Fills a database with a small, fixed canteen ledger whose rows sit on the edges that queries
 * have to get right: month ends, meal days, the terminal number 5000 and unusual cards. FillLedger
 * first runs plain SQL for departments, people, cards, places and devices, then passes a table of
 * bills row by row to InsertBill, which builds each insert from text. Both work on the caller's
 * connection and keep no state of their own.
 */
#include "till_fixture.h"

#include <QString>
#include <QStringList>

namespace canteen::tilltest {

// Text goes into the SQL unescaped, so it must hold no single quote, and fromLatin1 limits it to
// Latin-1. Amounts are text too, which keeps "-5.00" exactly as written.
void InsertBill(db::Connection& c, const BillRow& r)
{
    // Each arg call fills the lowest placeholders still open, so the order of the calls must
    // follow the column list: three numbers take %1 to %3, the four-string call takes %4 to %7,
    // and so on. The amounts stand unquoted, so an empty one would leave a gap between commas and
    // break the statement.
    c.execute(
        QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, czy, jh, lsh, bc, cc, wz, jg, ssje, "
                       "stje, yj, sxf, bak) values (%1, %2, %3, '%4', %5, %6, '%7', %8, %9, %10, '%11', '%12', "
                       "'%13', %14, %15, %16, %17, '0')")
            .arg(r.empid)
            .arg(r.kh)
            .arg(r.type)
            .arg(QString::fromLatin1(r.rq), QString::fromLatin1(r.je), QString::fromLatin1(r.ye), QString::fromLatin1(r.czy))
            .arg(r.jh)
            .arg(r.lsh)
            .arg(r.bc)
            .arg(QString::fromLatin1(r.cc), QString::fromLatin1(r.wz), QString::fromLatin1(r.jg), QString::fromLatin1(r.ssje),
                 QString::fromLatin1(r.stje), QString::fromLatin1(r.yj), QString::fromLatin1(r.sxf)));
}

// The tables must exist beforehand, and so must row C002 of cyCanCi, because the update below only
// renames it. Nothing is deleted first, so call this once per fresh database.
void FillLedger(db::Connection& c)
{
    // Some entries exist to have no bills: canteen G003 with its area P009, and device 65021.
    // Names with brackets check that such text survives. Employee 13 holds two cards, 1 and 9999,
    // so a join on empid alone can double rows.
    const QStringList setup{
        QStringLiteral("insert into deptinfo(DeptID, DeptNum, DeptName) values (1, '01', '餐饮部')"),
        QStringLiteral("insert into deptinfo(DeptID, DeptNum, DeptName) values (2, '02', '财务部')"),
        QStringLiteral("insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (11, '1001', '张三', 1, 1)"),
        QStringLiteral("insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (12, '1002', '李四', 1, 1)"),
        QStringLiteral("insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (13, '2001', '王五', 2, 1)"),
        QStringLiteral("insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (14, '2002', '赵(收银)', 2, 1)"),
        QStringLiteral("insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (15, '2003', '钱七', 2, 2)"),
        // Operator cards 1 and 2 in use, 3 closed; staff cards; a card below 10001.
        QStringLiteral("insert into cyCard(kh, empid, CardLevel, State) values (1, 13, 9, 0)"),
        QStringLiteral("insert into cyCard(kh, empid, CardLevel, State) values (2, 14, 9, 1)"),
        QStringLiteral("insert into cyCard(kh, empid, CardLevel, State) values (3, 15, 9, 3)"),
        QStringLiteral("insert into cyCard(kh, empid, CardLevel, State) values (10001, 11, 1, 0)"),
        QStringLiteral("insert into cyCard(kh, empid, CardLevel, State) values (10002, 12, 2, 0)"),
        QStringLiteral("insert into cyCard(kh, empid, CardLevel, State) values (9999, 13, 1, 0)"),
        QStringLiteral("update cyCanCi set CCName = '午餐(员工)' where xh = 'C002'"),
        QStringLiteral("insert into cyJG(JGBh, JGName) values ('G001', '第一食堂')"),
        QStringLiteral("insert into cyJG(JGBh, JGName) values ('G002', '第二食堂')"),
        QStringLiteral("insert into cyJG(JGBh, JGName) values ('G003', '筹建食堂')"),
        QStringLiteral("insert into cyQiYu(QYNO, QyName, JGNO) values ('P001', '一楼大厅', 'G001')"),
        QStringLiteral("insert into cyQiYu(QYNO, QyName, JGNO) values ('P002', '二楼雅间', 'G001')"),
        QStringLiteral("insert into cyQiYu(QYNO, QyName, JGNO) values ('P003', '南区', 'G002')"),
        QStringLiteral("insert into cyQiYu(QYNO, QyName, JGNO) values ('P009', '待用', 'G003')"),
        QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values ('D001', 10002, 'P001', "
                       "'消费机', '127.0.0.11', 8090)"),
        QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values ('D002', 4001, 'P001', "
                       "'充值机', '127.0.0.12', 8090)"),
        QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values ('D003', 5000, 'P003', "
                       "'消费机', '127.0.0.13', 8090)"),
        QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values ('D004', 60001, 'P003', "
                       "'报餐机', '127.0.0.14', 8090)"),
        QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values ('D008', 65021, 'P001', "
                       "'发卡机', '127.0.0.10', 8090)"),
    };
    for (const QString& sql : setup)
        c.execute(sql);

    // The pair jh and lsh is unique, while lsh alone repeats: 8 occurs at terminals 5000 and
    // 60001. For meal orders, bc 5 to 7 means periods 1 to 3 of the next day: bc 5 on 28 February
    // is breakfast on 1 March, while bc 3 on 5 March is that day's dinner. In March, je of types 6
    // and 7 adds up to -19.00 without card 9999 and -29.00 with it.
    const BillRow rows[] = {
        // office: issue, recharge, subsidy, refund, closings (no terminal number)
        {11, 10001, 1, "2026-03-01 08:00:00", "0", "0", "1", 0, 1, 0, "", "", "", "0", "0", "10.00", "2.00"},
        {11, 10001, 2, "2026-03-01 09:00:00", "100.00", "100.00", "1", 0, 2, 0, "", "", "", "100.00"},
        {11, 10001, 5, "2026-03-01 09:30:00", "30.00", "130.00", "1", 0, 3, 0},
        {12, 10002, 3, "2026-03-10 15:00:00", "-20.00", "40.00", "2", 0, 12, 0, "", "", "", "0", "20.00"},
        {11, 10001, 4, "2026-03-20 10:00:00", "-61.00", "0", "1", 0, 99999, 0, "", "", "", "0", "61.00"},
        {12, 10002, 4, "2026-03-21 10:00:00", "-40.00", "0", "2", 0, 13, 0, "", "", "", "0", "40.00"},
        // consumption with meal periods
        {11, 10001, 6, "2026-03-02 07:30:00", "-5.00", "125.00", "1", 10002, 4, 1, "C001", "P001", "G001"},
        {11, 10001, 6, "2026-03-02 12:00:00", "-10.00", "115.00", "2", 10002, 5, 2, "C002", "P001", "G001"},
        {12, 10002, 6, "2026-03-03 07:10:00", "0", "60.00", "0", 5000, 8, 1, "C001", "P003", "G002"},
        {12, 10002, 6, "2026-03-03 18:00:00", "-8.00", "52.00", "2", 5000, 9, 3, "C003", "P003", "G002"},
        {11, 10001, 7, "2026-03-04 12:05:00", "10.00", "125.00", "2", 10002, 6, 2, "C002", "P001", "G001"},
        // recharges at terminals: self-service (below 5000) and on site
        {12, 10002, 8, "2026-03-05 08:00:00", "50.00", "110.00", "0", 4001, 10, 0, "", "P001", "G001", "50.00"},
        {11, 10001, 8, "2026-03-05 09:00:00", "20.00", "145.00", "2", 5000, 7, 0, "", "P003", "G002", "20.00"},
        // meal orders: meal days 2 March (lunch), 1 March (breakfast, ordered
        // in February), 5 March (dinner, cancelled), 1 April (dinner)
        {11, 10001, 11, "2026-03-01 10:00:00", "-10.00", "120.00", "0", 60001, 8, 6, "", "P003", "G002"},
        {12, 10002, 11, "2026-02-28 20:00:00", "-3.00", "57.00", "0", 60001, 7, 5, "", "P003", "G002"},
        {11, 10001, 12, "2026-03-05 09:30:00", "8.00", "153.00", "0", 60001, 9, 3, "", "P003", "G002"},
        {12, 10002, 12, "2026-03-31 09:00:00", "8.00", "60.00", "0", 60001, 11, 7, "", "P003", "G002"},
        // the edges of the month, and a card that is never listed
        {11, 10001, 6, "2026-03-31 23:59:59", "-6.00", "147.00", "0", 10002, 10, 4, "C004", "P001", "G001"},
        {11, 10001, 6, "2026-04-01 00:00:00", "-6.00", "141.00", "0", 10002, 11, 4, "C004", "P001", "G001"},
        {13, 9999, 6, "2026-03-02 12:30:00", "-10.00", "90.00", "1", 10002, 2, 2, "C002", "P001", "G001"},
    };
    // Rows go in grouped by kind, not by time, so a query that needs date order has to sort by rq
    // itself.
    for (const BillRow& r : rows)
        InsertBill(c, r);
}

} // namespace canteen::tilltest
