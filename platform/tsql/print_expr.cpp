#include "platform/tsql/print.h"

#include <QHash>
#include <QRegularExpression>

#include "platform/text/datetime_text.h"
#include "platform/text/fill.h"

namespace canteen::tsql::detail {

using text::normaliseDateTimeText;

// The significant digits of a number's text (a decimal constant's precision
// as far as holding it goes: leading zeros and trailing zeros of the
// places hold nothing).
static int significantDigits(const QString& t)
{
    QString digits = t;
    if (const qsizetype dot = digits.indexOf(QLatin1Char('.')); dot >= 0) {
        qsizetype end = digits.size();
        while (end > dot + 1 && digits.at(end - 1) == QLatin1Char('0'))
            --end;
        digits.truncate(end);
    }
    digits.remove(QLatin1Char('.')).remove(QLatin1Char('-')).remove(QLatin1Char('+'));
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return static_cast<int>(digits.size());
}

// A number as SQLite reads it with the value SQL Server gives it: an
// integer within 64 bits as it is, a decimal of up to 15 digits as its
// double (which holds it exactly, see sqlite_decimal.h), a longer one as
// the exact decimal (a constant of the statement).
QString Printer::numberSql(const QString& t, Pos pos)
{
    if (t.contains('e') || t.contains('E'))
        return t;
    bool ok = false;
    t.toLongLong(&ok);
    if (ok && !t.contains('.'))
        return t;
    QString digits = t;
    digits.remove(QLatin1Char('.')).remove(QLatin1Char('-')).remove(QLatin1Char('+'));
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > 38)
        fail(QStringLiteral("The number '%1' is out of the range for numeric representation (maximum precision 38).").arg(t),
             pos);
    if (significantDigits(t) > 15)
        return QStringLiteral("tsql_declit('%1')").arg(t);
    QString sql = t;
    if (t.startsWith('.'))
        sql = "0" + t;
    else if (t.startsWith("-."))
        sql = "-0" + t.mid(1);
    if (sql.endsWith('.'))
        sql += "0";
    return sql.contains('.') ? sql : sql + ".0";
}

// Whether values of a decimal type may be held as BLOBs (more than 15
// digits, see sqlite_decimal.h): SQLite's own operators do not compare
// or compute them, the tsql_d functions do.
bool Printer::wide(const SqlType& t)
{
    return t.isDecimal() && (t.kind == TypeKind::Money || t.precision > 15 || t.precision <= 0);
}

// An exact decimal brought to float where float wins.
QString Printer::floatOf(const Out& o)
{
    return wide(o.type) ? "tsql_dfloat(" + o.sql + ")" : o.sql;
}

// Converts a printed expression to a datetime (storage text).
QString Printer::toDateTime(const Out& o, const Expr* node)
{
    if (o.type.kind == TypeKind::DateTime || o.type.kind == TypeKind::Null)
        return o.sql;
    if (node && node->kind == ExprKind::String) {
        const QString n =
            node->text.trimmed().isEmpty() ? QStringLiteral("1900-01-01 00:00:00.000") : normaliseDateTimeText(node->text);
        if (n.isEmpty())
            fail(text::dateTimeConversionMessage(node->text), node->pos);
        return quoteText(n);
    }
    return "tsql_dt(" + o.sql + ")";
}

QString Printer::toNumber(const Out& o, const Expr* node, const SqlType& target)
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
        if (num.startsWith('.'))
            num = "0" + num;
        if (num.endsWith('.'))
            num += "0";
        // a decimal of more digits than a double holds: the exact constant
        if (target.isDecimal() && !isFloat && significantDigits(num) > 15)
            return QStringLiteral("tsql_declit('%1')").arg(num);
        return num;
    }
    if (o.type.kind == TypeKind::DateTime)
        return "tsql_dtnum(" + o.sql + ")";
    return QStringLiteral("tsql_num(%1, %2)").arg(o.sql, quoteText(target.isInteger() ? "int" : target.toString()));
}

// Brings two operands to a common type for a comparison.
Printer::Converted Printer::unify(Out& a, const Expr* an, Out& b, const Expr* bn)
{
    Converted c;
    const auto convert = [](Out& o, bool& flag, QString sql) {
        o.sql = std::move(sql);
        flag = true;
    };
    if (a.type.kind == TypeKind::DateTime || b.type.kind == TypeKind::DateTime) {
        // a NULL needs no conversion
        if (a.type.kind != TypeKind::DateTime && a.type.kind != TypeKind::Null)
            convert(a, c.left, toDateTime(a, an));
        if (b.type.kind != TypeKind::DateTime && b.type.kind != TypeKind::Null)
            convert(b, c.right, toDateTime(b, bn));
    } else if (a.type.isNumeric() && isText(b.type)) {
        convert(b, c.right, toNumber(b, bn, a.type));
    } else if (b.type.isNumeric() && isText(a.type)) {
        convert(a, c.left, toNumber(a, an, b.type));
    }
    return c;
}

// A comparison of exact numbers of which one may be held as a BLOB.
bool Printer::exactCompare(const Out& a, const Out& b)
{
    return (wide(a.type) || wide(b.type)) && (a.type.isExactNumeric() || isUnknown(a.type)) &&
           (b.type.isExactNumeric() || isUnknown(b.type));
}

bool Printer::textCompare(const Out& a, const Out& b) const
{
    return (isText(a.type) && (isText(b.type) || isUnknown(b.type))) || (isText(b.type) && isUnknown(a.type));
}

Out Printer::print(const Expr& e)
{
    const Note& n = note(e);
    if (n.rewritten)
        return print(*n.rewritten);
    Out o = printNode(e, n);
    o.type = n.type;
    return o;
}

Out Printer::printNode(const Expr& e, const Note& n)
{
    Out o;
    switch (e.kind) {
    case ExprKind::Number: o.sql = numberSql(e.text, e.pos); return o;
    case ExprKind::String: o.sql = quoteText(e.text); return o;
    case ExprKind::Null: o.sql = "NULL"; return o;
    case ExprKind::Variable: {
        // @@IDENTITY: the batch runner keeps the connection's last identity
        Bind b;
        b.variable = isIdentity(e) ? QStringLiteral("@@identity") : e.text;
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
    case ExprKind::Star: break; // refused by the binder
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
        if (isText(a.type))
            a.sql = toNumber(a, e.args[0].get(), SqlType::of(TypeKind::Float));
        if (wide(a.type))
            o.sql = "tsql_dchain('p+-', 0, 0, 0, 0, " + a.sql + ")";
        else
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
        if (exactCompare(a, lo) || exactCompare(a, hi)) {
            o.sql = QStringLiteral("(%1(tsql_dcmp(%2, %3, %5) >= 0 AND tsql_dcmp(%2, %4, %5) <= 0))")
                        .arg(e.negated ? "NOT " : "", left, lo.sql, hi.sql,
                             QString::number(std::max({a.type.scale, lo.type.scale, hi.type.scale})));
            return o;
        }
        if (textCompare(a, lo) || textCompare(a, hi))
            left = "(" + left + " COLLATE TSQL_CI)";
        o.sql = "(" + left + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + lo.sql + " AND " + hi.sql + ")";
        return o;
    }
    case ExprKind::Like: {
        Out a = print(*e.args[0]);
        Out p = print(*e.args[1]);
        QString s = a.sql;
        if (a.type.isDecimal())
            s = text::fill(QStringLiteral("tsql_dectext(%1, %2)"), s, a.type.scale);
        else if (a.type.isNumeric())
            s = "CAST(" + s + " AS TEXT)";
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
        bool anyText = false, anyExact = false;
        for (size_t i = 1; i < e.args.size(); ++i) {
            Out it = print(*e.args[i]);
            Out lhs = a;
            if (unify(lhs, e.args[0].get(), it, e.args[i].get()).left && (a.type.kind == TypeKind::Unknown || isText(a.type)))
                a.sql = lhs.sql, a.type = it.type;
            if (textCompare(a, it))
                anyText = true;
            if (exactCompare(a, it))
                anyExact = true;
            items << it.sql;
        }
        if (anyExact) {
            // exact decimals one by one: a NULL item leaves it unknown, as IN does
            for (QString& it : items)
                it = QStringLiteral("tsql_dcmp(%1, %2, %3) = 0").arg(a.sql, it, QString::number(a.type.scale));
            o.sql = QStringLiteral("(%1(%2))").arg(e.negated ? "NOT " : "", items.join(" OR "));
            return o;
        }
        QString left = a.sql;
        if (anyText)
            left = "(" + left + " COLLATE TSQL_CI)";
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
    case ExprKind::Exists: o.sql = QString(e.negated ? "NOT " : "") + "EXISTS (" + printQuery(*e.select, nullptr) + ")"; return o;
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
bool Printer::atMostOneRow(const Select& s)
{
    if (!s.unions.empty())
        return false;
    if (s.from.empty())
        return true;
    if (s.top && s.top->kind == ExprKind::Number && (s.top->text == QLatin1String("1") || s.top->text == QLatin1String("0")) &&
        !s.topPercent && !s.topTies)
        return true;
    return s.groupBy.empty() &&
           std::any_of(s.items.begin(), s.items.end(), [](const SelectItem& i) { return i.expr && hasAggregate(*i.expr); });
}

// A value bound as the statement runs: numbered by its bind, so that the
// text may use it anywhere (parts are printed in an order of their own,
// and a ROLLUP repeats its FROM and WHERE per level).
QString Printer::marker(const Bind& b)
{
    binds.push_back(b);
    return QStringLiteral("?%1").arg(binds.size());
}

void Printer::close(Out& o)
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
                groups << QString(i > 0 && o.chainOp == QLatin1String("and") ? "+(" : "(") +
                              terms.mid(i, kChainGroup).join(word) + ")";
            terms = std::move(groups);
        }
        o.sql = "(" + terms.join(word) + ")";
    } else if (o.type.isInteger() && (o.chainOp == QLatin1String("+-") || o.chainOp == QLatin1String("*"))) {
        o.sql = intChain(std::move(o.chain), o.type.kind == TypeKind::BigInt, o.chainOp == QLatin1String("*"));
    } else if (o.type.isDecimal() && (o.chainOp == QLatin1String("+-") || o.chainOp == QLatin1String("*"))) {
        o.sql = decimalChain(std::move(o.chain), o.type, o.chainOp == QLatin1String("*"));
    } else {
        // datetime ± days: the days summed from 0, then added
        const QString dt = o.chainOp == QLatin1String("dt") ? o.chain.takeFirst() : QString();
        if (!dt.isEmpty())
            o.chain.prepend(QStringLiteral("0"));
        // groups of groups too, a group after the first as one term of the chain
        const bool text = o.chainOp == QLatin1String("||"), product = o.chainOp == QLatin1String("*");
        QStringList terms = std::move(o.chain);
        while (terms.size() > kChainGroup) {
            QStringList groups;
            for (qsizetype i = 0; i < terms.size(); i += kChainGroup) {
                const QString g = terms.mid(i, kChainGroup).join(QLatin1Char(' '));
                groups << (i == 0    ? "(" + g + ")"
                           : text    ? "|| (" + g.mid(3) + ")"
                           : product ? "* (1 " + g + ")"
                                     : "+ (0 " + g + ")");
            }
            terms = std::move(groups);
        }
        o.sql =
            QLatin1String(o.type.kind == TypeKind::Float ? "tsql_float(" : "(") + terms.join(QLatin1Char(' ')) + QLatin1Char(')');
        if (!dt.isEmpty())
            o.sql = "tsql_dtadd(" + dt + ", " + o.sql + ")";
        if (o.cut)
            o.sql = cutText(o.sql, o.type.size, o.type.unicode);
    }
    o.chain.clear();
    o.cut = false;
    o.chainOp.clear();
}

// An int or bigint chain, checked at every step as it is computed (an
// overflow that a later term would bring back is still an overflow):
// one call with an operator per term, a long chain as groups of groups.
QString Printer::intChain(QStringList chain, bool bigint, bool product)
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
            groups << QStringLiteral("tsql_ichain('%1p%2', %3)")
                          .arg(type, ops.mid(i, kChainGroup), terms.mid(i, kChainGroup).join(QLatin1String(", ")));
        ops = QString(groups.size(), product ? QLatin1Char('*') : QLatin1Char('+'));
        terms = std::move(groups);
    }
    return QStringLiteral("tsql_ichain('%1f%2', %3)").arg(type, ops, terms.join(QLatin1String(", ")));
}

// A decimal chain of + and - terms, or of * terms, computed exactly from
// the left and brought to its type at its end (tsql_dchain); a long chain
// as groups of groups, as intChain.
QString Printer::decimalChain(QStringList chain, const SqlType& t, bool product)
{
    QString ops(product ? QLatin1Char('*') : QLatin1Char('+'));
    QStringList terms{chain.takeFirst()};
    for (QString& term : chain) {
        ops += term.at(0);
        terms << term.mid(2);
    }
    while (terms.size() > kChainGroup) {
        QStringList groups;
        for (qsizetype i = 0; i < terms.size(); i += kChainGroup)
            groups << QStringLiteral("tsql_dchain('p%1', 0, 0, 0, %2)")
                          .arg(ops.mid(i, kChainGroup), terms.mid(i, kChainGroup).join(QLatin1String(", ")));
        ops = QString(groups.size(), product ? QLatin1Char('*') : QLatin1Char('+'));
        terms = std::move(groups);
    }
    return QStringLiteral("tsql_dchain('f%1', %2, %3)").arg(ops, decimalType(t), terms.join(QLatin1String(", ")));
}

// The scale, precision and flags (1: money) of a decimal result, as the
// tsql_d functions take them.
QString Printer::decimalType(const SqlType& t)
{
    return text::fill(QStringLiteral("%1, %2, %3"), t.scale, t.precision, t.kind == TypeKind::Money ? 1 : 0);
}

// A text cut to n characters (a varchar's n bytes, as it is stored).
QString Printer::cutText(const QString& sql, int n, bool unicode)
{
    return unicode ? text::fill(QStringLiteral("substr(%1, 1, %2)"), sql, n)
                   : text::fill(QStringLiteral("tsql_cut(%1, %2)"), sql, n);
}

// A decimal or money result as the exact decimal of its type's scale
// (a quotient cut there), checked against its precision.
QString Printer::exact(const QString& sql, const SqlType& t, bool quotient)
{
    return text::fill(QStringLiteral("tsql_exact(%1, %2, %3, %4)"), sql, t.scale, t.precision,
                      (t.kind == TypeKind::Money ? 1 : 0) | (quotient ? 2 : 0));
}

// An integer (or float) result checked against its type's range.
QString Printer::checkedInt(const QString& sql, const SqlType& t)
{
    if (t.kind == TypeKind::Int)
        return "tsql_int(" + sql + ")";
    if (t.kind == TypeKind::BigInt)
        return "tsql_bigint(" + sql + ")";
    if (t.kind == TypeKind::Float)
        return "tsql_float(" + sql + ")";
    return sql;
}

Out Printer::binary(const Expr& e)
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
Out Printer::combine(const Expr& e, Out a, Out b)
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
    const bool concatenates =
        op == "+" && ((isText(a.type) && (isText(b.type) || isUnknown(b.type))) || (isText(b.type) && isUnknown(a.type)));
    if (!(concatenates && a.chainOp == "||") && a.chainOp != "+-" && a.chainOp != "*" && a.chainOp != "dt")
        close(a);
    static const QSet<QString> cmp = {"=", "<>", "<", ">", "<=", ">="};
    if (cmp.contains(op)) {
        unify(a, an, b, bn);
        if (exactCompare(a, b)) {
            o.sql = QStringLiteral("(tsql_dcmp(%1, %2, %3) %4 0)")
                        .arg(a.sql, b.sql, QString::number(std::max(a.type.scale, b.type.scale)), op);
            return o;
        }
        if (a.type.kind == TypeKind::Float || b.type.kind == TypeKind::Float)
            a.sql = floatOf(a), b.sql = floatOf(b);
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
            if (op != "-")
                unsupported(QStringLiteral("datetime %1 datetime").arg(op), e.pos);
            o.sql = "tsql_dtdiff(" + a.sql + ", " + b.sql + ")";
            return o;
        }
        if (op != "+" && op != "-")
            fail(QStringLiteral("Operand data type datetime is invalid for %1 operator.").arg(op), e.pos);
        if (ak == TypeKind::DateTime) {
            QString n = isText(b.type) ? toNumber(b, bn, SqlType::of(TypeKind::Float)) : b.sql;
            if (bk == TypeKind::Null) {
                o.sql = "NULL";
            } else
                o.sql = "tsql_dtadd(" + a.sql + ", " + (op == "-" ? "-(" + n + ")" : n) + ")";
        } else {
            if (op == "-")
                unsupported(QStringLiteral("number - datetime"), e.pos);
            QString n = isText(a.type) ? toNumber(a, an, SqlType::of(TypeKind::Float)) : a.sql;
            o.sql = "tsql_dtadd(" + b.sql + ", " + n + ")";
        }
        return o;
    }
    // numbers (a text operand converts to the other's type)
    SqlType ta, tb;
    numericOperands(a.type, b.type, &ta, &tb);
    if (isText(a.type))
        a.sql = toNumber(a, an, ta);
    if (isText(b.type))
        b.sql = toNumber(b, bn, tb);
    if (ta.kind == TypeKind::Bytes || tb.kind == TypeKind::Bytes)
        unsupported(QStringLiteral("arithmetic on binary data"), e.pos);
    const SqlType& rt = o.type;
    // a decimal chain is exact: a float one takes it in as its value
    if (!a.chain.isEmpty() && a.type.isDecimal() != rt.isDecimal())
        close(a);
    if (rt.kind == TypeKind::Float)
        a.sql = floatOf(a), b.sql = floatOf(b);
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
    if (rt.isDecimal() && ta.isExactNumeric() && tb.isExactNumeric()) {
        // exact decimals: the quotient cut, the product and remainder rounded, to the type
        const QString args = decimalType(rt);
        if (op == "/")
            o.sql = QStringLiteral("tsql_ddiv(%1, %2, %3)").arg(a.sql, b.sql, args);
        else if (op == "%")
            o.sql = QStringLiteral("tsql_dmod(%1, %2, %3)").arg(a.sql, b.sql, args);
        else
            o.sql = QStringLiteral("tsql_dchain('f**', %1, %2, %3)").arg(args, a.sql, b.sql);
        return o;
    }
    if (op == "%")
        o.sql = "tsql_mod(" + a.sql + ", " + b.sql + ")";
    else if (op == "/" && rt.isInteger())
        o.sql = checkedInt("tsql_idiv(" + a.sql + ", " + b.sql + ")", rt);
    else if (op == "/")
        o.sql = "tsql_div(" + a.sql + ", " + b.sql + ")";
    else
        o.sql = rt.isInteger() ? checkedInt(a.sql + " * " + b.sql, rt) : "(" + a.sql + " * " + b.sql + ")";
    return o;
}

Out Printer::caseExpr(const Expr& e)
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
            if (textCompare(operand, w))
                w.sql = "(" + w.sql + " COLLATE TSQL_CI)";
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

} // namespace canteen::tsql::detail
