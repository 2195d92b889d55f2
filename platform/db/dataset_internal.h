#pragma once

// Private parts of Dataset shared by its source files: the compiled filter
// and the parsed sort order.

#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

#include "platform/db/dataset.h"

namespace canteen::db {

// Text comparison of the case-insensitive collation without allocating:
// case and trailing blanks do not count.
int compareTextView(QStringView a, QStringView b);

// A filter compiled once to a tree. Field names are bound to column indices
// (and literals converted to the column's type) by bind(), before each pass
// over the rows.
struct Dataset::FilterNode {
    enum class Kind { And, Or, Compare, IsNull, NotNull, Like, NotLike };
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge };
    enum class Mode { Text, Number, Bool, Time, Other };

    Kind kind = Kind::Compare;
    std::vector<std::unique_ptr<FilterNode>> children; // And / Or

    QString fieldName;
    Op op = Op::Eq;
    QString literalText;        // as written, quotes removed
    bool literalQuoted = false; // '…', "…" or #…#
    int position = 0;           // in the filter text, for messages

    // Bound.
    int field = -1;
    Mode mode = Mode::Other;
    Value literal;
    QString pattern;    // Like: case-folded, '*' and '%' any sequence
    bool bound = false; // root: the last bind() succeeded

    // Throws DbError naming the field or value that does not fit.
    void bind(const QVector<Field>& fields, const QString& filterText);
    bool matches(const QVector<Value>& row) const;

    // Parses an ADO filter text; nullptr for an empty filter. Throws DbError.
    static std::shared_ptr<FilterNode> parse(const QString& text);
};

struct Dataset::SortSpec {
    struct Key {
        QString fieldName;
        bool descending = false;
        int field = -1;    // bound
        bool text = false; // bound: compare as texts of the collation
    };
    std::vector<Key> keys;

    void bind(const QVector<Field>& fields);
    // <0, 0, >0 as row a sorts before, with, after row b.
    int compare(const QVector<Value>& a, const QVector<Value>& b) const;

    // Sorts row indices stably; keys are extracted once per row first
    // (folded texts, numbers and times as doubles, exact ties re-checked).
    void sortRows(const std::vector<QVector<Value>>& rows, std::vector<int>& view) const;

    // Parses "field [ASC|DESC], …"; nullptr for an empty text. Throws DbError.
    static std::shared_ptr<SortSpec> parse(const QString& text);
};

// [name] with ']' doubled; "dbo.t" becomes [dbo].[t].
QString quoteIdentifier(const QString& name);

} // namespace canteen::db
