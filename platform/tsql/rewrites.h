#pragma once

#include "platform/tsql/analysis.h"
#include "platform/tsql/annotate_types.h"

namespace canteen::tsql::detail {

// Pass 3: forms printed otherwise, noted as the node printed in a node's
// place (LEN(c) = 0 as c = '') and, for GROUP BY … WITH ROLLUP, the levels
// of the grouping. The nodes it makes carry their types.
class Rewriter : Pass {
public:
    explicit Rewriter(Analysis& a) : Pass(a), types_(a) {}

    void rewriteQuery(const Select& s);
    void rewriteTable(const TableRef& r);
    // `grouped`: evaluated per group (see rewriteSimple).
    void rewriteExpr(const Expr& e, bool grouped);

private:
    void rewriteSimple(const Select& s);
    static bool isLenOfColumn(const Expr* n);
    static bool isZero(const Expr* n) { return n->kind == ExprKind::Number && n->text == QLatin1String("0"); }
    ExprPtr made(ExprKind kind, const QString& text, std::vector<ExprPtr> args, Pos pos, const SqlType& type);
    ExprPtr lenComparison(const Expr& e);
    void rollupLevels(const Select& s, SelectNote& n);
    ExprPtr nullOut(const ExprPtr& e, const std::vector<const Expr*>& rolled, int depth = 0);

    TypeAnnotator types_; // the copies nullOut makes are typed anew
};

} // namespace canteen::tsql::detail
