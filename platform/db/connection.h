#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/error.h"
#include "platform/db/export.h"
#include "platform/db/value.h"

namespace canteen::db {

class Dataset;

// A message of the server that is not a result: PRINT, or RAISERROR of a
// severity below 11 (an informational message).
struct ServerMessage {
    QString text;
    int number = 0; // 0 for PRINT, 50000 for a RAISERROR text
    int severity = 0;
    int state = 0;
    int resultSets = 0; // result sets the batch had given before it, for a console to keep their order
};

// Positional parameters for the "?" markers of a statement.
using Params = QVector<Value>;

// Receives a result set while it is read (a paged fetch): begin() with the
// shape of the result (its fields, no rows), then pages of rows in order.
class CANTEEN_DB_API RowSink {
public:
    virtual ~RowSink();
    virtual void begin(const Dataset& shape) = 0;
    // The rows read since the last page (moved from by the sink as it likes);
    // false stops the fetch.
    virtual bool page(std::vector<QVector<Value>>& rows) = 0;
};

// The one connection every statement goes through. Statements are T-SQL
// batches, the system's own texts; a backend that is not SQL Server
// translates them. Every failure throws DbError with the server's message.
class CANTEEN_DB_API Connection {
public:
    virtual ~Connection();

    // "sqlite" or "odbc".
    virtual QString backend() const = 0;

    // Runs a batch (one or more statements). Returns the number of rows the
    // last row-changing statement touched, or -1 when none did.
    virtual std::int64_t execute(const QString& sql, const Params& params = {}) = 0;

    // Runs a batch and returns all rows of its last result set.
    virtual std::unique_ptr<Dataset> query(const QString& sql, const Params& params = {}) = 0;

    // Runs a batch and returns every result set it produced, in order (a
    // console shows them all). The default gives the last one, if any.
    virtual std::vector<std::unique_ptr<Dataset>> queryAll(const QString& sql, const Params& params = {});

    // Runs a batch and hands the rows of its result set to `sink` in pages of
    // `pageRows`, as they are read, so that a caller can show the first rows
    // before the last is read. The default reads everything, then hands it
    // over as one page.
    virtual void queryInPages(const QString& sql, const Params& params, int pageRows, RowSink& sink);

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // Names of the user tables (and views) of the database.
    virtual QStringList tableNames() = 0;
    // Key columns of a table, for writing dataset edits back; empty when none.
    virtual QStringList primaryKey(const QString& table) = 0;

    // Makes everything committed so far survive a power loss, whatever
    // faster synchronous setting ordinary commits use.
    virtual void makeDurable() {}

    // When another program is writing to the database, a statement waits
    // for it up to a limit (a minute unless set) before it fails with
    // "database is locked" and names the other work when it can. The notice
    // hears once per wait, after a moment, that the statement is waiting
    // (a line in a job's output, a window's status). The work name is how
    // other programs waiting for this connection see it. A backend whose
    // server handles waiting itself ignores these.
    using BusyNotice = std::function<void(const QString& text)>;
    virtual void setBusyNotice(BusyNotice notice) { (void)notice; }
    virtual void setBusyWait(int milliseconds) { (void)milliseconds; }
    virtual void setWorkName(const QString& name) { (void)name; }

    // Long statements: while a statement runs, the hook is called every few
    // thousand steps of its work (a window handles its pending events
    // there). False from it stops the statement, which then fails with
    // StatementStopped; a stopped statement changes nothing. The hook must
    // not run statements on this connection: they fail. An empty hook
    // removes it. A backend whose server runs the statements elsewhere
    // ignores it.
    using ProgressHook = std::function<bool()>;
    virtual void setProgressHook(ProgressHook hook) { (void)hook; }

    // Messages of the batches (PRINT, RAISERROR below severity 11) reach
    // the handler as the batch runs, in order. Without one they are
    // dropped. An empty handler removes it.
    using MessageHandler = std::function<void(const ServerMessage& message)>;
    virtual void setMessageHandler(MessageHandler handler) { (void)handler; }

    // A console's "(N rows affected)": after each statement that changed
    // rows, its count, with the result sets the batch had given before it
    // (to keep their order). Without a handler nothing is reported; an
    // empty handler removes it. A backend that cannot tell ignores it.
    using RowCountHandler = std::function<void(std::int64_t rows, int resultSets)>;
    virtual void setRowCountHandler(RowCountHandler handler) { (void)handler; }

    // The most a batch's results may hold, in rows (0: no bound) and in
    // bytes of memory (an estimate of the rows as held; the embedded
    // database also counts the memory its own work takes, such as a sort of
    // a huge join before its first row): a result that grows past either
    // fails with ResultTooLarge instead of taking the machine's memory.
    static constexpr std::int64_t kDefaultResultBytes = std::int64_t(512) << 20;
    virtual void setResultLimit(std::int64_t maxRows, std::int64_t maxBytes)
    {
        (void)maxRows;
        (void)maxBytes;
    }

    // The text the database runs for a batch: on the embedded database its
    // SQLite translation, elsewhere the batch itself. Runs nothing.
    virtual QString translate(const QString& sql) { return sql; }
};

// Opens a connection from a connection text:
//   "sqlite:PATH"        the embedded database file
//   "odbc:CONNSTRING"    an ODBC connection string (SQL Server in production)
// A missing database file is created (empty) only when createMissing is set;
// otherwise the open fails with a message that names the file and says how
// to create a database, and nothing is created.
CANTEEN_DB_API std::unique_ptr<Connection> openConnection(const QString& connectionText, bool createMissing = true);

} // namespace canteen::db
