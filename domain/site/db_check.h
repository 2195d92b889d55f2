#pragma once

#include <QString>
#include <QStringList>

namespace canteen::db {
class Connection;
}

namespace canteen::domain {

// The canteen's own invariants of a database, one text per finding (at most
// `limit` listed per kind, then a count of the rest), empty when they hold:
//   - every terminal record of a known card (cyBillRecord) has its row in
//     cyBill (card, serial, balance: the row the consolidation makes of it);
//     records gathered since the last consolidation are findings too, until
//     it has run;
//   - every terminal record names a card that cyCard holds;
//   - the balance of every card (not a management card) that has
//     transactions equals the balance after its last one (highest serial,
//     then the row consolidated last), to the cent.
// Database errors pass to the caller.
QStringList CanteenInvariantProblems(db::Connection& con, int limit = 20);

} // namespace canteen::domain
