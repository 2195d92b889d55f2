// Client-side filter and sort of a Dataset, and the view they build.
//
// Filter syntax (as the windows write it):
//   condition  := field op value | field [NOT] LIKE 'pattern' | field IS [NOT] NULL
//   op         := = <> != < <= > >=
//   value      := 'text' ('' inside) | "text" | #datetime# | number | null | true | false
//   expression := conditions joined by AND / OR (AND binds tighter), parentheses
// Field names are plain words or [bracketed]. field=null and field<>null test
// for null. Values are compared as the field's type: numbers as numbers,
// datetimes as times, texts without regard to case and trailing blanks.
#include <QHash>
#include <QtGlobal>
#include <algorithm>

#include "platform/db/dataset_internal.h"
#include "platform/text/fill.h"

namespace canteen::db {

// Text order shared by filter and sort. Only blanks at the end are ignored, so "Abc  " equals
// "abc", but a leading blank counts. The views are shortened without copying the texts.
int compareTextView(QStringView a, QStringView b)
{
    while (!a.isEmpty() && a.back() == QLatin1Char(' '))
        a.chop(1);
    while (!b.isEmpty() && b.back() == QLatin1Char(' '))
        b.chop(1);
    return a.compare(b, Qt::CaseInsensitive);
}

QString quoteIdentifier(const QString& nameIn)
{
    QString name = nameIn.trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')) && !name.contains(QLatin1String("].[")))
        name = name.mid(1, name.size() - 2).replace(QLatin1String("]]"), QLatin1String("]"));
    // A schema-qualified name written plainly: dbo.t.
    QStringList parts;
    if (!nameIn.contains(QLatin1Char('[')) && name.count(QLatin1Char('.')) == 1)
        parts = name.split(QLatin1Char('.'));
    else
        parts << name;
    QStringList quoted;
    for (QString p : parts)
        quoted << QLatin1Char('[') + p.replace(QLatin1Char(']'), QLatin1String("]]")) + QLatin1Char(']');
    return quoted.join(QLatin1Char('.'));
}

namespace {

// ---- tokenizer --------------------------------------------------------------

enum class Tok { End, Word, Bracketed, String, Date, Number, Op, LParen, RParen, Comma };

// pos is the zero-based start of the token in the filter text and is used for error messages; the
// default type End marks the end of the list.
struct Token {
    Tok type = Tok::End;
    QString text;
    int pos = 0;
};

// Never returns, which lets the parser call it in the middle of a switch or a check without a
// return after it. Positions are counted from 0 in the code and shown from 1.
[[noreturn]] void fail(const QString& filter, int pos, const QString& what)
{
    throw DbError(text::fill(QStringLiteral("Invalid filter \"%1\" at position %2: %3"), filter, pos + 1, what), filter);
}

// The dot is a word character so that table.field is read as one name. A # counts too, but
// tokenize tests for a date first, so # followed by a digit starts a date and not a word.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('$') ||
           c == QLatin1Char('@') || c == QLatin1Char('#');
}

// Reads up to the closing character, a doubled one standing for itself;
// `i` moves past the close. False when the text ends first.
bool readDelimited(const QString& s, int& i, QChar close, QString& text)
{
    const int n = s.size();
    while (i < n) {
        // With ' as the closing character, the input O''Brien' yields O'Brien: the first quote is
        // followed by another and is kept once, the last one stands alone and ends the value.
        if (s.at(i) == close) {
            if (i + 1 < n && s.at(i + 1) == close) {
                text += close;
                i += 2;
                continue;
            }
            ++i;
            return true;
        }
        text += s.at(i++);
    }
    return false;
}

// Splits the whole filter before parsing starts. The list always ends with an End token, so the
// parser can look at the current token without checking for the end of the list. The order of the
// branches matters: dates and numbers are tested before words, since their first characters may
// also belong to a word.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',')) {
            t.type = c == QLatin1Char('(') ? Tok::LParen : c == QLatin1Char(')') ? Tok::RParen : Tok::Comma;
            t.text = c;
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++i;
            if (!readDelimited(s, i, c, t.text))
                fail(s, t.pos, QStringLiteral("unterminated quoted value"));
            t.type = Tok::String;
        } else if (c == QLatin1Char('#') && i + 1 < n && s.at(i + 1).isDigit()) {
            // A date runs to the next #, with no doubling. Its content is not checked here but
            // when the filter is bound to a field.
            const int end = s.indexOf(QLatin1Char('#'), i + 1);
            if (end < 0)
                fail(s, t.pos, QStringLiteral("unterminated #date# value"));
            t.type = Tok::Date;
            t.text = s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == QLatin1Char('[')) {
            ++i;
            if (!readDelimited(s, i, QLatin1Char(']'), t.text))
                fail(s, t.pos, QStringLiteral("unterminated [field name]"));
            t.type = Tok::Bracketed;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('=') || c == QLatin1Char('!')) {
            t.type = Tok::Op;
            t.text = c;
            ++i;
            if (i < n) {
                const QChar d = s.at(i);
                // Two-character operators are taken as one token, so a<=5 gives a, <= and 5, not <
                // followed by a stray =.
                if ((c == QLatin1Char('<') && (d == QLatin1Char('>') || d == QLatin1Char('='))) ||
                    (c == QLatin1Char('>') && d == QLatin1Char('=')) || (c == QLatin1Char('!') && d == QLatin1Char('='))) {
                    t.text += d;
                    ++i;
                }
            }
            if (t.text == QLatin1String("!"))
                fail(s, t.pos, QStringLiteral("unknown operator '!'"));
        } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')) && i + 1 < n &&
                                   (s.at(i + 1).isDigit() || s.at(i + 1) == QLatin1Char('.')))) {
            // Collects digits and dots loosely, so 1.2.3 also becomes a Number token; whether it
            // is a valid number is decided in bind.
            int j = i + 1;
            while (j < n && (s.at(j).isDigit() || s.at(j) == QLatin1Char('.')))
                ++j;
            if (j < n && (s.at(j) == QLatin1Char('e') || s.at(j) == QLatin1Char('E'))) {
                // The exponent is taken only when digits follow. In 1e5 all three characters form
                // the number; in 1e the scan stays before the e, and the check below then turns
                // the text into a word.
                int k = j + 1;
                if (k < n && (s.at(k) == QLatin1Char('+') || s.at(k) == QLatin1Char('-')))
                    ++k;
                if (k < n && s.at(k).isDigit()) {
                    j = k;
                    while (j < n && s.at(j).isDigit())
                        ++j;
                }
            }
            // A digit-led word (a field named 1a) is a word, not a number.
            if (j < n && isWordChar(s.at(j)) && s.at(j) != QLatin1Char('.')) {
                while (j < n && isWordChar(s.at(j)))
                    ++j;
                t.type = Tok::Word;
            } else {
                t.type = Tok::Number;
            }
            t.text = s.mid(i, j - i);
            i = j;
        } else if (isWordChar(c)) {
            int j = i;
            while (j < n && isWordChar(s.at(j)))
                ++j;
            t.type = Tok::Word;
            t.text = s.mid(i, j - i);
            i = j;
        } else {
            fail(s, i, QStringLiteral("unexpected character '%1'").arg(c));
        }
        out.push_back(std::move(t));
    }
    Token end;
    end.pos = n;
    out.push_back(end);
    return out;
}

// Only bare words can be keywords. A bracketed name or a quoted text never is, so a field called
// and can be written as [and].
bool isKeyword(const Token& t, const char* word)
{
    return t.type == Tok::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- parser -----------------------------------------------------------------

// The parser (a friend of Dataset, for its filter tree type).
class DatasetFilter {
public:
    using Node = Dataset::FilterNode;
    // Maps a field type to the way its values are compared; bind uses it when it ties a condition
    // to a field.
    static Node::Mode modeOf(FieldType t);
    // Tokenizing happens here, so a filter with a broken quote or unknown character throws before
    // any parsing. toks_ does not change afterwards, which keeps the token references held by the
    // parse functions valid after take().
    explicit DatasetFilter(const QString& text) : text_(text), toks_(tokenize(text)) {}

    // A complete expression must use up all tokens. In a=1) the expression ends after the 1, and
    // the remaining ) is reported here.
    std::unique_ptr<Node> parse()
    {
        auto node = parseOr();
        if (peek().type != Tok::End)
            fail(text_, peek().pos, QStringLiteral("unexpected '%1'").arg(peek().text));
        return node;
    }

private:
    const Token& peek() const { return toks_[pos_]; }
    // Never moves past the final End token, so peek() stays within the list whatever the caller
    // takes.
    const Token& take() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }

    // OR takes AND expressions as operands and AND takes single conditions, which gives AND its
    // priority: a=1 or b=2 and c=3 becomes an Or node with a=1 and an And node of b=2 and c=3.
    std::unique_ptr<Node> parseOr() { return parseJoined("or", Node::Kind::Or, &DatasetFilter::parseAnd); }
    std::unique_ptr<Node> parseAnd() { return parseJoined("and", Node::Kind::And, &DatasetFilter::parsePrimary); }

    // operand (keyword operand)*: one node with the operands as children.
    std::unique_ptr<Node> parseJoined(const char* keyword, Node::Kind kind, std::unique_ptr<Node> (DatasetFilter::*operand)())
    {
        auto left = (this->*operand)();
        // A single operand is returned as it is, so a filter with one condition has no And or Or
        // node around it.
        if (!isKeyword(peek(), keyword))
            return left;
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->children.push_back(std::move(left));
        while (isKeyword(peek(), keyword)) {
            take();
            node->children.push_back((this->*operand)());
        }
        return node;
    }

    // Parentheses leave no node of their own; they only restart at the lowest priority, so that
    // (a=1 or b=2) and c=3 keeps the Or together as one operand of the And.
    std::unique_ptr<Node> parsePrimary()
    {
        if (peek().type == Tok::LParen) {
            take();
            auto inner = parseOr();
            if (peek().type != Tok::RParen)
                fail(text_, peek().pos, QStringLiteral("expected ')'"));
            take();
            return inner;
        }
        return parseCondition();
    }

    // Reads one condition and leaves the position after it. The node only records names and
    // literal text; field index, comparison mode and typed value are filled in later by bind,
    // since a filter can be parsed before the fields are known.
    std::unique_ptr<Node> parseCondition()
    {
        const Token& f = peek();
        if (f.type != Tok::Word && f.type != Tok::Bracketed)
            fail(text_, f.pos,
                 f.type == Tok::End ? QStringLiteral("expected a field name at the end")
                                    : QStringLiteral("expected a field name, found '%1'").arg(f.text));
        // A bare and or or in place of a field, as in a=1 and or b=2, is reported at once instead
        // of being taken for a field name.
        if (f.type == Tok::Word && (isKeyword(f, "and") || isKeyword(f, "or")))
            fail(text_, f.pos, QStringLiteral("expected a field name, found '%1'").arg(f.text));
        auto node = std::make_unique<Node>();
        node->fieldName = f.text;
        node->position = f.pos;
        take();

        // Holds the token after the field name. Once a leading not has been taken, this reference
        // still points to the not, so the checks for like below use peek() instead.
        const Token& opTok = peek();
        if (isKeyword(opTok, "is")) {
            take();
            bool negate = false;
            if (isKeyword(peek(), "not")) {
                take();
                negate = true;
            }
            if (!isKeyword(peek(), "null"))
                fail(text_, peek().pos, QStringLiteral("expected NULL after IS"));
            take();
            node->kind = negate ? Node::Kind::NotNull : Node::Kind::IsNull;
            return node;
        }
        bool notLike = false;
        if (isKeyword(opTok, "not")) {
            take();
            if (!isKeyword(peek(), "like"))
                fail(text_, peek().pos, QStringLiteral("expected LIKE after NOT"));
            notLike = true;
        }
        if (isKeyword(peek(), "like")) {
            take();
            const Token& v = peek();
            if (v.type != Tok::String && v.type != Tok::Number && v.type != Tok::Word)
                fail(text_, v.pos, QStringLiteral("expected a quoted pattern after LIKE"));
            node->kind = notLike ? Node::Kind::NotLike : Node::Kind::Like;
            node->literalText = v.text;
            node->literalQuoted = v.type == Tok::String;
            take();
            return node;
        }
        // Reached only when neither is, not nor like followed the field, so opTok is still the
        // current token here.
        if (opTok.type != Tok::Op)
            fail(text_, opTok.pos,
                 opTok.type == Tok::End ? QStringLiteral("expected a comparison after '%1'").arg(node->fieldName)
                                        : QStringLiteral("expected a comparison operator, found '%1'").arg(opTok.text));
        // Holds every operator text the tokenizer can produce, so the lookup below always finds an
        // entry. Both spellings of "not equal" lead to the same Op.
        static const QHash<QString, Node::Op> ops = {
            {QStringLiteral("="), Node::Op::Eq},  {QStringLiteral("<>"), Node::Op::Ne}, {QStringLiteral("!="), Node::Op::Ne},
            {QStringLiteral("<"), Node::Op::Lt},  {QStringLiteral("<="), Node::Op::Le}, {QStringLiteral(">"), Node::Op::Gt},
            {QStringLiteral(">="), Node::Op::Ge},
        };
        node->op = ops.value(opTok.text);
        take();

        const Token& v = peek();
        switch (v.type) {
        case Tok::String:
        case Tok::Date:
            node->literalQuoted = true;
            node->literalText = v.text;
            break;
        case Tok::Number: node->literalText = v.text; break;
        case Tok::Word:
            if (isKeyword(v, "null")) {
                // An order comparison with null has no meaning and is refused. The two allowed
                // forms become the same nodes as IS NULL and IS NOT NULL.
                if (node->op != Node::Op::Eq && node->op != Node::Op::Ne)
                    fail(text_, v.pos, QStringLiteral("null can only be compared with = or <>"));
                node->kind = node->op == Node::Op::Eq ? Node::Kind::IsNull : Node::Kind::NotNull;
                take();
                return node;
            }
            if (isKeyword(v, "true") || isKeyword(v, "false")) {
                node->literalText = v.text.toLower();
                break;
            }
            // An unquoted word as value is refused, so name = Smith asks for quotes rather than
            // being read as a comparison with another field.
            fail(text_, v.pos, QStringLiteral("text value '%1' must be quoted").arg(v.text));
        default:
            fail(text_, v.pos,
                 v.type == Tok::End ? QStringLiteral("missing value after '%1'").arg(opTok.text)
                                    : QStringLiteral("expected a value, found '%1'").arg(v.text));
        }
        take();
        node->kind = Node::Kind::Compare;
        return node;
    }

    QString text_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
};

namespace {

// Instead of recursing, it remembers the last wildcard and how much text that has swallowed, and
// on a mismatch lets it take one character more. For abcbd and a*bd, the star first takes nothing
// and b fits, but c is not d; the star then grows to bc, after which bd fits. The comparison is
// exact, so callers pass case-folded text.
bool globMatch(QStringView text, QStringView pattern)
{
    // Iterative wildcard match: '*' and '%' match any sequence; every other
    // character stands for itself.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        // A wildcard in the pattern must not be consumed as an ordinary character, even when the
        // text has a * or % at that place.
        if (p < pattern.size() && pattern[p] != QLatin1Char('*') && pattern[p] != QLatin1Char('%') && pattern[p] == text[t]) {
            ++t;
            ++p;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('*') || pattern[p] == QLatin1Char('%'))) {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            // Only the latest wildcard needs retrying: whatever an earlier one could match
            // differently, the later one can absorb.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up; wildcards left in the pattern match nothing, but any other remaining
    // character means no match.
    while (p < pattern.size() && (pattern[p] == QLatin1Char('*') || pattern[p] == QLatin1Char('%')))
        ++p;
    return p == pattern.size();
}

QStringView trimRight(QStringView s)
{
    while (!s.isEmpty() && s.back() == QLatin1Char(' '))
        s.chop(1);
    return s;
}

// Ignores case; when two fields share a name the first one is used. Returns -1 when the name is
// unknown, which the filter treats as an error and the sort, once bound, as a key to skip.
int findField(const QVector<Field>& fields, const QString& name)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

// The return after the switch covers a value outside the listed types.
DatasetFilter::Node::Mode DatasetFilter::modeOf(FieldType t)
{
    switch (t) {
    case FieldType::Integer:
    case FieldType::Decimal:
    case FieldType::Double: return Node::Mode::Number;
    case FieldType::Bool: return Node::Mode::Bool;
    case FieldType::DateTime: return Node::Mode::Time;
    case FieldType::Text: return Node::Mode::Text;
    case FieldType::Bytes: return Node::Mode::Other;
    }
    return Node::Mode::Other;
}

// A blank text gives a null pointer, which the dataset reads as "no filter". A tree returned here
// is not usable yet: bind must run before matches, or field and literal are not set.
std::shared_ptr<Dataset::FilterNode> Dataset::FilterNode::parse(const QString& text)
{
    if (text.trimmed().isEmpty())
        return nullptr;
    DatasetFilter parser(text);
    return std::shared_ptr<Dataset::FilterNode>(parser.parse().release());
}

// Ties the tree to the current fields and converts each literal once, so that matches does not
// parse anything per row. It can be repeated when the fields change, as it starts again from
// fieldName and literalText. An unknown field or unsuitable value throws, and nodes visited before
// that are already bound.
void Dataset::FilterNode::bind(const QVector<Field>& fields, const QString& filterText)
{
    if (kind == Kind::And || kind == Kind::Or) {
        for (auto& c : children)
            c->bind(fields, filterText);
        return;
    }
    field = findField(fields, fieldName);
    if (field < 0)
        throw DbError(QStringLiteral("Invalid filter \"%1\": field '%2' not found").arg(filterText, fieldName), filterText);
    mode = DatasetFilter::modeOf(fields[field].type);
    if (kind == Kind::IsNull || kind == Kind::NotNull)
        return;
    if (kind == Kind::Like || kind == Kind::NotLike) {
        // LIKE works on text whatever the field type, so no conversion of the literal is needed.
        // Folding the case here and folding each cell in matches makes the match ignore case.
        pattern = literalText.toCaseFolded();
        return;
    }
    const auto badValue = [&](const QString& kindName) {
        return DbError(QStringLiteral("Invalid filter \"%1\": '%2' is not a %3 value for field '%4'")
                           .arg(filterText, literalText, kindName, fieldName),
                       filterText);
    };
    switch (mode) {
    case Mode::Number: {
        // Decimal is tried first because it holds values such as 0.1 exactly; a double is the
        // fallback for text that Decimal does not accept. Quotes do not matter here, so Qty='5'
        // means the same as Qty=5.
        const auto d = Decimal::parse(literalText);
        if (d) {
            literal = Value(*d);
        } else {
            bool ok = false;
            const double v = literalText.trimmed().toDouble(&ok);
            if (!ok)
                throw badValue(QStringLiteral("number"));
            literal = Value(v);
        }
        break;
    }
    case Mode::Bool: {
        const QString t = literalText.trimmed().toLower();
        // The literal is reduced to 0 or 1, the form that matches subtracts from the cell. Both 1
        // and -1 are accepted for true.
        if (t == QLatin1String("true") || t == QLatin1String("-1") || t == QLatin1String("1") || t == QLatin1String("yes"))
            literal = Value(std::int64_t(1));
        else if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no"))
            literal = Value(std::int64_t(0));
        else
            throw badValue(QStringLiteral("true/false"));
        break;
    }
    case Mode::Time: {
        const auto t = parseDateTimeText(literalText);
        if (!t)
            throw badValue(QStringLiteral("date/time"));
        literal = Value(*t);
        break;
    }
    case Mode::Text:
    case Mode::Other: literal = Value(literalText); break;
    }
}

// Evaluates the tree for one row and stops at the first child that decides an And or Or. The row
// must have as many values as there were fields when bind ran, since cells are read by index.
bool Dataset::FilterNode::matches(const QVector<Value>& row) const
{
    switch (kind) {
    case Kind::And:
        for (const auto& c : children)
            if (!c->matches(row))
                return false;
        return true;
    case Kind::Or:
        for (const auto& c : children)
            if (c->matches(row))
                return true;
        return false;
    case Kind::IsNull: return row[field].isNull();
    case Kind::NotNull: return !row[field].isNull();
    case Kind::Like:
    case Kind::NotLike: {
        const Value& cell = row[field];
        // A null cell fits neither LIKE nor NOT LIKE, so the two are not exact opposites: rows
        // with null are hidden by both.
        if (cell.isNull())
            return false;
        const QString folded = cell.toString().toCaseFolded();
        // The match result is compared with what the node wants: for NotLike, kind == Kind::Like
        // is false, so a row passes when the pattern does not fit.
        return globMatch(trimRight(folded), pattern) == (kind == Kind::Like);
    }
    case Kind::Compare: break;
    }
    const Value& cell = row[field];
    // This also holds for <>: a row with a null name is not shown by name<>'x'. To include it, the
    // filter has to ask for null as well.
    if (cell.isNull())
        return false; // a comparison with null is never true
    int c = 0;
    switch (mode) {
    case Mode::Text: c = compareTextView(cell.toString(), literalText); break;
    // With true as 1 and false as 0, the difference has the sign a comparison needs: a false cell
    // against true gives -1, so false sorts below true.
    case Mode::Bool: c = (cell.toBool() ? 1 : 0) - static_cast<int>(literal.toInt()); break;
    case Mode::Number:
    case Mode::Time:
    case Mode::Other: c = cell.compare(literal); break;
    }
    switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Le: return c <= 0;
    case Op::Gt: return c > 0;
    case Op::Ge: return c >= 0;
    }
    return false;
}

// ---- sort -------------------------------------------------------------------

std::shared_ptr<Dataset::SortSpec> Dataset::SortSpec::parse(const QString& text)
{
    if (text.trimmed().isEmpty())
        return nullptr;
    auto order = std::make_shared<Dataset::SortSpec>();
    // Split at commas outside brackets.
    QStringList parts;
    QString cur;
    // Inside brackets a comma is part of the field name, so [a,b] desc, c gives two keys and not
    // three.
    bool inBracket = false;
    for (QChar c : text) {
        if (c == QLatin1Char('['))
            inBracket = true;
        else if (c == QLatin1Char(']'))
            inBracket = false;
        if (c == QLatin1Char(',') && !inBracket) {
            parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << cur;
    for (QString part : parts) {
        part = part.trimmed();
        // A trailing or doubled comma leaves an empty part and is reported, not ignored.
        if (part.isEmpty())
            throw DbError(QStringLiteral("Invalid sort \"%1\": empty sort key").arg(text), text);
        Dataset::SortSpec::Key key;
        const int space = part.lastIndexOf(QLatin1Char(' '));
        // A part ending in ] has no direction after it, so the blank in [Order Date] is not
        // mistaken for a separator. An unbracketed Order Date does get here and is refused, with
        // Date reported as an unknown direction.
        if (space > 0 && !part.endsWith(QLatin1Char(']'))) {
            const QString dir = part.mid(space + 1);
            if (dir.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0) {
                key.descending = true;
                part = part.left(space).trimmed();
            } else if (dir.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0) {
                part = part.left(space).trimmed();
            } else {
                throw DbError(QStringLiteral("Invalid sort \"%1\": expected ASC or DESC, found '%2'").arg(text, dir), text);
            }
        }
        if (part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']')))
            part = part.mid(1, part.size() - 2).replace(QLatin1String("]]"), QLatin1String("]"));
        // Brackets with nothing between them pass the earlier check and are caught here.
        if (part.isEmpty())
            throw DbError(QStringLiteral("Invalid sort \"%1\": missing field name").arg(text), text);
        key.fieldName = part;
        order->keys.push_back(key);
    }
    return order;
}

// A key whose field no longer exists gets -1 and is then skipped by compare and sortRows, so a
// sort outlives a change of fields with the keys that still apply.
void Dataset::SortSpec::bind(const QVector<Field>& fields)
{
    for (auto& k : keys) {
        k.field = findField(fields, k.fieldName);
        k.text = k.field >= 0 && fields[k.field].type == FieldType::Text;
    }
}

// Must order rows exactly as sortRows does: mergeWaitingRows uses this function to merge new rows
// into a view that sortRows arranged, and a merge needs both parts in the same order.
int Dataset::SortSpec::compare(const QVector<Value>& a, const QVector<Value>& b) const
{
    for (const auto& k : keys) {
        if (k.field < 0)
            continue;
        const Value& x = a[k.field];
        const Value& y = b[k.field];
        int c;
        if (x.isNull() || y.isNull())
            c = (x.isNull() ? 0 : 1) - (y.isNull() ? 0 : 1);
        else if (k.text)
            c = compareTextView(x.toString(), y.toString());
        else
            c = x.compare(y);
        if (c != 0)
            return k.descending ? -c : c;
    }
    return 0;
}

// Sorts the view by keys extracted beforehand, so the comparisons mostly work on plain doubles or
// folded texts instead of converting the cells each time. The extracted cells are indexed by row
// number, like rows, and filled only for rows in the view; the others are never compared.
void Dataset::SortSpec::sortRows(const std::vector<QVector<Value>>& rows, std::vector<int>& view) const
{
    enum : std::uint8_t { Null, Number, Text, Other };
    struct KeyCells {
        int field = -1;
        bool descending = false;
        std::vector<std::uint8_t> cls;
        std::vector<double> num;
        std::vector<QString> text;
    };
    std::vector<KeyCells> prepared;
    for (const Key& k : keys) {
        if (k.field < 0)
            continue;
        KeyCells kc;
        kc.field = k.field;
        kc.descending = k.descending;
        // Every cell starts as Null, so the loop below simply passes over null values.
        kc.cls.assign(rows.size(), Null);
        if (k.text)
            kc.text.resize(rows.size());
        else
            kc.num.assign(rows.size(), 0.0);
        for (int r : view) {
            const Value& v = rows[size_t(r)][k.field];
            if (v.isNull())
                continue;
            if (k.text) {
                QString t = v.toString();
                int n = t.size();
                // Trailing blanks and case are removed once here, to give the same order as
                // compareTextView.
                while (n > 0 && t.at(n - 1) == QLatin1Char(' '))
                    --n;
                t.truncate(n);
                kc.text[size_t(r)] = t.toCaseFolded();
                kc.cls[size_t(r)] = Text;
                continue;
            }
            switch (v.type()) {
            case ValueType::Integer:
            case ValueType::Decimal:
            case ValueType::Double:
                kc.num[size_t(r)] = v.toDouble();
                kc.cls[size_t(r)] = Number;
                break;
            case ValueType::DateTime: {
                // Wall-clock order, as the stored text orders; no time-zone work per row.
                const QDateTime t = v.toDateTime();
                // Milliseconds counted from the Julian day. 2024-01-01 is day 2460311, which gives
                // about 2.1e14, well below 2^53, so the double holds each millisecond exactly.
                kc.num[size_t(r)] = static_cast<double>(t.date().toJulianDay()) * 86400000.0 + t.time().msecsSinceStartOfDay();
                kc.cls[size_t(r)] = Number;
                break;
            }
            default: kc.cls[size_t(r)] = Other; break;
            }
        }
        prepared.push_back(std::move(kc));
    }
    const auto less = [&](int a, int b) {
        for (const KeyCells& k : prepared) {
            const std::uint8_t ca = k.cls[size_t(a)], cb = k.cls[size_t(b)];
            int c;
            if (ca == Null || cb == Null) {
                c = (ca == Null ? 0 : 1) - (cb == Null ? 0 : 1);
            } else if (ca == Text && cb == Text) {
                // Both texts are already folded and trimmed, so a plain comparison is enough.
                c = k.text[size_t(a)].compare(k.text[size_t(b)]);
            } else if (ca == Number && cb == Number && k.num[size_t(a)] != k.num[size_t(b)]) {
                c = k.num[size_t(a)] < k.num[size_t(b)] ? -1 : 1;
            } else {
                c = rows[size_t(a)][k.field].compare(rows[size_t(b)][k.field]); // exact
            }
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return false;
    };
    // Stable, so rows with equal keys keep the order in which they stood in the view, which after
    // a rebuild is the order of fetching.
    std::stable_sort(view.begin(), view.end(), less);
}

// ---- view -------------------------------------------------------------------

bool Dataset::rowMatches(const QVector<Value>& row) const
{
    return !filterTree_ || filterTree_->matches(row);
}

// Builds view_, the list of row indices to show, from scratch: filter first, then sort what is
// left. The rows themselves never move. The current record is followed by its row index; if the
// filter now hides it, position 0 is used.
void Dataset::rebuildView()
{
    // The row index is noted before the view is cleared, because current_ is only a position and
    // means another row after sorting.
    const int keep = (current_ >= 0 && current_ < recordCount()) ? view_[static_cast<size_t>(current_)] : -1;
    view_.clear();
    unmerged_.clear(); // every row is looked at again
    bool bound = true;
    if (filterTree_) {
        try {
            filterTree_->bind(fields_, filter_);
        } catch (const DbError& e) {
            // The fields changed under the filter (a new statement): show
            // nothing rather than rows the filter was meant to hide.
            qWarning("%s", qPrintable(e.message()));
            bound = false;
        }
        // mergeRows reads this flag, so rows that arrive later also stay hidden while the filter
        // does not fit the fields.
        filterTree_->bound = bound;
    }
    if (bound) {
        view_.reserve(rows_.size());
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rowMatches(rows_[i]))
                view_.push_back(static_cast<int>(i));
    }
    if (sortSpec_) {
        // The sort must be bound to the present fields before sorting, as its keys hold field
        // indices.
        sortSpec_->bind(fields_);
        sortSpec_->sortRows(rows_, view_);
    }
    emit reset();
    int pos = 0;
    if (keep >= 0) {
        const auto it = std::find(view_.begin(), view_.end(), keep);
        if (it != view_.end())
            pos = static_cast<int>(it - view_.begin());
    }
    setCurrent(pos);
}

// Takes over a page of newly fetched rows. All are stored in rows_ at once, but those that pass
// the filter may wait in unmerged_ and become visible only when mergeWaitingRows runs.
void Dataset::mergeRows(std::vector<QVector<Value>>&& rows)
{
    // Only the new rows are filtered and sorted; they are then merged into
    // the visible rows, as a rebuild of the whole view would place them
    // (the sort is stable and new rows come last in fetch order).
    const bool visible = !filterTree_ || filterTree_->bound;
    for (auto& row : rows) {
        // Gives each row exactly one value per field, so that filter and sort can index it without
        // checking its length.
        row.resize(fields_.size());
        const int index = static_cast<int>(rows_.size());
        rows_.push_back(std::move(row));
        if (visible && rowMatches(rows_.back()))
            unmerged_.push_back(index);
    }
    // During a long paged fetch under a sort, rows wait until they are a
    // quarter of those shown (or the fetch ends), so that merging all pages
    // costs about as much as sorting the rows once; below 50,000 rows shown
    // every page is merged as it arrives.
    constexpr size_t kMergeEveryPageBelow = 50000;
    // With 200,000 rows shown, pages wait until 50,000 rows have gathered. Each merge then grows
    // the view by at least a quarter, which keeps the number of merges small. Without a sort there
    // is nothing to save, as new rows are simply appended.
    if (!sortSpec_ || !deferMerges_ || view_.size() < kMergeEveryPageBelow || unmerged_.size() >= view_.size() / 4)
        mergeWaitingRows();
}

// Brings the waiting rows into view and keeps the current record on the same row, even when new
// rows land before it. Does nothing, and emits nothing, when no rows wait.
void Dataset::mergeWaitingRows()
{
    if (unmerged_.empty())
        return;
    std::vector<int> added;
    // Swapping empties unmerged_ before the signal goes out, so a second call does not add the
    // same rows again.
    added.swap(unmerged_);
    const int keep = (current_ >= 0 && current_ < recordCount()) ? view_[static_cast<size_t>(current_)] : -1;
    // Kept as an offset and not as an iterator, since the insert below may reallocate the view.
    const auto middle = static_cast<std::ptrdiff_t>(view_.size());
    view_.insert(view_.end(), added.begin(), added.end());
    if (sortSpec_) {
        const auto before = [this](int a, int b) { return sortSpec_->compare(rows_[size_t(a)], rows_[size_t(b)]) < 0; };
        // The new part is sorted alone and then merged with the part already in order: keys 1, 3,
        // 5 plus 4, 2 become 1, 3, 5 | 2, 4 and then 1, 2, 3, 4, 5. Both steps are stable, so
        // among equal keys the rows already shown stay in front.
        std::stable_sort(view_.begin() + middle, view_.end(), before);
        std::inplace_merge(view_.begin(), view_.begin() + middle, view_.end(), before);
    }
    emit rowsMerged(added);
    int pos = 0;
    if (keep >= 0) {
        // Without a sort the new rows are all at the end, so the old position still holds and the
        // search through the view is spared.
        const auto it = sortSpec_ ? std::find(view_.begin(), view_.end(), keep) : view_.begin() + current_;
        if (it != view_.end())
            pos = static_cast<int>(it - view_.begin());
    }
    setCurrent(pos);
}

// Tells where a row belongs in the sorted view, without inserting it. It relies on the view being
// in sort order, since the search is binary. Among equal keys the place is after the last one, as
// for a row that came in later; without a sort it is the end.
int Dataset::sortedPosition(int rowIndex) const
{
    if (!sortSpec_)
        return recordCount();
    const auto& row = rows_[size_t(rowIndex)];
    // The searched value is not used by the comparison, which takes the row from the capture;
    // rowIndex is passed only because upper_bound wants a value.
    const auto it = std::upper_bound(view_.begin(), view_.end(), rowIndex,
                                     [this, &row](int, int other) { return sortSpec_->compare(row, rows_[size_t(other)]) < 0; });
    return static_cast<int>(it - view_.begin());
}

// Replaces the filter and moves to the first record. Parsing and binding come first, then the
// pending edit is posted; if any of these throws, the old filter and view stay in force.
void Dataset::setFilter(const QString& filter)
{
    auto tree = FilterNode::parse(filter);
    // Without fields the names cannot be checked yet; rebuildView binds the tree on each run, and
    // so does it once the fields are there.
    if (tree && !fields_.isEmpty()) {
        tree->bind(fields_, filter); // a bad field or value throws before anything changes
        tree->bound = true;
    }
    checkBrowse();
    filter_ = filter;
    filterTree_ = std::move(tree);
    rebuildView();
    // rebuildView tries to stay on the same row; a new filter starts at the top instead.
    setCurrent(0);
}

void Dataset::setSort(const QString& sort)
{
    auto order = SortSpec::parse(sort);
    if (order && !fields_.isEmpty()) {
        // Unknown fields are reported here because SortSpec::bind would skip them silently. The
        // check comes before checkBrowse, so a mistyped sort does not post the pending edit.
        for (const auto& k : order->keys)
            if (findField(fields_, k.fieldName) < 0)
                throw DbError(QStringLiteral("Invalid sort \"%1\": field '%2' not found").arg(sort, k.fieldName), sort);
    }
    checkBrowse();
    sort_ = sort;
    sortSpec_ = std::move(order);
    // Unlike setFilter, this leaves the position to rebuildView, so the current record stays
    // current wherever the new order puts it.
    rebuildView();
}

} // namespace canteen::db
