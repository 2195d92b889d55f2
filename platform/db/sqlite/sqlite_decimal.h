#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <sqlite3.h>

#include "platform/db/value.h"

namespace canteen::db::sqlitedec {

// How an exact decimal is held in SQLite. Up to 15 significant digits it is
// the double nearest it: reading that double back through 15 significant
// digits gives the decimal again, so the value is exact, and SQLite
// compares, sorts and indexes such values natively. A decimal of more
// digits (numeric up to 38, money beyond 11 whole digits) is a BLOB of 17
// bytes: the scale of its shortest form plus 128, then the 128-bit units,
// most significant byte first. Both forms are canonical (one value, one
// form), so equal values are equal to SQLite too.
constexpr int kBlobSize = 17;

// The units of a double that lies on the grid of `scale` places within a
// rounding error, below 10^15 of them (what its 15 digits read too): the
// stored decimals of a column, read without text. nullopt otherwise.
inline std::optional<std::int64_t> gridUnits(double d, int scale)
{
    static constexpr double kPowers[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (scale < 0 || scale > 22)
        return std::nullopt;
    const double x = d * kPowers[scale];
    const double r = std::nearbyint(x);
    if (!(std::fabs(x) < 1e15) || std::fabs(x - r) > std::fabs(x) * 0x1p-51)
        return std::nullopt;
    return static_cast<std::int64_t>(r);
}

// Whether the decimal is held as a double.
bool narrow(const Decimal& d);

// The decimal a value holds: an integer, a double read through 15
// significant digits (a float converts so too), a BLOB of the form above,
// or a number's text. nullopt for NULL; *bad is set for anything else.
// `hint`: the scale the value is likely on, to read a double without text.
std::optional<Decimal> read(sqlite3_value* v, int hint, bool* bad = nullptr);
std::optional<Decimal> readColumn(sqlite3_stmt* st, int i, int hint);
// A double read through its 15 significant digits.
Decimal fromDouble(double d, int hint);

void result(sqlite3_context* ctx, const Decimal& d);
int bind(sqlite3_stmt* st, int index, const Decimal& d);

} // namespace canteen::db::sqlitedec
