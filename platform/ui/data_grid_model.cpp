/*
 * Feeds a Qt table view and its footer from a Dataset: cell texts, colours, alignments, edits and
 * column sums. Columns are resolved to dataset field positions once, in bind(), and cell reads
 * then go through cellValue(), displayText() and cellStyle(), each building on the one before.
 * Dataset signals end in the handlers at the bottom, which turn them into model resets, inserts or
 * removals and keep the cached row count in step. Lookup maps and footer sums are built lazily
 * inside const methods and dropped by flags. After a change to columns or dataset, bind() has to
 * run before cells are read, because the bindings are indexed by column number.
 */
#include "platform/ui/data_grid_model.h"

#include <QBrush>
#include <QFont>

#include "platform/db/error.h"
#include "platform/ui/prompter.h"

namespace canteen::ui {

using db::Decimal;
using db::FieldType;
using db::Value;
using db::ValueType;

namespace {
bool isNumericType(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::Decimal || t == FieldType::Double;
}

} // namespace

DataGridModel::DataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// Disconnects here rather than leaving it to the QObject base, whose destructor runs after the
// members are gone; a signal in between would reach a handler working on destroyed fields.
DataGridModel::~DataGridModel()
{
    detach();
}

void DataGridModel::detach()
{
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    for (const auto& c : lookupConnections_)
        disconnect(c);
    lookupConnections_.clear();
}

// Swaps the source inside one model reset. The old connections must go first: otherwise the
// destruction of the former dataset would still run the lambda below and null the pointer to the
// new one. A null dataset is accepted and leaves the columns with zero rows.
void DataGridModel::setDataset(db::Dataset* dataset)
{
    beginResetModel();
    detach();
    dataset_ = dataset;
    if (dataset) {
        connections_ << connect(dataset, &db::Dataset::reset, this, &DataGridModel::onReset)
                     << connect(dataset, &db::Dataset::rowChanged, this, &DataGridModel::onRowChanged)
                     << connect(dataset, &db::Dataset::rowInserted, this, &DataGridModel::onRowInserted)
                     << connect(dataset, &db::Dataset::rowsAppended, this, &DataGridModel::onRowsAppended)
                     << connect(dataset, &db::Dataset::rowsMerged, this, &DataGridModel::onRowsMerged)
                     << connect(dataset, &db::Dataset::rowRemoved, this, &DataGridModel::onRowRemoved)
                     << connect(dataset, &QObject::destroyed, this, [this] {
                            // QObject::destroyed is emitted when the Dataset part of the object is
                            // already gone, so the pointer is cleared before bind(), which would
                            // otherwise call into it.
                            beginResetModel();
                            dataset_ = nullptr;
                            rows_ = 0;
                            bind();
                            endResetModel();
                            invalidateSums();
                        });
    }
    bind();
    rows_ = dataset_ ? dataset_->recordCount() : 0;
    endResetModel();
    invalidateSums();
}

void DataGridModel::setColumns(QVector<GridColumn> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    bind();
    endResetModel();
    invalidateSums();
}

// Lets the caller edit a column in place without a model reset, so the view can keep its current
// cell and selection. The callback may alter the field, lookup or footer, hence the rebind and the
// dropped sums. An index out of range is ignored and the callback isn't called.
void DataGridModel::updateColumn(int index, const std::function<void(GridColumn&)>& change)
{
    if (index < 0 || index >= columns_.size())
        return;
    change(columns_[index]);
    bind();
    invalidateSums();
    emit headerDataChanged(Qt::Horizontal, index, index);
    // The parameter hides the index() method, so it is reached through this.
    if (rows_ > 0)
        emit dataChanged(this->index(0, index), this->index(rows_ - 1, index));
}

// Records the geometry without a signal or a rebind, since neither value affects a cell's text or
// a sum.
void DataGridModel::storeGeometry(int index, int width, bool visible)
{
    if (index < 0 || index >= columns_.size())
        return;
    columns_[index].width = width;
    columns_[index].visible = visible;
}

// Linear search that ignores case; when several columns show the same field, the leftmost wins.
// Returns -1 when none matches.
int DataGridModel::columnIndex(const QString& field) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Replaces the final text substitutions that cellStyle() makes, then has the cells repainted. The
// row and column check is needed because an empty grid has no valid corner indexes for
// dataChanged.
void DataGridModel::setShownTexts(QHash<QString, QString> texts)
{
    shownTexts_ = std::move(texts);
    if (rows_ > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(columns_.size()) - 1));
}

void DataGridModel::setCellHook(CellHook hook)
{
    hook_ = std::move(hook);
    if (rows_ > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(columns_.size()) - 1));
}

void DataGridModel::refresh()
{
    beginResetModel();
    bind();
    rows_ = dataset_ ? dataset_->recordCount() : 0;
    endResetModel();
    invalidateSums();
}

// Resolves each column to a field position and type, and watches the lookup datasets. It starts
// from nothing each time, so lookup connections don't pile up over repeated calls and lookup maps
// are built again on next use. It emits no model signal itself; callers wrap it in a reset or
// announce the change.
void DataGridModel::bind()
{
    for (const auto& c : lookupConnections_)
        disconnect(c);
    lookupConnections_.clear();
    bindings_.assign(static_cast<size_t>(columns_.size()), Binding{});
    for (int i = 0; i < columns_.size(); ++i) {
        const GridColumn& col = columns_[i];
        Binding& b = bindings_[static_cast<size_t>(i)];
        if (dataset_) {
            // A lookup column is bound to the key it stores, not to the text it shows;
            // bindLookup() supplies the text.
            b.field = dataset_->fieldIndex(col.isLookup() ? col.keyField : col.field);
            if (b.field >= 0)
                b.type = dataset_->field(b.field).type;
        }
        if (col.isLookup() && col.lookupDataset) {
            auto* lookup = const_cast<db::Dataset*>(col.lookupDataset);
            // A change in the lookup dataset only marks the map stale and repaints the column; the
            // map is rebuilt at the next cell read, so a burst of changes doesn't cost a rebuild
            // for each.
            const auto again = [this, i] {
                if (static_cast<size_t>(i) < bindings_.size())
                    bindings_[static_cast<size_t>(i)].lookupReady = false;
                if (rows_ > 0)
                    emit dataChanged(index(0, i), index(rows_ - 1, i));
            };
            lookupConnections_ << connect(lookup, &db::Dataset::reset, this, again)
                               << connect(lookup, &db::Dataset::rowChanged, this, again)
                               << connect(lookup, &db::Dataset::rowInserted, this, again)
                               << connect(lookup, &db::Dataset::rowRemoved, this, again)
                               << connect(lookup, &db::Dataset::rowsAppended, this, again)
                               << connect(lookup, &db::Dataset::rowsMerged, this, again)
                               << connect(lookup, &QObject::destroyed, this, [this, i] {
                                      // The empty map is marked ready so that bindLookup() returns
                                      // early and doesn't fill it from the column's lookupMap
                                      // instead. The cells of this column read as null from then
                                      // on, until the next bind().
                                      columns_[i].lookupDataset = nullptr;
                                      bindings_[static_cast<size_t>(i)].lookup.clear();
                                      bindings_[static_cast<size_t>(i)].lookupReady = true;
                                  });
        }
    }
}

// Builds the key-to-text map of a lookup column on first use. The source is the column's fixed
// lookupMap or, when a lookup dataset is set, one pass over its rows. The ready flag is set before
// the work, so a missing key or result field leaves an empty map and isn't searched for again on
// each cell.
void DataGridModel::bindLookup(int column) const
{
    Binding& b = bindings_[static_cast<size_t>(column)];
    if (b.lookupReady)
        return;
    b.lookupReady = true;
    const GridColumn& col = columns_[column];
    if (!col.lookupDataset) {
        b.lookup = col.lookupMap;
        return;
    }
    b.lookup.clear();
    const db::Dataset& ds = *col.lookupDataset;
    const int k = ds.fieldIndex(col.lookupKeyField);
    const int r = ds.fieldIndex(col.lookupResultField);
    if (k < 0 || r < 0)
        return;
    b.lookup.reserve(ds.recordCount());
    for (int row = 0; row < ds.recordCount(); ++row) {
        const auto& values = ds.rowAt(row);
        const QString key = valueKey(values[k]);
        // The first row with a key wins, as a lookup finds it.
        if (!b.lookup.contains(key))
            b.lookup.insert(key, values[r].toString());
    }
}

// Raw value of a cell, or for a lookup column the found text as a Value. The row is checked
// against the dataset's own count, not rows_, as the two can differ until a change signal has been
// handled. Null stands for a bad position, an unbound field, a short row or a key without a match.
Value DataGridModel::cellValue(int row, int column) const
{
    if (!dataset_ || column < 0 || column >= columns_.size() || row < 0 || row >= dataset_->recordCount())
        return Value();
    const Binding& b = bindings_[static_cast<size_t>(column)];
    if (b.field < 0)
        return Value();
    const auto& values = dataset_->rowAt(row);
    if (b.field >= values.size())
        return Value();
    const Value& v = values[b.field];
    if (!columns_[column].isLookup())
        return v;
    bindLookup(column);
    // The key goes through the same valueKey() that built the map from a dataset; both sides must
    // keep using it or matches are lost.
    const auto it = b.lookup.constFind(valueKey(v));
    return it == b.lookup.constEnd() ? Value() : Value(it.value());
}

// Text before the hook. Null gives an empty text ahead of everything else, so a name map isn't
// consulted for it. A lookup result is final, a mapped name comes next, and the display format
// applies only when neither did.
QString DataGridModel::displayText(int row, int column) const
{
    const Value v = cellValue(row, column);
    if (v.isNull())
        return QString();
    const GridColumn& col = columns_[column];
    if (col.isLookup())
        return v.toString();
    if (const QString* name = col.names.find(v))
        return *name;
    return formatValue(v, col.displayFormat, bindings_[static_cast<size_t>(column)].type);
}

// Completes the column's alignment one axis at a time, so a column set only to AlignTop over a
// numeric field becomes top and right. Numbers shown as names or through a lookup count as text
// and go left.
Qt::Alignment DataGridModel::cellAlignment(int column) const
{
    const GridColumn& col = columns_[column];
    Qt::Alignment a = col.alignment;
    if (!(a & Qt::AlignHorizontal_Mask)) {
        const Binding& b = bindings_[static_cast<size_t>(column)];
        const bool number = b.field >= 0 && !col.isLookup() && col.names.isEmpty() && isNumericType(b.type);
        a |= number ? Qt::AlignRight : Qt::AlignLeft;
    }
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignVCenter;
    return a;
}

// Gathers everything needed to draw one cell. The order matters: the hook sees the formatted text
// and may replace it, and shown texts are matched against what the hook left. With a shown text of
// "A" to "B", a hook that turns "1" into "A" ends up with "B" on screen.
CellStyle DataGridModel::cellStyle(int row, int column) const
{
    CellStyle s;
    s.row = row;
    s.column = column;
    s.gridColumn = &columns_[column];
    s.value = cellValue(row, column);
    s.text = displayText(row, column);
    s.alignment = cellAlignment(column);
    if (hook_)
        hook_(s);
    if (!shownTexts_.isEmpty() && !s.text.isEmpty()) {
        const auto shown = shownTexts_.constFind(s.text);
        if (shown != shownTexts_.constEnd())
            s.text = *shown;
    }
    return s;
}

int DataGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int DataGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Display, alignment and both colour roles each build a whole cell style, so the cell hook runs
// several times for one painted cell. The edit role gives the raw value's text, without format,
// names or hook, so an editor starts from the stored value.
QVariant DataGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columns_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole: return cellStyle(index.row(), index.column()).text;
    case Qt::EditRole:
    case ValueTextRole: return cellValue(index.row(), index.column()).toString();
    case Qt::TextAlignmentRole: return QVariant::fromValue(cellStyle(index.row(), index.column()).alignment);
    case Qt::ForegroundRole: {
        const QColor c = cellStyle(index.row(), index.column()).foreground;
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    // An invalid colour becomes an empty QVariant, which leaves the choice to the view's own
    // palette.
    case Qt::BackgroundRole: {
        const QColor c = cellStyle(index.row(), index.column()).background;
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    default: return {};
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return {};
    if (role == Qt::DisplayRole)
        return columns_[section].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns_[section].titleAlignment | Qt::AlignVCenter);
    return {};
}

// A lookup column can't be edited, since its cell shows the looked-up text while the bound field
// holds the key. A column without a dataset field has nowhere to write.
Qt::ItemFlags DataGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= columns_.size())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable_ && !columns_[index.column()].isLookup() && bindings_[static_cast<size_t>(index.column())].field >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

// Writes the edited text and posts the row at once. The dataset works on its current row, so it is
// moved there first; if the move is refused nothing is written. A DbError cancels the pending edit
// and is shown to the user, and false tells the view that the value wasn't taken.
bool DataGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !dataset_)
        return false;
    const int field = bindings_[static_cast<size_t>(index.column())].field;
    db::Dataset& ds = *dataset_;
    try {
        if (ds.recNo() != index.row() && !ds.moveTo(index.row()))
            return false;
        ds.setValue(field, Value(value.toString()));
        ds.post();
    } catch (const db::DbError& e) {
        ds.cancel();
        Prompter::current().error(kSystemTitle, e.message());
        return false;
    }
    return true;
}

// ---- footer ---------------------------------------------------------------

void DataGridModel::invalidateSums()
{
    sumsValid_ = false;
    emit footerChanged();
}

namespace {

// Adds a cell's value to a footer sum exactly.
void addToSum(Decimal& sum, const Value& v)
{
    switch (v.type()) {
    case ValueType::Null: break;
    case ValueType::Integer: sum = sum + Decimal(v.toInt(), 0); break;
    case ValueType::Decimal: sum = sum + v.toDecimal(); break;
    case ValueType::Double:
        // Through its shortest decimal text, rounded to 4 places, so
        // that 0.1 + 0.2 sums to 0.3 and not to 0.30000000000000004.
        sum = sum + Decimal::fromDouble(v.toDouble(), 4);
        break;
    // Other types count when they convert to a decimal; a value that doesn't is left out rather
    // than spoiling the sum.
    default: {
        bool ok = false;
        const Decimal d = v.toDecimal(4, &ok);
        if (ok)
            sum = sum + d;
        break;
    }
    }
}

} // namespace

// Lists the columns to be summed with their field positions, so that the pass over the rows needs
// no name searches. The skip text is trimmed here once and cell texts are trimmed when compared,
// so "X " matches " X". A skip position of -1 means that no row is left out.
void DataGridModel::bindSumTargets() const
{
    sumTargets_.clear();
    if (!dataset_)
        return;
    for (int i = 0; i < columns_.size(); ++i) {
        const Binding& b = bindings_[static_cast<size_t>(i)];
        const Footer& f = columns_[i].footer;
        if (f.kind == FooterKind::Sum && b.field >= 0 && !columns_[i].isLookup())
            sumTargets_.push_back({static_cast<size_t>(i), b.field,
                                   f.skipField.isEmpty() ? -1 : dataset_->fieldIndex(f.skipField), f.skipText.trimmed()});
    }
}

// Adds one row to the running sums. It relies on sums_ and sumTargets_ from the last
// computeSums(), so callers must have valid sums.
void DataGridModel::addRowToSums(const QVector<Value>& values) const
{
    for (const auto& t : sumTargets_) {
        if (t.field >= values.size())
            continue;
        if (t.skipField >= 0 && t.skipField < values.size() && values[t.skipField].toString().trimmed() == t.skipText)
            continue;
        addToSum(sums_[t.column], values[t.field]);
    }
}

// Computes all sums in a single pass over the rows, whichever column asked first. Without a
// dataset the target list is empty, and the early return then comes before dataset_ is used.
void DataGridModel::computeSums() const
{
    if (sumsValid_)
        return;
    sumsValid_ = true;
    ++sumPasses_;
    sums_.assign(static_cast<size_t>(columns_.size()), Decimal());
    bindSumTargets();
    if (sumTargets_.empty())
        return;
    const int n = dataset_->recordCount();
    for (int row = 0; row < n; ++row)
        addRowToSums(dataset_->rowAt(row));
}

void DataGridModel::addToSums(int first, int count)
{
    // Sums kept so far take the new rows only; sums not yet computed are
    // computed over every row when the footer next asks for them.
    if (sumsValid_ && dataset_) {
        for (int row = first; row < first + count; ++row)
            addRowToSums(dataset_->rowAt(row));
    }
    emit footerChanged();
}

// Like addToSums(), but the numbers are positions for fetchedRow(), not visible row numbers,
// because merged rows may stand anywhere in the grid.
void DataGridModel::addFetchedToSums(const std::vector<int>& fetchRows)
{
    if (sumsValid_ && dataset_) {
        for (const int i : fetchRows)
            addRowToSums(dataset_->fetchedRow(i));
    }
    emit footerChanged();
}

// Zero for a column out of range and for one that isn't a sum target, such as a lookup column.
Decimal DataGridModel::columnSum(int column) const
{
    if (column < 0 || column >= columns_.size())
        return Decimal();
    computeSums();
    return sums_[static_cast<size_t>(column)];
}

bool DataGridModel::hasFooter() const
{
    for (const auto& c : columns_)
        if (c.footer.kind != FooterKind::None)
            return true;
    return false;
}

// The count comes from rows_, the number of rows the view has been told of. A sum uses the
// footer's format, or else the column's display format.
QString DataGridModel::footerText(int column) const
{
    if (column < 0 || column >= columns_.size())
        return QString();
    const GridColumn& col = columns_[column];
    switch (col.footer.kind) {
    case FooterKind::None: return QString();
    case FooterKind::Text: return col.footer.text;
    case FooterKind::Count: return QString::number(rows_);
    case FooterKind::Sum: {
        const Decimal sum = columnSum(column);
        QString format = col.footer.format.isEmpty() ? col.displayFormat : col.footer.format;
        // A date format can be inherited from the column but makes no sense for a sum, so the sum
        // falls back to its plain text.
        if (isDateTimeFormat(format))
            format.clear();
        if (!format.isEmpty())
            return formatDecimal(sum, format);
        const Binding& b = bindings_[static_cast<size_t>(column)];
        return b.type == FieldType::Double ? plainDigits(sum) : sum.toString();
    }
    }
    return QString();
}

// Takes a missing horizontal alignment from the cells, so a sum stands under right-aligned numbers
// without being told to.
Qt::Alignment DataGridModel::footerAlignment(int column) const
{
    if (column < 0 || column >= columns_.size())
        return Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment a = columns_[column].footer.alignment;
    if (!(a & Qt::AlignHorizontal_Mask))
        a |= cellAlignment(column) & Qt::AlignHorizontal_Mask;
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignVCenter;
    return a;
}

QColor DataGridModel::footerColor(int column) const
{
    if (column < 0 || column >= columns_.size())
        return QColor();
    return columns_[column].footer.color;
}

// ---- dataset signals ------------------------------------------------------

void DataGridModel::onReset()
{
    beginResetModel();
    bind();
    rows_ = dataset_ ? dataset_->recordCount() : 0;
    endResetModel();
    invalidateSums();
}

// The row's earlier values are no longer at hand, so the sums can't be corrected by a difference
// and are dropped.
void DataGridModel::onRowChanged(int row)
{
    if (row >= 0 && row < rows_ && !columns_.isEmpty())
        emit dataChanged(index(row, 0), index(row, static_cast<int>(columns_.size()) - 1));
    invalidateSums();
}

// Takes the cheap path only when the signal agrees with the model: with 100 rows known, 50 new
// ones must start at 100 and the dataset must hold 150. Otherwise everything is read afresh, since
// an insert that doesn't match the real count would leave the view with wrong rows. On the cheap
// path the sums read 50 rows instead of 150.
void DataGridModel::onRowsAppended(int first, int count)
{
    const int total = dataset_ ? dataset_->recordCount() : 0;
    if (first != rows_ || count <= 0 || total != rows_ + count) {
        onReset();
        return;
    }
    beginInsertRows(QModelIndex(), first, first + count - 1);
    // The row count may change only between the begin and end calls, as Qt requires of a model.
    rows_ = total;
    endInsertRows();
    addToSums(first, count);
}

void DataGridModel::onRowsMerged(const std::vector<int>& fetchRows)
{
    // New rows landed among the visible ones (a filter or sort is in
    // force): the rows are laid out afresh, the sums only grow.
    beginResetModel();
    // The bindings are left alone, because merged rows don't change the fields; this also keeps
    // the lookup maps already built.
    rows_ = dataset_ ? dataset_->recordCount() : 0;
    endResetModel();
    addFetchedToSums(fetchRows);
}

// A row equal to rows_ is valid here and means an insert after the last one. The dataset must
// already hold exactly one row more than the model knows, or the model is reset.
void DataGridModel::onRowInserted(int row)
{
    const int count = dataset_ ? dataset_->recordCount() : 0;
    if (row < 0 || row > rows_ || count != rows_ + 1) {
        onReset();
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    rows_ = count;
    endInsertRows();
    invalidateSums();
}

// The signal is handled after the row has left the dataset, so the count must be one lower. The
// removed values can't be subtracted any more, and the sums are computed again on demand.
void DataGridModel::onRowRemoved(int row)
{
    const int count = dataset_ ? dataset_->recordCount() : 0;
    if (row < 0 || row >= rows_ || count != rows_ - 1) {
        onReset();
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    rows_ = count;
    endRemoveRows();
    invalidateSums();
}

} // namespace canteen::ui
