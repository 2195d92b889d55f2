// Placeholder until filter, sort and write-back land: view = all rows.
#include "platform/db/dataset.h"

namespace canteen::db {

struct Dataset::FilterNode {};

void Dataset::rebuildView()
{
    view_.clear();
    view_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        view_.push_back(static_cast<int>(i));
    setCurrent(0);
    emit reset();
}

void Dataset::setFilter(const QString&) { throw DbError(QStringLiteral("filter: not yet available")); }
void Dataset::setSort(const QString&) { throw DbError(QStringLiteral("sort: not yet available")); }
void Dataset::edit() { throw DbError(QStringLiteral("edit: not yet available")); }
void Dataset::append() { throw DbError(QStringLiteral("edit: not yet available")); }
void Dataset::setValue(int, const Value&) { throw DbError(QStringLiteral("edit: not yet available")); }
void Dataset::setValue(const QString&, const Value&) { throw DbError(QStringLiteral("edit: not yet available")); }
void Dataset::post() {}
void Dataset::cancel() {}
void Dataset::deleteRecord() { throw DbError(QStringLiteral("edit: not yet available")); }
void Dataset::setBaseTable(const QString& table, const QStringList& keyFields)
{
    baseTable_ = table;
    keyFields_ = keyFields;
}

} // namespace canteen::db
