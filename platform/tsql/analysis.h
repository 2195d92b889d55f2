#pragma once

// What the passes of the translator learn of a statement, kept beside the
// parser's tree (which stays as it is): the scopes of its queries, and a
// note per expression node and per SELECT. The binder fills the scopes and
// what names refer to, the type pass every node's type, the rewrites the
// forms printed otherwise; the printer only reads them.

#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/tsql/ast.h"
#include "platform/tsql/functions.h"
#include "platform/tsql/translator.h"

namespace canteen::tsql::detail {

[[noreturn]] void fail(const QString& message, Pos pos);
[[noreturn]] void unsupported(const QString& what, Pos pos);

struct ScopeColumn {
    ScopeColumn(QString n, SqlType t, QString table, QString column, bool ident, bool nn = false)
        : name(std::move(n)), type(t), baseTable(std::move(table)), baseColumn(std::move(column)), identity(ident), notNull(nn)
    {}
    QString name;
    SqlType type;
    QString baseTable, baseColumn;
    bool identity = false;
    bool notNull = false; // never NULL here: a NOT NULL column of a table no outer join pads
    QString sqlName;      // when the emitted SQL names it otherwise
};

struct ScopeTable {
    QString alias;     // how the statement names it (alias or table name)
    QString tableName; // base table name, empty for derived tables
    QString sqlAlias;  // how the emitted SQL names it
    std::vector<ScopeColumn> columns;
    const Select* derived = nullptr; // a derived table: its query (the types pass types its columns)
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

// What the passes learn of an expression node.
struct Note {
    SqlType type;                           // types
    const ScopeColumn* column = nullptr;    // bind: what a Column names
    QString sqlAlias;                       //   and how the SQL names its table
    bool inAggregate = false;               // bind: a Column inside an aggregate's argument
    const FunctionInfo* function = nullptr; // bind: what a Func calls
    SqlType queryType;                      // types: InSelect: the type of the query's column
    ExprPtr rewritten;                      // rewrites: printed in this node's place
};

// A column of a select list.
struct Item {
    ExprPtr expr; // nullptr for the columns of a *
    QString name;
    const ScopeTable* starTable = nullptr;   // a * column: its table
    const ScopeColumn* starColumn = nullptr; //   and column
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

inline bool isText(const SqlType& t)
{
    return t.kind == TypeKind::Text;
}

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

inline bool isUnknown(const SqlType& t)
{
    return t.kind == TypeKind::Unknown || t.kind == TypeKind::Null;
}

// ---- the tree's shapes the passes share ----

bool isIdentity(const Expr& e); // @@IDENTITY
bool isAggregateCall(const Expr& e);
bool hasAggregate(const Expr& e); // outside its subqueries
// The same expression, node by node (a column's table aside when one
// side leaves it out).
bool sameNode(const Expr& a, const Expr& b);
bool sameExpr(const Expr& a, const Expr& b);

// Operators that chain at one precedence level: a chain (a + b - c,
// a AND b AND c) is a deep tree on its left, walked by the passes in a
// loop, not a recursion.
int chainClass(const QString& op);

// The chain `e` heads: it and the nodes of its class down its left side.
std::vector<const Expr*> spineOf(const Expr& e);

// Whether the form prints argument i (%* prints them all; forms name
// arguments by one digit).
bool printsArgument(const FunctionInfo& fn, size_t i);

// The types the operands of arithmetic take: a text operand converts
// to the other's type (to float when that is text or unknown too).
void numericOperands(const SqlType& a, const SqlType& b, SqlType* ta, SqlType* tb);

// ORDER BY names a select-list column by position, by name (alias first)
// or by the same expression; anything else is an expression over the
// query's tables, which a UNION or a ROLLUP does not allow.
// An ORDER BY item of a ROLLUP query that names grouping key j is noted
// as kRollupKey - j (a select-list position is above 0, an expression 0).

inline constexpr int kRollupKey = -1000000;

// A table or view of the catalog; an unknown name is the statement's error.
const TableInfo& findTable(const Catalog& catalog, const QString& name, bool tempdb, Pos pos);

// The notes of one statement, and what they are read against.
struct Analysis {
    Analysis(const Catalog& c, const VarTypes& v) : catalog(c), vars(v) { notes.reserve(64); }

    const Catalog& catalog;
    const VarTypes& vars;
    std::unordered_map<const Expr*, Note> notes;
    std::unordered_map<const Select*, SelectNote> selects;

    const TableInfo& table(const QString& name, bool tempdb, Pos pos) const { return findTable(catalog, name, tempdb, pos); }
    const Note& note(const Expr& e) const { return notes.at(&e); }
    const SqlType& typeOf(const Expr& e) const { return notes.at(&e).type; }
    const SelectNote& selectNote(const Select& s) const { return selects.at(&s); }
};

// A pass over the notes of a statement.
class Pass {
protected:
    explicit Pass(Analysis& a) : a_(a) {}
    const Note& note(const Expr& e) const { return a_.note(e); }
    const SqlType& typeOf(const Expr& e) const { return a_.typeOf(e); }
    const SelectNote& selectNote(const Select& s) const { return a_.selectNote(s); }
    const TableInfo& table(const QString& name, bool tempdb, Pos pos) const { return a_.table(name, tempdb, pos); }

    Analysis& a_;
};

} // namespace canteen::tsql::detail
