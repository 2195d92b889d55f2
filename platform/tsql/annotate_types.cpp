/*
 * Gives the expressions of a bound query their SQL Server types and stores each in the node's
 * note, where later passes read it. Typing runs bottom up: typeExpr types the operands, then
 * derives the node's own type from theirs, while typeQuery does the same for a SELECT with its
 * derived tables and UNION parts. The binder has to run first, since notes are looked up with
 * at(), which throws for a node that has none. For the same reason the walk must skip what the
 * binder left unbound, such as a function argument that is not printed.
 */
#include "platform/tsql/annotate_types.h"

#include <QSet>

namespace canteen::tsql::detail {

// The spelling decides: an exponent makes a float, a point a decimal, and otherwise the size of
// the value picks the type.
SqlType TypeAnnotator::numberType(const QString& t)
{
    if (t.contains('e') || t.contains('E'))
        return SqlType::of(TypeKind::Float);
    if (t.contains('.')) {
        const int dot = t.indexOf('.');
        int digitsBefore = 0;
        for (int i = 0; i < dot; ++i)
            if (t[i].isDigit())
                ++digitsBefore;
        // 1.50 has one digit before the point and two after it, so it becomes decimal(3,2); .5 has
        // none before it and becomes decimal(1,1).
        const int scale = t.size() - dot - 1;
        return SqlType::decimal(std::max(1, digitsBefore + scale), scale);
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // toLongLong fails beyond 64 bits, and such a constant becomes a decimal instead of an error.
    // 3000000000 still fits 64 bits but not 32, so it ends up as bigint below.
    if (!ok)
        return SqlType::decimal(38, 0);
    return SqlType::of((v > 2147483647LL || v < -2147483648LL) ? TypeKind::BigInt : TypeKind::Int);
}

// The type two values of a result (CASE branches, COALESCE arguments,
// UNION columns) share (commonType: decimals widen to hold both); NULLs
// take the other.
SqlType TypeAnnotator::common(const SqlType& a, const SqlType& b)
{
    return isUnknown(a) ? b : (isUnknown(b) ? a : commonType(a, b));
}

// Types `e` and everything below it that the binder bound.
const SqlType& TypeAnnotator::typeExpr(const Expr& e)
{
    Note& n = a_.notes.at(&e);
    const auto args = [&] {
        for (const auto& a : e.args)
            typeExpr(*a);
    };
    switch (e.kind) {
    case ExprKind::Number: n.type = numberType(e.text); break;
    case ExprKind::String:
        // An empty constant counts as one character, because a size of 0 stands for max.
        n.type = SqlType::text(std::max(1, static_cast<int>(e.text.size())));
        n.type.unicode = e.unicode;
        if (n.type.size > n.type.page())
            n.type.size = 0; // a longer constant is max
        break;
    case ExprKind::Null: n.type = SqlType::of(TypeKind::Null); break;
    case ExprKind::Variable: n.type = isIdentity(e) ? SqlType::of(TypeKind::BigInt) : a_.vars.value(e.text); break;
    case ExprKind::Param: n.type = SqlType::of(TypeKind::Unknown); break;
    case ExprKind::Column: n.type = n.column->type; break;
    case ExprKind::Star: break; // refused by the binder
    case ExprKind::Collate: n.type = typeExpr(*e.args[0]); break;
    case ExprKind::Unary: {
        const SqlType& a = typeExpr(*e.args[0]);
        n.type = e.text == "not" ? SqlType::of(TypeKind::Bit) : a;
        break;
    }
    case ExprKind::Binary:
        // typeChain fills in the notes of all nodes of the chain, `e` included, so nothing is left
        // to store here.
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
        // The binder refused an IN query or scalar subquery that has not exactly one column, so
        // columns[0] exists. EXISTS may have several columns and does not read them.
        n.type = e.kind == ExprKind::Subquery ? q.columns[0].type : SqlType::of(TypeKind::Bit);
        if (e.kind == ExprKind::InSelect)
            n.queryType = q.columns[0].type;
        break;
    }
    case ExprKind::Case: {
        args();
        SqlType rt = SqlType::of(TypeKind::Null);
        // In CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'bc' ELSE 'd' END the arguments are x, 1, 'a', 2,
        // 'bc', 'd'. The pairs run from index 1 up to 5, so the loop reads the results at 2 and 4,
        // and the ELSE is taken from the back.
        const size_t first = e.hasOperand ? 1 : 0;
        const size_t pairsEnd = e.hasElse ? e.args.size() - 1 : e.args.size();
        for (size_t i = first; i + 1 < pairsEnd + 1 && i < pairsEnd; i += 2)
            rt = common(rt, typeOf(*e.args[i + 1]));
        if (e.hasElse)
            rt = common(rt, typeOf(*e.args.back()));
        n.type = rt;
        break;
    }
    case ExprKind::Cast:
        args();
        n.type = e.castType;
        break;
    case ExprKind::Func: n.type = functionType(e, *n.function); break;
    }
    return n.type;
}

const SqlType& TypeAnnotator::typeChain(const Expr& e)
{
    // For a + b - c the spine is the whole expression, then a + b. The leftmost operand a is typed
    // first, then b and the type of a + b, then c and the whole, so binaryType finds both operand
    // types noted at each step.
    const std::vector<const Expr*> spine = spineOf(e);
    typeExpr(*spine.back()->args[0]);
    for (size_t k = spine.size(); k-- > 0;) {
        typeExpr(*spine[k]->args[1]);
        a_.notes.at(spine[k]).type = binaryType(*spine[k]);
    }
    return typeOf(e);
}

// Arithmetic, concatenation and comparison, by SQL Server's rules.
SqlType TypeAnnotator::binaryType(const Expr& e) const
{
    const QString& op = e.text;
    static const QSet<QString> logical = {"and", "or", "=", "<>", "<", ">", "<=", ">="};
    if (logical.contains(op))
        return SqlType::of(TypeKind::Bit);
    const SqlType& a = typeOf(*e.args[0]);
    const SqlType& b = typeOf(*e.args[1]);
    // Concatenation needs a text on one side and a text or an unknown on the other. Text plus a
    // number falls through to arithmetic, where numericOperands converts the text.
    if (op == "+" && ((isText(a) && (isText(b) || isUnknown(b))) || (isText(b) && isUnknown(a)))) {
        SqlType t = dominant(isText(a) ? a : b, isText(b) ? b : a);
        // Lengths of 2 and 3 add up to 5, capped at the page size. If one side is max (0) or not a
        // text, the result is max.
        t.size = isText(a) && isText(b) && a.size && b.size ? std::min(a.size + b.size, t.page()) : 0;
        return t;
    }
    if (a.kind == TypeKind::DateTime || b.kind == TypeKind::DateTime)
        return SqlType::of(TypeKind::DateTime);
    SqlType ta, tb;
    numericOperands(a, b, &ta, &tb);
    SqlType rt;
    if (isUnknown(ta))
        rt = isUnknown(tb) ? SqlType::of(TypeKind::Unknown) : tb;
    else if (isUnknown(tb))
        rt = ta;
    else
        rt = dominant(ta, tb);
    if (rt.kind == TypeKind::Bit)
        rt = SqlType::of(TypeKind::Int);
    // A float on either side keeps the dominant type found above; precision and scale are worked
    // out for exact operands alone.
    if (rt.isDecimal() && ta.isExactNumeric() && tb.isExactNumeric())
        rt = rt.kind == TypeKind::Money ? decimalResult(op, ta, tb)
                                        : decimalResult(op, literalType(*e.args[0], ta), literalType(*e.args[1], tb));
    return rt;
}

// An integer constant in decimal arithmetic counts with as many digits
// as it has (3 as decimal(1,0)), an integer column or expression as int.
SqlType TypeAnnotator::literalType(const Expr& e, const SqlType& t)
{
    if (e.kind != ExprKind::Number || !t.isInteger())
        return t;
    int digits = 0;
    for (const QChar c : e.text)
        if (c.isDigit())
            ++digits;
    return SqlType::decimal(std::max(1, digits), 0);
}

SqlType TypeAnnotator::functionType(const Expr& e, const FunctionInfo& fn)
{
    const QString& f = e.text;
    // An aggregate without a form has just its first argument typed, and COUNT(*) has none to
    // type.
    if (fn.aggregate && !fn.form)
        return e.star ? SqlType::of(TypeKind::Int) : aggregateType(e, typeExpr(*e.args[0]));
    if (!fn.form) {
        for (const auto& a : e.args)
            typeExpr(*a);
        // ISNULL takes the type of its first argument, unlike COALESCE below, which finds one that
        // suits them all. With a bare NULL first, the second decides.
        if (f == "isnull")
            return isUnknown(typeOf(*e.args[0])) ? typeOf(*e.args[1]) : typeOf(*e.args[0]);
        if (f == "nullif")
            return typeOf(*e.args[0]);
        if (f == "isdate" || f == "grouping" || f == "datalength")
            return SqlType::of(TypeKind::Int);
        if (f == "scope_identity")
            return SqlType::of(TypeKind::BigInt);
        // coalesce
        SqlType t = SqlType::of(TypeKind::Null);
        for (const auto& a : e.args)
            t = common(t, typeOf(*a));
        return t;
    }
    // by the table: the arguments the form prints, as their kinds bring them in
    std::vector<SqlType> types;
    for (size_t i = 0; i < e.args.size(); ++i) {
        // This test has to agree with the one in Binder::bindFunction: an argument skipped there
        // has no note. The empty type keeps later arguments at their own index for fn.result.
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

SqlType TypeAnnotator::aggregateType(const Expr& e, const SqlType& a)
{
    const QString& f = e.text;
    if (f == "count" || f == "count_big")
        return SqlType::of(TypeKind::Int);
    if ((f == "sum" || f == "avg") && (isText(a) || a.kind == TypeKind::DateTime))
        fail(QStringLiteral("Operand data type %1 is invalid for %2 operator.").arg(a.toString(), f), e.pos);
    if (f == "sum") {
        if (a.isDecimal() && !e.distinct)
            return a.kind == TypeKind::Money ? a : SqlType::decimal(38, a.scale);
        if (isUnknown(a))
            return SqlType::of(TypeKind::Float);
        return a.isInteger() ? SqlType::of(a.kind == TypeKind::BigInt ? TypeKind::BigInt : TypeKind::Int) : a;
    }
    if (f == "avg") {
        if (a.isInteger())
            return SqlType::of(a.kind == TypeKind::BigInt ? TypeKind::BigInt : TypeKind::Int);
        if (a.kind == TypeKind::Money)
            return a;
        // The average of a decimal(10,2) is decimal(38,6), that of a decimal(10,8) is
        // decimal(38,8).
        return a.isDecimal() ? SqlType::decimal(38, std::max(6, a.scale)) : SqlType::of(TypeKind::Float);
    }
    return a;
}

// Types a SELECT chain and its result columns (a UNION's take the type
// of higher precedence of each column).
const SelectNote& TypeAnnotator::typeQuery(const Select& s)
{
    SelectNote& n = a_.selects.at(&s);
    // The item types must be in place before itemType reads them for the result columns.
    typeSimple(s);
    for (size_t i = 0; i < n.columns.size(); ++i)
        n.columns[i].type = itemType(n.items[i]);
    // The binder made sure that the parts have equally many items, so index i is valid in each of
    // them.
    for (const auto& part : s.unions) {
        const SelectNote& pn = typeSimple(*part.select);
        for (size_t i = 0; i < n.columns.size(); ++i)
            n.columns[i].type = common(n.columns[i].type, itemType(pn.items[i]));
    }
    // Only an item noted as 0 was bound as an expression of its own. A position is typed with the
    // select list, a ROLLUP key with the GROUP BY list.
    for (size_t k = 0; k < s.orderBy.size(); ++k)
        if (n.order[k] == 0)
            typeExpr(*s.orderBy[k].expr);
    // The same condition as in Binder::bindQuery, which leaves TOP unbound otherwise.
    if (s.top && s.unions.empty() && !s.rollup)
        typeExpr(*s.top);
    return n;
}

const SelectNote& TypeAnnotator::typeSimple(const Select& s)
{
    SelectNote& n = a_.selects.at(&s);
    // FROM goes first: a Column node copies the type of its scope column, and a derived table's
    // columns have no type until typeFrom sets it.
    typeFrom(s.from, *n.scope);
    if (s.where)
        typeExpr(*s.where);
    for (const auto& g : s.groupBy)
        typeExpr(*g);
    for (const Item& i : n.items)
        if (i.expr)
            typeExpr(*i.expr);
    if (s.having)
        typeExpr(*s.having);
    return n;
}

// The columns of derived tables take the types of their queries' columns.
void TypeAnnotator::typeFrom(const std::vector<TableRefPtr>& from, Scope& scope)
{
    for (ScopeTable& t : scope.tables) {
        if (!t.derived)
            continue;
        // The binder made one scope column per result column in the same order, so the two lists
        // pair up by index. Setting the type in place reaches the notes that already point at
        // these columns.
        const SelectNote& q = typeQuery(*t.derived);
        for (size_t i = 0; i < t.columns.size(); ++i)
            t.columns[i].type = q.columns[i].type;
    }
    for (const auto& r : from)
        typeOn(*r);
}

void TypeAnnotator::typeOn(const TableRef& r)
{
    // A derived table's own joins are not entered here, as typeQuery has typed them with its
    // query.
    if (r.kind != TableRef::Join)
        return;
    typeOn(*r.left);
    typeOn(*r.right);
    if (r.on)
        typeExpr(*r.on);
}

} // namespace canteen::tsql::detail
