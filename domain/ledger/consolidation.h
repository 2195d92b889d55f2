#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>

#include "platform/db/connection.h"
#include "platform/db/value.h"

namespace canteen::domain {

// One step of the consolidation as it ran: its number (1 to 17), its name and
// the rows its statements added, changed or deleted (the sum over the step's
// statements; an update counts every row it matched, even when it rewrote
// the same values).
struct ConsolidationStep {
    int number = 0;
    QString name;
    std::int64_t rows = 0;
    qint64 milliseconds = 0; // time the step took
};

// What one consolidation did. The steps that completed are listed in order;
// when a statement failed, failedStep names the step (0 when none failed)
// and message/statement carry the server's message and the failing text.
struct ConsolidationReport {
    QVector<ConsolidationStep> steps;
    int failedStep = 0;
    QString failedStepName;
    QString message;
    QString statement;
    // Question records whose own statements failed (skipped, kept for the next run).
    int questionRowsFailed = 0;
    QString questionFirstError;
    // True when the run was one transaction that the failure undid: nothing
    // of the steps listed was kept.
    bool undone = false;
    // True when the connection's progress hook stopped a statement (the
    // window it ran for was closed).
    bool stopped = false;

    bool ok() const { return failedStep == 0; }
};

// What settling the parked question records did.
struct QuestionSettlement {
    int examined = 0;   // rows of cyQuestion read
    int moved = 0;      // rows copied into cyBillRecord
    int deleted = 0;    // rows deleted from cyQuestion
    int failed = 0;     // rows whose statements failed (left for the next run)
    QString firstError; // the server's message of the first failure
};

// How many of the newest terminal records trimming keeps in cyBillRecord,
// counted back from the newest record step 2 saw.
constexpr std::int64_t kKeptTerminalRecords = 100000;

// Step names, indexed by step number - 1.
const QVector<QString>& ConsolidationStepNames();

// The fixed T-SQL texts a step runs, in order (diagnostics: query plans,
// logs). Templates keep their %1, %2 markers: step 3's per-row statements and
// step 12's period bounds; step 15's delete lacks its number.
QStringList ConsolidationStepStatements(int number);

// Copies every source row that cyBill does not hold yet (terminal records,
// card issues, top-ups and refunds, subsidies, account closings), settles the
// question records, completes meal period, location and organisation and the
// split of amounts, refreshes card balances and trims cyBillRecord.
//
// The seventeen steps run in order; the first failing statement ends the
// run and is described in the report instead of being thrown. On the
// embedded database the steps are one transaction (joined when the caller
// has one open), so a failure or a kill keeps nothing of the run; on SQL
// Server every statement stands on its own, the steps already done stay
// done, and the next run completes the work. Trimming deletes only records
// that step 2 has seen. Returns true when every step ran.
//
// `afterStep`, when given, is called with each completed step (a window
// shows how far the run is and handles its pending events there); it must
// not run statements on the connection nor throw.
bool ConsolidateTransactions(db::Connection& connection, ConsolidationReport* report = nullptr,
                             const std::function<void(const ConsolidationStep&)>& afterStep = {});

// Whether a statement the embedded database runs slowly is sent there in an
// equivalent form of its own (same rows changed): on the embedded database
// only; SQL Server runs the system's own texts.
bool SendsEmbeddedStatements(const db::Connection& connection);
// Step 13's statement for this connection: on the embedded database the same
// update written so that an index seek finds each terminal's incomplete rows.
QString LocationStatement(const db::Connection& connection);
// Each distinct czy of cyBill in order, found by one seek per text on
// cyBill's (czy, jg) index: the operators as the index holds them.
QVector<db::Value> DistinctOperatorTexts(db::Connection& connection);
// The statement of the split of recharge and refund amounts for this
// connection: on the embedded database the
// same update restricted to the rows whose split it changes, which a
// filtered index holds (only the rows still due).
QString SplitAmountsStatement(const db::Connection& connection);
// Provisional rows on their own: rows entered elsewhere with operator 99 take time,
// terminal and operator from their terminal record. On the embedded
// database the rows of operator 99 are found through the index on czy.
// Returns the rows changed; database errors pass to the caller.
std::int64_t SettleProvisionalRows(db::Connection& connection);
// Creates the cyBill indexes that the embedded statements lean on when a
// database made before them lacks them (the consolidation runs it first on
// the embedded database). Returns how many it created.
int UpgradeLedgerIndexes(db::Connection& connection);

// Steps 11 and 12 on their own: consumptions and refunds without a meal
// period get the period their time of day falls in (periods that cross
// midnight too) and its meal. Rows that have one keep it. Returns the rows
// the statements matched; database errors pass to the caller.
std::int64_t AssignMealPeriods(db::Connection& connection);

// Step 3: each cyQuestion row is mapped to its transaction type; when cyBill
// does not hold it yet it is copied into cyBillRecord (to be consolidated
// next time), and it is deleted from cyQuestion. A failure on one row is
// skipped and the walk goes on. Only a failure to read cyQuestion throws
// DbError.
QuestionSettlement SettleQuestionRecords(db::Connection& connection);

// The type a parked record takes when it is settled (9 -> 6, 10 -> 8,
// 15 -> 7, 16 -> 11, 17 -> 12; other codes stay).
int SettledQuestionType(int parkedType);

} // namespace canteen::domain
