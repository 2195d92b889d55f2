#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

#include "platform/tsql/ast.h"
#include "platform/tsql/export.h"

namespace canteen::tsql {

// A batch the translator refuses: a syntax error, an unknown object, or a
// construct it does not translate. The message names the place.
class CANTEEN_TSQL_API TranslateError : public std::runtime_error {
public:
    TranslateError(const QString& message, Pos pos) : std::runtime_error(message.toStdString()), message_(message), pos_(pos) {}
    const QString& message() const { return message_; }
    Pos pos() const { return pos_; }

private:
    QString message_;
    Pos pos_;
};

// Parses a T-SQL batch into statements. Throws TranslateError.
CANTEEN_TSQL_API std::shared_ptr<Batch> parseBatch(const QString& sql);

// Reads the statements of a batch one at a time, so that a long script is
// never held as statements all at once. `sql` must outlive the reader.
class CANTEEN_TSQL_API StatementReader {
public:
    explicit StatementReader(const QString& sql);
    ~StatementReader();
    StatementReader(const StatementReader&) = delete;
    StatementReader& operator=(const StatementReader&) = delete;

    // The next statement; null at the end. Throws TranslateError.
    StmtPtr next();
    // The parameter markers of the statements read so far.
    int paramCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace canteen::tsql
