#include "schema/schema.h"

#include <QRegularExpression>

#include "platform/db/error.h"
#include "platform/tsql/script.h"
#include "schema/schema_scripts.h"

namespace canteen::schema {

namespace {

void runScript(db::Connection& connection, const QString& script)
{
    for (const QString& batch : splitBatches(script))
        connection.execute(batch);
}

QString operatorViewScript(const QString& operatorId)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(operatorId).hasMatch())
        throw db::DbError(QStringLiteral("Invalid operator id \"%1\": an operator id is digits only").arg(operatorId));
    QString text = scriptText(QStringLiteral("operator_view"));
    text.replace(QLatin1String("{OPERATOR_ID}"), operatorId);
    return text;
}

template <typename F>
void inTransaction(db::Connection& connection, F&& work)
{
    const bool own = !connection.inTransaction();
    if (own)
        connection.begin();
    try {
        work();
    } catch (...) {
        if (own && connection.inTransaction()) {
            try {
                connection.rollback();
            } catch (...) {}
        }
        throw;
    }
    if (own)
        connection.commit();
}

} // namespace

QString scriptText(const QString& name)
{
    for (int i = 0; i < detail::kScriptFileCount; ++i) {
        const detail::ScriptFile& f = detail::kScriptFiles[i];
        if (name == QLatin1String(f.name))
            return QString::fromUtf8(f.data, static_cast<qsizetype>(f.size));
    }
    throw db::DbError(QStringLiteral("No schema script named \"%1\"").arg(name));
}

QStringList splitBatches(const QString& script)
{
    QStringList batches;
    for (const tsql::ScriptBatch& b : tsql::splitScript(script)) {
        const QString body = b.body();
        if (!body.isEmpty())
            batches << body;
    }
    return batches;
}

QStringList tableNames()
{
    static const QRegularExpression create(QStringLiteral(R"(^\s*CREATE\s+TABLE\s+\[?(\w+)\]?)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const QString& batch : splitBatches(scriptText(QStringLiteral("tables")))) {
        const auto m = create.match(batch);
        if (m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

QStringList viewNames()
{
    static const QRegularExpression create(QStringLiteral(R"(^\s*CREATE\s+VIEW\s+\[?(\w+)\]?)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const QString& batch : splitBatches(scriptText(QStringLiteral("views")))) {
        const auto m = create.match(batch);
        if (m.hasMatch())
            names << m.captured(1);
    }
    names << QStringLiteral("v_kq%1rs").arg(QLatin1String(kDefaultOperatorId));
    return names;
}

void createDatabase(db::Connection& connection)
{
    const QStringList existing = connection.tableNames();
    for (const QString& name : existing) {
        if (name.compare(QLatin1String("cyBill"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("cyParam"), Qt::CaseInsensitive) == 0)
            throw db::DbError(QStringLiteral("The database already holds the canteen tables (%1)").arg(name));
    }
    inTransaction(connection, [&] {
        runScript(connection, scriptText(QStringLiteral("tables")));
        runScript(connection, scriptText(QStringLiteral("views")));
        runScript(connection, operatorViewScript(QLatin1String(kDefaultOperatorId)));
        runScript(connection, scriptText(QStringLiteral("seed")));
    });
}

void createOperatorView(db::Connection& connection, const QString& operatorId)
{
    runScript(connection, operatorViewScript(operatorId));
}

} // namespace canteen::schema
