#pragma once

#include <QString>
#include <stdexcept>

#include "platform/db/export.h"

namespace canteen::db {

// A failed statement: the server's (or the translator's) message, and the
// statement that failed. Every database error reaches the caller as one.
class CANTEEN_DB_API DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& statement = QString())
        : std::runtime_error(message.toStdString()), message_(message), statement_(statement)
    {}
    const QString& message() const { return message_; }
    const QString& statement() const { return statement_; }

private:
    QString message_;
    QString statement_;
};

// A statement stopped by the connection's progress hook (the user closed
// the window it ran for).
class CANTEEN_DB_API StatementStopped : public DbError {
public:
    using DbError::DbError;
};

// A result that grew past the connection's bound (Connection::setResultLimit).
class CANTEEN_DB_API ResultTooLarge : public DbError {
public:
    using DbError::DbError;
};

} // namespace canteen::db
