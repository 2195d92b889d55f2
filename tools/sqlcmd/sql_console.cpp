#include "tools/sqlcmd/sql_console.h"

namespace canteen::tools {

QList<Batch> splitScript(const QString& script)
{
    QList<Batch> out;
    const QStringList lines = script.split(QLatin1Char('\n'));
    QStringList current;
    int start = 1;
    const auto flush = [&](int nextStart) {
        const QString text = current.join(QLatin1Char('\n'));
        if (!text.trimmed().isEmpty())
            out.push_back({text, start});
        current.clear();
        start = nextStart;
    };
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0)
            flush(i + 2);
        else
            current << line;
    }
    flush(lines.size() + 1);
    return out;
}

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
    for (const Batch& b : splitScript(script)) {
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
