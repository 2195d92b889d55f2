#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "platform/db/connection.h"

namespace canteen::schema {

// The operator id whose person view a new database gets ("v_kq1201rs"):
// the id the modules assume before an operator record has been read.
inline constexpr const char* kDefaultOperatorId = "1201";

// Creates every table and view of a new canteen database and fills the rows
// the system needs (transaction types, parameters, root department, device
// uses, terminal models, card classes, meal periods, set meals, the
// administrator and his rights). Runs the embedded T-SQL scripts batch by
// batch in one transaction. Throws DbError when the database already holds
// canteen tables or a statement fails (nothing is kept then).
void createDatabase(db::Connection& connection);

// Creates the person view "v_kq" + operatorId + "rs" of an operator. The id
// must be digits only (it becomes part of an object name); anything else
// throws DbError.
void createOperatorView(db::Connection& connection, const QString& operatorId);

// Fills a database made by createDatabase with a believable site: an
// organisation tree, a few hundred staff with cards, two canteens with their
// locations and terminals on loopback addresses, and `months` calendar
// months of transactions of every kind ending on lastDay (two by default;
// the demo site takes twelve, a believable year). The same seed, lastDay,
// network and months give the same rows. The default lastDay is yesterday
// (by the Clock).
inline constexpr int kDemoMonths = 2;
void fillDemoData(db::Connection& connection, int seed = 1, int months = kDemoMonths);
void fillDemoData(db::Connection& connection, int seed, const QDate& lastDay, int months = kDemoMonths);
// The same with the terminals in the loopback block `network` ("127.A.B";
// hosts .10 to .17) instead of 127.0.0, so that several demo sites and test
// runs on one machine keep apart. Throws DbError for any other text.
void fillDemoData(db::Connection& connection, int seed, const QDate& lastDay, const QString& network, int months = kDemoMonths);

// The security password the demo data stores for a seed (six digits).
QString demoSecurityPassword(int seed);

// The tables createDatabase creates (views not included).
QStringList tableNames();
// The views createDatabase creates (the default operator's person view last).
QStringList viewNames();

// The text of an embedded script: "tables", "views", "operator_view", "seed".
QString scriptText(const QString& name);

// Splits a script into batches at lines that hold only "GO" (any case,
// blanks around it allowed). Comment lines that lead a batch are dropped;
// batches left empty are skipped.
QStringList splitBatches(const QString& script);

} // namespace canteen::schema
