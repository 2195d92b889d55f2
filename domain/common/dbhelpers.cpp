/*
 * Holds the SQL helpers and text rules that the canteen code shares: parameters in cyParam,
 * existence probes, new codes and numbers, the stored password, filter texts and grid layouts. The
 * functions work on the caller's connection and keep one piece of shared state, the database kind,
 * which must be set to 1 or 2 before TableExists, ColumnExists or ValueExists is called. The
 * probes, NextCode and the layout routines check a table name with RequireIdentifier before
 * joining it into a statement, because SQL cannot take a name as a bound parameter. NextCode
 * answers errors with an empty string, while the other functions let them pass to the caller.
 */
#include "domain/common/dbhelpers.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "domain/common/errors.h"
#include "domain/common/sqltext.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"

namespace canteen::domain {

using canteen::db::Dataset;
using canteen::db::DbError;
using canteen::db::Value;

namespace {

// While this is 0, the probes that depend on the kind throw SilentAbort.
int g_dbKind = 0;

QString firstText(const Dataset& ds, int field = 0)
{
    return ds.isEmpty() ? QString() : ds.valueAt(0, field).toString();
}

// Characters of `text` that fit in `bytes` bytes of the database's code page
// (a Chinese character takes two).
QString fitBytes(const QString& text, int bytes)
{
    // A character that would cross the limit is left out whole. With 10 bytes, "ABC" and four
    // Chinese characters give 3 + 2 + 2 + 2 = 9; the fourth would make 11, so "ABC" and three
    // characters remain.
    int used = 0;
    int n = 0;
    for (; n < text.size(); ++n) {
        const int w = text.at(n).unicode() < 0x80 ? 1 : 2;
        if (used + w > bytes)
            break;
        used += w;
    }
    return text.left(n);
}

} // namespace

bool IsPlainIdentifier(const QString& name)
{
    // A digit may not come first, and quotes, spaces and dots do not match, so a qualified name
    // such as "dbo.cyCard" is refused too.
    static const QRegularExpression re(QStringLiteral("^[#A-Za-z_\\x{4e00}-\\x{9fff}][A-Za-z0-9_#\\x{4e00}-\\x{9fff}]*$"));
    return name.size() <= 128 && re.match(name).hasMatch();
}

// Returns the caller's own string by reference, so the result must not be kept longer than the
// argument lives.
const QString& RequireIdentifier(const QString& name, const char* what)
{
    if (!IsPlainIdentifier(name))
        throw DbError(QStringLiteral("Invalid %1: '%2'").arg(QString::fromLatin1(what), name));
    return name;
}

// ---- parameters --------------------------------------------------------------

bool ReadParam(Connection& con, QString& nameValue)
{
    // Without a row the variable still holds the parameter's name, so callers must look at the
    // result before using the text.
    auto ds = con.query(QStringLiteral("Select ParaValue From cyParam Where ParaName = ") + QuotedStr(nameValue));
    if (ds->isEmpty())
        return false;
    nameValue = firstText(*ds).trimmed();
    return !nameValue.isEmpty();
}

// Changes an existing row only. No row is inserted, and the result does not tell whether one
// matched.
bool WriteParam(Connection& con, const QString& name, const QString& value)
{
    con.execute(QStringLiteral("Update cyParam set ParaValue = %1 Where ParaName = %2").arg(QuotedStr(value), QuotedStr(name)));
    return true;
}

// Does nothing, and does not wait, when the parameter is missing or empty. The wait comes after
// the write so that the new value is already stored while it runs.
void PauseGathering(Connection& con)
{
    QString v = QStringLiteral("PauseSvr");
    if (ReadParam(con, v)) {
        WriteParam(con, QStringLiteral("PauseSvr"), QStringLiteral("300"));
        Clock::current().sleep(500);
    }
}

// Lowers the stored count by one instead of clearing it: 300 becomes 299, while 0 and negative
// values stay. A missing or empty parameter is ignored, but a text that is not a whole number
// throws.
void ReleaseGathering(Connection& con)
{
    QString v = QStringLiteral("PauseSvr");
    if (!ReadParam(con, v))
        return;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(v));
    if (n > 0)
        WriteParam(con, QStringLiteral("PauseSvr"), QString::number(n - 1));
}

// ---- probes ----------------------------------------------------------------------

int DbKind()
{
    return g_dbKind;
}
void SetDbKind(int kind)
{
    g_dbKind = kind;
}

bool TableExists(Connection& con, const QString& table)
{
    RequireIdentifier(table, "table name");
    switch (g_dbKind) {
    case 1: {
        const QString wanted = table.toUpper();
        for (const QString& t : con.tableNames())
            if (t.toUpper() == wanted)
                return true;
        return false;
    }
    case 2: {
        auto ds = con.query(QStringLiteral("select UPPER(name) from dbo.sysobjects where UPPER(name) like '") + table +
                            QLatin1Char('\''));
        return !ds->isEmpty();
    }
    // An unknown kind must not answer false, since callers would take that for a missing table.
    default: throw SilentAbort();
    }
}

bool TableInList(Connection& con, const QString& table)
{
    for (const QString& t : con.tableNames())
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool ColumnExists(Connection& con, const QString& table, const QString& column)
{
    RequireIdentifier(table, "table name");
    RequireIdentifier(column, "column name");
    switch (g_dbKind) {
    case 1: {
        // The condition is never true, so no rows are fetched, yet the result still carries the
        // table's field list. The names are compared with exact case.
        auto ds = con.query(QStringLiteral("select * from ") + table + QStringLiteral(" where 1 = 0"));
        for (const auto& f : ds->fields())
            if (f.name == column)
                return true;
        return false;
    }
    case 2: {
        auto ds = con.query(QStringLiteral("select b.* from sysobjects a,syscolumns b where a.id=b.id and upper(a.name)= '") +
                            table + QStringLiteral("' and upper(b.name)= '") + column + QLatin1Char('\''));
        return !ds->isEmpty();
    }
    default: throw SilentAbort();
    }
}

bool RowExists(Connection& con, const QString& table, const QString& column, const QString& value)
{
    RequireIdentifier(table, "table name");
    RequireIdentifier(column, "column name");
    auto ds = con.query(QStringLiteral("Select %1 From %2 Where %1 = %3").arg(column, table, QuotedStr(value)));
    return !ds->isEmpty();
}

// The table is probed first, so a missing table gives false where RowExists alone would run a
// query on it. The value is trimmed here; RowExists takes it as it stands.
bool ValueExists(Connection& con, const QString& table, const QString& column, const QString& value)
{
    if (!TableExists(con, table))
        return false;
    return RowExists(con, table, column, value.trimmed());
}

// The alias is put directly before the column names and so must bring its own dot: "d." gives
// "d.xh". The outer brackets hold the "or" together when a caller appends " and ...", as
// IsLinkedTerminal does.
QString LinkedTerminalCondition(const QString& alias)
{
    return QStringLiteral("(Left(%1xh, 1)='K' or (%1jh>0 and %1jh<>%2 and %1port>10))")
        .arg(alias, QString::number(kCardIssuerNumber));
}

bool IsLinkedTerminal(Connection& con, int machineNumber)
{
    auto ds = con.query(QStringLiteral("select 1 from cydevice where ") + LinkedTerminalCondition() + QStringLiteral(" and jh=") +
                        QString::number(machineNumber));
    return !ds->isEmpty();
}

// ---- codes and numbers ------------------------------------------------------------

QString NextCode(Connection& con, const QString& table, const QString& column, const QString& prefix)
{
    try {
        RequireIdentifier(table, "table name");
        RequireIdentifier(column, "column name");
        auto ds = con.query(QStringLiteral("Select %1 From %2 Order By %1").arg(column, table));
        if (ds->isEmpty())
            return prefix + QStringLiteral("001");
        // Walked in the order of their numbers: in text order "D1000" comes
        // between "D100" and "D101", which would look like a gap.
        std::vector<long long> numbers;
        numbers.reserve(static_cast<std::size_t>(ds->recordCount()));
        for (int r = 0; r < ds->recordCount(); ++r) {
            // Only the prefix's length is cut off; its text is not compared. One code whose rest
            // is not a number makes the whole call return an empty string.
            const QString tail = ds->valueAt(r, 0).toString().mid(prefix.size(), 10);
            bool ok = false;
            const long long n = tail.trimmed().toLongLong(&ok);
            if (!ok)
                return QString();
            numbers.push_back(n);
        }
        std::sort(numbers.begin(), numbers.end());
        long long last = 0;
        for (const long long n : numbers) {
            // Duplicates differ by 0 and pass. When the smallest number is 5, the loop stops at
            // once with last = 0 and the result is number 1.
            if (n - last > 1)
                break;
            last = n;
        }
        // Three digits are a minimum, so the number after 999 is written as 1000.
        return prefix + QString::number(last + 1).rightJustified(3, QLatin1Char('0'));
    } catch (const std::exception&) {
        return QString();
    }
}

// PadNumber(7, 4) gives "0007". A number longer than the width is kept whole: 12345 with width 4
// stays "12345".
QString PadNumber(long long number, int width)
{
    if (number < 0 || width <= 0)
        return QString();
    return QString::number(number).rightJustified(width, QLatin1Char('0'));
}

QString NextCardNumber(Connection& con, bool management)
{
    auto ds = con.query(management ? QStringLiteral("Select Max(kh) as KH From cyCard Where CardLevel = 9")
                                   : QStringLiteral("Select Max(kh) as KH From cyCard Where CardLevel < 9"));
    // Max() over no matching cards still returns one row, holding NULL. The null test therefore
    // catches the first card, and numbering starts at 1 for management cards and at 10001 for the
    // others.
    const Value v = ds->isEmpty() ? Value() : ds->valueAt(0, 0);
    if (v.isNull())
        return management ? QStringLiteral("1") : QStringLiteral("10001");
    return QString::number(v.toInt() + 1);
}

// Single-bit codes are turned into class numbers 1 to 8, so 16 becomes 5 and the name of ClassNo 5
// is read. Other codes pass unchanged: 3 stays 3 and finds the same class as code 4. "?" is
// returned for a number outside the known ones, or when the table does not hold exactly one row
// for the class.
QString CardClassName(Connection& con, int classCode)
{
    int cls = classCode;
    switch (classCode) {
    case 1: cls = 1; break;
    case 2: cls = 2; break;
    case 4: cls = 3; break;
    case 8: cls = 4; break;
    case 16: cls = 5; break;
    case 32: cls = 6; break;
    case 64: cls = 7; break;
    case 128: cls = 8; break;
    case 85: cls = 9; break;
    default: break;
    }
    if (cls == 0 || cls == 255)
        return QStringLiteral("特权卡");
    if (cls == 9)
        return QStringLiteral("管理卡");
    if (cls >= 1 && cls <= 8) {
        auto ds = con.query(QStringLiteral("Select ClassName From cyCardClass Where ClassNo = ") + QString::number(cls));
        if (ds->recordCount() == 1)
            return ds->valueAt(0, 0).toString();
    }
    return QStringLiteral("?");
}

// A card stays valid through its last day, because the date is compared at 23:59:59. An empty or
// unreadable date counts as not expired.
bool CardExpired(const QString& dateText)
{
    if (dateText.isEmpty())
        return false;
    const auto t = canteen::db::parseDateTimeText(dateText.trimmed() + QStringLiteral(" 23:59:59"));
    if (!t)
        return false;
    return Clock::current().now() > *t;
}

// For February 2024 the first day plus 28 gives the 29th. An invalid month gives an invalid date.
QDate MonthEnd(int year, int month)
{
    const QDate first(year, month, 1);
    return first.addDays(first.daysInMonth() - 1);
}

// ---- log and password ------------------------------------------------------------------

void WriteLog(Connection& con, const QString& event, const QString& op, const QString& kind)
{
    con.execute(QStringLiteral("Insert Into cyLog(Even, Operator, Type) Values(%1, %2, %3)")
                    .arg(QuotedStr(event), QuotedStr(op), QuotedStr(kind)));
}

// Tells only that something is stored; SecurityPasswordState judges whether it can be used.
bool SecurityPasswordSet(Connection& con)
{
    auto ds = con.query(QStringLiteral("Select ParaValue From cyParam Where ParaName = ") + QuotedStr(QStringLiteral("SYSMM")));
    return !ds->isEmpty() && !firstText(*ds).trimmed().isEmpty();
}

StoredPasswordState SecurityPasswordState(Connection& con)
{
    auto ds = con.query(QStringLiteral("Select ParaValue From cyParam Where ParaName = ") + QuotedStr(QStringLiteral("SYSMM")));
    const QString stored = ds->isEmpty() ? QString() : firstText(*ds).trimmed();
    if (stored.isEmpty())
        return StoredPasswordState::NotSet;
    // Decoding is strict because Qt by default skips characters that are not Base64, and a damaged
    // text could then still come out as six bytes.
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 6)
        return StoredPasswordState::Unusable;
    for (const char c : decoded.decoded)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return StoredPasswordState::Unusable;
    return StoredPasswordState::Usable;
}

// An empty stored value returns false, as ReadParam treats it like a missing one. Only the first
// six mask bytes are used, and both lengths are checked before `out` is touched, so a failure
// leaves it as it was.
bool TerminalPasswordBytes(Connection& con, const QByteArray& mask, QByteArray& out)
{
    QString v = QStringLiteral("SYSMM");
    if (!ReadParam(con, v))
        return false;
    const QByteArray plain = QByteArray::fromBase64(v.toLatin1());
    if (plain.size() != 6 || mask.size() < 6)
        throw DbError(QStringLiteral("PSW Length is Error!"));
    out.resize(6);
    // Exclusive or: 0x41 with mask byte 0x0F gives 0x4E, and applying the same mask again gives
    // 0x41 back.
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<char>(plain[i] ^ mask[i]);
    return true;
}

// cyParam is not truncated; only its SYSMM row changes. The statements run one by one with no
// transaction opened here, so an error leaves the tables before it already emptied.
void ClearCanteenData(Connection& con, const QString& operatorName)
{
    static const char* const tables[] = {"cylog", "cyBlackCard", "cyGSjG", "cyBillRecord", "cyBill",   "cyQuestion", "cyBZ",
                                         "cyHK",  "cyCZ",        "cyXH",   "cyCard",       "cyDevice", "cyYYJS"};
    for (const char* t : tables)
        con.execute(QStringLiteral("Truncate Table ") + QString::fromLatin1(t));
    con.execute(QStringLiteral("UPdate cyParam set ParaValue=") + QuotedStr(QString()) + QStringLiteral(" Where ParaName =") +
                QuotedStr(QStringLiteral("SYSMM")));
    // Must come last: cylog is among the truncated tables, and an earlier entry would be lost with
    // them.
    WriteLog(con, QStringLiteral("初始化操作完成！"), operatorName, QStringLiteral("0"));
}

// ---- filters and codes in texts ------------------------------------------------------------

QStringList SplitValues(const QString& text)
{
    QStringList parts;
    QString cur;
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('*')) {
            if (!cur.isEmpty())
                parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        parts << cur;
    return parts;
}

// Chooses the comparison by the Chinese operator word. An empty result means that no condition
// could be built, either because the word is unknown or because a range does not have exactly two
// values.
QString BuildCondition(const QString& field, const QString& opWord, const QString& value, bool textField)
{
    const auto q = [](const QString& v) { return QLatin1Char('\'') + v + QLatin1Char('\''); };
    if (opWord == QStringLiteral("等于"))
        return field + QLatin1Char('=') + q(value);
    if (opWord == QStringLiteral("在两个值之间")) {
        const QStringList p = SplitValues(value);
        if (p.size() != 2)
            return QString();
        // Both ends belong to the range: "10,20" gives field>='10' and field<='20'.
        return field + QStringLiteral(">=") + q(p[0]) + QStringLiteral(" and ") + field + QStringLiteral("<=") + q(p[1]);
    }
    if (opWord == QStringLiteral("为空"))
        return textField ? field + QStringLiteral("=''") : field + QStringLiteral("=null");
    if (opWord == QStringLiteral("不为空"))
        return textField ? field + QStringLiteral("<>''") : field + QStringLiteral("<>null");
    if (opWord == QStringLiteral("大于等于"))
        return field + QStringLiteral(">=") + q(value);
    if (opWord == QStringLiteral("小于等于"))
        return field + QStringLiteral("<=") + q(value);
    return QString();
}

// Takes the code out of a text such as "(0102)Kitchen" or "[A17]Name", giving "0102" or "A17".
// Round brackets are tried first; square ones count only when a round bracket is missing.
QString BracketCode(const QString& text)
{
    const auto between = [&](QChar open, QChar close, QString& out) {
        const int a = text.indexOf(open);
        const int b = text.indexOf(close);
        if (a < 0 || b < 0)
            return false;
        // A closing bracket before the opening one yields an empty code but still counts as found,
        // so the square brackets are not tried then.
        out = b > a ? text.mid(a + 1, b - a - 1) : QString();
        return true;
    };
    QString out;
    if (between(QLatin1Char('('), QLatin1Char(')'), out))
        return out;
    if (between(QLatin1Char('['), QLatin1Char(']'), out))
        return out;
    return QString();
}

// ---- grid layouts ----------------------------------------------------------------------------

void SaveGridLayout(Connection& con, const GridLayoutTarget& grid, const QString& table)
{
    RequireIdentifier(table, "table name");
    if (TableInList(con, table)) {
        con.execute(QStringLiteral("Delete From ") + table);
    } else {
        con.execute(QStringLiteral("Create Table ") + table +
                    QStringLiteral("(xh int not null primary key, zd varchar(10) COLLATE Chinese_PRC_CI_AS not null, "
                                   "cap varchar(10) COLLATE Chinese_PRC_CI_AS not null, width int not null, sorh bit not null)"));
    }
    const auto columns = grid.layoutColumns();
    for (int i = 0; i < columns.size(); ++i) {
        const auto& c = columns[i];
        con.execute(
            QStringLiteral("Insert Into ") + table + QStringLiteral("(xh, zd, cap, width, sorh) Values(?, ?, ?, ?, ?)"),
            {Value(i * 10), Value(fitBytes(c.field, 10)), Value(fitBytes(c.title, 10)), Value(c.width), Value(c.visible)});
    }
}

void ApplyGridLayout(Connection& con, GridLayoutTarget& grid, const QString& table)
{
    RequireIdentifier(table, "table name");
    // On first use the grid's present layout is stored, so the query below finds a table and the
    // grid keeps its look.
    if (!TableInList(con, table))
        SaveGridLayout(con, grid, table);
    auto ds = con.query(QStringLiteral("Select xh, zd, width, sorh From ") + table + QStringLiteral(" Order By xh"));
    const auto columns = grid.layoutColumns();
    // Rows that match no grid column are ignored, and grid columns without a row keep their
    // settings. Only width and visibility are applied; the columns are not moved.
    for (int r = 0; r < ds->recordCount(); ++r) {
        const QString zd = ds->valueAt(r, 1).toString().trimmed();
        for (int c = 0; c < columns.size(); ++c) {
            // Stored names are cut to the column's width; compare the same cut.
            if (fitBytes(columns[c].field, 10).compare(zd, Qt::CaseInsensitive) == 0) {
                grid.setColumnLayout(c, static_cast<int>(ds->valueAt(r, 2).toInt()), ds->valueAt(r, 3).toBool());
                break;
            }
        }
    }
}

} // namespace canteen::domain
