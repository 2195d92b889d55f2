#pragma once

// Rows for any template: one field per column, typed after the column's
// format, with values a reader can recognise in the output.

#include <QDateTime>
#include <memory>

#include "platform/db/dataset.h"
#include "platform/report/report.h"

namespace canteen::report::testing {

inline db::FieldType fieldTypeFor(const Column& c)
{
    const int places = numberFormatDecimals(c.format);
    if (places > 0)
        return db::FieldType::Decimal;
    if (places == 0)
        return db::FieldType::Integer;
    if (c.format.contains(u'y'))
        return db::FieldType::DateTime;
    if (!c.valueMap.isEmpty() || !c.blankUnless.isEmpty())
        return db::FieldType::Integer;
    return db::FieldType::Text;
}

// `rows` rows over the template's columns (plus the fields named by
// blankUnless). Text cells read "<field>-<row>", numbers count up.
inline std::unique_ptr<db::Dataset> sampleDataset(const Template& t, int rows)
{
    QVector<db::Field> fields;
    auto add = [&](const QString& name, db::FieldType type) {
        for (const db::Field& f : fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return;
        db::Field f;
        f.name = name;
        f.type = type;
        if (type == db::FieldType::Decimal) {
            f.precision = 18;
            f.scale = 2;
        }
        fields.push_back(f);
    };
    for (const Column& c : t.columns)
        add(c.field, fieldTypeFor(c));
    for (const Column& c : t.columns)
        if (!c.blankUnless.isEmpty())
            add(c.blankUnless, db::FieldType::Integer);
    auto ds = std::make_unique<db::Dataset>(fields);
    const QDateTime base(QDate(2026, 1, 5), QTime(11, 30));
    for (int r = 0; r < rows; ++r) {
        QVector<db::Value> row;
        for (const db::Field& f : fields) {
            switch (f.type) {
            case db::FieldType::Decimal: row.push_back(db::Decimal(100 * (r + 1) + 25, 2)); break;
            case db::FieldType::Integer: row.push_back(db::Value(r % 2)); break;
            case db::FieldType::DateTime: row.push_back(db::Value(base.addDays(r))); break;
            default: row.push_back(db::Value(QStringLiteral("%1-%2").arg(f.name).arg(r + 1)));
            }
        }
        ds->appendRow(row);
    }
    return ds;
}

} // namespace canteen::report::testing
