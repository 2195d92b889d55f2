#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/tsql/ast.h"
#include "platform/tsql/export.h"
#include "platform/tsql/parser.h"
#include "platform/tsql/types.h"

namespace canteen::tsql {

struct CANTEEN_TSQL_API ColumnInfo {
    ColumnInfo() = default;
    ColumnInfo(QString n, SqlType t) : name(std::move(n)), type(t) {}
    QString name;
    SqlType type;
    bool identity = false;
    bool notNull = false;
    QString defaultSql; // SQLite text of the default, empty when none
};

struct CANTEEN_TSQL_API TableInfo {
    QString name;
    bool temp = false;
    bool view = false;
    std::vector<ColumnInfo> columns;
    QStringList primaryKey;
    // SQLite name to use in FROM (a system view for sysobjects …).
    QString sqlName;
    int findColumn(const QString& name) const;
    int identityColumn() const;
};

// What the translator knows of the database: tables, views and temp tables
// with the declared T-SQL type of every column.
class CANTEEN_TSQL_API Catalog {
public:
    // name as written (a "#" name is a temp table); nullptr when unknown.
    const TableInfo* find(const QString& name, bool tempdb = false) const;
    void clear();
    void add(TableInfo table);
    quint64 version() const { return version_; }
    void bump() { ++version_; }
    std::vector<const TableInfo*> tables() const;

private:
    QHash<QString, TableInfo> main_;
    QHash<QString, TableInfo> temp_;
    quint64 version_ = 1;
};

// A value a statement needs at run time: the batch's n-th "?" parameter or a
// declared variable.
struct Bind {
    int param = -1;
    QString variable;
};

struct OutColumn {
    QString name;
    SqlType type;
    QString baseTable;
    QString baseColumn;
    bool identity = false;
};

// What a step of a translated statement is, and so how it runs.
enum class StepKind {
    Query,          // a prepared SELECT: its rows are the statement's result
    Change,         // a prepared INSERT/UPDATE/DELETE: its changes() are the statement's row count
    Count,          // a prepared SELECT: its one value is the statement's row count
    Write,          // a prepared statement whose count does not matter (a write counted by a Count step)
    Schema,         // CREATE/DROP/ALTER or a PRAGMA of a schema change
    CatalogUpdate,  // rows of the declared types (__tsql_objects, __tsql_columns)
    SaveIndexes,    // remembers the CREATE INDEX texts of `table` before it is rebuilt
    RestoreIndexes, // creates the indexes remembered again
};

// One SQLite statement of a translated T-SQL statement (never several).
struct Step {
    StepKind kind = StepKind::Write;
    QString sql;   // empty for SaveIndexes and RestoreIndexes
    QString table; // SaveIndexes: the table rebuilt
    std::vector<Bind> binds;
    std::vector<OutColumn> columns; // Query: the result columns
};

struct Plan {
    std::vector<Step> steps;
    bool changesCatalog = false;
    bool returnsRows = false;
};

// Variables declared so far in the batch, with their types.
using VarTypes = QHash<QString, SqlType>;

// Translates one statement (not a control-flow one) to SQLite steps.
// Throws TranslateError.
CANTEEN_TSQL_API Plan translateStatement(const Stmt& stmt, const Catalog& catalog, const VarTypes& vars);

// "SELECT <expr>" for conditions (IF) and variable assignments (SET), with
// the expression's type.
CANTEEN_TSQL_API Step translateScalar(const Expr& expr, const Catalog& catalog, const VarTypes& vars, SqlType* type);
// "SELECT CASE WHEN <cond> THEN 1 ELSE 0 END".
CANTEEN_TSQL_API Step translateCondition(const Expr& cond, const Catalog& catalog, const VarTypes& vars);

// Quotes an identifier for SQLite.
CANTEEN_TSQL_API QString quoteIdent(const QString& name);
// Quotes a text literal for SQLite.
CANTEEN_TSQL_API QString quoteText(const QString& text);

} // namespace canteen::tsql
