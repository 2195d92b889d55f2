#pragma once

#include <QTableView>
#include <QVector>
#include <functional>
#include <optional>

#include "platform/db/dataset.h"
#include "platform/ui/data_grid_model.h"
#include "platform/ui/export.h"
#include "platform/ui/grid_column.h"

namespace canteen::ui {

class GridFooter;
class GridFindDialog;

// Sort marker of a column title: none, down (ascending) or up (descending).
enum class SortMarker { None, Down, Up };

// How the find searches a cell's text.
enum class FindMatch { Anywhere, WholeField, FromStart };

struct FindOptions {
    QString text;
    QString field; // empty: all visible columns
    FindMatch match = FindMatch::Anywhere;
    bool caseSensitive = false;
    bool forward = true;
};

struct CellPos {
    int row = -1;
    int column = -1;
    bool isValid() const { return row >= 0 && column >= 0; }
    bool operator==(const CellPos&) const = default;
};

// One column of the saved layout: what the layout tables keep.
struct ColumnLayout {
    QString field;
    QString title;
    int width = 0;
    bool visible = true;
    bool operator==(const ColumnLayout&) const = default;
};

// A read-only data grid over a Dataset: columns with titles, formats, name
// maps and lookups; a footer row under the rows with fixed texts and sums;
// title buttons that sort; a cell-drawing hook; a find dialog (Ctrl+F, F3).
// The grid's current row follows the dataset's and moves it.
class CANTEEN_UI_API DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // --- content -----------------------------------------------------------
    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const;
    DataGridModel* gridModel() const { return model_; }
    // Re-reads the dataset (rows appended in batch mode, fields changed).
    void refresh();

    void setColumns(QVector<GridColumn> columns);
    void addColumn(GridColumn column);
    const QVector<GridColumn>& columns() const;
    const GridColumn& gridColumn(int index) const;
    int columnCount() const;
    // First column with this field, without regard to case; -1 when none.
    int columnIndex(const QString& field) const;
    void updateColumn(const QString& field, const std::function<void(GridColumn&)>& change);
    // One column per dataset field, the field name as title.
    void setColumnsFromFields(int width = 80);

    void setCellHook(CellHook hook);
    // See DataGridModel::setShownTexts.
    void setShownTexts(QHash<QString, QString> texts);

    // Grids are read-only unless told otherwise; an editable grid edits a
    // cell on a double click or a key and posts the row when the cell is left.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return !model_->isEditable(); }

    // Displayed text of a cell (after the hook) and its formatted text (before it).
    QString cellText(int row, int column) const;
    QString displayText(int row, int column) const;

    // --- current cell -------------------------------------------------------
    int currentRow() const;
    int currentColumnIndex() const;
    QString currentField() const;
    // Formatted text of the current cell (before the cell hook).
    QString currentText() const;
    void setCurrentCell(int row, int column);

    // --- footer ------------------------------------------------------------
    // Shown by default when a column has a footer.
    void setFooterVisible(bool visible);
    bool isFooterVisible() const;
    QString footerText(int column) const;
    QString footerText(const QString& field) const;
    GridFooter* footer() const { return footer_; }

    // --- sorting -----------------------------------------------------------
    SortMarker sortMarker(int column) const;
    // Simulates a click on a column title: moves the column's marker
    // (none → down, down → up, up → down) and sorts the dataset by it,
    // "field ASC" for down and "field DESC" for up. A column without a title
    // button does nothing. A sort the dataset refuses is ignored and the
    // marker keeps its place. Returns true when the dataset was sorted.
    bool clickTitle(int column);
    void clearSortMarkers();
    // Markers of other columns are cleared on a click (default) or kept.
    void setKeepOtherMarkers(bool keep) { keepOtherMarkers_ = keep; }
    // Replaces the call of Dataset::setSort (tests, grids over other sources).
    void setSortHandler(std::function<void(const QString& sortText)> handler);
    // The sort text of the last sort that was applied.
    const QString& sortText() const { return sortText_; }

    // --- layout ------------------------------------------------------------
    // Columns in their display order.
    QVector<ColumnLayout> columnLayout() const;
    // Width and visibility of the column at a display position (as listed by columnLayout()).
    bool setColumnLayoutAt(int position, int width, bool visible);
    bool setColumnWidth(const QString& field, int width);
    bool setColumnVisible(const QString& field, bool visible);
    int columnWidth(const QString& field) const;
    bool isColumnVisible(const QString& field) const;
    using QTableView::columnWidth;
    using QTableView::setColumnWidth;
    // Widths are scaled to fill the grid's width (designed widths kept).
    void setFitColumnsToWidth(bool fit);

    // --- find --------------------------------------------------------------
    // The next matching cell after `from` (before it when searching
    // backwards); from an invalid position the search starts at the first
    // (last) cell. Columns in display order; hidden columns are skipped.
    CellPos find(const FindOptions& options, CellPos from = {}) const;
    // find() from the current cell; the found cell becomes current.
    bool findNext(const FindOptions& options);
    // Opens the find dialog (not modal); returns it.
    GridFindDialog* showFindDialog();

signals:
    void sortChanged(const QString& sortText);
    void currentCellChanged(int row, int column);

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void applyColumnGeometry();
    void fitColumns();
    void onSectionClicked(int logical);
    void onSectionResized(int logical, int oldSize, int newSize);
    void onDatasetCurrent(int row);
    void onModelReset();
    void placeFooter();
    int footerHeight() const;
    int firstVisibleColumn() const;

    DataGridModel* model_ = nullptr;
    GridFooter* footer_ = nullptr;
    GridFindDialog* findDialog_ = nullptr;
    QVector<SortMarker> markers_;
    std::function<void(const QString&)> sortHandler_;
    QString sortText_;
    QVector<QMetaObject::Connection> datasetConnections_;
    bool footerWanted_ = true;
    bool footerExplicit_ = false;
    bool keepOtherMarkers_ = false;
    bool fit_ = false;
    bool syncing_ = false;
    bool placing_ = false;
    bool applyingGeometry_ = false;
    FindOptions lastFind_;
};

// The footer row: painted under the grid's rows, aligned with the columns,
// following horizontal scrolling and column resizing.
class CANTEEN_UI_API GridFooter : public QWidget {
    Q_OBJECT
public:
    explicit GridFooter(DataGrid& grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DataGrid& grid_;
};

} // namespace canteen::ui
