/*
 * Validates and stores the canteen's settings, from parameters and card classes to meal periods,
 * set meals and key assignments. The row checks look at a map of field texts and return the first
 * objection as a Refusal, or nullopt; they write nothing to the database, though some rewrite
 * times and dates in the map to one form. The storing functions send their statements directly and
 * open no transaction themselves. EnsureSettingsSchema and EnsureCardClasses have to run before
 * anything relies on the columns and rows they add, and MealPeriodPostSteps after the periods are
 * saved, because it adjusts stored rows.
 */
#include "domain/site/canteen_settings.h"

#include <QRegularExpression>
#include <QTime>

#include "domain/common/dbhelpers.h"
#include "domain/common/sqltext.h"
#include "platform/db/dataset.h"
#include "platform/db/value.h"

namespace canteen::domain {

namespace {

bool found(db::Connection& con, const QString& sql)
{
    return !con.query(sql)->isEmpty();
}

// Only 0 to 9 count, whereas QChar::isDigit would also accept digits of other scripts. Empty text
// is not a number.
bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Gives minutes after midnight, so 07:30 is 450. Unreadable text gives -1, which callers must rule
// out before they calculate with the result.
int minutesOf(const QString& hhmm)
{
    const QTime t = QTime::fromString(hhmm, QStringLiteral("HH:mm"));
    return t.isValid() ? t.hour() * 60 + t.minute() : -1;
}

Refusal refusal(const char* message, const char* field)
{
    return Refusal{QString::fromUtf8(message), Severity::Information, QString::fromLatin1(field)};
}

// A number field of a row in a range: nullopt when it is fine.
std::optional<Refusal> checkRange(const RowTexts& row, const char* field, const char* label, double low, double high, bool whole)
{
    const QString text = row.value(QString::fromLatin1(field)).trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok);
    const QString name = QString::fromUtf8(label);
    if (!ok || (whole && !allDigits(text.startsWith(QLatin1Char('-')) ? text.mid(1) : text)))
        return Refusal{name + (whole ? QStringLiteral("必须是整数！") : QStringLiteral("必须是数字！")), Severity::Information,
                       QString::fromLatin1(field)};
    // Both ends belong to the range: for 0 to 240, 240 passes and 241 is refused.
    if (v < low || v > high)
        return Refusal{name + QStringLiteral("必须在%1到%2之间！").arg(low).arg(high), Severity::Information,
                       QString::fromLatin1(field)};
    return std::nullopt;
}

} // namespace

// ---- opening ------------------------------------------------------------------------

void EnsureSettingsSchema(db::Connection& con)
{
    // The catalogue is asked first because adding a column that exists fails. The default supplies
    // a value for rows already in the table, which NOT NULL requires.
    if (!found(con, QStringLiteral(
                        "select id from syscolumns where  id=(select id from sysobjects where name='cyBill') and name='tc'")))
        con.execute(QStringLiteral("alter table cybill add tc int NOT NULL DEFAULT 0"));
    // An IDENTITY column also numbers the rows already in the log, and the replay of logged
    // records needs these ids for its position.
    if (!found(con, QStringLiteral(
                        "select id from syscolumns where  id=(select id from sysobjects where name='cylog') and name='id'")))
        con.execute(QStringLiteral("ALTER TABLE dbo.cyLog ADD id int NOT NULL IDENTITY (1, 1)"));
    // The set meals are seeded only together with the table, so rows deleted later do not return
    // at the next opening.
    if (!found(con, QStringLiteral("select id from sysobjects where name=") + QuotedStr(QStringLiteral("cytcsz")))) {
        con.execute(QStringLiteral(
            " CREATE TABLE [cytcsz] (    [id] [int] IDENTITY (1, 1) NOT NULL PRIMARY KEY,  \t[tcbh] [varchar] (1) NOT NULL,  "
            "\t[tcmc] [varchar] (50)  NOT NULL,    [tcje] [numeric](18, 2) NOT NULL default 0.00,  \t[bDate] [datetime] NOT "
            "NULL DEFAULT (getdate()),    [eDate] [datetime] NOT NULL DEFAULT ('2050-01-01'),  \t[zuao_flag] [bit] DEFAULT 0,  "
            "\t[zhong_flag] [bit] DEFAULT 1,  \t[wang_flag] [bit] DEFAULT 0,  \t[yie_flag] [bit] DEFAULT 0,    [flag] [bit] "
            "DEFAULT 0,  \t[bak] [varchar] (50)  ) "));
        // tcbh holds one character, hence one row per letter: A gives tcbh A and tcmc 套餐A. The
        // dates are passed explicitly and so replace the table's own defaults.
        for (char l = 'A'; l <= 'Z'; ++l) {
            const QString letter = QString(QLatin1Char(l));
            con.execute(QStringLiteral("insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('%1', '套餐%1', '0.00', "
                                       "'2011-01-01', '2030-01-01')")
                            .arg(letter));
        }
    }
}

void EnsureCardClasses(db::Connection& con)
{
    // One existing class is enough to leave the table alone, so a class the site removed is not
    // put back. An empty table gets 1卡类 to 8卡类.
    if (found(con, QStringLiteral("select ClassNO from cycardclass")))
        return;
    for (int n = 1; n <= 8; ++n)
        con.execute(QStringLiteral("insert into cycardclass(ClassNO, ClassName) values(%1, %2)")
                        .arg(n)
                        .arg(QuotedStr(QString::number(n) + QStringLiteral("卡类"))));
}

// ---- parameters ---------------------------------------------------------------------------

bool StoreParam(db::Connection& con, const QString& name, const QString& value)
{
    // An update of a missing row changes nothing and raises no error, so the existence test has to
    // choose between insert and update.
    if (!found(con, QStringLiteral("Select ParaValue From cyParam Where ParaName = ") + QuotedStr(name)))
        con.execute(
            QStringLiteral("insert into cyparam(paraname, paravalue) values (%1, %2)").arg(QuotedStr(name), QuotedStr(value)));
    else
        WriteParam(con, name, value);
    // ReadParam takes the name and returns the value through the same variable, so it works on a
    // copy. The value is read back to confirm the write; when the read returns false, only an
    // empty value with an empty result counts as stored.
    QString stored = name;
    return ReadParam(con, stored) ? stored == value.trimmed() : value.trimmed().isEmpty() && stored.isEmpty();
}

// ---- security password ------------------------------------------------------------------------

bool IsDeniedSecurityPassword(const QString& upper)
{
    // The list is built once, at the first call. Its entries are in capitals and contains compares
    // case-sensitively, so the caller has to convert the text beforehand.
    static const QStringList denied = [] {
        QStringList l;
        for (char d = '0'; d <= '9'; ++d)
            l << QString(6, QLatin1Char(d));
        l << QStringLiteral("012345") << QStringLiteral("123456") << QStringLiteral("654321") << QStringLiteral("******")
          << QStringLiteral("AAAAAA") << QStringLiteral("SYSTEM") << QStringLiteral("WJ5736") << QStringLiteral("ZKVRT8")
          << QStringLiteral("PL8153");
        return l;
    }();
    return denied.contains(upper);
}

bool IsWellFormedSecurityPassword(const QString& text)
{
    // The length is tested first, so front and back are not reached with empty text. Blanks are
    // refused at the ends but may stand inside.
    if (text.size() != 6 || text.front() == QLatin1Char(' ') || text.back() == QLatin1Char(' '))
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

PasswordVerdict CheckSecurityPassword(const QString& first, const QString& second)
{
    // The form is tested on the text as typed, while the denied list and the repetition use
    // capitals, so the two entries may differ in case.
    const QString pw = first.toUpper();
    if (!IsWellFormedSecurityPassword(first) || IsDeniedSecurityPassword(pw) || second.toUpper() != pw)
        return PasswordVerdict::Refused;
    // Letters do not lead to a refusal but to a verdict of their own: 482915 is Accepted, AB12CD
    // is NotNumeric.
    return allDigits(pw) ? PasswordVerdict::Accepted : PasswordVerdict::NotNumeric;
}

bool StoreSecurityPassword(db::Connection& con, const QString& password)
{
    // Six one-byte characters become eight base64 characters. The letter case is stored as passed
    // in; no capitals are made here.
    return StoreParam(con, QStringLiteral("SYSMM"), QString::fromLatin1(password.toUtf8().toBase64()));
}

// ---- card classes ---------------------------------------------------------------------------------

QStringList CardClassLimitFields()
{
    return {QStringLiteral("DayOnce"),   QStringLiteral("MaxJeOnce"), QStringLiteral("DayTotal"), QStringLiteral("CardJeMin"),
            QStringLiteral("CardJeMax"), QStringLiteral("Xfjg"),      QStringLiteral("zk")};
}

QString CardClassLimitLabel(const QString& field)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("DayOnce"), QStringLiteral("每日消费次数")},
        {QStringLiteral("MaxJeOnce"), QStringLiteral("单次消费限额")},
        {QStringLiteral("DayTotal"), QStringLiteral("每日消费限额")},
        {QStringLiteral("CardJeMin"), QStringLiteral("卡内最低余额")},
        {QStringLiteral("CardJeMax"), QStringLiteral("卡内最高余额")},
        {QStringLiteral("Xfjg"), QStringLiteral("消费间隔(分钟)")},
        {QStringLiteral("zk"), QStringLiteral("折扣")},
    };
    // An unknown field serves as its own label, so a message built from it still names the field.
    return labels.value(field, field);
}

// Numbers outside the limits are replaced, not refused; only unreadable text or too many decimals
// give a message. Either the value or the message is filled, not both.
ClampResult ClampCardClassLimit(const QString& field, const QString& text, bool markerFile)
{
    const QString t = text.trimmed();
    const bool whole = field == QLatin1String("DayOnce") || field == QLatin1String("Xfjg");
    const QString label = CardClassLimitLabel(field);
    if (whole) {
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        if (!ok)
            return {std::nullopt, label + QStringLiteral("必须是整数！")};
        // Whole fields stop at the nearest limit: -3 becomes 0, a DayOnce of 300 becomes 255, and
        // an Xfjg of 2000 becomes 1440, the minutes of a day.
        const qlonglong high = field == QLatin1String("DayOnce") ? 255 : 1440;
        return {QString::number(std::clamp<qlonglong>(v, 0, high)), QString()};
    }
    const std::optional<db::Decimal> d = db::Decimal::parse(t);
    if (!d)
        return {std::nullopt, label + QStringLiteral("必须是数字！")};
    // Going to two decimals and back keeps the value only if the further digits are zeros: 1.500
    // passes, 1.505 is refused.
    if (d->scale() > 2 && d->rescaled(2).rescaled(d->scale()) != *d)
        return {std::nullopt, label + QStringLiteral("最多两位小数！")};
    db::Decimal v = d->rescaled(2);
    if (v < db::Decimal(0, 2))
        v = db::Decimal(0, 2);
    // Too high a value falls to 0.00 here and not to the limit: without the marker file 99000.00
    // stays and 99000.01 becomes 0.00. With it the limit is 199000.
    if (field == QLatin1String("zk")) {
        const db::Decimal high = db::Decimal::fromInt(markerFile ? 199000 : 99000).rescaled(2);
        if (v > high)
            v = db::Decimal(0, 2);
    } else if (v >= db::Decimal::fromInt(1000000).rescaled(2)) {
        // The replacement lies below the threshold: 999999.99 is kept, while 1000000.00 and more
        // become 900000.00.
        v = db::Decimal::fromInt(900000).rescaled(2);
    }
    return {v.toString(), QString()};
}

// ---- meal periods -----------------------------------------------------------------------------------

std::optional<QString> NormaliseTime(const QString& text)
{
    // The formats are tried in turn and seconds are dropped: 7:05 becomes 07:05 and 11:30:45
    // becomes 11:30. A text such as 24:00 fits none and gives nullopt.
    const QString t = text.trimmed();
    for (const char* f : {"H:mm", "HH:mm", "H:mm:ss", "HH:mm:ss"}) {
        const QTime time = QTime::fromString(t, QString::fromLatin1(f));
        if (time.isValid())
            return time.toString(QStringLiteral("HH:mm"));
    }
    return std::nullopt;
}

PeriodsVerdict CheckMealPeriodsContinuous(const QList<QPair<QString, QString>>& periods)
{
    if (periods.isEmpty())
        return PeriodsVerdict::NoPeriods;
    const int n = int(periods.size());
    for (int i = 0; i < n; ++i) {
        // For the first period the index wraps to the last, so the periods must close into a ring
        // around the day. 00:01-10:00, 10:01-15:00 and 15:01-00:00 pass; a single period is
        // compared with itself.
        const int previousEnd = minutesOf(periods[(i + n - 1) % n].second);
        const int begin = minutesOf(periods[i].first);
        // The -1 of an unreadable time is caught before the comparison. The modulo carries over
        // midnight: an end at 23:59, minute 1439, calls for a begin at 00:00.
        if (previousEnd < 0 || begin < 0 || begin != (previousEnd + 1) % 1440)
            return PeriodsVerdict::NotContinuous;
    }
    return PeriodsVerdict::Continuous;
}

QList<QPair<QString, QString>> ReadMealPeriods(db::Connection& con)
{
    QList<QPair<QString, QString>> out;
    // CheckMealPeriodsContinuous compares neighbours in list order and does not sort, so the order
    // by is what makes this result usable for it.
    auto ds = con.query(QStringLiteral("select BeginTime, EndTime from cycanci order by XH"));
    for (int r = 0; r < ds->recordCount(); ++r)
        out.append({ds->valueAt(r, 0).toString().trimmed(), ds->valueAt(r, 1).toString().trimmed()});
    return out;
}

// Stops at the first objection. Times rewritten before that stay in the row, so a refused row may
// already differ from what was entered.
std::optional<Refusal> CheckMealPeriod(RowTexts& row)
{
    const auto orderBegin = NormaliseTime(row.value(QStringLiteral("bcBeginTime")));
    if (!orderBegin)
        return refusal("报餐开始时间错误！", "bcBeginTime");
    const auto orderEnd = NormaliseTime(row.value(QStringLiteral("bcEndTime")));
    if (!orderEnd)
        return refusal("报餐结束时间错误！", "bcEndTime");
    row[QStringLiteral("bcBeginTime")] = *orderBegin;
    row[QStringLiteral("bcEndTime")] = *orderEnd;
    if (row.value(QStringLiteral("CCName")).trimmed().isEmpty())
        return refusal("餐次名称不能为空！", "CCName");
    if (row.value(QStringLiteral("BeginTime")).trimmed().isEmpty())
        return refusal("开始时间不能为空！", "BeginTime");
    if (row.value(QStringLiteral("EndTime")).trimmed().isEmpty())
        return refusal("结束时间不能为空！", "EndTime");
    // Empty times were refused above with their own message, so only text that is no time of day
    // is reported here.
    for (const char* f : {"BeginTime", "EndTime"}) {
        const auto t = NormaliseTime(row.value(QString::fromLatin1(f)));
        if (!t)
            return refusal("时间格式无效！", f);
        row[QString::fromLatin1(f)] = *t;
    }
    if (auto r = TooLong(row, QStringLiteral("CCName"), QStringLiteral("餐次名称"), 20))
        return r;
    if (auto r = TooLong(row, QStringLiteral("bak"), QStringLiteral("备注"), 50))
        return r;
    // The number fields from here on are required, since checkRange refuses empty text too.
    if (auto r = checkRange(row, "AutoDE", "自动定额金额", 0, 100, false))
        return r;
    if (auto r = checkRange(row, "wbdkje", "多扣金额", 0, 100, false))
        return r;
    if (auto r = checkRange(row, "bctqfz", "提前报餐分钟数", 0, 240, true))
        return r;
    if (auto r = checkRange(row, "bcje", "报餐预扣金额", 0, 100, false))
        return r;
    if (auto r = checkRange(row, "bccs", "报餐次数", 0, 255, true))
        return r;
    return std::nullopt;
}

void MealPeriodPostSteps(db::Connection& con, bool crossDayOrders)
{
    // This has to come first, because the statements below choose their rows by bcyxkc. It sets
    // all periods alike.
    con.execute(crossDayOrders ? QStringLiteral("update cycanci set bcyxkc = 1")
                               : QStringLiteral("update cycanci set bcyxkc = 0"));
    // For periods with wbyxjc 0 this replaces whatever amount was entered and accepted by
    // CheckMealPeriod.
    con.execute(QStringLiteral("update cycanci set wbdkje=0.01 where wbyxjc=0"));
    // A datetime counts in days, so bctqfz minutes are divided by 60.0 and 24; the decimal 60.0
    // avoids integer division. A begintime of 11:30 with bctqfz 90 gives 10:00. Style 108 yields
    // hh:mm:ss, of which char(5) keeps hh:mm.
    con.execute(
        QStringLiteral("update cycanci set bcbegintime='00:00', bcendtime= CONVERT(char(5),CONVERT(datetime, begintime) - "
                       "bctqfz/60.0/24,108) where bcyxkc=1"));
    // The condition on bcyxkc spares the 00:00 that the statement before has just written for
    // cross-day ordering.
    con.execute(QStringLiteral("update cycanci set bcbegintime='00:01' where bcbegintime='00:00' and bcyxkc=0"));
    // Running this last lets bcendtime be worked out from the begin time as saved, not from the
    // shifted 00:01.
    con.execute(QStringLiteral("update cycanci set begintime='00:01' where begintime='00:00'"));
}

// ---- set meals, locations ----------------------------------------------------------------------------------

std::optional<Refusal> CheckSetMeal(RowTexts& row)
{
    if (row.value(QStringLiteral("tcmc")).trimmed().isEmpty())
        return refusal("套餐称不能为空！", "tcmc");
    if (row.value(QStringLiteral("bDate")).trimmed().isEmpty())
        return refusal("开始时间不能为空！", "bDate");
    if (row.value(QStringLiteral("eDate")).trimmed().isEmpty())
        return refusal("结束时间不能为空！", "eDate");
    const QString price = row.value(QStringLiteral("tcje")).trimmed();
    const auto d = db::Decimal::parse(price);
    // The test for a parsed value precedes its use. A price of zero is accepted.
    if (price.isEmpty() || !d || *d < db::Decimal(0, 0))
        return refusal("套餐价格不能小于零！", "tcje");
    if (d->scale() > 2 && d->rescaled(2).rescaled(d->scale()) != *d)
        return refusal("套餐价格最多两位小数！", "tcje");
    // tcje is numeric(18, 2), which leaves sixteen digits before the point, so this is the first
    // whole number that no longer fits.
    if (*d >= db::Decimal::fromInt(10000000000000000LL))
        return refusal("套餐价格过大！", "tcje");
    for (const char* f : {"bDate", "eDate"}) {
        const auto t = db::parseDateTimeText(row.value(QString::fromLatin1(f)).trimmed());
        if (!t)
            return refusal("日期格式无效！", f);
        // Any time of day in the entry is dropped and the row carries the date alone.
        row[QString::fromLatin1(f)] = t->toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (auto r = TooLong(row, QStringLiteral("tcmc"), QStringLiteral("套餐名称"), 50))
        return r;
    if (auto r = TooLong(row, QStringLiteral("bak"), QStringLiteral("备注"), 50))
        return r;
    return std::nullopt;
}

std::optional<Refusal> CheckLocation(const RowTexts& row)
{
    // A missing QYNO and a missing QyName share one message, and both point to the QyName field.
    if (row.value(QStringLiteral("QYNO")).trimmed().isEmpty() || row.value(QStringLiteral("QyName")).trimmed().isEmpty())
        return refusal("位置名称不能为空！", "QyName");
    if (row.value(QStringLiteral("JGNO")).trimmed().isEmpty())
        return refusal("所属机构不能为空！", "JGNO");
    if (auto r = TooLong(row, QStringLiteral("QyName"), QStringLiteral("位置名称"), 20))
        return r;
    return TooLong(row, QStringLiteral("BAK"), QStringLiteral("备注"), 50);
}

QString LocationInUse(db::Connection& con, const QString& code)
{
    // A cyDevice row whose PZNO equals the code blocks the deletion. The text returned is the
    // reason to show; empty means no device uses the location.
    if (RowExists(con, QStringLiteral("cyDevice"), QStringLiteral("PZNO"), code))
        return code + QStringLiteral("这条记录已被使用，不能删除！");
    return QString();
}

// ---- keys ------------------------------------------------------------------------------------------------------

QStringList KeyCaptions()
{
    // Sixteen captions, as many as the positions KeyBoxes reads; a change to one count needs the
    // same change to the other.
    return {QStringLiteral("今日早餐"), QStringLiteral("今日午餐"), QStringLiteral("今日晚餐"), QStringLiteral("今日夜宵"),
            QStringLiteral("明日早餐"), QStringLiteral("明日午餐"), QStringLiteral("明日晚餐"), QStringLiteral("明日夜宵"),
            QStringLiteral("后日早餐"), QStringLiteral("后日午餐"), QStringLiteral("后日晚餐"), QStringLiteral("后日夜宵"),
            QStringLiteral("报餐"),     QStringLiteral("撤消"),     QStringLiteral("查询"),     QStringLiteral("设置")};
}

QString BuildKeyValue(const QList<bool>& boxes)
{
    // The length follows the list, so true, false, true gives 101. KeyBoxes wants at least sixteen
    // characters, so a value meant for it needs sixteen boxes.
    QString s;
    for (bool b : boxes)
        s += b ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

std::optional<QList<bool>> KeyBoxes(const QString& value)
{
    // Too short a value gives no boxes at all, not a partial list. Characters after the sixteenth
    // are ignored, and anything but 1 reads as unchecked.
    if (value.size() < 16)
        return std::nullopt;
    QList<bool> out;
    for (int i = 0; i < 16; ++i)
        out << (value.at(i) == QLatin1Char('1'));
    return out;
}

void SaveKeyValue(db::Connection& con, const QString& value)
{
    // Chooses between update and insert as StoreParam does, but does not read the value back; a
    // failure shows only as an error from the connection.
    if (found(con, QStringLiteral("Select ParaValue From cyParam Where ParaName = 'bKeyValue'")))
        con.execute(QStringLiteral("update cyparam set paravalue=") + QuotedStr(value) +
                    QStringLiteral(" where paraname='bKeyValue'"));
    else
        con.execute(QStringLiteral("insert into cyparam(paraname, paravalue) values ('bKeyValue', ") + QuotedStr(value) +
                    QStringLiteral(")"));
}

// ---- other ---------------------------------------------------------------------------------------------------------

QString CardTestText(const QList<std::optional<QString>>& sectors)
{
    QString text = QStringLiteral("测试结果：");
    // The list position is the sector number, counted from 00. A sector without a value gets the
    // fixed text for encrypted or damaged.
    for (int i = 0; i < sectors.size(); ++i)
        text += QStringLiteral("\n第") + QString::number(i).rightJustified(2, QLatin1Char('0')) + QStringLiteral("区: ") +
                sectors[i].value_or(QStringLiteral("已加密或已损坏"));
    return text;
}

void DisableManagementCards(db::Connection& con)
{
    // Applies to all cards of level 9 whatever their present State, so running it again leaves the
    // same result.
    con.execute(QStringLiteral("Update cyCard set State = 1 Where CardLevel = 9"));
}

} // namespace canteen::domain
