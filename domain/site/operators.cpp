/*
 * Looks up a person by work number and fetches the kind of their role in the same query.
 */
#include "domain/site/operators.h"

#include "platform/db/dataset.h"

namespace canteen::domain {

std::optional<KnownOperator> FindKnownOperator(db::Connection& connection, const QString& workNumber)
{
    // The left join keeps a person whose role code has no row in sys_js, and isnull turns the
    // absent kind into 0. With an inner join such a person would not be found at all.
    auto ds = connection.query(QStringLiteral("Select e.EmpID, e.Gonghao, e.Name, isnull(r.sys_jslx, 0) as RoleKind "
                                              "From empinfo e left join sys_js r on r.sys_jsbh = e.jsbh Where e.Gonghao = ?"),
                               {db::Value(workNumber.trimmed())});
    if (ds->isEmpty())
        return std::nullopt;
    KnownOperator op;
    op.id = ds->value(QStringLiteral("EmpID")).toString();
    op.workNumber = ds->value(QStringLiteral("Gonghao")).toString().trimmed();
    op.name = ds->value(QStringLiteral("Name")).toString().trimmed();
    op.roleKind = static_cast<int>(ds->value(QStringLiteral("RoleKind")).toInt());
    return op;
}

} // namespace canteen::domain
