#pragma once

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
