#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/result_bound.h"
#include "platform/db/value.h"
#include "platform/tsql/parser.h"
#include "platform/tsql/translator.h"

namespace canteen::db {

// A variable of a batch: its declared type and its value.
struct Variable {
    tsql::SqlType type;
    Value value;
};

// The run-time state of one batch: what it was given, its variables, and
// what its statements gave back.
struct BatchRun {
    // A RAISERROR of severity 11 or more: the batch goes on, the caller
    // gets the error when it ends.
    std::optional<DbError> raised;
    const Connection::MessageHandler* messages = nullptr;   // PRINT, RAISERROR below 11
    const Connection::RowCountHandler* rowCounts = nullptr; // a statement's rows changed
    int resultSets = 0;                                     // query results the batch has given so far
    QStringList tableVariables;                             // DECLARE @t TABLE: their tables ("#@t"), dropped when the batch ends
    ResultBound bound;                                      // the rows its results hold, against the connection's bound
    const Params* params = nullptr;
    QHash<QString, Variable> vars;
    std::int64_t rows = -1;
    std::int64_t queryRows = -1; // rows the last query step gave
    std::unique_ptr<Dataset> result;
    std::vector<std::unique_ptr<Dataset>>* all = nullptr; // every result set, when asked for
    RowSink* sink = nullptr;                              // paged fetch: query rows go here as they are read
    int pageRows = 0;
    bool stopped = false;   // the sink asked to stop
    bool cachePlans = true; // the batch is kept, and so may the plans of its statements be
    tsql::Plan uncached;    // the plan of the statement running, when they may not

    // The value a step's placeholder takes: a parameter of the batch or a variable.
    const Value& valueOf(const tsql::Bind& bind, const QString& text) const;
};

// What a backend does with the translator's output: it keeps the catalog the
// translator reads, and prepares, binds and steps the printed statements.
class PlanExecutor {
public:
    virtual ~PlanExecutor() = default;
    // The declared tables and columns the translator reads.
    virtual const tsql::Catalog& catalog() const = 0;
    // Reads the catalog again when another connection changed the schema.
    virtual void refreshCatalog() = 0;
    // Runs every step of a statement's plan, as one unit when it has several.
    virtual void runPlan(const tsql::Plan& plan, BatchRun& run, const QString& text) = 0;
    // Runs a single query step (a condition or a value for a variable).
    virtual void runStep(const tsql::Step& step, BatchRun& run, const QString& text) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    // Identity values handed out in the transaction stay used: the next
    // insert numbers on from them.
    virtual void rollback() = 0;
    // The identity (rowid) of the last row the last insert wrote.
    virtual std::int64_t lastInsertRowid() const = 0;
    // Whether a database transaction is open.
    virtual bool inTransaction() const = 0;
    // Between two rounds of a WHILE loop, whose statements may each be too
    // short for the backend to look at its stop requests: throws the
    // error of a stopped statement when the batch is to stop.
    virtual void checkStop(const QString& text) = 0;
};

// Runs T-SQL batches on an executor: parses and translates each statement
// (both cached by text), interprets DECLARE, SET, IF, blocks and
// transactions itself, keeps the variables in the database's storage form
// and @@ROWCOUNT, and hands each other statement's plan to the executor.
class BatchRunner {
public:
    explicit BatchRunner(PlanExecutor& executor) : executor_(executor) {}

    void run(const QString& sql, const Params& params, BatchRun& run);

    // The SQLite text a batch translates to, statement by statement
    // (diagnostics and tests); a statement that cannot be translated shows
    // its error as a comment.
    QString translate(const QString& sql);

private:
    struct CachedPlan {
        quint64 version = 0;
        QString varKey;
        tsql::Plan plan;
    };

    std::shared_ptr<tsql::Batch> parse(const QString& sql, BatchRun& run);
    const tsql::Plan& plan(const tsql::Stmt& st, BatchRun& run);
    void runLong(const QString& sql, const Params& params, BatchRun& run);
    // How a statement ends: on to the next one, or out of a loop or the batch.
    enum class Flow { Next, Break, Continue, Return };
    Flow runStatement(const tsql::Stmt& st, BatchRun& run);
    Flow runStatementOnly(const tsql::Stmt& st, BatchRun& run);
    Flow runWhile(const tsql::Stmt& st, BatchRun& run);
    void runRaiserror(const tsql::Stmt& st, BatchRun& run);
    void message(BatchRun& run, const ServerMessage& m) const;
    void beginTransaction();
    void commitTransaction(const QString& text);
    void rollbackTransaction(const QString& text);
    void runStatements(const std::vector<tsql::StmtPtr>& statements, BatchRun& run);
    void dropTableVariables(BatchRun& run);
    void runAssigningSelect(const tsql::Stmt& st, BatchRun& run);
    Value scalar(const tsql::Expr& e, const BatchRun& run, tsql::SqlType* type, const QString& text);
    bool condition(const tsql::Expr& e, const BatchRun& run, const QString& text);

    void startRun(BatchRun& run);
    void syncTranCount(BatchRun& run) const;
    void noteIdentity(const tsql::Stmt& st, BatchRun& run);

    PlanExecutor& executor_;
    // @@IDENTITY: the last identity value an insert of this connection
    // gave, NULL before the first (SCOPE_IDENTITY() is the batch's own)
    Value identity_;
    // @@TRANCOUNT: BEGIN TRAN counts up, COMMIT down; only the outermost
    // pair is a database transaction
    int tranCount_ = 0;
    QHash<QString, std::shared_ptr<tsql::Batch>> batches_;
    QHash<const tsql::Stmt*, CachedPlan> plans_;
};

} // namespace canteen::db
