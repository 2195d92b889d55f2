#include "platform/db/dataset.h"

namespace canteen::db {

Connection::~Connection() = default;

Dataset::Dataset(QVector<Field> fields, QObject* parent) : QObject(parent), fields_(std::move(fields))
{
    open_ = !fields_.isEmpty();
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
    const QString sql = sql_;
    const Params params = params_;
    open(*connection_, sql, params);
}

void Dataset::close()
{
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
    state_ = State::Browse;
    open_ = true;
    other.rows_.clear();
    other.fields_.clear();
    rebuildView();
}

void Dataset::setFields(QVector<Field> fields)
{
    fields_ = std::move(fields);
    rows_.clear();
    open_ = true;
    rebuildView();
}

void Dataset::appendRow(QVector<Value> row)
{
    row.resize(fields_.size());
    rows_.push_back(std::move(row));
    // Fast path while filling without filter or sort: the view follows.
    if (!filterTree_ && sort_.isEmpty()) {
        view_.push_back(static_cast<int>(rows_.size()) - 1);
        if (current_ < 0)
            setCurrent(0);
        return;
    }
    rebuildView();
}

void Dataset::reserveRows(int count) { rows_.reserve(static_cast<size_t>(count)); }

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

void Dataset::first() { setCurrent(0); }

void Dataset::last() { setCurrent(recordCount() - 1); }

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

Value Dataset::value(const QString& fieldName) const { return value(requireField(fieldName)); }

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

bool Dataset::isBatch() const { return connection_ == nullptr || baseTable_.isEmpty(); }

} // namespace canteen::db
