#pragma once

#include <QVector>

#include "common/reports/headless.h"

namespace canteen::txnledger {

// The reports of the transaction window run without a user: the detail of
// each category, the anomalies, the five summaries and the tabs of the
// meal-order summary.
QVector<common::HeadlessReport> TxnLedgerReports();

} // namespace canteen::txnledger
