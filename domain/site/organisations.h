#pragma once

#include <QString>
#include <QStringList>

#include "platform/db/connection.h"

// Rules of the organisation list and the maintenance console without widgets.

namespace canteen::domain {

// The refusal of an organisation name before posting; empty when it is fine.
QString CheckOrganisationName(const QString& name);
// The refusal text when a location still names the organisation; empty when none does.
QString OrganisationInUse(db::Connection& con, const QString& storedCode);

// The console's table list: the connection's tables in its order, without
// names whose second character is "_".
QStringList ConsoleTableNames(db::Connection& con);
// "select * from " + the name as a delimited identifier.
QString TableQueryText(const QString& table);
// True when the console opens the text as a query (it contains "elect" in any case).
bool IsQueryText(const QString& text);

} // namespace canteen::domain
