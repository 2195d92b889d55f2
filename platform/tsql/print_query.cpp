#include "platform/text/fill.h"
#include "platform/tsql/print.h"

namespace canteen::tsql::detail {

QString Printer::tableSql(const TableRef& r)
{
    if (r.kind == TableRef::Named) {
        const TableInfo& t = table(r.name, r.tempdb, r.pos);
        const QString alias = r.alias.isEmpty() ? t.name : r.alias;
        QString s = (t.temp ? "temp." : QString()) + quoteIdent(t.sqlName);
        if (alias.compare(t.sqlName, Qt::CaseSensitive) != 0 || t.temp)
            s += " AS " + quoteIdent(alias);
        return s;
    }
    if (r.kind == TableRef::Derived)
        return "(" + printQuery(*r.select, nullptr) + ") AS " + quoteIdent(r.alias);
    if (r.join == JoinType::Right) {
        // "A RIGHT JOIN B ON c" is written "B LEFT JOIN A ON c": SQLite plans
        // a left join from the preserved side and its indexes, while a right
        // join makes it read the left side first and the right side in an
        // extra pass whose filters no index serves. The select list's
        // columns come from the scope, so their order does not change.
        QString preserved = tableSql(*r.right);
        if (r.right->kind == TableRef::Join)
            preserved = "(" + preserved + ")";
        QString optional = tableSql(*r.left);
        if (r.left->kind == TableRef::Join)
            optional = "(" + optional + ")";
        QString s = preserved + " LEFT JOIN " + optional;
        if (r.on)
            s += " ON " + print(*r.on).sql;
        return s;
    }
    QString left = tableSql(*r.left);
    QString right = tableSql(*r.right);
    if (r.right->kind == TableRef::Join)
        right = "(" + right + ")";
    QString j;
    switch (r.join) {
    case JoinType::Inner: j = " JOIN "; break;
    case JoinType::Left: j = " LEFT JOIN "; break;
    case JoinType::Full: j = " FULL JOIN "; break;
    case JoinType::Cross: j = " CROSS JOIN "; break;
    default: j = " JOIN "; break;
    }
    QString s = left + j + right;
    if (r.on)
        s += " ON " + print(*r.on).sql;
    return s;
}

QString Printer::printQuery(const Select& s, std::vector<OutColumn>* cols)
{
    const SelectNote& n = selectNote(s);
    if (s.topTies) {
        if (cols)
            *cols = n.columns;
        return printTies(s, n);
    }
    QString sql = printSimple(s);
    for (const auto& part : s.unions)
        sql += (part.all ? " UNION ALL " : " UNION ") + printSimple(*part.select);
    if (!s.orderBy.empty())
        sql += " ORDER BY " + orderSql(s, n);
    if (s.top && s.unions.empty() && !s.rollup) {
        // LIMIT goes after ORDER BY
        sql += " LIMIT " + print(*s.top).sql;
    }
    if (cols)
        *cols = n.columns;
    return sql;
}

// TOP n WITH TIES: the rows ranked by the ORDER BY keys, those whose rank
// is within n (the rows tied with the n-th come too), in rank order.
QString Printer::printTies(const Select& s, const SelectNote& n)
{
    if (!s.unions.empty() || s.rollup || s.distinct || s.topPercent)
        unsupported(QStringLiteral("TOP … WITH TIES with UNION, ROLLUP, DISTINCT or PERCENT"), s.pos);
    QStringList keys;
    for (size_t k = 0; k < s.orderBy.size(); ++k) {
        const int ordinal = n.order[k];
        const Item* item = ordinal > 0 ? &n.items[static_cast<size_t>(ordinal - 1)] : nullptr;
        QString sql;
        SqlType t;
        if (item && !item->expr) {
            sql = quoteIdent(item->starTable->sqlAlias) + "." + quoteIdent(item->starColumn->name);
            t = item->starColumn->type;
        } else {
            const Out x = print(item ? *item->expr : *s.orderBy[k].expr);
            sql = x.sql;
            t = x.type;
        }
        if (isText(t))
            sql += " COLLATE TSQL_CI";
        if (s.orderBy[k].desc)
            sql += " DESC";
        keys << sql;
    }
    QStringList outCols;
    int counter = 0;
    for (const auto& i : n.items)
        outCols << quoteIdent(i.name.isEmpty() ? QStringLiteral("__c%1").arg(counter++) : i.name);
    const QString inner = printSimple(s, ", RANK() OVER (ORDER BY " + keys.join(", ") + ") AS __rk");
    return "SELECT " + outCols.join(", ") + " FROM (" + inner + ") WHERE __rk <= " + print(*s.top).sql + " ORDER BY __rk";
}

QString Printer::orderSql(const Select& s, const SelectNote& n)
{
    QStringList parts;
    for (size_t k = 0; k < s.orderBy.size(); ++k) {
        const OrderItem& o = s.orderBy[k];
        const int ordinal = n.order[k];
        QString sql;
        SqlType t;
        if (ordinal > 0) {
            sql = QString::number(ordinal);
            t = n.columns[ordinal - 1].type;
        } else if (ordinal <= kRollupKey) {
            // the key's column of the levels (see printRollup)
            const int j = kRollupKey - ordinal;
            sql = QStringLiteral("__k%1").arg(j);
            t = typeOf(*s.groupBy[static_cast<size_t>(j)]);
        } else {
            const Out x = print(*o.expr);
            sql = x.sql;
            t = x.type;
        }
        if (isText(t))
            sql += " COLLATE TSQL_CI";
        // exact decimals held in both forms sort by a key of their value;
        // a select-list item by its expression again (a UNION's ORDER BY
        // names its columns as they are, a ROLLUP's its levels' keys)
        const bool item = ordinal > 0 && s.unions.empty() && !s.rollup && static_cast<size_t>(ordinal) <= n.items.size();
        if (wide(t) && (ordinal <= 0 ? ordinal > kRollupKey : item)) {
            if (item) {
                const Item& it = n.items[static_cast<size_t>(ordinal - 1)];
                sql = it.expr ? print(*it.expr).sql : quoteIdent(it.starTable->sqlAlias) + "." + quoteIdent(it.starColumn->name);
            }
            sql = QStringLiteral("tsql_dkey(%1, %2)").arg(sql, QString::number(t.scale));
        }
        if (o.desc)
            sql += " DESC";
        parts << sql;
    }
    return parts.join(", ");
}

QString Printer::itemList(const std::vector<Item>& its)
{
    QStringList parts;
    int counter = 0;
    for (const auto& i : its) {
        QString sql = i.expr ? print(*i.expr).sql : quoteIdent(i.starTable->sqlAlias) + "." + quoteIdent(i.starColumn->name);
        // a text result compares under the collation, as every text
        // there does (a column brings its own): DISTINCT, UNION, ORDER BY
        if (i.expr && i.expr->kind != ExprKind::Column && isText(typeOf(*i.expr)))
            sql = "(" + sql + " COLLATE TSQL_CI)";
        const QString alias = i.name.isEmpty() ? QStringLiteral("__c%1").arg(counter++) : i.name;
        parts << sql + " AS " + quoteIdent(alias);
    }
    return parts.join(", ");
}

QString Printer::printSimple(const Select& s, const QString& extraItems)
{
    const SelectNote& n = selectNote(s);
    QString from;
    if (!s.from.empty()) {
        QStringList parts;
        for (const auto& r : s.from)
            parts << tableSql(*r);
        from = parts.join(", ");
    }
    QString where;
    if (s.where)
        where = print(*s.where).sql;
    if (s.rollup)
        return printRollup(s, n, from, where);
    QString sql = "SELECT ";
    if (s.distinct)
        sql += "DISTINCT ";
    sql += itemList(n.items) + extraItems;
    if (!from.isEmpty())
        sql += " FROM " + from;
    if (!where.isEmpty())
        sql += " WHERE " + where;
    if (!s.groupBy.empty()) {
        QStringList g;
        for (const auto& e : s.groupBy) {
            Out x = print(*e);
            g << (isText(x.type) && e->kind != ExprKind::Column ? x.sql + " COLLATE TSQL_CI" : x.sql);
        }
        sql += " GROUP BY " + g.join(", ");
    }
    if (s.having)
        sql += " HAVING " + print(*s.having).sql;
    return sql;
}

// The levels of a ROLLUP (see rollupLevels), rows in SQL Server's order:
// each group's rows, then its subtotal.
QString Printer::printRollup(const Select& s, const SelectNote& n, const QString& from, const QString& where)
{
    const size_t count = s.groupBy.size();
    std::vector<Out> keys;
    for (const auto& g : s.groupBy)
        keys.push_back(print(*g));
    // Over one derived table, its rows of the WHERE are computed once into
    // a materialized table under the derived table's name, which every
    // level groups (each level would otherwise compute and filter them
    // again). A base table is grouped where it is: a copy would hold all
    // its columns.
    QString with, levelFrom = from, levelWhere = where;
    if (s.from.size() == 1 && s.from[0]->kind == TableRef::Derived) {
        const QString alias = s.from[0]->alias;
        with = "WITH \"__rows\" AS MATERIALIZED (SELECT " + quoteIdent(alias) + ".* FROM " + from +
               (where.isEmpty() ? QString() : " WHERE " + where) + ") ";
        levelFrom = "\"__rows\" AS " + quoteIdent(alias);
        levelWhere.clear();
    }
    QStringList levels;
    for (const SelectNote::Level& lvl : n.levels) {
        rolled_.clear();
        for (size_t j = lvl.kept; j < count; ++j) {
            if (s.groupBy[j]->kind == ExprKind::Column) {
                const Note& key = note(*s.groupBy[j]);
                rolled_.insert((key.sqlAlias + "." + key.column->name).toLower());
            }
        }
        QString sql = "SELECT " + itemList(lvl.items);
        for (size_t j = 0; j < count; ++j) {
            const bool kept = j < lvl.kept;
            sql += text::fill(QStringLiteral(", %1 AS __g%2, %3 AS __k%2"), kept ? "0" : "1", j, kept ? keys[j].sql : "NULL");
        }
        if (!levelFrom.isEmpty())
            sql += " FROM " + levelFrom;
        if (!levelWhere.isEmpty())
            sql += " WHERE " + levelWhere;
        if (lvl.kept > 0) {
            QStringList g;
            for (size_t j = 0; j < lvl.kept; ++j)
                g << (isText(keys[j].type) ? keys[j].sql + " COLLATE TSQL_CI" : keys[j].sql);
            sql += " GROUP BY " + g.join(", ");
        }
        // The grand total is an aggregate over no grouping columns: one
        // row even over no rows (count 0, sums NULL), as SQL Server gives.
        if (lvl.having)
            sql += " HAVING " + print(*lvl.having).sql;
        rolled_.clear();
        levels << sql;
    }
    QStringList outCols, order;
    int counter = 0;
    for (const auto& i : n.items)
        outCols << quoteIdent(i.name.isEmpty() ? QStringLiteral("__c%1").arg(counter++) : i.name);
    for (size_t j = 0; j < count; ++j)
        order << QStringLiteral("__g%1").arg(j)
              << text::fill(QStringLiteral("__k%1%2"), j, isText(keys[j].type) ? " COLLATE TSQL_CI" : "");
    // Row order within a level does not matter to SQL Server's callers; the
    // subtotal of a group follows its rows.
    QString sql = with + "SELECT " + outCols.join(", ") + " FROM (" + levels.join(" UNION ALL ") + ")";
    if (s.orderBy.empty())
        sql += " ORDER BY " + order.join(", ");
    return sql;
}

} // namespace canteen::tsql::detail
