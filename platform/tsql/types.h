#pragma once

#include <QString>

#include "platform/tsql/export.h"

namespace canteen::tsql {

// SQL Server data types as far as the translator needs them.
enum class TypeKind { Unknown, Null, Text, Bit, Int, BigInt, Money, Decimal, Float, DateTime, Bytes };

struct CANTEEN_TSQL_API SqlType {
    TypeKind kind = TypeKind::Unknown;
    int size = 0;      // text: characters (bytes for varchar), 0 = unbounded
    int precision = 0; // decimal
    int scale = 0;     // decimal, money
    bool unicode = false;
    bool fixed = false; // char/nchar

    static SqlType of(TypeKind k)
    {
        SqlType t;
        t.kind = k;
        return t;
    }
    static SqlType text(int n = 0)
    {
        SqlType t;
        t.kind = TypeKind::Text;
        t.size = n;
        return t;
    }
    static SqlType decimal(int p, int s)
    {
        SqlType t;
        t.kind = TypeKind::Decimal;
        t.precision = p;
        t.scale = s;
        return t;
    }

    bool isNumeric() const
    {
        return kind == TypeKind::Bit || kind == TypeKind::Int || kind == TypeKind::BigInt || kind == TypeKind::Money ||
               kind == TypeKind::Decimal || kind == TypeKind::Float;
    }
    bool isExactNumeric() const { return isNumeric() && kind != TypeKind::Float; }
    bool isInteger() const { return kind == TypeKind::Bit || kind == TypeKind::Int || kind == TypeKind::BigInt; }
    bool isText() const { return kind == TypeKind::Text; }
    bool isDecimal() const { return kind == TypeKind::Decimal || kind == TypeKind::Money; }
    bool known() const { return kind != TypeKind::Unknown && kind != TypeKind::Null; }
    // The longest text of a type that is not max: 8,000 bytes, 4,000
    // Unicode characters; a longer result of + or REPLICATE is cut there.
    int page() const { return unicode ? 4000 : 8000; }

    // Declared form, as SQL Server writes it: "varchar(10)", "numeric(18,2)".
    QString toString() const;
    // Parses a declared form back; Unknown when it is none.
    static SqlType parse(const QString& text);
    // The declared type of the SQLite column that stores values of this type.
    QString storageDecl() const;
};

// Data type precedence: the higher wins an implicit conversion.
CANTEEN_TSQL_API int precedence(TypeKind k);
// Result type of an operation between two types by precedence.
CANTEEN_TSQL_API SqlType dominant(const SqlType& a, const SqlType& b);

// The type two values of one result share (CASE branches, COALESCE
// arguments, UNION columns): the one of higher precedence, except that
// exact numbers of which one is decimal meet as decimal(p, s) with
// s = max(s1, s2), p = s + max(p1 - s1, p2 - s2) (an int counting as
// decimal(10,0), money as decimal(19,4)), at most 38 digits, the scale
// giving way to the integral part.
CANTEEN_TSQL_API SqlType commonType(const SqlType& a, const SqlType& b);

// Result type of `a op b` (op one of + - * / %) for exact numeric operands
// of which at least one is decimal or money, by SQL Server's table: money
// with money or an integer stays money (four places); otherwise decimal(p, s) with
// p = max(s1, s2) + max(p1 - s1, p2 - s2) + 1, s = max(s1, s2) for + and -,
// p = p1 + p2 + 1, s = s1 + s2 for *, p = p1 - s1 + s2 + max(6, s1 + p2 + 1),
// s = max(6, s1 + p2 + 1) for /, and precision above 38 brought to 38 by
// giving up scale as SQL Server does.
CANTEEN_TSQL_API SqlType decimalResult(const QString& op, const SqlType& a, const SqlType& b);

} // namespace canteen::tsql
