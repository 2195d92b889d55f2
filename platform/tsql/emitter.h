#pragma once

#include "platform/tsql/analysis.h"
#include "platform/tsql/annotate_types.h"
#include "platform/tsql/bind.h"
#include "platform/tsql/print.h"
#include "platform/tsql/rewrites.h"

namespace canteen::tsql::detail {

// The passes in their order over a part of a statement (an expression, a
// query, a FROM): bind, types, rewrites, then print. The statements' steps
// (ddl_steps.cpp, dml_steps.cpp) print their parts through it.
class Emitter {
public:
    Emitter(const Catalog& c, const VarTypes& v) : a_(c, v), binder_(a_), types_(a_), rewriter_(a_), printer_(a_) {}
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // The values the printed text binds, in the order of its markers.
    std::vector<Bind>& binds = printer_.binds;

    const TableInfo& table(const QString& name, bool tempdb, Pos pos) const { return a_.table(name, tempdb, pos); }

    Out expr(const Expr& e, const Scope& scope)
    {
        binder_.bindExpr(e, scope);
        types_.typeExpr(e);
        rewriter_.rewriteExpr(e, false);
        return printer_.print(e);
    }

    // A SELECT with its UNION chain and ORDER BY; fills the result columns.
    QString select(const Select& s, const Scope* outer, std::vector<OutColumn>* cols, bool topLevel = false)
    {
        binder_.bindQuery(s, outer, topLevel);
        types_.typeQuery(s);
        rewriter_.rewriteQuery(s);
        return printer_.printQuery(s, cols);
    }

    // Adds the tables of `from` to `scope` and readies their ON conditions
    // for printing by tableSql().
    void prepareFrom(const std::vector<TableRefPtr>& from, Scope& scope, const Scope* outer)
    {
        binder_.bindFrom(from, scope, outer);
        types_.typeFrom(from, scope);
        for (const auto& r : from)
            rewriter_.rewriteTable(*r);
    }

    QString fromSql(const std::vector<TableRefPtr>& from, Scope& scope, const Scope* outer)
    {
        prepareFrom(from, scope, outer);
        QStringList parts;
        for (const auto& r : from)
            parts << printer_.tableSql(*r);
        return parts.join(", ");
    }

    QString tableSql(const TableRef& r) { return printer_.tableSql(r); }

    // A value printed for storing into a column of type `to`; *atRunTime
    // tells whether the text converts it as it runs.
    QString store(const Out& v, const Expr* node, const SqlType& to, bool* atRunTime = nullptr)
    {
        return printer_.store(v, node, to, atRunTime);
    }

private:
    Analysis a_;
    Binder binder_;
    TypeAnnotator types_;
    Rewriter rewriter_;
    Printer printer_;
};

} // namespace canteen::tsql::detail
