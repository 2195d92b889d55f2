#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <random>

#include "forwarding_connection.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace canteen::testsupport {

// The connection as SQL Server's would look to the code that picks a
// statement by backend: the system's own texts are sent (and run on the
// embedded database underneath), so a test can hold them against the
// embedded database's equivalents.
class ServerTextsConnection : public ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    QString backend() const override { return QStringLiteral("odbc"); }
};

// A small ledger drawn at random (seeded) around March to June 2026, with
// what the report statements must cope with: cards in cybill but not in
// cycard and below 10000, duplicate serials, meal slots outside 1 to 28,
// terminals the registry does not know, locations without an organisation,
// operators written in several ways, persons missing from empinfo. With
// `uniqueSerials` no card has two rows of one serial (the balance of a card
// whose last serial is on two rows is whichever the statement meets first).
inline void FillRandomLedger(db::Connection& con, unsigned seed, int rows = 2500, bool uniqueSerials = false)
{
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    con.begin();
    con.execute(QStringLiteral("insert into cyJG(JGBh, JGName) values ('J01', '一食堂'), ('J02', '二食堂'), ('J03', '三食堂')"));
    con.execute(QStringLiteral("insert into cyQiYu(QYNO, QyName, JGNO) values ('P001', '甲区', 'J01'), ('P002', '乙区', "
                               "'J02'), ('P003', '丙区', 'J03'), ('P004', '丁区', '')"));
    for (int jh = 1; jh <= 6; ++jh)
        con.execute(QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values (?, ?, ?, '消费机', "
                                   "'127.0.0.1', ?)"),
                    {QStringLiteral("D%1").arg(jh), jh, QStringLiteral("P00%1").arg((jh - 1) % 4 + 1), jh == 6 ? 5 : 8000});
    con.execute(QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values ('D99', 65021, 'P001', "
                               "'报餐机', '127.0.0.1', 8000)"));
    con.execute(QStringLiteral("insert into deptinfo(DeptID, DeptNum, DeptName) values (1, '01', '一部'), (2, '0101', "
                               "'一组'), (3, '02', '二部')"));
    // persons 2 to 25 in empinfo, 26 and 27 only in cybill
    for (int p = 2; p <= 25; ++p) {
        con.execute(QStringLiteral("insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (?, ?, ?, ?, 1)"),
                    {p, QStringLiteral("%1").arg(1000 + p), QStringLiteral("员工%1").arg(p), 1 + p % 3});
        con.execute(QStringLiteral("insert into cyCard(kh, empid, CardLevel) values (?, ?, ?)"),
                    {10000 + p, p, p % 7 == 0 ? 8 : 1});
    }
    con.execute(QStringLiteral("insert into cyCard(kh, empid, CardLevel) values (9000, 2, 9)"));
    const QDateTime first(QDate(2026, 3, 20), QTime(0, 0));
    const int seconds = static_cast<int>(first.secsTo(QDateTime(QDate(2026, 6, 15), QTime(0, 0))));
    const QStringList operators = {QStringLiteral("0"), QStringLiteral("1"),  QStringLiteral("2"),    QStringLiteral("05"),
                                   QStringLiteral("5"), QStringLiteral("7 "), QStringLiteral("1000"), QStringLiteral("3")};
    const QStringList locations = {QString(), QStringLiteral("P001"), QStringLiteral("P004")};
    const QStringList canteens = {QString(), QStringLiteral("J01"), QStringLiteral("J02"), QStringLiteral("J03")};
    const int terminals[] = {0, 1, 2, 3, 4, 5, 6, 7, 65021};
    QHash<int, int> serials;
    for (int i = 0; i < rows; ++i) {
        const int roll = pick(100);
        const int person = roll < 3 ? 26 + pick(2) : 2 + pick(24);
        const int kh = roll < 3 ? 10000 + person : roll < 5 ? 9000 : 10000 + person;
        const int type = pick(10) < 2 ? 11 + pick(2) : pick(13); // 0 to 12, meal orders more often
        const int slotRoll = pick(20);
        int bc = 0;
        if (type == 11 || type == 12)
            bc = slotRoll == 0 ? -5 + pick(6) : slotRoll == 1 ? 29 + pick(12) : 1 + pick(28);
        else if (type == 6 || type == 7)
            bc = slotRoll == 0 ? 30 : pick(5);
        const QDateTime rq = first.addSecs(pick(seconds));
        con.execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, czy, jh, lsh, bc, cc, wz, jg, tc, sxf) "
                                   "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {person, kh, type, rq, db::Decimal(pick(4000) - 2000, 2), db::Decimal(pick(50000), 2),
                     operators.at(pick(operators.size())), terminals[pick(9)], uniqueSerials ? ++serials[kh] : 1 + pick(60), bc,
                     pick(3) == 0 ? QString() : QStringLiteral("C00%1").arg(1 + pick(4)), locations.at(pick(locations.size())),
                     canteens.at(pick(canteens.size())), pick(4), db::Decimal(type == 1 ? pick(300) : 0, 2)});
    }
    con.commit();
}

// Each row of a result as "a|b|c".
inline QStringList RowTexts(const db::Dataset& ds)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ds.fields().size(); ++c) {
            const db::Value v = ds.valueAt(r, c);
            cells << (v.isNull() ? QStringLiteral("<null>")
                      : v.type() == db::ValueType::Decimal || v.type() == db::ValueType::Double
                          ? v.toDecimal(2).rescaled(2).toString()
                          : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The named columns of each row, in order: the order a statement promises.
inline QStringList KeyTexts(const db::Dataset& ds, const QStringList& keys)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList cells;
        for (const QString& k : keys)
            cells << ds.valueAt(r, ds.requireField(k)).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

inline QStringList Sorted(QStringList rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace canteen::testsupport
