/*
 * Does exact decimal arithmetic on numbers of up to 38 digits, and converts and compares values of
 * mixed types. A decimal is a whole number of units with a scale and is worth units / 10^scale, so
 * 12.50 is 1250 at scale 2. Products and quotients are formed in 256-bit integers, then rounded or
 * cut and brought back below 10^38; the operations that return an optional give nullopt when the
 * result does not fit. Value's numeric conversions use this arithmetic for decimals and report
 * failure through an optional flag. Comparison brings both sides to a common form, and equality of
 * two non-null values rests on it.
 */
#include "platform/db/value.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace canteen::db {

namespace {

using U128 = unsigned __int128;

U128 magnitude(Int128 v)
{
    // The cast comes before the minus sign: unsigned negation is defined even for the lowest
    // Int128, whose magnitude has no signed form.
    return v < 0 ? -static_cast<U128>(v) : static_cast<U128>(v);
}

// 256 bits, for the exact product and quotient of two 38-digit numbers.
struct U256 {
    // The number is hi × 2^128 + lo.
    U128 hi = 0;
    U128 lo = 0;
};

U256 mul128(U128 a, U128 b)
{
    // Schoolbook multiplication on 64-bit halves: each partial product of two halves fits 128
    // bits, so nothing is lost before the parts are added.
    const U128 mask = ~static_cast<std::uint64_t>(0);
    const U128 a0 = a & mask, a1 = a >> 64, b0 = b & mask, b1 = b >> 64;
    const U128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Three terms below 2^64 each, so the sum cannot overflow; what passes 64 bits is the carry
    // that goes into hi through mid >> 64.
    const U128 mid = (p00 >> 64) + (p01 & mask) + (p10 & mask);
    return U256{p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64), (mid << 64) | (p00 & mask)};
}

// x × m; false when the product passes 256 bits.
bool mulSmall(U256& x, U128 m)
{
    const U256 lo = mul128(x.lo, m);
    const U256 hi = mul128(x.hi, m);
    // The product of the high half already counts in units of 2^128, so anything in its own high
    // half lies past 256 bits.
    if (hi.hi != 0)
        return false;
    // On overflow x.hi has already been overwritten, so a caller must drop x once this returns
    // false.
    if (__builtin_add_overflow(lo.hi, hi.lo, &x.hi))
        return false;
    x.lo = lo.lo;
    return true;
}

// n / d and n % d for d below 2^127 (10^38 is).
U256 divmod(const U256& n, U128 d, U128* rem)
{
    // Most of the cost is in the bit loop below; a numerator of 128 bits or fewer needs one plain
    // division.
    if (n.hi == 0) {
        *rem = n.lo % d;
        return U256{0, n.lo / d};
    }
    U256 q;
    U128 r = 0;
    // Binary long division from the top bit. Before each step r < d, so with d below 2^127 the
    // shifted remainder 2r + 1 still fits 128 bits; a larger d would lose its top bit.
    for (int i = 255; i >= 0; --i) {
        const U128 bit = i >= 128 ? (n.hi >> (i - 128)) & 1 : (n.lo >> i) & 1;
        r = (r << 1) | bit;
        if (r >= d) {
            r -= d;
            if (i >= 128)
                q.hi |= static_cast<U128>(1) << (i - 128);
            else
                q.lo |= static_cast<U128>(1) << i;
        }
    }
    *rem = r;
    return q;
}

bool less(const U256& a, const U256& b)
{
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}

// |d| × 10^k exactly; false beyond 256 bits.
bool scaledMagnitude(const Decimal& d, int k, U256* out)
{
    U256 x{0, magnitude(d.wideUnits())};
    for (; k >= 19; k -= 19)
        if (!mulSmall(x, static_cast<U128>(Decimal::pow10(19))))
            return false;
    if (k > 0 && !mulSmall(x, static_cast<U128>(Decimal::pow10(k))))
        return false;
    *out = x;
    return true;
}

// n / 10^k rounded half away from zero (round) or cut (!round), k >= 0.
U256 dividePow10(U256 n, int k, bool round)
{
    bool half = false;
    while (k > 0) {
        // pow10 stops at 10^38, so a larger k is divided in several passes, as 40 goes by 38 and
        // then 2.
        const int step = std::min(k, 38);
        U128 r = 0;
        n = divmod(n, static_cast<U128>(Decimal::pow10(step)), &r);
        k -= step;
        // only the last division decides: what the earlier ones left is below one unit of it
        if (k == 0)
            half = r >= static_cast<U128>(Decimal::pow10(step)) / 2;
    }
    // 149 / 10^2 leaves 49 and stays 1, 150 / 10^2 leaves 50 and becomes 2. When lo wraps to 0 the
    // carry moves into hi. With k = 0 nothing was divided and half stays false.
    if (round && half && ++n.lo == 0)
        ++n.hi;
    return n;
}

// A magnitude and a sign as a decimal, when it fits 38 digits.
std::optional<Decimal> signedResult(const U256& m, bool negative, int scale)
{
    // The limit is exclusive: 10^38 itself has 39 digits. Passing it also means the cast to the
    // signed type below keeps the value.
    if (m.hi != 0 || m.lo >= static_cast<U128>(Decimal::maxUnits()))
        return std::nullopt;
    const Int128 u = static_cast<Int128>(m.lo);
    return Decimal::fromUnits(negative ? -u : u, scale);
}

std::string digitsOf(U128 v)
{
    // The largest 128-bit number has 39 digits, so 48 bytes are enough. The digits are filled in
    // from the end, and the do loop makes zero come out as "0".
    char buf[48];
    int i = sizeof buf;
    do {
        buf[--i] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    return std::string(buf + i, sizeof buf - i);
}

QString trimRight(const QString& s)
{
    // Only blanks are removed, so a trailing tab or line break still counts in a comparison.
    int n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

} // namespace

// ---- Decimal ---------------------------------------------------------------

Int128 Decimal::pow10(int n)
{
    // Built once on first use. 10^38 is the highest power of ten that a signed 128-bit integer
    // holds.
    static const auto table = [] {
        std::array<Int128, 39> t{};
        t[0] = 1;
        for (int i = 1; i < 39; ++i)
            t[i] = t[i - 1] * 10;
        return t;
    }();
    // An n outside 0 to 38 gets the nearest end of the table and no error, so callers with a wider
    // range must split the power or handle it beforehand.
    return table[std::clamp(n, 0, 38)];
}

Int128 Decimal::maxUnits()
{
    // An exclusive bound: valid units lie strictly between -10^38 and 10^38.
    return pow10(38);
}

Decimal Decimal::fromDouble(double v, int scale)
{
    // Through 15 significant digits, so that 2.675 rounds as written and not
    // as its binary neighbour 2.67499999…; a number with more digits than
    // that at its scale through the shortest text that reads back as the
    // same double, which holds 16 or 17 of them.
    if (!std::isfinite(v))
        return Decimal(0, scale);
    // 2.675 at scale 2 gives about 267.5, far below 1e15, so it is printed as "2.675" and rounds
    // to 2.68.
    const bool longer = std::fabs(v) * std::pow(10.0, std::max(0, scale)) >= 1e15;
    const auto parsed = parse(QString::number(v, 'g', longer ? QLocale::FloatingPointShortest : 15));
    return parsed ? parsed->rescaled(scale) : Decimal(0, scale);
}

std::optional<Decimal> Decimal::parse(const QString& text)
{
    const QByteArray b = text.toUtf8();
    return parse(b.constData(), static_cast<int>(b.size()));
}

std::optional<Decimal> Decimal::parse(const char* s, int n)
{
    // Accepts blanks around the number, one sign, digits with at most one point, and an exponent.
    // The scale follows the text, so "1.50" becomes 150 at scale 2.
    int i = 0;
    const auto space = [&](int k) { return s[k] == ' ' || s[k] == '\t' || s[k] == '\n' || s[k] == '\r'; };
    while (i < n && space(i))
        ++i;
    while (n > i && space(n - 1))
        --n;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    U128 units = 0;
    int kept = 0; // significant digits taken into the units
    int scale = 0;
    int whole = 0; // integral digits beyond those kept (only zeros to add)
    bool any = false, point = false, roundUp = false, dropped = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        // A second point also ends the digits here; whatever is left over is refused by the i != n
        // test, so "1.2.3" gives nullopt.
        if (c < '0' || c > '9')
            break;
        any = true;
        // Leading zeros use up none of the 38 digits, but after the point they still move the
        // scale: "0.0012" becomes 12 at scale 4.
        if (units == 0 && c == '0') {
            if (point)
                ++scale;
            continue;
        }
        if (kept < 38) {
            units = units * 10 + static_cast<unsigned>(c - '0');
            ++kept;
            if (point)
                ++scale;
        } else if (!point) {
            ++whole;
        } else if (!dropped) {
            // Only the first fractional digit left out decides the rounding; later ones cannot
            // change a half-away-from-zero result.
            roundUp = c >= '5';
            dropped = true;
        }
    }
    // ".5" and "5." pass, while a lone sign or point holds no digit and is refused.
    if (!any)
        return std::nullopt;
    int exp = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNeg = false;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            expNeg = s[i++] == '-';
        if (i >= n)
            return std::nullopt;
        // The exponent stops growing once it reaches four digits, which keeps the int from
        // overflowing on a long run of digits.
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i)
            if (exp < 1000)
                exp = exp * 10 + (s[i] - '0');
        if (expNeg)
            exp = -exp;
    }
    if (i != n)
        return std::nullopt;
    // Zero keeps the decimals it was written with, so "0.00" has scale 2, and a positive exponent
    // never takes the scale below 0.
    if (units == 0)
        return Decimal(0, std::max(0, scale - exp));
    if (roundUp)
        ++units;
    if (units >= static_cast<U128>(maxUnits())) {
        // the rounding carried into a 39th digit
        units /= 10;
        if (scale > 0)
            --scale;
        else
            ++whole;
    }
    // "1.5e3" has units 15 and scale 1, which becomes -2 here; the step below brings it to 1500 at
    // scale 0.
    scale -= exp + whole;
    Decimal d = fromUnits(negative ? -static_cast<Int128>(units) : static_cast<Int128>(units), scale);
    if (scale < 0) {
        // A negative scale is written out as trailing zeros. When these push the number to 39
        // digits or more the text is refused, not shortened.
        auto r = d.rescaledChecked(0);
        if (!r)
            return std::nullopt;
        return r;
    }
    if (scale > 38)
        return d.rescaled(38);
    return d;
}

int Decimal::digits() const
{
    const U128 m = magnitude(wideUnits());
    // Zero counts as one digit.
    int n = 1;
    while (n < 39 && m >= static_cast<U128>(pow10(n)))
        ++n;
    return n;
}

std::optional<Decimal> Decimal::rescaledChecked(int scale) const
{
    if (scale == scale_)
        return *this;
    if (scale > scale_) {
        Int128 u = wideUnits();
        // Multiplies in steps of at most 18 digits so that a large change of scale is checked for
        // overflow at each step.
        for (int k = scale - scale_; k > 0; k -= 18)
            if (__builtin_mul_overflow(u, pow10(std::min(k, 18)), &u))
                return std::nullopt;
        if (u >= maxUnits() || u <= -maxUnits())
            return std::nullopt;
        return fromUnits(u, scale);
    }
    // A smaller scale only rounds and cannot overflow. rescaled calls back here just for a larger
    // scale, so the two never call each other in a circle.
    return rescaled(scale);
}

Decimal Decimal::rescaled(int scale) const
{
    if (scale == scale_)
        return *this;
    if (scale > scale_) {
        const auto r = rescaledChecked(scale);
        return r ? *r : fromUnits(wideUnits() * pow10(scale - scale_), scale);
    }
    // beyond 10^38 every number of units rounds to 0
    if (scale_ - scale > 38)
        return Decimal(0, scale);
    const Int128 div = pow10(scale_ - scale);
    Int128 q = wideUnits() / div;
    const Int128 r = wideUnits() % div;
    // Half or more rounds away from zero: 2.675 to scale 2 leaves 5 of 10 and gives 2.68, and
    // -2.675 gives -2.68. The remainder is below 10^38, so doubling it fits 128 bits.
    if (magnitude(r) * 2 >= static_cast<U128>(div))
        q += (wideUnits() < 0 ? -1 : 1);
    return fromUnits(q, scale);
}

Decimal Decimal::truncated(int scale) const
{
    if (scale >= scale_)
        return rescaled(scale);
    if (scale_ - scale > 38)
        return Decimal(0, scale);
    // Integer division drops the digits, so -2.679 at scale 2 becomes -2.67.
    return fromUnits(wideUnits() / pow10(scale_ - scale), scale);
}

Decimal Decimal::normalised() const
{
    // Zero must leave here: 0 % 10 is always 0 and the loops below would not end.
    if (wideUnits() == 0)
        return Decimal(0, 0);
    Decimal d = *this;
    // 64-bit division where the units fit: 128-bit division is a library call
    Int128 u = d.wideUnits();
    while (u > INT64_MIN && u < INT64_MAX && static_cast<std::int64_t>(u) % 10 == 0) {
        u = static_cast<std::int64_t>(u) / 10;
        --d.scale_;
    }
    // Strips units too large for the 64-bit loop; for the others the first test already ends it.
    // The scale may go negative, as 1500 at scale 0 becomes 15 at scale -2.
    while (u % 10 == 0) {
        u /= 10;
        --d.scale_;
    }
    d.setUnits(u);
    return d;
}

double Decimal::toDouble() const
{
    // The table ends at 1e22, the highest power of ten that a double holds exactly.
    static const double kPow10[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // both operands exact: one correctly rounded operation gives the nearest double
    if (magnitude(wideUnits()) < (static_cast<U128>(1) << 53)) {
        const double u = static_cast<double>(static_cast<std::int64_t>(wideUnits()));
        if (scale_ >= 0 && scale_ <= 22)
            return u / kPow10[scale_];
        if (scale_ < 0 && scale_ >= -22)
            return u * kPow10[-scale_];
    }
    return std::strtod(toStdString().c_str(), nullptr);
}

std::string Decimal::toStdString() const
{
    std::string digits = digitsOf(magnitude(wideUnits()));
    if (scale_ < 0) {
        if (wideUnits() != 0)
            digits.append(static_cast<size_t>(-scale_), '0');
    } else if (scale_ > 0) {
        // Pads so that a digit stands before the point: 5 at scale 2 becomes "005" and then
        // "0.05".
        if (static_cast<int>(digits.size()) <= scale_)
            digits.insert(0, static_cast<size_t>(scale_ - digits.size() + 1), '0');
        digits.insert(digits.size() - scale_, 1, '.');
    }
    return wideUnits() < 0 ? "-" + digits : digits;
}

QString Decimal::toString() const
{
    return QString::fromLatin1(toStdString());
}

std::optional<Decimal> Decimal::add(const Decimal& a, const Decimal& b)
{
    // The sum takes the larger scale of the two. Either operand may already outgrow 38 digits when
    // brought to it, which gives nullopt even if the sum itself would fit.
    const int s = std::max(a.scale_, b.scale_);
    const auto x = a.rescaledChecked(s), y = b.rescaledChecked(s);
    if (!x || !y)
        return std::nullopt;
    Int128 u;
    if (__builtin_add_overflow(x->wideUnits(), y->wideUnits(), &u) || u >= maxUnits() || u <= -maxUnits())
        return std::nullopt;
    return fromUnits(u, s);
}

std::optional<Decimal> Decimal::multiply(const Decimal& a, const Decimal& b, int scale)
{
    const bool negative = (a.wideUnits() < 0) != (b.wideUnits() < 0);
    // The exact product has scale sa + sb and is rounded once at the end: 1.25 × 0.5 is 625 at
    // scale 3, and at scale 2 gives 0.63.
    U256 p = mul128(magnitude(a.wideUnits()), magnitude(b.wideUnits()));
    const int s = a.scale_ + b.scale_;
    if (scale < s) {
        p = dividePow10(p, s - scale, true);
    } else {
        for (int k = scale - s; k > 0; k -= 19)
            if (!mulSmall(p, static_cast<U128>(pow10(std::min(k, 19)))))
                return std::nullopt;
    }
    return signedResult(p, negative, scale);
}

std::optional<Decimal> Decimal::divide(const Decimal& a, const Decimal& b, int scale)
{
    const bool negative = (a.wideUnits() < 0) != (b.wideUnits() < 0);
    // a × 10^(scale - sa + sb) / b, cut
    const int e = scale - a.scale_ + b.scale_;
    U256 n;
    U128 d = magnitude(b.wideUnits());
    if (e >= 0) {
        // a numerator beyond 256 bits gives a quotient beyond 10^38
        if (!scaledMagnitude(a, e, &n))
            return std::nullopt;
    } else {
        // With a negative e the divisor is scaled up instead of the numerator being scaled down,
        // so no digits of a are lost before the division. A divisor that overflows exceeds any
        // numerator, and the cut quotient is 0.
        n = U256{0, magnitude(a.wideUnits())};
        for (int k = -e; k > 0; k -= 19) {
            U128 m;
            if (__builtin_mul_overflow(d, static_cast<U128>(pow10(std::min(k, 19))), &m))
                return Decimal(0, scale);
            d = m;
        }
    }
    // This also keeps d within the limit that divmod needs.
    if (d >= (static_cast<U128>(1) << 127))
        return Decimal(0, scale); // beyond any 38-digit numerator
    U128 r;
    const U256 q = divmod(n, d, &r);
    return signedResult(q, negative, scale);
}

std::optional<Decimal> Decimal::remainder(const Decimal& a, const Decimal& b)
{
    const int s = std::max(a.scale_, b.scale_);
    const auto x = a.rescaledChecked(s), y = b.rescaledChecked(s);
    if (!x || !y)
        return std::nullopt;
    // The sign follows the dividend, as with the integer operator: -7.5 and 2 become -75 % 20 =
    // -15, that is -1.5. A zero divisor is again for the caller to rule out.
    return fromUnits(x->wideUnits() % y->wideUnits(), s);
}

Decimal Decimal::operator+(const Decimal& o) const
{
    const auto r = add(*this, o);
    if (r)
        return *r;
    const int s = std::max(scale_, o.scale_);
    return fromUnits(rescaled(s).wideUnits() + o.rescaled(s).wideUnits(), s);
}

Decimal Decimal::operator-(const Decimal& o) const
{
    return *this + (-o);
}

bool Decimal::operator==(const Decimal& o) const
{
    // Equality is by value, not by form: 2.5 and 2.50 are equal although their units and scales
    // differ.
    return (*this <=> o) == 0;
}

std::strong_ordering Decimal::operator<=>(const Decimal& o) const
{
    const int sa = wideUnits() < 0 ? -1 : wideUnits() > 0, sb = o.wideUnits() < 0 ? -1 : o.wideUnits() > 0;
    // Different signs settle the order without any scaling, and past this point both numbers are
    // zero or both have the same sign.
    if (sa != sb)
        return sa <=> sb;
    if (sa == 0)
        return std::strong_ordering::equal;
    const int s = std::max(scale_, o.scale_);
    // magnitudes at the larger scale; one that passes 256 bits there is the larger
    U256 x, y;
    // The operand with the larger scale is multiplied by 1 and always fits, so at most one of the
    // two can fail.
    const bool fitX = scaledMagnitude(*this, s - scale_, &x), fitY = scaledMagnitude(o, s - o.scale_, &y);
    const int m = !fitX ? 1 : !fitY ? -1 : less(x, y) ? -1 : less(y, x) ? 1 : 0;
    // Among negative numbers the larger magnitude is the smaller number.
    return (sa > 0 ? m : -m) <=> 0;
}

// ---- Value -----------------------------------------------------------------

std::int64_t Value::toInt(bool* ok) const
{
    if (ok)
        *ok = true;
    switch (type()) {
    // A null counts as 0 and leaves ok true, so a caller who must tell it from a real 0 has to
    // test for null first.
    case ValueType::Null: return 0;
    case ValueType::Integer: return std::get<std::int64_t>(data_);
    case ValueType::Decimal: {
        const Decimal d = std::get<Decimal>(data_);
        return d.rescaled(0).units();
    }
    case ValueType::Double: return static_cast<std::int64_t>(std::llround(std::get<double>(data_)));
    case ValueType::Text: {
        const QString t = std::get<QString>(data_).trimmed();
        bool good = false;
        std::int64_t v = t.toLongLong(&good);
        if (!good) {
            // Texts that are no plain integer get a second try as a decimal and are rounded:
            // "12.5" gives 13 and "1e3" gives 1000.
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
    case ValueType::Null: return Decimal(0, scale);
    case ValueType::Integer: return Decimal(std::get<std::int64_t>(data_), 0).rescaled(scale);
    // A decimal keeps its own scale, and so does a number read from text below. The scale argument
    // shapes only integers, doubles, nulls and the zero returned on failure.
    case ValueType::Decimal: return std::get<Decimal>(data_);
    case ValueType::Double: return Decimal::fromDouble(std::get<double>(data_), scale);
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
    case ValueType::Null: return 0.0;
    case ValueType::Integer: return static_cast<double>(std::get<std::int64_t>(data_));
    case ValueType::Decimal: return std::get<Decimal>(data_).toDouble();
    case ValueType::Double: return std::get<double>(data_);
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
    case ValueType::Null: return QString();
    case ValueType::Integer: return QString::number(std::get<std::int64_t>(data_));
    case ValueType::Decimal: return std::get<Decimal>(data_).toString();
    case ValueType::Double: return QString::number(std::get<double>(data_), 'g', 15);
    case ValueType::Text: return std::get<QString>(data_);
    case ValueType::DateTime: return formatStorageDateTime(std::get<QDateTime>(data_));
    case ValueType::Bytes: return QString::fromLatin1(std::get<QByteArray>(data_).toHex());
    }
    return QString();
}

QDateTime Value::toDateTime(bool* ok) const
{
    if (ok)
        *ok = true;
    // Unlike the numeric conversions, a null is a failure here: ok becomes false and the result is
    // an invalid QDateTime.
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
    // Other types give the UTF-8 bytes of their text form, so the integer 12 gives the two
    // characters "12" and not its binary value.
    return toString().toUtf8();
}

int Value::compare(const Value& other) const
{
    const ValueType a = type();
    const ValueType b = other.type();
    // Null sorts before every other value, and two nulls compare as 0. This comes first because
    // the conversions below would turn a null into 0.
    if (a == ValueType::Null || b == ValueType::Null)
        return (a == ValueType::Null ? 0 : 1) - (b == ValueType::Null ? 0 : 1);
    const auto numeric = [](ValueType t) { return t == ValueType::Integer || t == ValueType::Decimal || t == ValueType::Double; };
    if (numeric(a) && numeric(b)) {
        if (a == ValueType::Double || b == ValueType::Double) {
            const double x = toDouble(), y = other.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        // Scale 0 loses nothing here: integers have no decimals and a decimal ignores the
        // argument, so the comparison is exact.
        const auto c = toDecimal(0) <=> other.toDecimal(0);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a == ValueType::DateTime || b == ValueType::DateTime) {
        bool okA = false, okB = false;
        const QDateTime x = toDateTime(&okA), y = other.toDateTime(&okB);
        // When one side cannot be read as a time, control goes on to the later rules and may end
        // in the text comparison.
        if (okA && okB)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (numeric(a) != numeric(b)) {
        // A number against a text: compare as numbers when the text is one.
        bool okA = false, okB = false;
        const Decimal x = toDecimal(0, &okA), y = other.toDecimal(0, &okB);
        // A text such as "abc", or bytes on the other side, fails to convert and leaves the pair
        // to the text comparison.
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
    // Two texts come straight here even when both look like numbers, so "10" sorts before "9".
    return compareTextCI(toString(), other.toString());
}

bool Value::operator==(const Value& other) const
{
    // Two nulls are equal here, unlike with the = operator of SQL.
    if (isNull() || other.isNull())
        return isNull() && other.isNull();
    return compare(other) == 0;
}

int compareTextCI(const QString& a, const QString& b)
{
    // Trailing blanks and case do not count, so "Ab  " equals "ab". Only the sign of the result
    // has a meaning.
    return QString::compare(trimRight(a), trimRight(b), Qt::CaseInsensitive);
}

} // namespace canteen::db
