#pragma once

#include "platform/tsql/analysis.h"
#include "platform/tsql/annotate_types.h"
#include "platform/tsql/bind.h"
#include "platform/tsql/print.h"
#include "platform/tsql/rewrites.h"

namespace canteen::tsql::detail {

// The parts of one statement the passes walk (its FROM, its expressions,
// its queries, an UPDATE's SET list), in the order the binder takes them:
// each pass runs over every part before the next pass starts.
class Parts {
public:
    // The tables of `from` into `scope`, with their ON conditions.
    void from(const std::vector<TableRefPtr>& from, Scope& scope) { parts_.push_back({Part::From, &from, &scope}); }
    void expr(const Expr& e, const Scope& scope) { parts_.push_back({Part::Expression, nullptr, nullptr, &scope, &e}); }
    // A SELECT with its UNION chain and ORDER BY.
    void query(const Select& s, bool topLevel = false)
    {
        Part p{Part::Query};
        p.select = &s;
        p.topLevel = topLevel;
        parts_.push_back(p);
    }
    // An UPDATE's SET list over table `t`: its columns, then its values.
    void assignments(const std::vector<Assignment>& sets, const TableInfo& t, const Scope& scope)
    {
        Part p{Part::Assignments, nullptr, nullptr, &scope};
        p.sets = &sets;
        p.target = &t;
        parts_.push_back(p);
    }
    // The tables of `inner` (a FROM bound before) but the one named `skip`,
    // added to `outer` as read through the derived table `alias` over them:
    // each column named "table.column" there.
    void through(const Scope& inner, Scope& outer, const QString& skip, const QString& alias)
    {
        Part p{Part::Through, nullptr, &outer, &inner};
        p.skip = skip;
        p.alias = alias;
        parts_.push_back(p);
    }

private:
    friend class Emitter;
    struct Part {
        enum Kind { From, Expression, Query, Assignments, Through } kind;
        const std::vector<TableRefPtr>* from = nullptr;
        Scope* scope = nullptr;      // the scope a FROM fills, or Through's outer one
        const Scope* seen = nullptr; // the scope an expression sees, or Through's inner one
        const Expr* expr = nullptr;
        const Select* select = nullptr;
        bool topLevel = false;
        const std::vector<Assignment>* sets = nullptr;
        const TableInfo* target = nullptr;
        QString skip, alias;
        std::vector<std::pair<size_t, size_t>> copied = {}; // Through: outer table index, inner table index
    };
    std::vector<Part> parts_;
};

// The passes in their order over the parts of a statement: bind, types and
// rewrites over all of them (run()), then the printer over each part as the
// statement's text needs it. The statements' steps (ddl_steps.cpp,
// dml_steps.cpp) list the parts, run the passes and print.
class Emitter {
public:
    Emitter(const Catalog& c, const VarTypes& v) : a_(c, v), binder_(a_), types_(a_), rewriter_(a_), printer_(a_) {}
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // The values the printed text binds, in the order of its markers.
    std::vector<Bind>& binds = printer_.binds;

    const TableInfo& table(const QString& name, bool tempdb, Pos pos) const { return a_.table(name, tempdb, pos); }

    // Binds every part, then types every part, then rewrites every part.
    void run(Parts& parts);

    // The printer, over parts run before.
    Out print(const Expr& e) { return printer_.print(e); }
    // Fills the result columns.
    QString printQuery(const Select& s, std::vector<OutColumn>* cols) { return printer_.printQuery(s, cols); }
    QString tableSql(const TableRef& r) { return printer_.tableSql(r); }
    QString fromSql(const std::vector<TableRefPtr>& from);
    // A value printed for storing into a column of type `to`; *atRunTime
    // tells whether the text converts it as it runs.
    QString store(const Out& v, const Expr* node, const SqlType& to, bool* atRunTime = nullptr)
    {
        return printer_.store(v, node, to, atRunTime);
    }

    // A statement of one expression, or of one query: the passes, then its text.
    Out expr(const Expr& e, const Scope& scope)
    {
        Parts parts;
        parts.expr(e, scope);
        run(parts);
        return print(e);
    }
    QString select(const Select& s, std::vector<OutColumn>* cols, bool topLevel = false)
    {
        Parts parts;
        parts.query(s, topLevel);
        run(parts);
        return printQuery(s, cols);
    }

private:
    void bind(Parts::Part& p);
    void type(Parts::Part& p);
    void rewrite(const Parts::Part& p);

    Analysis a_;
    Binder binder_;
    TypeAnnotator types_;
    Rewriter rewriter_;
    Printer printer_;
};

} // namespace canteen::tsql::detail
