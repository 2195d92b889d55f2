#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "platform/db/export.h"
#include "platform/db/connection.h"

namespace canteen::db {

class Dataset;

// The embedded database: a SQLite file (or ":memory:") that runs the
// system's T-SQL batches through the translator in platform/tsql.
// Temporary (#) tables live as long as the connection.
//
// Storage: datetimes as text "YYYY-MM-DD HH:MM:SS.mmm", decimal and money as
// REAL rounded to the column's scale on write, bit as 0/1, texts with the
// case- and trailing-blank-insensitive collation TSQL_CI. The declared T-SQL
// type of every column is kept in the tables __tsql_objects and
// __tsql_columns (in main, and in temp for # tables); sysobjects and
// syscolumns are views over them. Open such a file only through this class:
// the collation and the functions the statements use are registered here.
class CANTEEN_DB_API SqliteConnection : public Connection {
public:
    // A missing file is created (an empty database) only when createMissing
    // is set; otherwise DbError names the file and how to create one.
    explicit SqliteConnection(const QString& path, bool createMissing = true);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    QString backend() const override { return QStringLiteral("sqlite"); }

    std::int64_t execute(const QString& sql, const Params& params = {}) override;
    std::unique_ptr<Dataset> query(const QString& sql, const Params& params = {}) override;
    std::vector<std::unique_ptr<Dataset>> queryAll(const QString& sql, const Params& params = {}) override;
    void queryInPages(const QString& sql, const Params& params, int pageRows, RowSink& sink) override;

    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;

    QStringList tableNames() override;
    QStringList primaryKey(const QString& table) override;

    void makeDurable() override;

    void setBusyNotice(BusyNotice notice) override;
    void setBusyWait(int milliseconds) override;
    void setWorkName(const QString& name) override;

    // The file the connection opened.
    const QString& path() const;

    // The SQLite text a T-SQL batch translates to (diagnostics, tests).
    QString translate(const QString& sql);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace canteen::db
