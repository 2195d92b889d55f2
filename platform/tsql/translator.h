#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/core/export.h"
#include "platform/tsql/ast.h"
#include "platform/tsql/parser.h"
#include "platform/tsql/types.h"

namespace canteen::tsql {

struct CANTEEN_API ColumnInfo {
    ColumnInfo() = default;
    ColumnInfo(QString n, SqlType t) : name(std::move(n)), type(t) {}
    QString name;
    SqlType type;
    bool identity = false;
    bool notNull = false;
    QString defaultSql;   // SQLite text of the default, empty when none
};

struct CANTEEN_API TableInfo {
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
class CANTEEN_API Catalog {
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

// One SQLite statement of a translated T-SQL statement.
struct Step {
    QString sql;
    std::vector<Bind> binds;
    bool query = false;                 // its rows are the statement's result
    std::vector<OutColumn> columns;     // query: the result columns
    bool countsRows = false;            // its changes() are the statement's row count
    bool countQuery = false;            // its one value is the statement's row count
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
CANTEEN_API Plan translateStatement(const Stmt& stmt, const Catalog& catalog, const VarTypes& vars);

// "SELECT <expr>" for conditions (IF) and variable assignments (SET), with
// the expression's type.
CANTEEN_API Step translateScalar(const Expr& expr, const Catalog& catalog, const VarTypes& vars, SqlType* type);
// "SELECT CASE WHEN <cond> THEN 1 ELSE 0 END".
CANTEEN_API Step translateCondition(const Expr& cond, const Catalog& catalog, const VarTypes& vars);

// Quotes an identifier for SQLite.
CANTEEN_API QString quoteIdent(const QString& name);
// Quotes a text literal for SQLite.
CANTEEN_API QString quoteText(const QString& text);

// Storage text of a datetime text as SQL Server reads it ('yyyy-mm-dd',
// 'yyyy-mm-dd hh:mi[:ss[.mmm]]', 'hh:mi[:ss]'); empty when it is none.
CANTEEN_API QString normaliseDateTimeText(const QString& text);

} // namespace canteen::tsql
