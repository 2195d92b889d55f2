#pragma once

#include <QString>
#include <QVector>
#include <cstdint>

#include "platform/db/export.h"
#include "platform/db/value.h"

namespace canteen::db {

// The rows a batch's results hold, against the connection's bound
// (Connection::setResultLimit): past it the statement fails with
// ResultTooLarge before memory runs out. 0 is no bound.
class CANTEEN_DB_API ResultBound {
public:
    ResultBound() = default;
    ResultBound(std::int64_t maxRows, std::int64_t maxBytes) : maxRows_(maxRows), maxBytes_(maxBytes) {}

    // Counts a row read into the results; throws ResultTooLarge past the bound.
    void hold(const QVector<Value>& row, const QString& statement);

private:
    std::int64_t maxRows_ = 0, maxBytes_ = 0;
    std::int64_t rows_ = 0, bytes_ = 0;
};

} // namespace canteen::db
