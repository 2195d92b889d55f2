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
    bool aggregateContext = false;
};

struct Out {
    QString sql;
    SqlType type;
    // plain column reference (for result metadata)
    QString baseTable, baseColumn;
    bool identity = false;
    bool notNull = false;   // a column reference that cannot be NULL
};

bool isText(const SqlType& t) { return t.kind == TypeKind::Text; }
bool isUnknown(const SqlType& t) { return t.kind == TypeKind::Unknown || t.kind == TypeKind::Null; }

class Emitter {
public:
    Emitter(const Catalog& c, const VarTypes& v) : cat_(c), vars_(v) {}

    std::vector<Bind> binds;

    const TableInfo& table(const QString& name, bool tempdb, Pos pos)
    {
        const TableInfo* t = cat_.find(name, tempdb);
        if (!t)
            fail(QStringLiteral("Invalid object name '%1'").arg(name), pos);
        return *t;
    }

    // ---- expressions ----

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

    const ScopeColumn* resolve(const Scope& scope, const Expr& e, QString* sqlAlias, const Scope** where = nullptr)
    {
        for (const Scope* s = &scope; s; s = s->parent) {
            if (where) *where = s;
            const ScopeColumn* found = nullptr;
            for (const auto& t : s->tables) {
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
            if (!found && !e.qualifier.isEmpty()) {
                // a table named by its name although it has an alias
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

    // Converts an emitted expression to a datetime (storage text).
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

    // ---- binding and types ----
    //
    // Before an expression is printed, one walk over it binds every column
    // reference to the scope column it names and gives every node its SQL
    // Server type (by data type precedence). The printer reads these notes;
    // it neither resolves names nor works out types itself.

    struct Note {
        SqlType type;
        // Column: what it names, and how the SQL names its table
        const ScopeColumn* column = nullptr;
        QString sqlAlias;
        bool inAggregate = false;   // Column: an argument of an aggregate
        // Subquery, InSelect, Exists: the query printed when it was bound
        // (its binds apart, so that they keep their place in the text)
        QString sql;
        std::vector<Bind> binds;
        SqlType queryType;   // InSelect: the type of the query's column
    };

    const Note& note(const Expr& e) const { return notes_.at(&e); }
    const SqlType& typeOf(const Expr& e) const { return notes_.at(&e).type; }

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

    // Binds and types `e` and everything below it (nested queries are bound
    // and printed as they come).
    const SqlType& annotate(const Expr& e, const Scope& scope)
    {
        bool cover = false;
        if (group_.scope && group_.covered == 0 && aggDepth_ == 0 && group_.keys)
            for (const auto& k : *group_.keys)
                if (sameExpr(e, *k)) { cover = true; break; }
        if (cover) ++group_.covered;
        Note n;
        try {
            n = bind(e, scope);
        } catch (...) {
            if (cover) --group_.covered;
            throw;
        }
        if (cover) --group_.covered;
        Note& slot = notes_[&e];
        slot = std::move(n);
        return slot.type;
    }

    Note bind(const Expr& e, const Scope& scope)
    {
        Note n;
        const auto args = [&] { for (const auto& a : e.args) annotate(*a, scope); };
        switch (e.kind) {
        case ExprKind::Number: n.type = numberType(e.text); break;
        case ExprKind::String:
            n.type = SqlType::text(std::max(1, static_cast<int>(e.text.size())));
            n.type.unicode = e.unicode;
            break;
        case ExprKind::Null: n.type = SqlType::of(TypeKind::Null); break;
        case ExprKind::Variable: {
            if (e.text.compare(QLatin1String("@@identity"), Qt::CaseInsensitive) == 0) {
                n.type = SqlType::of(TypeKind::BigInt);
                break;
            }
            auto it = vars_.constFind(e.text);
            if (it == vars_.constEnd())
                fail(QStringLiteral("Must declare the scalar variable \"%1\"").arg(e.text), e.pos);
            n.type = it.value();
            break;
        }
        case ExprKind::Param: n.type = SqlType::of(TypeKind::Unknown); break;
        case ExprKind::Column: {
            const Scope* where = nullptr;
            n.column = resolve(scope, e, &n.sqlAlias, &where);
            if (group_.scope && where == group_.scope && group_.covered == 0 && aggDepth_ == 0)
                fail(QStringLiteral("Column '%1' is invalid in the %2 because it is not contained in either an aggregate function or the GROUP BY clause.")
                         .arg((n.sqlAlias.isEmpty() ? QString() : n.sqlAlias + ".") + n.column->name, group_.clause), e.pos);
            n.inAggregate = aggDepth_ > 0;
            n.type = n.column->type;
            break;
        }
        case ExprKind::Star: unsupported(QStringLiteral("* in an expression"), e.pos);
        case ExprKind::Collate: n.type = annotate(*e.args[0], scope); break;
        case ExprKind::Unary: {
            const SqlType& a = annotate(*e.args[0], scope);
            n.type = e.text == "not" ? SqlType::of(TypeKind::Bit) : a;
            break;
        }
        case ExprKind::Binary: args(); n.type = binaryType(e); break;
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
            std::vector<OutColumn> cols;
            const size_t mark = binds.size();
            n.sql = select(*e.select, &scope, &cols);
            n.binds.assign(binds.begin() + static_cast<std::ptrdiff_t>(mark), binds.end());
            binds.resize(mark);
            if (e.kind != ExprKind::Exists && cols.size() != 1)
                fail(QStringLiteral("Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."), e.pos);
            n.type = e.kind == ExprKind::Subquery ? cols[0].type : SqlType::of(TypeKind::Bit);
            if (e.kind == ExprKind::InSelect)
                n.queryType = cols[0].type;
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
        case ExprKind::Func: n.type = functionType(e, scope); break;
        }
        return n;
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
            t.size = isText(a) && isText(b) && a.size && b.size ? a.size + b.size : 0;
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
        if (rt.isDecimal()) {
            const int sa = ta.isDecimal() ? ta.scale : 0, sb = tb.isDecimal() ? tb.scale : 0;
            if (op == "*") rt = SqlType::decimal(38, std::min(18, sa + sb));
            else if (op == "/") rt = SqlType::decimal(38, std::max(6, sa + (tb.isDecimal() ? tb.precision : 10) + 1 > 12 ? 6 : std::max(6, sa + 1)));
            else if (op == "+" || op == "-") { if (rt.kind == TypeKind::Decimal) rt.scale = std::max(sa, sb); }
            if (rt.kind == TypeKind::Money && (op == "*" || op == "/")) rt = SqlType::decimal(38, op == "/" ? 6 : 4);
        }
        return rt;
    }

    // The types the operands of arithmetic take: a text operand converts
    // to the other's type (to float when that is text or unknown too).
    static void numericOperands(const SqlType& a, const SqlType& b, SqlType* ta, SqlType* tb)
    {
        *ta = isText(a) ? (isText(b) || isUnknown(b) ? SqlType::of(TypeKind::Float) : b) : a;
        *tb = isText(b) ? (isUnknown(*ta) ? SqlType::of(TypeKind::Float) : *ta) : b;
    }

    SqlType functionType(const Expr& e, const Scope& scope)
    {
        const FunctionInfo* fn = findFunction(e.text);
        if (!fn)
            unsupported(QStringLiteral("function %1").arg(e.text.toUpper()), e.pos);
        const QString& f = e.text;
        if (!(e.star && !fn->form)) {
            const int n = static_cast<int>(e.args.size());
            if (n < fn->minArgs || (fn->maxArgs >= 0 && n > fn->maxArgs))
                fail(QStringLiteral("The %1 function requires %2 argument(s).").arg(f).arg(fn->minArgs), e.pos);
        }
        if (e.star && !fn->form && !fn->aggregate)
            fail(QStringLiteral("Incorrect syntax near '*'"), e.pos);
        if (fn->aggregate && !fn->form) {
            if (e.star) {
                if (f != "count" && f != "count_big") fail(QStringLiteral("Incorrect syntax near '*'"), e.pos);
                return SqlType::of(TypeKind::Int);
            }
            ++aggDepth_;
            struct Leave { int& d; ~Leave() { --d; } } leave{aggDepth_};
            return aggregateType(e, annotate(*e.args[0], scope));
        }
        if (!fn->form) {
            for (const auto& a : e.args) annotate(*a, scope);
            if (f == "isnull") return isUnknown(typeOf(*e.args[0])) ? typeOf(*e.args[1]) : typeOf(*e.args[0]);
            if (f == "nullif") return typeOf(*e.args[0]);
            if (f == "isdate") return SqlType::of(TypeKind::Int);
            // coalesce
            if (e.args.empty()) fail(QStringLiteral("COALESCE needs arguments"), e.pos);
            SqlType t = SqlType::of(TypeKind::Null);
            for (const auto& a : e.args) t = common(t, typeOf(*a));
            return t;
        }
        // by the table: the arguments the form prints, as their kinds bring them in
        const QString form = QString::fromLatin1(fn->form);
        const bool all = form.contains(QLatin1String("%*"));
        std::vector<SqlType> types;
        for (size_t i = 0; i < e.args.size(); ++i) {
            if (!(all || form.contains('%' + QString::number(i + 1)))) {
                types.push_back(SqlType());
                continue;
            }
            const ArgKind kind = fn->arg(i);
            if (kind == ArgKind::DatePart) {
                types.push_back(SqlType::text(0));
                continue;
            }
            const SqlType& t = annotate(*e.args[i], scope);
            types.push_back(kind == ArgKind::Number && isText(t) ? SqlType::of(TypeKind::Float) : t);
        }
        return fn->result(types);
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
            if (a.isInteger()) return SqlType::of(TypeKind::Int);
            if (a.kind == TypeKind::Money) return a;
            return a.isDecimal() ? SqlType::decimal(38, std::max(6, a.scale)) : SqlType::of(TypeKind::Float);
        }
        return a;
    }

    // Prints an expression; the outermost call binds and types it first.
    Out expr(const Expr& e, const Scope& scope)
    {
        if (depth_ == 0)
            annotate(e, scope);
        ++depth_;
        struct Leave { int& d; ~Leave() { --d; } } leave{depth_};
        Out o = exprInner(e, scope);
        o.type = typeOf(e);
        return o;
    }

    // The grouped query whose select list, HAVING and ORDER BY may name
    // only grouped columns (outside aggregates).
    struct GroupContext {
        const std::vector<ExprPtr>* keys = nullptr;
        const Scope* scope = nullptr;
        int covered = 0;
        QString clause;
    };
    GroupContext group_;

    static bool isAggregateCall(const Expr& e)
    {
        if (e.kind != ExprKind::Func)
            return false;
        const FunctionInfo* fn = findFunction(e.text);
        return fn && fn->aggregate;
    }

    static bool hasAggregate(const Expr& e)
    {
        if (isAggregateCall(e))
            return true;
        for (const auto& a : e.args)
            if (hasAggregate(*a)) return true;
        return false;
    }

    Out exprInner(const Expr& e, const Scope& scope)
    {
        Out o;
        switch (e.kind) {
        case ExprKind::Number: o.sql = numberSql(e.text); return o;
        case ExprKind::String: o.sql = quoteText(e.text); return o;
        case ExprKind::Null: o.sql = "NULL"; return o;
        case ExprKind::Variable: {
            // The identity of the connection's last insert.
            if (e.text.compare(QLatin1String("@@identity"), Qt::CaseInsensitive) == 0) {
                o.sql = "last_insert_rowid()";
                return o;
            }
            Bind b;
            b.variable = e.text;
            binds.push_back(b);
            o.sql = "?";
            return o;
        }
        case ExprKind::Param: {
            Bind b;
            b.param = e.paramIndex;
            binds.push_back(b);
            o.sql = "?";
            return o;
        }
        case ExprKind::Column: {
            const Note& n = note(e);
            const QString& alias = n.sqlAlias;
            const ScopeColumn* c = n.column;
            const QString& cn = c->sqlName.isEmpty() ? c->name : c->sqlName;
            // a column rolled up on this level of a ROLLUP is NULL
            const bool rolledUp = !n.inAggregate && rolled_.contains((alias + "." + c->name).toLower());
            o.sql = rolledUp ? QStringLiteral("NULL") : alias.isEmpty() ? quoteIdent(cn) : quoteIdent(alias) + "." + quoteIdent(cn);
            o.baseTable = c->baseTable;
            o.baseColumn = c->baseColumn;
            o.identity = c->identity;
            o.notNull = c->notNull && !rolledUp;
            return o;
        }
        case ExprKind::Star: unsupported(QStringLiteral("* in an expression"), e.pos);
        case ExprKind::Collate: {
            Out a = expr(*e.args[0], scope);
            if (isText(a.type))
                a.sql = "(" + a.sql + " COLLATE TSQL_CI)";
            return a;
        }
        case ExprKind::Unary: {
            Out a = expr(*e.args[0], scope);
            if (e.text == "not") {
                o.sql = "NOT (" + a.sql + ")";
                return o;
            }
            if (isText(a.type)) a.sql = toNumber(a, e.args[0].get(), SqlType::of(TypeKind::Float));
            o.sql = "(-" + a.sql + ")";
            return o;
        }
        case ExprKind::Binary: return binary(e, scope);
        case ExprKind::IsNull: {
            Out a = expr(*e.args[0], scope);
            o.sql = "(" + a.sql + (e.negated ? " IS NOT NULL)" : " IS NULL)");
            return o;
        }
        case ExprKind::Between: {
            Out a = expr(*e.args[0], scope);
            Out lo = expr(*e.args[1], scope);
            Out hi = expr(*e.args[2], scope);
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
            Out a = expr(*e.args[0], scope);
            Out p = expr(*e.args[1], scope);
            QString s = a.sql;
            if (a.type.isNumeric()) s = "CAST(" + s + " AS TEXT)";
            if (a.type.kind == TypeKind::DateTime)
                unsupported(QStringLiteral("LIKE on a datetime"), e.pos);
            o.sql = "(" + s + (e.negated ? " NOT LIKE " : " LIKE ") + p.sql;
            if (e.args.size() > 2)
                o.sql += " ESCAPE " + expr(*e.args[2], scope).sql;
            o.sql += ")";
            return o;
        }
        case ExprKind::InList: {
            Out a = expr(*e.args[0], scope);
            QStringList items;
            bool anyText = false;
            for (size_t i = 1; i < e.args.size(); ++i) {
                Out it = expr(*e.args[i], scope);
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
            Out a = expr(*e.args[0], scope);
            const QString sub = query(e);
            QString left = a.sql;
            const SqlType& st = note(e).queryType;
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
        case ExprKind::Exists: {
            o.sql = QString(e.negated ? "NOT " : "") + "EXISTS (" + query(e) + ")";
            return o;
        }
        case ExprKind::Subquery: {
            o.sql = "(" + query(e) + ")";
            return o;
        }
        case ExprKind::Case: return caseExpr(e, scope);
        case ExprKind::Cast: return cast(e, scope);
        case ExprKind::Func: return function(e, scope);
        }
        unsupported(QStringLiteral("expression"), e.pos);
    }

    // The text of a nested query as it was printed when bound; its binds
    // take their place here.
    QString query(const Expr& e)
    {
        const Note& n = note(e);
        binds.insert(binds.end(), n.binds.begin(), n.binds.end());
        return n.sql;
    }

    static bool isLenOfColumn(const Expr* n)
    {
        return n->kind == ExprKind::Func && n->text == QLatin1String("len") && n->args.size() == 1 && !n->star
            && n->args[0]->kind == ExprKind::Column;
    }
    static bool isZero(const Expr* n) { return n->kind == ExprKind::Number && n->text == QLatin1String("0"); }

    // Comparisons of LEN of text columns with 0 written so that an index on
    // the column serves them: LEN(c) = 0 is c = '' (the collation ignores
    // trailing blanks as LEN does, and a NULL c gives NULL in both forms);
    // LEN(a) * LEN(b) = 0 is a = '' OR b = '' when neither can be NULL.
    // Empty when the comparison has none of these forms.
    QString lenComparison(const Expr& e, const Scope& scope)
    {
        if (group_.scope)
            return QString();   // a grouping key may be LEN(c) itself
        QString op = e.text;
        const Expr* x = e.args[0].get();
        const Expr* y = e.args[1].get();
        if (isZero(x) && !isZero(y)) {
            std::swap(x, y);
            if (op == "<") op = ">";
            else if (op != "=" && op != "<>") return QString();
        }
        if (!isZero(y) || (op != "=" && op != "<>" && op != ">"))
            return QString();
        const bool empty = op == "=";   // LEN(..) <> 0 and LEN(..) > 0: not empty
        auto emptyTest = [&](const Out& c) {
            return "(" + c.sql + (empty ? " = " : " <> ") + "('' COLLATE TSQL_CI))";
        };
        if (isLenOfColumn(x)) {
            Out c = expr(*x->args[0], scope);
            if (!isText(c.type))
                return QString();
            return emptyTest(c);
        }
        if (x->kind == ExprKind::Binary && x->text == QLatin1String("*") && isLenOfColumn(x->args[0].get())
            && isLenOfColumn(x->args[1].get())) {
            Out a = expr(*x->args[0]->args[0], scope);
            Out b = expr(*x->args[1]->args[0], scope);
            if (!isText(a.type) || !isText(b.type) || !a.notNull || !b.notNull)
                return QString();
            // the product is 0 when either is 0; it is not 0 when neither is
            return "(" + emptyTest(a) + (empty ? " OR " : " AND ") + emptyTest(b) + ")";
        }
        return QString();
    }

    Out binary(const Expr& e, const Scope& scope)
    {
        Out o;
        const QString& op = e.text;
        if (op == "=" || op == "<>" || op == ">" || op == "<") {
            const QString sargable = lenComparison(e, scope);
            if (!sargable.isEmpty()) {
                o.sql = sargable;
                return o;
            }
        }
        Out a = expr(*e.args[0], scope);
        Out b = expr(*e.args[1], scope);
        const Expr* an = e.args[0].get();
        const Expr* bn = e.args[1].get();
        if (op == "and" || op == "or") {
            o.sql = "(" + a.sql + (op == "and" ? " AND " : " OR ") + b.sql + ")";
            return o;
        }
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
        if (op == "+" && ((isText(a.type) && (isText(b.type) || isUnknown(b.type)))
                          || (isText(b.type) && isUnknown(a.type)))) {
            o.sql = "(" + a.sql + " || " + b.sql + ")";
            return o;
        }
        if (ak == TypeKind::DateTime || bk == TypeKind::DateTime) {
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
        if (op == "%" && !(ta.isInteger() || isUnknown(ta)) )
            o.sql = "tsql_mod(" + a.sql + ", " + b.sql + ")";
        else if (op == "/" && typeOf(e).isInteger())
            o.sql = "tsql_idiv(" + a.sql + ", " + b.sql + ")";
        else if (op == "/")
            o.sql = "tsql_div(" + a.sql + ", " + b.sql + ")";
        else
            o.sql = "(" + a.sql + " " + op + " " + b.sql + ")";
        return o;
    }

    Out caseExpr(const Expr& e, const Scope& scope)
    {
        Out o;
        QString s = "CASE";
        size_t i = 0;
        Out operand;
        if (e.hasOperand) {
            operand = expr(*e.args[0], scope);
            s += " " + operand.sql;
            i = 1;
        }
        const SqlType& rt = typeOf(e);
        std::vector<Out> results;
        std::vector<QString> conds;
        const size_t pairsEnd = e.hasElse ? e.args.size() - 1 : e.args.size();
        for (; i + 1 < pairsEnd + 1 && i < pairsEnd; i += 2) {
            Out w = expr(*e.args[i], scope);
            if (e.hasOperand) {
                Out op2 = operand;
                unify(op2, e.args[0].get(), w, e.args[i].get());
                if (textCompare(operand, w)) w.sql = "(" + w.sql + " COLLATE TSQL_CI)";
            }
            conds.push_back(w.sql);
            results.push_back(expr(*e.args[i + 1], scope));
        }
        Out els;
        if (e.hasElse)
            els = expr(*e.args.back(), scope);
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
                return t;
            }
            if (isText(from) && from.size > 0 && from.size <= to.size && from.unicode == to.unicode)
                return t;
            if (from.isInteger() && to.size >= 20)
                return t;
            runtime = true;
            return QStringLiteral("tsql_fit(%1, %2%3)").arg(t).arg(to.size).arg(to.unicode ? ", 1" : "");
        }
        default:
            return v.sql;
        }
    }

    Out cast(const Expr& e, const Scope& scope)
    {
        Out a = expr(*e.args[0], scope);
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
            if (a.type.isDecimal()) s = QStringLiteral("tsql_dectext(%1, %2)").arg(s).arg(a.type.scale);
            else if (a.type.kind == TypeKind::Float) s = "tsql_floattext(" + s + ")";
            else if (a.type.isNumeric()) s = "CAST(" + s + " AS TEXT)";
            if (n > 0 && !(isText(a.type) && a.type.size > 0 && a.type.size <= n))
                s = to.unicode ? QStringLiteral("substr(%1, 1, %2)").arg(s).arg(n) : QStringLiteral("tsql_cut(%1, %2)").arg(s).arg(n);
            o.sql = s;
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
            o.sql = "CAST(" + a.sql + " AS INTEGER)";
            return o;
        case TypeKind::Bit:
            o.sql = "(" + toNumber(a, node, SqlType::of(TypeKind::Float)) + " <> 0)";
            return o;
        case TypeKind::Decimal:
        case TypeKind::Money:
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

    // Prints a call; its name, arity and arguments were checked when it was bound.
    Out function(const Expr& e, const Scope& scope)
    {
        const FunctionInfo& fn = *findFunction(e.text);
        if (fn.form)
            return formFunction(e, scope, fn);
        using Routine = Out (Emitter::*)(const Expr&, const Scope&);
        static const QHash<QString, Routine> routines = {
            {"count", &Emitter::aggregate}, {"count_big", &Emitter::aggregate}, {"sum", &Emitter::aggregate},
            {"avg", &Emitter::aggregate},   {"min", &Emitter::aggregate},       {"max", &Emitter::aggregate},
            {"isnull", &Emitter::isNullFunction}, {"coalesce", &Emitter::coalesce}, {"nullif", &Emitter::nullIf},
            {"isdate", &Emitter::isDate}};
        return (this->*routines.value(e.text))(e, scope);
    }

    // An argument brought in as the function's table entry says.
    Out argument(const Expr& call, size_t i, ArgKind kind, const Scope& scope)
    {
        const Expr& a = *call.args[i];
        if (kind == ArgKind::DatePart) {
            if (a.kind != ExprKind::Column || !a.qualifier.isEmpty())
                fail(QStringLiteral("Invalid parameter %1 specified for %2.").arg(i + 1).arg(call.text), call.pos);
            Out o;
            o.sql = quoteText(datePart(a.text, call.pos));
            return o;
        }
        Out o = expr(a, scope);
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
    Out formFunction(const Expr& e, const Scope& scope, const FunctionInfo& fn)
    {
        const QString form = QString::fromLatin1(fn.form);
        const bool all = form.contains(QLatin1String("%*"));
        QStringList printed;
        const size_t given = e.args.size();
        for (size_t i = 0; i < std::max(given, fn.args.size()); ++i) {
            const bool named = all || form.contains('%' + QString::number(i + 1));
            if (i < given && named) {
                printed << argument(e, i, fn.arg(i), scope).sql;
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
        return o;
    }

    Out aggregate(const Expr& e, const Scope& scope)
    {
        Out o;
        const QString& f = e.text;
        if (e.star) {
            o.sql = "count(*)";
            return o;
        }
        Out a = expr(*e.args[0], scope);
        const QString d = e.distinct ? "DISTINCT " : "";
        if (f == "count" || f == "count_big")
            o.sql = "count(" + d + a.sql + ")";
        else if (f == "sum" && a.type.isDecimal() && !e.distinct)
            o.sql = QStringLiteral("tsql_sumdec(%1, %2)").arg(a.sql).arg(a.type.scale);
        else if (f == "avg" && a.type.isInteger())
            o.sql = "CAST(avg(" + d + a.sql + ") AS INTEGER)";
        else
            o.sql = f + "(" + d + a.sql + ")";
        return o;
    }

    // ISNULL(a, b) has a's type; b is brought to it.
    Out isNullFunction(const Expr& e, const Scope& scope)
    {
        Out a = expr(*e.args[0], scope), b = expr(*e.args[1], scope);
        Out o;
        o.sql = "coalesce(" + a.sql + ", " + (isUnknown(a.type) ? b.sql : store(b, e.args[1].get(), typeOf(e))) + ")";
        return o;
    }

    // COALESCE takes the type of highest precedence among its arguments.
    Out coalesce(const Expr& e, const Scope& scope)
    {
        QStringList parts;
        for (const auto& a : e.args) parts << convertResult(expr(*a, scope), a.get(), typeOf(e));
        Out o;
        o.sql = "coalesce(" + parts.join(", ") + ")";
        return o;
    }

    Out nullIf(const Expr& e, const Scope& scope)
    {
        Out a = expr(*e.args[0], scope), b = expr(*e.args[1], scope);
        unify(a, e.args[0].get(), b, e.args[1].get());
        Out o;
        o.sql = "nullif(" + a.sql + ", " + b.sql + (textCompare(a, b) ? " COLLATE TSQL_CI" : "") + ")";
        return o;
    }

    Out isDate(const Expr& e, const Scope& scope)
    {
        Out a = expr(*e.args[0], scope);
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
            std::vector<OutColumn> cols;
            derivedSql_[&r] = select(*r.select, outer, &cols);
            for (const auto& c : cols) {
                if (c.name.isEmpty())
                    fail(QStringLiteral("No column name was specified for a column of '%1'").arg(r.alias), r.pos);
                st.columns.push_back({c.name, c.type, c.baseTable, c.baseColumn, c.identity});
            }
        }
        for (const auto& other : scope.tables)
            if (other.alias.compare(st.alias, Qt::CaseInsensitive) == 0)
                fail(QStringLiteral("The correlation name '%1' is specified multiple times").arg(st.alias), r.pos);
        scope.tables.push_back(std::move(st));
    }

    QString tableSql(const TableRef& r, const Scope& scope)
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
            return "(" + derivedSql_.value(&r) + ") AS " + quoteIdent(r.alias);
        if (r.join == JoinType::Right) {
            // "A RIGHT JOIN B ON c" is written "B LEFT JOIN A ON c": SQLite plans
            // a left join from the preserved side and its indexes, while a right
            // join makes it read the left side first and the right side in an
            // extra pass whose filters no index serves. The select list's
            // columns come from the scope, so their order does not change.
            QString preserved = tableSql(*r.right, scope);
            if (r.right->kind == TableRef::Join) preserved = "(" + preserved + ")";
            QString optional = tableSql(*r.left, scope);
            if (r.left->kind == TableRef::Join) optional = "(" + optional + ")";
            QString s = preserved + " LEFT JOIN " + optional;
            if (r.on)
                s += " ON " + expr(*r.on, scope).sql;
            return s;
        }
        QString left = tableSql(*r.left, scope);
        QString right = tableSql(*r.right, scope);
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
            s += " ON " + expr(*r.on, scope).sql;
        return s;
    }

    QString fromSql(const std::vector<TableRefPtr>& from, Scope& scope, const Scope* outer)
    {
        for (const auto& r : from)
            addTable(*r, scope, outer);
        QStringList parts;
        for (const auto& r : from)
            parts << tableSql(*r, scope);
        return parts.join(", ");
    }

    // ---- SELECT ----

    struct Item {
        Out out;
        QString name;
        const Expr* node = nullptr;   // nullptr for the columns of a *
        QString starTable;            // the table a * column comes from, as the SQL names it
    };

    std::vector<Item> items(const Select& s, const Scope& scope)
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
                        i.out.sql = quoteIdent(t.sqlAlias) + "." + quoteIdent(c.name);
                        i.out.type = c.type;
                        i.out.baseTable = c.baseTable;
                        i.out.baseColumn = c.baseColumn;
                        i.out.identity = c.identity;
                        i.name = c.name;
                        i.starTable = t.sqlAlias;
                        list.push_back(i);
                    }
                }
                if (!any)
                    fail(it.expr->qualifier.isEmpty() ? QStringLiteral("SELECT * with no tables specified is not valid")
                                                      : QStringLiteral("The multi-part identifier \"%1\" could not be bound").arg(it.expr->qualifier),
                         it.expr->pos);
                continue;
            }
            Item i;
            i.out = expr(*it.expr, scope);
            i.node = it.expr.get();
            i.name = it.hasAlias ? it.alias : (it.expr->kind == ExprKind::Column ? it.expr->text : QString());
            if (!(it.expr->kind == ExprKind::Column)) { i.out.baseTable.clear(); i.out.baseColumn.clear(); i.out.identity = false; }
            list.push_back(i);
        }
        return list;
    }

    static bool sameExpr(const Expr& a, const Expr& b)
    {
        if (a.kind != b.kind || a.text.compare(b.text, Qt::CaseInsensitive) != 0 || a.args.size() != b.args.size()
            || a.negated != b.negated || a.style != b.style || a.castType.kind != b.castType.kind
            || a.castType.size != b.castType.size || a.select || b.select)
            return false;
        if (a.kind == ExprKind::Column && a.qualifier.compare(b.qualifier, Qt::CaseInsensitive) != 0
            && !a.qualifier.isEmpty() && !b.qualifier.isEmpty())
            return false;
        for (size_t i = 0; i < a.args.size(); ++i)
            if (!sameExpr(*a.args[i], *b.args[i]))
                return false;
        return true;
    }

    // Copy of an expression with the given grouping expressions (of the
    // given types) replaced by NULL.
    ExprPtr nullOut(const ExprPtr& e, const std::vector<ExprPtr>& rolled, const std::vector<SqlType>& rolledTypes)
    {
        for (size_t i = 0; i < rolled.size(); ++i)
            if (sameExpr(*e, *rolled[i])) {
                auto n = std::make_shared<Expr>();
                n->kind = ExprKind::Null;
                n->pos = e->pos;
                // keep the type of the expression that is rolled up
                nullTypes_[n.get()] = rolledTypes[i];
                return n;
            }
        if (isAggregateCall(*e) || e->args.empty())
            return e;
        auto c = std::make_shared<Expr>(*e);
        for (auto& a : c->args) a = nullOut(a, rolled, rolledTypes);
        return c;
    }

    QString orderSql(const std::vector<OrderItem>& order, const std::vector<Item>& its, const Scope* scope, bool chain)
    {
        QStringList parts;
        for (const auto& o : order) {
            int ordinal = -1;
            SqlType t;
            QString sql;
            if (o.expr->kind == ExprKind::Number && !o.expr->text.contains('.')) {
                ordinal = o.expr->text.toInt();
                if (ordinal < 1 || ordinal > static_cast<int>(its.size()))
                    fail(QStringLiteral("The ORDER BY position number %1 is out of range of the number of items in the select list.").arg(ordinal), o.expr->pos);
            } else if (o.expr->kind == ExprKind::Column) {
                // a result column by name (alias first)
                for (size_t i = 0; i < its.size(); ++i) {
                    if (its[i].name.compare(o.expr->text, Qt::CaseInsensitive) == 0
                        && (o.expr->qualifier.isEmpty() || (its[i].node && its[i].node->kind == ExprKind::Column && its[i].node->qualifier.compare(o.expr->qualifier, Qt::CaseInsensitive) == 0)
                            || (!its[i].node && its[i].starTable.compare(o.expr->qualifier, Qt::CaseInsensitive) == 0))) {
                        ordinal = static_cast<int>(i) + 1;
                        break;
                    }
                }
            }
            if (ordinal < 0) {
                for (size_t i = 0; i < its.size(); ++i)
                    if (its[i].node && sameExpr(*its[i].node, *o.expr)) { ordinal = static_cast<int>(i) + 1; break; }
            }
            if (ordinal > 0) {
                sql = QString::number(ordinal);
                t = its[ordinal - 1].out.type;
            } else {
                if (chain || !scope)
                    fail(QStringLiteral("ORDER BY items must appear in the select list if the statement contains a UNION operator."), o.expr->pos);
                Out x = expr(*o.expr, *scope);
                sql = x.sql;
                t = x.type;
            }
            if (isText(t)) sql += " COLLATE TSQL_CI";
            if (o.desc) sql += " DESC";
            parts << sql;
        }
        return parts.join(", ");
    }

    // Emits a SELECT (with its UNION chain and ORDER BY); fills the result columns.
    QString select(const Select& s, const Scope* outer, std::vector<OutColumn>* cols, bool topLevel = false)
    {
        if (!s.into.isEmpty() && !topLevel)
            fail(QStringLiteral("SELECT … INTO is not allowed here"), s.intoPos);
        const GroupContext outerGroup = group_;
        const int outerAgg = aggDepth_;
        const int outerDepth = depth_;
        group_ = GroupContext();
        aggDepth_ = 0;
        depth_ = 0;
        struct Restore {
            Emitter* e; GroupContext g; int a, d;
            ~Restore() { e->group_ = g; e->aggDepth_ = a; e->depth_ = d; }
        } restore{this, outerGroup, outerAgg, outerDepth};
        Scope scope;
        scope.parent = outer;
        std::vector<Item> its;
        QString sql = simpleSelect(s, scope, its);
        const GroupContext firstGroup = group_;
        group_ = GroupContext();
        for (const auto& part : s.unions) {
            if (!part.select->into.isEmpty())
                fail(QStringLiteral("The INTO clause must be in the first query of a UNION"), part.select->intoPos);
            Scope ps;
            ps.parent = outer;
            std::vector<Item> pits;
            QString psql = simpleSelect(*part.select, ps, pits);
            if (pits.size() != its.size())
                fail(QStringLiteral("All queries combined using a UNION operator must have an equal number of expressions in their target lists."), part.select->pos);
            for (size_t i = 0; i < its.size(); ++i) {
                SqlType& t = its[i].out.type;
                t = common(t, pits[i].out.type);
                its[i].out.baseTable.clear();
            }
            sql += part.all ? " UNION ALL " : " UNION ";
            sql += psql;
            group_ = GroupContext();
        }
        if (s.unions.empty() && !s.rollup) {
            group_ = firstGroup;
            group_.clause = QStringLiteral("ORDER BY clause");
        }
        if (!s.orderBy.empty())
            sql += " ORDER BY " + orderSql(s.orderBy, its, s.unions.empty() && !s.rollup ? &scope : nullptr, !s.unions.empty() || s.rollup);
        group_ = GroupContext();
        if (s.top && s.unions.empty() && !s.rollup) {
            // LIMIT goes after ORDER BY
            sql += " LIMIT " + topSql(s, scope);
        }
        if (cols) {
            cols->clear();
            for (const auto& i : its)
                cols->push_back({i.name, i.out.type, i.out.baseTable, i.out.baseColumn, i.out.identity});
        }
        return sql;
    }

    QString topSql(const Select& s, const Scope& scope)
    {
        if (s.topPercent) unsupported(QStringLiteral("TOP … PERCENT"), s.top->pos);
        Out t = expr(*s.top, scope);
        return t.sql;
    }

    QString itemList(const std::vector<Item>& its, int* counter)
    {
        QStringList parts;
        for (const auto& i : its) {
            QString alias = i.name.isEmpty() ? QStringLiteral("__c%1").arg((*counter)++) : i.name;
            parts << i.out.sql + " AS " + quoteIdent(alias);
        }
        return parts.join(", ");
    }

    QString simpleSelect(const Select& s, Scope& scope, std::vector<Item>& its)
    {
        QString from;
        if (!s.from.empty())
            from = fromSql(s.from, scope, scope.parent);
        QString where;
        if (s.where)
            where = expr(*s.where, scope).sql;
        bool grouped = !s.groupBy.empty() || (s.having && hasAggregate(*s.having));
        for (const auto& it : s.items)
            if (!grouped && hasAggregate(*it.expr)) grouped = true;
        if (grouped) {
            group_.keys = &s.groupBy;
            group_.scope = &scope;
            group_.covered = 0;
            group_.clause = QStringLiteral("select list");
        }
        if (s.rollup)
            return rollupSelect(s, scope, its, from, where);
        its = items(s, scope);
        int counter = 0;
        QString sql = "SELECT ";
        if (s.distinct) sql += "DISTINCT ";
        sql += itemList(its, &counter);
        if (!from.isEmpty()) sql += " FROM " + from;
        if (!where.isEmpty()) sql += " WHERE " + where;
        const GroupContext ctx = group_;
        group_.scope = nullptr;   // the GROUP BY list itself is free
        if (!s.groupBy.empty()) {
            QStringList g;
            for (const auto& e : s.groupBy) {
                Out x = expr(*e, scope);
                g << (isText(x.type) && e->kind != ExprKind::Column ? x.sql + " COLLATE TSQL_CI" : x.sql);
            }
            sql += " GROUP BY " + g.join(", ");
        }
        group_ = ctx;
        group_.clause = QStringLiteral("HAVING clause");
        if (s.having)
            sql += " HAVING " + expr(*s.having, scope).sql;
        if (s.top && !s.unions.empty())
            unsupported(QStringLiteral("TOP in a UNION"), s.top->pos);
        return sql;
    }

    // GROUP BY … WITH ROLLUP: one grouping level per prefix of the grouping
    // list, rows in SQL Server's order (each group's rows, then its subtotal).
    QString rollupSelect(const Select& s, Scope& scope, std::vector<Item>& its, const QString& from, const QString& where)
    {
        const size_t n = s.groupBy.size();
        std::vector<Out> keys;
        rolled_.clear();
        const GroupContext ctx = group_;
        group_.scope = nullptr;
        for (const auto& g : s.groupBy)
            keys.push_back(expr(*g, scope));
        group_ = ctx;
        QStringList levels;
        std::vector<Item> first;
        for (size_t k = n + 1; k-- > 0;) {
            std::vector<ExprPtr> rolled;
            std::vector<SqlType> rolledTypes;
            rolled_.clear();
            for (size_t j = k; j < n; ++j) {
                if (s.groupBy[j]->kind == ExprKind::Column) {
                    const Note& key = note(*s.groupBy[j]);
                    rolled_.insert((key.sqlAlias + "." + key.column->name).toLower());
                } else {
                    rolled.push_back(s.groupBy[j]);
                    rolledTypes.push_back(keys[j].type);
                }
            }
            Select lvl = s;
            for (auto& it : lvl.items) it.expr = nullOut(it.expr, rolled, rolledTypes);
            if (lvl.having) lvl.having = nullOut(lvl.having, rolled, rolledTypes);
            std::vector<Item> lits = items(lvl, scope);
            for (auto& li : lits) {
                if (li.node && nullTypes_.contains(li.node))
                    li.out.type = nullTypes_.value(li.node);
            }
            int counter = 0;
            QString sql = "SELECT " + itemList(lits, &counter);
            for (size_t j = 0; j < n; ++j) {
                const bool kept = j < k;
                sql += QStringLiteral(", %1 AS __g%2, %3 AS __k%2").arg(kept ? "0" : "1").arg(j).arg(kept ? keys[j].sql : "NULL");
            }
            if (!from.isEmpty()) sql += " FROM " + from;
            if (!where.isEmpty()) sql += " WHERE " + where;
            if (k > 0) {
                QStringList g;
                for (size_t j = 0; j < k; ++j)
                    g << (isText(keys[j].type) ? keys[j].sql + " COLLATE TSQL_CI" : keys[j].sql);
                sql += " GROUP BY " + g.join(", ");
            }
            // The grand total is an aggregate over no grouping columns: one
            // row even over no rows (count 0, sums NULL), as SQL Server gives.
            if (lvl.having)
                sql += " HAVING " + expr(*lvl.having, scope).sql;
            rolled_.clear();
            levels << sql;
            if (k == n) first = lits;
        }
        its = first;
        for (auto& i : its) i.out.baseTable.clear();
        QStringList outCols, order;
        int counter = 0;
        for (const auto& i : its)
            outCols << quoteIdent(i.name.isEmpty() ? QStringLiteral("__c%1").arg(counter++) : i.name);
        for (size_t j = 0; j < n; ++j)
            order << QStringLiteral("__g%1").arg(j) << QStringLiteral("__k%1%2").arg(j).arg(isText(keys[j].type) ? " COLLATE TSQL_CI" : "");
        // Row order within a level does not matter to SQL Server's callers; the
        // subtotal of a group follows its rows.
        QString sql = "SELECT " + outCols.join(", ") + " FROM (" + levels.join(" UNION ALL ") + ")";
        if (s.orderBy.empty())
            sql += " ORDER BY " + order.join(", ");
        return sql;
    }

    QHash<const TableRef*, QString> derivedSql_;
    QSet<QString> rolled_;
    int aggDepth_ = 0;   // binding: inside this many aggregate calls
    int depth_ = 0;      // printing: inside this many expressions of the current query
    std::unordered_map<const Expr*, Note> notes_;
    QHash<const Expr*, SqlType> nullTypes_;   // the NULLs nullOut put in place of rolled-up expressions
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
    Emitter inner(cat, vars);
    Scope innerScope;
    const QString from = inner.fromSql(st.from, innerScope, nullptr);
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
    std::vector<Bind> binds = em.binds;
    // the WHERE runs inside the derived table, over the original FROM
    QString where = st.where ? inner.expr(*st.where, innerScope).sql : QString();
    for (const auto& b : inner.binds) binds.push_back(b);
    QString sql = QStringLiteral("UPDATE %1 AS %2 SET %3 FROM (SELECT %4 FROM %5%6) AS __j WHERE %2.rowid = __j.__rid")
                      .arg(tableSql, quoteIdent(targetAlias), sets, cols.join(", "), from,
                           where.isEmpty() ? QString() : " WHERE " + where);
    addStep(p, StepKind::Change, sql, binds);
    return p;
}

// Whether an expression gives the same value each time it is evaluated
// over the same row: no variable or parameter, no subquery, no volatile
// function (the clock, new ids, the catalog, the last insert).
bool isStable(const Expr& e)
{
    switch (e.kind) {
    case ExprKind::Variable:
    case ExprKind::Param:
    case ExprKind::Subquery:
    case ExprKind::InSelect:
    case ExprKind::Exists:
        return false;
    case ExprKind::Func:
        if (const FunctionInfo* fn = findFunction(e.text); fn && fn->isVolatile())
            return false;
        break;
    default:
        break;
    }
    for (const auto& a : e.args)
        if (!isStable(*a))
            return false;
    return true;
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
    for (const auto& r : shape.rest) em.addTable(*r, scope, nullptr);
    const QString sets = setList(assignments(st, *target.info, em, scope));
    QStringList fromParts;
    for (const auto& r : shape.rest) fromParts << em.tableSql(*r, scope);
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
    // An UPDATE is printed again below with its binds in text order (SET,
    // FROM, WHERE); the pass above bound the names.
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
        for (const auto& c : cols) {
            if (c.name.isEmpty())
                fail(QStringLiteral("An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name."), s.intoPos);
            if (t.findColumn(c.name) >= 0)
                fail(QStringLiteral("Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.").arg(c.name, t.name), s.intoPos);
            ColumnInfo ci;
            ci.name = c.name;
            ci.type = c.type;
            if (isUnknown(ci.type)) ci.type = SqlType::of(TypeKind::Int);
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
