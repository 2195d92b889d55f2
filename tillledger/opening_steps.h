#pragma once

#include "platform/db/connection.h"

namespace canteen::tillledger {

// The steps that bring cyBill up to date, shared with the transaction
// report window. Each throws DbError with the server's message when a
// statement fails.

// The consolidation into cyBill, then the pass that re-types corrections
// recorded as recharges or meal-order deductions (the last two opening steps).
void RunOpeningSteps(db::Connection& connection);

// The consolidation alone (refresh).
void Consolidate(db::Connection& connection);

} // namespace canteen::tillledger
