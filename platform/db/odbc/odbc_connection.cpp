#include "platform/db/odbc/odbc_connection.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QVariant>
#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/db/odbc/odbc_types.h"
#include "platform/db/result_bound.h"

namespace canteen::db {

namespace {

QString errorText(const QSqlError& e)
{
    // The server's own message first; Qt's summary only when there is none.
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Unknown ODBC error");
    return text;
}

QAtomicInt connectionCounter;

} // namespace

struct OdbcConnection::Impl {
    QString name;
    bool inTransaction = false;
    std::int64_t maxResultRows = 0;
    std::int64_t maxResultBytes = Connection::kDefaultResultBytes;

    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }

    // Runs a batch; the query is positioned on its first result.
    QSqlQuery run(const QString& sql, const Params& params)
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        bool ok;
        if (params.isEmpty()) {
            ok = q.exec(sql);
        } else {
            if (!q.prepare(sql))
                throw DbError(errorText(q.lastError()), sql);
            for (const Value& p : params)
                q.addBindValue(odbc::parameterOf(p));
            ok = q.exec();
        }
        if (!ok)
            throw DbError(errorText(q.lastError()), sql);
        return q;
    }
};

OdbcConnection::OdbcConnection(const QString& connectionString) : d(std::make_unique<Impl>())
{
    d->name = QStringLiteral("canteen-odbc-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            throw DbError(QCoreApplication::instance()
                              ? QStringLiteral("Qt's ODBC driver (QODBC) is not installed")
                              : QStringLiteral("Qt's ODBC driver (QODBC) cannot be loaded without an application object"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), d->name);
        db.setDatabaseName(connectionString);
        if (!db.open()) {
            const QString message = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(d->name);
            throw DbError(message);
        }
    }
}

OdbcConnection::~OdbcConnection()
{
    {
        QSqlDatabase db = d->db();
        if (db.isOpen()) {
            if (d->inTransaction)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(d->name);
}

std::int64_t OdbcConnection::execute(const QString& sql, const Params& params)
{
    QSqlQuery q = d->run(sql, params);
    std::int64_t last = -1;
    for (;;) {
        if (!q.isSelect()) {
            const int n = q.numRowsAffected();
            if (n >= 0)
                last = n;
        }
        if (!q.nextResult())
            break;
    }
    if (q.lastError().isValid() && q.lastError().type() != QSqlError::NoError)
        throw DbError(errorText(q.lastError()), sql);
    return last;
}

namespace {

void throwIfFailed(const QSqlQuery& q, const QString& sql)
{
    if (q.lastError().isValid() && q.lastError().type() != QSqlError::NoError)
        throw DbError(errorText(q.lastError()), sql);
}

// Hands every result set of a batch to the sink as it is read: begin() with
// its fields, then its rows in pages of pageRows. A page the sink refuses
// ends the fetch; the rest of the batch's results are not read. The rows
// count toward the connection's bound.
void streamResults(QSqlQuery& q, const QString& sql, int pageRows, RowSink& sink, ResultBound bound)
{
    const size_t perPage = static_cast<size_t>(std::max(1, pageRows));
    for (;;) {
        if (q.isSelect()) {
            const QSqlRecord rec = q.record();
            QVector<Field> fields;
            fields.reserve(rec.count());
            for (int i = 0; i < rec.count(); ++i)
                fields << odbc::fieldOf(rec.field(i));
            sink.begin(Dataset(fields));
            const int n = fields.size();
            std::vector<QVector<Value>> page;
            page.reserve(perPage);
            while (q.next()) {
                QVector<Value> row(n);
                for (int i = 0; i < n; ++i)
                    row[i] = odbc::valueOf(q.value(i), fields[i]);
                bound.hold(row, sql);
                page.push_back(std::move(row));
                if (page.size() >= perPage) {
                    if (!sink.page(page)) {
                        q.finish();
                        return;
                    }
                    page.clear();
                }
            }
            throwIfFailed(q, sql);
            if (!page.empty() && !sink.page(page)) {
                q.finish();
                return;
            }
        }
        if (!q.nextResult())
            break;
    }
    throwIfFailed(q, sql);
}

// Collects each result set into a dataset of its own.
class ResultCollector final : public RowSink {
public:
    void begin(const Dataset& shape) override { results.push_back(std::make_unique<Dataset>(shape.fields())); }
    bool page(std::vector<QVector<Value>>& rows) override
    {
        for (QVector<Value>& r : rows)
            results.back()->appendRow(std::move(r));
        return true;
    }
    std::vector<std::unique_ptr<Dataset>> results;
};

} // namespace

std::vector<std::unique_ptr<Dataset>> OdbcConnection::queryAll(const QString& sql, const Params& params)
{
    QSqlQuery q = d->run(sql, params);
    ResultCollector all;
    streamResults(q, sql, 4096, all, ResultBound(d->maxResultRows, d->maxResultBytes));
    for (auto& ds : all.results)
        ds->first();
    return std::move(all.results);
}

void OdbcConnection::queryInPages(const QString& sql, const Params& params, int pageRows, RowSink& sink)
{
    QSqlQuery q = d->run(sql, params);
    streamResults(q, sql, pageRows, sink, ResultBound(d->maxResultRows, d->maxResultBytes));
}

std::unique_ptr<Dataset> OdbcConnection::query(const QString& sql, const Params& params)
{
    auto all = queryAll(sql, params);
    if (all.empty())
        return std::make_unique<Dataset>();
    return std::move(all.back());
}

void OdbcConnection::begin()
{
    if (d->inTransaction)
        throw DbError(QStringLiteral("A transaction is already open on this connection"));
    QSqlDatabase db = d->db();
    if (!db.transaction())
        throw DbError(errorText(db.lastError()));
    d->inTransaction = true;
}

void OdbcConnection::commit()
{
    QSqlDatabase db = d->db();
    if (!d->inTransaction)
        throw DbError(QStringLiteral("No transaction is open on this connection"));
    if (!db.commit())
        throw DbError(errorText(db.lastError()));
    d->inTransaction = false;
}

void OdbcConnection::rollback()
{
    QSqlDatabase db = d->db();
    if (!d->inTransaction)
        throw DbError(QStringLiteral("No transaction is open on this connection"));
    d->inTransaction = false; // the transaction is over even when the driver complains
    if (!db.rollback())
        throw DbError(errorText(db.lastError()));
}

bool OdbcConnection::inTransaction() const
{
    return d->inTransaction;
}

QStringList OdbcConnection::tableNames()
{
    QSqlDatabase db = d->db();
    QStringList names = db.tables(QSql::Tables);
    names += db.tables(QSql::Views);
    return names;
}

QStringList OdbcConnection::primaryKey(const QString& table)
{
    const QSqlIndex index = d->db().primaryIndex(table);
    QStringList out;
    for (int i = 0; i < index.count(); ++i)
        out << index.fieldName(i);
    return out;
}

void OdbcConnection::setResultLimit(std::int64_t maxRows, std::int64_t maxBytes)
{
    d->maxResultRows = std::max<std::int64_t>(0, maxRows);
    d->maxResultBytes = std::max<std::int64_t>(0, maxBytes);
}

} // namespace canteen::db
