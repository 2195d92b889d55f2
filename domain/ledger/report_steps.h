#pragma once

#include <QString>
#include <QVector>
#include <functional>

#include "domain/ledger/consolidation.h"
#include "platform/db/connection.h"

// The widget-free steps of the report windows: the person filter over the
// checked tree nodes, the bookkeeping around the replay of logged records,
// the type correction pass, and the statements they send.

namespace canteen::domain {

// One node of the person tree as the person filter sees it, in tree order.
struct PersonNodeState {
    QString text;      // person nodes: "[" + work number + "]" + name
    qint64 number = 0; // the person number of a person node
    bool checked = false;
};

// The condition on person numbers and the count the status panel shows.
struct PersonFilter {
    QString filter; // "Empid In('12','15')"; empty: every person
    int count = 0;
};

// More checked persons than this with the root checked mean the whole
// organisation: no person condition.
inline constexpr int kWholeOrganisationAbove = 500;

// `BuildPersonFilter`: the checked person nodes (text beginning with "[")
// of `nodes`, whose first node is the root.
PersonFilter BuildPersonFilter(const QVector<PersonNodeState>& nodes);

// What the log-replay bookkeeping did.
struct ReplayBookkeeping {
    qint64 start = 0;        // position the replay started after
    qint64 end = 0;          // last log row examined
    int replayed = 0;        // records replayed
    bool rowCreated = false; // the LastLogID row was missing and was created
};

// `LogReplayBookkeeping`: reads the replay position (cyParam "LastLogID",
// or key LastLogID of section cy_para of `configPath` when the row is
// missing, which is then created with "0"), replays the logged records after
// it, writes the log line, and stores the new position (row and file) when
// a record was replayed. Database errors pass to the caller.
ReplayBookkeeping LogReplayBookkeeping(db::Connection& connection, const QString& configPath);

// What the type correction pass did.
struct TypeCorrection {
    int examined = 0; // unchecked rows read
    int checked = 0;  // rows that had a previous transaction (bak written)
    int retyped = 0;  // of them, rows whose type changed (7 or 12)
};

// `TypeCorrectionPass`: re-types the unchecked on-site recharges and
// meal-order deductions of the last 60 days that are in truth corrections.
// Each changed row is stored before the next is read; rows without a
// previous transaction stay unchecked. Recharges re-typed as refunds then
// get their meal period (AssignMealPeriods), which the consolidation run
// before the pass could not give them. Database errors pass to the caller.
TypeCorrection TypeCorrectionPass(db::Connection& connection);

// The consolidation into cyBill as the report windows run it: a failing
// statement throws DbError with the server's message. `afterStep` is called
// with each completed step (the window shows its progress there).
void ConsolidateOrThrow(db::Connection& connection, const std::function<void(const ConsolidationStep&)>& afterStep = {});

// ---- statements --------------------------------------------------------------

namespace report_sql {
inline constexpr char kLastLogId[] = "select paravalue from cyparam where paraname='LastLogID'";
inline constexpr char kCreateLastLogId[] = "insert into cyparam(paraname,paravalue) values('LastLogID','0') ";
inline constexpr char kUncheckedCorrections[] =
    " select * from cybill where rq>'2021-01-01' and rq>getdate()-60 and type in (8,11)  and bak='' order by empid,lsh,rq";
// "update  cyparam  set paravalue = '<end>' where paraname='LastLogID' "
QString StoreLastLogId(qint64 end);
// The log line of the bookkeeping: "餐饮数据处理完成(<start>-<end>)".
QString ReplayLogText(qint64 start, qint64 end);
// "select je,ye from cybill where kh=<kh> and lsh=<lsh - 1>"
QString PreviousTransaction(qint64 kh, qint64 lsh);
// The person search: work number or name equal to the trimmed text.
QString FindPerson(const QString& text);
} // namespace report_sql

inline constexpr char kReplayLogOperator[] = "报表";
inline constexpr char kReplayLogKind[] = "9";
inline constexpr char kLastLogIdKey[] = "LastLogID";
inline constexpr char kCyParaSection[] = "cy_para";

} // namespace canteen::domain
