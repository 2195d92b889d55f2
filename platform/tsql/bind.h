#pragma once

#include "platform/tsql/analysis.h"

namespace canteen::tsql::detail {

// Pass 1: every name against the catalog and the scopes of the query
// (tables, columns, variables, functions, ORDER BY positions); a SELECT's
// result columns get their names and base columns.
class Binder : Pass {
public:
    explicit Binder(Analysis& a) : Pass(a) {}

    void bindExpr(const Expr& e, const Scope& scope);
    // A SELECT chain; its result columns have their names.
    SelectNote& bindQuery(const Select& s, const Scope* outer, bool topLevel = false);
    // The tables of a FROM into `scope`, then their ON conditions.
    void bindFrom(const std::vector<TableRefPtr>& from, Scope& scope, const Scope* outer);
    // An UPDATE's SET list: each column a column of `t` it may change, then
    // the values.
    void bindAssignments(const std::vector<Assignment>& sets, const TableInfo& t, const Scope& scope);

private:
    // The grouped query whose select list, HAVING and ORDER BY may name
    // only grouped columns (outside aggregates).
    struct GroupContext {
        const std::vector<ExprPtr>* keys = nullptr;
        const Scope* scope = nullptr;
        int covered = 0;
        QString clause;
    };

    const ScopeColumn* resolve(const Scope& scope, const Expr& e, QString* sqlAlias, const Scope** where = nullptr);
    void bindChain(const Expr& e, const Scope& scope);
    void bindFunction(const Expr& e, Note& n, const Scope& scope);
    SelectNote& bindSimple(const Select& s, const Scope* outer);
    std::vector<Item> bindItems(const Select& s, const Scope& scope);
    void bindOrder(const Select& s, SelectNote& n, bool chain);
    static void refuseOrderWithoutTop(const Select& s);
    void addTable(const TableRef& r, Scope& scope, const Scope* outer, bool nullable = false);
    void bindOn(const TableRef& r, const Scope& scope);

    GroupContext group_; // the grouped query whose names are checked
    int aggDepth_ = 0;   // inside this many aggregate calls
};

} // namespace canteen::tsql::detail
