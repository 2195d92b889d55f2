#include "tillledger/opening_steps.h"

#include "domain/consolidation.h"
#include "domain/report_steps.h"
#include "platform/db/error.h"

namespace canteen::tillledger {

void Consolidate(db::Connection& connection)
{
    domain::ConsolidationReport report;
    if (!domain::ConsolidateTransactions(connection, &report))
        throw db::DbError(report.message, report.statement);
}

void RunOpeningSteps(db::Connection& connection)
{
    Consolidate(connection);
    domain::TypeCorrectionPass(connection);
}

} // namespace canteen::tillledger
