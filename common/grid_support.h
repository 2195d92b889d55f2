#pragma once

#include <QString>

#include "domain/common/dbhelpers.h"
#include "platform/ui/grid_column.h"
#include "platform/xls/export_steps.h"
#include "platform/xls/xls_writer.h"

namespace canteen::db {
class Dataset;
}
namespace canteen::ui {
class DataGrid;
}

namespace canteen::common {

// A data grid as the layout routines (SaveGridLayout, ApplyGridLayout) see it:
// its columns in model order with field, title, width and visibility.
class DataGridLayout final : public domain::GridLayoutTarget {
public:
    explicit DataGridLayout(ui::DataGrid& grid) : grid_(grid) {}
    QVector<domain::GridColumnInfo> layoutColumns() const override;
    void setColumnLayout(int column, int width, bool visible) override;

private:
    ui::DataGrid& grid_;
};

// A money column of the ledger grids: cells and footer "0.00", the footer
// the exact sum of every row when `summed`.
ui::GridColumn MoneyColumn(const QString& field, const QString& title, int width, bool summed);

// "按[…]查询" of the report windows: the field query for the grid's current
// column (its current cell's text proposed, the box " 查询选项 "), then the
// dataset filtered by the condition chosen. False when there was nothing to
// ask (no open dataset, no current column) or the query was cancelled; a
// condition the dataset refuses throws its DbError.
bool FilterByCurrentColumn(const ui::DataGrid& grid, db::Dataset& ds);

// The names of the 28 meal slots for the `bc` column (1 to 28).
ui::ValueNames MealSlotValueNames();

// The grid's visible columns in display order and all its rows, as a
// workbook table: numbers and times as cells of their kind with the
// column's format, named and looked-up values as the text the grid shows,
// the footer's texts as the closing row.
xls::Table GridExcelTable(const ui::DataGrid& grid);

// The export steps of the report windows for a grid: proposed name (base
// name + today's date), save dialog, ".xls" completion, the replace
// question, all rows written. Dialogs through the Prompter in force.
xls::ExportResult ExportGridToExcel(const ui::DataGrid& grid, const QString& baseName);

} // namespace canteen::common
