#include "platform/db/sqlite/sqlite_connection.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <sqlite3.h>

#include "platform/core/owner_lock.h"
#include "platform/db/batch_runner.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/busy_wait.h"
#include "platform/db/sqlite/sqlite_backup.h"
#include "platform/db/sqlite/sqlite_decimal.h"
#include "platform/db/sqlite/sqlite_functions.h"
#include "platform/text/codepage.h"
#include "platform/text/fill.h"
#include "platform/tsql/translator.h"

namespace canteen::db {

using namespace canteen::tsql;

namespace {

const char* kCatalogSql = "CREATE TABLE IF NOT EXISTS %1.__tsql_objects(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "name TEXT NOT NULL COLLATE NOCASE UNIQUE, xtype TEXT NOT NULL, pk TEXT NOT NULL DEFAULT '');"
                          "CREATE TABLE IF NOT EXISTS %1.__tsql_columns(tbl TEXT NOT NULL COLLATE NOCASE, pos INTEGER NOT NULL, "
                          "name TEXT NOT NULL COLLATE NOCASE, type TEXT NOT NULL, ident INTEGER NOT NULL DEFAULT 0, "
                          "required INTEGER NOT NULL DEFAULT 0, dflt TEXT, PRIMARY KEY(tbl, name));";

const char* kViewsSql =
    "CREATE TEMP VIEW IF NOT EXISTS __tsql_sysobjects AS SELECT id, name, xtype FROM main.__tsql_objects;"
    "CREATE TEMP VIEW IF NOT EXISTS __tsql_tempobjects AS SELECT -id AS id, name, xtype FROM temp.__tsql_objects;"
    "CREATE TEMP VIEW IF NOT EXISTS __tsql_syscolumns AS SELECT o.id AS id, c.name AS name, c.pos AS colid, "
    "c.type AS type, 1 - c.required AS isnullable FROM main.__tsql_columns c JOIN main.__tsql_objects o ON o.name = c.tbl;"
    "CREATE TEMP VIEW IF NOT EXISTS __tsql_sysindexes AS SELECT o.id AS id, CASE WHEN substr(m.name, 1, length(m.tbl_name) + 1) "
    "= m.tbl_name || '.' THEN substr(m.name, length(m.tbl_name) + 2) ELSE m.name END AS name FROM main.sqlite_master m "
    "JOIN main.__tsql_objects o ON o.name = m.tbl_name WHERE m.type = 'index';";

FieldType fieldType(const SqlType& t)
{
    switch (t.kind) {
    case TypeKind::Int:
    case TypeKind::BigInt: return FieldType::Integer;
    case TypeKind::Bit: return FieldType::Bool;
    case TypeKind::Money:
    case TypeKind::Decimal: return FieldType::Decimal;
    case TypeKind::Float: return FieldType::Double;
    case TypeKind::DateTime: return FieldType::DateTime;
    case TypeKind::Bytes: return FieldType::Bytes;
    default: return FieldType::Text;
    }
}

QString columnText(sqlite3_stmt* st, int i)
{
    const unsigned char* t = sqlite3_column_text(st, i);
    return QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, i));
}

Value dynamicValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return Value();
    case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(st, i));
    case SQLITE_BLOB: return Value(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default: return Value(columnText(st, i));
    }
}

Value typedValue(sqlite3_stmt* st, int i, const SqlType& t)
{
    const int ct = sqlite3_column_type(st, i);
    if (ct == SQLITE_NULL)
        return Value();
    switch (t.kind) {
    case TypeKind::Int:
    case TypeKind::BigInt:
    case TypeKind::Bit:
        if (ct == SQLITE_INTEGER)
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(st, i)));
        if (ct == SQLITE_FLOAT)
            return Value(static_cast<std::int64_t>(sqlite3_column_double(st, i)));
        return dynamicValue(st, i);
    case TypeKind::Money:
    case TypeKind::Decimal:
        // exact in both of its forms (sqlite_decimal.h), at the type's places;
        // a stored double on the grid of its scale without further ado
        if (ct == SQLITE_FLOAT) {
            if (const auto u = sqlitedec::gridUnits(sqlite3_column_double(st, i), t.scale))
                return Value(Decimal(*u, t.scale));
        }
        if (const auto d = sqlitedec::readColumn(st, i, t.scale)) {
            const auto r = d->scale() == t.scale ? std::optional<Decimal>(*d) : d->rescaledChecked(t.scale);
            return Value(r ? *r : *d);
        }
        return dynamicValue(st, i);
    case TypeKind::Float:
        if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT)
            return Value(sqlite3_column_double(st, i));
        return dynamicValue(st, i);
    case TypeKind::DateTime:
        if (ct == SQLITE_TEXT) {
            const char* s = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            const int n = sqlite3_column_bytes(st, i);
            auto ms = sqlitefn::parseStorageDateTime(s, n);
            if (!ms)
                ms = sqlitefn::parseDateTime(QString::fromUtf8(s, n));
            if (ms) {
                const std::int64_t day = *ms >= 0 ? *ms / 86400000 : -((-*ms + 86399999) / 86400000);
                const int msOfDay = static_cast<int>(*ms - day * 86400000);
                return Value(QDateTime(QDate(1900, 1, 1).addDays(day), QTime::fromMSecsSinceStartOfDay(msOfDay)));
            }
        }
        return dynamicValue(st, i);
    case TypeKind::Text:
        if (ct == SQLITE_TEXT)
            return Value(columnText(st, i));
        if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT)
            return Value(columnText(st, i));
        return dynamicValue(st, i);
    default: return dynamicValue(st, i);
    }
}

// The message SQL Server gives for a constraint SQLite reports in its words.
QString serverMessage(const QString& m)
{
    static const QRegularExpression notNull(QStringLiteral("^NOT NULL constraint failed: ([^.]+)\\.(.+)$"));
    static const QRegularExpression unique(QStringLiteral("^UNIQUE constraint failed: ([^.]+)\\.(.+)$"));
    auto match = notNull.match(m);
    if (match.hasMatch())
        return QStringLiteral("Cannot insert the value NULL into column '%1', table '%2'; column does not allow nulls.")
            .arg(match.captured(2), match.captured(1));
    match = unique.match(m);
    if (match.hasMatch())
        return QStringLiteral(
                   "Violation of PRIMARY KEY or UNIQUE KEY constraint. Cannot insert duplicate key in object 'dbo.%1'.")
            .arg(match.captured(1));
    // SQLite's own limits on a printed statement
    if (m == QLatin1String("parser stack overflow") || m.startsWith(QLatin1String("Expression tree is too large")))
        return QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into "
                              "smaller queries. (The embedded database: %1.)")
            .arg(m == QLatin1String("parser stack overflow")
                     ? QStringLiteral("parser stack overflow, at about 100 levels of parentheses")
                     : m);
    // SQLite's sum() of 64-bit integers
    if (m == QLatin1String("integer overflow"))
        return QStringLiteral("Arithmetic overflow error converting expression to data type bigint.");
    return m;
}

} // namespace

// The backend under the batch runner: it reads the catalog, and prepares,
// binds and steps the statements the translator printed.
struct SqliteConnection::Impl final : PlanExecutor {
    sqlite3* db = nullptr;
    QString path;
    Catalog catalog_;
    BatchRunner runner{*this};
    QHash<QString, sqlite3_stmt*> prepared;
    int savepointDepth = 0;
    std::int64_t schemaVersion = -1; // of main when the catalog was read
    std::unique_ptr<BusyWait> busy;
    // The file's users lock, held shared while the file is open (file databases only).
    OwnerLock users;
    bool fileDatabase = false;
    Connection::ProgressHook progress;
    bool inProgress = false;                 // the hook runs: no statement may start
    bool stopped = false;                    // the hook stopped the statement running
    std::atomic<bool> interruptAsked{false}; // interrupt() during the batch running
    unsigned loopRounds = 0;
    Connection::MessageHandler messages;
    Connection::RowCountHandler rowCounts;
    std::int64_t maxResultRows = 0;
    std::int64_t maxResultBytes = Connection::kDefaultResultBytes;
    // SQLite's memory when the batch started: a statement whose work (a sort
    // of a huge join, which holds every row before the first comes out)
    // grows it past the bound is stopped like a result past it
    std::int64_t memoryAtStart = 0;
    bool tooMuchMemory = false;

    static int onProgress(void* self)
    {
        auto* d = static_cast<Impl*>(self);
        if (d->maxResultBytes > 0 && sqlite3_memory_used() - d->memoryAtStart > d->maxResultBytes) {
            d->tooMuchMemory = true;
            return 1;
        }
        if (d->inProgress || !d->progress)
            return 0;
        d->inProgress = true;
        bool go = true;
        try {
            go = d->progress();
        } catch (...) {
            // An exception must not cross SQLite's frames: it stops the statement.
            go = false;
        }
        d->inProgress = false;
        if (go)
            return 0;
        d->stopped = true;
        return 1;
    }

    // Statements started from inside the progress hook would change the
    // connection under the statement that is running.
    void checkFree(const QString& sql) const
    {
        if (inProgress)
            throw DbError(QStringLiteral("The connection is busy with a statement that is still running"), sql);
    }

    // Runs a batch; a statement that the hook stopped fails as StatementStopped.
    void runBatch(const QString& sql, const Params& params, BatchRun& run)
    {
        checkFree(sql);
        stopped = false;
        interruptAsked = false;
        run.messages = &messages;
        run.rowCounts = &rowCounts;
        run.bound = ResultBound(maxResultRows, maxResultBytes);
        memoryAtStart = sqlite3_memory_used();
        tooMuchMemory = false;
        try {
            runner.run(sql, params, run);
        } catch (const DbError& e) {
            if (tooMuchMemory) {
                tooMuchMemory = stopped = false;
                throw ResultTooLarge(
                    QStringLiteral("The statement needs more memory than this connection allows for a result "
                                   "(at most %1 MB): it was stopped. Narrow it with WHERE or TOP, or raise the bound.")
                        .arg(QString::number(maxResultBytes / double(1 << 20), 'g', 4)),
                    e.statement());
            }
            if (stopped) {
                stopped = false;
                throw StatementStopped(e.message(), e.statement());
            }
            throw;
        }
        stopped = false;
    }

    ~Impl() override
    {
        for (auto* st : prepared)
            sqlite3_finalize(st);
        if (db)
            sqlite3_close_v2(db);
    }

    // The message of the last failure; a database that stayed locked
    // through the wait also names who held it.
    QString errorMessage(const QString& raw) const
    {
        if ((sqlite3_extended_errcode(db) & 0xFF) == SQLITE_BUSY && busy)
            return raw + busy->lockedDetail();
        return serverMessage(raw);
    }
    QString errorMessage() const { return errorMessage(QString::fromUtf8(sqlite3_errmsg(db))); }

    [[noreturn]] void failDb(const QString& statement) const { throw DbError(errorMessage(), statement); }

    void execRaw(const QString& sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString m = errorMessage(QString::fromUtf8(err ? err : "error"));
            sqlite3_free(err);
            throw DbError(m, sql);
        }
    }

    sqlite3_stmt* prepare(const QString& sql)
    {
        auto it = prepared.find(sql);
        if (it != prepared.end()) {
            sqlite3_reset(it.value());
            sqlite3_clear_bindings(it.value());
            return it.value();
        }
        sqlite3_stmt* st = nullptr;
        const QByteArray b = sql.toUtf8();
        if (sqlite3_prepare_v3(db, b.constData(), b.size(), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            failDb(sql);
        if (prepared.size() > 500) {
            for (auto* s : prepared)
                sqlite3_finalize(s);
            prepared.clear();
        }
        prepared.insert(sql, st);
        return st;
    }

    const Catalog& catalog() const override { return catalog_; }

    void loadCatalog()
    {
        catalog_.clear();
        for (const char* schema : {"main", "temp"}) {
            QHash<QString, TableInfo> tables;
            QString q = QStringLiteral(
                            "SELECT o.name, o.xtype, o.pk, c.name, c.type, c.ident, c.required, c.dflt FROM %1.__tsql_objects o "
                            "LEFT JOIN %1.__tsql_columns c ON c.tbl = o.name ORDER BY o.name, c.pos")
                            .arg(schema);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, q.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
                failDb(q);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString name = columnText(st, 0);
                TableInfo& t = tables[name.toLower()];
                if (t.name.isEmpty()) {
                    t.name = name;
                    t.temp = QLatin1String(schema) == QLatin1String("temp");
                    t.view = columnText(st, 1) == QLatin1String("V");
                    const QString pk = columnText(st, 2);
                    if (!pk.isEmpty())
                        t.primaryKey = pk.split(',');
                }
                if (sqlite3_column_type(st, 3) == SQLITE_NULL)
                    continue;
                ColumnInfo c;
                c.name = columnText(st, 3);
                c.type = SqlType::parse(columnText(st, 4));
                c.identity = sqlite3_column_int(st, 5) != 0;
                c.notNull = sqlite3_column_int(st, 6) != 0;
                if (sqlite3_column_type(st, 7) != SQLITE_NULL)
                    c.defaultSql = columnText(st, 7);
                t.columns.push_back(c);
            }
            sqlite3_finalize(st);
            // tables made without the translator: their declared types
            q = QStringLiteral("SELECT name, type FROM %1.sqlite_master WHERE type IN ('table','view') "
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE '\\_\\_tsql%' ESCAPE '\\'")
                    .arg(schema);
            if (sqlite3_prepare_v2(db, q.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
                failDb(q);
            QStringList foreign;
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString name = columnText(st, 0);
                if (!tables.contains(name.toLower()))
                    foreign << name + "|" + columnText(st, 1);
            }
            sqlite3_finalize(st);
            for (const QString& f : foreign) {
                TableInfo t;
                t.name = f.section('|', 0, 0);
                t.view = f.section('|', 1) == QLatin1String("view");
                t.temp = QLatin1String(schema) == QLatin1String("temp");
                const QString pq = QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, quoteIdent(t.name));
                if (sqlite3_prepare_v2(db, pq.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
                    continue;
                while (sqlite3_step(st) == SQLITE_ROW) {
                    ColumnInfo c;
                    c.name = columnText(st, 1);
                    QString decl = columnText(st, 2);
                    c.type = SqlType::parse(decl);
                    if (c.type.kind == TypeKind::Unknown) {
                        const QString d = decl.toUpper();
                        if (d.contains("INT"))
                            c.type = SqlType::of(TypeKind::Int);
                        else if (d.contains("CHAR") || d.contains("TEXT") || d.contains("CLOB"))
                            c.type = SqlType::text(0);
                        else if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB"))
                            c.type = SqlType::of(TypeKind::Float);
                        else if (d.contains("BLOB"))
                            c.type = SqlType::of(TypeKind::Bytes);
                    }
                    c.notNull = sqlite3_column_int(st, 3) != 0;
                    if (sqlite3_column_int(st, 5) > 0)
                        t.primaryKey << c.name;
                    t.columns.push_back(c);
                }
                sqlite3_finalize(st);
                tables.insert(t.name.toLower(), t);
            }
            for (auto& t : tables)
                catalog_.add(std::move(t));
        }
        catalog_.bump();
        schemaVersion = currentSchemaVersion();
    }

    std::int64_t currentSchemaVersion()
    {
        sqlite3_stmt* st = prepare(QStringLiteral("PRAGMA main.schema_version"));
        std::int64_t v = -1;
        if (sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        return v;
    }

    // Another connection to the same file may have changed its tables.
    void refreshCatalog() override
    {
        if (currentSchemaVersion() != schemaVersion)
            loadCatalog();
    }

    void bind(sqlite3_stmt* st, int index, const Value& v)
    {
        switch (v.type()) {
        case ValueType::Null: sqlite3_bind_null(st, index); break;
        case ValueType::Integer: sqlite3_bind_int64(st, index, v.toInt()); break;
        case ValueType::Decimal: sqlitedec::bind(st, index, v.toDecimal()); break;
        case ValueType::Double: sqlite3_bind_double(st, index, v.toDouble()); break;
        case ValueType::DateTime: {
            const QByteArray b = formatStorageDateTime(text::roundedToDateTimeSteps(v.toDateTime())).toUtf8();
            sqlite3_bind_text(st, index, b.constData(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        case ValueType::Bytes: {
            const QByteArray b = v.toBytes();
            sqlite3_bind_blob(st, index, b.constData(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        case ValueType::Text: {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, index, b.constData(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        }
    }

    void bindAll(sqlite3_stmt* st, const std::vector<Bind>& binds, const BatchRun& run, const QString& text)
    {
        for (size_t i = 0; i < binds.size(); ++i)
            bind(st, static_cast<int>(i) + 1, run.valueOf(binds[i], text));
    }

    // Runs a statement that is not worth keeping prepared: a schema change
    // or a catalog row.
    void runOnce(const QString& sql, const QString& text)
    {
        sqlite3_stmt* st = nullptr;
        const QByteArray b = sql.toUtf8();
        if (sqlite3_prepare_v2(db, b.constData(), b.size(), &st, nullptr) != SQLITE_OK) {
            const QString m = errorMessage();
            sqlite3_finalize(st);
            throw DbError(m, text);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw DbError(errorMessage(), text);
    }

    // A query step's rows handed to the run's sink in pages as they are read.
    // The statement leaves the cache while the sink holds control, so that a
    // statement run meanwhile prepares its own.
    void streamRows(sqlite3_stmt* st, const Step& step, const QVector<Field>& fields, BatchRun& run, const QString& text)
    {
        prepared.remove(step.sql);
        struct Finalize {
            sqlite3_stmt* st;
            ~Finalize() { sqlite3_finalize(st); }
        } finalize{st};
        const Dataset shape(fields);
        run.sink->begin(shape);
        const int n = static_cast<int>(fields.size());
        const int pageRows = std::max(1, run.pageRows);
        std::vector<QVector<Value>> page;
        page.reserve(static_cast<size_t>(pageRows));
        QVector<Value> row(n);
        int rc;
        run.queryRows = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i)
                row[i] =
                    i < static_cast<int>(step.columns.size()) ? typedValue(st, i, step.columns[i].type) : dynamicValue(st, i);
            ++run.queryRows;
            run.bound.hold(row, text);
            page.push_back(row);
            if (static_cast<int>(page.size()) >= pageRows) {
                if (!run.sink->page(page)) {
                    run.stopped = true;
                    return;
                }
                page.clear();
            }
        }
        if (rc != SQLITE_DONE)
            throw DbError(errorMessage(), text);
        if (!page.empty() && !run.sink->page(page))
            run.stopped = true;
    }

    // Runs one step; a query step's rows become the batch's result. Memory
    // that runs out for the rows (a bound set too high) fails the statement.
    void runStep(const Step& step, BatchRun& run, const QString& text) override
    {
        try {
            runOneStep(step, run, text);
        } catch (const std::bad_alloc&) {
            throw ResultTooLarge(QStringLiteral("There is not enough memory for the result of the statement: it was stopped. "
                                                "Narrow it with WHERE or TOP, or lower the bound of the connection."),
                                 text);
        }
    }

    void runOneStep(const Step& step, BatchRun& run, const QString& text)
    {
        if (step.kind == StepKind::Schema || step.kind == StepKind::CatalogUpdate) {
            runOnce(step.sql, text);
            return;
        }
        sqlite3_stmt* st = prepare(step.sql);
        bindAll(st, step.binds, run, text);
        if (step.kind == StepKind::Count) {
            const int rc = sqlite3_step(st);
            if (rc != SQLITE_ROW) {
                const QString m = errorMessage();
                sqlite3_reset(st);
                throw DbError(m, text);
            }
            run.rows = sqlite3_column_int64(st, 0);
            sqlite3_reset(st);
            return;
        }
        if (step.kind == StepKind::Query) {
            QVector<Field> fields;
            const int n = sqlite3_column_count(st);
            for (int i = 0; i < n; ++i) {
                Field f;
                const OutColumn* c = i < static_cast<int>(step.columns.size()) ? &step.columns[i] : nullptr;
                if (c) {
                    f.name = c->name;
                    f.type = fieldType(c->type);
                    f.size = c->type.kind == TypeKind::Text ? c->type.size : 0;
                    f.precision = c->type.precision;
                    f.scale = c->type.isDecimal() ? c->type.scale : 0;
                    f.baseTable = c->baseTable;
                    f.baseColumn = c->baseColumn;
                    f.autoIncrement = c->identity;
                } else {
                    f.name = QString::fromUtf8(sqlite3_column_name(st, i));
                }
                fields.push_back(f);
            }
            if (run.sink) {
                streamRows(st, step, fields, run, text);
                return;
            }
            auto ds = std::make_unique<Dataset>(fields);
            QVector<Value> row(n);
            int rc;
            struct Reset {
                sqlite3_stmt* st;
                ~Reset() { sqlite3_reset(st); }
            } reset{st};
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                for (int i = 0; i < n; ++i)
                    row[i] =
                        i < static_cast<int>(step.columns.size()) ? typedValue(st, i, step.columns[i].type) : dynamicValue(st, i);
                run.bound.hold(row, text);
                ds->appendRow(row);
            }
            if (rc != SQLITE_DONE)
                throw DbError(errorMessage(), text);
            run.queryRows = ds->recordCount();
            // every result set, when asked for, is kept as it is (not copied: the bound counts it once)
            if (run.all)
                run.all->push_back(std::move(ds));
            else
                run.result = std::move(ds);
            return;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) {
            const QString m = errorMessage();
            sqlite3_reset(st);
            throw DbError(m, text);
        }
        sqlite3_reset(st);
        if (step.kind == StepKind::Change)
            run.rows = sqlite3_changes64(db);
    }

    QStringList indexSql(const QString& table)
    {
        const TableInfo* t = catalog_.find(table);
        QStringList out;
        if (!t)
            return out;
        const QString q =
            QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL")
                .arg(t->temp ? "temp" : "main");
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, q.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            failDb(q);
        const QByteArray b = t->name.toUtf8();
        sqlite3_bind_text(st, 1, b.constData(), b.size(), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            out << columnText(st, 0);
        sqlite3_finalize(st);
        return out;
    }

    void runPlan(const Plan& p, BatchRun& run, const QString& text) override
    {
        const bool guarded = p.steps.size() > 1 || p.changesCatalog;
        // Outside a transaction a statement of several steps that writes
        // takes the write lock first: a deferred start would read, then
        // meet another writer while holding its read snapshot, and SQLite
        // fails such an upgrade at once instead of waiting for the writer.
        const bool writes = std::any_of(p.steps.begin(), p.steps.end(), [](const Step& s) {
            return s.kind != StepKind::Query && s.kind != StepKind::Count && s.kind != StepKind::SaveIndexes;
        });
        const bool ownTransaction = guarded && writes && sqlite3_get_autocommit(db) != 0;
        if (ownTransaction) {
            execRaw(QStringLiteral("BEGIN IMMEDIATE"));
            ++savepointDepth;
        } else if (guarded) {
            execRaw(QStringLiteral("SAVEPOINT tsql_stmt"));
            ++savepointDepth;
        }
        try {
            QStringList indexes;
            for (const Step& s : p.steps) {
                switch (s.kind) {
                case StepKind::SaveIndexes: indexes = indexSql(s.table); break;
                case StepKind::RestoreIndexes:
                    for (const QString& ix : indexes)
                        runOnce(ix, text);
                    break;
                default: runStep(s, run, text);
                }
                // the caller's sink stopped the fetch: the statement ends here
                if (run.stopped)
                    break;
            }
            if (guarded) {
                --savepointDepth;
                execRaw(ownTransaction ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE tsql_stmt"));
            }
        } catch (const DbError& e) {
            if (guarded) {
                --savepointDepth;
                char* err = nullptr;
                if (!ownTransaction)
                    sqlite3_exec(db, "ROLLBACK TO tsql_stmt; RELEASE tsql_stmt", nullptr, nullptr, &err);
                else if (sqlite3_get_autocommit(db) == 0)
                    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, &err);
                sqlite3_free(err);
            }
            if (p.changesCatalog || guarded)
                loadCatalog();
            if (dynamic_cast<const ResultTooLarge*>(&e))
                throw ResultTooLarge(e.message(), text);
            throw DbError(e.message(), text);
        }
        if (p.changesCatalog)
            loadCatalog();
    }

    void begin() override
    {
        if (sqlite3_get_autocommit(db) == 0)
            throw DbError(QStringLiteral("A transaction is already open on this connection"), QStringLiteral("BEGIN"));
        execRaw(QStringLiteral("BEGIN IMMEDIATE"));
        busy->holding();
    }

    void commit() override
    {
        if (sqlite3_get_autocommit(db) != 0)
            throw DbError(QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."),
                          QStringLiteral("COMMIT"));
        busy->released();
        execRaw(QStringLiteral("COMMIT"));
    }

    void rollback() override
    {
        if (sqlite3_get_autocommit(db) != 0)
            throw DbError(QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."),
                          QStringLiteral("ROLLBACK"));
        busy->released();
        const auto sequences = [&](const char* schema) {
            QList<QPair<QString, std::int64_t>> out;
            sqlite3_stmt* st = nullptr;
            const QByteArray sql = QByteArray("SELECT name, seq FROM ") + schema + ".sqlite_sequence";
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW)
                    out.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                                sqlite3_column_int64(st, 1)});
            sqlite3_finalize(st);
            return out;
        };
        const auto mainSeq = sequences("main"), tempSeq = sequences("temp");
        execRaw(QStringLiteral("ROLLBACK"));
        // identity values the transaction used stay used, as on SQL Server:
        // the counters of the tables that are still there keep their highest
        const auto keep = [&](const char* schema, const QList<QPair<QString, std::int64_t>>& seqs) {
            const QByteArray sql = QByteArray("INSERT OR REPLACE INTO ") + schema +
                                   ".sqlite_sequence(rowid, name, seq) "
                                   "SELECT (SELECT rowid FROM " +
                                   schema +
                                   ".sqlite_sequence WHERE name = ?1), ?1, "
                                   "max(?2, coalesce((SELECT seq FROM " +
                                   schema +
                                   ".sqlite_sequence WHERE name = ?1), 0)) "
                                   "WHERE EXISTS (SELECT 1 FROM " +
                                   schema + ".sqlite_master WHERE type = 'table' AND name = ?1)";
            for (const auto& [name, seq] : seqs) {
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
                    sqlite3_finalize(st);
                    return;
                }
                const QByteArray n = name.toUtf8();
                sqlite3_bind_text(st, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
                sqlite3_bind_int64(st, 2, seq);
                sqlite3_step(st);
                sqlite3_finalize(st);
            }
        };
        keep("main", mainSeq);
        keep("temp", tempSeq);
        loadCatalog();
    }

    std::int64_t lastInsertRowid() const override { return sqlite3_last_insert_rowid(db); }

    bool inTransaction() const override { return sqlite3_get_autocommit(db) == 0; }

    // A loop's statements are too short for SQLite's progress handler (it
    // counts the steps of one statement): the loop asks here each round.
    void checkStop(const QString& text) override
    {
        if (interruptAsked)
            throw DbError(QStringLiteral("interrupted"), text);
        if (progress && ++loopRounds % 64 == 0 && onProgress(this) != 0)
            throw DbError(QStringLiteral("interrupted"), text);
    }
};

SqliteConnection::SqliteConnection(const QString& path, bool createMissing) : d(std::make_unique<Impl>())
{
    d->path = path;
    const QByteArray p = path.toUtf8();
    const bool fileDatabase = !path.isEmpty() && path != QLatin1String(":memory:") && !path.startsWith(QLatin1String("file:"));
    if (fileDatabase && !createMissing && !QFileInfo::exists(path))
        throw DbError(QStringLiteral("The database file \"%1\" does not exist. Create a new database with: "
                                     "canteen-sql --db \"%1\" --init")
                          .arg(path));
    if (fileDatabase) {
        // A restore holds the lock to itself; a folder where the lock cannot
        // be made (read-only) leaves the file open without it.
        d->fileDatabase = true;
        if (d->users.tryTakeShared(sqlitebackup::usersFolder(path), sqlitebackup::usersLockName(path)) ==
            OwnerLock::Result::Busy) {
            const QString by =
                QString::fromUtf8(OwnerLock::readNote(sqlitebackup::usersFolder(path), sqlitebackup::usersLockName(path)))
                    .simplified();
            throw DbError(QStringLiteral("The database \"%1\" is being restored%2: open it when that is done")
                              .arg(path, by.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(by)));
        }
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | (createMissing ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(p.constData(), &d->db, flags, nullptr) != SQLITE_OK) {
        const QString m = d->db ? QString::fromUtf8(sqlite3_errmsg(d->db)) : QStringLiteral("out of memory");
        throw DbError(QStringLiteral("Cannot open the database \"%1\": %2").arg(path, m));
    }
    sqlite3_extended_result_codes(d->db, 1);
    d->busy = std::make_unique<BusyWait>(d->db, path);
    sqlitefn::registerAll(d->db);
    sqlite3_progress_handler(d->db, kProgressSteps, &Impl::onProgress, d.get());
    if (path != QLatin1String(":memory:") && !path.isEmpty())
        d->execRaw(QStringLiteral("PRAGMA journal_mode=WAL"));
    d->execRaw(
        QStringLiteral("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-65536"));
    d->execRaw(QString::fromLatin1(kCatalogSql).arg("main"));
    d->execRaw(QString::fromLatin1(kCatalogSql).arg("temp"));
    d->execRaw(QString::fromLatin1(kViewsSql));
    d->loadCatalog();
}

SqliteConnection::~SqliteConnection() = default;

const QString& SqliteConnection::path() const
{
    return d->path;
}

void SqliteConnection::interrupt()
{
    d->interruptAsked = true;
    sqlite3_interrupt(d->db);
}

void SqliteConnection::setMessageHandler(MessageHandler handler)
{
    d->messages = std::move(handler);
}

void SqliteConnection::setRowCountHandler(RowCountHandler handler)
{
    d->rowCounts = std::move(handler);
}

void SqliteConnection::setResultLimit(std::int64_t maxRows, std::int64_t maxBytes)
{
    d->maxResultRows = std::max<std::int64_t>(0, maxRows);
    d->maxResultBytes = std::max<std::int64_t>(0, maxBytes);
}

std::int64_t SqliteConnection::execute(const QString& sql, const Params& params)
{
    BatchRun run;
    d->runBatch(sql, params, run);
    return run.rows;
}

std::unique_ptr<Dataset> SqliteConnection::query(const QString& sql, const Params& params)
{
    BatchRun run;
    d->runBatch(sql, params, run);
    if (!run.result)
        return std::make_unique<Dataset>();
    return std::move(run.result);
}

void SqliteConnection::queryInPages(const QString& sql, const Params& params, int pageRows, RowSink& sink)
{
    BatchRun run;
    run.sink = &sink;
    run.pageRows = pageRows;
    d->runBatch(sql, params, run);
}

std::vector<std::unique_ptr<Dataset>> SqliteConnection::queryAll(const QString& sql, const Params& params)
{
    std::vector<std::unique_ptr<Dataset>> out;
    BatchRun run;
    run.all = &out;
    d->runBatch(sql, params, run);
    return out;
}

void SqliteConnection::begin()
{
    d->checkFree(QStringLiteral("BEGIN"));
    d->begin();
}

void SqliteConnection::commit()
{
    d->checkFree(QStringLiteral("COMMIT"));
    d->commit();
}

void SqliteConnection::rollback()
{
    d->checkFree(QStringLiteral("ROLLBACK"));
    d->rollback();
}

void SqliteConnection::setProgressHook(ProgressHook hook)
{
    // the handler stays: it also watches the memory a statement takes
    d->progress = std::move(hook);
}

void SqliteConnection::setBusyNotice(BusyNotice notice)
{
    d->busy->setNotice(std::move(notice));
}

void SqliteConnection::setBusyWait(int milliseconds)
{
    d->busy->setLimit(milliseconds);
}

void SqliteConnection::setWorkName(const QString& name)
{
    d->busy->setWorkName(name);
}

bool SqliteConnection::inTransaction() const
{
    return sqlite3_get_autocommit(d->db) == 0;
}

QStringList SqliteConnection::tableNames()
{
    d->checkFree(QStringLiteral("tables"));
    d->refreshCatalog(); // another connection may have made or dropped tables
    QStringList out;
    for (const TableInfo* t : d->catalog_.tables())
        out << t->name;
    out.sort(Qt::CaseInsensitive);
    return out;
}

QStringList SqliteConnection::primaryKey(const QString& table)
{
    d->checkFree(table);
    QString name = table.section('.', -1).trimmed();
    if (name.startsWith('[') && name.endsWith(']'))
        name = name.mid(1, name.size() - 2);
    const TableInfo* t = d->catalog_.find(name);
    if (!t)
        return {};
    if (!t->primaryKey.isEmpty())
        return t->primaryKey;
    const int id = t->identityColumn();
    return id >= 0 ? QStringList{t->columns[id].name} : QStringList{};
}

void SqliteConnection::makeDurable()
{
    if (inTransaction())
        throw DbError(QStringLiteral("Cannot make the database durable inside a transaction"));
    d->execRaw(QStringLiteral("PRAGMA synchronous=FULL"));
    try {
        d->execRaw(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
    } catch (...) {
        d->execRaw(QStringLiteral("PRAGMA synchronous=NORMAL"));
        throw;
    }
    d->execRaw(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

QString SqliteConnection::translate(const QString& sql)
{
    return d->runner.translate(sql);
}

namespace {

// A plain handle of another database file, closed at the end of its scope.
struct OtherFile {
    sqlite3* db = nullptr;
    ~OtherFile()
    {
        if (db)
            sqlite3_close_v2(db);
    }
    void open(const QString& path, int flags)
    {
        const QByteArray p = path.toUtf8();
        if (sqlite3_open_v2(p.constData(), &db, flags, nullptr) != SQLITE_OK)
            throw DbError(QStringLiteral("Cannot open \"%1\": %2")
                              .arg(path, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory")));
        sqlite3_extended_result_codes(db, 1);
    }
    void exec(const char* sql, const QString& path)
    {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const QString m = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
            sqlite3_free(message);
            throw DbError(QStringLiteral("\"%1\": %2").arg(path, m));
        }
    }
};

void removeWithCompanions(const QString& file)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

} // namespace

void SqliteConnection::backupTo(const QString& file)
{
    if (!d->fileDatabase)
        throw DbError(QStringLiteral("Only a database file can be backed up"));
    if (inTransaction())
        throw DbError(QStringLiteral("A backup needs the connection's transaction ended first"));
    if (QFileInfo::exists(file))
        throw DbError(QStringLiteral("The backup file \"%1\" exists already: give a new name").arg(file));
    // Written under another name and renamed once whole, so that a backup
    // file is always a complete one.
    const QString part = file + QStringLiteral(".part");
    removeWithCompanions(part);
    try {
        OtherFile out;
        out.open(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlitebackup::copyDatabase(d->db, out.db, QStringLiteral("The backup into \"%1\"").arg(file));
        out.exec("PRAGMA journal_mode=DELETE", part); // one file, no write-ahead log beside it
    } catch (...) {
        removeWithCompanions(part);
        throw;
    }
    if (!QFile::rename(part, file)) {
        removeWithCompanions(part);
        throw DbError(QStringLiteral("The backup could not be renamed to \"%1\"").arg(file));
    }
}

void SqliteConnection::restoreFrom(const QString& file, bool* refusedInUse)
{
    if (refusedInUse)
        *refusedInUse = false;
    if (!d->fileDatabase)
        throw DbError(QStringLiteral("Only a database file can be restored"));
    if (inTransaction())
        throw DbError(QStringLiteral("A restore needs the connection's transaction ended first"));
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("The backup file \"%1\" does not exist").arg(file));
    OtherFile in;
    in.open(file, SQLITE_OPEN_READONLY);
    sqlitefn::registerAll(in.db);
    const QStringList problems = sqlitebackup::checkDatabase(in.db, 10);
    if (!problems.isEmpty())
        throw DbError(QStringLiteral("The backup \"%1\" is not sound, nothing restored: %2")
                          .arg(file, problems.join(QStringLiteral("; "))));

    // No one else may have the file open: their pages and caches would no
    // longer be the file's. The shared hold of this connection gives way to
    // an exclusive one for the restore.
    const QString folder = sqlitebackup::usersFolder(d->path);
    const QString name = sqlitebackup::usersLockName(d->path);
    d->users.release();
    OwnerLock alone;
    const QByteArray note = text::fill(QStringLiteral("restore from \"%1\", process %2"), file, OwnerLock::processId()).toUtf8();
    const OwnerLock::Result taken = alone.tryTake(folder, name, note);
    if (taken != OwnerLock::Result::Taken) {
        d->users.tryTakeShared(folder, name);
        if (taken == OwnerLock::Result::Busy) {
            if (refusedInUse)
                *refusedInUse = true;
            throw DbError(QStringLiteral("The database \"%1\" is in use by another program (the host, a job, the "
                                         "simulator or the service): close it first; nothing restored")
                              .arg(d->path));
        }
        throw DbError(QStringLiteral("The database \"%1\" cannot be locked for the restore: %2").arg(d->path, alone.error()));
    }
    struct Rehold {
        Impl& d;
        OwnerLock& alone;
        QString folder, name;
        ~Rehold()
        {
            alone.release();
            d.users.tryTakeShared(folder, name);
        }
    } rehold{*d, alone, folder, name};
    for (auto* st : d->prepared)
        sqlite3_finalize(st);
    d->prepared.clear();
    sqlitebackup::copyDatabase(in.db, d->db, QStringLiteral("The restore from \"%1\"").arg(file));
    d->loadCatalog();
}

QStringList SqliteConnection::integrityProblems(int limit)
{
    return sqlitebackup::checkDatabase(d->db, limit);
}

} // namespace canteen::db
