#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "platform/db/connection.h"
#include "platform/db/export.h"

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
    void setProgressHook(ProgressHook hook) override;
    void setMessageHandler(MessageHandler handler) override;
    void setRowCountHandler(RowCountHandler handler) override;
    void setResultLimit(std::int64_t maxRows, std::int64_t maxBytes) override;

    // SQLite virtual-machine steps between two calls of the progress hook.
    static constexpr int kProgressSteps = 10000;

    // Stops the statement running, from any thread: it fails with an error.
    // A statement that starts after the call runs as usual.
    void interrupt();

    // The file the connection opened.
    const QString& path() const;

    // Backup, restore and check. While a connection has a database file open
    // it holds the file's users lock shared ("<file>-users" beside it), so
    // that a restore can tell that no one else uses the file.

    // Copies the whole database into `file`, a new file, with SQLite's online
    // backup: every transaction committed when it starts, also those still in
    // the write-ahead log (which a plain copy of the file would miss), while
    // other connections go on reading and writing. The copy is one file in
    // rollback-journal mode. A failed backup leaves no file; DbError says why.
    void backupTo(const QString& file);
    // Replaces the database's content with that of `file` (a backup, which
    // must pass integrityProblems() first). Refused with DbError while any
    // other connection, of this process or another, has the database open;
    // `refusedInUse` then tells that reason apart from the others.
    void restoreFrom(const QString& file, bool* refusedInUse = nullptr);
    // SQLite's integrity check with this system's collation and functions
    // registered, and the type catalog checked against the tables: one text
    // per problem (at most about `limit`), empty for a sound database.
    QStringList integrityProblems(int limit = 100);

    // The SQLite text a T-SQL batch translates to (diagnostics, tests).
    QString translate(const QString& sql) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace canteen::db
