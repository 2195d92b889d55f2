#pragma once

#include <QAbstractTableModel>
#include <QMetaObject>
#include <QPointer>
#include <QVector>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/ui/export.h"
#include "platform/ui/grid_column.h"

namespace canteen::ui {

// The grid's view of a Dataset: one model row per visible dataset row, one
// model column per GridColumn. Cells are formatted on demand; nothing is
// copied per row, so data() costs the same with 200,000 rows as with 20.
class CANTEEN_UI_API DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The raw value of a cell as text (EditRole gives the same).
    static constexpr int ValueTextRole = Qt::UserRole + 1;

    explicit DataGridModel(QObject* parent = nullptr);
    ~DataGridModel() override;

    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return dataset_; }

    void setColumns(QVector<GridColumn> columns);
    const QVector<GridColumn>& columns() const { return columns_; }
    const GridColumn& column(int index) const { return columns_.at(index); }
    // Changes a column in place (title, format, footer, …) and repaints it.
    void updateColumn(int index, const std::function<void(GridColumn&)>& change);
    // Keeps a column's width and visibility as the view changed them, without repainting.
    void storeGeometry(int index, int width, bool visible);
    // First column with this field, without regard to case; -1 when none.
    int columnIndex(const QString& field) const;

    void setCellHook(CellHook hook);
    const CellHook& cellHook() const { return hook_; }
    // Cells whose shown text is a key show the key's text instead (the
    // system's own texts in result rows, shown in another language); the
    // values stay as they are.
    void setShownTexts(QHash<QString, QString> texts);

    // Re-reads the dataset: after rows were appended in batch mode without
    // signals, or fields changed.
    void refresh();

    // Value of the cell's field (a lookup column: the looked-up text).
    db::Value cellValue(int row, int column) const;
    // Formatted text of a cell, before the cell hook.
    QString displayText(int row, int column) const;
    // Everything the cell shows, after the cell hook.
    CellStyle cellStyle(int row, int column) const;

    // Footer of a column: its fixed text, formatted sum or count; "" for none.
    QString footerText(int column) const;
    // Exact sum of a column's values over the visible rows.
    db::Decimal columnSum(int column) const;
    Qt::Alignment footerAlignment(int column) const;
    QColor footerColor(int column) const;
    bool hasFooter() const;
    // How many times the sums were computed over every visible row (rows
    // arriving page by page are added to the sums kept, not counted here).
    int sumPasses() const { return sumPasses_; }

    // Default alignment of a column's cells (numbers right, others left).
    Qt::Alignment cellAlignment(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Editable grids: the text is set on the dataset's row and posted; a
    // value the dataset refuses is reported through the Prompter and the
    // edit is cancelled.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }

signals:
    // Footer texts may have changed.
    void footerChanged();

private:
    struct Binding {
        int field = -1; // value field (the key field of a lookup column)
        db::FieldType type = db::FieldType::Text;
        QHash<QString, QString> lookup; // lookup columns: key → text
        bool lookupReady = false;
    };

    void bind();
    void bindLookup(int column) const;
    void invalidateSums();
    void computeSums() const;
    void bindSumTargets() const;
    void addRowToSums(const QVector<db::Value>& values) const;
    void addToSums(int first, int count);
    void addFetchedToSums(const std::vector<int>& fetchRows);
    void detach();
    void onReset();
    void onRowChanged(int row);
    void onRowInserted(int row);
    void onRowsAppended(int first, int count);
    void onRowsMerged(const std::vector<int>& fetchRows);
    void onRowRemoved(int row);

    QPointer<db::Dataset> dataset_;
    QVector<QMetaObject::Connection> connections_;
    QVector<QMetaObject::Connection> lookupConnections_;
    QVector<GridColumn> columns_;
    mutable std::vector<Binding> bindings_;
    CellHook hook_;
    QHash<QString, QString> shownTexts_;
    int rows_ = 0;
    bool editable_ = false;

    // Footer sums: computed over every visible row once when first asked
    // for after a change of rows, filter or sort, then kept up as pages of
    // rows arrive.
    struct SumTarget {
        size_t column;
        int field;
        int skipField; // -1: every row counts
        QString skipText;
    };
    mutable bool sumsValid_ = false;
    mutable std::vector<db::Decimal> sums_;
    mutable std::vector<SumTarget> sumTargets_;
    mutable int sumPasses_ = 0;
};

} // namespace canteen::ui
