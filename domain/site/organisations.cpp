/*
 * Checks organisation names and deletions, and prepares table names and texts for the maintenance
 * console. The two checks answer with a refusal text, and an empty string means that nothing
 * stands in the way.
 */
#include "domain/site/organisations.h"

#include "domain/common/dbhelpers.h"
#include "domain/common/row_checks.h"

namespace canteen::domain {

QString CheckOrganisationName(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QStringLiteral("机构名称不能为空！");
    // The trimmed name is measured, so blanks around it do not count towards the limit of 20.
    const auto tooLong = TooLong({{QStringLiteral("JGName"), n}}, QStringLiteral("JGName"), QStringLiteral("机构名称"), 20);
    return tooLong ? tooLong->message : QString();
}

QString OrganisationInUse(db::Connection& con, const QString& storedCode)
{
    if (RowExists(con, QStringLiteral("cyQiYu"), QStringLiteral("JGNO"), storedCode.trimmed()))
        return storedCode + QStringLiteral("这条记录已被使用，不能删除！");
    return QString();
}

QStringList ConsoleTableNames(db::Connection& con)
{
    QStringList out;
    // The size test comes first so that at(1) is not asked of a one-character name. V_Bill is left
    // out, cyBill stays.
    for (const QString& name : con.tableNames())
        if (!(name.size() > 1 && name.at(1) == QLatin1Char('_')))
            out << name;
    return out;
}

QString TableQueryText(const QString& table)
{
    QString escaped = table;
    // A closing bracket inside the name must be doubled, or it would end the identifier early: a]b
    // becomes [a]]b].
    escaped.replace(QLatin1String("]"), QLatin1String("]]"));
    return QStringLiteral("select * from [") + escaped + QStringLiteral("]");
}

bool IsQueryText(const QString& text)
{
    return text.contains(QLatin1String("elect"), Qt::CaseInsensitive);
}

} // namespace canteen::domain
