#include "platform/tsql/steps.h"

#include <algorithm>

#include "platform/text/fill.h"
#include "platform/tsql/emitter.h"

namespace canteen::tsql::detail {

namespace {

const TableRef* findTarget(const std::vector<TableRefPtr>& from, const QString& target, Pos pos)
{
    std::vector<const TableRef*> named;
    std::function<void(const TableRef&)> walk = [&](const TableRef& r) {
        if (r.kind == TableRef::Join) {
            walk(*r.left);
            walk(*r.right);
            return;
        }
        if (r.kind == TableRef::Named)
            named.push_back(&r);
    };
    for (const auto& r : from)
        walk(*r);
    for (const TableRef* r : named)
        if (!r->alias.isEmpty() && r->alias.compare(target, Qt::CaseInsensitive) == 0)
            return r;
    const TableRef* found = nullptr;
    for (const TableRef* r : named) {
        if (r->name.compare(target, Qt::CaseInsensitive) == 0) {
            if (found)
                fail(QStringLiteral("The table '%1' is ambiguous.").arg(target), pos);
            found = r;
        }
    }
    return found;
}

bool containsRef(const TableRef& r, const TableRef* t)
{
    if (&r == t)
        return true;
    if (r.kind == TableRef::Join)
        return containsRef(*r.left, t) || containsRef(*r.right, t);
    return false;
}

// The assignments of an UPDATE, printed: each column and its value stored
// into it.
struct Assigned {
    QString column; // quoted
    QString value;
};

std::vector<Assigned> assignments(const Stmt& st, const TableInfo& t, Emitter& em)
{
    std::vector<Assigned> out;
    for (const auto& a : st.sets) {
        const ColumnInfo& col = t.columns[t.findColumn(a.column)];
        out.push_back({quoteIdent(col.name), em.store(em.print(*a.value), a.value.get(), col.type)});
    }
    return out;
}

QString setList(const std::vector<Assigned>& sets)
{
    QStringList parts;
    for (const auto& a : sets)
        parts << a.column + " = " + a.value;
    return parts.join(", ");
}

// Whether an expression gives the same value each time it is evaluated
// over the same row: no variable or parameter, no subquery, no volatile
// function (the clock, new ids, the catalog, the last insert).
bool isStable(const Expr& e)
{
    return !anyNode(e, [](const Expr& n) {
        switch (n.kind) {
        case ExprKind::Variable:
        case ExprKind::Param:
        case ExprKind::Subquery:
        case ExprKind::InSelect:
        case ExprKind::Exists: return true;
        case ExprKind::Func: {
            // SCOPE_IDENTITY() is read as a variable of the batch
            const FunctionInfo* fn = findFunction(n.text);
            return fn && (fn->isVolatile() || n.text == QLatin1String("scope_identity"));
        }
        default: return false;
        }
    });
}

// Whether a plain UPDATE may leave out the rows it would not change: its
// statement runs twice (count, then update), so it must give the same rows
// both times (stable SET values and WHERE), and every target column must
// have a storage class affinity, so that the comparison with the new value
// converts it as storing it would.
bool skipsUnchangedRows(const TableInfo& t, const Stmt& st)
{
    if (t.view || st.sets.empty() || (st.where && !isStable(*st.where)))
        return false;
    for (const auto& a : st.sets) {
        const int ci = t.findColumn(a.column);
        if (ci < 0 || t.columns[ci].type.storageDecl().isEmpty() || !isStable(*a.value))
            return false;
    }
    return true;
}

// The table an UPDATE or DELETE changes, found in the statement's FROM.
struct Target {
    const TableInfo* info = nullptr;
    const TableRef* ref = nullptr; // its instance in FROM; nullptr without FROM
    TableRefPtr added;             // keeps the instance added when FROM does not name the target
    std::vector<TableRefPtr> from; // the FROM with the target in it
    QString alias;                 // how the statement names it
    QString sql;                   // main."t" or temp."#t"
    bool simple = true;            // no FROM, or a FROM of the target alone
};

Target findTarget(const Stmt& st, const Emitter& em)
{
    Target t;
    t.ref = st.from.empty() ? nullptr : findTarget(st.from, st.table, st.tablePos);
    t.info = t.ref ? &em.table(t.ref->name, t.ref->tempdb, t.ref->pos) : &em.table(st.table, st.tempdb, st.tablePos);
    if (t.info->view)
        unsupported(QStringLiteral("%1 of a view").arg(st.kind == StmtKind::Update ? "UPDATE" : "DELETE"), st.tablePos);
    t.sql = (t.info->temp ? "temp." : "main.") + quoteIdent(t.info->sqlName);
    t.alias = t.info->name;
    if (st.from.empty())
        return t;
    t.from = st.from;
    if (!t.ref) {
        // the target is not in FROM: a plain cross product with it
        t.added = std::make_shared<TableRef>();
        t.added->kind = TableRef::Named;
        t.added->name = st.table;
        t.added->tempdb = st.tempdb;
        t.added->pos = st.tablePos;
        t.from.insert(t.from.begin(), t.added);
        t.ref = t.added.get();
    }
    t.alias = t.ref->alias.isEmpty() ? t.info->name : t.ref->alias;
    t.simple = st.from.size() == 1 && st.from[0]->kind == TableRef::Named && st.from[0].get() == t.ref;
    return t;
}

// The parts of an UPDATE or DELETE that sees the target through its FROM
// as written (or alone): the FROM into `scope`, the WHERE, the SET list.
void listParts(const Stmt& st, const Target& target, Scope& scope, Parts& parts)
{
    if (target.from.empty())
        scope.tables.push_back(targetScope(*target.info, target.alias));
    else
        parts.from(target.from, scope);
    if (st.where)
        parts.expr(*st.where, scope);
    if (st.kind == StmtKind::Update)
        parts.assignments(st.sets, *target.info, scope);
}

// The FROM of an UPDATE with the target taken out: the other tables, the
// ON conditions of the inner joins the target took part in (they move to
// the WHERE), and whether the target was in an outer join.
struct JoinShape {
    std::vector<TableRefPtr> rest;
    std::vector<ExprPtr> onConditions;
    bool outerJoin = false;
};

JoinShape joinShape(const std::vector<TableRefPtr>& from, const TableRef* target)
{
    JoinShape shape;
    std::function<TableRefPtr(const TableRefPtr&)> strip = [&](const TableRefPtr& r) -> TableRefPtr {
        if (r.get() == target)
            return nullptr;
        if (r->kind != TableRef::Join || !containsRef(*r, target))
            return r;
        TableRefPtr l = strip(r->left), rr = strip(r->right);
        if (l && rr) {
            auto j = std::make_shared<TableRef>(*r);
            j->left = l;
            j->right = rr;
            return j;
        }
        if (r->join != JoinType::Inner && r->join != JoinType::Cross)
            shape.outerJoin = true;
        return l ? l : rr;
    };
    std::function<void(const TableRef&)> collect = [&](const TableRef& r) {
        if (r.kind != TableRef::Join || !containsRef(r, target))
            return;
        // a join whose side holds the target itself, not inside a nested join
        const bool direct = !(r.left->kind == TableRef::Join && containsRef(*r.left, target)) &&
                            !(r.right->kind == TableRef::Join && containsRef(*r.right, target));
        if ((r.join == JoinType::Inner || r.join == JoinType::Cross) && r.on && direct)
            shape.onConditions.push_back(r.on);
        collect(*r.left);
        collect(*r.right);
    };
    for (const auto& r : from)
        collect(*r);
    for (const auto& r : from)
        if (TableRefPtr s = strip(r))
            shape.rest.push_back(s);
    return shape;
}

// UPDATE … FROM where the target takes part in an outer join: the whole FROM
// becomes a derived table keyed by the target's rowid; the other tables'
// columns are read from it.
Plan outerJoinUpdate(const Stmt& st, Emitter& em, const Target& target)
{
    // the derived table: every column of the other tables, plus the rowid;
    // the WHERE runs inside it, over the original FROM
    Scope innerScope, scope;
    scope.tables.push_back(targetScope(*target.info, target.alias));
    Parts parts;
    parts.from(target.from, innerScope);
    parts.through(innerScope, scope, target.alias, QStringLiteral("__j"));
    if (st.where)
        parts.expr(*st.where, innerScope);
    parts.assignments(st.sets, *target.info, scope);
    em.run(parts);

    const QString from = em.fromSql(target.from);
    QStringList cols;
    cols << quoteIdent(target.alias) + ".rowid AS __rid";
    for (const auto& it : innerScope.tables) {
        if (it.alias.compare(target.alias, Qt::CaseInsensitive) == 0)
            continue;
        for (const auto& c : it.columns)
            cols << quoteIdent(it.sqlAlias) + "." + quoteIdent(c.name) + " AS " + quoteIdent(it.alias + "." + c.name);
    }
    const QString sets = setList(assignments(st, *target.info, em));
    const QString where = st.where ? em.print(*st.where).sql : QString();
    Plan p;
    QString sql = QStringLiteral("UPDATE %1 AS %2 SET %3 FROM (SELECT %4 FROM %5%6) AS __j WHERE %2.rowid = __j.__rid")
                      .arg(target.sql, quoteIdent(target.alias), sets, cols.join(", "), from,
                           where.isEmpty() ? QString() : " WHERE " + where);
    addStep(p, StepKind::Change, sql, em.binds);
    return p;
}

// UPDATE … FROM with other tables: the target first (named by its alias),
// then the rest of the FROM; inner-join conditions join the WHERE.
Plan joinedUpdate(const Stmt& st, Emitter& em, const Target& target, const JoinShape& shape)
{
    Scope scope;
    scope.tables.push_back(targetScope(*target.info, target.alias));
    Parts parts;
    parts.from(shape.rest, scope);
    for (const auto& c : shape.onConditions)
        parts.expr(*c, scope);
    if (st.where)
        parts.expr(*st.where, scope);
    parts.assignments(st.sets, *target.info, scope);
    em.run(parts);

    const QString sets = setList(assignments(st, *target.info, em));
    const QString from = em.fromSql(shape.rest);
    QStringList conds;
    for (const auto& c : shape.onConditions)
        conds << em.print(*c).sql;
    if (st.where)
        conds << em.print(*st.where).sql;
    Plan p;
    QString sql = QStringLiteral("UPDATE %1 AS %2 SET %3").arg(target.sql, quoteIdent(target.alias), sets);
    if (!from.isEmpty())
        sql += " FROM " + from;
    if (!conds.isEmpty())
        sql += " WHERE " + conds.join(" AND ");
    addStep(p, StepKind::Change, sql, em.binds);
    return p;
}

// UPDATE whose FROM names only the target (or that has none).
Plan plainUpdate(const Stmt& st, Emitter& em, const Target& target)
{
    Scope scope;
    Parts parts;
    listParts(st, target, scope, parts);
    em.run(parts);

    const std::vector<Assigned> sets = assignments(st, *target.info, em);
    const QString w = st.where ? em.print(*st.where).sql : QString();
    const QString targetSql = target.sql + (st.from.empty() ? QString() : " AS " + quoteIdent(target.alias));
    Plan p;
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(targetSql, setList(sets));
    if (!skipsUnchangedRows(*target.info, st)) {
        if (!w.isEmpty())
            sql += " WHERE " + w;
        addStep(p, StepKind::Change, sql, em.binds);
        return p;
    }
    // Rows that would keep every value are not written; the count is still
    // that of the rows the WHERE matches, as the server reports it.
    QStringList unchanged;
    // the value as written: the column's affinity applies to +(…), which has
    // none; binary collation, so that a change of case is a change
    for (const auto& a : sets)
        unchanged << "(" + a.column + " COLLATE BINARY) IS NOT +(" + a.value + ")";
    Step count;
    count.kind = StepKind::Count;
    count.sql = "SELECT count(*) FROM " + targetSql + (w.isEmpty() ? QString() : " WHERE " + w);
    p.steps.push_back(std::move(count));
    sql += " WHERE " + (w.isEmpty() ? QString() : w + " AND ") + "(" + unchanged.join(" OR ") + ")";
    addStep(p, StepKind::Write, sql);
    return p;
}

// DELETE: of the rows of the target the FROM and WHERE pick.
Plan deleteRows(const Stmt& st, Emitter& em, const Target& target)
{
    Scope scope;
    Parts parts;
    listParts(st, target, scope, parts);
    em.run(parts);

    const QString from = em.fromSql(target.from);
    const QString where = st.where ? em.print(*st.where).sql : QString();
    QString sql;
    if (target.simple) {
        sql = "DELETE FROM " + target.sql + (st.from.empty() ? QString() : " AS " + quoteIdent(target.alias));
        if (!where.isEmpty())
            sql += " WHERE " + where;
    } else {
        sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT %2.rowid FROM %3%4)")
                  .arg(target.sql, quoteIdent(target.alias), from, where.isEmpty() ? QString() : " WHERE " + where);
    }
    Plan p;
    addStep(p, StepKind::Change, sql, em.binds);
    return p;
}

} // namespace

// Each form lists the parts of its statement, runs the passes over all of
// them, then prints its text.
Plan updateOrDelete(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    Emitter em(cat, vars);
    const Target target = findTarget(st, em);
    if (st.kind == StmtKind::Delete)
        return deleteRows(st, em, target);
    if (target.simple)
        return plainUpdate(st, em, target);
    const JoinShape shape = joinShape(st.from, target.ref);
    if (shape.outerJoin)
        return outerJoinUpdate(st, em, target);
    return joinedUpdate(st, em, target, shape);
}

Plan insert(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    Plan p;
    Emitter em(cat, vars);
    const TableInfo& t = em.table(st.table, st.tempdb, st.tablePos);
    if (t.view)
        unsupported(QStringLiteral("INSERT into a view"), st.tablePos);
    std::vector<int> cols;
    if (st.columns.isEmpty()) {
        for (size_t i = 0; i < t.columns.size(); ++i)
            if (!t.columns[i].identity)
                cols.push_back(static_cast<int>(i));
    } else {
        for (const auto& c : st.columns) {
            const int i = t.findColumn(c);
            if (i < 0)
                fail(QStringLiteral("Invalid column name '%1'").arg(c), st.tablePos);
            for (int j : cols)
                if (j == i)
                    fail(QStringLiteral("The column name '%1' is specified more than once in the INSERT").arg(c), st.tablePos);
            cols.push_back(i);
        }
    }
    QStringList names;
    for (int i : cols)
        names << quoteIdent(t.columns[i].name);
    QString sql = "INSERT INTO " + qualifiedName(t);
    if (st.values.empty() && !st.select) {
        sql += " DEFAULT VALUES";
        addStep(p, StepKind::Change, sql);
        return p;
    }
    sql += " (" + names.join(", ") + ")";
    if (!st.values.empty()) {
        Parts parts;
        Scope empty;
        for (const auto& row : st.values) {
            if (row.size() != cols.size())
                fail(QStringLiteral("There are %1 columns in the INSERT statement than values specified in the VALUES clause.")
                         .arg(row.size() < cols.size() ? "more" : "fewer"),
                     st.pos);
            for (const auto& v : row) {
                if (v->kind == ExprKind::Column && v->qualifier.isEmpty() && v->text.compare("default", Qt::CaseInsensitive) == 0)
                    unsupported(QStringLiteral("DEFAULT in VALUES"), v->pos);
                parts.expr(*v, empty);
            }
        }
        em.run(parts);
        QStringList rows;
        for (const auto& row : st.values) {
            QStringList vs;
            for (size_t k = 0; k < row.size(); ++k) {
                const ColumnInfo& c = t.columns[cols[k]];
                Out v = em.print(*row[k]);
                if (v.type.kind == TypeKind::Null && c.notNull)
                    fail(QStringLiteral("Cannot insert the value NULL into column '%1', table '%2'; column does not allow nulls. "
                                        "INSERT fails.")
                             .arg(c.name, t.name),
                         row[k]->pos);
                vs << em.store(v, row[k].get(), c.type);
            }
            rows << "(" + vs.join(", ") + ")";
        }
        sql += " VALUES " + rows.join(", ");
        addStep(p, StepKind::Change, sql, em.binds);
        return p;
    }
    std::vector<OutColumn> outCols;
    const QString sel = em.select(*st.select, &outCols);
    if (outCols.size() != cols.size())
        fail(QStringLiteral("The select list for the INSERT statement contains %1 items than the insert list.")
                 .arg(outCols.size() < cols.size() ? "fewer" : "more"),
             st.pos);
    bool needsConversion = false;
    QStringList conv;
    for (size_t k = 0; k < cols.size(); ++k) {
        Out v;
        v.sql = quoteIdent(QStringLiteral("__s%1").arg(k));
        v.type = outCols[k].type;
        bool atRunTime = false;
        conv << em.store(v, nullptr, t.columns[cols[k]].type, &atRunTime);
        needsConversion = needsConversion || atRunTime;
    }
    if (needsConversion) {
        // name the select's columns (a CTE: SQLite has no column list on a
        // derived table), then convert them on the way in
        QStringList aliases;
        for (size_t k = 0; k < cols.size(); ++k)
            aliases << quoteIdent(QStringLiteral("__s%1").arg(k));
        sql = "WITH __src(" + aliases.join(", ") + ") AS (" + sel + ") INSERT INTO " + qualifiedName(t) + " (" +
              names.join(", ") + ") SELECT " + conv.join(", ") + " FROM __src";
    } else {
        sql += " " + sel;
    }
    addStep(p, StepKind::Change, sql, em.binds);
    return p;
}

// SELECT, and SELECT … INTO a new table.
Plan selectStatement(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    Plan p;
    Emitter em(cat, vars);
    std::vector<OutColumn> cols;
    const Select& s = *st.select;
    if (!s.assignVars.isEmpty() && (!s.into.isEmpty() || !s.unions.empty()))
        unsupported(QStringLiteral("SELECT @variable = … with INTO or UNION"), s.pos);
    if (s.into.isEmpty()) {
        Step step;
        step.sql = em.select(s, &cols, true);
        step.binds = em.binds;
        step.kind = StepKind::Query;
        step.columns = cols;
        p.steps.push_back(step);
        p.returnsRows = s.assignVars.isEmpty();
        return p;
    }
    if (cat.find(s.into))
        fail(QStringLiteral("There is already an object named '%1' in the database.").arg(s.into), s.intoPos);
    Select copy = s;
    copy.into.clear();
    QString sel = em.select(copy, &cols, true);
    TableInfo t;
    t.name = s.into;
    t.temp = s.into.startsWith('#');
    // The new table keeps the IDENTITY of a source column selected as it
    // is, once, from one table: not through a join or a UNION.
    const bool oneTable = s.unions.empty() && s.from.size() == 1 && s.from[0]->kind != TableRef::Join;
    const bool keepIdentity =
        oneTable && std::count_if(cols.begin(), cols.end(), [](const OutColumn& c) { return c.identity; }) == 1;
    for (const auto& c : cols) {
        if (c.name.isEmpty())
            fail(QStringLiteral(
                     "An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name."),
                 s.intoPos);
        if (t.findColumn(c.name) >= 0)
            fail(QStringLiteral(
                     "Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.")
                     .arg(c.name, t.name),
                 s.intoPos);
        ColumnInfo ci;
        ci.name = c.name;
        ci.type = c.type;
        if (isUnknown(ci.type))
            ci.type = SqlType::of(TypeKind::Int);
        if (keepIdentity && c.identity) {
            ci.identity = true;
            ci.notNull = true;
        }
        t.columns.push_back(ci);
    }
    createTableSteps(p, t);
    QStringList names;
    for (const auto& c : t.columns)
        names << quoteIdent(c.name);
    QStringList conv;
    bool needs = false;
    for (size_t k = 0; k < t.columns.size(); ++k) {
        const SqlType& ty = t.columns[k].type;
        const QString n = quoteIdent(t.columns[k].name);
        if (ty.isDecimal()) {
            conv << text::fill(QStringLiteral("tsql_dec(%1, %2)"), n, ty.scale);
            needs = true;
        } else
            conv << n;
    }
    QString ins = needs ? QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM (%4)")
                              .arg(qualifiedName(t), names.join(", "), conv.join(", "), sel)
                        : QStringLiteral("INSERT INTO %1 (%2) %3").arg(qualifiedName(t), names.join(", "), sel);
    addStep(p, StepKind::Change, ins, em.binds);
    return p;
}

} // namespace canteen::tsql::detail
