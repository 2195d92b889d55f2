#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "platform/db/connection.h"
#include "platform/db/export.h"

namespace canteen::db {

// A database reached through ODBC (SQL Server in production) by Qt's ODBC
// driver. Statements are sent unchanged; "?" markers are bound in order.
// Numeric and decimal columns arrive as exact decimals.
class CANTEEN_DB_API OdbcConnection : public Connection {
public:
    // An ODBC connection string ("DRIVER=…;SERVER=…" or "DSN=…"). Throws
    // DbError with the driver's message when the connection fails.
    explicit OdbcConnection(const QString& connectionString);
    ~OdbcConnection() override;
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    QString backend() const override { return QStringLiteral("odbc"); }

    std::int64_t execute(const QString& sql, const Params& params = {}) override;
    std::unique_ptr<Dataset> query(const QString& sql, const Params& params = {}) override;
    std::vector<std::unique_ptr<Dataset>> queryAll(const QString& sql, const Params& params = {}) override;
    // Rows go to the sink as the driver delivers them, in pages.
    void queryInPages(const QString& sql, const Params& params, int pageRows, RowSink& sink) override;
    void setResultLimit(std::int64_t maxRows, std::int64_t maxBytes) override;

    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;

    QStringList tableNames() override;
    QStringList primaryKey(const QString& table) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace canteen::db
