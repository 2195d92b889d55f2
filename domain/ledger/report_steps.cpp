/*
 * Does the data work behind the report windows as free functions on one open connection. The
 * report_sql helpers only build statement texts, while the steps decide which to send and what to
 * do with the rows that come back. Nothing is remembered here between calls: the replay position
 * lives in cyparam and the config file, and the mark of an examined transaction in its bak column.
 * The type correction reads cybill, so it is of use only after the consolidation has filled that
 * table.
 */
#include "domain/ledger/report_steps.h"

#include "domain/common/dbhelpers.h"
#include "domain/common/sqltext.h"
#include "domain/ledger/consolidation.h"
#include "domain/ledger/record_store.h"
#include "domain/site/config.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"

namespace canteen::domain {

namespace report_sql {

QString StoreLastLogId(qint64 end)
{
    return QStringLiteral("update  cyparam  set paravalue = '%1' where paraname='LastLogID' ").arg(end);
}

QString ReplayLogText(qint64 start, qint64 end)
{
    return QStringLiteral("餐饮数据处理完成(%1-%2)").arg(start).arg(end);
}

QString PreviousTransaction(qint64 kh, qint64 lsh)
{
    return QStringLiteral("select je,ye from cybill where kh=%1 and lsh=%2").arg(kh).arg(lsh - 1);
}

QString FindPerson(const QString& text)
{
    // The pattern holds %1 twice and a single arg call fills both, so number and name are compared
    // with the same quoted text.
    const QString quoted = QuotedStr(text.trimmed());
    return QStringLiteral("Select Gonghao as GH From Empinfo Where Gonghao = %1 OR Name = %1").arg(quoted);
}

} // namespace report_sql

PersonFilter BuildPersonFilter(const QVector<PersonNodeState>& nodes)
{
    QStringList numbers;
    for (const PersonNodeState& node : nodes)
        if (node.checked && node.text.startsWith(QLatin1Char('[')))
            numbers << QuotedStr(QString::number(node.number));
    // Only the root's own check mark counts: 501 checked persons under an unchecked root still
    // give a list of 501 numbers, and so do exactly 500 under a checked one.
    const bool rootChecked = !nodes.isEmpty() && nodes.front().checked;
    if (numbers.size() > kWholeOrganisationAbove && rootChecked)
        numbers.clear();
    // No checked person and the whole organisation both end here, with an empty filter and count
    // 0.
    if (numbers.isEmpty())
        return {};
    return {QStringLiteral("Empid In(") + numbers.join(QLatin1Char(',')) + QLatin1Char(')'), static_cast<int>(numbers.size())};
}

ReplayBookkeeping LogReplayBookkeeping(db::Connection& connection, const QString& configPath)
{
    ReplayBookkeeping out;
    QString position;
    const auto row = connection.query(QString::fromUtf8(report_sql::kLastLogId));
    if (row->isEmpty()) {
        ReadConfigValue(configPath, QString::fromLatin1(kCyParaSection), QString::fromLatin1(kLastLogIdKey), position);
        connection.execute(QString::fromUtf8(report_sql::kCreateLastLogId));
        out.rowCreated = true;
    } else {
        position = row->value(0).toString();
    }
    // The system writes whole numbers only; anything else counts as 0.
    bool ok = false;
    out.start = position.trimmed().toLongLong(&ok);
    if (!ok)
        out.start = 0;
    // ReplayLoggedRecords leaves the end untouched when no batch merges, so it starts equal to the
    // start: position 340 with nothing merged is logged as (340-340).
    out.end = out.start;
    out.replayed = ReplayLoggedRecords(connection, out.start, out.end);
    WriteLog(connection, report_sql::ReplayLogText(out.start, out.end), QString::fromUtf8(kReplayLogOperator),
             QString::fromLatin1(kReplayLogKind));
    // Without a replayed record neither copy of the position moves. File and row get the same
    // number, because the file is the fallback when the row is missing.
    if (out.replayed > 0) {
        WriteConfigValue(configPath, QString::fromLatin1(kCyParaSection), QString::fromLatin1(kLastLogIdKey),
                         QString::number(out.end));
        connection.execute(report_sql::StoreLastLogId(out.end));
    }
    return out;
}

void ConsolidateOrThrow(db::Connection& connection, const std::function<void(const ConsolidationStep&)>& afterStep)
{
    // ConsolidateTransactions signals failure by returning false and filling the report. The
    // report becomes an exception here, with a separate type for a stopped run so that callers can
    // tell it from a failed statement.
    ConsolidationReport report;
    if (!ConsolidateTransactions(connection, &report, afterStep)) {
        if (report.stopped)
            throw db::StatementStopped(report.message, report.statement);
        throw db::DbError(report.message, report.statement);
    }
}

TypeCorrection TypeCorrectionPass(db::Connection& connection)
{
    TypeCorrection out;
    int refunds = 0;
    db::Dataset adoQryJL;
    adoQryJL.open(connection, QString::fromUtf8(report_sql::kUncheckedCorrections));
    const int fKh = adoQryJL.requireField(QStringLiteral("kh"));
    const int fLsh = adoQryJL.requireField(QStringLiteral("lsh"));
    const int fType = adoQryJL.requireField(QStringLiteral("type"));
    const int fJe = adoQryJL.requireField(QStringLiteral("je"));
    const int fYe = adoQryJL.requireField(QStringLiteral("ye"));
    const int fSsje = adoQryJL.requireField(QStringLiteral("ssje"));
    const int fBak = adoQryJL.requireField(QStringLiteral("bak"));
    for (adoQryJL.first(); !adoQryJL.eof(); adoQryJL.next()) {
        ++out.examined;
        const auto previous =
            connection.query(report_sql::PreviousTransaction(adoQryJL.value(fKh).toInt(), adoQryJL.value(fLsh).toInt()));
        if (previous->isEmpty())
            continue; // stays unchecked, examined again next time
        const db::Decimal prevJe = previous->value(0).toDecimal();
        const db::Decimal prevYe = previous->value(1).toDecimal();
        const db::Decimal je = adoQryJL.value(fJe).toDecimal();
        const db::Decimal ye = adoQryJL.value(fYe).toDecimal();
        const int type = static_cast<int>(adoQryJL.value(fType).toInt());
        adoQryJL.edit();
        // A row with a predecessor gets "0" here, or "1" when it is re-typed below. The query
        // picks only rows with an empty bak, so neither mark is examined again.
        adoQryJL.setValue(fBak, QStringLiteral("0"));
        // The previous je may be negative, so its sign is dropped first: after -12.50, a type 8
        // row with je 12.50 becomes type 7, while one with 12.51 keeps its type.
        const db::Decimal prevAbs = prevJe.units() < 0 ? -prevJe : prevJe;
        if (type == 8 && je <= prevAbs) {
            // The recharge returns a wrong deduction.
            adoQryJL.setValue(fType, 7);
            adoQryJL.setValue(fSsje, db::Decimal(0, 2));
            adoQryJL.setValue(fBak, QStringLiteral("1"));
            ++out.retyped;
            ++refunds;
        } else if (type == 11 && prevYe < ye) {
            // The balance rose: the deduction is a cancellation.
            adoQryJL.setValue(fType, 12);
            // The sign is turned: a type 11 row with je 5.00 whose ye went from 20.00 to 25.00 is
            // stored as type 12 with je -5.00.
            adoQryJL.setValue(fJe, -je);
            adoQryJL.setValue(fBak, QStringLiteral("1"));
            ++out.retyped;
        }
        adoQryJL.post();
        ++out.checked;
    }
    adoQryJL.close();
    // The consolidation gave the periods before these rows were refunds:
    // they take theirs now, so that this opening's meal summaries count
    // them as the next one would.
    if (refunds > 0)
        AssignMealPeriods(connection);
    return out;
}

} // namespace canteen::domain
