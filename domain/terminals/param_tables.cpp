/*
 * Turns the canteen settings in the database into the byte strings a parameter run sends.
 * BuildParamTables reads the rows of cyCanCi and cyCardClass into plain structs, with money
 * already in hundredths, and hands them to the entry builders, which need no database. Windows of
 * both kinds go through appendWindow, so the split at midnight is done in one place. The first
 * problem found ends the build and leaves the tables incomplete; TableProblem::None is the sign
 * that they can be used. TableEntry then cuts single slots out of a finished table.
 */
#include "domain/terminals/param_tables.h"

#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "platform/db/dataset.h"

namespace canteen::domain {

namespace {

// Keeps the low 16 bits, high byte first: 1250 (12.50) goes out as 04 E2.
void appendBE16(QByteArray& out, qint64 v)
{
    out.append(static_cast<char>((v >> 8) & 0xFF)).append(static_cast<char>(v & 0xFF));
}

void appendBE32(QByteArray& out, qint64 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((v >> shift) & 0xFF));
}

// Hour and minute of an "HH:mm" text.
void clockOf(const QString& text, int& hour, int& minute)
{
    // The fields are taken by position, so 08:30 needs its leading zero. Text that is no number
    // gives 0, which makes an empty value 00:00.
    const QString t = text.trimmed();
    hour = t.left(2).toInt();
    minute = t.mid(3, 2).toInt();
}

// One window as one or two entries: `tail` writes bytes 4-7 of each, told
// whether it is the first half of a window crossing midnight.
template <typename Tail>
void appendWindow(QByteArray& out, const QString& begin, const QString& end, Tail tail)
{
    int bh = 0, bm = 0, eh = 0, em = 0;
    clockOf(begin, bh, bm);
    clockOf(end, eh, em);
    auto entry = [&](int h1, int m1, int h2, int m2, bool firstHalf) {
        out.append(static_cast<char>(h1)).append(static_cast<char>(m1));
        out.append(static_cast<char>(h2)).append(static_cast<char>(m2));
        tail(out, firstHalf);
    };
    // Compared as text, which orders zero-padded HH:mm values like times. 22:00 to 02:00 becomes
    // 22:00-24:00 and 00:00-02:00; equal begin and end stay one entry.
    if (begin.trimmed() > end.trimmed()) {
        entry(bh, bm, 24, 0, true);
        entry(0, 0, eh, em, false);
    } else {
        entry(bh, bm, eh, em, false);
    }
}

// A number in units of 10^-scale, rounded (a decimal keeps its own scale
// until rescaled).
qint64 scaled(const db::Value& v, int scale)
{
    return v.toDecimal(scale).rescaled(scale).units();
}
qint64 hundredths(const db::Value& v)
{
    return scaled(v, 2);
}

} // namespace

QByteArray PeriodEntries(const QVector<MealPeriodRow>& rows, bool withExtraAmount)
{
    QByteArray out;
    for (const MealPeriodRow& r : rows)
        appendWindow(out, r.beginTime, r.endTime, [&](QByteArray& o, bool firstHalf) {
            // The condition groups as (withExtraAmount || firstHalf). With wbdkje 300, no extra
            // amount and a window 22:00 to 02:00, the entry up to midnight carries 300 and the one
            // after it 0, while AutoDE goes into both.
            appendBE16(o, withExtraAmount || firstHalf ? r.wbdkje : 0);
            appendBE16(o, r.autoDE);
        });
    return out;
}

QByteArray MealOrderEntries(const QVector<MealPeriodRow>& rows)
{
    QByteArray out;
    for (const MealPeriodRow& r : rows)
        appendWindow(out, r.bcBeginTime, r.bcEndTime, [&](QByteArray& o, bool) {
            o.append('\0').append(static_cast<char>(r.bccs & 0xFF));
            appendBE16(o, r.bcje);
        });
    return out;
}

QByteArray CardClassEntries(const QVector<CardClassRow>& rows, bool xiaoCan)
{
    QByteArray out;
    for (const CardClassRow& r : rows) {
        // Two single bytes, one 16-bit and four 32-bit values make the 20 bytes of
        // kCardClassEntrySize; a field added or dropped here shifts the entries that follow.
        out.append(static_cast<char>(r.classNo & 0xFF)).append(static_cast<char>(r.dayOnce & 0xFF));
        appendBE16(out, r.xfjg);
        appendBE32(out, xiaoCan ? r.cardJeMax : r.dayTotal);
        appendBE32(out, r.maxJeOnce);
        appendBE32(out, r.cardJeMin);
        appendBE32(out, r.cardJeMax);
    }
    return out;
}

QByteArray DiscountBytes(const QVector<CardClassRow>& rows)
{
    QByteArray out;
    // A ZK of 8.5 arrives here as 85 and is sent as that byte; 0 is sent as 100.
    for (const CardClassRow& r : rows)
        out.append(static_cast<char>(r.zkTenths == 0 ? 100 : r.zkTenths & 0xFF));
    return out;
}

QString KeyText(const QString& keyBits)
{
    const QString bits = keyBits.trimmed();
    // 64 digits are the most a quint64 can hold; a longer value is treated like a non-binary one.
    if (bits.isEmpty() || bits.size() > 64)
        return QString();
    quint64 v = 0;
    for (QChar c : bits) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return QString();
        // Shifts in one bit per character: 1010101111001101 ends as ABCD, and 101 as 0005 after
        // the padding.
        v = v * 2 + (c == QLatin1Char('1') ? 1 : 0);
    }
    return QString::number(v, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString ExtendedTimeText(const QDateTime& now, const QString& keyText)
{
    // With key text ABCD the result ends in " AB CD 00"; characters after the fourth are not used.
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + keyText.mid(0, 2) + QLatin1Char(' ') +
           keyText.mid(2, 2) + QStringLiteral(" 00");
}

bool ModelTakesExtraAmount(const QString& model)
{
    return model.contains(QLatin1String("840")) || model.contains(QLatin1String("741"));
}

QByteArray TableEntry(const QByteArray& table, int index, int size)
{
    // mid() gives fewer bytes, or none, past the end, and the padding fills the rest. Three 8-byte
    // entries take 24 bytes, so index 4 starts at 32 and gives eight zeros.
    QByteArray entry = table.mid(static_cast<qsizetype>(index) * size, size);
    entry.append(QByteArray(size - entry.size(), '\0'));
    return entry;
}

TableProblem BuildParamTables(Connection& con, const QString& firstModel, bool firstXiaoCan, ParamTables& out)
{
    // Comes before `out` is reset, so with an unusable password the caller's tables keep what they
    // held.
    if (SecurityPasswordState(con) == StoredPasswordState::Unusable)
        return TableProblem::UnusablePassword;
    out = ParamTables();
    auto periods = con.query(QStringLiteral("Select * From cyCanCi Order By XH"));
    // Counts rows, not entries: a row whose window crosses midnight fills two entries.
    if (periods->recordCount() > kMaxMealPeriods)
        return TableProblem::TooManyPeriods;
    QVector<MealPeriodRow> periodRows;
    {
        const int fBegin = periods->requireField(QStringLiteral("BeginTime"));
        const int fEnd = periods->requireField(QStringLiteral("EndTime"));
        const int fAuto = periods->requireField(QStringLiteral("AutoDE"));
        const int fExtra = periods->requireField(QStringLiteral("wbdkje"));
        const int fBcBegin = periods->requireField(QStringLiteral("bcBeginTime"));
        const int fBcEnd = periods->requireField(QStringLiteral("bcEndTime"));
        const int fBcje = periods->requireField(QStringLiteral("bcje"));
        const int fBccs = periods->requireField(QStringLiteral("bccs"));
        for (int r = 0; r < periods->recordCount(); ++r) {
            MealPeriodRow row;
            row.beginTime = periods->valueAt(r, fBegin).toString();
            row.endTime = periods->valueAt(r, fEnd).toString();
            row.autoDE = hundredths(periods->valueAt(r, fAuto));
            row.wbdkje = hundredths(periods->valueAt(r, fExtra));
            row.bcBeginTime = periods->valueAt(r, fBcBegin).toString();
            row.bcEndTime = periods->valueAt(r, fBcEnd).toString();
            row.bcje = hundredths(periods->valueAt(r, fBcje));
            row.bccs = static_cast<int>(periods->valueAt(r, fBccs).toInt());
            periodRows.append(row);
        }
    }
    out.periods = PeriodEntries(periodRows, ModelTakesExtraAmount(firstModel));
    out.mealOrders = MealOrderEntries(periodRows);

    auto classes = con.query(QStringLiteral("Select * From cyCardClass Order By ClassNO"));
    // Fewer rows are refused as well as more. DiscountBytes carries no class number, so a byte's
    // position alone tells its class.
    if (classes->recordCount() != kCardClassCount)
        return TableProblem::CardClassCount;
    QVector<CardClassRow> classRows;
    {
        const int fNo = classes->requireField(QStringLiteral("ClassNO"));
        const int fDayOnce = classes->requireField(QStringLiteral("DayOnce"));
        const int fXfjg = classes->requireField(QStringLiteral("xfjg"));
        const int fMaxOnce = classes->requireField(QStringLiteral("MaxJeOnce"));
        const int fDayTotal = classes->requireField(QStringLiteral("DayTotal"));
        const int fMin = classes->requireField(QStringLiteral("CardJeMin"));
        const int fMax = classes->requireField(QStringLiteral("CardJeMax"));
        const int fZk = classes->requireField(QStringLiteral("ZK"));
        for (int r = 0; r < classes->recordCount(); ++r) {
            CardClassRow row;
            row.classNo = static_cast<int>(classes->valueAt(r, fNo).toInt());
            row.dayOnce = static_cast<int>(classes->valueAt(r, fDayOnce).toInt());
            row.xfjg = static_cast<int>(classes->valueAt(r, fXfjg).toInt());
            row.maxJeOnce = hundredths(classes->valueAt(r, fMaxOnce));
            row.dayTotal = hundredths(classes->valueAt(r, fDayTotal));
            row.cardJeMin = hundredths(classes->valueAt(r, fMin));
            row.cardJeMax = hundredths(classes->valueAt(r, fMax));
            row.zkTenths = scaled(classes->valueAt(r, fZk), 1);
            classRows.append(row);
        }
    }
    out.cardClasses = CardClassEntries(classRows, firstXiaoCan);
    out.discounts = DiscountBytes(classRows);

    QString key = QStringLiteral("bKeyValue");
    // `key` goes in as the parameter's name and comes back as its value. When the read fails,
    // keyText stays empty from the reset above.
    if (ReadParam(con, key))
        out.keyText = KeyText(key);
    if (!TerminalPasswordBytes(con, siteSettings().terminalPasswordMask, out.password))
        out.password = QByteArray(6, '\0');
    return TableProblem::None;
}

} // namespace canteen::domain
