#pragma once

#include <QString>
#include <optional>

#include "platform/db/connection.h"

namespace canteen::domain {

// An operator as the host's person and role tables know them.
struct KnownOperator {
    QString id;         // EmpID
    QString workNumber; // gonghao
    QString name;
    int roleKind = 0; // sys_jslx of the person's role, 0 without one
};

// The person with that work number, with the kind of their role; nullopt
// when there is none. The host's login and the plug-ins' access check both
// take the operator's id, name and role kind from here.
std::optional<KnownOperator> FindKnownOperator(db::Connection& connection, const QString& workNumber);

} // namespace canteen::domain
