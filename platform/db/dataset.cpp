#include "platform/db/dataset.h"

#include <algorithm>

#include "platform/db/dataset_internal.h"

namespace canteen::db {

Connection::~Connection() = default;

std::vector<std::unique_ptr<Dataset>> Connection::queryAll(const QString& sql, const Params& params)
{
    std::vector<std::unique_ptr<Dataset>> out;
    auto last = query(sql, params);
    if (last && last->fieldCount() > 0)
        out.push_back(std::move(last));
    return out;
}

RowSink::~RowSink() = default;

void Connection::queryInPages(const QString& sql, const Params& params, int /*pageRows*/, RowSink& sink)
{
    auto result = query(sql, params);
    Dataset shape(result->fields());
    sink.begin(shape);
    std::vector<QVector<Value>> rows;
    rows.reserve(static_cast<size_t>(result->recordCount()));
    for (int r = 0; r < result->recordCount(); ++r)
        rows.push_back(result->rowAt(r));
    if (!rows.empty())
        sink.page(rows);
}

namespace {

// Fills a dataset from a paged fetch and reports each page to the caller.
class DatasetPager final : public RowSink {
public:
    DatasetPager(Dataset& target, const std::function<bool(int)>& onPage) : target_(target), onPage_(onPage) {}
    void begin(const Dataset& shape) override
    {
        target_.setFields(shape.fields());
        began_ = true;
    }
    bool page(std::vector<QVector<Value>>& rows) override
    {
        target_.appendRows(std::move(rows));
        rows.clear();
        return !onPage_ || onPage_(target_.recordCount());
    }
    bool began() const { return began_; }

private:
    Dataset& target_;
    const std::function<bool(int)>& onPage_;
    bool began_ = false;
};

} // namespace

void Dataset::openInPages(Connection& connection, const QString& sql, const Params& params, int pageRows,
                          const std::function<bool(int rows)>& onPage)
{
    cancel();
    connection_ = &connection;
    sql_ = sql;
    params_ = params;
    DatasetPager pager(*this, onPage);
    {
        // Under a sort, pages are merged among the rows shown in growing
        // batches; the last rows are merged when the fetch ends, however it ends.
        deferMerges_ = true;
        struct EndOfFetch {
            Dataset& ds;
            ~EndOfFetch()
            {
                ds.deferMerges_ = false;
                ds.mergeWaitingRows();
            }
        } end{*this};
        connection.queryInPages(sql, params, pageRows, pager);
    }
    if (!pager.began())
        setFields({});
    if (current_ < 0 && !view_.empty())
        setCurrent(0);
}

void Dataset::appendRows(std::vector<QVector<Value>>&& rows)
{
    if (rows.empty())
        return;
    if (filterTree_ || sortSpec_) {
        mergeRows(std::move(rows));
        return;
    }
    const int first = static_cast<int>(view_.size());
    for (auto& row : rows) {
        row.resize(fields_.size());
        view_.push_back(static_cast<int>(rows_.size()));
        rows_.push_back(std::move(row));
    }
    emit rowsAppended(first, static_cast<int>(view_.size()) - first);
    if (current_ < 0)
        setCurrent(0);
}

Dataset::Dataset(QVector<Field> fields, QObject* parent) : QObject(parent), fields_(std::move(fields))
{
    open_ = !fields_.isEmpty();
    detectBaseTable();
}

void Dataset::detectBaseTable()
{
    // All columns from one table: edits go back to it.
    if (fields_.isEmpty())
        return;
    QString table = fields_.front().baseTable;
    for (const Field& f : fields_)
        if (f.baseTable.isEmpty() || f.baseTable.compare(table, Qt::CaseInsensitive) != 0)
            return;
    baseTable_ = table;
    keyFields_.clear();
}

Dataset::~Dataset() = default;

void Dataset::open(Connection& connection, const QString& sql, const Params& params)
{
    auto result = connection.query(sql, params);
    assign(std::move(*result));
    connection_ = &connection;
    sql_ = sql;
    params_ = params;
}

void Dataset::requery()
{
    if (!connection_)
        throw DbError(QStringLiteral("Dataset is not open on a connection"));
    checkBrowse(); // a pending edit is posted, not lost
    const QString sql = sql_;
    const Params params = params_;
    open(*connection_, sql, params);
}

void Dataset::close()
{
    cancel();
    fields_.clear();
    rows_.clear();
    view_.clear();
    state_ = State::Browse;
    open_ = false;
    current_ = -1;
    bof_ = eof_ = true;
    emit reset();
}

void Dataset::assign(Dataset&& other)
{
    fields_ = std::move(other.fields_);
    rows_ = std::move(other.rows_);
    baseTable_ = std::move(other.baseTable_);
    keyFields_ = std::move(other.keyFields_);
    if (other.connection_)
        connection_ = other.connection_;
    if (baseTable_.isEmpty())
        detectBaseTable();
    state_ = State::Browse;
    editBuffer_.clear();
    editOriginal_.clear();
    editModified_.clear();
    open_ = true;
    other.rows_.clear();
    other.fields_.clear();
    rebuildView();
    setCurrent(0); // a new result starts at its first row
}

void Dataset::setFields(QVector<Field> fields)
{
    cancel();
    fields_ = std::move(fields);
    rows_.clear();
    baseTable_.clear();
    keyFields_.clear();
    detectBaseTable();
    open_ = true;
    rebuildView();
}

void Dataset::appendRow(QVector<Value> row)
{
    row.resize(fields_.size());
    rows_.push_back(std::move(row));
    const int index = static_cast<int>(rows_.size()) - 1;
    if (filterTree_) {
        // Bound by the last rebuild of the view (setFields); unbound means
        // the filter does not fit the fields and nothing shows.
        if (!filterTree_->bound || !rowMatches(rows_.back()))
            return;
    }
    // Sorted position (the end without a sort): a binary search.
    const int pos = sortedPosition(index);
    const int keep = current_;
    view_.insert(view_.begin() + pos, index);
    emit rowInserted(pos);
    if (keep < 0)
        setCurrent(0);
    else if (pos <= keep) {
        current_ = keep + 1; // the same row stays current, one further down
        emit currentChanged(current_);
    }
}

void Dataset::reserveRows(int count)
{
    rows_.reserve(static_cast<size_t>(count));
}

int Dataset::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Dataset::requireField(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

void Dataset::setCurrent(int row)
{
    // Moving away from a row being edited posts it first (a failed post
    // throws and the move does not happen).
    if (state_ != State::Browse && row != current_)
        post();
    const int count = recordCount();
    if (count == 0) {
        current_ = -1;
        bof_ = eof_ = true;
    } else {
        current_ = std::clamp(row, 0, count - 1);
        bof_ = eof_ = false;
    }
    emit currentChanged(current_);
}

void Dataset::first()
{
    setCurrent(0);
}

void Dataset::last()
{
    setCurrent(recordCount() - 1);
}

void Dataset::next()
{
    if (current_ + 1 >= recordCount()) {
        eof_ = true;
        return;
    }
    setCurrent(current_ + 1);
}

void Dataset::prior()
{
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    setCurrent(current_ - 1);
}

bool Dataset::moveTo(int row)
{
    if (row < 0 || row >= recordCount())
        return false;
    setCurrent(row);
    return true;
}

bool Dataset::locate(const QString& fieldName, const Value& value)
{
    const int f = fieldIndex(fieldName);
    if (f < 0)
        return false;
    for (int r = 0; r < recordCount(); ++r) {
        if (valueAt(r, f) == value) {
            setCurrent(r);
            return true;
        }
    }
    return false;
}

Value Dataset::value(int fieldIndex) const
{
    if (state_ != State::Browse && fieldIndex >= 0 && fieldIndex < editBuffer_.size())
        return editBuffer_[fieldIndex];
    if (current_ < 0)
        return Value();
    return valueAt(current_, fieldIndex);
}

Value Dataset::value(const QString& fieldName) const
{
    return value(requireField(fieldName));
}

Value Dataset::valueAt(int row, int fieldIndex) const
{
    if (row < 0 || row >= recordCount() || fieldIndex < 0 || fieldIndex >= fields_.size())
        return Value();
    return rows_[static_cast<size_t>(view_[static_cast<size_t>(row)])][fieldIndex];
}

const QVector<Value>& Dataset::rowAt(int row) const
{
    return rows_.at(static_cast<size_t>(view_.at(static_cast<size_t>(row))));
}

} // namespace canteen::db
