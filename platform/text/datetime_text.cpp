/*
 * Reads date and time text in the forms SQL Server accepts, rounds it to the steps of its datetime
 * type, and writes it in storage form or in a numbered style. parseParts does the reading for
 * parseDateTimeText, normaliseDateTimeText and dateTimeConversionMessage, and reports separately
 * whether the text had a known shape and whether its values were valid. normaliseDateTimeText then
 * rounds, carries into the next day and checks the year range, in that order. The styled output
 * works on plain numbers and needs no parsing.
 */
#include "platform/text/datetime_text.h"

#include <QRegularExpression>

namespace canteen::text {

QString formatStorageDateTime(const QDateTime& t)
{
    if (!t.isValid())
        return QString();
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

qint64 roundedToDateTimeSteps(qint64 ms)
{
    // ten milliseconds are three steps exactly: the last digit decides
    static constexpr int kStep[10] = {0, 0, 3, 3, 3, 7, 7, 7, 7, 10};
    // The second modulo keeps the digit within 0 to 9 for negative values too, since % follows the
    // sign in C++: -1 gives 9 and rounds to 0. For positive values, 1234 becomes 1233, 1235
    // becomes 1237 and 1239 becomes 1240.
    const int r = static_cast<int>(((ms % 10) + 10) % 10);
    return ms - r + kStep[r];
}

QDateTime roundedToDateTimeSteps(const QDateTime& t)
{
    if (!t.isValid())
        return t;
    const int ms = t.time().msec();
    // Only the millisecond part is rounded and the difference added, so a carry moves through
    // seconds, hours and the date: 23:59:59.999 becomes midnight of the next day.
    return t.addMSecs(roundedToDateTimeSteps(qint64(ms)) - ms);
}

namespace {

// The time of a datetime text: "hh:mi[:ss[.mmm]]" with an optional AM or
// PM (12 AM is midnight, 12 PM noon).
const QString& timePattern()
{
    // Five groups are captured: hour, minute, second, fraction and AM/PM. timeOf in parseParts
    // reads them by offset, so adding or reordering groups here means changing it as well.
    static const QString p = QStringLiteral("(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.:](\\d{1,3}))?)?\\s*([AaPp][Mm])?");
    return p;
}

int monthOfName(const QString& name)
{
    static const QStringList names = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Only the first three letters count, so "Jan" and "January" both give 1. An unknown name
    // gives indexOf's -1 plus 1, that is 0, which callers take as no month.
    return static_cast<int>(names.indexOf(name.left(3).toLower())) + 1;
}

// A two-digit year: 00 to 49 in this century, 50 to 99 in the last one
// (the two-digit year cutoff 2049).
int fullYear(const QString& y)
{
    // "49" gives 2049 and "50" gives 1950; longer years are taken as written.
    return y.size() <= 2 ? (y.toInt() < 50 ? 2000 : 1900) + y.toInt() : y.toInt();
}

// The date and the time of day of a datetime text (no time zone: a
// QDateTime in local time asks the system's zone rules, slowly). The forms
// SQL Server reads under the us_english defaults (DATEFORMAT mdy):
// "yyyy-mm-dd[ hh:mi…]" (also / or . and T), unseparated "yyyymmdd[ hh:mi…]",
// "mm/dd/yyyy[ hh:mi…]" (also - or ., two-digit years), "mon dd yyyy[ hh:miAM]"
// and a lone time. `dmy`: day before month in the numeric form.
bool parseParts(const QString& textIn, QDate* dateOut, QTime* timeOut, bool* shaped = nullptr, bool dmy = false)
{
    const QString text = textIn.trimmed();
    const QString& t = timePattern();
    static const QRegularExpression full(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:(?:[ ]+|T)%1)?$").arg(t));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:[ ]+%1)?$").arg(t));
    // The \2 demands the same separator both times, so 1/2/2024 matches and 1/2-2024 does not.
    // Because the separator is itself a captured group, the time starts at group 5 here instead of
    // 4.
    static const QRegularExpression numeric(QStringLiteral("^(\\d{1,2})([-/.])(\\d{1,2})\\2(\\d{4}|\\d{2})(?:[ ]+%1)?$").arg(t));
    static const QRegularExpression named(QStringLiteral("^([A-Za-z]{3,9})\\s+(\\d{1,2}),?\\s+(\\d{4})(?:\\s+%1)?$").arg(t));
    static const QRegularExpression timeOnly(QStringLiteral("^%1$").arg(t));
    // The digits are a decimal fraction of a second, so they are padded on the right: "5" means
    // 500 ms and "05" means 50 ms.
    const auto millis = [](const QString& z) { return z.isEmpty() ? 0 : z.leftJustified(3, QLatin1Char('0')).toInt(); };
    // These defaults remain for whatever the text leaves out: a lone time falls on 1900-01-01, and
    // a lone date is at midnight.
    int y = 1900, mo = 1, d = 1, h = 0, mi = 0, s = 0, ms = 0;
    bool timeValid = true;
    // the time's captures start at `first`
    const auto timeOf = [&](const QRegularExpressionMatch& m, int first) {
        if (m.captured(first).isEmpty())
            return;
        h = m.captured(first).toInt();
        mi = m.captured(first + 1).toInt();
        s = m.captured(first + 2).toInt();
        ms = millis(m.captured(first + 3));
        const QString half = m.captured(first + 4).toLower();
        if (!half.isEmpty()) {
            // An hour such as 13 PM sets a flag instead of returning, so the text still counts as
            // well shaped and gets the out-of-range message.
            if (h < 1 || h > 12)
                timeValid = false;
            else if (half == QLatin1String("am"))
                h = h == 12 ? 0 : h;
            else
                h = h == 12 ? 12 : h + 12;
        }
    };
    QRegularExpressionMatch m;
    // m is assigned inside the condition, so the branch sees the captures of whichever pattern
    // matched. These two forms share a branch because their groups have the same numbering.
    if ((m = full.match(text)).hasMatch() || (m = compact.match(text)).hasMatch()) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
        timeOf(m, 4);
    } else if ((m = numeric.match(text)).hasMatch()) {
        mo = m.captured(dmy ? 3 : 1).toInt();
        d = m.captured(dmy ? 1 : 3).toInt();
        y = fullYear(m.captured(4));
        timeOf(m, 5);
    } else if ((m = named.match(text)).hasMatch() && monthOfName(m.captured(1)) > 0) {
        // A word that is no month fails this branch's condition, so the text ends up as unshaped
        // rather than as a bad date.
        mo = monthOfName(m.captured(1));
        d = m.captured(2).toInt();
        y = m.captured(3).toInt();
        timeOf(m, 4);
    } else if ((m = timeOnly.match(text)).hasMatch()) {
        timeOf(m, 1);
    } else {
        return false;
    }
    // Set before the values are checked: "2024-02-30" is shaped yet returns false, while "hello"
    // leaves the flag untouched.
    if (shaped)
        *shaped = true;
    *dateOut = QDate(y, mo, d);
    *timeOut = QTime(h, mi, s, ms);
    return timeValid && dateOut->isValid() && timeOut->isValid();
}

} // namespace

QString dateTimeConversionMessage(const QString& text)
{
    QDate date;
    QTime time;
    bool shaped = false;
    // The return value is not needed, only the shape. Text that parses but lies before 1753
    // therefore gets the range message too, and the day and month order makes no difference.
    parseParts(text, &date, &time, &shaped);
    return shaped ? QStringLiteral(
                        "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.")
                  : QStringLiteral("Conversion failed when converting date and/or time from character string.");
}

std::optional<QDateTime> parseDateTimeText(const QString& textIn)
{
    QDate date;
    QTime time;
    if (!parseParts(textIn, &date, &time))
        return std::nullopt;
    // This QDateTime is in local time, unlike the date and time parts the other functions work on.
    return QDateTime(date, time);
}

QString normaliseDateTimeText(const QString& textIn)
{
    return normaliseDateTimeText(textIn, 0);
}

bool dayBeforeMonth(int style)
{
    return style == 3 || style == 4 || style == 5 || style == 103 || style == 104 || style == 105;
}

QString normaliseDateTimeText(const QString& textIn, int style)
{
    // SQL Server's datetime starts in 1753.
    QDate date;
    QTime time;
    if (!parseParts(textIn, &date, &time, nullptr, dayBeforeMonth(style)))
        return QString();
    // The time of day is rounded as a plain number apart from the date, which avoids time zone
    // rules. 23:59:59.999 rounds up to 86400000, a full day, so the date must take the carry.
    qint64 ms = roundedToDateTimeSteps(qint64(time.msecsSinceStartOfDay()));
    if (ms >= 86400000) {
        date = date.addDays(1);
        ms -= 86400000;
    }
    // The check follows the carry because rounding can cross either limit: the last millisecond of
    // 1752 becomes 1753-01-01 and is accepted, while that of 9999 is refused.
    if (date.year() < 1753 || date.year() > 9999)
        return QString();
    const int msOfDay = static_cast<int>(ms);
    // Each unit is divided out and reduced modulo the next larger one: 45296007 gives
    // 12:34:56.007.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(), date.month(), date.day(), msOfDay / 3600000,
                             msOfDay / 60000 % 60, msOfDay / 1000 % 60, msOfDay % 1000);
}

QString styledDateTimeText(int y, int mo, int d, int h, int mi, int s, int ms, int style)
{
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int yy = y % 100;
    switch (style) {
    case -1:
    case 0:
    case 100: {
        // Hours 0 and 12 both print as 12, and 13 prints as 1. The day and hour are padded with a
        // space, not a zero, which keeps the text at 19 characters, as in "Jan  5 2024  1:05PM".
        const int h12 = h % 12 == 0 ? 12 : h % 12;
        return QString::asprintf("%s %2d %04d %2d:%02d%s", months[(mo - 1) % 12], d, y, h12, mi, h < 12 ? "AM" : "PM");
    }
    case 1: return QString::asprintf("%02d/%02d/%02d", mo, d, yy);
    case 101: return QString::asprintf("%02d/%02d/%04d", mo, d, y);
    case 3: return QString::asprintf("%02d/%02d/%02d", d, mo, yy);
    case 103: return QString::asprintf("%02d/%02d/%04d", d, mo, y);
    case 4: return QString::asprintf("%02d.%02d.%02d", d, mo, yy);
    case 104: return QString::asprintf("%02d.%02d.%04d", d, mo, y);
    case 10: return QString::asprintf("%02d-%02d-%02d", mo, d, yy);
    case 110: return QString::asprintf("%02d-%02d-%04d", mo, d, y);
    case 126:
        // The fraction is left out when it is zero, so this style gives 19 or 23 characters.
        return ms == 0 ? QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s)
                       : QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
    default: return QString();
    }
}

int styledDateTimeLength(int style)
{
    // These lengths must be kept in step with the formats in styledDateTimeText. Style 126 reports
    // its longer form, and an unknown style gives 0, matching the empty string returned there.
    switch (style) {
    case -1:
    case 0:
    case 100: return 19;
    case 1:
    case 3:
    case 4:
    case 10: return 8;
    case 101:
    case 103:
    case 104:
    case 110: return 10;
    case 126: return 23;
    default: return 0;
    }
}

} // namespace canteen::text
