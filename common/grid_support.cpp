#include "common/grid_support.h"

#include <QHeaderView>

#include "common/dialogs.h"
#include "domain/ledger/meal_slots.h"
#include "platform/db/dataset.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"

namespace canteen::common {

using namespace canteen::domain;

ui::GridColumn MoneyColumn(const QString& field, const QString& title, int width, bool summed)
{
    ui::GridColumn c(field, title, width);
    c.withFormat(QStringLiteral("0.00"));
    if (summed)
        c.withFooter(ui::Footer::sum(QStringLiteral("0.00")));
    return c;
}

ui::ValueNames MealSlotValueNames()
{
    ui::ValueNames names;
    for (int bc = 1; bc <= kMealSlotCount; ++bc)
        names.add(db::Value(bc), MealSlotName(bc));
    return names;
}

QVector<GridColumnInfo> DataGridLayout::layoutColumns() const
{
    QVector<GridColumnInfo> out;
    for (const auto& c : grid_.columns())
        out.push_back({c.field, c.title, c.width, c.visible});
    return out;
}

void DataGridLayout::setColumnLayout(int column, int width, bool visible)
{
    const QString field = grid_.columns().value(column).field;
    grid_.setColumnWidth(field, width);
    grid_.setColumnVisible(field, visible);
}

namespace {

xls::ColumnKind kindOf(const ui::GridColumn& column, const db::Dataset* ds)
{
    if (column.isLookup() || !column.names.isEmpty() || !ds)
        return xls::ColumnKind::Text;
    const int f = ds->fieldIndex(column.field);
    if (f < 0)
        return xls::ColumnKind::Text;
    switch (ds->field(f).type) {
    case db::FieldType::Integer: return column.displayFormat.isEmpty() ? xls::ColumnKind::Integer : xls::ColumnKind::Number;
    case db::FieldType::Decimal:
    case db::FieldType::Double: return xls::ColumnKind::Number;
    case db::FieldType::DateTime: return xls::ColumnKind::DateTime;
    default: return xls::ColumnKind::Text;
    }
}

} // namespace

xls::Table GridExcelTable(const ui::DataGrid& grid)
{
    xls::Table table;
    const db::Dataset* ds = grid.dataset();
    const auto& columns = grid.columns();
    QVector<int> logical;    // model column of each written column
    QVector<int> fieldIndex; // dataset field, -1 for shown text
    for (int v = 0; v < columns.size(); ++v) {
        const int l = grid.horizontalHeader()->logicalIndex(v);
        const auto& c = columns.value(l);
        if (l < 0 || !c.visible)
            continue;
        xls::Column col;
        col.title = c.title;
        col.kind = kindOf(c, ds);
        col.format = c.displayFormat;
        col.width = c.width / 7.0;
        logical << l;
        fieldIndex << (col.kind == xls::ColumnKind::Text || !ds ? -1 : ds->fieldIndex(c.field));
        table.columns << col;
    }
    table.rowCount = ds ? ds->recordCount() : 0;
    table.value = [&grid, ds, logical, fieldIndex](int row, int column) -> db::Value {
        if (fieldIndex[column] >= 0)
            return ds->valueAt(row, fieldIndex[column]);
        return db::Value(grid.cellText(row, logical[column]));
    };
    if (grid.isFooterVisible()) {
        bool any = false;
        QVector<db::Value> footer;
        for (int i = 0; i < logical.size(); ++i) {
            const QString t = grid.footerText(logical[i]);
            any = any || !t.isEmpty();
            // Sums of number columns stay numbers in the workbook.
            const auto number = table.columns[i].kind == xls::ColumnKind::Text ? std::nullopt : db::Decimal::parse(t);
            footer << (t.isEmpty() ? db::Value() : number ? db::Value(*number) : db::Value(t));
        }
        if (any)
            table.footer = footer;
    }
    return table;
}

xls::ExportResult ExportGridToExcel(const ui::DataGrid& grid, const QString& baseName)
{
    xls::PrompterExportDialogs<ui::Prompter> dialogs(ui::Prompter::current());
    return xls::exportTable(dialogs, baseName, GridExcelTable(grid));
}

bool FilterByCurrentColumn(const ui::DataGrid& grid, db::Dataset& ds)
{
    const int column = grid.currentColumnIndex();
    if (!ds.isOpen() || column < 0)
        return false;
    const ui::GridColumn& c = grid.gridColumn(column);
    const int row = grid.currentRow();
    QString comparison;
    QString value;
    if (!AskFieldQuery(c.title, row >= 0 ? grid.cellText(row, column) : QString(), QStringLiteral(" 查询选项 "), comparison,
                       value))
        return false;
    ds.setFilter(domain::BuildCondition(c.field, comparison, value, false));
    return true;
}

} // namespace canteen::common
