#include "platform/ui/grid_column.h"

namespace canteen::ui {

using db::Decimal;
using db::FieldType;
using db::Value;
using db::ValueType;

namespace {

QString defaultDateTimeText(const QDateTime& t)
{
    if (!t.isValid())
        return QString();
    if (t.time() == QTime(0, 0))
        return t.toString(QStringLiteral("yyyy-MM-dd"));
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One section of a number format, split into literal text and the digit pattern.
struct NumberPattern {
    QString prefix;
    QString suffix;
    int minInt = 1;
    int minDec = 0;
    int maxDec = 0;
    bool grouping = false;
    bool hasDigits = false;
};

QString stripQuotes(QString s)
{
    s.remove(QLatin1Char('\''));
    s.remove(QLatin1Char('"'));
    return s;
}

NumberPattern parsePattern(const QString& section)
{
    NumberPattern p;
    const auto isDigitChar = [](QChar c) {
        return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
    };
    int first = -1, last = -1;
    for (int i = 0; i < section.size(); ++i) {
        if (isDigitChar(section[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0) {
        p.prefix = stripQuotes(section);
        return p;
    }
    p.hasDigits = true;
    p.prefix = stripQuotes(section.left(first));
    p.suffix = stripQuotes(section.mid(last + 1));
    const QString core = section.mid(first, last - first + 1);
    const int dot = core.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? core : core.left(dot);
    const QString fracPart = dot < 0 ? QString() : core.mid(dot + 1);
    p.grouping = intPart.contains(QLatin1Char(','));
    p.minInt = static_cast<int>(intPart.count(QLatin1Char('0')));
    p.minDec = static_cast<int>(fracPart.count(QLatin1Char('0')));
    p.maxDec = static_cast<int>(fracPart.count(QLatin1Char('0')) + fracPart.count(QLatin1Char('#')));
    return p;
}

QString applyPattern(const Decimal& value, const NumberPattern& p, bool withSign)
{
    if (!p.hasDigits)
        return p.prefix;
    const Decimal r = value.rescaled(p.maxDec);
    QString s = r.toString();
    bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        s.remove(0, 1);
    const int dot = s.indexOf(QLatin1Char('.'));
    QString intDigits = dot < 0 ? s : s.left(dot);
    QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    while (frac.size() > p.minDec && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (intDigits == QLatin1String("0") && p.minInt == 0)
        intDigits.clear();
    while (intDigits.size() < p.minInt)
        intDigits.prepend(QLatin1Char('0'));
    if (p.grouping && intDigits.size() > 3) {
        QString grouped;
        const int n = static_cast<int>(intDigits.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                grouped += QLatin1Char(',');
            grouped += intDigits[i];
        }
        intDigits = grouped;
    }
    // A value that rounds to zero shows no sign.
    bool allZero = true;
    for (QChar c : intDigits + frac)
        if (c.isDigit() && c != QLatin1Char('0'))
            allZero = false;
    if (allZero)
        negative = false;
    QString out = p.prefix;
    if (negative && withSign)
        out += QLatin1Char('-');
    out += intDigits;
    if (!frac.isEmpty())
        out += QLatin1Char('.') + frac;
    out += p.suffix;
    return out;
}

int maxDecimals(const QString& format)
{
    int m = 0;
    for (const auto& section : format.split(QLatin1Char(';')))
        m = std::max(m, parsePattern(section).maxDec);
    return m;
}

} // namespace

QString plainDigits(const Decimal& d)
{
    QString s = d.toString();
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString valueKey(const Value& value)
{
    switch (value.type()) {
    case ValueType::Null: return QString();
    case ValueType::Integer: return QString::number(value.toInt());
    case ValueType::Decimal: return plainDigits(value.toDecimal());
    case ValueType::Double: return plainDigits(Decimal::fromDouble(value.toDouble(), 6));
    case ValueType::Text: {
        QString t = value.toString();
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        if (const auto d = Decimal::parse(t))
            return plainDigits(*d);
        return t.toLower();
    }
    default: return value.toString();
    }
}

ValueNames::ValueNames(std::initializer_list<std::pair<Value, QString>> pairs)
{
    for (const auto& [k, v] : pairs)
        add(k, v);
}

void ValueNames::add(const Value& key, const QString& name)
{
    names_.insert(valueKey(key), name);
}

const QString* ValueNames::find(const Value& value) const
{
    if (names_.isEmpty())
        return nullptr;
    const auto it = names_.constFind(valueKey(value));
    return it == names_.constEnd() ? nullptr : &it.value();
}

bool isDateTimeFormat(const QString& format)
{
    for (QChar c : format) {
        switch (c.unicode()) {
        case 'y':
        case 'M':
        case 'd':
        case 'H':
        case 'h':
        case 'm':
        case 's':
        case 'z': return true;
        default: break;
        }
    }
    return false;
}

QString formatDecimal(const Decimal& value, const QString& format)
{
    if (format.isEmpty())
        return value.toString();
    const QStringList sections = format.split(QLatin1Char(';'));
    const NumberPattern positive = parsePattern(sections[0]);
    if (sections.size() >= 3 && value.rescaled(positive.maxDec).units() == 0)
        return applyPattern(value, parsePattern(sections[2]), false);
    if (sections.size() >= 2 && value.units() < 0 && value.rescaled(positive.maxDec).units() != 0)
        return applyPattern(-value, parsePattern(sections[1]), false);
    return applyPattern(value, positive, true);
}

QString formatValue(const Value& value, const QString& format, FieldType type)
{
    if (value.isNull())
        return QString();
    if (format.isEmpty()) {
        switch (value.type()) {
        case ValueType::DateTime: return defaultDateTimeText(value.toDateTime());
        case ValueType::Double: return QString::number(value.toDouble(), 'g', 15);
        default: break;
        }
        if (type == FieldType::Bool && value.type() == ValueType::Integer)
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        if (type == FieldType::DateTime && value.type() == ValueType::Text) {
            bool ok = false;
            const QDateTime t = value.toDateTime(&ok);
            if (ok)
                return defaultDateTimeText(t);
        }
        return value.toString();
    }
    if (isDateTimeFormat(format)) {
        bool ok = false;
        const QDateTime t = value.toDateTime(&ok);
        if (!ok || !t.isValid())
            return value.toString();
        return t.toString(format);
    }
    if (value.type() == ValueType::DateTime || value.type() == ValueType::Bytes)
        return value.toString();
    bool ok = false;
    const Decimal d = value.toDecimal(maxDecimals(format), &ok);
    if (!ok)
        return value.toString();
    return formatDecimal(d, format);
}

bool isZeroValue(const Value& value)
{
    static const Value zeroText(QStringLiteral("0"));
    if (value.isNull() || value.type() == ValueType::DateTime || value.type() == ValueType::Bytes)
        return false;
    return value == zeroText;
}

CellHook zeroCellsEmpty(const QStringList& exceptFields)
{
    return [exceptFields](CellStyle& cell) {
        if (cell.gridColumn && exceptFields.contains(cell.gridColumn->field, Qt::CaseInsensitive))
            return;
        if (isZeroValue(cell.value))
            cell.text.clear();
    };
}

} // namespace canteen::ui
