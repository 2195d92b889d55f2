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
    const int r = static_cast<int>(((ms % 10) + 10) % 10);
    return ms - r + kStep[r];
}

QDateTime roundedToDateTimeSteps(const QDateTime& t)
{
    if (!t.isValid())
        return t;
    const int ms = t.time().msec();
    return t.addMSecs(roundedToDateTimeSteps(qint64(ms)) - ms);
}

namespace {

// The date and the time of day of a datetime text (no time zone: a
// QDateTime in local time asks the system's zone rules, slowly).
bool parseParts(const QString& textIn, QDate* dateOut, QTime* timeOut, bool* shaped = nullptr)
{
    const QString text = textIn.trimmed();
    static const QRegularExpression full(QStringLiteral(
        "^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?)?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression timeOnly(
        QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?$"));
    const auto millis = [](const QString& z) { return z.isEmpty() ? 0 : z.leftJustified(3, QLatin1Char('0')).toInt(); };
    int y = 1900, mo = 1, d = 1, h = 0, mi = 0, s = 0, ms = 0;
    QRegularExpressionMatch m;
    if ((m = full.match(text)).hasMatch()) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        s = m.captured(6).toInt();
        ms = millis(m.captured(7));
    } else if ((m = compact.match(text)).hasMatch()) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
    } else if ((m = timeOnly.match(text)).hasMatch()) {
        h = m.captured(1).toInt();
        mi = m.captured(2).toInt();
        s = m.captured(3).toInt();
        ms = millis(m.captured(4));
    } else {
        return false;
    }
    if (shaped) *shaped = true;
    *dateOut = QDate(y, mo, d);
    *timeOut = QTime(h, mi, s, ms);
    return dateOut->isValid() && timeOut->isValid();
}

} // namespace

QString dateTimeConversionMessage(const QString& text)
{
    QDate date;
    QTime time;
    bool shaped = false;
    parseParts(text, &date, &time, &shaped);
    return shaped ? QStringLiteral("The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.")
                  : QStringLiteral("Conversion failed when converting date and/or time from character string.");
}

std::optional<QDateTime> parseDateTimeText(const QString& textIn)
{
    QDate date;
    QTime time;
    if (!parseParts(textIn, &date, &time))
        return std::nullopt;
    return QDateTime(date, time);
}

QString normaliseDateTimeText(const QString& textIn)
{
    // SQL Server's datetime starts in 1753.
    QDate date;
    QTime time;
    if (!parseParts(textIn, &date, &time))
        return QString();
    qint64 ms = roundedToDateTimeSteps(qint64(time.msecsSinceStartOfDay()));
    if (ms >= 86400000) {
        date = date.addDays(1);
        ms -= 86400000;
    }
    if (date.year() < 1753 || date.year() > 9999)
        return QString();
    const int msOfDay = static_cast<int>(ms);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(), date.month(), date.day(), msOfDay / 3600000,
                             msOfDay / 60000 % 60, msOfDay / 1000 % 60, msOfDay % 1000);
}

} // namespace canteen::text
