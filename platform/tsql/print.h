#pragma once

#include <QSet>

#include "platform/tsql/analysis.h"

namespace canteen::tsql::detail {

// A printed expression and its type.
struct Out {
    QString sql;
    SqlType type;
    // An open chain (see Printer::close): its terms, and the operator that
    // joins them ("and", "or"; or "||" and "+-", whose terms after the first
    // carry their operator); sql is empty while it is open.
    QStringList chain;
    QString chainOp;
    bool cut = false; // an open || chain: longer than a page, cut to it
};

// Pass 4: the SQLite text, from what the passes noted; it neither resolves
// a name nor works out a type. Expressions are printed in print_expr.cpp,
// conversions and functions in print_functions.cpp, FROM and SELECT in
// print_query.cpp.
class Printer : Pass {
public:
    explicit Printer(Analysis& a) : Pass(a) {}

    // The values bound as the statement runs, in the order of their markers.
    std::vector<Bind> binds;

    Out print(const Expr& e);
    QString store(const Out& v, const Expr* node, const SqlType& to, bool* atRunTime = nullptr);
    QString tableSql(const TableRef& r);
    QString printQuery(const Select& s, std::vector<OutColumn>* cols);

private:
    static QString numberSql(const QString& t, Pos pos);
    static bool wide(const SqlType& t);
    static QString floatOf(const Out& o);
    static bool exactCompare(const Out& a, const Out& b);
    QString toDateTime(const Out& o, const Expr* node);
    QString toNumber(const Out& o, const Expr* node, const SqlType& target);
    // Which operands unify() converted.
    struct Converted {
        bool left = false;
        bool right = false;
    };
    Converted unify(Out& a, const Expr* an, Out& b, const Expr* bn);
    bool textCompare(const Out& a, const Out& b) const;
    Out printNode(const Expr& e, const Note& n);
    static bool atMostOneRow(const Select& s);
    QString marker(const Bind& b);
    // An open chain printed flat (SQLite's parser nests a parenthesis per
    // level, and stops at about a hundred): closed into its parentheses, or
    // into the overflow check of its integer type.
    // SQLite also refuses an expression tree deeper than 1000, and a flat
    // chain is as deep as it is long: a long AND or OR chain (associative)
    // is printed as groups of groups of this many terms.
    static constexpr qsizetype kChainGroup = 100;
    static void close(Out& o);
    static QString intChain(QStringList chain, bool bigint, bool product);
    static QString decimalChain(QStringList chain, const SqlType& t, bool product);
    static QString decimalType(const SqlType& t);
    static QString cutText(const QString& sql, int n, bool unicode);
    static QString exact(const QString& sql, const SqlType& t, bool quotient);
    static QString checkedInt(const QString& sql, const SqlType& t);
    Out binary(const Expr& e);
    Out combine(const Expr& e, Out a, Out b);
    Out caseExpr(const Expr& e);
    QString convertResult(const Out& v, const Expr* node, const SqlType& rt);
    QString storeValue(const Out& v, const Expr* node, const SqlType& to, bool& runtime);
    static QString padded(const QString& sql, const SqlType& to);
    static QString moneyOf(const QString& sql, const SqlType& from, int scale);
    Out cast(const Expr& e);
    Out function(const Expr& e, const FunctionInfo& fn);
    Out argument(const Expr& call, size_t i, ArgKind kind);
    Out formFunction(const Expr& e, const FunctionInfo& fn);
    Out aggregate(const Expr& e);
    Out grouping(const Expr& e);
    Out isNullFunction(const Expr& e);
    Out coalesce(const Expr& e);
    Out nullIf(const Expr& e);
    Out isDate(const Expr& e);
    Out dataLength(const Expr& e);
    Out scopeIdentity(const Expr& e);
    QString datePart(const QString& p, Pos pos);
    QString orderSql(const Select& s, const SelectNote& n);
    QString itemList(const std::vector<Item>& its);
    QString printSimple(const Select& s, const QString& extraItems = QString());
    QString printTies(const Select& s, const SelectNote& n);
    QString printRollup(const Select& s, const SelectNote& n, const QString& from, const QString& where);

    QSet<QString> rolled_; // the columns NULL on the ROLLUP level being printed
};

} // namespace canteen::tsql::detail
