#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <variant>

#include "platform/db/export.h"
#include "platform/text/datetime_text.h"

namespace canteen::db {

// Exact decimal number: units × 10^-scale. Money is kept with scale 2 and
// never passes through binary floating point on the way to a sum.
class CANTEEN_DB_API Decimal {
public:
    Decimal() = default;
    Decimal(std::int64_t units, int scale) : units_(units), scale_(scale) {}
    static Decimal fromInt(std::int64_t v) { return Decimal(v, 0); }
    // Rounds half away from zero to `scale` places (as numeric(p,s) does).
    static Decimal fromDouble(double v, int scale);
    // Parses "-12.345", "12", ".5"; nullopt for anything else.
    static std::optional<Decimal> parse(const QString& text);

    std::int64_t units() const { return units_; }
    int scale() const { return scale_; }
    // Rounded half away from zero, or padded, to `scale` places.
    Decimal rescaled(int scale) const;
    double toDouble() const;
    // Digits with exactly scale() places: "12.30", "-0.05", "7".
    QString toString() const;

    Decimal operator+(const Decimal& o) const;
    Decimal operator-(const Decimal& o) const;
    Decimal operator-() const { return Decimal(-units_, scale_); }
    bool operator==(const Decimal& o) const;
    std::strong_ordering operator<=>(const Decimal& o) const;

private:
    std::int64_t units_ = 0;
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
