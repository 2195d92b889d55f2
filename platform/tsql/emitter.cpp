#include "platform/tsql/emitter.h"

namespace canteen::tsql::detail {

void Emitter::run(Parts& parts)
{
    for (Parts::Part& p : parts.parts_)
        bind(p);
    for (Parts::Part& p : parts.parts_)
        type(p);
    for (const Parts::Part& p : parts.parts_)
        rewrite(p);
}

QString Emitter::fromSql(const std::vector<TableRefPtr>& from)
{
    QStringList parts;
    for (const auto& r : from)
        parts << printer_.tableSql(*r);
    return parts.join(", ");
}

void Emitter::bind(Parts::Part& p)
{
    switch (p.kind) {
    case Parts::Part::From: binder_.bindFrom(*p.from, *p.scope, nullptr); break;
    case Parts::Part::Expression: binder_.bindExpr(*p.expr, *p.seen); break;
    case Parts::Part::Query: binder_.bindQuery(*p.select, nullptr, p.topLevel); break;
    case Parts::Part::Assignments: binder_.bindAssignments(*p.sets, *p.target, *p.seen); break;
    case Parts::Part::Through:
        for (size_t i = 0; i < p.seen->tables.size(); ++i) {
            const ScopeTable& it = p.seen->tables[i];
            if (it.alias.compare(p.skip, Qt::CaseInsensitive) == 0)
                continue;
            ScopeTable o = it;
            o.sqlAlias = p.alias;
            for (auto& c : o.columns)
                c.sqlName = it.alias + "." + c.name;
            p.copied.emplace_back(p.scope->tables.size(), i);
            p.scope->tables.push_back(std::move(o));
        }
        break;
    }
}

void Emitter::type(Parts::Part& p)
{
    switch (p.kind) {
    case Parts::Part::From: types_.typeFrom(*p.from, *p.scope); break;
    case Parts::Part::Expression: types_.typeExpr(*p.expr); break;
    case Parts::Part::Query: types_.typeQuery(*p.select); break;
    case Parts::Part::Assignments:
        for (const auto& a : *p.sets)
            types_.typeExpr(*a.value);
        break;
    case Parts::Part::Through:
        // the derived tables' columns as the FROM's part typed them
        for (const auto& [outer, inner] : p.copied) {
            auto& to = p.scope->tables[outer].columns;
            const auto& from = p.seen->tables[inner].columns;
            for (size_t k = 0; k < to.size(); ++k)
                to[k].type = from[k].type;
        }
        break;
    }
}

void Emitter::rewrite(const Parts::Part& p)
{
    switch (p.kind) {
    case Parts::Part::From:
        for (const auto& r : *p.from)
            rewriter_.rewriteTable(*r);
        break;
    case Parts::Part::Expression: rewriter_.rewriteExpr(*p.expr, false); break;
    case Parts::Part::Query: rewriter_.rewriteQuery(*p.select); break;
    case Parts::Part::Assignments:
        for (const auto& a : *p.sets)
            rewriter_.rewriteExpr(*a.value, false);
        break;
    case Parts::Part::Through: break;
    }
}

} // namespace canteen::tsql::detail
