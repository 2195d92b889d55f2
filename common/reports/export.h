#pragma once

#include <QString>

namespace canteen::ui {
class DataGrid;
}

namespace canteen::common {

// The export of the ledger windows: the grid with all its rows to an Excel
// file named by the operator (proposed: base name + today's date); a
// failure to write is shown with its message and nothing is written.
// True when the file was written.
bool ExportGridWithMessages(const ui::DataGrid& grid, const QString& baseName);

} // namespace canteen::common
