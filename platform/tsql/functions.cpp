/*
 * Keeps two tables and the lookups over them: the T-SQL functions the translator knows, and the
 * SQLite functions that printed statements may call. A row of the first table names its
 * result-type routine, its SQLite form and the SQLite function behind that form, so a call can be
 * typed and printed from the row alone. The rows of the two tables are tied by that SQLite name
 * only, which is how isVolatile() gets from a T-SQL function to its volatility. Both indexes are
 * built on first use and hold pointers into the tables, so the tables must not change afterwards.
 */
#include "platform/tsql/functions.h"

#include <QHash>

namespace canteen::tsql {

namespace {

SqlType intType(const std::vector<SqlType>&)
{
    return SqlType::of(TypeKind::Int);
}
SqlType floatType(const std::vector<SqlType>&)
{
    return SqlType::of(TypeKind::Float);
}
SqlType dateTimeType(const std::vector<SqlType>&)
{
    return SqlType::of(TypeKind::DateTime);
}
// REPLACE and REPLICATE of a text that is not max give at most a page of it
// (cut there), of max text max; SPACE gives at most a page of blanks
SqlType pageOfFirst(const std::vector<SqlType>& a)
{
    // Size 0 stands for max here. A varchar(20) or a number starts as 8000, a max text starts as 0
    // and keeps it.
    SqlType t = SqlType::text(a[0].isText() && a[0].size == 0 ? 0 : 8000);
    t.unicode = a[0].isText() && a[0].unicode;
    // The unicode flag is already set when page() is asked, because page() is called on t as it
    // then stands. A max text skips this step, or it would be cut down to a page.
    if (t.size)
        t.size = t.page();
    return t;
}
SqlType page(const std::vector<SqlType>&)
{
    return SqlType::text(8000);
}
SqlType text1(const std::vector<SqlType>&)
{
    return SqlType::text(1);
}
SqlType text10(const std::vector<SqlType>&)
{
    return SqlType::text(10);
}
SqlType text36(const std::vector<SqlType>&)
{
    return SqlType::text(36);
}
// Reads a[0] without a check, as the other routines that look at their first argument do. A row
// using one of them therefore needs a minimum of at least one argument.
SqlType firstType(const std::vector<SqlType>& a)
{
    return a[0];
}
// a text keeps its length; anything else prints as up to 30 characters
SqlType textOfFirst(const std::vector<SqlType>& a)
{
    return a[0].isText() ? SqlType::text(a[0].size) : SqlType::text(30);
}
// An integer argument of whatever width gives a plain Int, while a decimal, money or float
// argument keeps its own type.
SqlType signType(const std::vector<SqlType>& a)
{
    return a[0].isInteger() ? SqlType::of(TypeKind::Int) : a[0];
}
// CEILING and FLOOR keep their argument's type: a decimal loses its places,
// money stays money
SqlType wholeOfFirst(const std::vector<SqlType>& a)
{
    // A decimal(10,2) becomes decimal(10,0): the precision is kept and only the scale drops to
    // zero.
    return a[0].kind == TypeKind::Decimal ? SqlType::decimal(a[0].precision, 0) : a[0];
}
SqlType nameText(const std::vector<SqlType>&)
{
    SqlType t = SqlType::text(30);
    t.unicode = true;
    return t;
}

using A = ArgKind;
// Shared by the rows that have no default arguments. Its length has to match
// FunctionInfo::defaults, as the array is copied into that field.
constexpr std::array<const char*, 3> none{nullptr, nullptr, nullptr};

// Rows are filled by position, so the trailing flags after the defaults are aggregate, cutToType
// and checked in that order: "false, true" sets cutToType alone, "false, false, true" sets checked
// alone. Names must be lower case and unique, since findFunction() compares them exactly and a
// later duplicate would replace the earlier one in its index. With the defaults of the str row,
// STR(x) prints as tsql_str(x, 10, 0).
const FunctionInfo kFunctions[] = {
    // name, arguments min/max, argument kinds, result, form, SQLite function, defaults, aggregate
    {"count", 1, 1, {A::Value}, nullptr, nullptr, nullptr, none, true},
    {"count_big", 1, 1, {A::Value}, nullptr, nullptr, nullptr, none, true},
    {"sum", 1, 1, {A::Value}, nullptr, nullptr, nullptr, none, true},
    {"avg", 1, 1, {A::Value}, nullptr, nullptr, nullptr, none, true},
    {"min", 1, 1, {A::Value}, nullptr, nullptr, nullptr, none, true},
    {"max", 1, 1, {A::Value}, nullptr, nullptr, nullptr, none, true},
    {"isnull", 2, 2, {A::Value}, nullptr, nullptr, nullptr, none},
    {"coalesce", 0, -1, {A::Value}, nullptr, nullptr, nullptr, none},
    {"nullif", 2, 2, {A::Value}, nullptr, nullptr, nullptr, none},
    {"isdate", 1, 1, {A::Value}, nullptr, nullptr, "tsql_isdate", none},
    {"grouping", 1, 1, {A::Value}, nullptr, nullptr, nullptr, none},
    {"scope_identity", 0, 0, {A::Value}, nullptr, nullptr, nullptr, none},
    {"getdate", 0, 0, {A::Value}, dateTimeType, "tsql_getdate()", "tsql_getdate", none},
    {"current_timestamp", 0, 0, {A::Value}, dateTimeType, "tsql_getdate()", "tsql_getdate", none},
    {"sysdatetime", 0, 0, {A::Value}, dateTimeType, "tsql_getdate()", "tsql_getdate", none},
    {"newid", 0, 0, {A::Value}, text36, "tsql_newid()", "tsql_newid", none},
    {"object_id", 1, 2, {A::Value}, intType, "tsql_object_id(%1)", "tsql_object_id", none},
    {"isnumeric", 1, 1, {A::Value}, intType, "tsql_isnumeric(%1)", "tsql_isnumeric", none},
    {"datalength", 1, 1, {A::Value}, nullptr, nullptr, "tsql_datalength", none},
    {"len", 1, 1, {A::Text}, intType, "length(rtrim(%1, ' '))", "length", none},
    {"left", 2, 2, {A::Text, A::Int}, textOfFirst, "tsql_left(%1, %2)", "tsql_left", none},
    {"right", 2, 2, {A::Text, A::Int}, textOfFirst, "tsql_right(%1, %2)", "tsql_right", none},
    {"substring", 3, 3, {A::Text, A::Int, A::Int}, textOfFirst, "tsql_substring(%1, %2, %3)", "tsql_substring", none},
    {"upper", 1, 1, {A::Text}, textOfFirst, "tsql_upper(%1)", "tsql_upper", none},
    {"lower", 1, 1, {A::Text}, textOfFirst, "tsql_lower(%1)", "tsql_lower", none},
    {"ltrim", 1, 1, {A::Text}, textOfFirst, "ltrim(%1, ' ')", "ltrim", none},
    {"rtrim", 1, 1, {A::Text}, textOfFirst, "rtrim(%1, ' ')", "rtrim", none},
    {"trim", 1, 1, {A::Text}, textOfFirst, "trim(%1, ' ')", "trim", none},
    {"charindex", 2, 3, {A::Text, A::Text, A::Int}, intType, "tsql_charindex(%*)", "tsql_charindex", none},
    {"replace", 3, 3, {A::Text}, pageOfFirst, "tsql_replace(%*)", "tsql_replace", none, false, true},
    // STUFF(text, start, length, replacement): the length's and the replacement's conversions are tsql_stuff's
    {"stuff", 4, 4, {A::Text, A::Int, A::Value}, pageOfFirst, "tsql_stuff(%1, %2, %3, %4)", "tsql_stuff", none, false, true},
    {"replicate", 2, 2, {A::Text, A::Int}, pageOfFirst, "tsql_replicate(%1, %2)", "tsql_replicate", none, false, true},
    {"space", 1, 1, {A::Int}, page, "tsql_replicate(' ', %1)", "tsql_replicate", none, false, true},
    {"str", 1, 3, {A::Value, A::Int, A::Int}, text10, "tsql_str(%1, %2, %3)", "tsql_str", {nullptr, "10", "0"}},
    {"abs", 1, 1, {A::Number}, firstType, "abs(%1)", "abs", none, false, false, true},
    {"sign", 1, 1, {A::Number}, signType, "sign(%1)", "sign", none},
    {"round", 2, 3, {A::Number, A::Int, A::Int}, firstType, "tsql_round(%*)", "tsql_round", none, false, false, true},
    {"floor", 1, 1, {A::Value}, wholeOfFirst, "tsql_floor(%1)", "tsql_floor", none},
    {"ceiling", 1, 1, {A::Value}, wholeOfFirst, "tsql_ceiling(%1)", "tsql_ceiling", none},
    {"power", 2, 2, {A::Value}, floatType, "tsql_power(%*)", "tsql_power", none},
    {"sqrt", 1, 1, {A::Value}, floatType, "tsql_sqrt(%*)", "tsql_sqrt", none},
    {"year", 1, 1, {A::DateTime}, intType, "CAST(substr(%1, 1, 4) AS INTEGER)", "substr", none},
    {"month", 1, 1, {A::DateTime}, intType, "CAST(substr(%1, 6, 2) AS INTEGER)", "substr", none},
    {"day", 1, 1, {A::DateTime}, intType, "CAST(substr(%1, 9, 2) AS INTEGER)", "substr", none},
    {"dateadd", 3, 3, {A::DatePart, A::Int, A::DateTime}, dateTimeType, "tsql_dateadd(%1, %2, %3)", "tsql_dateadd", none},
    {"datediff", 3, 3, {A::DatePart, A::DateTime, A::DateTime}, intType, "tsql_datediff(%1, %2, %3)", "tsql_datediff", none},
    {"datepart", 2, 2, {A::DatePart, A::DateTime}, intType, "tsql_datepart(%1, %2)", "tsql_datepart", none},
    {"datename", 2, 2, {A::DatePart, A::DateTime}, nameText, "tsql_datename(%1, %2)", "tsql_datename", none},
    {"ascii", 1, 1, {A::Text}, intType, "unicode(%1)", "unicode", none},
    {"unicode", 1, 1, {A::Text}, intType, "unicode(%1)", "unicode", none},
    {"char", 1, 1, {A::Int}, text1, "char(%1)", "char", none},
    {"nchar", 1, 1, {A::Int}, text1, "char(%1)", "char", none},
};

} // namespace

// The vector is made on the first call and lives until the program ends, so the returned reference
// and pointers to its elements stay valid.
const std::vector<SqliteFunction>& sqliteFunctions()
{
    // A row with three values is deterministic, not an aggregate and has to be registered by the
    // backend. The argument counts are those of the printed call and can differ from the T-SQL
    // ones: STR takes one to three arguments, but its form fills in the defaults, so tsql_str
    // takes exactly three. A maximum of -1 sets no upper limit.
    static const std::vector<SqliteFunction> all = {
        // registered by the SQLite backend
        {"like", 2, 3},
        {"tsql_dt", 1, 1},
        {"tsql_dtin", 2, 2},
        {"tsql_dtstyle", 2, 2},
        {"tsql_dtadd", 2, 2},
        {"tsql_dtdiff", 2, 2},
        {"tsql_dtnum", 1, 1},
        {"tsql_getdate", 0, 0, Volatility::PerStatement},
        {"tsql_isdate", 1, 1},
        {"tsql_stuff", 4, 4},
        {"tsql_dateadd", 3, 3},
        {"tsql_datediff", 3, 3},
        {"tsql_datepart", 2, 2},
        {"tsql_datename", 2, 2},
        {"tsql_num", 1, 2},
        {"tsql_dec", 2, 3},
        {"tsql_exact", 4, 4},
        {"tsql_dchain", 5, -1},
        {"tsql_ddiv", 5, 5},
        {"tsql_dmod", 5, 5},
        {"tsql_dcmp", 3, 3},
        {"tsql_declit", 1, 1},
        {"tsql_dfloat", 1, 1},
        {"tsql_dint", 1, 1},
        {"tsql_dabs", 1, 1},
        {"tsql_dkey", 2, 2},
        {"tsql_round", 2, 3},
        {"tsql_dectext", 2, 2},
        {"tsql_floattext", 1, 1},
        {"tsql_moneytext", 2, 2},
        {"tsql_pad", 2, 3},
        {"tsql_idiv", 2, 2},
        {"tsql_int", 1, 1},
        {"tsql_ichain", 2, -1},
        {"tsql_bigint", 1, 1},
        {"tsql_float", 1, 1},
        {"tsql_money", 3, 3},
        {"tsql_div", 2, 2},
        {"tsql_mod", 2, 2},
        {"tsql_floor", 1, 1},
        {"tsql_ceiling", 1, 1},
        {"tsql_power", 2, 2},
        {"tsql_sqrt", 1, 1},
        {"tsql_isnumeric", 1, 1},
        {"tsql_upper", 1, 1},
        {"tsql_lower", 1, 1},
        {"tsql_left", 2, 2},
        {"tsql_right", 2, 2},
        {"tsql_substring", 3, 3},
        {"tsql_charindex", 2, 3},
        {"tsql_replace", 3, 3},
        {"tsql_replicate", 2, 2},
        {"tsql_str", 3, 3},
        {"tsql_cut", 2, 2},
        {"tsql_fit", 2, 3},
        {"tsql_datalength", 1, 2},
        {"tsql_numfit", 4, 4},
        {"tsql_newid", 0, 0, Volatility::Volatile},
        {"tsql_object_id", 1, 1, Volatility::Volatile},
        {"tsql_sumdec", 2, 3, Volatility::Deterministic, true},
        {"tsql_avgdec", 3, 4, Volatility::Deterministic, true},
        {"tsql_dmin", 1, 1, Volatility::Deterministic, true},
        {"tsql_dmax", 1, 1, Volatility::Deterministic, true},
        {"tsql_single", 1, 1, Volatility::Deterministic, true},
        // SQLite's own
        {"last_insert_rowid", 0, 0, Volatility::Volatile, false, true},
        {"length", 1, 1, Volatility::Deterministic, false, true},
        {"substr", 2, 3, Volatility::Deterministic, false, true},
        {"ltrim", 1, 2, Volatility::Deterministic, false, true},
        {"rtrim", 1, 2, Volatility::Deterministic, false, true},
        {"trim", 1, 2, Volatility::Deterministic, false, true},
        {"abs", 1, 1, Volatility::Deterministic, false, true},
        {"sign", 1, 1, Volatility::Deterministic, false, true},
        {"unicode", 1, 1, Volatility::Deterministic, false, true},
        {"char", 1, -1, Volatility::Deterministic, false, true},
    };
    return all;
}

// The name is matched exactly, including its case, against the names as the table above writes
// them.
const SqliteFunction* findSqliteFunction(const QString& name)
{
    // The lambda runs once, and C++ makes that safe when several threads arrive first together.
    // The pointers stored are addresses of elements of the static vector, not of copies, which is
    // why the loop variable is a reference.
    static const QHash<QString, const SqliteFunction*> index = [] {
        QHash<QString, const SqliteFunction*> h;
        for (const SqliteFunction& f : sqliteFunctions())
            h.insert(QString::fromLatin1(f.name), &f);
        return h;
    }();
    // QHash::value() gives a default value for a missing key, which for a pointer is nullptr.
    return index.value(name);
}

// PerStatement counts as volatile too, because its value changes from one run of the statement to
// the next. For getdate the row leads to tsql_getdate, which is PerStatement, so the answer is
// true; len leads to length, which is Deterministic, so it is false. A row without an SQLite
// function, or with one the table above does not list, answers false.
bool FunctionInfo::isVolatile() const
{
    const SqliteFunction* f = sqlite ? findSqliteFunction(QString::fromLatin1(sqlite)) : nullptr;
    return f && f->volatility != Volatility::Deterministic;
}

// The caller has to lower the name first: "LEN" is not found, "len" is. The parser already stores
// function names in lower case in its Func nodes, so their text can be passed as it is.
const FunctionInfo* findFunction(const QString& lowerName)
{
    static const QHash<QString, const FunctionInfo*> index = [] {
        QHash<QString, const FunctionInfo*> h;
        for (const FunctionInfo& f : kFunctions)
            h.insert(QString::fromLatin1(f.name), &f);
        return h;
    }();
    return index.value(lowerName);
}

} // namespace canteen::tsql
