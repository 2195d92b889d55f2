#include "platform/db/result_bound.h"

#include "platform/db/error.h"

namespace canteen::db {

void ResultBound::hold(const QVector<Value>& row, const QString& statement)
{
    // the row as held: its cells, and the characters and bytes they point to
    std::int64_t bytes = 64 + static_cast<std::int64_t>(row.size() * sizeof(Value));
    for (const Value& v : row) {
        if (v.type() == ValueType::Text)
            bytes += 32 + 2 * static_cast<std::int64_t>(v.toString().size());
        else if (v.type() == ValueType::Bytes)
            bytes += 32 + v.toBytes().size();
    }
    ++rows_;
    bytes_ += bytes;
    const bool tooManyRows = maxRows_ > 0 && rows_ > maxRows_;
    if (!tooManyRows && !(maxBytes_ > 0 && bytes_ > maxBytes_))
        return;
    const QString bound = tooManyRows              ? QStringLiteral("at most %1 rows").arg(maxRows_)
                          : maxBytes_ >= (1 << 20) ? QStringLiteral("at most %1 MB of rows").arg(maxBytes_ >> 20)
                                                   : QStringLiteral("at most %1 bytes of rows").arg(maxBytes_);
    throw ResultTooLarge(QStringLiteral("The result is larger than this connection allows (%1): the statement was stopped "
                                        "after %2 rows. Narrow it with WHERE or TOP, or raise the bound.")
                             .arg(bound)
                             .arg(rows_ - 1),
                         statement);
}

} // namespace canteen::db
