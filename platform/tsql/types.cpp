/*
 * Reads declared T-SQL types into SqlType, writes them back, picks their SQLite column declaration
 * and works out the types of results. For two operands, dominant picks one side by precedence,
 * commonType widens exact numerics until both fit, and decimalResult applies the rules of each
 * arithmetic operator. The last two first bring their operands to decimal form through asDecimal
 * and keep the computed precision within 38 digits. A Text size of 0 means max throughout.
 */
#include "platform/tsql/types.h"
#include "platform/text/fill.h"

#include <QRegularExpression>
#include <algorithm>

namespace canteen::tsql {

QString SqlType::toString() const
{
    switch (kind) {
    case TypeKind::Unknown: return QStringLiteral("sql_variant");
    case TypeKind::Null: return QStringLiteral("int");
    case TypeKind::Bit: return QStringLiteral("bit");
    case TypeKind::Int: return QStringLiteral("int");
    case TypeKind::BigInt: return QStringLiteral("bigint");
    case TypeKind::Money: return QStringLiteral("money");
    case TypeKind::Decimal: return text::fill(QStringLiteral("numeric(%1,%2)"), precision, scale);
    case TypeKind::Float: return QStringLiteral("float");
    case TypeKind::DateTime: return QStringLiteral("datetime");
    case TypeKind::Bytes: return QStringLiteral("varbinary(max)");
    case TypeKind::Text: {
        QString base = QString(unicode ? "n" : "") + (fixed ? "char" : "varchar");
        return size > 0 ? text::fill(QStringLiteral("%1(%2)"), base, size) : base + QStringLiteral("(max)");
    }
    }
    return QString();
}

// The first number is a length or a precision, the second a scale: "numeric(10,2)" gives n = 10
// and s = 2. Text that does not match, or a name not listed below, returns the default SqlType
// instead of failing.
SqlType SqlType::parse(const QString& textIn)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([a-z]+)\\s*(?:\\(\\s*(\\d+|max)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(textIn);
    SqlType t;
    if (!m.hasMatch())
        return t;
    const QString name = m.captured(1).toLower();
    const QString a = m.captured(2).toLower();
    // "max" and an absent length both make n 0, so the branches below test a.isEmpty() to tell
    // them apart: varchar gets size 1, varchar(max) size 0, and a bare decimal precision 18.
    const int n = a == QLatin1String("max") ? 0 : a.toInt();
    const int s = m.captured(3).toInt();
    if (name == "int" || name == "integer" || name == "smallint" || name == "tinyint")
        t.kind = TypeKind::Int;
    else if (name == "bigint")
        t.kind = TypeKind::BigInt;
    else if (name == "bit")
        t.kind = TypeKind::Bit;
    else if (name == "money" || name == "smallmoney") {
        t.kind = TypeKind::Money;
        t.precision = 19;
        t.scale = 4;
    } else if (name == "decimal" || name == "numeric" || name == "dec") {
        t.kind = TypeKind::Decimal;
        t.precision = a.isEmpty() ? 18 : n;
        t.scale = s;
    } else if (name == "float" || name == "real" || name == "double")
        t.kind = TypeKind::Float;
    else if (name == "datetime" || name == "smalldatetime" || name == "date" || name == "datetime2")
        t.kind = TypeKind::DateTime;
    else if (name == "varchar" || name == "char" || name == "nvarchar" || name == "nchar" || name == "text" || name == "ntext" ||
             name == "sysname" || name == "uniqueidentifier") {
        t.kind = TypeKind::Text;
        t.unicode = name.startsWith('n') || name == "sysname";
        t.fixed = name == "char" || name == "nchar";
        if (name == "sysname")
            t.size = 128;
        else if (name == "uniqueidentifier")
            t.size = 36;
        else if (name == "text" || name == "ntext")
            t.size = 0;
        else
            t.size = a.isEmpty() ? 1 : n;
    } else if (name == "varbinary" || name == "binary" || name == "image" || name == "timestamp")
        t.kind = TypeKind::Bytes;
    return t;
}

// Text columns declare the collation, so SQLite applies it to comparisons on the column without it
// being named there. Unknown and Null have no declaration and give an empty string.
QString SqlType::storageDecl() const
{
    switch (kind) {
    case TypeKind::Bit:
    case TypeKind::Int:
    case TypeKind::BigInt: return QStringLiteral("INTEGER");
    case TypeKind::Money:
    case TypeKind::Decimal:
    case TypeKind::Float: return QStringLiteral("REAL");
    case TypeKind::DateTime: return QStringLiteral("TEXT");
    case TypeKind::Text: return QStringLiteral("TEXT COLLATE TSQL_CI");
    case TypeKind::Bytes: return QStringLiteral("BLOB");
    default: return QString();
    }
}

// The higher number wins in dominant. Null is lowest, so a NULL beside any other kind takes that
// kind. The numbers are distinct, so for two different kinds the order of the operands does not
// matter.
int precedence(TypeKind k)
{
    switch (k) {
    case TypeKind::DateTime: return 10;
    case TypeKind::Float: return 9;
    case TypeKind::Decimal: return 8;
    case TypeKind::Money: return 7;
    case TypeKind::BigInt: return 6;
    case TypeKind::Int: return 5;
    case TypeKind::Bit: return 4;
    case TypeKind::Text: return 3;
    case TypeKind::Bytes: return 2;
    case TypeKind::Unknown: return 1;
    case TypeKind::Null: return 0;
    }
    return 0;
}

SqlType dominant(const SqlType& a, const SqlType& b)
{
    if (a.kind == b.kind) {
        SqlType r = a;
        if (a.kind == TypeKind::Text) {
            r.size = (a.size == 0 || b.size == 0) ? 0 : std::max(a.size, b.size);
            r.unicode = a.unicode || b.unicode;
            r.fixed = a.fixed && b.fixed;
        } else if (a.kind == TypeKind::Decimal) {
            // Whole digits and scale are widened apart: decimal(10,2) with decimal(8,4) needs 8
            // whole digits and scale 4, so decimal(12,4).
            r.scale = std::max(a.scale, b.scale);
            r.precision = std::min(38, std::max(a.precision - a.scale, b.precision - b.scale) + r.scale);
        }
        return r;
    }
    // The decimal is returned as it is, not widened for the other operand; commonType does the
    // widening.
    if (a.kind == TypeKind::Decimal && b.isExactNumeric())
        return a;
    if (b.kind == TypeKind::Decimal && a.isExactNumeric())
        return b;
    return precedence(a.kind) >= precedence(b.kind) ? a : b;
}

namespace {

// An exact numeric operand as the decimal(p, s) SQL Server converts it to.
SqlType asDecimal(const SqlType& t)
{
    // Each size holds every value of its kind: the largest int, 2147483647, has 10 digits. A
    // decimal with no precision set counts as the widest, 38.
    switch (t.kind) {
    case TypeKind::Bit: return SqlType::decimal(1, 0);
    case TypeKind::Int: return SqlType::decimal(10, 0);
    case TypeKind::BigInt: return SqlType::decimal(19, 0);
    case TypeKind::Money: return SqlType::decimal(19, 4);
    default: return t.precision > 0 ? t : SqlType::decimal(38, t.scale);
    }
}

} // namespace

// With int and decimal(5,2), the int counts as decimal(10,0), so 10 whole digits and scale 2 give
// decimal(12,2); dominant alone would answer decimal(5,2), too narrow for a large int.
SqlType commonType(const SqlType& a, const SqlType& b)
{
    const bool decimals = a.kind == TypeKind::Decimal || b.kind == TypeKind::Decimal;
    if (!decimals || !a.isExactNumeric() || !b.isExactNumeric())
        return dominant(a, b);
    const SqlType x = asDecimal(a), y = asDecimal(b);
    const int whole = std::max(x.precision - x.scale, y.precision - y.scale);
    int s = std::max(x.scale, y.scale);
    // Whole digits come before the scale: decimal(38,0) with decimal(10,4) needs 42 digits, so the
    // scale drops to 0.
    if (whole + s > 38)
        s = std::max(0, 38 - whole);
    return SqlType::decimal(std::min(38, whole + s), s);
}

SqlType decimalResult(const QString& op, const SqlType& a, const SqlType& b)
{
    const bool moneyA = a.kind == TypeKind::Money, moneyB = b.kind == TypeKind::Money;
    // Money stays money only beside money or an integer; beside a decimal it is worked out below
    // as decimal(19,4).
    if ((moneyA && (moneyB || b.isInteger())) || (moneyB && a.isInteger())) {
        SqlType m = SqlType::of(TypeKind::Money);
        m.precision = 19;
        m.scale = 4;
        return m;
    }
    const SqlType x = asDecimal(a), y = asDecimal(b);
    const int p1 = x.precision, s1 = x.scale, p2 = y.precision, s2 = y.scale;
    const int whole = std::max(p1 - s1, p2 - s2);
    int p, s;
    bool product = false;
    if (op == QLatin1String("*")) {
        p = p1 + p2 + 1;
        s = s1 + s2;
        product = true;
    } else if (op == QLatin1String("/")) {
        // decimal(10,2) / decimal(5,3) has scale max(6, 2 + 5 + 1) = 8 and precision 10 - 2 + 3 +
        // 8 = 19.
        s = std::max(6, s1 + p2 + 1);
        p = p1 - s1 + s2 + s;
        product = true;
    } else if (op == QLatin1String("%")) {
        // A remainder is smaller than the divisor and no larger than the dividend, so the smaller
        // count of whole digits is enough.
        s = std::max(s1, s2);
        p = std::min(p1 - s1, p2 - s2) + s;
    } else {
        s = std::max(s1, s2);
        // The extra digit is for the carry: decimal(10,2) + decimal(5,3) gives decimal(12,3).
        p = s + whole + 1;
    }
    // decimal(20,10) * decimal(20,10) comes to (41,20): 21 whole digits stay and the scale drops
    // to 17. decimal(38,10) squared comes to (77,20), with 57 whole digits, so the scale drops to
    // 6.
    if (p > 38) {
        if (product) {
            // the integral part keeps its digits while it fits; the scale
            // gives way, but not below 6 unless it was below 6
            const int integral = p - s;
            if (integral < 32)
                s = std::min(s, 38 - integral);
            else if (s > 6)
                s = 6;
        } else {
            // whole leaves out the carry digit, so a sum gives that up before any scale: two
            // decimal(38,10) add up to decimal(38,10).
            s = std::max(0, std::min(s, 38 - whole));
        }
        p = 38;
    }
    return SqlType::decimal(p, s);
}

} // namespace canteen::tsql
