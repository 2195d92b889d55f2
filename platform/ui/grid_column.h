#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QVector>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "platform/db/dataset.h"
#include "platform/db/value.h"
#include "platform/ui/export.h"

namespace canteen::ui {

// What a column's footer cell shows.
enum class FooterKind { None, Text, Sum, Count };

struct CANTEEN_UI_API Footer {
    FooterKind kind = FooterKind::None;
    QString text;            // Text: the fixed text
    QColor color;            // invalid: the grid's text colour
    Qt::Alignment alignment; // 0: the column's cell alignment
    QString format;          // Sum: empty = the column's display format
    // Sum: rows whose `skipField` holds the text `skipText` (a total row
    // among the rows, which would count everything twice) are not added.
    QString skipField;
    QString skipText;

    static Footer none() { return {}; }
    static Footer fixed(const QString& text, QColor color = QColor(), Qt::Alignment alignment = {})
    {
        return {FooterKind::Text, text, color, alignment, QString()};
    }
    static Footer sum(const QString& format = QString(), Qt::Alignment alignment = {})
    {
        return {FooterKind::Sum, QString(), QColor(), alignment, format};
    }
    static Footer count(Qt::Alignment alignment = {}) { return {FooterKind::Count, QString(), QColor(), alignment, QString()}; }
    Footer& skippingRowsWith(const QString& field, const QString& text)
    {
        skipField = field;
        skipText = text;
        return *this;
    }
};

// Value-to-name map of a column (0 → "未圈存"). Keys match by value: 1, 1.00
// and "1" are the same key; texts match without regard to case and trailing blanks.
class CANTEEN_UI_API ValueNames {
public:
    ValueNames() = default;
    ValueNames(std::initializer_list<std::pair<db::Value, QString>> pairs);
    void add(const db::Value& key, const QString& name);
    // The name of the value, or nullptr when it has none.
    const QString* find(const db::Value& value) const;
    bool isEmpty() const { return names_.isEmpty(); }
    int size() const { return static_cast<int>(names_.size()); }

private:
    QHash<QString, QString> names_;
};

// Canonical text of a value used as a map key (see ValueNames).
CANTEEN_UI_API QString valueKey(const db::Value& value);

// One grid column.
struct CANTEEN_UI_API GridColumn {
    QString field; // dataset field; for a lookup column its own name
    QString title;
    int width = 80;
    bool visible = true;
    Qt::Alignment alignment; // 0: numbers right, everything else left
    Qt::Alignment titleAlignment = Qt::AlignCenter;
    // "0.00", "0", "#,##0.00" for numbers; "yyyy-MM-dd", "yyyy-MM-dd HH:mm",
    // "yyyy年MM月" for dates and times; empty: the value's own text.
    QString displayFormat;
    ValueNames names;     // shown instead of the value when it has a name
    bool sortable = true; // has a title button that sorts

    // Lookup column: the value of `keyField` (a field of the grid's dataset)
    // looked up in `lookupDataset` (`lookupKeyField` → `lookupResultField`)
    // or, without a dataset, in `lookupMap` (keys as valueKey()).
    QString keyField;
    const db::Dataset* lookupDataset = nullptr;
    QString lookupKeyField;
    QString lookupResultField;
    QHash<QString, QString> lookupMap;

    Footer footer;

    GridColumn() = default;
    GridColumn(QString fieldName, QString titleText, int widthPx = 80)
        : field(std::move(fieldName)), title(std::move(titleText)), width(widthPx)
    {}

    bool isLookup() const { return !keyField.isEmpty(); }

    // Chainable setters for column tables.
    GridColumn& withFormat(const QString& f)
    {
        displayFormat = f;
        return *this;
    }
    GridColumn& withAlignment(Qt::Alignment a)
    {
        alignment = a;
        return *this;
    }
    GridColumn& withTitleAlignment(Qt::Alignment a)
    {
        titleAlignment = a;
        return *this;
    }
    GridColumn& withNames(ValueNames n)
    {
        names = std::move(n);
        return *this;
    }
    GridColumn& withFooter(Footer f)
    {
        footer = std::move(f);
        return *this;
    }
    GridColumn& hidden()
    {
        visible = false;
        return *this;
    }
    GridColumn& noTitleButton()
    {
        sortable = false;
        return *this;
    }
    GridColumn& lookupIn(const QString& key, const db::Dataset& ds, const QString& dsKey, const QString& dsResult)
    {
        keyField = key;
        lookupDataset = &ds;
        lookupKeyField = dsKey;
        lookupResultField = dsResult;
        return *this;
    }
    GridColumn& lookupIn(const QString& key, QHash<QString, QString> map)
    {
        keyField = key;
        lookupMap = std::move(map);
        return *this;
    }
};

// Display text of a value under a format (see GridColumn::displayFormat).
// `type` is the field's declared type; it decides how an unformatted value
// reads (dates without a time part as "yyyy-MM-dd", bits as "True"/"False").
CANTEEN_UI_API QString formatValue(const db::Value& value, const QString& format, db::FieldType type = db::FieldType::Text);
// A decimal under a number format ("0.00", "#,##0.0#", "0"); the plain
// digits when the format is empty.
CANTEEN_UI_API QString formatDecimal(const db::Decimal& value, const QString& format);
// Digits of a decimal without trailing fractional zeros: "12.30" → "12.3", "7.00" → "7".
CANTEEN_UI_API QString plainDigits(const db::Decimal& value);
// True when the format is a date/time format rather than a number format.
CANTEEN_UI_API bool isDateTimeFormat(const QString& format);
// True when the value equals zero as the grids compare it with the text "0":
// numbers equal to 0 and the text "0"; null, other texts and times never.
CANTEEN_UI_API bool isZeroValue(const db::Value& value);

// What the cell-drawing hook may change.
struct CellStyle {
    int row = 0;
    int column = 0;
    const GridColumn* gridColumn = nullptr;
    db::Value value;   // the field's value (for a lookup column: the looked-up text)
    QString text;      // the text to show
    QColor foreground; // invalid: the grid's colour
    QColor background; // invalid: the grid's colour
    Qt::Alignment alignment;
    bool bold = false;
};
using CellHook = std::function<void(CellStyle&)>;

// A hook that draws cells whose value is zero (isZeroValue) empty, except in
// the listed fields (compared without regard to case).
CANTEEN_UI_API CellHook zeroCellsEmpty(const QStringList& exceptFields = {});

} // namespace canteen::ui
