/*
 * Resolves the names in a query: which table column a Column means, which table entry a function
 * call uses, and which columns a SELECT returns. bindQuery handles a UNION chain and calls
 * bindSimple for each part, which fills the part's scope from its FROM list and then binds the
 * clauses against it; bindExpr calls back into bindQuery for subqueries, with the current scope as
 * parent. The members group_ and aggDepth_ carry the GROUP BY rules down the recursion and are
 * saved and reset around each query. Notes keep pointers into the scopes, so a scope must have all
 * its tables before an expression is bound against it.
 */
#include "platform/tsql/bind.h"
#include "platform/text/fill.h"

namespace canteen::tsql::detail {

// Returns the column `e` names and does not return if there is none. `where`, if given, receives
// the scope it was found in, which bindExpr needs to tell a grouped query's own columns from those
// of a query around it.
const ScopeColumn* Binder::resolve(const Scope& scope, const Expr& e, QString* sqlAlias, const Scope** where)
{
    // first by alias, innermost scope first; only then a table named by its
    // name although it has an alias (SQL Server would refuse that), so that
    // an outer table of that name wins over an aliased inner one
    for (int pass = 0; pass < 2; ++pass)
        for (const Scope* s = &scope; s; s = s->parent) {
            // Set for each scope visited, so that on return it holds the one with the match.
            if (where)
                *where = s;
            const ScopeColumn* found = nullptr;
            for (const auto& t : s->tables) {
                if (pass == 1)
                    break;
                if (!e.qualifier.isEmpty() && t.alias.compare(e.qualifier, Qt::CaseInsensitive) != 0)
                    continue;
                const int i = t.find(e.text);
                if (i < 0)
                    continue;
                // Two matches clash only within one scope: with an id in both tables of FROM a, b
                // a bare id is refused, while an id found in an inner scope hides one further out.
                if (found)
                    fail(QStringLiteral("Ambiguous column name '%1'").arg(e.text), e.pos);
                found = &t.columns[i];
                *sqlAlias = t.sqlAlias;
            }
            // A bare column name has been looked up in all scopes by the first pass, so this one
            // deals with qualified names alone. The first table of that name which has the column
            // is taken.
            if (pass == 1 && !e.qualifier.isEmpty()) {
                for (const auto& t : s->tables) {
                    if (t.tableName.compare(e.qualifier, Qt::CaseInsensitive) != 0)
                        continue;
                    const int i = t.find(e.text);
                    if (i >= 0) {
                        found = &t.columns[i];
                        *sqlAlias = t.sqlAlias;
                        break;
                    }
                }
            }
            if (found)
                return found;
        }
    // Picks the message: a qualifier that no scope knows is reported as such, while a known table
    // without that column gives the invalid column error.
    if (!e.qualifier.isEmpty()) {
        bool known = false;
        for (const Scope* s = &scope; s && !known; s = s->parent)
            for (const auto& t : s->tables)
                if (t.alias.compare(e.qualifier, Qt::CaseInsensitive) == 0 ||
                    t.tableName.compare(e.qualifier, Qt::CaseInsensitive) == 0)
                    known = true;
        if (!known)
            fail(QStringLiteral("The multi-part identifier \"%1.%2\" could not be bound").arg(e.qualifier, e.text), e.pos);
    }
    fail(QStringLiteral("Invalid column name '%1'").arg(e.text), e.pos);
}

void Binder::bindExpr(const Expr& e, const Scope& scope)
{
    // With GROUP BY year(d), the d in year(d) + 1 is allowed, because it stands inside an
    // expression equal to a key. While covered is above 0, the check in the Column case lets such
    // columns pass. Inside an aggregate no cover is needed, as columns are free there anyway.
    bool cover = false;
    if (group_.scope && group_.covered == 0 && aggDepth_ == 0 && group_.keys)
        for (const auto& k : *group_.keys)
            if (sameExpr(e, *k)) {
                cover = true;
                break;
            }
    if (cover)
        ++group_.covered;
    // Takes the cover back however the function is left, so that a sibling of the key is checked
    // again.
    struct Uncover {
        Binder* em;
        bool on;
        ~Uncover()
        {
            if (on)
                --em->group_.covered;
        }
    } uncover{this, cover};
    // The reference stays valid while the recursion adds further notes, since an unordered_map
    // does not move its elements when it grows. Constants get a note too, because the type pass
    // expects one for them.
    Note& n = a_.notes[&e];
    n = Note();
    const auto args = [&] {
        for (const auto& a : e.args)
            bindExpr(*a, scope);
    };
    switch (e.kind) {
    case ExprKind::Number:
    case ExprKind::String:
    case ExprKind::Null:
    case ExprKind::Param: break;
    case ExprKind::Variable:
        // @@IDENTITY is parsed as a variable but is never declared.
        if (!isIdentity(e) && !a_.vars.contains(e.text))
            fail(QStringLiteral("Must declare the scalar variable \"%1\"").arg(e.text), e.pos);
        break;
    case ExprKind::Column: {
        const Scope* where = nullptr;
        n.column = resolve(scope, e, &n.sqlAlias, &where);
        // Refused is a column of the grouped query itself, outside an aggregate and outside a key.
        // A column of an enclosing query has another scope and passes, as its value is fixed for
        // all rows of this query.
        if (group_.scope && where == group_.scope && group_.covered == 0 && aggDepth_ == 0)
            fail(QStringLiteral("Column '%1' is invalid in the %2 because it is not contained in either an aggregate function or "
                                "the GROUP BY clause.")
                     .arg((n.sqlAlias.isEmpty() ? QString() : n.sqlAlias + ".") + n.column->name, group_.clause),
                 e.pos);
        n.inAggregate = aggDepth_ > 0;
        break;
    }
    // A * in a select list is expanded by bindItems and COUNT(*) is a flag on the call, so neither
    // arrives here.
    case ExprKind::Star: unsupported(QStringLiteral("* in an expression"), e.pos);
    case ExprKind::InSelect:
    case ExprKind::Exists:
    case ExprKind::Subquery: {
        // The left operand of IN belongs to the current query and is bound in its scope. The
        // subquery then gets that scope as its parent, which lets it name the columns of the
        // queries around it.
        args();
        refuseOrderWithoutTop(*e.select);
        const SelectNote& q = bindQuery(*e.select, &scope);
        if (e.kind != ExprKind::Exists && q.columns.size() != 1)
            fail(QStringLiteral(
                     "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."),
                 e.pos);
        break;
    }
    case ExprKind::Binary:
        if (chainClass(e.text) == 0)
            args();
        else
            bindChain(e, scope);
        break;
    case ExprKind::Func: bindFunction(e, n, scope); break;
    default: args(); break;
    }
}

// A chain's operands, bottom up, in a loop. A part of the chain that is
// a grouping key (GROUP BY a + b with a + b + c in the select list) lets
// its columns be named, as bindExpr does for a node it is given.
void Binder::bindChain(const Expr& e, const Scope& scope)
{
    const std::vector<const Expr*> spine = spineOf(e);
    // bindExpr made a note for `e` alone. The chain's lower nodes are not passed to it, so they
    // get theirs here, for the type pass to fill in.
    for (size_t k = 1; k < spine.size(); ++k)
        a_.notes[spine[k]] = Note();
    // The index of the topmost part that equals a key, or the spine's size if none does. The
    // search starts at 1, since bindExpr has already compared `e` itself.
    size_t covered = spine.size();
    if (group_.scope && group_.covered == 0 && aggDepth_ == 0 && group_.keys)
        for (size_t k = 1; k < spine.size() && covered == spine.size(); ++k)
            for (const auto& key : *group_.keys)
                if (sameExpr(*spine[k], *key)) {
                    covered = k;
                    break;
                }
    struct Cover {
        int& count;
        bool on;
        void set(bool v)
        {
            if (v != on) {
                count += v ? 1 : -1;
                on = v;
            }
        }
        ~Cover() { set(false); }
    } cover{group_.covered, false};
    // With GROUP BY a + b and a + b + c selected, the spine is the whole, then a + b, so covered
    // is 1. The cover is on for a and, at k = 1, for b; at k = 0 it is lifted, and c has to be
    // valid by itself.
    cover.set(covered < spine.size());
    bindExpr(*spine.back()->args[0], scope);
    for (size_t k = spine.size(); k-- > 0;) {
        if (k < covered)
            cover.set(false);
        bindExpr(*spine[k]->args[1], scope);
    }
}

void Binder::bindFunction(const Expr& e, Note& n, const Scope& scope)
{
    const FunctionInfo* fn = findFunction(e.text);
    if (!fn)
        unsupported(QStringLiteral("function %1").arg(e.text.toUpper()), e.pos);
    n.function = fn;
    const QString& f = e.text;
    // COUNT(*) may come without arguments, so the argument count is not checked for it.
    if (!(e.star && !fn->form)) {
        const int count = static_cast<int>(e.args.size());
        if (count < fn->minArgs || (fn->maxArgs >= 0 && count > fn->maxArgs))
            fail(text::fill(QStringLiteral("The %1 function requires %2 argument(s)."), f, fn->minArgs), e.pos);
    }
    if (e.star && !fn->form && !fn->aggregate)
        fail(QStringLiteral("Incorrect syntax near '*'"), e.pos);
    if (fn->aggregate && !fn->form) {
        if (e.star) {
            if (f != "count" && f != "count_big")
                fail(QStringLiteral("Incorrect syntax near '*'"), e.pos);
            return;
        }
        // While the depth is above 0, columns skip the GROUP BY check and are noted as
        // inAggregate. A counter object lowers it again on each way out.
        ++aggDepth_;
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{aggDepth_};
        bindExpr(*e.args[0], scope);
        return;
    }
    if (!fn->form) {
        // A function that takes no arguments at all has maxArgs 0 and is let through.
        if (e.args.empty() && fn->maxArgs != 0)
            fail(QStringLiteral("COALESCE needs arguments"), e.pos);
        for (const auto& a : e.args)
            bindExpr(*a, scope);
        return;
    }
    // by the table: the arguments the form prints (a date part is a bare
    // name, not bound: anything else is refused here, before a later pass
    // walks into what the binder left alone)
    for (size_t i = 0; i < e.args.size(); ++i) {
        // No note is made for an argument the form leaves out, so later passes must skip it by the
        // same test.
        if (!printsArgument(*fn, i))
            continue;
        if (fn->arg(i) != ArgKind::DatePart)
            bindExpr(*e.args[i], scope);
        else if (e.args[i]->kind != ExprKind::Column || !e.args[i]->qualifier.isEmpty())
            fail(text::fill(QStringLiteral("Invalid parameter %1 specified for %2."), i + 1, e.text), e.pos);
    }
}

// Binds a SELECT chain; its result columns have their names.
SelectNote& Binder::bindQuery(const Select& s, const Scope* outer, bool topLevel)
{
    if (!s.into.isEmpty() && !topLevel)
        fail(QStringLiteral("SELECT … INTO is not allowed here"), s.intoPos);
    // A subquery starts with a clean state: neither the grouping nor an aggregate around it
    // applies to its own columns. Restore puts the outer state back for the rest of the enclosing
    // expression.
    const GroupContext outerGroup = group_;
    const int outerAgg = aggDepth_;
    group_ = GroupContext();
    aggDepth_ = 0;
    struct Restore {
        Binder* e;
        GroupContext g;
        int a;
        ~Restore()
        {
            e->group_ = g;
            e->aggDepth_ = a;
        }
    } restore{this, outerGroup, outerAgg};
    SelectNote& n = bindSimple(s, outer);
    // Kept for the ORDER BY, which follows the first select's grouping, because binding the UNION
    // parts overwrites group_.
    const GroupContext firstGroup = group_;
    group_ = GroupContext();
    for (const auto& part : s.unions) {
        if (!part.select->into.isEmpty())
            fail(QStringLiteral("The INTO clause must be in the first query of a UNION"), part.select->intoPos);
        // Binding a part adds to a_.selects, yet `n` remains valid, as the map keeps its elements
        // in place.
        if (bindSimple(*part.select, outer).items.size() != n.items.size())
            fail(QStringLiteral("All queries combined using a UNION operator must have an equal number of expressions in their "
                                "target lists."),
                 part.select->pos);
        group_ = GroupContext();
    }
    n.columns.clear();
    for (const Item& i : n.items) {
        OutColumn c;
        c.name = i.name;
        // Only a column selected as it is, by name or through a *, has a base column; a computed
        // item has none. For a UNION or ROLLUP the base table's name is left empty, though column
        // name and identity are still passed on.
        const ScopeColumn* base = i.starColumn ? i.starColumn : i.expr->kind == ExprKind::Column ? note(*i.expr).column : nullptr;
        if (base) {
            c.baseTable = s.unions.empty() && !s.rollup ? base->baseTable : QString();
            c.baseColumn = base->baseColumn;
            c.identity = base->identity;
        }
        n.columns.push_back(c);
    }
    const bool chain = !s.unions.empty() || s.rollup;
    // The ORDER BY of a grouped query obeys the same rule as its select list, so that context
    // comes back with another clause name for the message. In a chain no ORDER BY item is bound as
    // an expression, so it needs no context.
    if (!chain) {
        group_ = firstGroup;
        group_.clause = QStringLiteral("ORDER BY clause");
    }
    bindOrder(s, n, chain);
    group_ = GroupContext();
    // Bound after group_ was cleared, so TOP is not held to the GROUP BY rule.
    // TypeAnnotator::typeQuery repeats this condition and must change along with it.
    if (s.top && !chain) {
        if (s.topPercent)
            unsupported(QStringLiteral("TOP … PERCENT"), s.top->pos);
        bindExpr(*s.top, *n.scope);
    }
    return n;
}

SelectNote& Binder::bindSimple(const Select& s, const Scope* outer)
{
    SelectNote& n = a_.selects[&s];
    n = SelectNote();
    // The scope lives on the heap, so its address holds when the note is moved. Subqueries keep it
    // as their parent, and notes and items point into its tables.
    n.scope = std::make_unique<Scope>();
    n.scope->parent = outer;
    Scope& scope = *n.scope;
    if (!s.from.empty())
        bindFrom(s.from, scope, outer);
    // Bound before group_ is set up, since WHERE picks rows before they are grouped and may name
    // any column.
    if (s.where)
        bindExpr(*s.where, scope);
    // An aggregate groups a query even without GROUP BY: SELECT count(*), name FROM t forms one
    // group with no keys, so name is refused in the select list.
    bool grouped = !s.groupBy.empty() || (s.having && hasAggregate(*s.having));
    for (const auto& it : s.items)
        if (!grouped && hasAggregate(*it.expr))
            grouped = true;
    n.grouped = grouped;
    if (grouped) {
        group_.keys = &s.groupBy;
        group_.scope = &scope;
        group_.covered = 0;
        group_.clause = QStringLiteral("select list");
    }
    // Holds the complete context, as bindKeys clears the scope while it works and has to put it
    // back before the select list is bound.
    const GroupContext ctx = group_;
    const auto bindKeys = [&] {
        group_.scope = nullptr; // the GROUP BY list itself is free
        for (const auto& g : s.groupBy)
            bindExpr(*g, scope);
        group_ = ctx;
    };
    // the GROUP BY list before the select list, as the server reads the
    // clauses: a key naming a select-list alias is no column of the tables
    bindKeys();
    n.items = bindItems(s, scope);
    group_.clause = QStringLiteral("HAVING clause");
    if (s.having)
        bindExpr(*s.having, scope);
    if (s.top && !s.unions.empty() && !s.rollup)
        unsupported(QStringLiteral("TOP in a UNION"), s.top->pos);
    return n;
}

std::vector<Item> Binder::bindItems(const Select& s, const Scope& scope)
{
    std::vector<Item> list;
    for (const auto& it : s.items) {
        if (it.expr->kind == ExprKind::Star) {
            // Set once a table matches, so that x.* with an unknown x is an error and not an empty
            // list.
            bool any = false;
            for (const auto& t : scope.tables) {
                if (!it.expr->qualifier.isEmpty() && t.alias.compare(it.expr->qualifier, Qt::CaseInsensitive) != 0 &&
                    t.tableName.compare(it.expr->qualifier, Qt::CaseInsensitive) != 0)
                    continue;
                any = true;
                for (const auto& c : t.columns) {
                    Item i;
                    i.name = c.name;
                    // These point into the scope's vectors, which hold all their tables by now.
                    // The type pass later writes the types of a derived table's columns there, and
                    // the item sees them through the pointer.
                    i.starTable = &t;
                    i.starColumn = &c;
                    list.push_back(i);
                }
            }
            if (!any)
                fail(it.expr->qualifier.isEmpty()
                         ? QStringLiteral("SELECT * with no tables specified is not valid")
                         : QStringLiteral("The multi-part identifier \"%1\" could not be bound").arg(it.expr->qualifier),
                     it.expr->pos);
            continue;
        }
        bindExpr(*it.expr, scope);
        Item i;
        i.expr = it.expr;
        // An expression without an alias has an empty name. That is fine in a result, but addTable
        // refuses it for a derived table's column.
        i.name = it.hasAlias ? it.alias : (it.expr->kind == ExprKind::Column ? it.expr->text : QString());
        list.push_back(i);
    }
    return list;
}

// Notes one number per ORDER BY item: a position counted from 1, 0 for an expression of its own,
// or kRollupKey and below for a grouping key. The first rule that fits wins.
void Binder::bindOrder(const Select& s, SelectNote& n, bool chain)
{
    n.order.clear();
    const std::vector<Item>& its = n.items;
    for (const auto& o : s.orderBy) {
        int ordinal = -1;
        if (o.expr->kind == ExprKind::Number && !o.expr->text.contains('.')) {
            // toInt gives 0 for text it can't read, such as a number too large for an int, so that
            // ends in the range error too.
            ordinal = o.expr->text.toInt();
            if (ordinal < 1 || ordinal > static_cast<int>(its.size()))
                fail(QStringLiteral("The ORDER BY position number %1 is out of range of the number of items in the select list.")
                         .arg(ordinal),
                     o.expr->pos);
        } else if (o.expr->kind == ExprKind::Column) {
            // A bare name takes the first item of that name, so an alias goes before a table
            // column of the same name. With a qualifier, the item must be a column written with
            // that qualifier or come from a * over the table with that alias.
            for (size_t i = 0; i < its.size(); ++i) {
                const Expr* node = its[i].expr.get();
                if (its[i].name.compare(o.expr->text, Qt::CaseInsensitive) == 0 &&
                    (o.expr->qualifier.isEmpty() ||
                     (node && node->kind == ExprKind::Column &&
                      node->qualifier.compare(o.expr->qualifier, Qt::CaseInsensitive) == 0) ||
                     (!node && its[i].starTable->sqlAlias.compare(o.expr->qualifier, Qt::CaseInsensitive) == 0))) {
                    ordinal = static_cast<int>(i) + 1;
                    break;
                }
            }
        }
        if (ordinal < 0) {
            // Reached by columns no item name matched and by all other expressions: ORDER BY a + b
            // finds a selected a + b whatever its alias.
            for (size_t i = 0; i < its.size(); ++i)
                if (its[i].expr && sameExpr(*its[i].expr, *o.expr)) {
                    ordinal = static_cast<int>(i) + 1;
                    break;
                }
        }
        // a ROLLUP query may order by a grouping key it does not select
        if (ordinal < 0 && s.rollup) {
            for (size_t j = 0; j < s.groupBy.size(); ++j)
                if (sameExpr(*s.groupBy[j], *o.expr)) {
                    // Key 0 gives -1000000 and key 2 gives -1000002, well apart from the -1 that
                    // means nothing was found.
                    ordinal = kRollupKey - static_cast<int>(j);
                    break;
                }
        }
        // True just for that -1: a position is above 0, and a grouping key is never greater than
        // kRollupKey.
        if (ordinal < 0 && ordinal > kRollupKey) {
            if (chain)
                fail(QStringLiteral("ORDER BY items must appear in the select list if the statement contains a UNION operator."),
                     o.expr->pos);
            // DISTINCT rows have no value of anything they do not select
            if (s.distinct)
                fail(QStringLiteral("ORDER BY items must appear in the select list if SELECT DISTINCT is specified."),
                     o.expr->pos);
            // Bound against the query's tables, under the GROUP BY rule if it is grouped. The 0
            // tells the type pass that this expression still needs its types.
            bindExpr(*o.expr, *n.scope);
            ordinal = 0;
        }
        n.order.push_back(ordinal);
    }
}

// A derived table or a subquery is a set: it may be ordered only to pick
// its TOP rows.
void Binder::refuseOrderWithoutTop(const Select& s)
{
    if (!s.orderBy.empty() && !s.top)
        fail(QStringLiteral("The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and common "
                            "table expressions, unless TOP, OFFSET or FOR XML is also specified."),
             s.orderBy.front().expr->pos);
}

void Binder::bindFrom(const std::vector<TableRefPtr>& from, Scope& scope, const Scope* outer)
{
    // Adding a table may move the others in the vector and break pointers to their columns, so no
    // expression may be bound in this scope before the loop ends. Derived tables are bound against
    // `outer` and thus can't see their neighbours.
    for (const auto& r : from)
        addTable(*r, scope, outer);
    // the conditions once every table is in scope
    for (const auto& r : from)
        bindOn(*r, scope);
}

void Binder::bindAssignments(const std::vector<Assignment>& sets, const TableInfo& t, const Scope& scope)
{
    // All target columns are checked before any value is bound, so a bad target is reported ahead
    // of a bad name in a value.
    for (const auto& a : sets) {
        const int ci = t.findColumn(a.column);
        if (ci < 0)
            fail(QStringLiteral("Invalid column name '%1'").arg(a.column), a.pos);
        if (t.columns[ci].identity)
            fail(QStringLiteral("Cannot update identity column '%1'").arg(t.columns[ci].name), a.pos);
    }
    for (const auto& a : sets)
        bindExpr(*a.value, scope);
}

// nullable: an outer join pads this table's rows with NULLs
void Binder::addTable(const TableRef& r, Scope& scope, const Scope* outer, bool nullable)
{
    if (r.kind == TableRef::Join) {
        // The flag is handed down and adds up: in a LEFT JOIN (b JOIN c ON …) both b and c are
        // padded although they meet in an inner join. A FULL join pads both sides.
        addTable(*r.left, scope, outer, nullable || r.join == JoinType::Right || r.join == JoinType::Full);
        addTable(*r.right, scope, outer, nullable || r.join == JoinType::Left || r.join == JoinType::Full);
        return;
    }
    ScopeTable st;
    if (r.kind == TableRef::Named) {
        const TableInfo& t = table(r.name, r.tempdb, r.pos);
        st.tableName = t.name;
        st.alias = r.alias.isEmpty() ? t.name : r.alias;
        st.sqlAlias = st.alias;
        // A view's columns get no base table and are not marked notNull, whatever the catalog says
        // of them.
        for (const auto& c : t.columns)
            st.columns.push_back(
                {c.name, c.type, t.view ? QString() : t.name, c.name, c.identity, c.notNull && !nullable && !t.view});
    } else {
        st.alias = r.alias;
        st.sqlAlias = r.alias;
        st.derived = r.select.get();
        refuseOrderWithoutTop(*r.select);
        for (const auto& c : bindQuery(*r.select, outer).columns) {
            if (c.name.isEmpty())
                fail(QStringLiteral("No column name was specified for a column of '%1'").arg(r.alias), r.pos);
            // The type stays empty here and is set by TypeAnnotator::typeFrom once the inner query
            // is typed. notNull keeps its default of false.
            st.columns.push_back({c.name, SqlType(), c.baseTable, c.baseColumn, c.identity});
        }
    }
    // A table without an alias goes by its name, so FROM staff, staff is refused, while FROM
    // staff, staff s is accepted.
    for (const auto& other : scope.tables)
        if (other.alias.compare(st.alias, Qt::CaseInsensitive) == 0)
            fail(QStringLiteral("The correlation name '%1' is specified multiple times").arg(st.alias), r.pos);
    scope.tables.push_back(std::move(st));
}

void Binder::bindOn(const TableRef& r, const Scope& scope)
{
    if (r.kind != TableRef::Join)
        return;
    // Every ON condition is bound against the scope of the whole FROM list, not just the two sides
    // of its join.
    bindOn(*r.left, scope);
    bindOn(*r.right, scope);
    if (r.on)
        bindExpr(*r.on, scope);
}

} // namespace canteen::tsql::detail
