/*
 * Converts decimals between SQLite's values and Decimal. On the way out, narrow picks the form:
 * result and bind both store a double where it returns true and a 17-byte BLOB otherwise, so a
 * computed value and a bound one match. On the way in, read dispatches on the storage class and
 * sends doubles through fromDouble. The hint only steers the scale of what is read, not its value.
 */
#include "platform/db/sqlite/sqlite_decimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace canteen::db::sqlitedec {

namespace {

constexpr double kPow10[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

void encode(const Decimal& n, unsigned char* out)
{
    out[0] = static_cast<unsigned char>(n.scale() + 128);
    // Unsigned, so that a negative value's two's complement bits shift out byte by byte; decode
    // casts them back to the signed type.
    auto u = static_cast<unsigned __int128>(n.wideUnits());
    for (int i = 16; i >= 1; --i, u >>= 8)
        out[i] = static_cast<unsigned char>(u & 0xff);
}

std::optional<Decimal> decode(const void* p, int n)
{
    if (n != kBlobSize)
        return std::nullopt;
    const auto* b = static_cast<const unsigned char*>(p);
    unsigned __int128 u = 0;
    for (int i = 1; i <= 16; ++i)
        u = (u << 8) | b[i];
    return Decimal::fromUnits(static_cast<Int128>(u), static_cast<int>(b[0]) - 128);
}

// Scale at least `hint` where that is exact: the places the value's type has.
Decimal atHint(const Decimal& d, int hint)
{
    // Only ever widens: 12.5 with hint 4 becomes 125000 units at scale 4, while a value that would
    // overflow there keeps its own scale.
    if (hint > d.scale()) {
        if (auto r = d.rescaledChecked(hint))
            return *r;
    }
    return d;
}

} // namespace

bool narrow(const Decimal& d)
{
    // the usual case without 128-bit division: 15 digits at most as they are
    constexpr std::int64_t k15 = 1000000000000000LL;
    const Int128 u = d.wideUnits();
    if (u < k15 && u > -k15)
        return d.scale() >= -22 && d.scale() <= 38;
    // Trailing zeros may hide a short value: 12345678901234.5000 has 18 digits of units but
    // normalises to 15, so it is held as a double.
    const Decimal n = d.normalised();
    const Int128 m = n.wideUnits();
    return (m < 0 ? -m : m) < k15 && n.scale() >= -22 && n.scale() <= 38;
}

Decimal fromDouble(double d, int hint)
{
    if (!std::isfinite(d))
        return Decimal(0, std::max(hint, 0));
    if (const auto u = gridUnits(d, hint))
        return Decimal(*u, hint);
    // Estimates the units at the hint's scale: 123456789012.3456 at hint 4 gives about 1.2e15, so
    // 15 digits fail to read back and 16 are used.
    const double units = std::fabs(d) * (hint >= 0 && hint <= 22 ? kPow10[hint] : std::pow(10.0, hint));
    // 15 significant digits; where the hint's places need more, the
    // shortest text that reads back as the same double (a value stored as
    // a double by an older version with 16 or 17 digits reads as it did)
    char buf[40];
    int n = 0;
    for (int digits = 15; digits <= 17; ++digits) {
        n = std::snprintf(buf, sizeof buf, "%.*e", digits - 1, d);
        if (units < 1e15 || std::strtod(buf, nullptr) == d)
            break;
    }
    const auto p = Decimal::parse(buf, n);
    return p ? atHint(p->normalised(), hint) : Decimal(0, std::max(hint, 0));
}

std::optional<Decimal> read(sqlite3_value* v, int hint, bool* bad)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return atHint(Decimal(sqlite3_value_int64(v), 0), hint);
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        // Must precede fromDouble, which turns an infinity into zero instead of reporting it.
        if (!std::isfinite(d))
            break;
        return fromDouble(d, hint);
    }
    case SQLITE_BLOB: {
        if (auto d = decode(sqlite3_value_blob(v), sqlite3_value_bytes(v)))
            return atHint(*d, hint);
        break;
    }
    default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        if (auto d = Decimal::parse(t, sqlite3_value_bytes(v)))
            return atHint(*d, hint);
        break;
    }
    }
    // NULL returned earlier without setting this, which is how callers tell it from an unreadable
    // value.
    if (bad)
        *bad = true;
    return std::nullopt;
}

std::optional<Decimal> readColumn(sqlite3_stmt* st, int i, int hint)
{
    return read(sqlite3_column_value(st, i), hint);
}

void result(sqlite3_context* ctx, const Decimal& d)
{
    if (narrow(d)) {
        const double v = d.toDouble();
        // Replaces a negative zero with plain zero.
        sqlite3_result_double(ctx, v == 0 ? 0.0 : v);
        return;
    }
    unsigned char b[kBlobSize];
    // Normalised first, so that equal values at different scales give identical bytes.
    encode(d.normalised(), b);
    sqlite3_result_blob(ctx, b, kBlobSize, SQLITE_TRANSIENT);
}

int bind(sqlite3_stmt* st, int index, const Decimal& d)
{
    if (narrow(d))
        return sqlite3_bind_double(st, index, d.toDouble());
    unsigned char b[kBlobSize];
    encode(d.normalised(), b);
    return sqlite3_bind_blob(st, index, b, kBlobSize, SQLITE_TRANSIENT);
}

} // namespace canteen::db::sqlitedec
