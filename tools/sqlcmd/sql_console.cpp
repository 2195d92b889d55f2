#include "tools/sqlcmd/sql_console.h"

#include "platform/tsql/script.h"

namespace canteen::tools {

QString formatCell(const db::Value& v, const db::Field& f)
{
    using db::FieldType;
    using db::ValueType;
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (f.type) {
    case FieldType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::Decimal:
        if (v.type() == ValueType::Integer || v.type() == ValueType::Decimal || v.type() == ValueType::Double) {
            const int scale = f.scale > 0 ? f.scale : v.toDecimal(0).scale();
            return v.toDecimal(scale).rescaled(scale).toString();
        }
        break;
    case FieldType::DateTime:
        if (v.type() == ValueType::DateTime)
            return db::formatStorageDateTime(v.toDateTime());
        break;
    default:
        break;
    }
    if (v.type() == ValueType::Bytes)
        return QStringLiteral("0x") + QString::fromLatin1(v.toBytes().toHex().toUpper());
    return v.toString();
}

QString formatResult(const db::Dataset& ds)
{
    QString text;
    QStringList header;
    for (const auto& f : ds.fields())
        header << f.name;
    text += header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    QStringList cells;
    for (int r = 0; r < ds.recordCount(); ++r) {
        cells.clear();
        const auto& row = ds.rowAt(r);
        for (int c = 0; c < ds.fieldCount(); ++c)
            cells << formatCell(row[c], ds.field(c));
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
    return text;
}

bool runScript(db::Connection& connection, const QString& script, const std::function<void(const QString&)>& out,
               const std::function<void(const QString&)>& err)
{
    bool ok = true;
    for (const tsql::ScriptBatch& b : tsql::splitScript(script)) {
        try {
            for (const auto& result : connection.queryAll(b.text))
                out(formatResult(*result));
        } catch (const db::DbError& e) {
            ok = false;
            err(QStringLiteral("Error in the batch starting at line %1: %2\n").arg(b.firstLine).arg(e.message()));
        }
    }
    return ok;
}

} // namespace canteen::tools
