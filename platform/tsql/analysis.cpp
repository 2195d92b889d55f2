#include "platform/tsql/analysis.h"

namespace canteen::tsql::detail {

[[noreturn]] void fail(const QString& message, Pos pos)
{
    throw TranslateError(message, pos);
}
[[noreturn]] void unsupported(const QString& what, Pos pos)
{
    throw TranslateError(QStringLiteral("unsupported construct %1").arg(what), pos);
}

const TableInfo& findTable(const Catalog& catalog, const QString& name, bool tempdb, Pos pos)
{
    const TableInfo* t = catalog.find(name, tempdb);
    if (!t && name.startsWith(QLatin1String("#@")))
        fail(QStringLiteral("Must declare the table variable \"%1\".").arg(name.mid(1)), pos);
    if (!t)
        fail(QStringLiteral("Invalid object name '%1'").arg(name), pos);
    return *t;
}

bool isIdentity(const Expr& e)
{
    return e.text.compare(QLatin1String("@@identity"), Qt::CaseInsensitive) == 0;
}

bool isAggregateCall(const Expr& e)
{
    if (e.kind != ExprKind::Func)
        return false;
    const FunctionInfo* fn = findFunction(e.text);
    return fn && fn->aggregate;
}

bool hasAggregate(const Expr& e)
{
    return anyNode(e, isAggregateCall);
}

bool sameNode(const Expr& a, const Expr& b)
{
    if (a.kind != b.kind || a.text.compare(b.text, Qt::CaseInsensitive) != 0 || a.args.size() != b.args.size() ||
        a.negated != b.negated || a.style != b.style || a.castType.kind != b.castType.kind ||
        a.castType.size != b.castType.size || a.select || b.select)
        return false;
    return !(a.kind == ExprKind::Column && a.qualifier.compare(b.qualifier, Qt::CaseInsensitive) != 0 && !a.qualifier.isEmpty() &&
             !b.qualifier.isEmpty());
}

bool sameExpr(const Expr& a, const Expr& b)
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

int chainClass(const QString& op)
{
    if (op == QLatin1String("and"))
        return 1;
    if (op == QLatin1String("or"))
        return 2;
    if (op == QLatin1String("+") || op == QLatin1String("-"))
        return 3;
    if (op == QLatin1String("*") || op == QLatin1String("/") || op == QLatin1String("%"))
        return 4;
    return 0;
}

std::vector<const Expr*> spineOf(const Expr& e)
{
    std::vector<const Expr*> spine;
    const int cls = chainClass(e.text);
    for (const Expr* n = &e; n->kind == ExprKind::Binary && chainClass(n->text) == cls; n = n->args[0].get())
        spine.push_back(n);
    return spine;
}

bool printsArgument(const FunctionInfo& fn, size_t i)
{
    for (const char* c = fn.form; *c; ++c)
        if (c[0] == '%' && (c[1] == '*' || (c[1] >= '1' && c[1] <= '9' && size_t(c[1] - '1') == i)))
            return true;
    return false;
}

// The types the operands of arithmetic take: a text operand converts
// to the other's type (to float when that is text or unknown too).
void numericOperands(const SqlType& a, const SqlType& b, SqlType* ta, SqlType* tb)
{
    *ta = isText(a) ? (isText(b) || isUnknown(b) ? SqlType::of(TypeKind::Float) : b) : a;
    *tb = isText(b) ? (isUnknown(*ta) ? SqlType::of(TypeKind::Float) : *ta) : b;
}

} // namespace canteen::tsql::detail
