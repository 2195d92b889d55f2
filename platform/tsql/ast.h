#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/tsql/types.h"

namespace canteen::tsql {

struct Pos {
    int line = 1;
    int column = 1;
};

struct Select;
using SelectPtr = std::shared_ptr<Select>;

struct Expr;
using ExprPtr = std::shared_ptr<Expr>;

enum class ExprKind {
    Number,
    String,
    Null,
    Column,
    Star,
    Variable,
    Param,
    Unary,
    Binary,
    Func,
    Case,
    Cast,
    InList,
    InSelect,
    Exists,
    Subquery,
    Between,
    Like,
    IsNull,
    Collate
};

struct Expr {
    Expr() = default;
    Expr(const Expr&) = default;
    Expr& operator=(const Expr&) = default;
    ~Expr();

    ExprKind kind;
    Pos pos;
    QString text;              // number text, string value, operator, function name, column name
    QString qualifier;         // Column / Star: table or alias
    bool unicode = false;      // N'…'
    bool negated = false;      // NOT IN / NOT BETWEEN / NOT LIKE / IS NOT NULL / NOT EXISTS
    bool distinct = false;     // COUNT(DISTINCT …)
    bool star = false;         // COUNT(*)
    int paramIndex = -1;       // ? markers, in order of appearance
    std::vector<ExprPtr> args; // operands, function arguments, CASE: operand?, when/then pairs, else
    bool hasOperand = false;   // CASE x WHEN …
    bool hasElse = false;
    SqlType castType; // CAST / CONVERT
    int style = -1;   // CONVERT style
    SelectPtr select; // IN (select), EXISTS, scalar subquery
};

// A long chain (a + b + c …) is a deep tree: it is taken apart without
// recursion, so that its length is bounded by memory, not by the stack.
inline Expr::~Expr()
{
    std::vector<ExprPtr> pending;
    const auto release = [&pending](std::vector<ExprPtr>& from) {
        for (auto& a : from)
            if (a && a.use_count() == 1)
                pending.push_back(std::move(a));
    };
    release(args);
    while (!pending.empty()) {
        ExprPtr e = std::move(pending.back());
        pending.pop_back();
        release(e->args);
    }
}

struct SelectItem {
    ExprPtr expr;
    QString alias;
    bool hasAlias = false;
};

enum class JoinType { None, Inner, Left, Right, Full, Cross };

struct TableRef;
using TableRefPtr = std::shared_ptr<TableRef>;

struct TableRef {
    enum Kind { Named, Derived, Join } kind = Named;
    Pos pos;
    // Named: name with the database and owner parts dropped; tempdb marks
    // tempdb.dbo.x.
    QString name;
    bool tempdb = false;
    QString alias;
    SelectPtr select; // Derived
    JoinType join = JoinType::None;
    TableRefPtr left, right;
    ExprPtr on;
};

struct OrderItem {
    ExprPtr expr;
    bool desc = false;
};

struct Select {
    Pos pos;
    bool distinct = false;
    ExprPtr top;
    bool topPercent = false;
    bool topTies = false; // TOP … WITH TIES
    std::vector<SelectItem> items;
    QString into; // SELECT … INTO name
    Pos intoPos;
    std::vector<TableRefPtr> from; // comma-separated
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    bool rollup = false;
    ExprPtr having;
    // UNION chain: this select, then each (all?, select).
    struct UnionPart {
        bool all = false;
        SelectPtr select;
    };
    std::vector<UnionPart> unions;
    std::vector<OrderItem> orderBy; // of the whole chain
    // SELECT @a = x, @b = y …: the variables the items are assigned to
    QStringList assignVars;
};

struct ColumnDef {
    QString name;
    Pos pos;
    SqlType type;
    bool notNull = false;
    bool primaryKey = false;
    bool identity = false;
    long long seed = 1, step = 1;
    ExprPtr defaultValue;
    bool withValues = false; // DEFAULT … WITH VALUES
    bool unique = false;
};

struct Stmt;
using StmtPtr = std::shared_ptr<Stmt>;

enum class StmtKind {
    Select,
    Insert,
    Update,
    Delete,
    CreateTable,
    CreateIndex,
    CreateView,
    DropTable,
    DropView,
    DropIndex,
    AlterAdd,
    AlterColumn,
    AlterDrop,
    Truncate,
    Declare,
    Set,
    If,
    Block,
    Begin,
    Commit,
    Rollback,
    Nothing,
    While,
    Break,
    Continue,
    Return,
    Print,
    Raiserror
};

struct Assignment {
    QString column; // or variable name for SELECT @v = …
    ExprPtr value;
    Pos pos;
};

struct Stmt {
    StmtKind kind;
    Pos pos;
    QString text;     // the statement's own text
    SelectPtr select; // Select, Insert … select, CreateView
    QString table;    // target table
    bool tempdb = false;
    Pos tablePos;
    QString alias;
    QStringList columns;                      // Insert column list, CreateIndex columns, primary key list
    std::vector<std::vector<ExprPtr>> values; // Insert … values
    std::vector<Assignment> sets;             // Update, Set, Declare init
    std::vector<TableRefPtr> from;            // Update/Delete … FROM
    ExprPtr where;
    std::vector<ColumnDef> columnDefs; // CreateTable, AlterAdd, AlterColumn
    QString name;                      // index/view name
    bool unique = false;
    bool ifExists = false;
    std::vector<SqlType> varTypes; // Declare
    QStringList varNames;
    ExprPtr condition;         // If, While; Print: the text printed
    std::vector<StmtPtr> body; // If: then[, else]; Block; While: the loop's statement
    bool hasElse = false;
    QString viewText;           // CreateView: the select's text
    bool tableVariable = false; // CreateTable: DECLARE @t TABLE (…), the table "#@t"
    std::vector<ExprPtr> args;  // Raiserror: message, severity, state, arguments
    QStringList options;        // Raiserror: WITH LOG, NOWAIT, SETERROR (lower case)
};

struct Batch {
    std::vector<StmtPtr> statements;
    int paramCount = 0;
};

} // namespace canteen::tsql
