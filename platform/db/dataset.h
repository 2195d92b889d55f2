#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/export.h"
#include "platform/db/value.h"

namespace canteen::db {

// Declared type of a result column.
enum class FieldType { Integer, Bool, Decimal, Double, Text, DateTime, Bytes };

struct Field {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;      // characters of a text column, 0 = unbounded
    int precision = 0; // decimal digits
    int scale = 0;     // decimal places (2 for money)
    QString baseTable; // table the column comes from, when known
    QString baseColumn;
    bool autoIncrement = false;
};

// A static cursor: all rows fetched, then navigation, a client-side filter,
// a client-side sort and edits. Edits are written back to the single base
// table by its key when the dataset was opened on a connection and a base
// table is known; otherwise (batch mode, summary datasets) they stay in memory.
//
// Row numbers in this interface are positions in the visible rows (after
// filter and sort), from 0.
class CANTEEN_DB_API Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Browse, Edit, Insert };

    explicit Dataset(QVector<Field> fields = {}, QObject* parent = nullptr);
    ~Dataset() override;

    // --- content -----------------------------------------------------------
    // Replaces fields and rows with the result of `sql` on `connection`; the
    // connection is kept for write-back and requery(). Filter and sort stay.
    void open(Connection& connection, const QString& sql, const Params& params = {});
    // The same, showing the rows as they are read: after every `pageRows`
    // rows (and after the last) they are in the dataset and `onPage` gets
    // the number of visible rows; false from it stops the fetch and keeps
    // the rows read. A failing statement throws DbError with the rows read
    // before it kept.
    void openInPages(Connection& connection, const QString& sql, const Params& params, int pageRows,
                     const std::function<bool(int rows)>& onPage);
    void requery();
    // Empties the dataset (fields and rows); it is then closed.
    void close();
    bool isOpen() const { return open_; }
    Connection* connection() const { return connection_; }
    // Binds the dataset to a connection without opening it (as a design-time
    // dataset is bound to the window's connection).
    void setConnection(Connection* connection) { connection_ = connection; }
    const QString& sql() const { return sql_; }

    // Moves fields, rows and base-table information from `other` into this
    // dataset (used by backends and by open()).
    void assign(Dataset&& other);

    // Backends and batch-mode callers fill rows directly.
    void setFields(QVector<Field> fields);
    void appendRow(QVector<Value> row);
    // Rows at the end of the fetch order: one rowsAppended signal when they
    // land at the end of the visible rows (no filter, no sort); else only the
    // new rows are filtered and sorted and then merged among the visible
    // rows (one rowsMerged signal, nothing when none of them shows).
    void appendRows(std::vector<QVector<Value>>&& rows);
    void reserveRows(int count);

    // --- structure ---------------------------------------------------------
    int fieldCount() const { return fields_.size(); }
    const QVector<Field>& fields() const { return fields_; }
    const Field& field(int index) const { return fields_.at(index); }
    // Index of a field by name without regard to case; -1 when missing.
    int fieldIndex(const QString& name) const;
    // Same, but throws DbError naming the field when missing.
    int requireField(const QString& name) const;

    // --- navigation --------------------------------------------------------
    int recordCount() const { return static_cast<int>(view_.size()); }
    bool isEmpty() const { return view_.empty(); }
    int recNo() const { return current_; } // -1 when empty
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void first();
    void last();
    void next();
    void prior();
    bool moveTo(int row);
    // Finds the first visible row whose field equals the value (texts
    // without regard to case) and makes it current.
    bool locate(const QString& fieldName, const Value& value);

    // --- values ------------------------------------------------------------
    Value value(int fieldIndex) const;            // current row
    Value value(const QString& fieldName) const;  // current row
    Value valueAt(int row, int fieldIndex) const; // visible row
    const QVector<Value>& rowAt(int row) const;
    // A row by its place in fetch order, whether it shows or not.
    const QVector<Value>& fetchedRow(int index) const { return rows_.at(static_cast<size_t>(index)); }

    // --- filter and sort ---------------------------------------------------
    // ADO filter text: field=value, <>, >=, <=, >, <, quoted values ('' inside),
    // numbers, #dates#, null (field=null / field<>null), LIKE with * or %,
    // IS [NOT] NULL, and/or, parentheses, [bracketed names]; "" shows every
    // row. Values compare as the field's type. A bad filter throws DbError
    // and leaves the previous filter in force. Moves to the first row.
    void setFilter(const QString& filter);
    const QString& filter() const { return filter_; }
    // "field [ASC|DESC], field [ASC|DESC] …"; "" restores fetch order.
    // Stable; nulls first ascending; the current row stays current.
    void setSort(const QString& sort);
    const QString& sortText() const { return sort_; }

    // --- editing -----------------------------------------------------------
    State state() const { return state_; }
    void edit();
    void append(); // new row at the end, state Insert
    void setValue(int fieldIndex, const Value& value);
    void setValue(const QString& fieldName, const Value& value);
    // Writes back when a base table is known; a refused write throws and
    // leaves the row in its edit state. Moving to another row posts first.
    void post();
    void cancel();
    void deleteRecord(); // current row; writes back when possible

    // Base table and key for write-back. Detected from the fields when they
    // all come from one table; set explicitly for joined queries.
    void setBaseTable(const QString& table, const QStringList& keyFields = {});
    const QString& baseTable() const { return baseTable_; }
    // True when edits stay in memory.
    bool isBatch() const;
    // Keeps edits in memory even when a base table is known (datasets opened
    // on a table only for its shape, whose rows are built in memory).
    void setBatchMode(bool on) { batchMode_ = on; }

signals:
    void reset();             // fields or visible rows changed wholesale
    void rowChanged(int row); // values of a visible row changed
    void rowInserted(int row);
    void rowsAppended(int first, int count); // visible rows first .. first + count - 1 are new
    void rowRemoved(int row);
    // Rows appended under a filter or sort landed among the visible rows;
    // `fetchRows` are the new visible ones, by their place in fetch order.
    void rowsMerged(const std::vector<int>& fetchRows);
    void currentChanged(int row);

private:
    void rebuildView();
    void mergeRows(std::vector<QVector<Value>>&& rows);
    void mergeWaitingRows();
    void setCurrent(int row);
    void writeBack(const QVector<Value>* before, const QVector<Value>* after);
    QStringList keyFieldsForWrite();
    QString baseColumnOf(int fieldIndex) const; // empty: not a column of the base table
    int fieldOfBaseColumn(const QString& column) const;
    void refreshInserted(QVector<Value>& row);
    void checkBrowse(); // posts a pending edit
    void detectBaseTable();
    Value coerce(int fieldIndex, const Value& value) const;
    bool rowMatches(const QVector<Value>& row) const;
    int sortedPosition(int rowIndex) const; // view position for a new row under the sort

    QVector<Field> fields_;
    std::vector<QVector<Value>> rows_; // fetch order
    std::vector<int> view_;            // visible rows: indices into rows_
    std::vector<int> unmerged_;        // fetched, to be shown, not yet merged into view_
    bool deferMerges_ = false;         // a paged fetch runs
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool open_ = false;

    QString filter_;
    QString sort_;
    struct FilterNode;
    std::shared_ptr<FilterNode> filterTree_;
    struct SortSpec;
    std::shared_ptr<SortSpec> sortSpec_;

    State state_ = State::Browse;
    QVector<Value> editBuffer_;
    QVector<Value> editOriginal_;
    QVector<bool> editModified_;
    bool batchMode_ = false;

    Connection* connection_ = nullptr;
    QString sql_;
    Params params_;
    QString baseTable_;
    QStringList keyFields_;

    friend class DatasetFilter;
};

} // namespace canteen::db
