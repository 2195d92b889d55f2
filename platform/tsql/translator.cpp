#include "platform/tsql/translator.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <unordered_map>

#include "platform/text/datetime_text.h"
#include "platform/tsql/functions.h"

namespace canteen::tsql {

using text::normaliseDateTimeText;

namespace {

[[noreturn]] void fail(const QString& message, Pos pos) { throw TranslateError(message, pos); }
[[noreturn]] void unsupported(const QString& what, Pos pos)
{
    throw TranslateError(QStringLiteral("unsupported construct %1").arg(what), pos);
}

struct ScopeColumn {
    ScopeColumn(QString n, SqlType t, QString table, QString column, bool ident, bool nn = false)
        : name(std::move(n)), type(t), baseTable(std::move(table)), baseColumn(std::move(column)), identity(ident),
          notNull(nn) {}
    QString name;
    SqlType type;
    QString baseTable, baseColumn;
    bool identity = false;
    bool notNull = false;   // never NULL here: a NOT NULL column of a table no outer join pads
    QString sqlName;   // when the emitted SQL names it otherwise
};

struct ScopeTable {
    QString alias;       // how the statement names it (alias or table name)
    QString tableName;   // base table name, empty for derived tables
    QString sqlAlias;    // how the emitted SQL names it
    std::vector<ScopeColumn> columns;
    const Select* derived = nullptr;   // a derived table: its query (the types pass types its columns)
    int find(const QString& n) const
    {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(n, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }
};

struct Scope {
    std::vector<ScopeTable> tables;
    const Scope* parent = nullptr;
};

// A printed expression and its type.
struct Out {
    QString sql;
    SqlType type;
    // An open chain (see Emitter::close): its terms, and the operator that
    // joins them ("and", "or"; or "||" and "+-", whose terms after the first
    // carry their operator); sql is empty while it is open.
    QStringList chain;
    QString chainOp;
    bool cut = false;   // an open || chain: longer than a page, cut to it
};

bool isText(const SqlType& t) { return t.kind == TypeKind::Text; }

// Whether `test` holds for the expression or any expression in it (not in
// its subqueries). A loop, not a recursion: a long chain is a deep tree.
template <typename Test>
bool anyNode(const Expr& e, Test test)
{
    std::vector<const Expr*> pending{&e};
    while (!pending.empty()) {
        const Expr* n = pending.back();
        pending.pop_back();
        if (test(*n))
            return true;
        for (const auto& a : n->args)
            pending.push_back(a.get());
    }
    return false;
}
bool isUnknown(const SqlType& t) { return t.kind == TypeKind::Unknown || t.kind == TypeKind::Null; }

// Translates a statement in passes over its tree:
//   bind      every name against the catalog and the scopes of the query
//             (tables, columns, variables, functions, ORDER BY positions);
//   types     every node its SQL Server type, by data type precedence;
//   rewrites  forms printed otherwise (LEN(c) = 0, the levels of a ROLLUP);
//   print     the SQLite text, from what the passes noted.
// The notes are kept beside the tree (the tree is the parser's and stays
// as it is); the printer neither resolves a name nor works out a type.
class Emitter {
public:
    Emitter(const Catalog& c, const VarTypes& v) : cat_(c), vars_(v) { notes_.reserve(64); }

    std::vector<Bind> binds;

    const TableInfo& table(const QString& name, bool tempdb, Pos pos)
    {
        const TableInfo* t = cat_.find(name, tempdb);
        if (!t)
            fail(QStringLiteral("Invalid object name '%1'").arg(name), pos);
        return *t;
    }

    // ---- the passes run over an expression, a query, a FROM ----

    Out expr(const Expr& e, const Scope& scope)
    {
        bindExpr(e, scope);
        typeExpr(e);
        rewriteExpr(e, false);
        return print(e);
    }

    // A SELECT with its UNION chain and ORDER BY; fills the result columns.
    QString select(const Select& s, const Scope* outer, std::vector<OutColumn>* cols, bool topLevel = false)
    {
        bindQuery(s, outer, topLevel);
        typeQuery(s);
        rewriteQuery(s);
        return printQuery(s, cols);
    }

    // Adds the tables of `from` to `scope` and readies their ON conditions
    // for printing by tableSql().
    void prepareFrom(const std::vector<TableRefPtr>& from, Scope& scope, const Scope* outer)
    {
        bindFrom(from, scope, outer);
        typeFrom(from, scope);
        for (const auto& r : from) rewriteTable(*r);
    }

    QString fromSql(const std::vector<TableRefPtr>& from, Scope& scope, const Scope* outer)
    {
        prepareFrom(from, scope, outer);
        QStringList parts;
        for (const auto& r : from)
            parts << tableSql(*r);
        return parts.join(", ");
    }

    // ---- notes ----

    // What the passes learn of an expression node.
    struct Note {
        SqlType type;                             // types
        const ScopeColumn* column = nullptr;      // bind: what a Column names
        QString sqlAlias;                         //   and how the SQL names its table
        bool inAggregate = false;                 // bind: a Column inside an aggregate's argument
        const FunctionInfo* function = nullptr;   // bind: what a Func calls
        SqlType queryType;                        // types: InSelect: the type of the query's column
        ExprPtr rewritten;                        // rewrites: printed in this node's place
    };

    // A column of a select list.
    struct Item {
        ExprPtr expr;                              // nullptr for the columns of a *
        QString name;
        const ScopeTable* starTable = nullptr;     // a * column: its table
        const ScopeColumn* starColumn = nullptr;   //   and column
    };

    // What the passes learn of a SELECT (a part of a UNION chain has its own).
    struct SelectNote {
        std::unique_ptr<Scope> scope;
        std::vector<Item> items;
        bool grouped = false;
        // the first part of a chain: the chain's result columns (bind: names
        // and base columns; types: their types) and, per ORDER BY item, the
        // select-list position it names (0: an expression of its own)
        std::vector<OutColumn> columns;
        std::vector<int> order;
        // rewrites, GROUP BY … WITH ROLLUP: one level per prefix of the
        // grouping list kept, the longest first
        struct Level {
            size_t kept = 0;
            std::vector<Item> items;
            ExprPtr having;
        };
        std::vector<Level> levels;
    };

    const Note& note(const Expr& e) const { return notes_.at(&e); }
    const SqlType& typeOf(const Expr& e) const { return notes_.at(&e).type; }
    const SelectNote& selectNote(const Select& s) const { return selects_.at(&s); }

    // ==== pass 1: bind ====

    // The grouped query whose select list, HAVING and ORDER BY may name
    // only grouped columns (outside aggregates).
    struct GroupContext {
        const std::vector<ExprPtr>* keys = nullptr;
        const Scope* scope = nullptr;
        int covered = 0;
        QString clause;
    };

    static bool isIdentity(const Expr& e) { return e.text.compare(QLatin1String("@@identity"), Qt::CaseInsensitive) == 0; }

    static bool isAggregateCall(const Expr& e)
    {
        if (e.kind != ExprKind::Func)
            return false;
        const FunctionInfo* fn = findFunction(e.text);
        return fn && fn->aggregate;
    }

    static bool hasAggregate(const Expr& e) { return anyNode(e, isAggregateCall); }

    static bool sameNode(const Expr& a, const Expr& b)
    {
        if (a.kind != b.kind || a.text.compare(b.text, Qt::CaseInsensitive) != 0 || a.args.size() != b.args.size()
            || a.negated != b.negated || a.style != b.style || a.castType.kind != b.castType.kind
            || a.castType.size != b.castType.size || a.select || b.select)
            return false;
        return !(a.kind == ExprKind::Column && a.qualifier.compare(b.qualifier, Qt::CaseInsensitive) != 0
                 && !a.qualifier.isEmpty() && !b.qualifier.isEmpty());
    }

    static bool sameExpr(const Expr& a, const Expr& b)
    {
        std::vector<std::pair<const Expr*, const Expr*>> pending{{&a, &b}};
        while (!pending.empty()) {
            const auto [x, y] = pending.back();
            pending.pop_back();
            if (!sameNode(*x, *y))
                return false;
            for (size_t i = 0; i < x->args.size(); ++i)
                pending.emplace_back(x->args[i].get(), y->args[i].get());
        }
        return true;
    }

    // Operators that chain at one precedence level: a chain (a + b - c,
    // a AND b AND c) is a deep tree on its left, walked by the passes in a
    // loop, not a recursion.
    static int chainClass(const QString& op)
    {
        if (op == QLatin1String("and")) return 1;
        if (op == QLatin1String("or")) return 2;
        if (op == QLatin1String("+") || op == QLatin1String("-")) return 3;
        if (op == QLatin1String("*") || op == QLatin1String("/") || op == QLatin1String("%")) return 4;
        return 0;
    }

    // The chain `e` heads: it and the nodes of its class down its left side.
    static std::vector<const Expr*> spineOf(const Expr& e)
    {
        std::vector<const Expr*> spine;
        const int cls = chainClass(e.text);
        for (const Expr* n = &e; n->kind == ExprKind::Binary && chainClass(n->text) == cls; n = n->args[0].get())
            spine.push_back(n);
        return spine;
    }

    const ScopeColumn* resolve(const Scope& scope, const Expr& e, QString* sqlAlias, const Scope** where = nullptr)
    {
        // first by alias, innermost scope first; only then a table named by its
        // name although it has an alias (SQL Server would refuse that), so that
        // an outer table of that name wins over an aliased inner one
        for (int pass = 0; pass < 2; ++pass)
        for (const Scope* s = &scope; s; s = s->parent) {
            if (where) *where = s;
            const ScopeColumn* found = nullptr;
            for (const auto& t : s->tables) {
                if (pass == 1)
                    break;
                if (!e.qualifier.isEmpty() && t.alias.compare(e.qualifier, Qt::CaseInsensitive) != 0)
                    continue;
                const int i = t.find(e.text);
                if (i < 0)
                    continue;
                if (found)
                    fail(QStringLiteral("Ambiguous column name '%1'").arg(e.text), e.pos);
                found = &t.columns[i];
                *sqlAlias = t.sqlAlias;
            }
            if (pass == 1 && !e.qualifier.isEmpty()) {
                for (const auto& t : s->tables) {
                    if (t.tableName.compare(e.qualifier, Qt::CaseInsensitive) != 0)
                        continue;
                    const int i = t.find(e.text);
                    if (i >= 0) { found = &t.columns[i]; *sqlAlias = t.sqlAlias; break; }
                }
            }
            if (found)
                return found;
        }
        if (!e.qualifier.isEmpty()) {
            bool known = false;
            for (const Scope* s = &scope; s && !known; s = s->parent)
                for (const auto& t : s->tables)
                    if (t.alias.compare(e.qualifier, Qt::CaseInsensitive) == 0 || t.tableName.compare(e.qualifier, Qt::CaseInsensitive) == 0)
                        known = true;
            if (!known)
                fail(QStringLiteral("The multi-part identifier \"%1.%2\" could not be bound").arg(e.qualifier, e.text), e.pos);
        }
        fail(QStringLiteral("Invalid column name '%1'").arg(e.text), e.pos);
    }

    void bindExpr(const Expr& e, const Scope& scope)
    {
        bool cover = false;
        if (group_.scope && group_.covered == 0 && aggDepth_ == 0 && group_.keys)
            for (const auto& k : *group_.keys)
                if (sameExpr(e, *k)) { cover = true; break; }
        if (cover) ++group_.covered;
        struct Uncover {
            Emitter* em; bool on;
            ~Uncover() { if (on) --em->group_.covered; }
        } uncover{this, cover};
        Note& n = notes_[&e];
        n = Note();
        const auto args = [&] { for (const auto& a : e.args) bindExpr(*a, scope); };
        switch (e.kind) {
        case ExprKind::Number:
        case ExprKind::String:
        case ExprKind::Null:
        case ExprKind::Param:
            break;
        case ExprKind::Variable:
            if (!isIdentity(e) && !vars_.contains(e.text))
                fail(QStringLiteral("Must declare the scalar variable \"%1\"").arg(e.text), e.pos);
            break;
        case ExprKind::Column: {
            const Scope* where = nullptr;
            n.column = resolve(scope, e, &n.sqlAlias, &where);
            if (group_.scope && where == group_.scope && group_.covered == 0 && aggDepth_ == 0)
                fail(QStringLiteral("Column '%1' is invalid in the %2 because it is not contained in either an aggregate function or the GROUP BY clause.")
                         .arg((n.sqlAlias.isEmpty() ? QString() : n.sqlAlias + ".") + n.column->name, group_.clause), e.pos);
            n.inAggregate = aggDepth_ > 0;
            break;
        }
        case ExprKind::Star: unsupported(QStringLiteral("* in an expression"), e.pos);
        case ExprKind::InSelect:
        case ExprKind::Exists:
        case ExprKind::Subquery:
        {
            args();
            const SelectNote& q = bindQuery(*e.select, &scope);
            if (e.kind != ExprKind::Exists && q.columns.size() != 1)
                fail(QStringLiteral("Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."), e.pos);
            break;
        }
        case ExprKind::Binary:
            if (chainClass(e.text) == 0) args();
            else bindChain(e, scope);
            break;
        case ExprKind::Func: bindFunction(e, n, scope); break;
        default: args(); break;
        }
    }

    // A chain's operands, bottom up, in a loop. A part of the chain that is
    // a grouping key (GROUP BY a + b with a + b + c in the select list) lets
    // its columns be named, as bindExpr does for a node it is given.
    void bindChain(const Expr& e, const Scope& scope)
    {
        const std::vector<const Expr*> spine = spineOf(e);
        for (size_t k = 1; k < spine.size(); ++k)
            notes_[spine[k]] = Note();
        size_t covered = spine.size();
        if (group_.scope && group_.covered == 0 && aggDepth_ == 0 && group_.keys)
            for (size_t k = 1; k < spine.size() && covered == spine.size(); ++k)
                for (const auto& key : *group_.keys)
                    if (sameExpr(*spine[k], *key)) { covered = k; break; }
        struct Cover {
            int& count;
            bool on;
            void set(bool v) { if (v != on) { count += v ? 1 : -1; on = v; } }
            ~Cover() { set(false); }
        } cover{group_.covered, false};
        cover.set(covered < spine.size());
        bindExpr(*spine.back()->args[0], scope);
        for (size_t k = spine.size(); k-- > 0;) {
            if (k < covered) cover.set(false);
            bindExpr(*spine[k]->args[1], scope);
        }
    }

    void bindFunction(const Expr& e, Note& n, const Scope& scope)
    {
        const FunctionInfo* fn = findFunction(e.text);
        if (!fn)
            unsupported(QStringLiteral("function %1").arg(e.text.toUpper()), e.pos);
        n.function = fn;
        const QString& f = e.text;
        if (!(e.star && !fn->form)) {
            const int count = static_cast<int>(e.args.size());
            if (count < fn->minArgs || (fn->maxArgs >= 0 && count > fn->maxArgs))
                fail(QStringLiteral("The %1 function requires %2 argument(s).").arg(f).arg(fn->minArgs), e.pos);
        }
        if (e.star && !fn->form && !fn->aggregate)
            fail(QStringLiteral("Incorrect syntax near '*'"), e.pos);
        if (fn->aggregate && !fn->form) {
            if (e.star) {
                if (f != "count" && f != "count_big") fail(QStringLiteral("Incorrect syntax near '*'"), e.pos);
                return;
            }
            ++aggDepth_;
            struct Leave { int& d; ~Leave() { --d; } } leave{aggDepth_};
            bindExpr(*e.args[0], scope);
            return;
        }
        if (!fn->form) {
            if (e.args.empty()) fail(QStringLiteral("COALESCE needs arguments"), e.pos);
            for (const auto& a : e.args) bindExpr(*a, scope);
            return;
        }
        // by the table: the arguments the form prints (a date part is a bare name)
        for (size_t i = 0; i < e.args.size(); ++i)
            if (printsArgument(*fn, i) && fn->arg(i) != ArgKind::DatePart)
                bindExpr(*e.args[i], scope);
    }

    // Whether the form prints argument i (%* prints them all; forms name
    // arguments by one digit).
    static bool printsArgument(const FunctionInfo& fn, size_t i)
    {
        for (const char* c = fn.form; *c; ++c)
            if (c[0] == '%' && (c[1] == '*' || (c[1] >= '1' && c[1] <= '9' && size_t(c[1] - '1') == i)))
                return true;
        return false;
    }

    // Binds a SELECT chain; its result columns have their names.
    SelectNote& bindQuery(const Select& s, const Scope* outer, bool topLevel = false)
    {
        if (!s.into.isEmpty() && !topLevel)
            fail(QStringLiteral("SELECT … INTO is not allowed here"), s.intoPos);
        const GroupContext outerGroup = group_;
        const int outerAgg = aggDepth_;
        group_ = GroupContext();
        aggDepth_ = 0;
        struct Restore {
            Emitter* e; GroupContext g; int a;
            ~Restore() { e->group_ = g; e->aggDepth_ = a; }
        } restore{this, outerGroup, outerAgg};
        SelectNote& n = bindSimple(s, outer);
        const GroupContext firstGroup = group_;
        group_ = GroupContext();
        for (const auto& part : s.unions) {
            if (!part.select->into.isEmpty())
                fail(QStringLiteral("The INTO clause must be in the first query of a UNION"), part.select->intoPos);
            if (bindSimple(*part.select, outer).items.size() != n.items.size())
                fail(QStringLiteral("All queries combined using a UNION operator must have an equal number of expressions in their target lists."), part.select->pos);
            group_ = GroupContext();
        }
        n.columns.clear();
        for (const Item& i : n.items) {
            OutColumn c;
            c.name = i.name;
            const ScopeColumn* base = i.starColumn ? i.starColumn
                : i.expr->kind == ExprKind::Column ? note(*i.expr).column : nullptr;
            if (base) {
                c.baseTable = s.unions.empty() && !s.rollup ? base->baseTable : QString();
                c.baseColumn = base->baseColumn;
                c.identity = base->identity;
            }
            n.columns.push_back(c);
        }
        const bool chain = !s.unions.empty() || s.rollup;
        if (!chain) {
            group_ = firstGroup;
            group_.clause = QStringLiteral("ORDER BY clause");
        }
        bindOrder(s, n, chain);
        group_ = GroupContext();
        if (s.top && !chain) {
            if (s.topPercent) unsupported(QStringLiteral("TOP … PERCENT"), s.top->pos);
            bindExpr(*s.top, *n.scope);
        }
        return n;
    }

    SelectNote& bindSimple(const Select& s, const Scope* outer)
    {
        SelectNote& n = selects_[&s];
        n = SelectNote();
        n.scope = std::make_unique<Scope>();
        n.scope->parent = outer;
        Scope& scope = *n.scope;
        if (!s.from.empty())
            bindFrom(s.from, scope, outer);
        if (s.where)
            bindExpr(*s.where, scope);
        bool grouped = !s.groupBy.empty() || (s.having && hasAggregate(*s.having));
        for (const auto& it : s.items)
            if (!grouped && hasAggregate(*it.expr)) grouped = true;
        n.grouped = grouped;
        if (grouped) {
            group_.keys = &s.groupBy;
            group_.scope = &scope;
            group_.covered = 0;
            group_.clause = QStringLiteral("select list");
        }
        const GroupContext ctx = group_;
        const auto bindKeys = [&] {
            group_.scope = nullptr;   // the GROUP BY list itself is free
            for (const auto& g : s.groupBy) bindExpr(*g, scope);
            group_ = ctx;
        };
        if (s.rollup)
            bindKeys();
        n.items = bindItems(s, scope);
        if (!s.rollup)
            bindKeys();
        group_.clause = QStringLiteral("HAVING clause");
        if (s.having)
            bindExpr(*s.having, scope);
        if (s.top && !s.unions.empty() && !s.rollup)
            unsupported(QStringLiteral("TOP in a UNION"), s.top->pos);
        return n;
    }

    std::vector<Item> bindItems(const Select& s, const Scope& scope)
    {
        std::vector<Item> list;
        for (const auto& it : s.items) {
            if (it.expr->kind == ExprKind::Star) {
                bool any = false;
                for (const auto& t : scope.tables) {
                    if (!it.expr->qualifier.isEmpty() && t.alias.compare(it.expr->qualifier, Qt::CaseInsensitive) != 0
                        && t.tableName.compare(it.expr->qualifier, Qt::CaseInsensitive) != 0)
                        continue;
                    any = true;
                    for (const auto& c : t.columns) {
                        Item i;
                        i.name = c.name;
                        i.starTable = &t;
                        i.starColumn = &c;
                        list.push_back(i);
                    }
                }
                if (!any)
                    fail(it.expr->qualifier.isEmpty() ? QStringLiteral("SELECT * with no tables specified is not valid")
                                                      : QStringLiteral("The multi-part identifier \"%1\" could not be bound").arg(it.expr->qualifier),
                         it.expr->pos);
                continue;
            }
            bindExpr(*it.expr, scope);
            Item i;
            i.expr = it.expr;
            i.name = it.hasAlias ? it.alias : (it.expr->kind == ExprKind::Column ? it.expr->text : QString());
            list.push_back(i);
        }
        return list;
    }

    // ORDER BY names a select-list column by position, by name (alias first)
    // or by the same expression; anything else is an expression over the
    // query's tables, which a UNION or a ROLLUP does not allow.
    // An ORDER BY item of a ROLLUP query that names grouping key j is noted
    // as kRollupKey - j (a select-list position is above 0, an expression 0).
    static constexpr int kRollupKey = -1000000;

    void bindOrder(const Select& s, SelectNote& n, bool chain)
    {
        n.order.clear();
        const std::vector<Item>& its = n.items;
        for (const auto& o : s.orderBy) {
            int ordinal = -1;
            if (o.expr->kind == ExprKind::Number && !o.expr->text.contains('.')) {
                ordinal = o.expr->text.toInt();
                if (ordinal < 1 || ordinal > static_cast<int>(its.size()))
                    fail(QStringLiteral("The ORDER BY position number %1 is out of range of the number of items in the select list.").arg(ordinal), o.expr->pos);
            } else if (o.expr->kind == ExprKind::Column) {
                for (size_t i = 0; i < its.size(); ++i) {
                    const Expr* node = its[i].expr.get();
                    if (its[i].name.compare(o.expr->text, Qt::CaseInsensitive) == 0
                        && (o.expr->qualifier.isEmpty()
                            || (node && node->kind == ExprKind::Column && node->qualifier.compare(o.expr->qualifier, Qt::CaseInsensitive) == 0)
                            || (!node && its[i].starTable->sqlAlias.compare(o.expr->qualifier, Qt::CaseInsensitive) == 0))) {
                        ordinal = static_cast<int>(i) + 1;
                        break;
                    }
                }
            }
            if (ordinal < 0) {
                for (size_t i = 0; i < its.size(); ++i)
                    if (its[i].expr && sameExpr(*its[i].expr, *o.expr)) { ordinal = static_cast<int>(i) + 1; break; }
            }
            // a ROLLUP query may order by a grouping key it does not select
            if (ordinal < 0 && s.rollup) {
                for (size_t j = 0; j < s.groupBy.size(); ++j)
                    if (sameExpr(*s.groupBy[j], *o.expr)) { ordinal = kRollupKey - static_cast<int>(j); break; }
            }
            if (ordinal < 0 && ordinal > kRollupKey) {
                if (chain)
                    fail(QStringLiteral("ORDER BY items must appear in the select list if the statement contains a UNION operator."), o.expr->pos);
                bindExpr(*o.expr, *n.scope);
                ordinal = 0;
            }
            n.order.push_back(ordinal);
        }
    }

    void bindFrom(const std::vector<TableRefPtr>& from, Scope& scope, const Scope* outer)
    {
        for (const auto& r : from)
            addTable(*r, scope, outer);
        // the conditions once every table is in scope
        for (const auto& r : from)
            bindOn(*r, scope);
    }

    // nullable: an outer join pads this table's rows with NULLs
    void addTable(const TableRef& r, Scope& scope, const Scope* outer, bool nullable = false)
    {
        if (r.kind == TableRef::Join) {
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
            for (const auto& c : t.columns)
                st.columns.push_back({c.name, c.type, t.view ? QString() : t.name, c.name, c.identity, c.notNull && !nullable && !t.view});
        } else {
            st.alias = r.alias;
            st.sqlAlias = r.alias;
            st.derived = r.select.get();
            for (const auto& c : bindQuery(*r.select, outer).columns) {
                if (c.name.isEmpty())
                    fail(QStringLiteral("No column name was specified for a column of '%1'").arg(r.alias), r.pos);
                st.columns.push_back({c.name, SqlType(), c.baseTable, c.baseColumn, c.identity});
            }
        }
        for (const auto& other : scope.tables)
            if (other.alias.compare(st.alias, Qt::CaseInsensitive) == 0)
                fail(QStringLiteral("The correlation name '%1' is specified multiple times").arg(st.alias), r.pos);
        scope.tables.push_back(std::move(st));
    }

    void bindOn(const TableRef& r, const Scope& scope)
    {
        if (r.kind != TableRef::Join)
            return;
        bindOn(*r.left, scope);
        bindOn(*r.right, scope);
        if (r.on)
            bindExpr(*r.on, scope);
    }

    // ==== pass 2: types ====

    static SqlType numberType(const QString& t)
    {
        if (t.contains('e') || t.contains('E'))
            return SqlType::of(TypeKind::Float);
        if (t.contains('.')) {
            const int dot = t.indexOf('.');
            int digitsBefore = 0;
            for (int i = 0; i < dot; ++i) if (t[i].isDigit()) ++digitsBefore;
            const int scale = t.size() - dot - 1;
            return SqlType::decimal(std::max(1, digitsBefore + scale), scale);
        }
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        if (!ok)
            return SqlType::decimal(38, 0);
        return SqlType::of((v > 2147483647LL || v < -2147483648LL) ? TypeKind::BigInt : TypeKind::Int);
    }

    // The type two values of a result (CASE branches, COALESCE arguments,
    // UNION columns) share: the one of higher precedence; NULLs take the other.
    static SqlType common(const SqlType& a, const SqlType& b)
    {
        return isUnknown(a) ? b : (isUnknown(b) ? a : dominant(a, b));
    }

    // Types `e` and everything below it that the binder bound.
    const SqlType& typeExpr(const Expr& e)
    {
        Note& n = notes_.at(&e);
        const auto args = [&] { for (const auto& a : e.args) typeExpr(*a); };
        switch (e.kind) {
        case ExprKind::Number: n.type = numberType(e.text); break;
        case ExprKind::String:
            n.type = SqlType::text(std::max(1, static_cast<int>(e.text.size())));
            n.type.unicode = e.unicode;
            if (n.type.size > n.type.page()) n.type.size = 0;   // a longer constant is max
            break;
        case ExprKind::Null: n.type = SqlType::of(TypeKind::Null); break;
        case ExprKind::Variable: n.type = isIdentity(e) ? SqlType::of(TypeKind::BigInt) : vars_.value(e.text); break;
        case ExprKind::Param: n.type = SqlType::of(TypeKind::Unknown); break;
        case ExprKind::Column: n.type = n.column->type; break;
        case ExprKind::Star: break;   // refused by the binder
        case ExprKind::Collate: n.type = typeExpr(*e.args[0]); break;
        case ExprKind::Unary: {
            const SqlType& a = typeExpr(*e.args[0]);
            n.type = e.text == "not" ? SqlType::of(TypeKind::Bit) : a;
            break;
        }
        case ExprKind::Binary:
            if (chainClass(e.text) != 0)
                return typeChain(e);
            args();
            n.type = binaryType(e);
            break;
        case ExprKind::IsNull:
        case ExprKind::Between:
        case ExprKind::Like:
        case ExprKind::InList:
            args();
            n.type = SqlType::of(TypeKind::Bit);
            break;
        case ExprKind::InSelect:
        case ExprKind::Exists:
        case ExprKind::Subquery: {
            args();
            const SelectNote& q = typeQuery(*e.select);
            n.type = e.kind == ExprKind::Subquery ? q.columns[0].type : SqlType::of(TypeKind::Bit);
            if (e.kind == ExprKind::InSelect)
                n.queryType = q.columns[0].type;
            break;
        }
        case ExprKind::Case: {
            args();
            SqlType rt = SqlType::of(TypeKind::Null);
            const size_t first = e.hasOperand ? 1 : 0;
            const size_t pairsEnd = e.hasElse ? e.args.size() - 1 : e.args.size();
            for (size_t i = first; i + 1 < pairsEnd + 1 && i < pairsEnd; i += 2)
                rt = common(rt, typeOf(*e.args[i + 1]));
            if (e.hasElse)
                rt = common(rt, typeOf(*e.args.back()));
            n.type = rt;
            break;
        }
        case ExprKind::Cast: args(); n.type = e.castType; break;
        case ExprKind::Func: n.type = functionType(e, *n.function); break;
        }
        return n.type;
    }

    const SqlType& typeChain(const Expr& e)
    {
        const std::vector<const Expr*> spine = spineOf(e);
        typeExpr(*spine.back()->args[0]);
        for (size_t k = spine.size(); k-- > 0;) {
            typeExpr(*spine[k]->args[1]);
            notes_.at(spine[k]).type = binaryType(*spine[k]);
        }
        return typeOf(e);
    }

    // Arithmetic, concatenation and comparison, by SQL Server's rules.
    SqlType binaryType(const Expr& e) const
    {
        const QString& op = e.text;
        static const QSet<QString> logical = {"and", "or", "=", "<>", "<", ">", "<=", ">="};
        if (logical.contains(op))
            return SqlType::of(TypeKind::Bit);
        const SqlType& a = typeOf(*e.args[0]);
        const SqlType& b = typeOf(*e.args[1]);
        if (op == "+" && ((isText(a) && (isText(b) || isUnknown(b))) || (isText(b) && isUnknown(a)))) {
            SqlType t = dominant(isText(a) ? a : b, isText(b) ? b : a);
            t.size = isText(a) && isText(b) && a.size && b.size ? std::min(a.size + b.size, t.page()) : 0;
            return t;
        }
        if (a.kind == TypeKind::DateTime || b.kind == TypeKind::DateTime)
            return SqlType::of(TypeKind::DateTime);
        SqlType ta, tb;
        numericOperands(a, b, &ta, &tb);
        SqlType rt;
        if (isUnknown(ta)) rt = isUnknown(tb) ? SqlType::of(TypeKind::Unknown) : tb;
        else if (isUnknown(tb)) rt = ta;
        else rt = dominant(ta, tb);
        if (rt.kind == TypeKind::Bit) rt = SqlType::of(TypeKind::Int);
        if (rt.isDecimal() && ta.isExactNumeric() && tb.isExactNumeric())
            rt = rt.kind == TypeKind::Money ? decimalResult(op, ta, tb)
                                            : decimalResult(op, literalType(*e.args[0], ta), literalType(*e.args[1], tb));
        return rt;
    }

    // An integer constant in decimal arithmetic counts with as many digits
    // as it has (3 as decimal(1,0)), an integer column or expression as int.
    static SqlType literalType(const Expr& e, const SqlType& t)
    {
        if (e.kind != ExprKind::Number || !t.isInteger())
            return t;
        int digits = 0;
        for (const QChar c : e.text)
            if (c.isDigit()) ++digits;
        return SqlType::decimal(std::max(1, digits), 0);
    }

    // The types the operands of arithmetic take: a text operand converts
    // to the other's type (to float when that is text or unknown too).
    static void numericOperands(const SqlType& a, const SqlType& b, SqlType* ta, SqlType* tb)
    {
        *ta = isText(a) ? (isText(b) || isUnknown(b) ? SqlType::of(TypeKind::Float) : b) : a;
        *tb = isText(b) ? (isUnknown(*ta) ? SqlType::of(TypeKind::Float) : *ta) : b;
    }

    SqlType functionType(const Expr& e, const FunctionInfo& fn)
    {
        const QString& f = e.text;
        if (fn.aggregate && !fn.form)
            return e.star ? SqlType::of(TypeKind::Int) : aggregateType(e, typeExpr(*e.args[0]));
        if (!fn.form) {
            for (const auto& a : e.args) typeExpr(*a);
            if (f == "isnull") return isUnknown(typeOf(*e.args[0])) ? typeOf(*e.args[1]) : typeOf(*e.args[0]);
            if (f == "nullif") return typeOf(*e.args[0]);
            if (f == "isdate" || f == "grouping") return SqlType::of(TypeKind::Int);
            // coalesce
            SqlType t = SqlType::of(TypeKind::Null);
            for (const auto& a : e.args) t = common(t, typeOf(*a));
            return t;
        }
        // by the table: the arguments the form prints, as their kinds bring them in
        std::vector<SqlType> types;
        for (size_t i = 0; i < e.args.size(); ++i) {
            if (!printsArgument(fn, i)) {
                types.push_back(SqlType());
                continue;
            }
            const ArgKind kind = fn.arg(i);
            if (kind == ArgKind::DatePart) {
                types.push_back(SqlType::text(0));
                continue;
            }
            const SqlType& t = typeExpr(*e.args[i]);
            types.push_back(kind == ArgKind::Number && isText(t) ? SqlType::of(TypeKind::Float) : t);
        }
        return fn.result(types);
    }

    static SqlType aggregateType(const Expr& e, const SqlType& a)
    {
        const QString& f = e.text;
        if (f == "count" || f == "count_big")
            return SqlType::of(TypeKind::Int);
        if ((f == "sum" || f == "avg") && (isText(a) || a.kind == TypeKind::DateTime))
            fail(QStringLiteral("Operand data type %1 is invalid for %2 operator.").arg(a.toString(), f), e.pos);
        if (f == "sum") {
            if (a.isDecimal() && !e.distinct)
                return a.kind == TypeKind::Money ? a : SqlType::decimal(38, a.scale);
            if (isUnknown(a)) return SqlType::of(TypeKind::Float);
            return a.isInteger() ? SqlType::of(a.kind == TypeKind::BigInt ? TypeKind::BigInt : TypeKind::Int) : a;
        }
        if (f == "avg") {
            if (a.isInteger()) return SqlType::of(a.kind == TypeKind::BigInt ? TypeKind::BigInt : TypeKind::Int);
            if (a.kind == TypeKind::Money) return a;
            return a.isDecimal() ? SqlType::decimal(38, std::max(6, a.scale)) : SqlType::of(TypeKind::Float);
        }
        return a;
    }

    SqlType itemType(const Item& i) const { return i.expr ? typeOf(*i.expr) : i.starColumn->type; }

    // Types a SELECT chain and its result columns (a UNION's take the type
    // of higher precedence of each column).
    const SelectNote& typeQuery(const Select& s)
    {
        SelectNote& n = selects_.at(&s);
        typeSimple(s);
        for (size_t i = 0; i < n.columns.size(); ++i)
            n.columns[i].type = itemType(n.items[i]);
        for (const auto& part : s.unions) {
            const SelectNote& pn = typeSimple(*part.select);
            for (size_t i = 0; i < n.columns.size(); ++i)
                n.columns[i].type = common(n.columns[i].type, itemType(pn.items[i]));
        }
        for (size_t k = 0; k < s.orderBy.size(); ++k)
            if (n.order[k] == 0) typeExpr(*s.orderBy[k].expr);
        if (s.top && s.unions.empty() && !s.rollup)
            typeExpr(*s.top);
        return n;
    }

    const SelectNote& typeSimple(const Select& s)
    {
        SelectNote& n = selects_.at(&s);
        typeFrom(s.from, *n.scope);
        if (s.where) typeExpr(*s.where);
        for (const auto& g : s.groupBy) typeExpr(*g);
        for (const Item& i : n.items)
            if (i.expr) typeExpr(*i.expr);
        if (s.having) typeExpr(*s.having);
        return n;
    }

    // The columns of derived tables take the types of their queries' columns.
    void typeFrom(const std::vector<TableRefPtr>& from, Scope& scope)
    {
        for (ScopeTable& t : scope.tables) {
            if (!t.derived) continue;
            const SelectNote& q = typeQuery(*t.derived);
            for (size_t i = 0; i < t.columns.size(); ++i)
                t.columns[i].type = q.columns[i].type;
        }
        for (const auto& r : from) typeOn(*r);
    }

    void typeOn(const TableRef& r)
    {
        if (r.kind != TableRef::Join)
            return;
        typeOn(*r.left);
        typeOn(*r.right);
        if (r.on) typeExpr(*r.on);
    }

    // ==== pass 3: rewrites ====

    void rewriteQuery(const Select& s)
    {
        SelectNote& n = selects_.at(&s);
        rewriteSimple(s);
        for (const auto& part : s.unions)
            rewriteSimple(*part.select);
        for (size_t k = 0; k < s.orderBy.size(); ++k)
            if (n.order[k] == 0) rewriteExpr(*s.orderBy[k].expr, n.grouped);
        if (s.top && s.unions.empty() && !s.rollup)
            rewriteExpr(*s.top, false);
    }

    // `grouped`: the expressions are evaluated per group (select list,
    // HAVING, ORDER BY of a grouped query), where a grouping key may be
    // LEN(c) itself.
    void rewriteSimple(const Select& s)
    {
        SelectNote& n = selects_.at(&s);
        for (const auto& r : s.from) rewriteTable(*r);
        if (s.where) rewriteExpr(*s.where, false);
        for (const auto& g : s.groupBy) rewriteExpr(*g, false);
        for (const Item& i : n.items)
            if (i.expr) rewriteExpr(*i.expr, n.grouped);
        if (s.having) rewriteExpr(*s.having, n.grouped);
        if (s.rollup) rollupLevels(s, n);
    }

    void rewriteTable(const TableRef& r)
    {
        if (r.kind == TableRef::Derived) rewriteQuery(*r.select);
        if (r.kind != TableRef::Join) return;
        rewriteTable(*r.left);
        rewriteTable(*r.right);
        if (r.on) rewriteExpr(*r.on, false);
    }

    void rewriteExpr(const Expr& e, bool grouped)
    {
        if (e.kind == ExprKind::Binary && chainClass(e.text) != 0) {
            const std::vector<const Expr*> spine = spineOf(e);
            rewriteExpr(*spine.back()->args[0], grouped);
            for (const Expr* n : spine) rewriteExpr(*n->args[1], grouped);
            return;
        }
        if (!grouped && e.kind == ExprKind::Binary
            && (e.text == "=" || e.text == "<>" || e.text == ">" || e.text == "<")) {
            if (ExprPtr r = lenComparison(e)) {
                notes_.at(&e).rewritten = std::move(r);
                return;
            }
        }
        for (const auto& a : e.args) rewriteExpr(*a, grouped);
        if (e.select) rewriteQuery(*e.select);
    }

    static bool isLenOfColumn(const Expr* n)
    {
        return n->kind == ExprKind::Func && n->text == QLatin1String("len") && n->args.size() == 1 && !n->star
            && n->args[0]->kind == ExprKind::Column;
    }
    static bool isZero(const Expr* n) { return n->kind == ExprKind::Number && n->text == QLatin1String("0"); }

    // A node the rewrites make, with its notes.
    ExprPtr made(ExprKind kind, const QString& text, std::vector<ExprPtr> args, Pos pos, const SqlType& type)
    {
        auto e = std::make_shared<Expr>();
        e->kind = kind;
        e->text = text;
        e->args = std::move(args);
        e->pos = pos;
        notes_[e.get()].type = type;
        return e;
    }

    // Comparisons of LEN of text columns with 0 written so that an index on
    // the column serves them: LEN(c) = 0 is c = '' (the collation ignores
    // trailing blanks as LEN does, and a NULL c gives NULL in both forms);
    // LEN(a) * LEN(b) = 0 is a = '' OR b = '' when neither can be NULL.
    // nullptr when the comparison has none of these forms.
    ExprPtr lenComparison(const Expr& e)
    {
        QString op = e.text;
        const Expr* x = e.args[0].get();
        const Expr* y = e.args[1].get();
        if (isZero(x) && !isZero(y)) {
            std::swap(x, y);
            if (op == "<") op = ">";
            else if (op != "=" && op != "<>") return nullptr;
        }
        if (!isZero(y) || (op != "=" && op != "<>" && op != ">"))
            return nullptr;
        const bool empty = op == "=";   // LEN(..) <> 0 and LEN(..) > 0: not empty
        const SqlType bit = SqlType::of(TypeKind::Bit);
        auto emptyTest = [&](const ExprPtr& c) {
            ExprPtr blank = made(ExprKind::String, QString(), {}, c->pos, SqlType::text(1));
            return made(ExprKind::Binary, empty ? "=" : "<>", {c, blank}, c->pos, bit);
        };
        if (isLenOfColumn(x)) {
            const ExprPtr& c = x->args[0];
            if (!isText(typeOf(*c)))
                return nullptr;
            return emptyTest(c);
        }
        if (x->kind == ExprKind::Binary && x->text == QLatin1String("*") && isLenOfColumn(x->args[0].get())
            && isLenOfColumn(x->args[1].get())) {
            const ExprPtr& a = x->args[0]->args[0];
            const ExprPtr& b = x->args[1]->args[0];
            if (!isText(typeOf(*a)) || !isText(typeOf(*b)) || !note(*a).column->notNull || !note(*b).column->notNull)
                return nullptr;
            // the product is 0 when either is 0; it is not 0 when neither is
            return made(ExprKind::Binary, empty ? "or" : "and", {emptyTest(a), emptyTest(b)}, e.pos, bit);
        }
        return nullptr;
    }

    // GROUP BY … WITH ROLLUP is a UNION ALL of one grouping per prefix of
    // the grouping list; in the level that leaves a key out, the key is
    // NULL in the select list and HAVING. (Column keys are printed NULL by
    // name, the printer knowing the level; other keys are replaced here.)
    void rollupLevels(const Select& s, SelectNote& n)
    {
        const size_t count = s.groupBy.size();
        n.levels.clear();
        for (size_t k = count + 1; k-- > 0;) {
            std::vector<const Expr*> rolled;
            for (size_t j = k; j < count; ++j)
                if (s.groupBy[j]->kind != ExprKind::Column) rolled.push_back(s.groupBy[j].get());
            SelectNote::Level lvl;
            lvl.kept = k;
            lvl.items = n.items;
            for (Item& i : lvl.items)
                if (i.expr) i.expr = nullOut(i.expr, rolled);
            if (s.having) lvl.having = nullOut(s.having, rolled);
            n.levels.push_back(std::move(lvl));
        }
    }

    // `e` with the given grouping expressions replaced by NULL (itself when
    // it has none of them outside an aggregate); copies are typed anew.
    ExprPtr nullOut(const ExprPtr& e, const std::vector<const Expr*>& rolled, int depth = 0)
    {
        // a recursion: a chain of thousands of terms in a ROLLUP query is refused
        if (depth > 2000)
            fail(QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or break it up "
                                "into smaller queries. The limit is 2000 levels of nested expressions in a ROLLUP query."), e->pos);
        for (const Expr* r : rolled)
            if (sameExpr(*e, *r))
                return made(ExprKind::Null, QString(), {}, e->pos, SqlType::of(TypeKind::Null));
        if (isAggregateCall(*e) || e->args.empty())
            return e;
        std::vector<ExprPtr> args;
        bool changed = false;
        for (const auto& a : e->args) {
            args.push_back(nullOut(a, rolled, depth + 1));
            changed = changed || args.back() != a;
        }
        if (!changed)
            return e;
        auto c = std::make_shared<Expr>(*e);
        c->args = std::move(args);
        Note& cn = notes_[c.get()];
        cn = note(*e);
        cn.rewritten.reset();
        typeExpr(*c);
        return c;
    }

    // ==== pass 4: print ====

    // Whether the value SQLite reads from a number's text is that number: an
    // integer within 64 bits, a decimal within 2^53 units of its scale
    // (floating-point constants are approximate anyway). Beyond 64 bits of
    // units every conversion and operation refuses the value as an overflow.
    static bool exactLiteral(const QString& t)
    {
        if (t.contains('e') || t.contains('E'))
            return true;
        bool ok = false;
        t.toLongLong(&ok);
        if (ok)
            return true;
        QString digits = t;
        if (const qsizetype dot = digits.indexOf(QLatin1Char('.')); dot >= 0) {
            // zeros at the end of the places hold nothing
            qsizetype end = digits.size();
            while (end > dot + 1 && digits.at(end - 1) == QLatin1Char('0')) --end;
            digits.truncate(end);
        }
        digits.remove(QLatin1Char('.')).remove(QLatin1Char('-')).remove(QLatin1Char('+'));
        while (digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
        return digits.size() < 16 || digits.size() > 19 || digits.toDouble() < kExactUnits || digits.toDouble() >= 9.2e18;
    }

    // A number as SQLite reads it with the value SQL Server gives it: a
    // decimal with digits on both sides of the point, an integer too large
    // for bigint as a decimal.
    static QString numberSql(const QString& t)
    {
        if (t.contains('e') || t.contains('E'))
            return t;
        if (t.contains('.')) {
            QString sql = t;
            if (t.startsWith('.')) sql = "0" + t;
            else if (t.startsWith("-.")) sql = "-0" + t.mid(1);
            if (sql.endsWith('.')) sql += "0";
            return sql;
        }
        bool ok = false;
        t.toLongLong(&ok);
        return ok ? t : t + ".0";
    }

    // Converts a printed expression to a datetime (storage text).
    QString toDateTime(const Out& o, const Expr* node)
    {
        if (o.type.kind == TypeKind::DateTime || o.type.kind == TypeKind::Null)
            return o.sql;
        if (node && node->kind == ExprKind::String) {
            const QString n = node->text.trimmed().isEmpty() ? QStringLiteral("1900-01-01 00:00:00.000") : normaliseDateTimeText(node->text);
            if (n.isEmpty())
                fail(QStringLiteral("Conversion failed when converting date and/or time from character string."), node->pos);
            return quoteText(n);
        }
        return "tsql_dt(" + o.sql + ")";
    }

    QString toNumber(const Out& o, const Expr* node, const SqlType& target)
    {
        if (o.type.isNumeric() || o.type.kind == TypeKind::Null)
            return o.sql;
        if (node && node->kind == ExprKind::String) {
            const QString v = node->text.trimmed();
            if (v.isEmpty() && (target.isInteger() || target.kind == TypeKind::Float))
                return QStringLiteral("0");
            static const QRegularExpression intRe(QStringLiteral("^[-+]?\\d+$"));
            static const QRegularExpression decRe(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)$"));
            static const QRegularExpression floatRe(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)[eE][-+]?\\d+$"));
            const bool isInt = intRe.match(v).hasMatch();
            // a float takes an exponent too, a decimal does not
            const bool isFloat = target.kind == TypeKind::Float && floatRe.match(v).hasMatch();
            if (target.isInteger() ? !isInt : !(decRe.match(v).hasMatch() || isFloat))
                fail(QStringLiteral("Conversion failed when converting the varchar value '%1' to data type %2.")
                         .arg(node->text, target.isInteger() ? QStringLiteral("int") : target.toString()),
                     node->pos);
            QString num = v.startsWith('+') ? v.mid(1) : v;
            if (num.startsWith('.')) num = "0" + num;
            if (num.endsWith('.')) num += "0";
            return num;
        }
        if (o.type.kind == TypeKind::DateTime)
            return "tsql_dtnum(" + o.sql + ")";
        return QStringLiteral("tsql_num(%1, %2)").arg(o.sql, quoteText(target.isInteger() ? "int" : target.toString()));
    }

    // Which operands unify() converted.
    struct Converted {
        bool left = false;
        bool right = false;
    };

    // Brings two operands to a common type for a comparison.
    Converted unify(Out& a, const Expr* an, Out& b, const Expr* bn)
    {
        Converted c;
        const auto convert = [](Out& o, bool& flag, QString sql) { o.sql = std::move(sql); flag = true; };
        if (a.type.kind == TypeKind::DateTime || b.type.kind == TypeKind::DateTime) {
            // a NULL needs no conversion
            if (a.type.kind != TypeKind::DateTime && a.type.kind != TypeKind::Null) convert(a, c.left, toDateTime(a, an));
            if (b.type.kind != TypeKind::DateTime && b.type.kind != TypeKind::Null) convert(b, c.right, toDateTime(b, bn));
        } else if (a.type.isNumeric() && isText(b.type)) {
            convert(b, c.right, toNumber(b, bn, a.type));
        } else if (b.type.isNumeric() && isText(a.type)) {
            convert(a, c.left, toNumber(a, an, b.type));
        }
        return c;
    }

    bool textCompare(const Out& a, const Out& b) const
    {
        return (isText(a.type) && (isText(b.type) || isUnknown(b.type)))
            || (isText(b.type) && isUnknown(a.type));
    }

    Out print(const Expr& e)
    {
        const Note& n = note(e);
        if (n.rewritten)
            return print(*n.rewritten);
        Out o = printNode(e, n);
        o.type = n.type;
        return o;
    }

    Out printNode(const Expr& e, const Note& n)
    {
        Out o;
        switch (e.kind) {
        case ExprKind::Number:
            if (!exactLiteral(e.text)) fail(inexactDecimalMessage(QStringLiteral("numeric")), e.pos);
            o.sql = numberSql(e.text);
            return o;
        case ExprKind::String: o.sql = quoteText(e.text); return o;
        case ExprKind::Null: o.sql = "NULL"; return o;
        case ExprKind::Variable: {
            // The identity of the connection's last insert.
            if (isIdentity(e)) {
                o.sql = "last_insert_rowid()";
                return o;
            }
            Bind b;
            b.variable = e.text;
            o.sql = marker(b);
            return o;
        }
        case ExprKind::Param: {
            Bind b;
            b.param = e.paramIndex;
            o.sql = marker(b);
            return o;
        }
        case ExprKind::Column: {
            const QString& alias = n.sqlAlias;
            const ScopeColumn* c = n.column;
            const QString& cn = c->sqlName.isEmpty() ? c->name : c->sqlName;
            // a column rolled up on this level of a ROLLUP is NULL
            const bool rolledUp = !n.inAggregate && rolled_.contains((alias + "." + c->name).toLower());
            o.sql = rolledUp ? QStringLiteral("NULL") : alias.isEmpty() ? quoteIdent(cn) : quoteIdent(alias) + "." + quoteIdent(cn);
            return o;
        }
        case ExprKind::Star: break;   // refused by the binder
        case ExprKind::Collate: {
            Out a = print(*e.args[0]);
            if (isText(a.type))
                a.sql = "(" + a.sql + " COLLATE TSQL_CI)";
            return a;
        }
        case ExprKind::Unary: {
            Out a = print(*e.args[0]);
            if (e.text == "not") {
                o.sql = "NOT (" + a.sql + ")";
                return o;
            }
            if (isText(a.type)) a.sql = toNumber(a, e.args[0].get(), SqlType::of(TypeKind::Float));
            o.sql = a.type.isInteger() ? checkedInt("-" + a.sql, a.type) : "(-" + a.sql + ")";
            return o;
        }
        case ExprKind::Binary: return binary(e);
        case ExprKind::IsNull: {
            Out a = print(*e.args[0]);
            o.sql = "(" + a.sql + (e.negated ? " IS NOT NULL)" : " IS NULL)");
            return o;
        }
        case ExprKind::Between: {
            Out a = print(*e.args[0]);
            Out lo = print(*e.args[1]);
            Out hi = print(*e.args[2]);
            Out a2 = a;
            const bool byLow = unify(a, e.args[0].get(), lo, e.args[1].get()).left;
            // the upper bound may be the one that converts the value
            if (unify(a2, e.args[0].get(), hi, e.args[2].get()).left && !byLow)
                unify(a, e.args[0].get(), hi, e.args[2].get());
            QString left = a.sql;
            if (textCompare(a, lo) || textCompare(a, hi))
                left = "(" + left + " COLLATE TSQL_CI)";
            o.sql = "(" + left + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + lo.sql + " AND " + hi.sql + ")";
            return o;
        }
        case ExprKind::Like: {
            Out a = print(*e.args[0]);
            Out p = print(*e.args[1]);
            QString s = a.sql;
            if (a.type.isNumeric()) s = "CAST(" + s + " AS TEXT)";
            if (a.type.kind == TypeKind::DateTime)
                unsupported(QStringLiteral("LIKE on a datetime"), e.pos);
            o.sql = "(" + s + (e.negated ? " NOT LIKE " : " LIKE ") + p.sql;
            if (e.args.size() > 2)
                o.sql += " ESCAPE " + print(*e.args[2]).sql;
            o.sql += ")";
            return o;
        }
        case ExprKind::InList: {
            Out a = print(*e.args[0]);
            QStringList items;
            bool anyText = false;
            for (size_t i = 1; i < e.args.size(); ++i) {
                Out it = print(*e.args[i]);
                Out lhs = a;
                if (unify(lhs, e.args[0].get(), it, e.args[i].get()).left
                    && (a.type.kind == TypeKind::Unknown || isText(a.type)))
                    a.sql = lhs.sql, a.type = it.type;
                if (textCompare(a, it)) anyText = true;
                items << it.sql;
            }
            QString left = a.sql;
            if (anyText) left = "(" + left + " COLLATE TSQL_CI)";
            o.sql = "(" + left + (e.negated ? " NOT IN (" : " IN (") + items.join(", ") + "))";
            return o;
        }
        case ExprKind::InSelect: {
            Out a = print(*e.args[0]);
            const QString sub = printQuery(*e.select, nullptr);
            QString left = a.sql;
            const SqlType& st = n.queryType;
            if (a.type.kind == TypeKind::DateTime && st.kind != TypeKind::DateTime)
                unsupported(QStringLiteral("IN (subquery) comparing datetime with another type"), e.pos);
            // a number against a text column: SQLite compares by the column's affinity
            if (isText(a.type) && isText(st))
                left = "(" + left + " COLLATE TSQL_CI)";
            if (isText(a.type) && st.isNumeric())
                left = toNumber(a, e.args[0].get(), st);
            o.sql = "(" + left + (e.negated ? " NOT IN (" : " IN (") + sub + "))";
            return o;
        }
        case ExprKind::Exists:
            o.sql = QString(e.negated ? "NOT " : "") + "EXISTS (" + printQuery(*e.select, nullptr) + ")";
            return o;
        case ExprKind::Subquery: {
            // more than one row is an error, unless the query cannot give more
            const QString sub = printQuery(*e.select, nullptr);
            o.sql = atMostOneRow(*e.select) ? "(" + sub + ")"
                                            : "(WITH \"__one\"(\"v\") AS (" + sub + ") SELECT tsql_single(\"v\") FROM \"__one\")";
            return o;
        }
        case ExprKind::Case: return caseExpr(e);
        case ExprKind::Cast: return cast(e);
        case ExprKind::Func: return function(e, *n.function);
        }
        unsupported(QStringLiteral("expression"), e.pos);
    }

    // A query of one row at most: no FROM, TOP 1, or aggregates without GROUP BY.
    static bool atMostOneRow(const Select& s)
    {
        if (!s.unions.empty()) return false;
        if (s.from.empty()) return true;
        if (s.top && s.top->kind == ExprKind::Number && (s.top->text == QLatin1String("1") || s.top->text == QLatin1String("0")) && !s.topPercent)
            return true;
        return s.groupBy.empty() && std::any_of(s.items.begin(), s.items.end(), [](const SelectItem& i) { return i.expr && hasAggregate(*i.expr); });
    }

    // A value bound as the statement runs: numbered by its bind, so that the
    // text may use it anywhere (parts are printed in an order of their own,
    // and a ROLLUP repeats its FROM and WHERE per level).
    QString marker(const Bind& b)
    {
        binds.push_back(b);
        return QStringLiteral("?%1").arg(binds.size());
    }

    // An open chain printed flat (SQLite's parser nests a parenthesis per
    // level, and stops at about a hundred): closed into its parentheses, or
    // into the overflow check of its integer type.
    // SQLite also refuses an expression tree deeper than 1000, and a flat
    // chain is as deep as it is long: a long AND or OR chain (associative)
    // is printed as groups of groups of this many terms.
    static constexpr qsizetype kChainGroup = 100;

    static void close(Out& o)
    {
        if (o.chain.isEmpty())
            return;
        if (o.chainOp == QLatin1String("and") || o.chainOp == QLatin1String("or")) {
            const QString word = o.chainOp == QLatin1String("and") ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
            QStringList terms = std::move(o.chain);
            while (terms.size() > kChainGroup) {
                QStringList groups;
                // a group after the first behind a unary plus: SQLite would take
                // the groups of an AND apart again, into one chain as deep as long
                for (qsizetype i = 0; i < terms.size(); i += kChainGroup)
                    groups << QString(i > 0 && o.chainOp == QLatin1String("and") ? "+(" : "(") + terms.mid(i, kChainGroup).join(word) + ")";
                terms = std::move(groups);
            }
            o.sql = "(" + terms.join(word) + ")";
        } else if (o.type.isInteger() && (o.chainOp == QLatin1String("+-") || o.chainOp == QLatin1String("*"))) {
            o.sql = intChain(std::move(o.chain), o.type.kind == TypeKind::BigInt, o.chainOp == QLatin1String("*"));
        } else {
            // datetime ± days: the days summed from 0, then added
            const QString dt = o.chainOp == QLatin1String("dt") ? o.chain.takeFirst() : QString();
            if (!dt.isEmpty()) o.chain.prepend(QStringLiteral("0"));
            // groups of groups too, a group after the first as one term of the chain
            const bool text = o.chainOp == QLatin1String("||"), product = o.chainOp == QLatin1String("*");
            QStringList terms = std::move(o.chain);
            while (terms.size() > kChainGroup) {
                QStringList groups;
                for (qsizetype i = 0; i < terms.size(); i += kChainGroup) {
                    const QString g = terms.mid(i, kChainGroup).join(QLatin1Char(' '));
                    groups << (i == 0 ? "(" + g + ")" : text ? "|| (" + g.mid(3) + ")" : product ? "* (1 " + g + ")" : "+ (0 " + g + ")");
                }
                terms = std::move(groups);
            }
            if (o.type.isDecimal()) {
                // a sum of exact numbers, rounded once to its scale: the error of
                // adding doubles stays far below half a unit of that scale
                o.sql = exact(terms.join(QLatin1Char(' ')), o.type, false);
            } else {
                o.sql = QLatin1String(o.type.kind == TypeKind::Float ? "tsql_float(" : "(") + terms.join(QLatin1Char(' ')) + QLatin1Char(')');
            }
            if (!dt.isEmpty()) o.sql = "tsql_dtadd(" + dt + ", " + o.sql + ")";
            if (o.cut) o.sql = cutText(o.sql, o.type.size, o.type.unicode);
        }
        o.chain.clear();
        o.cut = false;
        o.chainOp.clear();
    }

    // An int or bigint chain, checked at every step as it is computed (an
    // overflow that a later term would bring back is still an overflow):
    // one call with an operator per term, a long chain as groups of groups.
    static QString intChain(QStringList chain, bool bigint, bool product)
    {
        QString ops(product ? QLatin1Char('*') : QLatin1Char('+'));
        QStringList terms{chain.takeFirst()};
        for (QString& t : chain) {
            ops += t.at(0);
            terms << t.mid(2);
        }
        const QString type = bigint ? QStringLiteral("b") : QStringLiteral("i");
        while (terms.size() > kChainGroup) {
            QStringList groups;
            for (qsizetype i = 0; i < terms.size(); i += kChainGroup)
                groups << QStringLiteral("tsql_ichain('%1p%2', %3)").arg(type, ops.mid(i, kChainGroup), terms.mid(i, kChainGroup).join(QLatin1String(", ")));
            ops = QString(groups.size(), product ? QLatin1Char('*') : QLatin1Char('+'));
            terms = std::move(groups);
        }
        return QStringLiteral("tsql_ichain('%1f%2', %3)").arg(type, ops, terms.join(QLatin1String(", ")));
    }

    // A text cut to n characters (a varchar's n bytes, as it is stored).
    static QString cutText(const QString& sql, int n, bool unicode)
    {
        return unicode ? QStringLiteral("substr(%1, 1, %2)").arg(sql).arg(n) : QStringLiteral("tsql_cut(%1, %2)").arg(sql).arg(n);
    }

    // A decimal or money result as the exact decimal of its type's scale
    // (a quotient cut there), checked against its precision.
    static QString exact(const QString& sql, const SqlType& t, bool quotient)
    {
        return QStringLiteral("tsql_exact(%1, %2, %3, %4)")
            .arg(sql)
            .arg(t.scale)
            .arg(t.precision)
            .arg((t.kind == TypeKind::Money ? 1 : 0) | (quotient ? 2 : 0));
    }

    // An integer (or float) result checked against its type's range.
    static QString checkedInt(const QString& sql, const SqlType& t)
    {
        if (t.kind == TypeKind::Int) return "tsql_int(" + sql + ")";
        if (t.kind == TypeKind::BigInt) return "tsql_bigint(" + sql + ")";
        if (t.kind == TypeKind::Float) return "tsql_float(" + sql + ")";
        return sql;
    }

    Out binary(const Expr& e)
    {
        if (chainClass(e.text) == 0)
            return combine(e, print(*e.args[0]), print(*e.args[1]));
        const std::vector<const Expr*> spine = spineOf(e);
        Out acc = print(*spine.back()->args[0]);
        for (size_t k = spine.size(); k-- > 0;)
            acc = combine(*spine[k], std::move(acc), print(*spine[k]->args[1]));
        close(acc);
        return acc;
    }

    // One operator applied to its operands as printed; an operand that is
    // an open chain of the same operator takes the other in.
    Out combine(const Expr& e, Out a, Out b)
    {
        Out o;
        o.type = typeOf(e);
        const QString& op = e.text;
        const Expr* an = e.args[0].get();
        const Expr* bn = e.args[1].get();
        if (op == "and" || op == "or") {
            if (a.chainOp == op) {
                a.chain << b.sql;
                return a;
            }
            close(a);
            o.chain = QStringList{a.sql, b.sql};
            o.chainOp = op;
            return o;
        }
        const bool concatenates = op == "+" && ((isText(a.type) && (isText(b.type) || isUnknown(b.type)))
                                                || (isText(b.type) && isUnknown(a.type)));
        if (!(concatenates && a.chainOp == "||") && a.chainOp != "+-" && a.chainOp != "*" && a.chainOp != "dt")
            close(a);
        static const QSet<QString> cmp = {"=", "<>", "<", ">", "<=", ">="};
        if (cmp.contains(op)) {
            unify(a, an, b, bn);
            QString rhs = b.sql;
            if (textCompare(a, b))
                rhs = "(" + rhs + " COLLATE TSQL_CI)";
            o.sql = "(" + a.sql + " " + (op == "<>" ? QStringLiteral("<>") : op) + " " + rhs + ")";
            return o;
        }
        // arithmetic
        const TypeKind ak = a.type.kind, bk = b.type.kind;
        if (concatenates) {
            o.cut = (a.chainOp == "||" && a.cut) || (a.type.size && b.type.size && a.type.size + b.type.size > o.type.page());
            o.chain = a.chainOp == "||" ? std::move(a.chain) : QStringList{a.sql};
            o.chain << "|| " + b.sql;
            o.chainOp = QStringLiteral("||");
            return o;
        }
        if (op != "+" && op != "-" && op != "*")
            close(a);
        if (ak == TypeKind::DateTime && bk != TypeKind::DateTime && (op == "+" || op == "-")) {
            // datetime ± days ± days …: a chain of the days, added at once
            const QString n = isText(b.type) ? toNumber(b, bn, SqlType::of(TypeKind::Float)) : b.sql;
            if (a.chainOp != "dt") {
                close(a);
                a.chain = QStringList{a.sql};
                a.chainOp = QStringLiteral("dt");
            }
            a.chain << op + " " + n;
            a.type = o.type;
            return a;
        }
        if (ak == TypeKind::DateTime || bk == TypeKind::DateTime) {
            close(a);
            if (ak == TypeKind::DateTime && bk == TypeKind::DateTime) {
                if (op != "-") unsupported(QStringLiteral("datetime %1 datetime").arg(op), e.pos);
                o.sql = "tsql_dtdiff(" + a.sql + ", " + b.sql + ")";
                return o;
            }
            if (op != "+" && op != "-")
                fail(QStringLiteral("Operand data type datetime is invalid for %1 operator.").arg(op), e.pos);
            if (ak == TypeKind::DateTime) {
                QString n = isText(b.type) ? toNumber(b, bn, SqlType::of(TypeKind::Float)) : b.sql;
                if (bk == TypeKind::Null) { o.sql = "NULL"; }
                else o.sql = "tsql_dtadd(" + a.sql + ", " + (op == "-" ? "-(" + n + ")" : n) + ")";
            } else {
                if (op == "-") unsupported(QStringLiteral("number - datetime"), e.pos);
                QString n = isText(a.type) ? toNumber(a, an, SqlType::of(TypeKind::Float)) : a.sql;
                o.sql = "tsql_dtadd(" + b.sql + ", " + n + ")";
            }
            return o;
        }
        // numbers (a text operand converts to the other's type)
        SqlType ta, tb;
        numericOperands(a.type, b.type, &ta, &tb);
        if (isText(a.type)) a.sql = toNumber(a, an, ta);
        if (isText(b.type)) b.sql = toNumber(b, bn, tb);
        if (ta.kind == TypeKind::Bytes || tb.kind == TypeKind::Bytes)
            unsupported(QStringLiteral("arithmetic on binary data"), e.pos);
        const SqlType& rt = o.type;
        if (op == "+" || op == "-") {
            // an integer chain whose type widens is checked in its own type first
            if (!a.chain.isEmpty() && a.type.kind != rt.kind && a.type.isInteger())
                close(a);
            o.chain = a.chain.isEmpty() ? QStringList{a.sql} : std::move(a.chain);
            o.chain << op + " " + b.sql;
            o.chainOp = QStringLiteral("+-");
            return o;
        }
        if (op == "*" && rt.isDecimal() && ta.isExactNumeric() && tb.isInteger()) {
            // a decimal times integers is exact at its scale: one flat chain,
            // checked against its type once, at its end
            if (a.chainOp != "*")
                close(a);
            o.chain = a.chain.isEmpty() ? QStringList{a.sql} : std::move(a.chain);
            o.chain << "* " + b.sql;
            o.chainOp = QStringLiteral("*");
            return o;
        }
        if (op == "*" && (rt.isInteger() || rt.kind == TypeKind::Float)) {
            // a flat chain as well: an integer one checked at every step, a
            // float one as a whole (an infinity stays one)
            if (a.chainOp != "*" || a.type.kind != rt.kind)
                close(a);
            o.chain = a.chain.isEmpty() ? QStringList{a.sql} : std::move(a.chain);
            o.chain << "* " + b.sql;
            o.chainOp = QStringLiteral("*");
            return o;
        }
        close(a);
        if (op == "%")
            o.sql = "tsql_mod(" + a.sql + ", " + b.sql + ")";
        else if (op == "/" && rt.isInteger())
            o.sql = checkedInt("tsql_idiv(" + a.sql + ", " + b.sql + ")", rt);
        else if (op == "/")
            o.sql = "tsql_div(" + a.sql + ", " + b.sql + ")";
        else
            o.sql = rt.isInteger() ? checkedInt(a.sql + " * " + b.sql, rt) : "(" + a.sql + " * " + b.sql + ")";
        if (rt.isDecimal() && ta.isExactNumeric() && tb.isExactNumeric())
            o.sql = exact(o.sql, rt, op == "/");
        return o;
    }

    Out caseExpr(const Expr& e)
    {
        Out o;
        QString s = "CASE";
        size_t i = 0;
        Out operand;
        if (e.hasOperand) {
            operand = print(*e.args[0]);
            s += " " + operand.sql;
            i = 1;
        }
        const SqlType& rt = typeOf(e);
        std::vector<Out> results;
        std::vector<QString> conds;
        const size_t pairsEnd = e.hasElse ? e.args.size() - 1 : e.args.size();
        for (; i + 1 < pairsEnd + 1 && i < pairsEnd; i += 2) {
            Out w = print(*e.args[i]);
            if (e.hasOperand) {
                Out op2 = operand;
                unify(op2, e.args[0].get(), w, e.args[i].get());
                if (textCompare(operand, w)) w.sql = "(" + w.sql + " COLLATE TSQL_CI)";
            }
            conds.push_back(w.sql);
            results.push_back(print(*e.args[i + 1]));
        }
        Out els;
        if (e.hasElse)
            els = print(*e.args.back());
        for (size_t k = 0; k < conds.size(); ++k)
            s += " WHEN " + conds[k] + " THEN " + convertResult(results[k], e.args[e.hasOperand ? 2 + 2 * k : 1 + 2 * k].get(), rt);
        if (e.hasElse)
            s += " ELSE " + convertResult(els, e.args.back().get(), rt);
        s += " END";
        o.sql = s;
        return o;
    }

    // A branch result brought to the result type of its CASE.
    QString convertResult(const Out& v, const Expr* node, const SqlType& rt)
    {
        if (rt.kind == TypeKind::DateTime && v.type.kind != TypeKind::DateTime)
            return toDateTime(v, node && node->kind == ExprKind::String && normaliseDateTimeText(node->text).isEmpty() ? nullptr : node);
        if (rt.isNumeric() && isText(v.type))
            return toNumber(v, nullptr, rt);
        return v.sql;
    }

    // Value of type `from` converted for storing into a column of type `to`;
    // *atRunTime tells whether the printed SQL converts it as it runs (a
    // literal is converted here, into a literal).
    QString store(const Out& v, const Expr* node, const SqlType& to, bool* atRunTime = nullptr)
    {
        bool runtime = false;
        QString sql = storeValue(v, node, to, runtime);
        if (atRunTime) *atRunTime = runtime;
        return sql;
    }

    QString storeValue(const Out& v, const Expr* node, const SqlType& to, bool& runtime)
    {
        const SqlType& from = v.type;
        const bool literal = node && node->kind == ExprKind::String;
        if (from.kind == TypeKind::Null)
            return v.sql;
        switch (to.kind) {
        case TypeKind::DateTime:
            runtime = from.kind != TypeKind::DateTime && !literal;
            return toDateTime(v, node);
        case TypeKind::Money:
            // beyond the range of money an error, not a wrong amount
            if (from.kind != TypeKind::Int && from.kind != TypeKind::Bit && !literal) {
                runtime = !(node && node->kind == ExprKind::Number);
                return moneyOf(v.sql, from, to.scale);
            }
            [[fallthrough]];
        case TypeKind::Decimal:
            if (from.isInteger()) return v.sql;
            if (node && node->kind == ExprKind::Number && from.kind == TypeKind::Decimal && from.scale <= to.scale)
                return v.sql;
            if (literal) return toNumber(v, node, to);
            runtime = true;
            return QStringLiteral("tsql_dec(%1, %2)").arg(v.sql).arg(to.scale);
        case TypeKind::Int:
        case TypeKind::BigInt:
        case TypeKind::Bit:
            if (from.isInteger()) {
                runtime = to.kind == TypeKind::Bit && !(node && node->kind == ExprKind::Number);
                return runtime ? "(" + v.sql + " <> 0)" : v.sql;
            }
            if (from.kind == TypeKind::DateTime) unsupported(QStringLiteral("datetime stored into an integer column"), node ? node->pos : Pos{});
            if (literal) return toNumber(v, node, to);
            runtime = true;
            if (isText(from) || from.kind == TypeKind::Unknown)
                return QStringLiteral("tsql_num(%1, 'int')").arg(v.sql);
            return "CAST(" + v.sql + " AS INTEGER)";
        case TypeKind::Float:
            if (!isText(from)) return v.sql;
            runtime = !literal;
            return toNumber(v, node, to);
        case TypeKind::Text: {
            QString t = v.sql;
            if (from.isDecimal()) t = QStringLiteral("tsql_dectext(%1, %2)").arg(v.sql).arg(from.scale), runtime = true;
            else if (from.isNumeric()) t = "CAST(" + v.sql + " AS TEXT)", runtime = true;
            if (to.size <= 0)
                return t;
            // SQL Server refuses a text longer than the column (trailing blanks aside)
            if (literal) {
                QString lit = node->text;
                while (lit.endsWith(' ')) lit.chop(1);
                int len = 0;
                for (const QChar c : lit) len += (to.unicode || c.unicode() < 0x80) ? 1 : 2;
                if (len > to.size)
                    fail(QStringLiteral("String or binary data would be truncated."), node->pos);
                // char(n) keeps n: blanks up to the length
                return to.fixed ? quoteText(lit + QString(to.size - len, QLatin1Char(' '))) : t;
            }
            const bool fits = (isText(from) && from.size > 0 && from.size <= to.size && from.unicode == to.unicode)
                              || (from.isInteger() && to.size >= 20);
            if (fits) {
                if (to.fixed) runtime = true;
                return padded(t, to);
            }
            runtime = true;
            return padded(QStringLiteral("tsql_fit(%1, %2%3)").arg(t).arg(to.size).arg(to.unicode ? ", 1" : ""), to);
        }
        default:
            return v.sql;
        }
    }

    // A text of type char(n) or nchar(n) padded with blanks to its length.
    static QString padded(const QString& sql, const SqlType& to)
    {
        if (!to.fixed || to.size <= 0)
            return sql;
        return QStringLiteral("tsql_pad(%1, %2%3)").arg(sql).arg(to.size).arg(to.unicode ? ", 1" : "");
    }

    // A value converted to money, its range checked; the message names the type converted from.
    static QString moneyOf(const QString& sql, const SqlType& from, int scale)
    {
        const char* name = from.kind == TypeKind::Float ? "float" : from.kind == TypeKind::Decimal ? "numeric" : "expression";
        return QStringLiteral("tsql_money(%1, %2, '%3')").arg(sql).arg(scale).arg(QLatin1String(name));
    }

    Out cast(const Expr& e)
    {
        Out a = print(*e.args[0]);
        Out o;
        const SqlType& to = e.castType;
        const Expr* node = e.args[0].get();
        if (a.type.kind == TypeKind::Null) { o.sql = "NULL"; return o; }
        switch (to.kind) {
        case TypeKind::Text: {
            const int n = to.size > 0 ? to.size : (e.text == "convert" || e.text == "cast" ? 30 : 0);
            if (a.type.kind == TypeKind::DateTime) {
                int len = 0, start = 1;
                switch (e.style) {
                case 108: case 8: start = 12; len = 8; break;
                case 120: case 20: len = 19; break;
                case 121: case 21: len = 23; break;
                case 23: len = 10; break;
                case 114: case 14: start = 12; len = 12; break;
                case 112: case 12:
                    o.sql = QStringLiteral("substr(replace(substr(%1, 1, 10), '-', ''), 1, %2)").arg(a.sql).arg(n);
                    return o;
                case 111: case 11: case 102: case 2: {
                    const QString sep = (e.style == 111 || e.style == 11) ? "/" : ".";
                    o.sql = QStringLiteral("substr(replace(substr(%1, 1, 10), '-', '%3'), 1, %2)").arg(a.sql).arg(n).arg(sep);
                    return o;
                }
                default:
                    unsupported(QStringLiteral("CONVERT of a datetime to text with style %1").arg(e.style), e.pos);
                }
                o.sql = QStringLiteral("substr(%1, %2, %3)").arg(a.sql).arg(start).arg(std::min(len, n > 0 ? n : len));
                return o;
            }
            QString s = a.sql;
            if (a.type.kind == TypeKind::Money) s = QStringLiteral("tsql_moneytext(%1, %2)").arg(s).arg(e.style == 1 || e.style == 2 ? e.style : 0);
            else if (a.type.isDecimal()) s = QStringLiteral("tsql_dectext(%1, %2)").arg(s).arg(a.type.scale);
            else if (a.type.kind == TypeKind::Float) s = "tsql_floattext(" + s + ")";
            else if (a.type.isNumeric()) s = "CAST(" + s + " AS TEXT)";
            if (n > 0 && !(isText(a.type) && a.type.size > 0 && a.type.size <= n))
                s = cutText(s, n, to.unicode);
            SqlType target = to;
            target.size = n;
            o.sql = padded(s, target);
            return o;
        }
        case TypeKind::DateTime:
            o.sql = toDateTime(a, node);
            return o;
        case TypeKind::Int:
        case TypeKind::BigInt:
            if (a.type.isInteger()) { o.sql = a.sql; return o; }
            if (isText(a.type) || isUnknown(a.type)) { o.sql = node->kind == ExprKind::String ? toNumber(a, node, to) : "tsql_num(" + a.sql + ", 'int')"; return o; }
            if (a.type.kind == TypeKind::DateTime) { o.sql = "CAST(round(tsql_dtnum(" + a.sql + ")) AS INTEGER)"; return o; }
            // money rounds to a whole number (half away from zero); decimal and float are cut toward zero
            o.sql = a.type.kind == TypeKind::Money ? "CAST(round(" + a.sql + ") AS INTEGER)" : "CAST(" + a.sql + " AS INTEGER)";
            return o;
        case TypeKind::Bit:
            o.sql = "(" + toNumber(a, node, SqlType::of(TypeKind::Float)) + " <> 0)";
            return o;
        case TypeKind::Decimal:
        case TypeKind::Money:
            if (to.kind == TypeKind::Money && a.type.kind != TypeKind::Int && a.type.kind != TypeKind::Bit) {
                o.sql = moneyOf(a.type.kind == TypeKind::DateTime ? "tsql_dtnum(" + a.sql + ")" : a.sql, a.type, to.scale);
                return o;
            }
            if (a.type.isInteger()) { o.sql = a.sql; return o; }
            if (a.type.kind == TypeKind::DateTime) { o.sql = QStringLiteral("tsql_dec(tsql_dtnum(%1), %2)").arg(a.sql).arg(to.scale); return o; }
            o.sql = QStringLiteral("tsql_dec(%1, %2)").arg(a.sql).arg(to.scale);
            return o;
        case TypeKind::Float:
            if (a.type.kind == TypeKind::DateTime) { o.sql = "tsql_dtnum(" + a.sql + ")"; return o; }
            o.sql = "CAST(" + toNumber(a, node, to) + " AS REAL)";
            return o;
        default:
            unsupported(QStringLiteral("conversion to %1").arg(to.toString()), e.pos);
        }
    }


    // ---- functions (platform/tsql/functions.h) ----

    Out function(const Expr& e, const FunctionInfo& fn)
    {
        if (fn.form)
            return formFunction(e, fn);
        using Routine = Out (Emitter::*)(const Expr&);
        static const QHash<QString, Routine> routines = {
            {"count", &Emitter::aggregate}, {"count_big", &Emitter::aggregate}, {"sum", &Emitter::aggregate},
            {"avg", &Emitter::aggregate},   {"min", &Emitter::aggregate},       {"max", &Emitter::aggregate},
            {"isnull", &Emitter::isNullFunction}, {"coalesce", &Emitter::coalesce}, {"nullif", &Emitter::nullIf},
            {"isdate", &Emitter::isDate}, {"grouping", &Emitter::grouping}};
        return (this->*routines.value(e.text))(e);
    }

    // An argument brought in as the function's table entry says.
    Out argument(const Expr& call, size_t i, ArgKind kind)
    {
        const Expr& a = *call.args[i];
        if (kind == ArgKind::DatePart) {
            if (a.kind != ExprKind::Column || !a.qualifier.isEmpty())
                fail(QStringLiteral("Invalid parameter %1 specified for %2.").arg(i + 1).arg(call.text), call.pos);
            Out o;
            o.sql = quoteText(datePart(a.text, call.pos));
            return o;
        }
        Out o = print(a);
        switch (kind) {
        case ArgKind::Text:
            if (o.type.isDecimal()) o.sql = QStringLiteral("tsql_dectext(%1, %2)").arg(o.sql).arg(o.type.scale);
            else if (o.type.kind == TypeKind::Float) o.sql = "tsql_floattext(" + o.sql + ")";
            else if (o.type.kind == TypeKind::DateTime)
                unsupported(QStringLiteral("%1 of a datetime").arg(call.text.toUpper()), call.pos);
            break;
        case ArgKind::Int:
            if (!o.type.isNumeric() && !isUnknown(o.type)) o.sql = toNumber(o, &a, SqlType::of(TypeKind::Int));
            break;
        case ArgKind::Number:
            if (isText(o.type)) o.sql = toNumber(o, &a, SqlType::of(TypeKind::Float));
            break;
        case ArgKind::DateTime:
            o.sql = toDateTime(o, &a);
            break;
        default:
            break;
        }
        return o;
    }

    // A function printed by its form: the arguments it names brought in,
    // those left out by their defaults.
    Out formFunction(const Expr& e, const FunctionInfo& fn)
    {
        const QString form = QString::fromLatin1(fn.form);
        QStringList printed;
        const size_t given = e.args.size();
        for (size_t i = 0; i < std::max(given, fn.args.size()); ++i) {
            const bool named = printsArgument(fn, i);
            if (i < given && named) {
                printed << argument(e, i, fn.arg(i)).sql;
            } else if (i >= given && i < fn.defaults.size() && fn.defaults[i]) {
                printed << QString::fromLatin1(fn.defaults[i]);
            } else if (i < given) {
                printed << QString();
            }
        }
        Out o;
        for (qsizetype k = 0; k < form.size(); ++k) {
            const QChar c = form[k];
            if (c == '%' && k + 1 < form.size() && form[k + 1] == '*') {
                o.sql += printed.join(", ");
                ++k;
            } else if (c == '%' && k + 1 < form.size() && form[k + 1].isDigit()) {
                o.sql += printed.value(form[k + 1].digitValue() - 1);
                ++k;
            } else {
                o.sql += c;
            }
        }
        if (const SqlType& t = typeOf(e); fn.cutToType && t.isText() && t.size > 0)
            o.sql = cutText(o.sql, t.size, t.unicode);
        return o;
    }

    Out aggregate(const Expr& e)
    {
        Out o;
        const QString& f = e.text;
        if (e.star) {
            o.sql = "count(*)";
            return o;
        }
        Out a = print(*e.args[0]);
        const QString d = e.distinct ? "DISTINCT " : "";
        if (f == "count" || f == "count_big")
            o.sql = "count(" + d + a.sql + ")";
        else if (f == "sum" && a.type.isDecimal() && !e.distinct)
            o.sql = QStringLiteral("tsql_sumdec(%1, %2%3)").arg(a.sql).arg(a.type.scale).arg(a.type.kind == TypeKind::Money ? ", 'money'" : "");
        else if (f == "sum" && typeOf(e).kind == TypeKind::Int)
            // SUM of int is int: a total beyond its range is an error (SQLite's own sum reports bigint's)
            o.sql = checkedInt("sum(" + d + a.sql + ")", typeOf(e));
        else if (f == "avg" && a.type.isInteger())
            // AVG of int is int, its total too (beyond int's range an error), truncated toward zero
            o.sql = "tsql_idiv(" + checkedInt("sum(" + d + a.sql + ")", typeOf(e)) + ", count(" + d + a.sql + "))";
        else if ((f == "min" || f == "max") && isText(a.type) && e.args[0]->kind != ExprKind::Column)
            o.sql = f + "(" + d + "(" + a.sql + " COLLATE TSQL_CI))";
        else
            o.sql = f + "(" + d + a.sql + ")";
        return o;
    }

    // GROUPING(key): 1 on the ROLLUP level that leaves the key out, else 0.
    // A column key is known by name on the level being printed; any other
    // key the level leaves out was replaced by NULL (rollupLevels).
    Out grouping(const Expr& e)
    {
        const Expr& key = *e.args[0];
        bool rolled = key.kind == ExprKind::Null;
        if (key.kind == ExprKind::Column) {
            const Note& k = note(key);
            rolled = rolled_.contains((k.sqlAlias + "." + k.column->name).toLower());
        }
        Out o;
        o.sql = rolled ? QStringLiteral("1") : QStringLiteral("0");
        return o;
    }

    // ISNULL(a, b) has a's type; b is brought to it.
    Out isNullFunction(const Expr& e)
    {
        Out a = print(*e.args[0]), b = print(*e.args[1]);
        Out o;
        const SqlType& t = typeOf(e);
        QString second;
        if (isUnknown(a.type))
            second = b.sql;
        else if (isText(t) && t.size > 0 && isText(b.type))
            // a longer text is cut to the first argument's length, without an error
            second = cutText(b.sql, t.size, t.unicode);
        else
            second = store(b, e.args[1].get(), t);
        o.sql = "coalesce(" + a.sql + ", " + second + ")";
        return o;
    }

    // COALESCE takes the type of highest precedence among its arguments.
    Out coalesce(const Expr& e)
    {
        QStringList parts;
        for (const auto& a : e.args) parts << convertResult(print(*a), a.get(), typeOf(e));
        Out o;
        o.sql = "coalesce(" + parts.join(", ") + ")";
        return o;
    }

    Out nullIf(const Expr& e)
    {
        Out a = print(*e.args[0]), b = print(*e.args[1]);
        unify(a, e.args[0].get(), b, e.args[1].get());
        Out o;
        o.sql = "nullif(" + a.sql + ", " + b.sql + (textCompare(a, b) ? " COLLATE TSQL_CI" : "") + ")";
        return o;
    }

    Out isDate(const Expr& e)
    {
        Out a = print(*e.args[0]);
        Out o;
        o.sql = a.type.kind == TypeKind::DateTime ? "(" + a.sql + " IS NOT NULL)" : "tsql_isdate(" + a.sql + ")";
        return o;
    }

    QString datePart(const QString& p, Pos pos)
    {
        const QString l = p.toLower();
        static const QHash<QString, QString> map = {
            {"year", "year"}, {"yy", "year"}, {"yyyy", "year"}, {"month", "month"}, {"mm", "month"}, {"m", "month"},
            {"day", "day"}, {"dd", "day"}, {"d", "day"}, {"hour", "hour"}, {"hh", "hour"}, {"minute", "minute"},
            {"mi", "minute"}, {"n", "minute"}, {"second", "second"}, {"ss", "second"}, {"s", "second"},
            {"millisecond", "millisecond"}, {"ms", "millisecond"}, {"week", "week"}, {"wk", "week"}, {"ww", "week"},
            {"weekday", "weekday"}, {"dw", "weekday"}, {"dayofyear", "dayofyear"}, {"dy", "dayofyear"}, {"y", "dayofyear"},
            {"quarter", "quarter"}, {"qq", "quarter"}, {"q", "quarter"}};
        auto it = map.constFind(l);
        if (it == map.constEnd())
            fail(QStringLiteral("'%1' is not a recognized datepart option.").arg(p), pos);
        return it.value();
    }


    // ---- FROM ----

    QString tableSql(const TableRef& r)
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
            if (r.right->kind == TableRef::Join) preserved = "(" + preserved + ")";
            QString optional = tableSql(*r.left);
            if (r.left->kind == TableRef::Join) optional = "(" + optional + ")";
            QString s = preserved + " LEFT JOIN " + optional;
            if (r.on)
                s += " ON " + print(*r.on).sql;
            return s;
        }
        QString left = tableSql(*r.left);
        QString right = tableSql(*r.right);
        if (r.right->kind == TableRef::Join) right = "(" + right + ")";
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

    // ---- SELECT ----

    QString printQuery(const Select& s, std::vector<OutColumn>* cols)
    {
        const SelectNote& n = selectNote(s);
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

    QString orderSql(const Select& s, const SelectNote& n)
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
            if (isText(t)) sql += " COLLATE TSQL_CI";
            if (o.desc) sql += " DESC";
            parts << sql;
        }
        return parts.join(", ");
    }

    QString itemList(const std::vector<Item>& its)
    {
        QStringList parts;
        int counter = 0;
        for (const auto& i : its) {
            QString sql = i.expr ? print(*i.expr).sql
                                 : quoteIdent(i.starTable->sqlAlias) + "." + quoteIdent(i.starColumn->name);
            // a text result compares under the collation, as every text
            // there does (a column brings its own): DISTINCT, UNION, ORDER BY
            if (i.expr && i.expr->kind != ExprKind::Column && isText(typeOf(*i.expr)))
                sql = "(" + sql + " COLLATE TSQL_CI)";
            const QString alias = i.name.isEmpty() ? QStringLiteral("__c%1").arg(counter++) : i.name;
            parts << sql + " AS " + quoteIdent(alias);
        }
        return parts.join(", ");
    }

    QString printSimple(const Select& s)
    {
        const SelectNote& n = selectNote(s);
        QString from;
        if (!s.from.empty()) {
            QStringList parts;
            for (const auto& r : s.from) parts << tableSql(*r);
            from = parts.join(", ");
        }
        QString where;
        if (s.where)
            where = print(*s.where).sql;
        if (s.rollup)
            return printRollup(s, n, from, where);
        QString sql = "SELECT ";
        if (s.distinct) sql += "DISTINCT ";
        sql += itemList(n.items);
        if (!from.isEmpty()) sql += " FROM " + from;
        if (!where.isEmpty()) sql += " WHERE " + where;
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
    QString printRollup(const Select& s, const SelectNote& n, const QString& from, const QString& where)
    {
        const size_t count = s.groupBy.size();
        std::vector<Out> keys;
        for (const auto& g : s.groupBy)
            keys.push_back(print(*g));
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
                sql += QStringLiteral(", %1 AS __g%2, %3 AS __k%2").arg(kept ? "0" : "1").arg(j).arg(kept ? keys[j].sql : "NULL");
            }
            if (!from.isEmpty()) sql += " FROM " + from;
            if (!where.isEmpty()) sql += " WHERE " + where;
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
            order << QStringLiteral("__g%1").arg(j) << QStringLiteral("__k%1%2").arg(j).arg(isText(keys[j].type) ? " COLLATE TSQL_CI" : "");
        // Row order within a level does not matter to SQL Server's callers; the
        // subtotal of a group follows its rows.
        QString sql = "SELECT " + outCols.join(", ") + " FROM (" + levels.join(" UNION ALL ") + ")";
        if (s.orderBy.empty())
            sql += " ORDER BY " + order.join(", ");
        return sql;
    }

    GroupContext group_;   // bind: the grouped query whose names are checked
    int aggDepth_ = 0;     // bind: inside this many aggregate calls
    QSet<QString> rolled_;   // print: the columns NULL on the ROLLUP level being printed
    std::unordered_map<const Expr*, Note> notes_;
    std::unordered_map<const Select*, SelectNote> selects_;
    const Catalog& cat_;
    const VarTypes& vars_;
};


QString columnDeclSql(const ColumnInfo& c, bool pkAlias)
{
    QString s = quoteIdent(c.name) + " ";
    if (pkAlias) {
        s += "INTEGER PRIMARY KEY AUTOINCREMENT";
        return s;
    }
    s += c.type.storageDecl();
    if (c.notNull) s += " NOT NULL";
    if (!c.defaultSql.isEmpty()) s += " DEFAULT (" + c.defaultSql + ")";
    return s;
}

// SQLite text of a column default: a constant brought to the column's type.
QString defaultSql(Emitter& em, const ColumnDef& c)
{
    if (!c.defaultValue)
        return QString();
    Scope empty;
    Out v = em.expr(*c.defaultValue, empty);
    if (!em.binds.empty())
        fail(QStringLiteral("Variables are not allowed in a DEFAULT"), c.pos);
    return em.store(v, c.defaultValue.get(), c.type);
}

// Whether a column default is a constant SQLite can give the rows a table
// already has (ALTER TABLE … ADD COLUMN): a literal stored as written.
bool isConstantDefault(Emitter& em, const ColumnDef& c)
{
    if (!c.defaultValue)
        return true;
    const ExprKind k = c.defaultValue->kind;
    if (k != ExprKind::Number && k != ExprKind::String && k != ExprKind::Null)
        return false;
    Scope empty;
    bool atRunTime = false;
    em.store(em.expr(*c.defaultValue, empty), c.defaultValue.get(), c.type, &atRunTime);
    return !atRunTime;
}

QString qualifiedName(const TableInfo& t) { return (t.temp ? "temp." : "main.") + quoteIdent(t.name); }

void addStep(Plan& p, StepKind kind, const QString& sql, std::vector<Bind> binds = {})
{
    Step s;
    s.kind = kind;
    s.sql = sql;
    s.binds = std::move(binds);
    p.steps.push_back(std::move(s));
}

// The catalog rows of a table: one for the table, one per column.
void catalogInsert(Plan& p, const TableInfo& t)
{
    const QString schema = t.temp ? "temp" : "main";
    addStep(p, StepKind::CatalogUpdate,
            QStringLiteral("INSERT INTO %1.__tsql_objects(name, xtype, pk) VALUES (%2, %3, %4)")
                .arg(schema, quoteText(t.name), quoteText(t.view ? "V" : "U"), quoteText(t.primaryKey.join(','))));
    if (t.columns.empty())
        return;
    QStringList rows;
    int pos = 1;
    for (const auto& c : t.columns)
        rows << QStringLiteral("(%1, %2, %3, %4, %5, %6, %7)")
                    .arg(quoteText(t.name)).arg(pos++).arg(quoteText(c.name), quoteText(c.type.toString()))
                    .arg(c.identity ? 1 : 0).arg(c.notNull ? 1 : 0)
                    .arg(c.defaultSql.isEmpty() ? QStringLiteral("NULL") : quoteText(c.defaultSql));
    addStep(p, StepKind::CatalogUpdate,
            QStringLiteral("INSERT INTO %1.__tsql_columns(tbl, pos, name, type, ident, required, dflt) VALUES %2")
                .arg(schema, rows.join(", ")));
}

void catalogDelete(Plan& p, const TableInfo& t)
{
    const QString schema = t.temp ? "temp" : "main";
    addStep(p, StepKind::CatalogUpdate, QStringLiteral("DELETE FROM %1.__tsql_columns WHERE tbl = %2").arg(schema, quoteText(t.name)));
    addStep(p, StepKind::CatalogUpdate, QStringLiteral("DELETE FROM %1.__tsql_objects WHERE name = %2").arg(schema, quoteText(t.name)));
}

// Column and key definitions of a CREATE TABLE. The identity column becomes
// SQLite's rowid; a primary key other than it becomes a UNIQUE constraint.
QString tableDefinitions(const TableInfo& t)
{
    QStringList defs;
    const int ident = t.identityColumn();
    bool pkDone = false;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const bool alias = static_cast<int>(i) == ident;
        defs << columnDeclSql(t.columns[i], alias);
        if (alias && t.primaryKey.size() == 1 && t.primaryKey[0].compare(t.columns[i].name, Qt::CaseInsensitive) == 0)
            pkDone = true;
    }
    if (!t.primaryKey.isEmpty() && !pkDone) {
        QStringList k;
        for (const auto& c : t.primaryKey) k << quoteIdent(c);
        defs << (ident >= 0 ? "UNIQUE (" : "PRIMARY KEY (") + k.join(", ") + ")";
    }
    return defs.join(", ");
}

// CREATE TABLE steps for a table description (catalog rows included).
void createTableSteps(Plan& p, const TableInfo& t)
{
    addStep(p, StepKind::Schema, QStringLiteral("CREATE %1TABLE %2 (%3)").arg(t.temp ? "TEMP " : "", qualifiedName(t), tableDefinitions(t)));
    catalogInsert(p, t);
    p.changesCatalog = true;
}

TableInfo tableFromDefs(const QString& name, const std::vector<ColumnDef>& defs, const QStringList& pk, Emitter& em, Pos pos)
{
    TableInfo t;
    t.name = name;
    t.temp = name.startsWith('#');
    int identities = 0;
    for (const auto& d : defs) {
        ColumnInfo c;
        c.name = d.name;
        c.type = d.type;
        c.identity = d.identity;
        c.notNull = d.notNull || d.primaryKey || d.identity;
        if (d.identity) {
            ++identities;
            if (!d.type.isInteger() && !(d.type.kind == TypeKind::Decimal && d.type.scale == 0))
                fail(QStringLiteral("Identity column '%1' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0").arg(d.name), d.pos);
            if (d.seed != 1 || d.step != 1)
                unsupported(QStringLiteral("IDENTITY(%1,%2) other than (1,1)").arg(d.seed).arg(d.step), d.pos);
            c.type = SqlType::of(TypeKind::Int);
        }
        c.defaultSql = defaultSql(em, d);
        if (t.findColumn(c.name) >= 0)
            fail(QStringLiteral("Column names in each table must be unique. Column name '%1' is specified more than once.").arg(c.name), d.pos);
        t.columns.push_back(c);
        if (d.primaryKey) t.primaryKey << d.name;
    }
    if (identities > 1)
        fail(QStringLiteral("Multiple identity columns specified for table '%1'").arg(name), pos);
    if (!pk.isEmpty()) {
        if (!t.primaryKey.isEmpty())
            fail(QStringLiteral("Cannot add multiple PRIMARY KEY constraints to table '%1'").arg(name), pos);
        for (const auto& k : pk) {
            const int i = t.findColumn(k);
            if (i < 0) fail(QStringLiteral("Column name '%1' does not exist in the target table").arg(k), pos);
            t.columns[i].notNull = true;
            t.primaryKey << t.columns[i].name;
        }
    }
    return t;
}

// Rebuilds a table with new column definitions; `copy` gives, per new
// column, the SQLite expression over the old table (empty: the default).
void rebuildSteps(Plan& p, const TableInfo& oldT, const TableInfo& newT, const QStringList& copy)
{
    Step save;
    save.kind = StepKind::SaveIndexes;
    save.table = oldT.name;
    p.steps.push_back(std::move(save));
    TableInfo tmp = newT;
    const QString realName = newT.name;
    tmp.name = "__tsql_rebuild";
    // create under a work name, copy, drop the old, rename
    const QString schema = newT.temp ? "temp" : "main";
    addStep(p, StepKind::Schema, QStringLiteral("CREATE %1TABLE %2.%3 (%4)").arg(newT.temp ? "TEMP " : "", schema, quoteIdent(tmp.name), tableDefinitions(tmp)));
    QStringList targets, sources;
    for (size_t i = 0; i < newT.columns.size(); ++i) {
        if (copy[i].isEmpty()) continue;
        targets << quoteIdent(newT.columns[i].name);
        sources << copy[i];
    }
    addStep(p, StepKind::Write, QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %4 FROM %5 ORDER BY rowid")
                   .arg(schema, quoteIdent(tmp.name), targets.join(", "), sources.join(", "), qualifiedName(oldT)));
    addStep(p, StepKind::Schema, "DROP TABLE " + qualifiedName(oldT));
    // views on the table stay as they are: the rename must not check them
    // while the table is away
    addStep(p, StepKind::Schema, QStringLiteral("PRAGMA legacy_alter_table=ON"));
    addStep(p, StepKind::Schema, QStringLiteral("ALTER TABLE %1.%2 RENAME TO %3").arg(schema, quoteIdent(tmp.name), quoteIdent(realName)));
    addStep(p, StepKind::Schema, QStringLiteral("PRAGMA legacy_alter_table=OFF"));
    catalogDelete(p, oldT);
    catalogInsert(p, newT);
    Step restore;
    restore.kind = StepKind::RestoreIndexes;
    p.steps.push_back(std::move(restore));
    p.changesCatalog = true;
}

// The target instance of UPDATE/DELETE … FROM: the table ref that the
// target name denotes (by alias, else by table name when it occurs once).
const TableRef* findTarget(const std::vector<TableRefPtr>& from, const QString& target, Pos pos)
{
    std::vector<const TableRef*> named;
    std::function<void(const TableRef&)> walk = [&](const TableRef& r) {
        if (r.kind == TableRef::Join) { walk(*r.left); walk(*r.right); return; }
        if (r.kind == TableRef::Named) named.push_back(&r);
    };
    for (const auto& r : from) walk(*r);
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
    if (&r == t) return true;
    if (r.kind == TableRef::Join) return containsRef(*r.left, t) || containsRef(*r.right, t);
    return false;
}

// The scope entry of table `t` named `alias`, with all its columns.
ScopeTable targetScope(const TableInfo& t, const QString& alias)
{
    ScopeTable st;
    st.alias = alias;
    st.tableName = t.name;
    st.sqlAlias = alias;
    for (const auto& c : t.columns)
        st.columns.push_back({c.name, c.type, t.name, c.name, c.identity, c.notNull});
    return st;
}

// The assignments of an UPDATE: each column and its value stored into it.
struct Assigned {
    QString column;   // quoted
    QString value;
};

std::vector<Assigned> assignments(const Stmt& st, const TableInfo& t, Emitter& em, const Scope& scope)
{
    std::vector<Assigned> out;
    for (const auto& a : st.sets) {
        const ColumnInfo& col = t.columns[t.findColumn(a.column)];
        out.push_back({quoteIdent(col.name), em.store(em.expr(*a.value, scope), a.value.get(), col.type)});
    }
    return out;
}

QString setList(const std::vector<Assigned>& sets)
{
    QStringList parts;
    for (const auto& a : sets) parts << a.column + " = " + a.value;
    return parts.join(", ");
}

// UPDATE … FROM where the target takes part in an outer join: the whole FROM
// becomes a derived table keyed by the target's rowid; the other tables'
// columns are read from it.
Plan outerJoinUpdate(const Stmt& st, const Catalog& cat, const VarTypes& vars, const TableInfo& tinfo,
                     const QString& targetAlias, const QString& tableSql)
{
    Plan p;
    Emitter em(cat, vars);
    // the derived table: every column of the other tables, plus the rowid
    Scope innerScope;
    const QString from = em.fromSql(st.from, innerScope, nullptr);
    QStringList cols;
    cols << quoteIdent(targetAlias) + ".rowid AS __rid";
    Scope scope;
    scope.tables.push_back(targetScope(tinfo, targetAlias));
    for (const auto& it : innerScope.tables) {
        if (it.alias.compare(targetAlias, Qt::CaseInsensitive) == 0)
            continue;
        ScopeTable o = it;
        o.sqlAlias = "__j";
        for (auto& c : o.columns) {
            c.sqlName = it.alias + "." + c.name;
            cols << quoteIdent(it.sqlAlias) + "." + quoteIdent(c.name) + " AS " + quoteIdent(c.sqlName);
        }
        scope.tables.push_back(o);
    }
    const QString sets = setList(assignments(st, tinfo, em, scope));
    // the WHERE runs inside the derived table, over the original FROM
    QString where = st.where ? em.expr(*st.where, innerScope).sql : QString();
    QString sql = QStringLiteral("UPDATE %1 AS %2 SET %3 FROM (SELECT %4 FROM %5%6) AS __j WHERE %2.rowid = __j.__rid")
                      .arg(tableSql, quoteIdent(targetAlias), sets, cols.join(", "), from,
                           where.isEmpty() ? QString() : " WHERE " + where);
    addStep(p, StepKind::Change, sql, em.binds);
    return p;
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
        case ExprKind::Exists:
            return true;
        case ExprKind::Func: {
            const FunctionInfo* fn = findFunction(n.text);
            return fn && fn->isVolatile();
        }
        default:
            return false;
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

// The table an UPDATE or DELETE changes, bound against the statement's FROM.
struct Target {
    const TableInfo* info = nullptr;
    const TableRef* ref = nullptr;   // its instance in FROM; nullptr without FROM
    TableRefPtr added;               // keeps the instance added when FROM does not name the target
    QString alias;                   // how the statement names it
    QString sql;                     // main."t" or temp."#t"
    bool simple = true;              // no FROM, or a FROM of the target alone
};

// Binds the target and fills `scope` (and `from`, the printed FROM) with
// the tables the statement sees.
Target bindTarget(const Stmt& st, Emitter& em, Scope& scope, QString* from)
{
    Target t;
    t.ref = st.from.empty() ? nullptr : findTarget(st.from, st.table, st.tablePos);
    t.info = t.ref ? &em.table(t.ref->name, t.ref->tempdb, t.ref->pos) : &em.table(st.table, st.tempdb, st.tablePos);
    if (t.info->view)
        unsupported(QStringLiteral("%1 of a view").arg(st.kind == StmtKind::Update ? "UPDATE" : "DELETE"), st.tablePos);
    t.sql = (t.info->temp ? "temp." : "main.") + quoteIdent(t.info->sqlName);
    t.alias = t.info->name;
    if (st.from.empty()) {
        scope.tables.push_back(targetScope(*t.info, t.alias));
        return t;
    }
    if (t.ref) {
        *from = em.fromSql(st.from, scope, nullptr);
    } else {
        // the target is not in FROM: a plain cross product with it
        t.added = std::make_shared<TableRef>();
        t.added->kind = TableRef::Named;
        t.added->name = st.table;
        t.added->tempdb = st.tempdb;
        t.added->pos = st.tablePos;
        std::vector<TableRefPtr> all{t.added};
        all.insert(all.end(), st.from.begin(), st.from.end());
        *from = em.fromSql(all, scope, nullptr);
        t.ref = t.added.get();
    }
    t.alias = t.ref->alias.isEmpty() ? t.info->name : t.ref->alias;
    t.simple = st.from.size() == 1 && st.from[0]->kind == TableRef::Named && st.from[0].get() == t.ref;
    return t;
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
        if (r.get() == target) return nullptr;
        if (r->kind != TableRef::Join || !containsRef(*r, target)) return r;
        TableRefPtr l = strip(r->left), rr = strip(r->right);
        if (l && rr) {
            auto j = std::make_shared<TableRef>(*r);
            j->left = l; j->right = rr;
            return j;
        }
        if (r->join != JoinType::Inner && r->join != JoinType::Cross)
            shape.outerJoin = true;
        return l ? l : rr;
    };
    std::function<void(const TableRef&)> collect = [&](const TableRef& r) {
        if (r.kind != TableRef::Join || !containsRef(r, target)) return;
        // a join whose side holds the target itself, not inside a nested join
        const bool direct = !(r.left->kind == TableRef::Join && containsRef(*r.left, target))
            && !(r.right->kind == TableRef::Join && containsRef(*r.right, target));
        if ((r.join == JoinType::Inner || r.join == JoinType::Cross) && r.on && direct)
            shape.onConditions.push_back(r.on);
        collect(*r.left);
        collect(*r.right);
    };
    for (const auto& r : from) collect(*r);
    for (const auto& r : from)
        if (TableRefPtr s = strip(r)) shape.rest.push_back(s);
    return shape;
}

void checkAssignments(const Stmt& st, const TableInfo& t)
{
    for (const auto& a : st.sets) {
        const int ci = t.findColumn(a.column);
        if (ci < 0)
            fail(QStringLiteral("Invalid column name '%1'").arg(a.column), a.pos);
        if (t.columns[ci].identity)
            fail(QStringLiteral("Cannot update identity column '%1'").arg(t.columns[ci].name), a.pos);
    }
}

// UPDATE … FROM with other tables: the target first (named by its alias),
// then the rest of the FROM; inner-join conditions join the WHERE.
Plan joinedUpdate(const Stmt& st, const Catalog& cat, const VarTypes& vars, const Target& target, const JoinShape& shape)
{
    Plan p;
    Emitter em(cat, vars);
    Scope scope;
    scope.tables.push_back(targetScope(*target.info, target.alias));
    em.prepareFrom(shape.rest, scope, nullptr);
    const QString sets = setList(assignments(st, *target.info, em, scope));
    QStringList fromParts;
    for (const auto& r : shape.rest) fromParts << em.tableSql(*r);
    QStringList conds;
    for (const auto& c : shape.onConditions) conds << em.expr(*c, scope).sql;
    if (st.where) conds << em.expr(*st.where, scope).sql;
    QString sql = QStringLiteral("UPDATE %1 AS %2 SET %3").arg(target.sql, quoteIdent(target.alias), sets);
    if (!fromParts.isEmpty()) sql += " FROM " + fromParts.join(", ");
    if (!conds.isEmpty()) sql += " WHERE " + conds.join(" AND ");
    addStep(p, StepKind::Change, sql, em.binds);
    return p;
}

// UPDATE whose FROM names only the target (or that has none).
Plan plainUpdate(const Stmt& st, const Catalog& cat, const VarTypes& vars, const Target& target, const Scope& scope)
{
    Plan p;
    Emitter em(cat, vars);
    const std::vector<Assigned> sets = assignments(st, *target.info, em, scope);
    const QString w = st.where ? em.expr(*st.where, scope).sql : QString();
    const QString targetSql = target.sql + (st.from.empty() ? QString() : " AS " + quoteIdent(target.alias));
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(targetSql, setList(sets));
    if (!skipsUnchangedRows(*target.info, st)) {
        if (!w.isEmpty()) sql += " WHERE " + w;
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

Plan updateOrDelete(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    Emitter em(cat, vars);
    Scope scope;
    QString from;
    const Target target = bindTarget(st, em, scope, &from);
    const QString where = st.where ? em.expr(*st.where, scope).sql : QString();
    if (st.kind == StmtKind::Delete) {
        Plan p;
        QString sql;
        if (target.simple) {
            sql = "DELETE FROM " + target.sql + (st.from.empty() ? QString() : " AS " + quoteIdent(target.alias));
            if (!where.isEmpty()) sql += " WHERE " + where;
        } else {
            sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT %2.rowid FROM %3%4)")
                      .arg(target.sql, quoteIdent(target.alias), from, where.isEmpty() ? QString() : " WHERE " + where);
        }
        addStep(p, StepKind::Change, sql, em.binds);
        return p;
    }
    // The passes above bound the names (and so report their errors first);
    // an UPDATE is printed below in the form its FROM calls for.
    checkAssignments(st, *target.info);
    if (target.simple)
        return plainUpdate(st, cat, vars, target, scope);
    const JoinShape shape = joinShape(st.from, target.ref);
    if (shape.outerJoin)
        return outerJoinUpdate(st, cat, vars, *target.info, target.alias, target.sql);
    return joinedUpdate(st, cat, vars, target, shape);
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
            if (!t.columns[i].identity) cols.push_back(static_cast<int>(i));
    } else {
        for (const auto& c : st.columns) {
            const int i = t.findColumn(c);
            if (i < 0)
                fail(QStringLiteral("Invalid column name '%1'").arg(c), st.tablePos);
            for (int j : cols)
                if (j == i) fail(QStringLiteral("The column name '%1' is specified more than once in the INSERT").arg(c), st.tablePos);
            cols.push_back(i);
        }
    }
    QStringList names;
    for (int i : cols) names << quoteIdent(t.columns[i].name);
    QString sql = "INSERT INTO " + qualifiedName(t);
    if (st.values.empty() && !st.select) {
        sql += " DEFAULT VALUES";
        addStep(p, StepKind::Change, sql);
        return p;
    }
    sql += " (" + names.join(", ") + ")";
    if (!st.values.empty()) {
        QStringList rows;
        Scope empty;
        for (const auto& row : st.values) {
            if (row.size() != cols.size())
                fail(QStringLiteral("There are %1 columns in the INSERT statement than values specified in the VALUES clause.")
                         .arg(row.size() < cols.size() ? "more" : "fewer"), st.pos);
            QStringList vs;
            for (size_t k = 0; k < row.size(); ++k) {
                const ColumnInfo& c = t.columns[cols[k]];
                if (row[k]->kind == ExprKind::Column && row[k]->qualifier.isEmpty() && row[k]->text.compare("default", Qt::CaseInsensitive) == 0)
                    unsupported(QStringLiteral("DEFAULT in VALUES"), row[k]->pos);
                Out v = em.expr(*row[k], empty);
                if (v.type.kind == TypeKind::Null && c.notNull)
                    fail(QStringLiteral("Cannot insert the value NULL into column '%1', table '%2'; column does not allow nulls. INSERT fails.").arg(c.name, t.name), row[k]->pos);
                vs << em.store(v, row[k].get(), c.type);
            }
            rows << "(" + vs.join(", ") + ")";
        }
        sql += " VALUES " + rows.join(", ");
        addStep(p, StepKind::Change, sql, em.binds);
        return p;
    }
    std::vector<OutColumn> outCols;
    const QString sel = em.select(*st.select, nullptr, &outCols);
    if (outCols.size() != cols.size())
        fail(QStringLiteral("The select list for the INSERT statement contains %1 items than the insert list.")
                 .arg(outCols.size() < cols.size() ? "fewer" : "more"), st.pos);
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
        for (size_t k = 0; k < cols.size(); ++k) aliases << quoteIdent(QStringLiteral("__s%1").arg(k));
        sql = "WITH __src(" + aliases.join(", ") + ") AS (" + sel + ") INSERT INTO " + qualifiedName(t) + " (" + names.join(", ")
            + ") SELECT " + conv.join(", ") + " FROM __src";
    } else {
        sql += " " + sel;
    }
    addStep(p, StepKind::Change, sql, em.binds);
    return p;
}

} // namespace

Plan translateStatement(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    switch (st.kind) {
    case StmtKind::Select: {
        Plan p;
        Emitter em(cat, vars);
        std::vector<OutColumn> cols;
        const Select& s = *st.select;
        if (!s.assignVars.isEmpty() && (!s.into.isEmpty() || !s.unions.empty()))
            unsupported(QStringLiteral("SELECT @variable = … with INTO or UNION"), s.pos);
        if (s.into.isEmpty()) {
            Step step;
            step.sql = em.select(s, nullptr, &cols, true);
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
        QString sel = em.select(copy, nullptr, &cols, true);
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
                fail(QStringLiteral("An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name."), s.intoPos);
            if (t.findColumn(c.name) >= 0)
                fail(QStringLiteral("Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.").arg(c.name, t.name), s.intoPos);
            ColumnInfo ci;
            ci.name = c.name;
            ci.type = c.type;
            if (isUnknown(ci.type)) ci.type = SqlType::of(TypeKind::Int);
            if (keepIdentity && c.identity) {
                ci.identity = true;
                ci.notNull = true;
            }
            t.columns.push_back(ci);
        }
        createTableSteps(p, t);
        QStringList names;
        for (const auto& c : t.columns) names << quoteIdent(c.name);
        QStringList conv;
        bool needs = false;
        for (size_t k = 0; k < t.columns.size(); ++k) {
            const SqlType& ty = t.columns[k].type;
            const QString n = quoteIdent(t.columns[k].name);
            if (ty.isDecimal()) { conv << QStringLiteral("tsql_dec(%1, %2)").arg(n).arg(ty.scale); needs = true; }
            else conv << n;
        }
        QString ins = needs
            ? QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM (%4)").arg(qualifiedName(t), names.join(", "), conv.join(", "), sel)
            : QStringLiteral("INSERT INTO %1 (%2) %3").arg(qualifiedName(t), names.join(", "), sel);
        addStep(p, StepKind::Change, ins, em.binds);
        return p;
    }
    case StmtKind::Insert: return insert(st, cat, vars);
    case StmtKind::Update:
    case StmtKind::Delete: return updateOrDelete(st, cat, vars);
    case StmtKind::CreateTable: {
        Plan p;
        Emitter em(cat, vars);
        if (cat.find(st.table, st.tempdb))
            fail(QStringLiteral("There is already an object named '%1' in the database.").arg(st.table), st.tablePos);
        if (st.table.startsWith("__tsql", Qt::CaseInsensitive) || st.table.startsWith("sqlite_", Qt::CaseInsensitive))
            fail(QStringLiteral("The name '%1' is reserved").arg(st.table), st.tablePos);
        TableInfo t = tableFromDefs(st.table, st.columnDefs, st.columns, em, st.tablePos);
        createTableSteps(p, t);
        return p;
    }
    case StmtKind::CreateIndex: {
        Plan p;
        Emitter em(cat, vars);
        const TableInfo& t = em.table(st.table, st.tempdb, st.tablePos);
        QStringList cols;
        for (const auto& c : st.columns) {
            const int i = t.findColumn(c);
            if (i < 0) fail(QStringLiteral("Column name '%1' does not exist in the target table or view.").arg(c), st.tablePos);
            cols << quoteIdent(t.columns[i].name);
        }
        addStep(p, StepKind::Schema, QStringLiteral("CREATE %1INDEX %2%3 ON %4 (%5)")
                       .arg(st.unique ? "UNIQUE " : "", t.temp ? "temp." : "main.", quoteIdent(t.name + "." + st.name),
                            quoteIdent(t.name), cols.join(", ")));
        return p;
    }
    case StmtKind::CreateView: {
        Plan p;
        Emitter em(cat, vars);
        if (cat.find(st.table))
            fail(QStringLiteral("There is already an object named '%1' in the database.").arg(st.table), st.tablePos);
        std::vector<OutColumn> cols;
        QString sel = em.select(*st.select, nullptr, &cols);
        if (!em.binds.empty())
            fail(QStringLiteral("Parameters are not allowed in a view"), st.pos);
        TableInfo t;
        t.name = st.table;
        t.view = true;
        if (!st.columns.isEmpty() && st.columns.size() != static_cast<int>(cols.size()))
            fail(QStringLiteral("View '%1' has more or fewer column names than its select list").arg(st.table), st.pos);
        QStringList names;
        for (size_t i = 0; i < cols.size(); ++i) {
            ColumnInfo c;
            c.name = st.columns.isEmpty() ? cols[i].name : st.columns[static_cast<int>(i)];
            if (c.name.isEmpty())
                fail(QStringLiteral("Create View failed because no column name was specified for column %1.").arg(i + 1), st.pos);
            c.type = cols[i].type;
            t.columns.push_back(c);
            names << quoteIdent(c.name);
        }
        addStep(p, StepKind::Schema, QStringLiteral("CREATE VIEW main.%1 (%2) AS %3").arg(quoteIdent(t.name), names.join(", "), sel));
        catalogInsert(p, t);
        p.changesCatalog = true;
        return p;
    }
    case StmtKind::DropTable:
    case StmtKind::DropView: {
        Plan p;
        const TableInfo* t = cat.find(st.table, st.tempdb);
        const bool view = st.kind == StmtKind::DropView;
        if (!t || t->view != view || t->sqlName.startsWith("__tsql")) {
            if (st.ifExists) return p;
            fail(QStringLiteral("Cannot drop the %1 '%2', because it does not exist or you do not have permission.")
                     .arg(view ? "view" : "table", st.table), st.tablePos);
        }
        addStep(p, StepKind::Schema, QStringLiteral("DROP %1 %2").arg(view ? "VIEW" : "TABLE", qualifiedName(*t)));
        catalogDelete(p, *t);
        p.changesCatalog = true;
        return p;
    }
    case StmtKind::DropIndex: {
        Plan p;
        Emitter em(cat, vars);
        const TableInfo& t = em.table(st.table, st.tempdb, st.tablePos);
        addStep(p, StepKind::Schema, QStringLiteral("DROP INDEX %1%2").arg(t.temp ? "temp." : "main.", quoteIdent(t.name + "." + st.name)));
        return p;
    }
    case StmtKind::Truncate: {
        Plan p;
        Emitter em(cat, vars);
        const TableInfo& t = em.table(st.table, st.tempdb, st.tablePos);
        if (t.view) fail(QStringLiteral("Cannot truncate a view"), st.tablePos);
        addStep(p, StepKind::Write, "DELETE FROM " + qualifiedName(t));
        if (t.identityColumn() >= 0)
            addStep(p, StepKind::Write, QStringLiteral("DELETE FROM %1.sqlite_sequence WHERE name = %2").arg(t.temp ? "temp" : "main", quoteText(t.name)));
        return p;
    }
    case StmtKind::AlterAdd: {
        Plan p;
        Emitter em(cat, vars);
        const TableInfo& t = em.table(st.table, st.tempdb, st.tablePos);
        if (t.view) fail(QStringLiteral("Cannot alter a view"), st.tablePos);
        TableInfo nt = t;
        bool rebuild = false;
        for (const auto& d : st.columnDefs) {
            if (nt.findColumn(d.name) >= 0)
                fail(QStringLiteral("Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.").arg(d.name, t.name), d.pos);
            TableInfo one = tableFromDefs(t.name, {d}, {}, em, d.pos);
            ColumnInfo c = one.columns[0];
            if (d.primaryKey) unsupported(QStringLiteral("ALTER TABLE ADD … PRIMARY KEY"), d.pos);
            if (c.identity && nt.identityColumn() >= 0)
                fail(QStringLiteral("Multiple identity columns specified for table '%1'").arg(t.name), d.pos);
            if (c.notNull && c.defaultSql.isEmpty() && !c.identity)
                fail(QStringLiteral("ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, or the column being added is an identity column."), d.pos);
            if (c.identity || !isConstantDefault(em, d))
                rebuild = true;
            nt.columns.push_back(c);
        }
        if (!rebuild) {
            for (size_t i = t.columns.size(); i < nt.columns.size(); ++i)
                addStep(p, StepKind::Schema, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(qualifiedName(t), columnDeclSql(nt.columns[i], false)));
            catalogDelete(p, t);
            catalogInsert(p, nt);
            p.changesCatalog = true;
            return p;
        }
        QStringList copy;
        for (size_t i = 0; i < nt.columns.size(); ++i)
            copy << (i < t.columns.size() ? quoteIdent(nt.columns[i].name) : QString());
        rebuildSteps(p, t, nt, copy);
        return p;
    }
    case StmtKind::AlterColumn: {
        Plan p;
        Emitter em(cat, vars);
        const TableInfo& t = em.table(st.table, st.tempdb, st.tablePos);
        const ColumnDef& d = st.columnDefs[0];
        const int ci = t.findColumn(d.name);
        if (ci < 0) fail(QStringLiteral("Invalid column name '%1'").arg(d.name), d.pos);
        TableInfo nt = t;
        ColumnInfo& c = nt.columns[ci];
        c.type = d.type;
        c.notNull = d.notNull || t.primaryKey.contains(c.name, Qt::CaseInsensitive);
        if (c.identity) unsupported(QStringLiteral("ALTER COLUMN of an identity column"), d.pos);
        QStringList copy;
        for (size_t i = 0; i < nt.columns.size(); ++i) {
            Out v;
            v.sql = quoteIdent(t.columns[i].name);
            v.type = t.columns[i].type;
            copy << (static_cast<int>(i) == ci ? em.store(v, nullptr, c.type) : v.sql);
        }
        if (c.type.isText() && c.type.size > 0 && !(t.columns[ci].type.isText() && t.columns[ci].type.size > 0 && t.columns[ci].type.size <= c.type.size))
            copy[ci] = QStringLiteral("tsql_fit(%1, %2)").arg(copy[ci]).arg(c.type.size);
        rebuildSteps(p, t, nt, copy);
        return p;
    }
    case StmtKind::AlterDrop: {
        Plan p;
        Emitter em(cat, vars);
        const TableInfo& t = em.table(st.table, st.tempdb, st.tablePos);
        TableInfo nt = t;
        for (const auto& n : st.columns) {
            const int ci = nt.findColumn(n);
            if (ci < 0) fail(QStringLiteral("ALTER TABLE DROP COLUMN failed because column '%1' does not exist in table '%2'.").arg(n, t.name), st.pos);
            if (nt.primaryKey.contains(nt.columns[ci].name, Qt::CaseInsensitive))
                fail(QStringLiteral("The column '%1' is part of the primary key").arg(n), st.pos);
            nt.columns.erase(nt.columns.begin() + ci);
        }
        QStringList copy;
        for (const auto& c : nt.columns) copy << quoteIdent(c.name);
        rebuildSteps(p, t, nt, copy);
        return p;
    }
    default:
        unsupported(QStringLiteral("statement"), st.pos);
    }
}

Step translateScalar(const Expr& e, const Catalog& cat, const VarTypes& vars, SqlType* type)
{
    Emitter em(cat, vars);
    Scope empty;
    Out o = em.expr(e, empty);
    if (type) *type = o.type;
    Step s;
    s.sql = "SELECT " + o.sql;
    s.binds = em.binds;
    s.kind = StepKind::Query;
    s.columns.push_back({QString(), o.type, QString(), QString(), false});
    return s;
}

Step translateCondition(const Expr& cond, const Catalog& cat, const VarTypes& vars)
{
    Emitter em(cat, vars);
    Scope empty;
    Out o = em.expr(cond, empty);
    Step s;
    s.sql = "SELECT CASE WHEN " + o.sql + " THEN 1 ELSE 0 END";
    s.binds = em.binds;
    s.kind = StepKind::Query;
    return s;
}

} // namespace canteen::tsql
