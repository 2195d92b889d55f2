#include "platform/tsql/rewrites.h"

namespace canteen::tsql::detail {

void Rewriter::rewriteQuery(const Select& s)
{
    SelectNote& n = a_.selects.at(&s);
    rewriteSimple(s);
    for (const auto& part : s.unions)
        rewriteSimple(*part.select);
    for (size_t k = 0; k < s.orderBy.size(); ++k)
        if (n.order[k] == 0)
            rewriteExpr(*s.orderBy[k].expr, n.grouped);
    if (s.top && s.unions.empty() && !s.rollup)
        rewriteExpr(*s.top, false);
}

// `grouped`: the expressions are evaluated per group (select list,
// HAVING, ORDER BY of a grouped query), where a grouping key may be
// LEN(c) itself.
void Rewriter::rewriteSimple(const Select& s)
{
    SelectNote& n = a_.selects.at(&s);
    for (const auto& r : s.from)
        rewriteTable(*r);
    if (s.where)
        rewriteExpr(*s.where, false);
    for (const auto& g : s.groupBy)
        rewriteExpr(*g, false);
    for (const Item& i : n.items)
        if (i.expr)
            rewriteExpr(*i.expr, n.grouped);
    if (s.having)
        rewriteExpr(*s.having, n.grouped);
    if (s.rollup)
        rollupLevels(s, n);
}

void Rewriter::rewriteTable(const TableRef& r)
{
    if (r.kind == TableRef::Derived)
        rewriteQuery(*r.select);
    if (r.kind != TableRef::Join)
        return;
    rewriteTable(*r.left);
    rewriteTable(*r.right);
    if (r.on)
        rewriteExpr(*r.on, false);
}

void Rewriter::rewriteExpr(const Expr& e, bool grouped)
{
    if (e.kind == ExprKind::Binary && chainClass(e.text) != 0) {
        const std::vector<const Expr*> spine = spineOf(e);
        rewriteExpr(*spine.back()->args[0], grouped);
        for (const Expr* n : spine)
            rewriteExpr(*n->args[1], grouped);
        return;
    }
    if (!grouped && e.kind == ExprKind::Binary && (e.text == "=" || e.text == "<>" || e.text == ">" || e.text == "<")) {
        if (ExprPtr r = lenComparison(e)) {
            a_.notes.at(&e).rewritten = std::move(r);
            return;
        }
    }
    for (const auto& a : e.args)
        rewriteExpr(*a, grouped);
    if (e.select)
        rewriteQuery(*e.select);
}

bool Rewriter::isLenOfColumn(const Expr* n)
{
    return n->kind == ExprKind::Func && n->text == QLatin1String("len") && n->args.size() == 1 && !n->star &&
           n->args[0]->kind == ExprKind::Column;
}

// A node the rewrites make, with its notes.
ExprPtr Rewriter::made(ExprKind kind, const QString& text, std::vector<ExprPtr> args, Pos pos, const SqlType& type)
{
    auto e = std::make_shared<Expr>();
    e->kind = kind;
    e->text = text;
    e->args = std::move(args);
    e->pos = pos;
    a_.notes[e.get()].type = type;
    return e;
}

// Comparisons of LEN of text columns with 0 written so that an index on
// the column serves them: LEN(c) = 0 is c = '' (the collation ignores
// trailing blanks as LEN does, and a NULL c gives NULL in both forms);
// LEN(a) * LEN(b) = 0 is a = '' OR b = '' when neither can be NULL.
// nullptr when the comparison has none of these forms.
ExprPtr Rewriter::lenComparison(const Expr& e)
{
    QString op = e.text;
    const Expr* x = e.args[0].get();
    const Expr* y = e.args[1].get();
    if (isZero(x) && !isZero(y)) {
        std::swap(x, y);
        if (op == "<")
            op = ">";
        else if (op != "=" && op != "<>")
            return nullptr;
    }
    if (!isZero(y) || (op != "=" && op != "<>" && op != ">"))
        return nullptr;
    const bool empty = op == "="; // LEN(..) <> 0 and LEN(..) > 0: not empty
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
    if (x->kind == ExprKind::Binary && x->text == QLatin1String("*") && isLenOfColumn(x->args[0].get()) &&
        isLenOfColumn(x->args[1].get())) {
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
void Rewriter::rollupLevels(const Select& s, SelectNote& n)
{
    const size_t count = s.groupBy.size();
    n.levels.clear();
    for (size_t k = count + 1; k-- > 0;) {
        std::vector<const Expr*> rolled;
        for (size_t j = k; j < count; ++j)
            if (s.groupBy[j]->kind != ExprKind::Column)
                rolled.push_back(s.groupBy[j].get());
        SelectNote::Level lvl;
        lvl.kept = k;
        lvl.items = n.items;
        for (Item& i : lvl.items)
            if (i.expr)
                i.expr = nullOut(i.expr, rolled);
        if (s.having)
            lvl.having = nullOut(s.having, rolled);
        n.levels.push_back(std::move(lvl));
    }
}

// `e` with the given grouping expressions replaced by NULL (itself when
// it has none of them outside an aggregate); copies are typed anew.
ExprPtr Rewriter::nullOut(const ExprPtr& e, const std::vector<const Expr*>& rolled, int depth)
{
    // a recursion: a chain of thousands of terms in a ROLLUP query is refused
    if (depth > 2000)
        fail(QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or break it up "
                            "into smaller queries. The limit is 2000 levels of nested expressions in a ROLLUP query."),
             e->pos);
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
    Note& cn = a_.notes[c.get()];
    cn = note(*e);
    cn.rewritten.reset();
    types_.typeExpr(*c);
    return c;
}

} // namespace canteen::tsql::detail
