#include "platform/db/odbc/odbc_types.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace canteen::db::odbc {

namespace {

// ODBC SQL type codes (sql.h / sqlext.h) as Qt's driver reports them in
// QSqlField::typeID().
enum : int {
    kSqlChar = 1,
    kSqlNumeric = 2,
    kSqlDecimal = 3,
    kSqlInteger = 4,
    kSqlSmallInt = 5,
    kSqlFloat = 6,
    kSqlReal = 7,
    kSqlDouble = 8,
    kSqlDateTime = 9,
    kSqlTime = 10,
    kSqlTimestamp = 11,
    kSqlVarChar = 12,
    kSqlTypeDate = 91,
    kSqlTypeTime = 92,
    kSqlTypeTimestamp = 93,
    kSqlBit = -7,
    kSqlTinyInt = -6,
    kSqlBigInt = -5,
    kSqlLongVarBinary = -4,
    kSqlVarBinary = -3,
    kSqlBinary = -2,
    kSqlSsTime2 = -154,
    kSqlSsTimestampOffset = -155,
};

} // namespace

static FieldType typeOf(const QSqlField& f)
{
    switch (f.typeID()) {
    case kSqlNumeric:
    case kSqlDecimal: return FieldType::Decimal;
    case kSqlBit: return FieldType::Bool;
    case kSqlTinyInt:
    case kSqlSmallInt:
    case kSqlInteger:
    case kSqlBigInt: return FieldType::Integer;
    case kSqlFloat:
    case kSqlReal:
    case kSqlDouble: return FieldType::Double;
    case kSqlDateTime:
    case kSqlTime:
    case kSqlTimestamp:
    case kSqlTypeDate:
    case kSqlTypeTime:
    case kSqlTypeTimestamp:
    case kSqlSsTime2:
    case kSqlSsTimestampOffset: return FieldType::DateTime;
    case kSqlBinary:
    case kSqlVarBinary:
    case kSqlLongVarBinary: return FieldType::Bytes;
    default: break;
    }
    switch (f.metaType().id()) {
    case QMetaType::Bool: return FieldType::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar: return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return FieldType::Double;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: return FieldType::DateTime;
    case QMetaType::QByteArray: return FieldType::Bytes;
    default: return FieldType::Text;
    }
}

// Some drivers hand back names padded with NUL characters.
static QString cleanName(QString s)
{
    const int nul = s.indexOf(QChar(0));
    if (nul >= 0)
        s.truncate(nul);
    return s.trimmed();
}

Field fieldOf(const QSqlField& f)
{
    Field out;
    out.name = cleanName(f.name());
    out.type = typeOf(f);
    if (out.type == FieldType::Decimal) {
        out.precision = f.length() > 0 ? f.length() : 0;
        out.scale = f.precision() > 0 ? f.precision() : 0;
    } else if (out.type == FieldType::Text) {
        out.size = f.length() > 0 && f.length() < (1 << 30) ? f.length() : 0;
    }
    out.baseTable = cleanName(f.tableName());
    if (!out.baseTable.isEmpty())
        out.baseColumn = out.name;
    out.autoIncrement = f.isAutoValue();
    return out;
}

Value valueOf(const QVariant& v, const Field& f)
{
    if (!v.isValid() || v.isNull())
        return Value();
    switch (f.type) {
    case FieldType::Decimal: {
        // Asked for as text (high precision), so no binary rounding on the way.
        auto d = Decimal::parse(v.toString());
        if (!d)
            return Value(v.toDouble());
        return Value(f.scale > 0 && d->scale() != f.scale ? d->rescaled(f.scale) : *d);
    }
    case FieldType::Bool:
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed().toLower();
            return Value(t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("-1"));
        }
        return Value(v.toBool());
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (ok)
            return Value(std::int64_t(n));
        return Value(v.toString());
    }
    case FieldType::Double: return Value(v.toDouble());
    case FieldType::DateTime:
        switch (v.typeId()) {
        case QMetaType::QDateTime: return Value(v.toDateTime());
        case QMetaType::QDate: return Value(QDateTime(v.toDate(), QTime(0, 0)));
        case QMetaType::QTime: return Value(QDateTime(QDate(1900, 1, 1), v.toTime()));
        default: {
            const auto t = parseDateTimeText(v.toString());
            return t ? Value(*t) : Value(v.toString());
        }
        }
    case FieldType::Bytes: return Value(v.toByteArray());
    case FieldType::Text: break;
    }
    return Value(v.toString());
}

QVariant parameterOf(const Value& v)
{
    switch (v.type()) {
    case ValueType::Null: return QVariant(QMetaType::fromType<QString>());
    case ValueType::Integer: return QVariant(qlonglong(v.toInt()));
    case ValueType::Decimal:
        // Exact: the server converts the text to its numeric type.
        return QVariant(v.toDecimal().toString());
    case ValueType::Double: return QVariant(v.toDouble());
    case ValueType::Text: return QVariant(v.toString());
    case ValueType::DateTime: return QVariant(v.toDateTime());
    case ValueType::Bytes: return QVariant(v.toBytes());
    }
    return QVariant();
}

} // namespace canteen::db::odbc
