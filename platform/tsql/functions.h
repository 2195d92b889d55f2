#pragma once

#include <QString>
#include <array>
#include <vector>

#include "platform/tsql/export.h"
#include "platform/tsql/types.h"

namespace canteen::tsql {

// Whether a function gives the same value for the same arguments.
enum class Volatility {
    Deterministic, // always
    PerStatement,  // within one run of a statement, not from one run to the next (the clock)
    Volatile,      // not even within a statement (new ids, the catalog, the last insert)
};

// A function the printed SQLite calls: SQLite's own, or one the SQLite
// backend registers (the tsql_ ones).
struct CANTEEN_TSQL_API SqliteFunction {
    const char* name;
    int minArgs;
    int maxArgs;
    Volatility volatility = Volatility::Deterministic;
    bool aggregate = false;
    bool builtin = false; // SQLite's own: nothing to register
};

// Every function printed statements may call beyond SQLite's operators.
CANTEEN_TSQL_API const std::vector<SqliteFunction>& sqliteFunctions();
// nullptr when the printer never calls `name`.
CANTEEN_TSQL_API const SqliteFunction* findSqliteFunction(const QString& name);

// How the printer brings an argument of a T-SQL function in.
enum class ArgKind {
    Value,    // as it is
    Text,     // a number as its text; a datetime is refused
    Int,      // a text converted to an integer
    Number,   // a text converted to float (and typed so)
    DateTime, // converted to a datetime
    DatePart, // a bare name (year, mm, …) printed as the part's text
};

// A T-SQL function the translator knows: a call is typed by `result` and
// printed by `form`, and whether it is volatile is asked of the SQLite
// function it calls.
struct CANTEEN_TSQL_API FunctionInfo {
    const char* name; // lower case
    int minArgs;
    int maxArgs;                 // -1: any number
    std::array<ArgKind, 3> args; // per argument; the last one repeats
    // Result type from the types of the arguments as brought in; nullptr
    // where the routine that prints the function types it.
    SqlType (*result)(const std::vector<SqlType>& args);
    // SQLite text: %1… the arguments brought in, %* all of them; nullptr:
    // the translator prints it by a routine of its own (aggregates, ISNULL,
    // COALESCE, NULLIF, ISDATE).
    const char* form;
    const char* sqlite;                  // the SQLite function the form calls, nullptr: none
    std::array<const char*, 3> defaults; // text of trailing arguments left out
    bool aggregate = false;
    bool cutToType = false; // the value is cut to the length of the result type
    bool checked = false;   // a value beyond the result type's range is an overflow error
    ArgKind arg(size_t i) const { return args[i < args.size() ? i : args.size() - 1]; }
    // May give another value when its statement runs again.
    bool isVolatile() const;
};

// nullptr when the translator does not know the function.
CANTEEN_TSQL_API const FunctionInfo* findFunction(const QString& lowerName);

} // namespace canteen::tsql
