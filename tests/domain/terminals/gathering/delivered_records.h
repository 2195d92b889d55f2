#pragma once

// The records a simulated terminal handed over, looked for in cyBill: tests
// that gather while runs overlap or get killed count each one there.

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace canteen::storetest {

// A whole number above 0 from the environment (the knobs of a long run by
// hand), else `fallback`.
inline int envSetting(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariable(name).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

// What identifies a handed-over record in cyBill: card, serial, machine and
// balance in hundredths (fields of the 51-character text).
struct Delivered {
    qint64 card;
    int serial;
    int machine;
    qint64 balance;
    QString key() const { return QStringLiteral("%1|%2|%3|%4").arg(card).arg(serial).arg(machine).arg(balance); }
};

inline Delivered parseDelivered(const QString& text)
{
    return {text.mid(3, 10).toLongLong(), text.mid(41, 5).toInt(), text.mid(46, 5).toInt(), text.mid(15, 8).toLongLong()};
}

// A record of type 99 is logged as unreadable, never a transaction.
inline bool isTransaction(const QString& text)
{
    return text.mid(13, 2) != QLatin1String("99");
}

// Every card the simulator uses (staff cards 10001 to 10300, management
// cards 1 to 4) as a known card, so that consolidation copies every
// transaction.
inline void addSimulatorCards(db::Connection& con)
{
    con.begin();
    QList<int> cards{1, 2, 3, 4};
    for (int kh = 10001; kh <= 10300; ++kh)
        cards << kh;
    for (int kh : cards)
        con.execute(QStringLiteral("insert into cyCard(kh, empid, CardLevel, FKDate, khje, lsh) "
                                   "values(?, ?, 1, '2026-01-05 08:00:00', 0, 0)"),
                    {kh, kh});
    con.commit();
}

// How many cyBill rows each terminal transaction has (card issues and the
// office's rows have jh 0), by Delivered::key.
inline QHash<QString, int> terminalRowsInBill(db::Connection& con)
{
    QHash<QString, int> inBill;
    auto rows = con.query(QStringLiteral("select kh, lsh, jh, ye from cyBill where jh <> 0"));
    for (int r = 0; r < rows->recordCount(); ++r)
        ++inBill[QStringLiteral("%1|%2|%3|%4")
                     .arg(rows->valueAt(r, 0).toInt())
                     .arg(rows->valueAt(r, 1).toInt())
                     .arg(rows->valueAt(r, 2).toInt())
                     .arg(qRound64(rows->valueAt(r, 3).toDouble() * 100))];
    return inBill;
}

} // namespace canteen::storetest
