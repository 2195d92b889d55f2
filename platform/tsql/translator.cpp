/*
 * Turns parsed T-SQL into SQLite steps. Whole statements are sent by kind to the function that
 * builds their plan, while a lone expression or condition is printed by an Emitter and wrapped in
 * a one-row SELECT.
 */
#include "platform/tsql/translator.h"

#include "platform/tsql/emitter.h"
#include "platform/tsql/steps.h"

namespace canteen::tsql {

using namespace detail;

// Each statement to the steps that build its plan.
Plan translateStatement(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    switch (st.kind) {
    case StmtKind::Select: return selectStatement(st, cat, vars);
    case StmtKind::Insert: return insert(st, cat, vars);
    case StmtKind::Update:
    case StmtKind::Delete: return updateOrDelete(st, cat, vars);
    case StmtKind::CreateTable: return createTable(st, cat, vars);
    case StmtKind::CreateIndex: return createIndex(st, cat, vars);
    case StmtKind::CreateView: return createView(st, cat, vars);
    case StmtKind::DropTable:
    case StmtKind::DropView: return dropObject(st, cat, vars);
    case StmtKind::DropIndex: return dropIndex(st, cat, vars);
    case StmtKind::Truncate: return truncateTable(st, cat, vars);
    case StmtKind::AlterAdd: return alterAdd(st, cat, vars);
    case StmtKind::AlterColumn: return alterColumn(st, cat, vars);
    case StmtKind::AlterDrop: return alterDrop(st, cat, vars);
    default: unsupported(QStringLiteral("statement"), st.pos);
    }
}

// The scope is empty because the expression stands outside any FROM. `type` may be null when the
// caller does not need it; the same type also goes into the step's one unnamed column.
Step translateScalar(const Expr& e, const Catalog& cat, const VarTypes& vars, SqlType* type)
{
    Emitter em(cat, vars);
    Scope empty;
    Out o = em.expr(e, empty);
    if (type)
        *type = o.type;
    Step s;
    s.sql = "SELECT " + o.sql;
    // Copied only after em.expr has run, since the binds belong to the text it printed.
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
    // A condition that comes out NULL falls to ELSE and gives 0, so unknown counts as false, as it
    // does in a T-SQL IF.
    s.sql = "SELECT CASE WHEN " + o.sql + " THEN 1 ELSE 0 END";
    s.binds = em.binds;
    s.kind = StepKind::Query;
    return s;
}

} // namespace canteen::tsql
