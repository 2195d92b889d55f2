/*
 * Looks up tables and views by name, whatever the case, and quotes names and text for SQLite.
 * Stored descriptions sit in two maps keyed by the lower-cased name, one for temporary tables and
 * one for the rest. A lookup that finds nothing stored under a system view's name falls back to a
 * description built on first use.
 */
#include "platform/tsql/translator.h"

namespace canteen::tsql {

int TableInfo::findColumn(const QString& n) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int TableInfo::identityColumn() const
{
    // The first identity column's index, or -1 when there is none.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].identity)
            return static_cast<int>(i);
    return -1;
}

namespace {

// A view of the catalog the translator provides itself (sysobjects, syscolumns, sysindexes).
TableInfo systemView(const char* name, const char* sqlName, std::vector<ColumnInfo> columns)
{
    TableInfo t;
    t.name = QString::fromLatin1(name);
    t.sqlName = QString::fromLatin1(sqlName);
    t.view = true;
    t.columns = std::move(columns);
    return t;
}

std::vector<ColumnInfo> objectColumns()
{
    return {{"id", SqlType::of(TypeKind::Int)}, {"name", SqlType::text(128)}, {"xtype", SqlType::text(2)}};
}

} // namespace

// The order decides who wins: a name with '#' is sought among the temporary tables only, and a
// stored table called sysobjects hides the built-in view unless tempdb is asked for. The result
// points into the map or at a static, so one from the map must not be kept across clear().
const TableInfo* Catalog::find(const QString& name, bool tempdb) const
{
    const QString key = name.toLower();
    if (tempdb && key == QLatin1String("sysobjects")) {
        static const TableInfo t = systemView("sysobjects", "__tsql_tempobjects", objectColumns());
        return &t;
    }
    if (key.startsWith('#')) {
        auto it = temp_.constFind(key);
        return it == temp_.constEnd() ? nullptr : &it.value();
    }
    auto it = main_.constFind(key);
    if (it != main_.constEnd())
        return &it.value();
    if (key == QLatin1String("sysobjects")) {
        static const TableInfo so = systemView("sysobjects", "__tsql_sysobjects", objectColumns());
        return &so;
    }
    if (key == QLatin1String("syscolumns")) {
        static const TableInfo sc = systemView("syscolumns", "__tsql_syscolumns",
                                               {{"id", SqlType::of(TypeKind::Int)},
                                                {"name", SqlType::text(128)},
                                                {"colid", SqlType::of(TypeKind::Int)},
                                                {"type", SqlType::text(128)},
                                                {"isnullable", SqlType::of(TypeKind::Int)}});
        return &sc;
    }
    if (key == QLatin1String("sysindexes")) {
        // id: the object id of the index's table, as SQL Server's sysindexes.
        static const TableInfo si =
            systemView("sysindexes", "__tsql_sysindexes", {{"id", SqlType::of(TypeKind::Int)}, {"name", SqlType::text(128)}});
        return &si;
    }
    return nullptr;
}

void Catalog::clear()
{
    main_.clear();
    temp_.clear();
    ++version_;
}

// The table.temp flag picks the map here while find() goes by the leading '#', so the two must
// agree. A second table of the same name, in any case, replaces the first.
void Catalog::add(TableInfo table)
{
    const QString key = table.name.toLower();
    if (table.sqlName.isEmpty())
        table.sqlName = table.name;
    if (table.temp)
        temp_.insert(key, std::move(table));
    else
        main_.insert(key, std::move(table));
}

// Leaves out temporary tables and the built-in system views.
std::vector<const TableInfo*> Catalog::tables() const
{
    std::vector<const TableInfo*> out;
    for (auto it = main_.cbegin(); it != main_.cend(); ++it)
        out.push_back(&it.value());
    return out;
}

// A quote inside is doubled: a"b gives "a""b".
QString quoteIdent(const QString& name)
{
    QString n = name;
    n.replace('"', QStringLiteral("\"\""));
    return '"' + n + '"';
}

QString quoteText(const QString& text)
{
    QString t = text;
    t.replace('\'', QStringLiteral("''"));
    return '\'' + t + '\'';
}

} // namespace canteen::tsql
