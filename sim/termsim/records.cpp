// Record texts of the simulated terminals: the 51-character record and the
// month counter that keeps year × 12 + month within one byte.

#include "sim/termsim/termsim.h"

namespace canteen::sim::record {

// Counts months since 2000 and folds the count into one byte from 256 up. May 2024 is 24*12+5 =
// 293, which becomes 293%256-1 = 36 and is written as year 03, month 01. Earlier dates keep their
// plain year and month.
void encodeYearMonth(int year, int month, int& yy, int& mm)
{
    const int y2 = year - 2000;
    int a = y2 * 12 + month;
    if (a >= 256) {
        a = a % 256 - 1; // April 2021 becomes -1: year 00, month 00
        yy = a / 12;     // truncating toward zero
        mm = a % 12 + 1;
    } else {
        yy = y2;
        mm = month;
    }
}

// Undoes the folding, which needs today's date because the digits alone are ambiguous. Seen in
// 2024, year 03 month 01 is 37, and 37+255 = 292 gives May 2024. A count of 250 or more (October
// 2020 on) is taken as never folded.
void decodeYearMonth(int yy, int mm, const QDate& now, int& year, int& month)
{
    const int current = (now.year() % 100) * 12 + now.month();
    const int rec = yy * 12 + mm;
    if (current >= 256 && current < 512 && rec < 250) {
        year = 2000 + (rec + 255) / 12;
        month = (rec + 255) % 12 + 1;
    } else {
        year = 2000 + yy;
        month = mm;
    }
}

// Each modulo keeps a value within its field, so the widths add up to 51 and every offset stays
// fixed: card at 3, balance at 15, date at 31, serial at 41.
QString format(int manager, qint64 card, int type, qint64 balance, qint64 amount, const QDateTime& when, int serial, int machine)
{
    int yy = 0, mm = 0;
    const QDate d = when.date();
    const QTime t = when.time();
    encodeYearMonth(d.year(), d.month(), yy, mm);
    auto num = [](qint64 v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); };
    return num(manager % 1000, 3) + num(card % 10000000000LL, 10) + num(type % 100, 2) + num(balance % 100000000, 8) +
           num(amount % 100000000, 8) + num(yy, 2) + num(mm, 2) + num(d.day(), 2) + num(t.hour(), 2) + num(t.minute(), 2) +
           num(serial % 100000, 5) + num(machine % 100000, 5);
}

// Gives 20 digits, five two-digit groups for each end, as GetDevHistoryPoint takes them apart.
QString historyRange(const QDateTime& start, const QDateTime& end)
{
    auto part = [](const QDateTime& dt) {
        int yy = 0, mm = 0;
        encodeYearMonth(dt.date().year(), dt.date().month(), yy, mm);
        return QStringLiteral("%1%2%3%4%5")
            .arg(yy, 2, 10, QLatin1Char('0'))
            .arg(mm, 2, 10, QLatin1Char('0'))
            .arg(dt.date().day(), 2, 10, QLatin1Char('0'))
            .arg(dt.time().hour(), 2, 10, QLatin1Char('0'))
            .arg(dt.time().minute(), 2, 10, QLatin1Char('0'));
    };
    return part(start) + part(end);
}

} // namespace canteen::sim::record
