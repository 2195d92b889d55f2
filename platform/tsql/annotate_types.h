#pragma once

#include "platform/tsql/analysis.h"

namespace canteen::tsql::detail {

// Pass 2: every node its SQL Server type, by data type precedence; a
// SELECT's result columns and the columns of derived tables theirs.
class TypeAnnotator : Pass {
public:
    explicit TypeAnnotator(Analysis& a) : Pass(a) {}

    // Types `e` and everything below it that the binder bound.
    const SqlType& typeExpr(const Expr& e);
    const SelectNote& typeQuery(const Select& s);
    void typeFrom(const std::vector<TableRefPtr>& from, Scope& scope);

private:
    static SqlType numberType(const QString& t);
    static SqlType common(const SqlType& a, const SqlType& b);
    const SqlType& typeChain(const Expr& e);
    SqlType binaryType(const Expr& e) const;
    static SqlType literalType(const Expr& e, const SqlType& t);
    SqlType functionType(const Expr& e, const FunctionInfo& fn);
    static SqlType aggregateType(const Expr& e, const SqlType& a);
    SqlType itemType(const Item& i) const { return i.expr ? typeOf(*i.expr) : i.starColumn->type; }
    const SelectNote& typeSimple(const Select& s);
    void typeOn(const TableRef& r);
};

} // namespace canteen::tsql::detail
