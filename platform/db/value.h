#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/db/export.h"
#include "platform/text/datetime_text.h"

namespace canteen::db {

// 128-bit integer: the units of a decimal of up to 38 digits.
__extension__ typedef __int128 Int128;

// Exact decimal number: units × 10^-scale, the units 128-bit so that
// numeric's 38 digits fit. Money is kept with its places and never passes
// through binary floating point on the way to a sum.
class CANTEEN_DB_API Decimal {
public:
    // 10^38: numeric(38,s) holds units below it.
    static Int128 maxUnits();
    static Int128 pow10(int n); // 0 <= n <= 38

    Decimal() = default;
    Decimal(std::int64_t units, int scale) : scale_(scale) { setUnits(units); }
    static Decimal fromUnits(Int128 units, int scale)
    {
        Decimal d;
        d.setUnits(units);
        d.scale_ = scale;
        return d;
    }
    static Decimal fromInt(std::int64_t v) { return Decimal(v, 0); }
    // Rounds half away from zero to `scale` places (as numeric(p,s) does),
    // reading the double through its 15 significant digits.
    static Decimal fromDouble(double v, int scale);
    // Parses "-12.345", "12", ".5", "1e3" up to 38 digits (more places are
    // rounded away); nullopt for anything else.
    static std::optional<Decimal> parse(const QString& text);
    static std::optional<Decimal> parse(const char* s, int n);

    // The units as 64 bits (amounts of money); wideUnits() when they may not fit.
    std::int64_t units() const { return static_cast<std::int64_t>(lo_); }
    Int128 wideUnits() const
    {
        return static_cast<Int128>((static_cast<unsigned __int128>(static_cast<std::uint64_t>(hi_)) << 64) | lo_);
    }
    int scale() const { return scale_; }
    bool isZero() const { return lo_ == 0 && hi_ == 0; }
    bool isNegative() const { return hi_ < 0; }
    // Digits in the units (1 for zero).
    int digits() const;
    // Rounded half away from zero, or padded, to `scale` places; nullopt
    // when the padded units pass 10^38.
    std::optional<Decimal> rescaledChecked(int scale) const;
    Decimal rescaled(int scale) const;
    // Cut toward zero to `scale` places.
    Decimal truncated(int scale) const;
    // Trailing zeros of the places dropped (the scale may go below 0).
    Decimal normalised() const;
    double toDouble() const;
    // Digits with exactly scale() places: "12.30", "-0.05", "7".
    QString toString() const;
    std::string toStdString() const;

    // Exact + - (nullopt beyond 10^38 units at the larger scale).
    static std::optional<Decimal> add(const Decimal& a, const Decimal& b);
    // The exact product rounded half away from zero to `scale` places;
    // nullopt when it does not fit 38 digits there.
    static std::optional<Decimal> multiply(const Decimal& a, const Decimal& b, int scale);
    // The quotient cut toward zero at `scale` places; nullopt when it does
    // not fit 38 digits there. b must not be zero.
    static std::optional<Decimal> divide(const Decimal& a, const Decimal& b, int scale);
    // a - b × trunc(a / b), at the larger scale. b must not be zero.
    static std::optional<Decimal> remainder(const Decimal& a, const Decimal& b);

    Decimal operator+(const Decimal& o) const;
    Decimal operator-(const Decimal& o) const;
    Decimal operator-() const { return fromUnits(-wideUnits(), scale_); }
    bool operator==(const Decimal& o) const;
    std::strong_ordering operator<=>(const Decimal& o) const;

private:
    // two 64-bit halves: a cell of a dataset stays as small as its text
    void setUnits(Int128 u)
    {
        lo_ = static_cast<std::uint64_t>(u);
        hi_ = static_cast<std::int64_t>(u >> 64);
    }
    std::uint64_t lo_ = 0;
    std::int64_t hi_ = 0;
    int scale_ = 0;
};

enum class ValueType { Null, Integer, Decimal, Double, Text, DateTime, Bytes };

// One cell: null, integer, exact decimal, floating point, text, date and
// time (local, millisecond precision), or bytes. Conversions follow what the
// windows expect of a dataset field: a null reads as 0, "" or an invalid time.
class CANTEEN_DB_API Value {
public:
    Value() = default;
    Value(std::int64_t v) : data_(v) {}
    Value(int v) : data_(static_cast<std::int64_t>(v)) {}
    Value(bool v) : data_(static_cast<std::int64_t>(v ? 1 : 0)) {}
    Value(Decimal v) : data_(v) {}
    Value(double v) : data_(v) {}
    Value(QString v) : data_(std::move(v)) {}
    Value(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    Value(QDateTime v) : data_(std::move(v)) {}
    Value(QByteArray v) : data_(std::move(v)) {}

    ValueType type() const { return static_cast<ValueType>(data_.index()); }
    bool isNull() const { return data_.index() == 0; }

    std::int64_t toInt(bool* ok = nullptr) const;
    Decimal toDecimal(int scale = 2, bool* ok = nullptr) const;
    double toDouble(bool* ok = nullptr) const;
    bool toBool() const { return toInt() != 0; }
    // Display text: integers plain, decimals with their scale, datetimes as
    // "yyyy-MM-dd HH:mm:ss.zzz", bytes as hex, null as "".
    QString toString() const;
    QDateTime toDateTime(bool* ok = nullptr) const;
    QByteArray toBytes() const;

    // Total order for sorting: nulls first, numbers by value, texts without
    // regard to case and trailing blanks, datetimes by time.
    int compare(const Value& other) const;
    // Same as compare() == 0, except that null equals only null.
    bool operator==(const Value& other) const;

private:
    std::variant<std::monostate, std::int64_t, Decimal, double, QString, QDateTime, QByteArray> data_;
};

// The date and time texts the database stores and reads (platform/text).
using text::formatStorageDateTime;
using text::parseDateTimeText;

// Text comparison of the database's case-insensitive collation: case and
// trailing blanks do not count.
CANTEEN_DB_API int compareTextCI(const QString& a, const QString& b);

} // namespace canteen::db
