#include "platform/xls/cells.h"

#include <algorithm>
#include <cmath>

namespace canteen::xls::cells {

namespace {

// Display width of a text in character cells: wide (CJK) characters count two.
double textWidth(const QString& s)
{
    double w = 0;
    for (QChar c : s) {
        const ushort u = c.unicode();
        w += (u >= 0x1100 &&
              (u <= 0x115F || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
               (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6)))
                 ? 2.0
                 : 1.0;
    }
    return w;
}

const QString kDefaultTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString displayText(const ColumnFormat& format, const db::Value& v)
{
    if (v.type() == db::ValueType::DateTime) {
        const QDateTime t = v.toDateTime();
        return t.isValid() ? t.toString(format.qtFormat.isEmpty() ? kDefaultTimeForm : format.qtFormat) : QString();
    }
    return v.toString();
}

Cell text(QString s)
{
    if (s.size() > kMaxCellChars)
        s.truncate(kMaxCellChars);
    Cell c;
    c.kind = Cell::Kind::Text;
    c.text = std::move(s);
    return c;
}

Cell number(double v, Cell::Style style)
{
    if (!std::isfinite(v))
        return text(QString::number(v));
    Cell c;
    c.kind = Cell::Kind::Number;
    c.style = style;
    c.number = v;
    return c;
}

} // namespace

ColumnFormat columnFormat(const Column& col)
{
    ColumnFormat f;
    switch (col.kind) {
    case ColumnKind::Text: f.qtFormat = col.format; break;
    case ColumnKind::Number: f.code = col.format; break;
    case ColumnKind::Integer: f.code = col.format.isEmpty() ? QStringLiteral("0") : col.format; break;
    case ColumnKind::DateTime:
        f.qtFormat = col.format.isEmpty() ? kDefaultTimeForm : col.format;
        f.code = excelDateFormat(f.qtFormat);
        break;
    }
    if (col.kind == ColumnKind::Number || col.kind == ColumnKind::Integer) {
        const qsizetype dot = f.code.indexOf(QLatin1Char('.'));
        f.decimals = f.code.isEmpty() ? -1 : 0;
        for (qsizetype k = dot + 1; dot >= 0 && k < f.code.size() && f.code.at(k) == QLatin1Char('0'); ++k)
            ++f.decimals;
    }
    return f;
}

QString defaultDateCode()
{
    return excelDateFormat(kDefaultTimeForm);
}

Cell cellOf(const Column& column, const ColumnFormat& format, const db::Value& v)
{
    using db::ValueType;
    const ColumnKind kind = column.kind;
    switch (v.type()) {
    case ValueType::Null: return {};
    case ValueType::Text: {
        const QString s = v.toString();
        if (s.isEmpty())
            return {};
        if (kind == ColumnKind::Number || kind == ColumnKind::Integer) {
            if (const auto d = db::Decimal::parse(s.trimmed()))
                return number(d->toDouble(), Cell::Style::Value);
        } else if (kind == ColumnKind::DateTime) {
            if (const auto t = db::parseDateTimeText(s.trimmed())) {
                if (const auto serial = excelSerial(*t))
                    return number(*serial, Cell::Style::Value);
            }
        }
        return text(s);
    }
    case ValueType::Integer:
    case ValueType::Decimal:
    case ValueType::Double:
        if (kind == ColumnKind::Text)
            return text(v.toString());
        return number(v.toDouble(), kind == ColumnKind::DateTime ? Cell::Style::Plain : Cell::Style::Value);
    case ValueType::DateTime: {
        const QDateTime t = v.toDateTime();
        if (!t.isValid())
            return {};
        const auto serial = excelSerial(t);
        if (kind == ColumnKind::Text || !serial)
            return text(displayText(format, v));
        return number(*serial, kind == ColumnKind::DateTime ? Cell::Style::Value : Cell::Style::Date);
    }
    case ValueType::Bytes:
        if (!v.toBytes().isEmpty())
            return text(v.toString());
        return {};
    }
    return {};
}

double columnWidth(const Table& table, int source, const ColumnFormat& format)
{
    const Column& col = table.columns.at(source);
    if (col.width > 0)
        return col.width;
    const int sample = std::min(table.rowCount, kWidthSampleRows);
    double w = textWidth(col.title);
    for (int r = 0; r < sample; ++r) {
        const db::Value v = table.value(r, source);
        QString t = displayText(format, v);
        if (format.decimals >= 0 && (v.type() == db::ValueType::Double || v.type() == db::ValueType::Decimal))
            t = QString::number(v.toDouble(), 'f', format.decimals);
        w = std::max(w, textWidth(t));
    }
    return std::clamp(w + 2.0, 6.0, 60.0);
}

} // namespace canteen::xls::cells
