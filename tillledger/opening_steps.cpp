#include "tillledger/opening_steps.h"

#include "domain/consolidation.h"
#include "platform/db/error.h"

namespace canteen::tillledger {

void Consolidate(db::Connection& connection)
{
    domain::ConsolidationReport report;
    if (!domain::ConsolidateTransactions(connection, &report))
        throw db::DbError(report.message);
}

void RunOpeningSteps(db::Connection& connection)
{
    Consolidate(connection);
}

} // namespace canteen::tillledger
