#pragma once

#include <QVector>

#include "common/reports/headless.h"

namespace canteen::tillledger {

// The reports of the income/expense window run without a user: the detail
// of each category, the summaries (by terminal and meal period, by day and
// canteen, the early-lunch statistics) and the transfer records with their
// department and canteen statistics.
QVector<common::HeadlessReport> TillLedgerReports();

} // namespace canteen::tillledger
