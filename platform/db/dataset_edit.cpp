// Editing a Dataset: the edit buffer, post/cancel/delete, and writing a row
// back to its single base table by key.
#include <QRegularExpression>

#include "platform/db/dataset_internal.h"

namespace canteen::db {

namespace {

// Reduces a table name to its last part without brackets, so that differently written names can be
// compared: dbo.t, [dbo].[t] and [t] all come out as t. A dot inside a single bracketed name
// belongs to the name, so [a.b] gives a.b; that is why the first branch is skipped when the name
// ends in ']'.
QString unqualified(QString table)
{
    table = table.trimmed();
    const int dot = table.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && !table.endsWith(QLatin1Char(']')))
        table = table.mid(dot + 1);
    else if (table.contains(QLatin1String("].[")))
        table = table.mid(table.lastIndexOf(QLatin1String("].[")) + 2);
    // Inside brackets a doubled ]] stands for one ], so [a]]b] becomes a]b.
    if (table.startsWith(QLatin1Char('[')) && table.endsWith(QLatin1Char(']')))
        table = table.mid(1, table.size() - 2).replace(QLatin1String("]]"), QLatin1String("]"));
    return table;
}

// Compares only the last part of each name and ignores case, so the schema plays no part:
// dbo.Items and [items] are the same table here.
bool sameTable(const QString& a, const QString& b)
{
    return unqualified(a).compare(unqualified(b), Qt::CaseInsensitive) == 0;
}

// Same value for write-back purposes: both null, or equal with the same kind.
bool sameValue(const Value& a, const Value& b)
{
    // Nulls are settled first, so the comparisons below see two real values. A null and an empty
    // text are different and count as a change.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.type() == ValueType::Text && b.type() == ValueType::Text)
        return a.toString() == b.toString(); // case or trailing blanks changed: still a change
    return a.compare(b) == 0;
}

} // namespace

void Dataset::setBaseTable(const QString& table, const QStringList& keyFields)
{
    baseTable_ = table;
    keyFields_ = keyFields;
}

// Gives the base table column behind field i, or an empty string when the field must not be
// written. Callers treat the empty result as "skip this field", both when they build SQL and when
// they look for key columns.
QString Dataset::baseColumnOf(int i) const
{
    const Field& f = fields_[i];
    // Fields may come without any base table information. If none has it, every field is taken to
    // belong to the base table. As soon as one has it, a field with an empty or different base
    // table is treated as foreign.
    bool anyBaseInfo = false;
    for (const Field& g : fields_)
        if (!g.baseTable.isEmpty()) {
            anyBaseInfo = true;
            break;
        }
    if (anyBaseInfo && !sameTable(f.baseTable, baseTable_))
        return QString(); // a joined or computed column
    // Without a separate base column name, the field's own name serves as the column name; an
    // aliased field therefore needs baseColumn set to be written correctly.
    return f.baseColumn.isEmpty() ? f.name : f.baseColumn;
}

// Finds the field that holds a base table column. It goes through baseColumnOf, so a joined column
// with the same name as a key is not mistaken for the key; the first match wins, and -1 means that
// the column is not in the dataset.
int Dataset::fieldOfBaseColumn(const QString& column) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (baseColumnOf(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Key fields given through setBaseTable win. Otherwise the primary key is asked from the
// connection at the first write and kept in keyFields_; an empty answer is not remembered as such,
// so the next call asks again.
QStringList Dataset::keyFieldsForWrite()
{
    if (keyFields_.isEmpty() && connection_ && !baseTable_.isEmpty())
        keyFields_ = connection_->primaryKey(unqualified(baseTable_));
    return keyFields_;
}

// Converts a value to the type of field i before it enters the edit buffer, so that later
// comparison and write-back deal with the field's own type. Null passes through unchanged. For
// numbers and dates, a blank text, as from an emptied input box, becomes null instead of an error.
// A value that cannot be converted throws, naming the field.
Value Dataset::coerce(int i, const Value& v) const
{
    if (v.isNull())
        return v;
    const Field& f = fields_[i];
    bool ok = true;
    const auto bad = [&](const char* kind) {
        return DbError(
            QStringLiteral("'%1' is not a valid %2 value for field '%3'").arg(v.toString(), QLatin1String(kind), f.name));
    };
    switch (f.type) {
    case FieldType::Integer: {
        if (v.type() == ValueType::Integer)
            return v;
        if (v.type() == ValueType::Text && v.toString().trimmed().isEmpty())
            return Value();
        const std::int64_t n = v.toInt(&ok);
        if (!ok)
            throw bad("integer");
        return Value(n);
    }
    case FieldType::Bool: {
        // The words true and false are recognised before the numeric conversion, which handles the
        // other spellings.
        if (v.type() == ValueType::Text) {
            const QString t = v.toString().trimmed().toLower();
            if (t == QLatin1String("true"))
                return Value(true);
            if (t == QLatin1String("false"))
                return Value(false);
        }
        const std::int64_t n = v.toInt(&ok);
        if (!ok)
            throw bad("true/false");
        // Any nonzero number counts as true, so both 1 and -1 are stored as true.
        return Value(n != 0);
    }
    case FieldType::Decimal: {
        if (v.type() == ValueType::Text && v.toString().trimmed().isEmpty())
            return Value();
        // A declared scale decides. Without one, a value that is already a Decimal keeps its own
        // scale, so 1.25 is converted with scale 2 and not with 0.
        const int scale = f.scale > 0 ? f.scale : (v.type() == ValueType::Decimal ? v.toDecimal().scale() : 0);
        Decimal d = v.toDecimal(scale, &ok);
        if (!ok)
            throw bad("number");
        // Rescaling is done only when the field declares a scale or precision. A field with
        // precision 10 and scale 0 is thus brought to whole numbers, while a field that declares
        // neither leaves the value as it is.
        if (f.scale > 0 || f.precision > 0)
            d = d.rescaled(f.scale);
        return Value(d);
    }
    case FieldType::Double: {
        if (v.type() == ValueType::Text && v.toString().trimmed().isEmpty())
            return Value();
        const double d = v.toDouble(&ok);
        if (!ok)
            throw bad("number");
        return Value(d);
    }
    case FieldType::DateTime: {
        if (v.type() == ValueType::Text && v.toString().trimmed().isEmpty())
            return Value();
        const QDateTime t = v.toDateTime(&ok);
        if (!ok)
            throw bad("date/time");
        return Value(t);
    }
    case FieldType::Text: return v.type() == ValueType::Text ? v : Value(v.toString());
    case FieldType::Bytes: return Value(v.toBytes());
    }
    return v;
}

// Ends a pending edit or insert by posting it, not by discarding it. When the post throws, the
// caller does not go on, and the edit stays open.
void Dataset::checkBrowse()
{
    if (state_ != State::Browse)
        post();
}

// Starting an edit twice does no harm: in Edit or Insert state the call returns at once and the
// buffer keeps what was already entered.
void Dataset::edit()
{
    if (state_ != State::Browse)
        return;
    if (current_ < 0)
        throw DbError(QStringLiteral("No current record to edit"));
    // Two copies are taken: editBuffer_ receives the changes, and editOriginal_ keeps the values
    // as read, which writeBack needs to find the row and to see which columns changed.
    editOriginal_ = rowAt(current_);
    editBuffer_ = editOriginal_;
    editModified_ = QVector<bool>(fields_.size(), false);
    state_ = State::Edit;
}

void Dataset::append()
{
    // A pending edit has to be posted before the buffers are reused, or its changes would be
    // overwritten here.
    checkBrowse();
    if (fields_.isEmpty())
        throw DbError(QStringLiteral("Dataset has no fields"));
    editOriginal_.clear();
    // The new row starts with a default Value in each field. It is not part of rows_ or view_
    // until post succeeds, so cancelling it has nothing to remove there.
    editBuffer_ = QVector<Value>(fields_.size());
    editModified_ = QVector<bool>(fields_.size(), false);
    state_ = State::Insert;
}

void Dataset::setValue(int fieldIndex, const Value& value)
{
    if (fieldIndex < 0 || fieldIndex >= fields_.size())
        throw DbError(QStringLiteral("Field index %1 out of range").arg(fieldIndex));
    // Setting a value outside an edit opens one on the current record, which throws when there is
    // none.
    if (state_ == State::Browse)
        edit();
    // The conversion may throw; the buffer and the modified flag then keep their former contents,
    // and the edit remains open.
    editBuffer_[fieldIndex] = coerce(fieldIndex, value);
    editModified_[fieldIndex] = true;
}

void Dataset::setValue(const QString& fieldName, const Value& value)
{
    setValue(requireField(fieldName), value);
}

void Dataset::cancel()
{
    if (state_ == State::Browse)
        return;
    // The old state is remembered because it is reset before the signal. Only a cancelled edit
    // changes what an existing row shows; a cancelled insert never had a row in the view.
    const bool wasEdit = state_ == State::Edit;
    state_ = State::Browse;
    editBuffer_.clear();
    editOriginal_.clear();
    editModified_.clear();
    if (wasEdit && current_ >= 0)
        emit rowChanged(current_);
}

// Writes the pending row to the database first and takes it into rows_ only afterwards, so a
// failed write leaves both the stored rows and the edit buffer unchanged and the user can correct
// and post again. In batch mode the database step is left out.
void Dataset::post()
{
    if (state_ == State::Browse)
        return;
    if (state_ == State::Edit) {
        if (!isBatch())
            writeBack(&editOriginal_, &editBuffer_); // throws: the edit stays
        // current_ is a position in the view, while rows_ is indexed by fetch order; view_
        // translates between them. The row keeps its position even if its new values no longer fit
        // the filter or sort, until the view is rebuilt.
        const int base = view_[size_t(current_)];
        rows_[size_t(base)] = editBuffer_;
        state_ = State::Browse;
        editBuffer_.clear();
        editOriginal_.clear();
        editModified_.clear();
        emit rowChanged(current_);
        return;
    }
    // Insert.
    QVector<Value> row = editBuffer_;
    // Works on a copy, since refreshInserted may overwrite its fields with values from the
    // database. An exception from writeBack leaves editBuffer_ and the Insert state untouched.
    if (!isBatch()) {
        writeBack(nullptr, &row);
        refreshInserted(row);
    }
    rows_.push_back(std::move(row));
    const int index = static_cast<int>(rows_.size()) - 1;
    // The new row stays visible at the end until the view is rebuilt.
    view_.push_back(index);
    state_ = State::Browse;
    editBuffer_.clear();
    editOriginal_.clear();
    editModified_.clear();
    const int pos = recordCount() - 1;
    emit rowInserted(pos);
    setCurrent(pos);
}

// Dropping an unposted insert only cancels it, as nothing was stored yet. During an edit the
// changes are discarded first, and the row is deleted with its values as they stand in rows_.
void Dataset::deleteRecord()
{
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    cancel();
    if (current_ < 0)
        throw DbError(QStringLiteral("No current record to delete"));
    const int pos = current_;
    const int base = view_[size_t(pos)];
    // The database goes first: if the delete throws, the row stays in the dataset.
    if (!isBatch())
        writeBack(&rows_[size_t(base)], nullptr);
    rows_.erase(rows_.begin() + base);
    view_.erase(view_.begin() + pos);
    // Erasing from rows_ moves all later rows down by one, so larger indices in the view must
    // follow. With view 4, 1, 3 and position 1 deleted, base is 1 and the view becomes 3, 2.
    for (int& v : view_)
        if (v > base)
            --v;
    emit rowRemoved(pos);
    // The row that moved into the gap becomes current; after deleting the last one it is the row
    // before it, and -1 when no rows are left.
    setCurrent(std::min(pos, recordCount() - 1));
}

// True when changes stay in memory only: by request, or because there is no connection or base
// table to write to. writeBack relies on this check by its callers, as it uses connection_ without
// testing it.
bool Dataset::isBatch() const
{
    return batchMode_ || connection_ == nullptr || baseTable_.isEmpty();
}

// The two pointers choose the statement: both mean UPDATE, only before means DELETE, only after
// means INSERT. Placeholders are positional, so params must be filled in the order in which the
// question marks appear in the SQL.
void Dataset::writeBack(const QVector<Value>* before, const QVector<Value>* after)
{
    const QString table = quoteIdentifier(baseTable_);
    Params params;

    // WHERE by key (values as read), or by every column when the table has none.
    const auto whereClause = [&](const QVector<Value>& row) {
        QStringList keys = keyFieldsForWrite();
        QList<int> idx;
        QStringList cols;
        if (!keys.isEmpty()) {
            for (const QString& k : keys) {
                const int found = fieldOfBaseColumn(k);
                // A missing key column is an error rather than a condition to leave out, since a
                // WHERE with part of the key could hit other rows.
                if (found < 0)
                    throw DbError(
                        QStringLiteral("Key column '%1' of table %2 is not in the dataset; the row cannot be written back")
                            .arg(k, baseTable_));
                idx << found;
                cols << k;
            }
        } else {
            for (int i = 0; i < fields_.size(); ++i) {
                const QString c = baseColumnOf(i);
                // Without a key, doubles and binary columns are left out of the condition: an
                // equality test on a rounded double may miss the very row it was read from.
                if (!c.isEmpty() && fields_[i].type != FieldType::Bytes && fields_[i].type != FieldType::Double) {
                    idx << i;
                    cols << c;
                }
            }
            if (idx.isEmpty())
                throw DbError(QStringLiteral("Table %1 has no key; the row cannot be written back").arg(baseTable_));
        }
        QStringList terms;
        for (int j = 0; j < idx.size(); ++j) {
            const Value& v = row[idx[j]];
            // In SQL, =NULL is never true, so a null needs IS NULL. It has no placeholder, and
            // therefore nothing is added to params for it.
            if (v.isNull()) {
                terms << quoteIdentifier(cols[j]) + QStringLiteral(" IS NULL");
            } else {
                terms << quoteIdentifier(cols[j]) + QStringLiteral("=?");
                params << v;
            }
        }
        return terms.join(QStringLiteral(" AND "));
    };

    if (before && after) {
        QStringList sets;
        for (int i = 0; i < fields_.size(); ++i) {
            const QString c = baseColumnOf(i);
            // Only columns whose value really differs enter the SET list; setting a field back to
            // its old value costs nothing, and an unchanged generated column does not trigger the
            // error below.
            if (c.isEmpty() || sameValue((*before)[i], (*after)[i]))
                continue;
            if (fields_[i].autoIncrement)
                throw DbError(
                    QStringLiteral("Field '%1' is generated by the database and cannot be changed").arg(fields_[i].name));
            sets << quoteIdentifier(c) + QStringLiteral("=?");
            params << (*after)[i];
        }
        if (sets.isEmpty())
            return; // nothing changed
        // whereClause adds its values to params when it runs, so it must run after the loop that
        // added the SET values. For two changed columns and one key, params holds the two new
        // values and then the key value as read.
        const QString sql =
            QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), whereClause(*before));
        const auto n = connection_->execute(sql, params);
        if (n == 0)
            throw DbError(QStringLiteral("The row to update was not found; it may have been changed or deleted by another user"),
                          sql);
        return;
    }
    if (before) {
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, whereClause(*before));
        const auto n = connection_->execute(sql, params);
        if (n == 0)
            throw DbError(QStringLiteral("The row to delete was not found; it may have been changed or deleted by another user"),
                          sql);
        return;
    }
    QStringList cols, marks;
    for (int i = 0; i < fields_.size(); ++i) {
        const QString c = baseColumnOf(i);
        // Generated columns are left to the database; refreshInserted reads their values back
        // afterwards.
        if (c.isEmpty() || fields_[i].autoIncrement || (*after)[i].isNull())
            continue; // unset columns take their defaults
        cols << quoteIdentifier(c);
        marks << QStringLiteral("?");
        params << (*after)[i];
    }
    // An INSERT with an empty column list is not accepted by all databases, so a row with nothing
    // set uses the DEFAULT VALUES form.
    const QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                       : QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                             .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    connection_->execute(sql, params);
}

void Dataset::refreshInserted(QVector<Value>& row)
{
    // Fills in what the database chose (identity, defaults) when that is one
    // cheap statement away; the row is written either way.
    try {
        // Only the first generated base column is looked up; the loop ends after it.
        for (int i = 0; i < fields_.size(); ++i) {
            if (!fields_[i].autoIncrement || baseColumnOf(i).isEmpty())
                continue;
            Value id;
            // The probes ask in SQL Server's and then in SQLite's way. A database that does not
            // know a statement raises an error, which is swallowed so that the next one is tried;
            // the first result that is not null wins.
            for (const char* probe : {"SELECT @@IDENTITY", "SELECT last_insert_rowid()"}) {
                try {
                    auto r = connection_->query(QString::fromLatin1(probe));
                    if (r->recordCount() > 0 && !r->valueAt(0, 0).isNull()) {
                        id = r->valueAt(0, 0);
                        break;
                    }
                } catch (const DbError&) {}
            }
            // The probe may return another numeric type than the field has, so the value is
            // converted like user input.
            if (!id.isNull())
                row[i] = coerce(i, id);
            break;
        }
        QStringList cols, where;
        QList<int> colIdx;
        Params params;
        for (int i = 0; i < fields_.size(); ++i) {
            const QString c = baseColumnOf(i);
            if (!c.isEmpty()) {
                cols << quoteIdentifier(c);
                colIdx << i;
            }
        }
        // By the key when all its values are known; otherwise by the values
        // just inserted (exact types only), accepted only when exactly one
        // row matches, which then can only be this one.
        const QStringList keys = keyFieldsForWrite();
        bool byKey = !keys.isEmpty();
        for (const QString& k : keys) {
            const int found = fieldOfBaseColumn(k);
            // One key column that is missing or still null makes the key unusable. The terms
            // collected so far are then incomplete, which is why the fallback clears both where
            // and params before it starts.
            if (found < 0 || row[found].isNull()) {
                byKey = false;
                break;
            }
            where << quoteIdentifier(k) + QStringLiteral("=?");
            params << row[found];
        }
        if (!byKey) {
            where.clear();
            params.clear();
            for (int j = 0; j < colIdx.size(); ++j) {
                const Field& f = fields_[colIdx[j]];
                const Value& v = row[colIdx[j]];
                // Null columns are skipped because the database may have put a default there, and
                // an equality test with null would match nothing. The generated column is skipped
                // as its value may be unknown at this point.
                if (v.isNull() || f.autoIncrement || f.type == FieldType::Double || f.type == FieldType::Bytes)
                    continue;
                where << cols[j] + QStringLiteral("=?");
                params << v;
            }
            if (where.isEmpty())
                return;
        }
        auto r = connection_->query(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                .arg(cols.join(QLatin1Char(',')), quoteIdentifier(baseTable_), where.join(QStringLiteral(" AND "))),
            params);
        if (r->recordCount() != 1)
            return;
        // The SELECT lists the columns in the order of cols, which was filled together with
        // colIdx, so result column j belongs to field colIdx[j]. Foreign columns are not selected
        // and keep their values.
        for (int j = 0; j < colIdx.size(); ++j)
            row[colIdx[j]] = r->valueAt(0, j);
    } catch (const DbError&) {}
}

} // namespace canteen::db
