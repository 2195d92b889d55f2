/*
 * Turns T-SQL conversions, CAST and CONVERT, and built-in function calls into SQLite expression
 * text. An argument is first printed into an Out, a piece of SQL with its type, and that SQL is
 * then wrapped according to the source and target types. Work that depends on row values goes to
 * tsql_ functions named in the printed SQL, while many string literals are converted during
 * printing, so a bad one can be reported with its position. Calls enter through function, which
 * fills in a form from the function table or picks a handler by name; several handlers rely on the
 * conversion helpers or on typeOf for the result type.
 */
#include "platform/tsql/print.h"

#include <QHash>

#include "platform/text/datetime_text.h"
#include "platform/text/fill.h"

namespace canteen::tsql::detail {

using text::normaliseDateTimeText;

// A branch result brought to the result type of its CASE.
QString Printer::convertResult(const Out& v, const Expr* node, const SqlType& rt)
{
    // A string literal that does not normalise to a datetime is passed on without its node, so
    // toDateTime gets only the printed SQL and is not told that it has a literal.
    if (rt.kind == TypeKind::DateTime && v.type.kind != TypeKind::DateTime)
        return toDateTime(v,
                          node && node->kind == ExprKind::String && normaliseDateTimeText(node->text).isEmpty() ? nullptr : node);
    // The node is left out here too, so toNumber is not told about a literal. Values that need
    // neither of these two conversions keep their SQL unchanged.
    if (rt.isNumeric() && isText(v.type))
        return toNumber(v, nullptr, rt);
    return v.sql;
}

// Value of type `from` converted for storing into a column of type `to`;
// *atRunTime tells whether the printed SQL converts it as it runs (a
// literal is converted here, into a literal).
QString Printer::store(const Out& v, const Expr* node, const SqlType& to, bool* atRunTime)
{
    bool runtime = false;
    // The flag starts as false and storeValue sets it only on paths that convert, so an early
    // return there reports no conversion at run time.
    QString sql = storeValue(v, node, to, runtime);
    if (atRunTime)
        *atRunTime = runtime;
    return sql;
}

// Picks the conversion by target kind first and source type second. The flag in runtime must agree
// with the SQL returned: when a path gains a conversion of row values, it has to set the flag as
// well.
QString Printer::storeValue(const Out& v, const Expr* node, const SqlType& to, bool& runtime)
{
    const SqlType& from = v.type;
    const bool literal = node && node->kind == ExprKind::String;
    // NULL fits every target, so it leaves before the switch and the cases below need not consider
    // it.
    if (from.kind == TypeKind::Null)
        return v.sql;
    switch (to.kind) {
    // A value that is already a datetime needs no conversion at run time, and a string literal is
    // not reported as one either.
    case TypeKind::DateTime: runtime = from.kind != TypeKind::DateTime && !literal; return toDateTime(v, node);
    case TypeKind::Money:
        // beyond the range of money an error, not a wrong amount
        if (from.kind != TypeKind::Int && from.kind != TypeKind::Bit && !literal) {
            // A numeric constant still gets its range checked by tsql_money, but it is not
            // reported as a run-time conversion, since its value does not vary by row.
            runtime = !(node && node->kind == ExprKind::Number);
            return moneyOf(v.sql, from, to.scale);
        }
        // Int, bit and string literals go on to the decimal case. Bigint does not: it took the
        // branch above, because its range is wider than that of money.
        [[fallthrough]];
    case TypeKind::Decimal:
        if (from.isInteger())
            return v.sql;
        // A decimal constant with no more places than the target stays as written. Into a column
        // of scale 2, 1.25 is printed unchanged, while 1.255 has scale 3 and goes through tsql_dec
        // below.
        if (node && node->kind == ExprKind::Number && from.kind == TypeKind::Decimal && from.scale <= to.scale)
            return v.sql;
        if (literal)
            return toNumber(v, node, to);
        // The scale goes before the precision in the arguments of tsql_dec, the reverse of the
        // order in a decimal(p, s) declaration.
        runtime = true;
        return QStringLiteral("tsql_dec(%1, %2, %3)").arg(v.sql, QString::number(to.scale), QString::number(to.precision));
    case TypeKind::Int:
    case TypeKind::BigInt:
    case TypeKind::Bit:
        if (from.isInteger()) {
            runtime = to.kind == TypeKind::Bit && !(node && node->kind == ExprKind::Number);
            // The comparison yields 1 for a nonzero value such as 5, 0 for 0, and NULL for NULL.
            return runtime ? "(" + v.sql + " <> 0)" : v.sql;
        }
        if (from.kind == TypeKind::DateTime)
            unsupported(QStringLiteral("datetime stored into an integer column"), node ? node->pos : Pos{});
        if (literal)
            return toNumber(v, node, to);
        runtime = true;
        // SQLite's CAST takes the leading digits of a text and ignores the rest, so '12abc' would
        // silently become 12. Texts and values of unknown type therefore go through tsql_num.
        if (isText(from) || from.kind == TypeKind::Unknown)
            return QStringLiteral("tsql_num(%1, 'int')").arg(v.sql);
        return "CAST(" + v.sql + " AS INTEGER)";
    case TypeKind::Float:
        if (!isText(from))
            return v.sql;
        runtime = !literal;
        return toNumber(v, node, to);
    case TypeKind::Text: {
        QString t = v.sql;
        // The scale is passed along because the bare number does not show its places, as with 1.50
        // at scale 2. The comma operator keeps both assignments under the same if, here and in the
        // branch below.
        if (from.isDecimal())
            t = text::fill(QStringLiteral("tsql_dectext(%1, %2)"), v.sql, from.scale), runtime = true;
        else if (from.isNumeric())
            t = "CAST(" + v.sql + " AS TEXT)", runtime = true;
        // Without a positive size there is no length to check, cut or pad to, so the text is
        // returned as it is.
        if (to.size <= 0)
            return t;
        // SQL Server refuses a text longer than the column (trailing blanks aside)
        if (literal) {
            // The length is measured without trailing blanks, so 'ab   ' is accepted by a char(2)
            // column. For char(5), 'ab ' is trimmed to 'ab', measured as 2 and given 3 blanks
            // again.
            QString lit = node->text;
            while (lit.endsWith(' '))
                lit.chop(1);
            int len = 0;
            // A character beyond ASCII counts as two places in a non-Unicode column, so 'aß' has
            // length 3 there and length 2 in a Unicode one.
            for (const QChar c : lit)
                len += (to.unicode || c.unicode() < 0x80) ? 1 : 2;
            if (len > to.size)
                fail(QStringLiteral("String or binary data would be truncated."), node->pos);
            // char(n) keeps n: blanks up to the length
            return to.fixed ? quoteText(lit + QString(to.size - len, QLatin1Char(' '))) : t;
        }
        // The length check can be dropped when the declared types already prove the fit. Both
        // texts must be of the same Unicode kind, as their lengths are counted differently. An
        // integer needs at most 20 characters, the length of -9223372036854775808.
        const bool fits = (isText(from) && from.size > 0 && from.size <= to.size && from.unicode == to.unicode) ||
                          (from.isInteger() && to.size >= 20);
        if (fits) {
            // Padding changes the value as the SQL runs, even where the text itself needed no
            // conversion.
            if (to.fixed)
                runtime = true;
            return padded(t, to);
        }
        // The length is checked by the inner call and the blanks are added by the outer one, so
        // padding is applied only to a text that has passed the check.
        runtime = true;
        return padded(text::fill(QStringLiteral("tsql_fit(%1, %2%3)"), t, to.size, to.unicode ? ", 1" : ""), to);
    }
    default: return v.sql;
    }
}

// A text of type char(n) or nchar(n) padded with blanks to its length.
QString Printer::padded(const QString& sql, const SqlType& to)
{
    // Types of varying length come back unchanged, so callers may pass any text type without
    // testing it first.
    if (!to.fixed || to.size <= 0)
        return sql;
    return text::fill(QStringLiteral("tsql_pad(%1, %2%3)"), sql, to.size, to.unicode ? ", 1" : "");
}

// A value converted to money, its range checked; the message names the type converted from.
QString Printer::moneyOf(const QString& sql, const SqlType& from, int scale)
{
    // Only float and decimal are named as such; a text or a bigint, for instance, is reported as
    // "expression".
    const char* name = from.kind == TypeKind::Float ? "float" : from.kind == TypeKind::Decimal ? "numeric" : "expression";
    return text::fill(QStringLiteral("tsql_money(%1, %2, '%3')"), sql, scale, QLatin1String(name));
}

// Prints the operand once, then chooses the conversion by target kind. Only the SQL of the result
// is filled in here, not its type.
Out Printer::cast(const Expr& e)
{
    Out a = print(*e.args[0]);
    Out o;
    const SqlType& to = e.castType;
    const Expr* node = e.args[0].get();
    if (a.type.kind == TypeKind::Null) {
        o.sql = "NULL";
        return o;
    }
    switch (to.kind) {
    case TypeKind::Text: {
        // CAST and CONVERT without a positive size use 30 characters, the T-SQL default. For any
        // other call text n becomes 0, which skips the fitting and cutting of non-datetime values
        // below.
        const int n = to.size > 0 ? to.size : (e.text == "convert" || e.text == "cast" ? 30 : 0);
        SqlType target = to;
        // The working copy carries the effective length, so padded fills a char without a declared
        // size to 30 characters, while to keeps the size as declared.
        target.size = n;
        if (a.type.kind == TypeKind::DateTime) {
            // a char(n) target keeps n characters: the style's text padded with blanks
            int len = 0, start = 1;
            // The simple styles are slices of the storage text, and SQLite's substr counts from 1.
            // In 2024-03-05 14:30:15.250 the time begins at character 12, so style 108 takes 8
            // characters from there and gives 14:30:15.
            switch (e.style) {
            case 108:
            case 8:
                start = 12;
                len = 8;
                break;
            case 120:
            case 20: len = 19; break;
            case 121:
            case 21: len = 23; break;
            case 23: len = 10; break;
            case 114:
            case 14:
                start = 12;
                len = 12;
                break;
            case 112:
            case 12:
                // The first 10 characters are the date; without its dashes 2024-03-05 becomes
                // 20240305. That is 8 characters, so only a longer target needs padding.
                o.sql = text::fill(QStringLiteral("substr(replace(substr(%1, 1, 10), '-', ''), 1, %2)"), a.sql, n);
                if (n > 8)
                    o.sql = padded(o.sql, target);
                return o;
            case 111:
            case 11:
            case 102:
            case 2: {
                // Style 111 gives 2024/03/05 and style 102 gives 2024.03.05. Replacing the dashes
                // keeps the length at 10, the limit used for padding below.
                const QString sep = (e.style == 111 || e.style == 11) ? "/" : ".";
                o.sql = text::fill(QStringLiteral("substr(replace(substr(%1, 1, 10), '-', '%3'), 1, %2)"), a.sql, n, sep);
                if (n > 10)
                    o.sql = padded(o.sql, target);
                return o;
            }
            default:
                // the styles written otherwise than the storage text (CAST: style 0)
                len = text::styledDateTimeLength(e.style);
                // A length of 0 marks a style that cannot be printed. It is refused here, before
                // the length is used for cutting and padding.
                if (len == 0)
                    unsupported(QStringLiteral("CONVERT of a datetime to text with style %1").arg(e.style), e.pos);
                o.sql = text::fill(QStringLiteral("substr(tsql_dtstyle(%1, %2), 1, %3)"), a.sql, e.style, n > 0 ? n : len);
                if (n > len)
                    o.sql = padded(o.sql, target);
                return o;
            }
            // the style's text is len characters: padded only when n is longer
            o.sql = text::fill(QStringLiteral("substr(%1, %2, %3)"), a.sql, start, std::min(len, n > 0 ? n : len));
            // With style 120, char(25) gets 6 blanks after the 19 characters. For varchar(10) the
            // smaller length was already used above, which leaves just the date, as 2024-03-05.
            if (n > len)
                o.sql = padded(o.sql, target);
            return o;
        }
        QString s = a.sql;
        // Money has to be tested before isDecimal, which is true for it as well, and the general
        // isNumeric test has to come last. Money styles other than 1 and 2 are passed on as 0.
        if (a.type.kind == TypeKind::Money)
            s = text::fill(QStringLiteral("tsql_moneytext(%1, %2)"), s, e.style == 1 || e.style == 2 ? e.style : 0);
        else if (a.type.isDecimal())
            s = text::fill(QStringLiteral("tsql_dectext(%1, %2)"), s, a.type.scale);
        else if (a.type.kind == TypeKind::Float)
            s = "tsql_floattext(" + s + ")";
        else if (a.type.isNumeric())
            s = "CAST(" + s + " AS TEXT)";
        if (n > 0 && a.type.isNumeric()) {
            // a number longer than the text: an integer into char or varchar
            // is "*", anything else is an overflow error naming both types
            const bool star = a.type.isInteger() && !to.unicode;
            const char* from = a.type.isInteger()               ? "expression"
                               : a.type.kind == TypeKind::Float ? "float"
                               : a.type.kind == TypeKind::Money ? "money"
                                                                : "numeric";
            const QString toName = QString(to.unicode ? "n" : "") + (to.fixed ? "char" : "varchar");
            s = text::fill(QStringLiteral("tsql_numfit(%1, %2, '%3', '%4')"), s, n, star ? "" : from, toName);
        } else if (n > 0 && !(isText(a.type) && a.type.size > 0 && a.type.size <= n)) {
            // A text longer than the target is cut without an error, unlike in store. The call is
            // left out when the declared size already fits: varchar(10) into varchar(30) is not
            // cut, varchar(50) is.
            s = cutText(s, n, to.unicode);
        }
        o.sql = padded(s, target);
        return o;
    }
    case TypeKind::DateTime:
        // a style that reads the day before the month
        if (text::dayBeforeMonth(e.style) && isText(a.type)) {
            // A literal is parsed while printing, so a bad date fails with its position. Blank
            // literals and all other texts are left to tsql_dtin, which receives the style as the
            // SQL runs.
            if (node->kind == ExprKind::String && !node->text.trimmed().isEmpty()) {
                const QString n = text::normaliseDateTimeText(node->text, e.style);
                if (n.isEmpty())
                    fail(text::dateTimeConversionMessage(node->text), node->pos);
                o.sql = quoteText(n);
            } else {
                o.sql = text::fill(QStringLiteral("tsql_dtin(%1, %2)"), a.sql, e.style);
            }
            return o;
        }
        o.sql = toDateTime(a, node);
        return o;
    case TypeKind::Int:
    case TypeKind::BigInt:
        if (a.type.isInteger()) {
            o.sql = a.sql;
            return o;
        }
        if (isText(a.type) || isUnknown(a.type)) {
            o.sql = node->kind == ExprKind::String ? toNumber(a, node, to) : "tsql_num(" + a.sql + ", 'int')";
            return o;
        }
        if (a.type.kind == TypeKind::DateTime) {
            // A datetime is rounded to the nearest whole number rather than cut, so a numeric
            // value of 45000.75 gives 45001.
            o.sql = "CAST(round(tsql_dtnum(" + a.sql + ")) AS INTEGER)";
            return o;
        }
        // money rounds to a whole number (half away from zero); decimal and float are cut toward zero
        if (wide(a.type))
            o.sql = a.type.kind == TypeKind::Money ? "tsql_dint(tsql_dec(" + a.sql + ", 0))" : "tsql_dint(" + a.sql + ")";
        else
            o.sql = a.type.kind == TypeKind::Money ? "CAST(round(" + a.sql + ") AS INTEGER)" : "CAST(" + a.sql + " AS INTEGER)";
        return o;
    // Going through float keeps fractions: 0.5 differs from 0 and gives 1, whereas an integer
    // conversion would have cut it to 0 first.
    case TypeKind::Bit: o.sql = "(" + toNumber(a, node, SqlType::of(TypeKind::Float)) + " <> 0)"; return o;
    case TypeKind::Decimal:
    case TypeKind::Money:
        // Every int and bit lies within the range of money, so those two skip the check and are
        // returned unchanged below. Bigint has to be checked.
        if (to.kind == TypeKind::Money && a.type.kind != TypeKind::Int && a.type.kind != TypeKind::Bit) {
            o.sql = moneyOf(a.type.kind == TypeKind::DateTime ? "tsql_dtnum(" + a.sql + ")" : a.sql, a.type, to.scale);
            return o;
        }
        if (a.type.isInteger()) {
            o.sql = a.sql;
            return o;
        }
        o.sql = QStringLiteral("tsql_dec(%1, %2, %3)")
                    .arg(a.type.kind == TypeKind::DateTime ? "tsql_dtnum(" + a.sql + ")" : a.sql, QString::number(to.scale),
                         QString::number(to.precision));
        return o;
    case TypeKind::Float:
        if (a.type.kind == TypeKind::DateTime) {
            o.sql = "tsql_dtnum(" + a.sql + ")";
            return o;
        }
        // Wide decimals may be held as a BLOB, which SQLite's CAST cannot read as a number, so
        // they take their own path.
        if (wide(a.type)) {
            o.sql = floatOf(a);
            return o;
        }
        // The cast matters even for whole numbers, because SQLite divides integers as integers: 1
        // / 2 is 0, but CAST(1 AS REAL) / 2 is 0.5.
        o.sql = "CAST(" + toNumber(a, node, to) + " AS REAL)";
        return o;
    default: unsupported(QStringLiteral("conversion to %1").arg(to.toString()), e.pos);
    }
}

// A form in the function table takes precedence over a handler, so an entry added below has no
// effect for a function that also has a form.
Out Printer::function(const Expr& e, const FunctionInfo& fn)
{
    if (fn.form)
        return formFunction(e, fn);
    using Routine = Out (Printer::*)(const Expr&);
    // Every function without a form needs an entry here, under the lower-case name that e.text
    // holds. For a missing key, value() returns a null member pointer, which must not be called.
    static const QHash<QString, Routine> routines = {{"count", &Printer::aggregate},
                                                     {"count_big", &Printer::aggregate},
                                                     {"sum", &Printer::aggregate},
                                                     {"avg", &Printer::aggregate},
                                                     {"min", &Printer::aggregate},
                                                     {"max", &Printer::aggregate},
                                                     {"isnull", &Printer::isNullFunction},
                                                     {"coalesce", &Printer::coalesce},
                                                     {"nullif", &Printer::nullIf},
                                                     {"isdate", &Printer::isDate},
                                                     {"grouping", &Printer::grouping},
                                                     {"datalength", &Printer::dataLength},
                                                     {"scope_identity", &Printer::scopeIdentity}};
    return (this->*routines.value(e.text))(e);
}

// An argument brought in as the function's table entry says.
Out Printer::argument(const Expr& call, size_t i, ArgKind kind)
{
    const Expr& a = *call.args[i];
    if (kind == ArgKind::DatePart) {
        // A date part such as day in DATEADD(day, ...) arrives as a plain column name, so it is
        // never printed as an expression. Anything else, including a qualified name, is refused;
        // the message counts arguments from 1.
        if (a.kind != ExprKind::Column || !a.qualifier.isEmpty())
            fail(text::fill(QStringLiteral("Invalid parameter %1 specified for %2."), i + 1, call.text), call.pos);
        Out o;
        o.sql = quoteText(datePart(a.text, call.pos));
        return o;
    }
    Out o = print(a);
    switch (kind) {
    // Decimals and floats get their T-SQL text here, because SQLite's own conversion would not
    // keep the declared places. Integers and texts pass unchanged.
    case ArgKind::Text:
        if (o.type.isDecimal())
            o.sql = text::fill(QStringLiteral("tsql_dectext(%1, %2)"), o.sql, o.type.scale);
        else if (o.type.kind == TypeKind::Float)
            o.sql = "tsql_floattext(" + o.sql + ")";
        else if (o.type.kind == TypeKind::DateTime)
            unsupported(QStringLiteral("%1 of a datetime").arg(call.text.toUpper()), call.pos);
        break;
    case ArgKind::Int:
        // Numbers keep their SQL even when they are not integers; only other known types, such as
        // text, are converted.
        if (!o.type.isNumeric() && !isUnknown(o.type))
            o.sql = toNumber(o, &a, SqlType::of(TypeKind::Int));
        break;
    case ArgKind::Number:
        if (isText(o.type))
            o.sql = toNumber(o, &a, SqlType::of(TypeKind::Float));
        break;
    case ArgKind::DateTime: o.sql = toDateTime(o, &a); break;
    default: break;
    }
    return o;
}

// A function printed by its form: the arguments it names brought in,
// those left out by their defaults.
Out Printer::formFunction(const Expr& e, const FunctionInfo& fn)
{
    const QString form = QString::fromLatin1(fn.form);
    QStringList printed;
    const size_t given = e.args.size();
    for (size_t i = 0; i < std::max(given, fn.args.size()); ++i) {
        // An argument is printed only if the form uses it, so an unused one does not go through
        // the checks and conversions in argument.
        const bool named = printsArgument(fn, i);
        if (i < given && named) {
            printed << argument(e, i, fn.arg(i)).sql;
        } else if (i >= given && i < fn.defaults.size() && fn.defaults[i]) {
            printed << QString::fromLatin1(fn.defaults[i]);
        } else if (i < given) {
            // The empty entry holds the place of an argument the form does not use, so that %3
            // still finds the third argument.
            printed << QString();
        }
    }
    Out o;
    // The form is read in a single pass and inserted SQL is not scanned again, so a "%1" inside a
    // string literal stays as it is. With arguments a and b, a form f(%2, %1) gives f(b, a).
    for (qsizetype k = 0; k < form.size(); ++k) {
        const QChar c = form[k];
        if (c == '%' && k + 1 < form.size() && form[k + 1] == '*') {
            o.sql += printed.join(", ");
            ++k;
        } else if (c == '%' && k + 1 < form.size() && form[k + 1].isDigit()) {
            // Marks count from 1 and have a single digit, so a form can address at most nine
            // arguments. A mark without an entry in the list prints nothing.
            o.sql += printed.value(form[k + 1].digitValue() - 1);
            ++k;
        } else {
            o.sql += c;
        }
    }
    if (const SqlType& t = typeOf(e); fn.cutToType && t.isText() && t.size > 0)
        o.sql = cutText(o.sql, t.size, t.unicode);
    // ABS of an exact decimal that may be held as a BLOB
    if (fn.sqlite && QLatin1String(fn.sqlite) == QLatin1String("abs") && !e.args.empty() && wide(typeOf(*e.args[0])))
        o.sql = "tsql_dabs(" + o.sql.mid(4);
    // The range check has to wrap the SQL last. The ABS step above removes the first four
    // characters, "abs(", and would cut into the name of a wrapper added earlier.
    if (const SqlType& t = typeOf(e); fn.checked)
        o.sql = t.isDecimal() ? exact(o.sql, t, false) : checkedInt(o.sql, t);
    return o;
}

// Chooses between SQLite's own aggregates and the tsql_ ones by argument type. MIN and MAX over a
// text expression get an explicit collation, since in SQLite a plain column brings its own but a
// computed text has none.
Out Printer::aggregate(const Expr& e)
{
    Out o;
    const QString& f = e.text;
    // COUNT(*) has to leave before the first argument is read.
    if (e.star) {
        o.sql = "count(*)";
        return o;
    }
    Out a = print(*e.args[0]);
    const QString d = e.distinct ? "DISTINCT " : "";
    // The order of the branches matters, as the exact decimals must be taken before the general
    // cases. AVG of integers divides the sum by count(x), and both skip NULL: for 1, NULL and 2
    // that is 3 / 2, cut to 1.
    if (f == "count" || f == "count_big")
        o.sql = "count(" + d + a.sql + ")";
    else if (f == "sum" && a.type.isDecimal() && !e.distinct)
        o.sql = text::fill(QStringLiteral("tsql_sumdec(%1, %2%3)"), a.sql, a.type.scale,
                           a.type.kind == TypeKind::Money ? ", 'money'" : "");
    else if (f == "avg" && a.type.isDecimal() && !e.distinct)
        // SUM / COUNT of exact decimals, cut at the result's places
        o.sql = QStringLiteral("tsql_avgdec(%1, %2, %3%4)")
                    .arg(a.sql, QString::number(a.type.scale), QString::number(typeOf(e).scale),
                         a.type.kind == TypeKind::Money ? QStringLiteral(", 'money'") : QString());
    else if ((f == "min" || f == "max") && wide(a.type))
        o.sql = "tsql_d" + f + "(" + d + a.sql + ")";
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
Out Printer::grouping(const Expr& e)
{
    const Expr& key = *e.args[0];
    bool rolled = key.kind == ExprKind::Null;
    if (key.kind == ExprKind::Column) {
        const Note& k = note(key);
        // The set is searched in lower case, so the names in rolled_ must be stored that way, in
        // the form alias.column.
        rolled = rolled_.contains((k.sqlAlias + "." + k.column->name).toLower());
    }
    Out o;
    o.sql = rolled ? QStringLiteral("1") : QStringLiteral("0");
    return o;
}

// ISNULL(a, b) has a's type; b is brought to it.
Out Printer::isNullFunction(const Expr& e)
{
    Out a = print(*e.args[0]), b = print(*e.args[1]);
    Out o;
    const SqlType& t = typeOf(e);
    QString second;
    // With no known type for the first argument there is nothing to convert to, so the second is
    // used as it is. The text case has to come before store, which would reject a long literal:
    // for a varchar(3) first argument, 'abcdef' becomes 'abc'.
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
Out Printer::coalesce(const Expr& e)
{
    QStringList parts;
    // SQLite's coalesce returns the first non-NULL value as it stands, so without this step the
    // result could be a text on one row and a number on another.
    for (const auto& a : e.args)
        parts << convertResult(print(*a), a.get(), typeOf(e));
    Out o;
    o.sql = "coalesce(" + parts.join(", ") + ")";
    return o;
}

Out Printer::nullIf(const Expr& e)
{
    Out a = print(*e.args[0]), b = print(*e.args[1]);
    // The two sides are brought to comparable types before the SQL is put together, and
    // textCompare then decides on the collation from the outcome.
    unify(a, e.args[0].get(), b, e.args[1].get());
    Out o;
    o.sql = "nullif(" + a.sql + ", " + b.sql + (textCompare(a, b) ? " COLLATE TSQL_CI" : "") + ")";
    return o;
}

Out Printer::isDate(const Expr& e)
{
    Out a = print(*e.args[0]);
    Out o;
    // A datetime is valid by its type, so only NULL has to be ruled out; IS NOT NULL then gives 0,
    // not NULL.
    o.sql = a.type.kind == TypeKind::DateTime ? "(" + a.sql + " IS NOT NULL)" : "tsql_isdate(" + a.sql + ")";
    return o;
}

// SCOPE_IDENTITY(): the last identity an insert of this batch gave, kept
// by the batch runner (NULL before the batch's first such insert).
Out Printer::scopeIdentity(const Expr&)
{
    Bind b;
    // The identity is bound as a variable, so the printed SQL does not contain the value and the
    // text stays the same from one run to the next.
    b.variable = QStringLiteral("@@scope_identity");
    Out o;
    o.sql = marker(b);
    return o;
}

// DATALENGTH: the bytes a value takes, by its type: numbers and datetimes
// their fixed size, a Unicode text two bytes a character, any other text
// its bytes in the database's code page.
Out Printer::dataLength(const Expr& e)
{
    Out a = print(*e.args[0]);
    const SqlType& t = a.type;
    // Zero means that the type has no fixed size, and the value is then measured as the SQL runs.
    int bytes = 0;
    switch (t.kind) {
    case TypeKind::Bit: bytes = 1; break;
    case TypeKind::Int: bytes = 4; break;
    case TypeKind::BigInt:
    case TypeKind::Money:
    case TypeKind::Float:
    case TypeKind::DateTime: bytes = 8; break;
    // The storage size of a decimal follows from its declared precision, not from the value:
    // decimal(10, 2) takes 9 bytes even for 1.
    case TypeKind::Decimal: bytes = t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17; break;
    default: break;
    }
    Out o;
    // The NULL type also leaves bytes at 0, so it has to be tested before the fallback that
    // measures the value.
    if (t.kind == TypeKind::Null)
        o.sql = QStringLiteral("NULL");
    else if (bytes > 0)
        o.sql = text::fill(QStringLiteral("(CASE WHEN %1 IS NULL THEN NULL ELSE %2 END)"), a.sql, bytes);
    else
        o.sql = QStringLiteral("tsql_datalength(%1%2)").arg(a.sql, isText(t) && t.unicode ? QStringLiteral(", 1") : QString());
    return o;
}

QString Printer::datePart(const QString& p, Pos pos)
{
    const QString l = p.toLower();
    // The short names are easy to confuse: y is the day of the year, not the year, and m is the
    // month, while minutes are mi or n. Keys must be in lower case, as the lookup uses the lowered
    // name.
    static const QHash<QString, QString> map = {{"year", "year"},
                                                {"yy", "year"},
                                                {"yyyy", "year"},
                                                {"month", "month"},
                                                {"mm", "month"},
                                                {"m", "month"},
                                                {"day", "day"},
                                                {"dd", "day"},
                                                {"d", "day"},
                                                {"hour", "hour"},
                                                {"hh", "hour"},
                                                {"minute", "minute"},
                                                {"mi", "minute"},
                                                {"n", "minute"},
                                                {"second", "second"},
                                                {"ss", "second"},
                                                {"s", "second"},
                                                {"millisecond", "millisecond"},
                                                {"ms", "millisecond"},
                                                {"week", "week"},
                                                {"wk", "week"},
                                                {"ww", "week"},
                                                {"weekday", "weekday"},
                                                {"dw", "weekday"},
                                                {"dayofyear", "dayofyear"},
                                                {"dy", "dayofyear"},
                                                {"y", "dayofyear"},
                                                {"quarter", "quarter"},
                                                {"qq", "quarter"},
                                                {"q", "quarter"}};
    auto it = map.constFind(l);
    // Reading the value below relies on fail not returning, since the end iterator has no value.
    // The message quotes the name as it was written, not in lower case.
    if (it == map.constEnd())
        fail(QStringLiteral("'%1' is not a recognized datepart option.").arg(p), pos);
    return it.value();
}

} // namespace canteen::tsql::detail
