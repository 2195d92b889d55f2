#pragma once

#include "platform/tsql/analysis.h"
#include "platform/tsql/translator.h"

namespace canteen::tsql::detail {

// The steps of each kind of statement (the DDL in ddl_steps.cpp, queries
// and changes of rows in dml_steps.cpp): the checks SQL Server makes, the
// catalog rows of the declared types, the printed parts in their order.
Plan selectStatement(const Stmt& st, const Catalog& cat, const VarTypes& vars);
Plan insert(const Stmt& st, const Catalog& cat, const VarTypes& vars);
Plan updateOrDelete(const Stmt& st, const Catalog& cat, const VarTypes& vars);
Plan createTable(const Stmt& st, const Catalog& cat, const VarTypes& vars);
Plan createIndex(const Stmt& st, const Catalog& cat, const VarTypes& vars);
Plan createView(const Stmt& st, const Catalog& cat, const VarTypes& vars);
Plan dropObject(const Stmt& st, const Catalog& cat, const VarTypes& vars);
Plan dropIndex(const Stmt& st, const Catalog& cat, const VarTypes& vars);
Plan truncateTable(const Stmt& st, const Catalog& cat, const VarTypes& vars);
Plan alterAdd(const Stmt& st, const Catalog& cat, const VarTypes& vars);
Plan alterColumn(const Stmt& st, const Catalog& cat, const VarTypes& vars);
Plan alterDrop(const Stmt& st, const Catalog& cat, const VarTypes& vars);

// What both kinds share.
QString qualifiedName(const TableInfo& t);
// The scope entry of table `t` named `alias`, with all its columns.
ScopeTable targetScope(const TableInfo& t, const QString& alias);
void addStep(Plan& p, StepKind kind, const QString& sql, std::vector<Bind> binds = {});
// A new table (SELECT … INTO too): its SQLite table and its catalog rows.
void createTableSteps(Plan& p, const TableInfo& t);

} // namespace canteen::tsql::detail
