#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>

#include "platform/db/connection.h"

namespace canteen::domain {

// One step of the consolidation as it ran: its number (1 to 17), its name and
// the rows its statements added, changed or deleted (the sum over the step's
// statements; an update counts every row it matched, even when it rewrote
// the same values).
struct ConsolidationStep {
    int number = 0;
    QString name;
    std::int64_t rows = 0;
    qint64 milliseconds = 0;   // time the step took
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

    bool ok() const { return failedStep == 0; }
};

// What settling the parked question records did.
struct QuestionSettlement {
    int examined = 0;    // rows of cyQuestion read
    int moved = 0;       // rows copied into cyBillRecord
    int deleted = 0;     // rows deleted from cyQuestion
    int failed = 0;      // rows whose statements failed (left for the next run)
    QString firstError;  // the server's message of the first failure
};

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
// The seventeen steps run in order without a transaction: the first failing
// statement ends the run, the steps already done stay done, and the failure
// is described in the report instead of being thrown. Every step only adds
// missing rows or fills empty columns, so the next run completes the work.
// Returns true when every step ran. `afterStep`, when given, is called after
// each completed step (a window handles its pending events there).
bool ConsolidateTransactions(db::Connection& connection, ConsolidationReport* report = nullptr,
                             const std::function<void()>& afterStep = {});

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
