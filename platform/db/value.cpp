#include "platform/db/value.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace canteen::db {

namespace {

std::int64_t pow10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Brings two decimals to the larger scale.
void align(const Decimal& a, const Decimal& b, std::int64_t& ua, std::int64_t& ub, int& scale)
{
    scale = std::max(a.scale(), b.scale());
    ua = a.units() * pow10(scale - a.scale());
    ub = b.units() * pow10(scale - b.scale());
}

QString trimRight(const QString& s)
{
    int n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

} // namespace

// ---- Decimal ---------------------------------------------------------------

Decimal Decimal::fromDouble(double v, int scale)
{
    // Through 15 significant digits, so that 2.675 rounds as written and not
    // as its binary neighbour 2.67499999…; a number with more digits than
    // that at its scale through the shortest text that reads back as the
    // same double, which holds 16 or 17 of them (all below 2^53 units).
    if (!std::isfinite(v))
        return Decimal(0, scale);
    const bool longer = std::fabs(v) * std::pow(10.0, std::max(0, scale)) >= 1e15;
    const auto parsed = parse(QString::number(v, 'g', longer ? QLocale::FloatingPointShortest : 15));
    return parsed ? parsed->rescaled(scale) : Decimal(0, scale);
}

std::optional<Decimal> Decimal::parse(const QString& textIn)
{
    const QString text = textIn.trimmed();
    static const QRegularExpression re(
        QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d+))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString intPart = m.captured(2);
    QString frac = m.captured(3);
    if (intPart.isEmpty() && frac.isEmpty())
        return std::nullopt;
    int exp = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    QString digits = intPart + frac;
    int scale = static_cast<int>(frac.size()) - exp;
    if (scale < 0) {
        digits += QString(-scale, QLatin1Char('0'));
        scale = 0;
    }
    // Drop leading zeros; keep precision within int64.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    while (digits.size() > 18 && scale > 0) {
        // Too many digits: round the last one away.
        Decimal d(digits.left(digits.size() - 1).toLongLong(), scale - 1);
        const int last = digits.back().digitValue();
        if (last >= 5)
            d = Decimal(d.units() + 1, d.scale());
        digits = QString::number(d.units());
        scale = d.scale();
    }
    bool ok = false;
    std::int64_t units = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    if (m.captured(1) == QLatin1String("-"))
        units = -units;
    return Decimal(units, scale);
}

Decimal Decimal::rescaled(int scale) const
{
    if (scale == scale_)
        return *this;
    if (scale > scale_)
        return Decimal(units_ * pow10(scale - scale_), scale);
    // 10^19 does not fit: every 64-bit number of units rounds to 0 there
    if (scale_ - scale > 18)
        return Decimal(0, scale);
    const std::int64_t div = pow10(scale_ - scale);
    std::int64_t q = units_ / div;
    const std::int64_t r = units_ % div;
    if (std::llabs(r) * 2 >= div)
        q += (units_ < 0 ? -1 : 1);
    return Decimal(q, scale);
}

double Decimal::toDouble() const
{
    return static_cast<double>(units_) / (scale_ <= 18 ? static_cast<double>(pow10(scale_)) : std::pow(10.0, scale_));
}

QString Decimal::toString() const
{
    if (scale_ <= 0)
        return QString::number(units_);
    const bool neg = units_ < 0;
    QString digits = QString::number(neg ? -units_ : units_);
    if (digits.size() <= scale_)
        digits = QString(scale_ - digits.size() + 1, QLatin1Char('0')) + digits;
    digits.insert(digits.size() - scale_, QLatin1Char('.'));
    return neg ? QLatin1Char('-') + digits : digits;
}

Decimal Decimal::operator+(const Decimal& o) const
{
    std::int64_t a, b;
    int s;
    align(*this, o, a, b, s);
    return Decimal(a + b, s);
}

Decimal Decimal::operator-(const Decimal& o) const { return *this + (-o); }

bool Decimal::operator==(const Decimal& o) const { return (*this <=> o) == 0; }

std::strong_ordering Decimal::operator<=>(const Decimal& o) const
{
    std::int64_t a, b;
    int s;
    align(*this, o, a, b, s);
    return a <=> b;
}

// ---- Value -----------------------------------------------------------------

std::int64_t Value::toInt(bool* ok) const
{
    if (ok)
        *ok = true;
    switch (type()) {
    case ValueType::Null:
        return 0;
    case ValueType::Integer:
        return std::get<std::int64_t>(data_);
    case ValueType::Decimal: {
        const Decimal d = std::get<Decimal>(data_);
        return d.rescaled(0).units();
    }
    case ValueType::Double:
        return static_cast<std::int64_t>(std::llround(std::get<double>(data_)));
    case ValueType::Text: {
        const QString t = std::get<QString>(data_).trimmed();
        bool good = false;
        std::int64_t v = t.toLongLong(&good);
        if (!good) {
            const auto d = Decimal::parse(t);
            if (d) {
                good = true;
                v = d->rescaled(0).units();
            }
        }
        if (ok)
            *ok = good;
        return good ? v : 0;
    }
    case ValueType::DateTime:
    case ValueType::Bytes:
        if (ok)
            *ok = false;
        return 0;
    }
    return 0;
}

Decimal Value::toDecimal(int scale, bool* ok) const
{
    if (ok)
        *ok = true;
    switch (type()) {
    case ValueType::Null:
        return Decimal(0, scale);
    case ValueType::Integer:
        return Decimal(std::get<std::int64_t>(data_), 0).rescaled(scale);
    case ValueType::Decimal:
        return std::get<Decimal>(data_);
    case ValueType::Double:
        return Decimal::fromDouble(std::get<double>(data_), scale);
    case ValueType::Text: {
        const auto d = Decimal::parse(std::get<QString>(data_));
        if (!d && ok)
            *ok = false;
        return d ? *d : Decimal(0, scale);
    }
    default:
        if (ok)
            *ok = false;
        return Decimal(0, scale);
    }
}

double Value::toDouble(bool* ok) const
{
    if (ok)
        *ok = true;
    switch (type()) {
    case ValueType::Null:
        return 0.0;
    case ValueType::Integer:
        return static_cast<double>(std::get<std::int64_t>(data_));
    case ValueType::Decimal:
        return std::get<Decimal>(data_).toDouble();
    case ValueType::Double:
        return std::get<double>(data_);
    case ValueType::Text: {
        bool good = false;
        const double v = std::get<QString>(data_).trimmed().toDouble(&good);
        if (ok)
            *ok = good;
        return good ? v : 0.0;
    }
    default:
        if (ok)
            *ok = false;
        return 0.0;
    }
}

QString Value::toString() const
{
    switch (type()) {
    case ValueType::Null:
        return QString();
    case ValueType::Integer:
        return QString::number(std::get<std::int64_t>(data_));
    case ValueType::Decimal:
        return std::get<Decimal>(data_).toString();
    case ValueType::Double:
        return QString::number(std::get<double>(data_), 'g', 15);
    case ValueType::Text:
        return std::get<QString>(data_);
    case ValueType::DateTime:
        return formatStorageDateTime(std::get<QDateTime>(data_));
    case ValueType::Bytes:
        return QString::fromLatin1(std::get<QByteArray>(data_).toHex());
    }
    return QString();
}

QDateTime Value::toDateTime(bool* ok) const
{
    if (ok)
        *ok = true;
    if (type() == ValueType::DateTime)
        return std::get<QDateTime>(data_);
    if (type() == ValueType::Text) {
        const auto t = parseDateTimeText(std::get<QString>(data_));
        if (t)
            return *t;
    }
    if (ok)
        *ok = false;
    return QDateTime();
}

QByteArray Value::toBytes() const
{
    if (type() == ValueType::Bytes)
        return std::get<QByteArray>(data_);
    return toString().toUtf8();
}

int Value::compare(const Value& other) const
{
    const ValueType a = type();
    const ValueType b = other.type();
    if (a == ValueType::Null || b == ValueType::Null)
        return (a == ValueType::Null ? 0 : 1) - (b == ValueType::Null ? 0 : 1);
    const auto numeric = [](ValueType t) {
        return t == ValueType::Integer || t == ValueType::Decimal || t == ValueType::Double;
    };
    if (numeric(a) && numeric(b)) {
        if (a == ValueType::Double || b == ValueType::Double) {
            const double x = toDouble(), y = other.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const auto c = toDecimal(0) <=> other.toDecimal(0);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a == ValueType::DateTime || b == ValueType::DateTime) {
        bool okA = false, okB = false;
        const QDateTime x = toDateTime(&okA), y = other.toDateTime(&okB);
        if (okA && okB)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (numeric(a) != numeric(b)) {
        // A number against a text: compare as numbers when the text is one.
        bool okA = false, okB = false;
        const Decimal x = toDecimal(0, &okA), y = other.toDecimal(0, &okB);
        if (okA && okB) {
            const auto c = x <=> y;
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    }
    if (a == ValueType::Bytes && b == ValueType::Bytes) {
        const auto& x = std::get<QByteArray>(data_);
        const auto& y = std::get<QByteArray>(other.data_);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return compareTextCI(toString(), other.toString());
}

bool Value::operator==(const Value& other) const
{
    if (isNull() || other.isNull())
        return isNull() && other.isNull();
    return compare(other) == 0;
}

int compareTextCI(const QString& a, const QString& b)
{
    return QString::compare(trimRight(a), trimRight(b), Qt::CaseInsensitive);
}

} // namespace canteen::db
