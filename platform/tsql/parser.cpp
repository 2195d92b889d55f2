/*
 * Turns the text of a T-SQL batch into a tree of statements, queries and expressions, and throws
 * TranslateError with a position at the first thing it cannot take. The Lexer yields tokens on
 * demand and the Parser holds just two of them, the current one and the next, and chooses its
 * branches by these. A statement is picked by its first word; its method then calls selectChain()
 * for queries and expr() for expressions, which call each other for subqueries. A parsing method
 * starts with the current token on its first token and leaves it on the first one it did not use.
 * The parameter count and the nesting counters are shared by the whole recursion.
 */
#include "platform/tsql/parser.h"
#include "platform/text/fill.h"

#include <QSet>

#include "platform/tsql/functions.h"

namespace canteen::tsql {

namespace {

// Keywords have no kind of their own: they come as Ident and are told apart by isWord(). A name in
// brackets or double quotes comes as QuotedIdent, so [select] is a plain name where select is a
// keyword.
enum class Tok { End, Ident, QuotedIdent, Variable, String, Number, Param, Op };

// pos is the line and column for messages, while the two offsets are indexes into the batch text,
// used to cut the source of a statement out of it. endOffset is the index just after the token,
// quotes included.
struct Token {
    Tok kind = Tok::End;
    QString text; // identifiers unquoted, strings unescaped
    // Set for a string written with the N prefix, as in N'abc'.
    bool unicode = false;
    Pos pos;
    int offset = 0; // in the batch text
    int endOffset = 0;
};

// Reads the tokens of a batch one at a time, so that a long batch is never
// held as tokens all at once.
class Lexer {
public:
    // Only a reference to the text is kept, so the string has to outlive the lexer and must not
    // change while it reads.
    explicit Lexer(const QString& text) : s(text), n(static_cast<int>(text.size())) {}

    // White space and comments go round the loop again; anything else makes one token and returns
    // it. At the end of the text it gives an End token, and gives it again if asked again.
    Token next()
    {
        while (i < n) {
            const QChar c = s[i];
            if (c == '\n') {
                ++i;
                ++line;
                // posAt() counts columns from lineStart, so it has to move at each line break that
                // is counted. With a line starting at index 10, index 12 is column 3.
                lineStart = i;
                continue;
            }
            if (c.isSpace()) {
                ++i;
                continue;
            }
            if (c == '-' && i + 1 < n && s[i + 1] == '-') {
                while (i < n && s[i] != '\n')
                    ++i;
                continue;
            }
            if (c == '/' && i + 1 < n && s[i + 1] == '*') {
                const int start = i;
                i += 2;
                while (i < n && !(s[i] == '*' && i + 1 < n && s[i + 1] == '/')) {
                    // Line breaks inside the comment are counted as well, or the positions
                    // reported for the tokens after it would be too low.
                    if (s[i] == '\n') {
                        ++line;
                        lineStart = i + 1;
                    }
                    ++i;
                }
                if (i >= n)
                    fail(QStringLiteral("Missing end comment mark '*/'"), start);
                i += 2;
                continue;
            }
            Token t;
            t.pos = posAt(i);
            t.offset = i;
            // The prefix counts only when the quote follows at once; otherwise N starts an
            // ordinary identifier. Here i moves on to the quote but t.offset stays on the N, so
            // the source text cut from the offsets keeps the prefix.
            if ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'') {
                t.unicode = true;
                ++i;
            }
            // Read again rather than reusing c, because i may have just moved from the N to the
            // quote.
            const QChar d = s[i];
            if (d == '\'') {
                const int start = i;
                ++i;
                QString v;
                for (;;) {
                    if (i >= n)
                        fail(QStringLiteral("Unclosed quotation mark after the character string '%1'").arg(v), start);
                    if (s[i] == '\'') {
                        // Two quotes in a row stand for one and do not end the string: 'it''s'
                        // gives the text it's. An empty string '' ends at its second quote, since
                        // the first was already passed before the loop.
                        if (i + 1 < n && s[i + 1] == '\'') {
                            v += '\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (s[i] == '\n') {
                        ++line;
                        lineStart = i + 1;
                    }
                    v += s[i++];
                }
                t.kind = Tok::String;
                t.text = v;
            } else if (d == '[' || d == '"') {
                const QChar close = d == '[' ? QChar(']') : QChar('"');
                const int start = i;
                ++i;
                QString v;
                for (;;) {
                    if (i >= n)
                        fail(QStringLiteral("Unclosed quoted identifier"), start);
                    if (s[i] == close) {
                        // A doubled closing mark stands for the mark itself: [a]]b] gives the name
                        // a]b, and "a""b" gives a"b.
                        if (i + 1 < n && s[i + 1] == close) {
                            v += close;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    v += s[i++];
                }
                t.kind = Tok::QuotedIdent;
                t.text = v;
            } else if (d.isDigit() || (d == '.' && i + 1 < n && s[i + 1].isDigit())) {
                // Takes digits, an optional point with more digits, and an optional exponent, so
                // 12, 1.5, .5 and 1. are one token each. A sign is not part of the number; it
                // comes as an operator and unary() joins the two.
                const int start = i;
                while (i < n && s[i].isDigit())
                    ++i;
                if (i < n && s[i] == '.') {
                    ++i;
                    while (i < n && s[i].isDigit())
                        ++i;
                }
                if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                    // The exponent is looked at with a second index and taken only if a digit
                    // follows. 1e5 and 1e+5 are one number, whereas in 1ex the number ends after
                    // the 1 and ex starts the next token.
                    int j = i + 1;
                    if (j < n && (s[j] == '+' || s[j] == '-'))
                        ++j;
                    if (j < n && s[j].isDigit()) {
                        i = j;
                        while (i < n && s[i].isDigit())
                            ++i;
                    }
                }
                t.kind = Tok::Number;
                t.text = s.mid(start, i - start);
            } else if (d.isLetter() || d == '_' || d == '#' || d == '@') {
                const int start = i;
                ++i;
                // The first character may be a letter, an underscore, # or @; digits and $ are
                // allowed only after it. That lets #temp, #@t and @@rowcount through as one token,
                // the last as a Variable because it starts with @.
                while (i < n && (s[i].isLetterOrNumber() || s[i] == '_' || s[i] == '#' || s[i] == '@' || s[i] == '$'))
                    ++i;
                t.text = s.mid(start, i - start);
                t.kind = d == '@' ? Tok::Variable : Tok::Ident;
            } else if (d == '?') {
                t.kind = Tok::Param;
                t.text = QStringLiteral("?");
                ++i;
            } else {
                static const char* two[] = {"<>", "!=", ">=", "<=", "!<", "!>", "||", nullptr};
                t.kind = Tok::Op;
                // The two-character operators are tried before the single ones, or <= would come
                // out as < followed by =. At the last character mid() returns only one character,
                // which matches none of them.
                for (int k = 0; two[k]; ++k) {
                    if (s.mid(i, 2) == QLatin1String(two[k])) {
                        t.text = s.mid(i, 2);
                        break;
                    }
                }
                if (t.text.isEmpty()) {
                    static const QString singles = QStringLiteral("(),.;+-*/%=<>&|^~");
                    if (!singles.contains(d))
                        fail(QStringLiteral("Incorrect syntax near '%1'").arg(d), i);
                    t.text = d;
                }
                i += t.text.size();
            }
            t.endOffset = i;
            return t;
        }
        // An empty batch, or one with only comments, arrives here on the first call. Both offsets
        // are the text's length, so text cut up to this token never runs past the end.
        Token end;
        end.pos = posAt(i);
        end.offset = end.endOffset = n;
        return end;
    }

private:
    const QString& s;
    const int n;
    int i = 0, line = 1, lineStart = 0;

    Pos posAt(int at) const { return Pos{line, at - lineStart + 1}; }
    [[noreturn]] void fail(const QString& what, int at) const { throw TranslateError(what, posAt(at)); }
};

// Words that cannot be a name or an alias unless quoted. This is what keeps the WHERE of "FROM t
// WHERE" from being read as an alias of t. The set is in lower case and is asked with lowered
// text; a word that is added here stops being usable as a bare column or table name.
const QSet<QString>& reserved()
{
    static const QSet<QString> words = {
        "from",     "where",      "group",   "order",    "having",  "union",     "into",     "on",      "join",
        "inner",    "left",       "right",   "full",     "cross",   "outer",     "as",       "and",     "or",
        "not",      "select",     "insert",  "update",   "delete",  "set",       "values",   "when",    "then",
        "else",     "end",        "case",    "is",       "in",      "like",      "between",  "exists",  "with",
        "create",   "drop",       "alter",   "truncate", "declare", "if",        "begin",    "commit",  "rollback",
        "null",     "collate",    "asc",     "desc",     "by",      "top",       "distinct", "all",     "go",
        "table",    "exec",       "execute", "return",   "while",   "print",     "default",  "primary", "key",
        "identity", "constraint", "unique",  "use",      "except",  "intersect", "escape",   "option"};
    return words;
}

class Parser {
public:
    Parser(const QString& text) : src_(text), lexer_(text)
    {
        // The first two tokens are read here, so a text that starts with a bad token already
        // throws from the constructor.
        cur_ = lexer_.next();
        next_ = lexer_.next();
    }

    std::shared_ptr<Batch> batch()
    {
        auto b = std::make_shared<Batch>();
        while (auto st = nextStatement())
            b->statements.push_back(st);
        b->paramCount = params_;
        return b;
    }

    // The next statement of the batch; null at its end.
    StmtPtr nextStatement()
    {
        // A null from statement() means a GO was read, which has no node, so the loop goes on to
        // what follows it. The caller can therefore take null to mean the end of the batch.
        while (!atEnd()) {
            if (acceptOp(";"))
                continue;
            if (auto st = statement())
                return st;
        }
        return nullptr;
    }

    int paramCount() const { return params_; }

private:
    const QString& src_;
    Lexer lexer_;
    Token cur_, next_; // the current token and the one after it
    // Kept so that textFrom() can end a statement's text at its last token, leaving out the blanks
    // and comments that follow it.
    int prevEnd_ = 0;  // where the token before the current one ends
    // Runs through the whole batch and does not start again with a statement: the first ? of a
    // second statement continues the numbering of the first.
    int params_ = 0;
    int depth_ = 0;      // nesting of expressions and statements
    int queryDepth_ = 0; // nesting of queries
    int loopDepth_ = 0;  // WHILE loops around the statement being read

    const Token& cur() const { return cur_; }
    const Token& peek() const { return next_; }
    bool atEnd() const { return cur().kind == Tok::End; }
    // At the end it stays where it is, so a loop that only advances has to test atEnd() itself.
    // The end of the old token is noted before cur_ is overwritten, and once cur_ is End the lexer
    // is not asked any more.
    void advance()
    {
        if (atEnd())
            return;
        prevEnd_ = cur_.endOffset;
        cur_ = std::move(next_);
        next_ = cur_.kind == Tok::End ? cur_ : lexer_.next();
    }

    // The parser and the translator recurse once per level of nesting; the
    // limits keep that recursion well inside a thread's stack.
    static constexpr int kMaxDepth = 128;
    // Queries have a much lower limit and a counter of their own, apart from the one for
    // statements and expressions.
    static constexpr int kMaxQueryDepth = 32;
    static constexpr size_t kMaxValuesRows = 1000; // rows of one INSERT … VALUES
    // Counts one level for as long as the object lives, so the count also falls when an exception
    // passes through. With a limit of 32, the 32nd level is accepted and the 33rd throws.
    struct Nesting {
        int& depth;
        Nesting(int& d, int limit, const char* what, Pos pos) : depth(d)
        {
            if (++depth > limit) {
                // The destructor does not run for an object whose constructor throws, so the level
                // is taken back here by hand.
                --depth;
                throw TranslateError(
                    text::fill(QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or "
                                              "break it up into smaller queries. The limit is %1 levels of nested %2."),
                               limit, QLatin1String(what)),
                    pos);
            }
        }
        ~Nesting() { --depth; }
    };

    [[noreturn]] void syntaxError(const Token& t) const
    {
        if (t.kind == Tok::End)
            throw TranslateError(QStringLiteral("Incorrect syntax near the end of the batch"), t.pos);
        // The lexer stripped the quotes from a string, so they are put back to show the token as a
        // string in the message.
        QString near = t.kind == Tok::String ? "'" + t.text + "'" : t.text;
        throw TranslateError(QStringLiteral("Incorrect syntax near '%1'").arg(near), t.pos);
    }
    [[noreturn]] void unsupported(const QString& what, Pos pos) const
    {
        throw TranslateError(QStringLiteral("unsupported construct %1").arg(what), pos);
    }

    // Only a bare identifier can be a keyword; a quoted one, a string or a variable does not match
    // even with the same letters.
    bool isWord(const Token& t, const char* w) const
    {
        return t.kind == Tok::Ident && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool isWord(const char* w) const { return isWord(cur(), w); }
    bool acceptWord(const char* w)
    {
        if (isWord(w)) {
            advance();
            return true;
        }
        return false;
    }
    void expectWord(const char* w)
    {
        if (!acceptWord(w))
            syntaxError(cur());
    }
    bool isOp(const char* o) const { return cur().kind == Tok::Op && cur().text == QLatin1String(o); }
    bool acceptOp(const char* o)
    {
        if (isOp(o)) {
            advance();
            return true;
        }
        return false;
    }
    void expectOp(const char* o)
    {
        if (!acceptOp(o))
            syntaxError(cur());
    }
    // Tells whether a token can stand as an optional name, mostly an alias, without using it.
    // Callers need this answer before they commit to calling name(), which throws.
    bool isName(const Token& t) const
    {
        return t.kind == Tok::QuotedIdent || (t.kind == Tok::Ident && !reserved().contains(t.text.toLower()));
    }
    // A bare reserved word is an error here, while anyName() takes it. Both return the text
    // without its quotes and keep its case.
    QString name()
    {
        if (cur().kind == Tok::QuotedIdent || cur().kind == Tok::Ident) {
            if (cur().kind == Tok::Ident && reserved().contains(cur().text.toLower()))
                syntaxError(cur());
            QString n = cur().text;
            advance();
            return n;
        }
        syntaxError(cur());
    }
    // Any identifier, reserved or not (after a dot, as a column).
    QString anyName()
    {
        if (cur().kind == Tok::QuotedIdent || cur().kind == Tok::Ident) {
            QString n = cur().text;
            advance();
            return n;
        }
        syntaxError(cur());
    }

    // [db.][owner.]name; tempdb..#x; a table variable @t is the table "#@t"
    QString objectName(bool* tempdb = nullptr, Pos* pos = nullptr)
    {
        if (pos)
            *pos = cur().pos;
        // @Items becomes "#@items", so a table variable goes through the tree as a temporary
        // table. Variable names are lowered here and in declareStmt(), or the use and the
        // declaration would not meet.
        if (cur().kind == Tok::Variable) {
            if (tempdb)
                *tempdb = false;
            const QString n = QLatin1Char('#') + cur().text.toLower();
            advance();
            return n;
        }
        QStringList parts;
        parts << anyName();
        while (isOp(".")) {
            advance();
            // Two dots in a row mean an owner left out, kept as an empty part so that the
            // positions still count. tempdb..#x gives the parts "tempdb", "" and "#x"; the second
            // dot is left for the loop to pass on its next round.
            if (isOp(".")) {
                parts << QString();
                continue;
            }
            parts << anyName();
        }
        // The database is the third part from the end, so a name of one or two parts has none.
        // tempdb..#x sets the flag, while dbo.t clears it.
        if (tempdb)
            *tempdb = parts.size() >= 3 && parts[parts.size() - 3].compare("tempdb", Qt::CaseInsensitive) == 0;
        if (parts.size() > 3)
            unsupported(QStringLiteral("four-part name"), pos ? *pos : cur().pos);
        // Only the last part is returned: sales.dbo.items gives items, and the database and owner
        // are dropped apart from the tempdb flag.
        return parts.last();
    }

    // The text from an offset to the end of the token before the current one.
    QString textFrom(int start) const { return src_.mid(start, std::max(0, prevEnd_ - start)).trimmed(); }

    StmtPtr make(StmtKind k, Pos pos)
    {
        auto s = std::make_shared<Stmt>();
        s->kind = k;
        s->pos = pos;
        return s;
    }

    StmtPtr statement()
    {
        // The offset has to be taken before the body is read. A statement inside a block or an IF
        // gets its own text in the same way, and the outer one's text covers it.
        const int start = cur().offset;
        // Statements share this counter with expressions, because a block within a block recurses
        // just as a parenthesis within a parenthesis does.
        const Nesting nesting(depth_, kMaxDepth, "statements and expressions", cur().pos);
        StmtPtr s = statementBody();
        if (s)
            s->text = textFrom(start);
        return s;
    }

    StmtPtr statementBody()
    {
        // A copy, not a reference: advance() overwrites the current token, and t is still needed
        // for its position and its text.
        const Token t = cur();
        if (t.kind == Tok::Op && t.text == "(") {
            auto s = make(StmtKind::Select, t.pos);
            s->select = selectChain();
            return s;
        }
        if (t.kind != Tok::Ident)
            syntaxError(t);
        const QString w = t.text.toLower();
        if (w == "select") {
            auto s = make(StmtKind::Select, t.pos);
            s->select = selectChain();
            return s;
        }
        if (w == "insert")
            return insertStmt();
        if (w == "update")
            return updateStmt();
        if (w == "delete")
            return deleteStmt();
        if (w == "create")
            return createStmt();
        if (w == "drop")
            return dropStmt();
        if (w == "alter")
            return alterStmt();
        if (w == "truncate") {
            advance();
            expectWord("table");
            auto s = make(StmtKind::Truncate, t.pos);
            s->table = objectName(&s->tempdb, &s->tablePos);
            return s;
        }
        if (w == "declare")
            return declareStmt();
        if (w == "set")
            return setStmt();
        if (w == "if") {
            advance();
            auto s = make(StmtKind::If, t.pos);
            // body holds the THEN statement first and the ELSE statement second, if there is one;
            // hasElse says whether to look for it.
            s->condition = expr();
            s->body.push_back(requiredStatement());
            // T-SQL allows a semicolon before ELSE, as in IF @a = 1 PRINT 'x'; ELSE PRINT 'y'.
            // When no ELSE follows, the semicolon is simply used up, which does no harm because
            // separators are skipped between statements anyway.
            acceptOp(";");
            if (acceptWord("else")) {
                s->hasElse = true;
                s->body.push_back(requiredStatement());
            }
            return s;
        }
        if (w == "begin") {
            advance();
            // BEGIN alone opens a block, BEGIN TRAN starts a transaction, so the next word
            // decides. A transaction name is read past and does not get into the node.
            if (acceptWord("tran") || acceptWord("transaction")) {
                if (isName(cur()))
                    advance();
                return make(StmtKind::Begin, t.pos);
            }
            auto s = make(StmtKind::Block, t.pos);
            while (!isWord("end")) {
                // Without this test a block that lacks its END would keep the loop going at the
                // end of the text.
                if (atEnd())
                    syntaxError(cur());
                if (acceptOp(";"))
                    continue;
                s->body.push_back(statement());
            }
            advance();
            return s;
        }
        if (w == "commit" || w == "rollback") {
            advance();
            if (acceptWord("tran") || acceptWord("transaction") || acceptWord("work")) {
                if (isName(cur()))
                    advance();
            }
            return make(w == "commit" ? StmtKind::Commit : StmtKind::Rollback, t.pos);
        }
        // GO has no node and gives null, which statement() passes on. requiredStatement() turns
        // that null into an error, so GO cannot be the body of an IF or a WHILE.
        if (w == "go") {
            advance();
            return nullptr;
        }
        if (w == "while") {
            advance();
            auto s = make(StmtKind::While, t.pos);
            s->condition = expr();
            ++loopDepth_;
            // Lowers the count on every way out of this branch, including an exception from the
            // body. The count is raised only after the condition has been read, as just the body
            // lies inside the loop.
            struct Leave {
                int& depth;
                ~Leave() { --depth; }
            } leave{loopDepth_};
            s->body.push_back(requiredStatement());
            return s;
        }
        if (w == "break" || w == "continue") {
            if (loopDepth_ == 0)
                throw TranslateError(
                    QStringLiteral("Cannot use a %1 statement outside the scope of a WHILE statement.").arg(w.toUpper()), t.pos);
            advance();
            return make(w == "break" ? StmtKind::Break : StmtKind::Continue, t.pos);
        }
        if (w == "return") {
            advance();
            return make(StmtKind::Return, t.pos);
        }
        if (w == "print") {
            advance();
            auto s = make(StmtKind::Print, t.pos);
            // what PRINT shows is its value converted to text, as CAST gives it
            auto text = node(ExprKind::Cast, t.pos, QStringLiteral("cast"));
            text->args = {expr()};
            text->castType = SqlType::parse(QStringLiteral("nvarchar(4000)"));
            // A Print node carries its value in condition; there is no separate field for it.
            s->condition = text;
            return s;
        }
        if (w == "raiserror")
            return raiserrorStmt();
        if (w == "with")
            unsupported(QStringLiteral("WITH (common table expression)"), t.pos);
        // First words of statements that are recognised but not translated. They get an error
        // naming the construct, such as "unsupported construct EXEC", where a word that is not in
        // the set is reported as a syntax error.
        static const QSet<QString> known = {"exec",  "execute",    "merge",  "grant",      "revoke",      "deny",
                                            "use",   "waitfor",    "throw",  "goto",       "open",        "close",
                                            "fetch", "deallocate", "backup", "restore",    "dbcc",        "bulk",
                                            "save",  "try",        "kill",   "checkpoint", "reconfigure", "setuser"};
        if (known.contains(w))
            unsupported(t.text.toUpper(), t.pos);
        syntaxError(t);
    }

    // RAISERROR (message, severity, state [, argument …]) [WITH option, …]
    StmtPtr raiserrorStmt()
    {
        auto s = make(StmtKind::Raiserror, cur().pos);
        advance();
        expectOp("(");
        do {
            s->args.push_back(expr());
        } while (acceptOp(","));
        expectOp(")");
        if (s->args.size() < 3)
            throw TranslateError(QStringLiteral("Incorrect syntax near 'RAISERROR': it takes a message, a severity and a state"),
                                 s->pos);
        // Three fixed arguments and twenty to substitute make 23. They all stand in args in the
        // order written, the message first.
        if (s->args.size() > 23)
            throw TranslateError(QStringLiteral("RAISERROR takes at most 20 substitution arguments"), s->pos);
        if (acceptWord("with")) {
            do {
                if (cur().kind != Tok::Ident)
                    syntaxError(cur());
                s->options << cur().text.toLower();
                advance();
            } while (acceptOp(","));
        }
        return s;
    }

    // For places where a statement must follow, such as the body of an IF or a WHILE. Both the end
    // of the batch and a GO are errors here.
    StmtPtr requiredStatement()
    {
        if (atEnd())
            syntaxError(cur());
        auto s = statement();
        if (!s)
            syntaxError(cur());
        return s;
    }

    StmtPtr insertStmt()
    {
        auto s = make(StmtKind::Insert, cur().pos);
        advance();
        acceptWord("into");
        s->table = objectName(&s->tempdb, &s->tablePos);
        // A parenthesis after the table opens either a column list or a query, and the token
        // behind it tells which. INSERT t (a, b) takes the list, INSERT t (SELECT 1) leaves the
        // parenthesis to selectChain() below.
        if (isOp("(") && !(isWord(peek(), "select"))) {
            advance();
            do {
                s->columns << anyName();
            } while (acceptOp(","));
            expectOp(")");
        }
        if (acceptWord("values")) {
            do {
                // Tested before the row is read: with 1000 rows already stored the next one is
                // refused, so exactly 1000 pass. Nothing here compares a row's length with the
                // column list or with the other rows.
                if (s->values.size() == kMaxValuesRows)
                    throw TranslateError(QStringLiteral("The number of row value expressions in the INSERT statement exceeds "
                                                        "the maximum allowed number of %1 row values.")
                                             .arg(kMaxValuesRows),
                                         cur().pos);
                expectOp("(");
                std::vector<ExprPtr> row;
                do {
                    row.push_back(expr());
                } while (acceptOp(","));
                expectOp(")");
                s->values.push_back(row);
            } while (acceptOp(","));
        } else if (isWord("select") || isOp("(")) {
            s->select = selectChain();
        } else if (isWord("default")) {
            // DEFAULT VALUES leaves values empty and select unset, and an insert in that state can
            // come from no other branch.
            advance();
            expectWord("values");
        } else if (isWord("exec") || isWord("execute")) {
            unsupported(QStringLiteral("INSERT … EXEC"), cur().pos);
        } else {
            syntaxError(cur());
        }
        return s;
    }

    StmtPtr updateStmt()
    {
        auto s = make(StmtKind::Update, cur().pos);
        advance();
        // TOP is looked for before the table name because anyName() would take the word as the
        // name of the table.
        if (isWord("top"))
            unsupported(QStringLiteral("UPDATE TOP"), cur().pos);
        s->table = objectName(&s->tempdb, &s->tablePos);
        expectWord("set");
        do {
            Assignment a;
            a.pos = cur().pos;
            if (cur().kind == Tok::Variable)
                unsupported(QStringLiteral("SET @variable in UPDATE"), cur().pos);
            QString n = anyName();
            while (acceptOp("."))
                n = anyName(); // a qualified target column: the column counts
            a.column = n;
            expectOp("=");
            a.value = expr();
            s->sets.push_back(a);
        } while (acceptOp(","));
        // FROM only adds source tables. The target stays in table, and the two are not matched
        // with each other here.
        if (acceptWord("from"))
            s->from = fromList();
        if (acceptWord("where"))
            s->where = expr();
        return s;
    }

    StmtPtr deleteStmt()
    {
        auto s = make(StmtKind::Delete, cur().pos);
        advance();
        if (isWord("top"))
            unsupported(QStringLiteral("DELETE TOP"), cur().pos);
        // There may be two FROMs: in DELETE FROM t FROM t JOIN u ON t.id = u.id the first merely
        // introduces the target, and the second brings the tables the condition may use.
        acceptWord("from");
        s->table = objectName(&s->tempdb, &s->tablePos);
        if (acceptWord("from"))
            s->from = fromList();
        if (acceptWord("where"))
            s->where = expr();
        return s;
    }

    // `conversion`: the type of a CAST or CONVERT, where char and varchar
    // without a length are 30 long (1 in a declaration).
    SqlType typeName(bool conversion = false)
    {
        const Pos pos = cur().pos;
        QString t = anyName();
        // Noted before acceptOp() uses up the parenthesis, as the default length below depends on
        // whether one was written.
        const bool sized = cur().kind == Tok::Op && cur().text == "(";
        if (acceptOp("(")) {
            // A size is a number or the word max; anything else leaves a empty and is a syntax
            // error. The pieces are joined again without blanks, so decimal( 10 , 2 ) reaches
            // SqlType::parse() as decimal(10,2).
            QString a = cur().kind == Tok::Number ? cur().text : (isWord("max") ? QStringLiteral("max") : QString());
            if (a.isEmpty())
                syntaxError(cur());
            advance();
            t += "(" + a;
            if (acceptOp(",")) {
                if (cur().kind != Tok::Number)
                    syntaxError(cur());
                t += "," + cur().text;
                advance();
            }
            expectOp(")");
            t += ")";
        }
        SqlType st = SqlType::parse(t);
        if (st.kind == TypeKind::Unknown)
            unsupported(QStringLiteral("data type %1").arg(t), pos);
        static const QStringList sizedTexts = {"char", "varchar", "nchar", "nvarchar"};
        // CAST(x AS varchar) gets length 30, while CAST(x AS varchar(5)) keeps its 5 because sized
        // is true. A declaration passes no conversion flag and takes the length that parse() gave.
        if (conversion && !sized && sizedTexts.contains(t.toLower()))
            st.size = 30;
        return st;
    }

    void skipConstraintName()
    {
        if (acceptWord("constraint"))
            name();
    }

    ColumnDef columnDef()
    {
        ColumnDef c;
        c.pos = cur().pos;
        c.name = name();
        c.type = typeName();
        // The options after the type may come in any order, so the loop tries them all again until
        // a word fits none of them. That word or sign, usually a comma or the closing parenthesis,
        // is left for the caller.
        for (;;) {
            if (acceptWord("identity")) {
                c.identity = true;
                if (acceptOp("(")) {
                    c.seed = signedNumber();
                    expectOp(",");
                    c.step = signedNumber();
                    expectOp(")");
                }
            } else if (isWord("not") && isWord(peek(), "null")) {
                advance();
                advance();
                c.notNull = true;
            } else if (acceptWord("null")) {
                c.notNull = false;
            } else if (acceptWord("primary")) {
                expectWord("key");
                acceptWord("clustered") || acceptWord("nonclustered");
                c.primaryKey = true;
            } else if (acceptWord("unique")) {
                acceptWord("clustered") || acceptWord("nonclustered");
                c.unique = true;
            } else if (acceptWord("default")) {
                // Read by unary(), which stops after one signed value, call or parenthesised
                // expression. DEFAULT -1 NOT NULL gives -1 and leaves NOT NULL to the next round
                // of this loop.
                c.defaultValue = unary();
                if (isWord("with") && isWord(peek(), "values")) {
                    advance();
                    advance();
                    c.withValues = true;
                }
            } else if (acceptWord("constraint")) {
                // Only the name is used up; the constraint it names is read as an option of its
                // own in the next round.
                name();
            } else if (acceptWord("collate")) {
                anyName();
            } else if (isWord("references") || isWord("check") || isWord("foreign")) {
                unsupported(cur().text.toUpper() + QStringLiteral(" constraint"), cur().pos);
            } else {
                break;
            }
        }
        return c;
    }

    long long signedNumber()
    {
        // The sign is a token of its own, since the lexer does not make it part of a number.
        // IDENTITY(1,-1) gives a seed of 1 and a step of -1.
        bool neg = acceptOp("-");
        if (cur().kind != Tok::Number)
            syntaxError(cur());
        long long v = cur().text.toLongLong();
        advance();
        return neg ? -v : v;
    }

    QStringList columnList()
    {
        QStringList cols;
        expectOp("(");
        do {
            cols << name();
            // A sort direction is accepted after a column but not kept in the list.
            acceptWord("asc") || acceptWord("desc");
        } while (acceptOp(","));
        expectOp(")");
        return cols;
    }

    // The column and constraint list of CREATE TABLE and DECLARE @t TABLE.
    void tableDefinition(Stmt& s)
    {
        expectOp("(");
        do {
            if (isOp(")"))
                break; // trailing comma
            skipConstraintName();
            if (acceptWord("primary")) {
                expectWord("key");
                acceptWord("clustered") || acceptWord("nonclustered");
                // A primary key given as a constraint of the table puts its columns in s.columns.
                // One given on a column sets that column's primaryKey flag instead, so both places
                // have to be looked at to find the key.
                s.columns = columnList();
            } else if (acceptWord("unique")) {
                acceptWord("clustered") || acceptWord("nonclustered");
                columnList();
            } else if (isWord("foreign") || isWord("check")) {
                unsupported(cur().text.toUpper() + QStringLiteral(" constraint"), cur().pos);
            } else {
                s.columnDefs.push_back(columnDef());
            }
        } while (acceptOp(","));
        expectOp(")");
    }

    StmtPtr createStmt()
    {
        const Pos pos = cur().pos;
        advance();
        // These words stand before the kind of object is known, so uniqueness is held in a local
        // until the index node exists. The clustering word has no effect.
        bool unique = acceptWord("unique");
        acceptWord("clustered") || acceptWord("nonclustered");
        if (acceptWord("index")) {
            auto s = make(StmtKind::CreateIndex, pos);
            s->unique = unique;
            s->name = name();
            expectWord("on");
            s->table = objectName(&s->tempdb, &s->tablePos);
            s->columns = columnList();
            // a filtered index: only the rows the condition holds for
            if (acceptWord("where"))
                s->where = expr();
            return s;
        }
        if (acceptWord("table")) {
            auto s = make(StmtKind::CreateTable, pos);
            s->table = objectName(&s->tempdb, &s->tablePos);
            // objectName() turns @t into "#@t", so this prefix marks table variables. Refusing it
            // here means that such a table comes only from DECLARE and cannot clash with one made
            // by CREATE TABLE.
            if (s->table.startsWith(QLatin1String("#@")))
                syntaxError(cur());
            tableDefinition(*s);
            if (acceptWord("on"))
                anyName();
            return s;
        }
        if (acceptWord("view")) {
            auto s = make(StmtKind::CreateView, pos);
            s->table = objectName(&s->tempdb, &s->tablePos);
            if (isOp("("))
                s->columns = columnList();
            expectWord("as");
            // Taken after AS, so viewText holds only the query: CREATE VIEW v AS SELECT a FROM t
            // gives "SELECT a FROM t". The text field of the statement still holds the whole of
            // it.
            const int start = cur().offset;
            s->select = selectChain();
            s->viewText = textFrom(start);
            return s;
        }
        unsupported(QStringLiteral("CREATE ") + cur().text.toUpper(), cur().pos);
    }

    StmtPtr dropStmt()
    {
        const Pos pos = cur().pos;
        advance();
        StmtKind k;
        if (acceptWord("table"))
            k = StmtKind::DropTable;
        else if (acceptWord("view"))
            k = StmtKind::DropView;
        else if (acceptWord("index"))
            k = StmtKind::DropIndex;
        else
            unsupported(QStringLiteral("DROP ") + cur().text.toUpper(), cur().pos);
        auto s = make(k, pos);
        if (isWord("if") && isWord(peek(), "exists")) {
            advance();
            advance();
            s->ifExists = true;
        }
        if (k == StmtKind::DropIndex) {
            // t.ix or ix ON t
            QString a = anyName();
            // In the t.ix form only one name stands before the dot, and tempdb and tablePos keep
            // the values the new node had. The other form reads a full object name and sets both.
            if (acceptOp(".")) {
                s->table = a;
                s->name = anyName();
            } else {
                s->name = a;
                expectWord("on");
                s->table = objectName(&s->tempdb, &s->tablePos);
            }
            return s;
        }
        s->table = objectName(&s->tempdb, &s->tablePos);
        // Only one object can be held in the node, so a list is refused instead of dropping just
        // the first.
        if (isOp(","))
            unsupported(QStringLiteral("DROP of several objects"), cur().pos);
        return s;
    }

    StmtPtr alterStmt()
    {
        const Pos pos = cur().pos;
        advance();
        expectWord("table");
        QString table;
        bool tempdb = false;
        Pos tpos;
        // The table comes before the word that decides the kind of statement, so its details wait
        // in locals and are copied to the node at the end.
        table = objectName(&tempdb, &tpos);
        StmtPtr s;
        if (acceptWord("add")) {
            s = make(StmtKind::AlterAdd, pos);
            do {
                if (isWord("constraint") || isWord("primary") || isWord("foreign") || isWord("unique"))
                    unsupported(QStringLiteral("ALTER TABLE ADD CONSTRAINT"), cur().pos);
                s->columnDefs.push_back(columnDef());
            } while (acceptOp(","));
        } else if (acceptWord("alter")) {
            expectWord("column");
            s = make(StmtKind::AlterColumn, pos);
            ColumnDef c;
            c.pos = cur().pos;
            c.name = name();
            c.type = typeName();
            // Changing a column takes a type, its nullability and a collation only, so this does
            // not go through columnDef(), which would also accept IDENTITY, DEFAULT and the key
            // options.
            if (isWord("not") && isWord(peek(), "null")) {
                advance();
                advance();
                c.notNull = true;
            } else
                acceptWord("null");
            if (acceptWord("collate"))
                anyName();
            s->columnDefs.push_back(c);
        } else if (acceptWord("drop")) {
            expectWord("column");
            s = make(StmtKind::AlterDrop, pos);
            do {
                s->columns << name();
            } while (acceptOp(","));
        } else {
            unsupported(QStringLiteral("ALTER TABLE ") + cur().text.toUpper(), cur().pos);
        }
        s->table = table;
        s->tempdb = tempdb;
        s->tablePos = tpos;
        return s;
    }

    StmtPtr declareStmt()
    {
        auto s = make(StmtKind::Declare, cur().pos);
        advance();
        do {
            if (cur().kind != Tok::Variable)
                syntaxError(cur());
            Assignment a;
            a.pos = cur().pos;
            a.column = cur().text.toLower();
            advance();
            acceptWord("as");
            if (isWord("table")) {
                // DECLARE @t TABLE (…): a table of the batch, alone in its DECLARE
                if (!s->sets.empty())
                    syntaxError(cur());
                // The node is turned from Declare into CreateTable. The test above refuses a table
                // after other variables; a comma after the table is left unread and fails as the
                // start of the next statement.
                advance();
                s->kind = StmtKind::CreateTable;
                s->table = QLatin1Char('#') + a.column;
                s->tablePos = a.pos;
                s->tableVariable = true;
                tableDefinition(*s);
                return s;
            }
            s->varNames << a.column;
            s->varTypes.push_back(typeName());
            if (acceptOp("="))
                a.value = expr();
            // Pushed even without an initial value, with a.value left unset, so that varNames,
            // varTypes and sets keep the same length and one index serves the three of them.
            s->sets.push_back(a);
        } while (acceptOp(","));
        return s;
    }

    StmtPtr setStmt()
    {
        auto s = make(StmtKind::Set, cur().pos);
        advance();
        if (cur().kind != Tok::Variable) {
            // SET NOCOUNT ON and other session options: nothing to do here.
            static const QSet<QString> options = {
                "nocount",      "ansi_nulls", "quoted_identifier",       "ansi_warnings", "arithabort",  "dateformat",
                "ansi_padding", "xact_abort", "concat_null_yields_null", "language",      "lock_timeout"};
            if (cur().kind == Tok::Ident && options.contains(cur().text.toLower())) {
                advance();
                // Skips the single word, number or string that is the option's value, such as ON
                // in SET NOCOUNT ON.
                if (cur().kind == Tok::Ident || cur().kind == Tok::Number || cur().kind == Tok::String)
                    advance();
                // A node of kind Nothing and not a null, because null stands for GO. This way IF
                // @a = 1 SET NOCOUNT ON still has a statement as its body.
                s->kind = StmtKind::Nothing;
                return s;
            }
            unsupported(QStringLiteral("SET ") + cur().text.toUpper(), cur().pos);
        }
        Assignment a;
        a.pos = cur().pos;
        a.column = cur().text.toLower();
        advance();
        expectOp("=");
        a.value = expr();
        s->sets.push_back(a);
        return s;
    }

    // --- SELECT ------------------------------------------------------------

    SelectPtr selectChain()
    {
        // Queries nested through subqueries, derived tables and parentheses all come through here,
        // so this one counter limits them together.
        const Nesting nesting(queryDepth_, kMaxQueryDepth, "queries", cur().pos);
        SelectPtr first = selectTerm();
        // The parts are hung on the first query in the order written, each with its own ALL flag,
        // since UNION and UNION ALL may be mixed in one chain.
        while (isWord("union")) {
            advance();
            Select::UnionPart part;
            part.all = acceptWord("all");
            part.select = selectTerm();
            first->unions.push_back(part);
        }
        if (isWord("except") || isWord("intersect"))
            unsupported(cur().text.toUpper(), cur().pos);
        if (acceptWord("order")) {
            expectWord("by");
            do {
                OrderItem o;
                o.expr = expr();
                if (acceptWord("desc"))
                    o.desc = true;
                else
                    acceptWord("asc");
                // ORDER BY after a union sorts the whole result, yet it is stored on the first
                // query, which stands for the chain.
                first->orderBy.push_back(o);
            } while (acceptOp(","));
        }
        if (isWord("option"))
            unsupported(QStringLiteral("OPTION"), cur().pos);
        // Can be tested only now: WITH TIES stands near the start of the query and ORDER BY at its
        // end.
        if (first->topTies && first->orderBy.empty())
            throw TranslateError(
                QStringLiteral("The TOP N WITH TIES clause is not allowed without a corresponding ORDER BY clause."), first->pos);
        return first;
    }

    SelectPtr selectTerm()
    {
        if (acceptOp("(")) {
            SelectPtr s = selectChain();
            expectOp(")");
            if (!s->unions.empty() || !s->orderBy.empty()) {
                // A parenthesised chain inside a UNION: keep it as a derived table.
                auto wrap = std::make_shared<Select>();
                wrap->pos = s->pos;
                SelectItem it;
                it.expr = std::make_shared<Expr>();
                it.expr->kind = ExprKind::Star;
                it.expr->pos = s->pos;
                wrap->items.push_back(it);
                auto ref = std::make_shared<TableRef>();
                ref->kind = TableRef::Derived;
                ref->select = s;
                ref->alias = QStringLiteral("__u");
                wrap->from.push_back(ref);
                // Without the derived table, further parts would be added to the inner chain's own
                // list and the grouping would be lost. (SELECT 1 UNION SELECT 1) UNION ALL SELECT
                // 1 has to remove duplicates only within the parentheses, so it becomes SELECT *
                // FROM (…) AS __u with the last part added outside.
                return wrap;
            }
            return s;
        }
        auto s = std::make_shared<Select>();
        s->pos = cur().pos;
        expectWord("select");
        if (acceptWord("distinct"))
            s->distinct = true;
        else
            acceptWord("all");
        if (acceptWord("top")) {
            // Without parentheses only primary() is used, because expr() would read the star of
            // SELECT TOP 10 * FROM t as a multiplication.
            if (acceptOp("(")) {
                s->top = expr();
                expectOp(")");
            } else
                s->top = primary();
            if (acceptWord("percent"))
                s->topPercent = true;
            // Both words are checked before either is used, so a WITH that starts something else
            // is left in place.
            if (isWord("with") && isWord(peek(), "ties")) {
                advance();
                advance();
                s->topTies = true;
            }
        }
        do {
            SelectItem it;
            const bool assigns = cur().kind == Tok::Variable && peek().kind == Tok::Op && peek().text == "=";
            // The first item is compared with itself and so passes; it sets the pattern for the
            // rest. Later items must assign if assignVars has entries and must not if it is empty,
            // so SELECT @a = x, y fails at y, and SELECT y, @a = x at @a.
            if (assigns != (s->items.empty() ? assigns : !s->assignVars.isEmpty()))
                throw TranslateError(QStringLiteral("A SELECT statement that assigns a value to a variable must not be combined "
                                                    "with data-retrieval operations."),
                                     cur().pos);
            if (assigns) {
                it.alias = cur().text.toLower();
                it.hasAlias = true;
                s->assignVars << it.alias;
                advance();
                advance();
                it.expr = expr();
                s->items.push_back(it);
                // In a do-while loop, continue goes to the condition, so the comma after this item
                // is still read.
                continue;
            }
            // alias = expr
            if (isName(cur()) && peek().kind == Tok::Op && peek().text == "=") {
                // A comparison cannot be a select item by itself, so a name followed by = is taken
                // as an alias: SELECT total = a + b names the sum total. The advance() after it
                // passes the equals sign.
                it.alias = name();
                it.hasAlias = true;
                advance();
                it.expr = expr();
            } else {
                it.expr = expr();
                if (it.expr->kind == ExprKind::Star) {
                    s->items.push_back(it);
                    // A star cannot have an alias, so the alias is not even looked for.
                    continue;
                }
                if (acceptWord("as")) {
                    if (cur().kind == Tok::String) {
                        it.alias = cur().text;
                        advance();
                    } else
                        it.alias = anyName();
                    it.hasAlias = true;
                } else if (isName(cur())) {
                    // Without AS a reserved word must not be taken, or the FROM in SELECT a FROM t
                    // would become the alias of a. After AS there is no such doubt, and there
                    // anyName() accepts reserved words.
                    it.alias = name();
                    it.hasAlias = true;
                } else if (cur().kind == Tok::String) {
                    it.alias = cur().text;
                    advance();
                    it.hasAlias = true;
                }
            }
            s->items.push_back(it);
        } while (acceptOp(","));
        if (isWord("into")) {
            advance();
            s->intoPos = cur().pos;
            bool tempdb = false;
            if (cur().kind == Tok::Variable)
                syntaxError(cur()); // SELECT … INTO makes a table; a table variable is declared
            s->into = objectName(&tempdb);
        }
        if (acceptWord("from"))
            s->from = fromList();
        if (acceptWord("where"))
            s->where = expr();
        if (acceptWord("group")) {
            expectWord("by");
            // Only the trailing form GROUP BY a, b WITH ROLLUP is kept, as a flag. The forms
            // written like functions are refused before expr() could read them as ordinary calls.
            if (isWord("rollup") || isWord("cube") || isWord("grouping"))
                unsupported(cur().text.toUpper() + QStringLiteral("(…)"), cur().pos);
            do {
                s->groupBy.push_back(expr());
            } while (acceptOp(","));
            if (isWord("with")) {
                advance();
                if (acceptWord("rollup"))
                    s->rollup = true;
                else
                    unsupported(QStringLiteral("WITH ") + cur().text.toUpper(), cur().pos);
            }
        }
        if (acceptWord("having"))
            s->having = expr();
        return s;
    }

    // Each comma starts a new entry of the list; joins stay inside an entry as a tree, so FROM a,
    // b JOIN c ON … gives two entries.
    std::vector<TableRefPtr> fromList()
    {
        std::vector<TableRefPtr> list;
        do {
            list.push_back(joinedTable());
        } while (acceptOp(","));
        return list;
    }

    // Joins group to the left: a JOIN b ON … JOIN c ON … becomes a join of (a join b) with c, as
    // each new node takes what was read so far as its left side.
    TableRefPtr joinedTable()
    {
        TableRefPtr left = tableSource();
        for (;;) {
            JoinType jt = JoinType::None;
            const Pos pos = cur().pos;
            if (isWord("join")) {
                jt = JoinType::Inner;
                advance();
            } else if (isWord("inner")) {
                advance();
                expectWord("join");
                jt = JoinType::Inner;
            } else if (isWord("left") && !isOp("(")) {
                // LEFT counts as a join only with JOIN or OUTER behind it; otherwise the word is
                // left to the caller.
                if (!(isWord(peek(), "join") || isWord(peek(), "outer")))
                    break;
                advance();
                acceptWord("outer");
                expectWord("join");
                jt = JoinType::Left;
            } else if (isWord("right")) {
                if (!(isWord(peek(), "join") || isWord(peek(), "outer")))
                    break;
                advance();
                acceptWord("outer");
                expectWord("join");
                jt = JoinType::Right;
            } else if (isWord("full")) {
                advance();
                acceptWord("outer");
                expectWord("join");
                jt = JoinType::Full;
            } else if (isWord("cross")) {
                advance();
                if (isWord("apply"))
                    unsupported(QStringLiteral("CROSS APPLY"), pos);
                expectWord("join");
                jt = JoinType::Cross;
            } else if (isWord("outer") && isWord(peek(), "apply")) {
                unsupported(QStringLiteral("OUTER APPLY"), pos);
            } else
                break;
            auto j = std::make_shared<TableRef>();
            j->kind = TableRef::Join;
            j->pos = pos;
            j->join = jt;
            j->left = left;
            // The right side is one table source, and ON has to follow it. A right side that is a
            // join itself needs parentheses, which tableSource() reads.
            j->right = tableSource();
            if (jt != JoinType::Cross) {
                expectWord("on");
                j->on = expr();
            }
            left = j;
        }
        return left;
    }

    TableRefPtr tableSource()
    {
        auto t = std::make_shared<TableRef>();
        t->pos = cur().pos;
        if (acceptOp("(")) {
            if (isWord("select") || isOp("(")) {
                t->kind = TableRef::Derived;
                t->select = selectChain();
                expectOp(")");
            } else {
                // Joins in parentheses recurse without passing through expr() or selectChain(), so
                // they have to count their level here to stay within a limit.
                const Nesting nesting(depth_, kMaxDepth, "statements and expressions", t->pos);
                TableRefPtr inner = joinedTable();
                expectOp(")");
                // Returned as it is: the parentheses only group the join, and no alias is read
                // after them.
                return inner;
            }
        } else {
            t->kind = TableRef::Named;
            t->name = objectName(&t->tempdb);
            if (isOp("("))
                unsupported(QStringLiteral("table-valued function"), t->pos);
        }
        if (acceptWord("as"))
            t->alias = anyName();
        else if (isName(cur()) && !isWord("with"))
            t->alias = name();
        if (isWord("with") && peek().kind == Tok::Op && peek().text == "(") {
            // table hints (NOLOCK …): no meaning here
            advance();
            advance();
            while (!isOp(")")) {
                // advance() stays put at the end of the text, so without this test an unclosed
                // hint list would loop for ever.
                if (atEnd())
                    syntaxError(cur());
                advance();
            }
            advance();
        }
        if (t->kind == TableRef::Derived && t->alias.isEmpty())
            throw TranslateError(QStringLiteral("A derived table must have an alias"), t->pos);
        return t;
    }

    // --- expressions -------------------------------------------------------

    ExprPtr node(ExprKind k, Pos pos, QString text = QString())
    {
        auto e = std::make_shared<Expr>();
        e->kind = k;
        e->pos = pos;
        e->text = std::move(text);
        return e;
    }
    ExprPtr binary(const QString& op, ExprPtr a, ExprPtr b, Pos pos)
    {
        auto e = node(ExprKind::Binary, pos, op);
        e->args = {std::move(a), std::move(b)};
        return e;
    }

public:
    // The entry for a full expression, down to OR. Parentheses, arguments and CASE parts come back
    // through here, which is what makes the counted level follow the real recursion.
    ExprPtr expr()
    {
        const Nesting nesting(depth_, kMaxDepth, "statements and expressions", cur().pos);
        return orExpr();
    }

private:
    // The precedence lies in the order of the calls: OR, AND, NOT, one predicate, + and -, then *
    // / and %, then the sign, then a primary. a OR b AND c gives or(a, and(b, c)), since andExpr()
    // has already taken the AND when the loop goes on. The loops build to the left.
    ExprPtr orExpr()
    {
        ExprPtr l = andExpr();
        while (isWord("or")) {
            const Pos pos = cur().pos;
            advance();
            l = binary("or", l, andExpr(), pos);
        }
        return l;
    }
    ExprPtr andExpr()
    {
        ExprPtr l = notExpr();
        while (isWord("and")) {
            const Pos pos = cur().pos;
            advance();
            l = binary("and", l, notExpr(), pos);
        }
        return l;
    }
    ExprPtr notExpr()
    {
        if (isWord("not")) {
            const Pos pos = cur().pos;
            advance();
            auto e = node(ExprKind::Unary, pos, "not");
            // notExpr() calls itself directly and not through expr(), so a long row of NOTs would
            // otherwise escape the nesting limit.
            const Nesting nesting(depth_, kMaxDepth, "statements and expressions", pos);
            e->args = {notExpr()};
            return e;
        }
        return predicate();
    }
    ExprPtr predicate()
    {
        // Tested before additive(), where exists is a reserved word and would end as a syntax
        // error.
        if (isWord("exists")) {
            auto e = node(ExprKind::Exists, cur().pos);
            advance();
            expectOp("(");
            e->select = selectChain();
            expectOp(")");
            return e;
        }
        ExprPtr l = additive();
        // one comparison or predicate: T-SQL chains none of them
        const Pos pos = cur().pos;
        if (cur().kind == Tok::Op) {
            static const QSet<QString> cmp = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
            if (cmp.contains(cur().text)) {
                QString op = cur().text;
                // The T-SQL spellings are reduced to the common ones here, so later passes meet
                // only =, <>, <, >, <= and >=. "Not less than" is the same as >=, and "not greater
                // than" the same as <=.
                if (op == "!=")
                    op = "<>";
                else if (op == "!<")
                    op = ">=";
                else if (op == "!>")
                    op = "<=";
                advance();
                if (isWord("all") || isWord("any") || isWord("some"))
                    return quantified(op, l, pos);
                return binary(op, l, additive(), pos);
            }
            // Some other operator, such as a closing parenthesis or a comma, ends the predicate.
            // The tests below look for words, so they could not match it.
            return l;
        }
        bool neg = false;
        // NOT is used up only when IN, LIKE or BETWEEN follows. In another place after an operand
        // it is left for the caller to deal with.
        if (isWord("not") && (isWord(peek(), "in") || isWord(peek(), "like") || isWord(peek(), "between"))) {
            advance();
            neg = true;
        }
        if (acceptWord("is")) {
            auto e = node(ExprKind::IsNull, pos);
            e->negated = acceptWord("not");
            expectWord("null");
            e->args = {l};
            return e;
        }
        if (acceptWord("in")) {
            expectOp("(");
            ExprPtr e;
            // A list and a subquery both begin with a parenthesis, so the word after it decides.
            // In either node args[0] is the tested value; a list has its members after it, and a
            // subquery stands in select.
            if (isWord("select")) {
                e = node(ExprKind::InSelect, pos);
                e->select = selectChain();
                e->args = {l};
            } else {
                e = node(ExprKind::InList, pos);
                e->args = {l};
                do {
                    e->args.push_back(expr());
                } while (acceptOp(","));
            }
            expectOp(")");
            e->negated = neg;
            return e;
        }
        if (acceptWord("like")) {
            auto e = node(ExprKind::Like, pos);
            // The args are the text, the pattern and, only when written, the escape character, so
            // their number tells whether there is one.
            e->args = {l, additive()};
            if (acceptWord("escape"))
                e->args.push_back(additive());
            e->negated = neg;
            return e;
        }
        if (acceptWord("between")) {
            auto e = node(ExprKind::Between, pos);
            // The bounds are read by additive(): expr() would take the AND between them as the
            // logical one and swallow the upper bound with it.
            ExprPtr lo = additive();
            expectWord("and");
            ExprPtr hi = additive();
            e->args = {l, lo, hi};
            e->negated = neg;
            return e;
        }
        if (neg)
            syntaxError(cur());
        return l;
    }
    // x op ALL (subquery), x op ANY | SOME (subquery): = ANY is IN and
    // <> ALL is NOT IN; the others compare x with every row, true, false
    // or unknown (2, 0, 1) a row, and take the least of them (ALL: true
    // over no row) or the greatest (ANY: false over no row):
    //   CASE (SELECT MIN|MAX(CASE WHEN x op v THEN 2 WHEN NOT (x op v)
    //         THEN 0 ELSE 1 END) FROM (subquery) AS __q) WHEN … END = 1
    ExprPtr quantified(const QString& op, const ExprPtr& x, Pos pos)
    {
        // Has to be asked before advance() passes the word. ANY and SOME mean the same, so one
        // flag is enough.
        const bool all = isWord("all");
        const Pos wordPos = cur().pos;
        advance();
        expectOp("(");
        if (!isWord("select") && !isOp("("))
            syntaxError(cur());
        SelectPtr sub = selectChain();
        expectOp(")");
        // The value has to be a single column because it is given the alias __v below, and a star
        // could stand for several.
        if (sub->items.size() != 1 || sub->items[0].expr->kind == ExprKind::Star)
            throw TranslateError(
                QStringLiteral(
                    "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."),
                wordPos);
        if ((op == "=" && !all) || (op == "<>" && all)) {
            auto e = node(ExprKind::InSelect, pos);
            e->select = sub;
            e->args = {x};
            // Only two cases reach this point, so all alone tells them apart: = ANY is IN and is
            // not negated, <> ALL is NOT IN and is.
            e->negated = all;
            return e;
        }
        // the comparison runs inside the subquery: an aggregate of the outer
        // query there (HAVING SUM(x) > ALL …) is more than SQLite takes
        std::vector<const Expr*> pending{x.get()};
        // Looks through the whole operand with a list of its own and no recursion, so SUM(x) + 1
        // is found under the addition. Only args are followed: an aggregate inside a subquery of
        // the operand belongs to that subquery and does not count.
        while (!pending.empty()) {
            const Expr* n = pending.back();
            pending.pop_back();
            if (n->kind == ExprKind::Func && findFunction(n->text) && findFunction(n->text)->aggregate)
                unsupported(QStringLiteral("%1 %2 with an aggregate before it").arg(op, all ? "ALL" : "ANY"), pos);
            for (const auto& a : n->args)
                pending.push_back(a.get());
        }
        // Naming the first query is enough when the subquery is a union, as the column names of a
        // union come from its first part.
        sub->items[0].alias = QStringLiteral("__v");
        sub->items[0].hasAlias = true;
        // Makes a new node at each call, because the column stands in two places of the tree and a
        // node must not be shared between them.
        const auto value = [&] {
            auto c = node(ExprKind::Column, pos, QStringLiteral("__v"));
            c->qualifier = QStringLiteral("__q");
            return c;
        };
        auto rowCase = node(ExprKind::Case, pos);
        auto negation = node(ExprKind::Unary, pos, QStringLiteral("not"));
        negation->args = {binary(op, copyOf(x), value(), pos)};
        // For a row where the value or x is NULL neither WHEN holds, as the comparison and its
        // negation are both unknown, and the ELSE gives 1. That is why the negation is written out
        // and not left to the ELSE.
        rowCase->args = {binary(op, x, value(), pos), node(ExprKind::Number, pos, QStringLiteral("2")), negation,
                         node(ExprKind::Number, pos, QStringLiteral("0")), node(ExprKind::Number, pos, QStringLiteral("1"))};
        rowCase->hasElse = true;
        auto fold = node(ExprKind::Func, pos, all ? QStringLiteral("min") : QStringLiteral("max"));
        // 5 > ALL over 3 and 7 codes the rows as 2 and 0, and the least, 0, means false. Over 3
        // and NULL the codes are 2 and 1, so the result is unknown. 5 > ANY over 7 and NULL codes
        // 0 and 1, and the greatest, 1, is again unknown.
        fold->args = {rowCase};
        auto q = std::make_shared<Select>();
        q->pos = pos;
        q->items.push_back(SelectItem{fold, QString(), false});
        auto from = std::make_shared<TableRef>();
        from->kind = TableRef::Derived;
        from->pos = pos;
        from->select = sub;
        from->alias = QStringLiteral("__q");
        q->from.push_back(from);
        auto folded = node(ExprKind::Subquery, pos);
        folded->select = q;
        // 2 true, 1 unknown (NULL), 0 false; no row: ALL true, ANY false
        auto outcome = node(ExprKind::Case, pos);
        outcome->hasOperand = true;
        outcome->hasElse = true;
        // Laid out as a Case node expects it: the operand, then the WHEN and THEN pairs, then the
        // ELSE. Over no row MIN and MAX give NULL, which equals none of the WHEN values, so the
        // ELSE decides.
        outcome->args = {folded,
                         node(ExprKind::Number, pos, QStringLiteral("2")),
                         node(ExprKind::Number, pos, QStringLiteral("1")),
                         node(ExprKind::Number, pos, QStringLiteral("1")),
                         node(ExprKind::Null, pos),
                         node(ExprKind::Number, pos, QStringLiteral("0")),
                         node(ExprKind::Number, pos, QStringLiteral("0")),
                         node(ExprKind::Number, pos, all ? QStringLiteral("1") : QStringLiteral("0"))};
        // Comparing with 1 makes a condition of the number again. An outcome of NULL stays unknown
        // through the comparison, as T-SQL's three-valued logic needs under a NOT.
        return binary(QStringLiteral("="), outcome, node(ExprKind::Number, pos, QStringLiteral("1")), pos);
    }

    // A copy of an expression's nodes (its subqueries shared), to stand in
    // a second place of the tree: the passes note each node once.
    static ExprPtr copyOf(const ExprPtr& e)
    {
        // Copying the struct copies its pointers, so the arguments would still be shared; the loop
        // then replaces them with copies of their own. A ? in the copy keeps its paramIndex, so
        // both places use the same parameter and the count does not rise.
        auto c = std::make_shared<Expr>(*e);
        for (auto& a : c->args)
            if (a)
                a = copyOf(a);
        return c;
    }

    ExprPtr additive()
    {
        ExprPtr l = multiplicative();
        while (isOp("+") || isOp("-") || isOp("&") || isOp("|") || isOp("^") || isOp("||")) {
            const Pos pos = cur().pos;
            QString op = cur().text;
            // These operators are taken into the loop only to be refused by name; otherwise they
            // would end the expression and show up as a vague syntax error later.
            if (op == "&" || op == "|" || op == "^" || op == "||")
                unsupported(QStringLiteral("operator %1").arg(op), pos);
            advance();
            l = binary(op, l, multiplicative(), pos);
        }
        return l;
    }
    ExprPtr multiplicative()
    {
        ExprPtr l = unary();
        // A star after an operand is a multiplication. One where an operand should start is read
        // by primary() as "all columns", so the two do not get mixed up.
        while (isOp("*") || isOp("/") || isOp("%")) {
            const Pos pos = cur().pos;
            QString op = cur().text;
            advance();
            l = binary(op, l, unary(), pos);
        }
        return l;
    }
    ExprPtr unary()
    {
        if (isOp("-") || isOp("+")) {
            const Pos pos = cur().pos;
            QString op = cur().text;
            advance();
            // A row of signs calls unary() again without passing expr(), so it counts its own
            // levels.
            const Nesting nesting(depth_, kMaxDepth, "statements and expressions", pos);
            ExprPtr a = unary();
            if (op == "+")
                return a;
            // The sign is drawn into a literal, so -5 is the Number "-5" and not an operation. A
            // literal that already has a sign is left alone: - -5 becomes a Unary over "-5",
            // because "--5" would start a comment in SQL.
            if (a->kind == ExprKind::Number && !a->text.startsWith('-')) {
                a->text = "-" + a->text;
                a->pos = pos;
                return a;
            }
            auto e = node(ExprKind::Unary, pos, "-");
            e->args = {a};
            return e;
        }
        if (isOp("~"))
            unsupported(QStringLiteral("operator ~"), cur().pos);
        ExprPtr e = primary();
        // COLLATE follows its operand and binds tighter than the arithmetic around it: a + b
        // COLLATE x applies it to b alone. The name of the collation is not kept; only the node
        // shows that there was one.
        while (isWord("collate")) {
            advance();
            anyName();
            auto c = node(ExprKind::Collate, e->pos);
            c->args = {e};
            e = c;
        }
        return e;
    }

    ExprPtr primary()
    {
        // Copied, since advance() replaces the current token before t's text and position are
        // used.
        const Token t = cur();
        switch (t.kind) {
        case Tok::Number: advance(); return node(ExprKind::Number, t.pos, t.text);
        case Tok::String: {
            advance();
            auto e = node(ExprKind::String, t.pos, t.text);
            e->unicode = t.unicode;
            return e;
        }
        case Tok::Variable: advance(); return node(ExprKind::Variable, t.pos, t.text.toLower());
        case Tok::Param: {
            advance();
            auto e = node(ExprKind::Param, t.pos);
            // Numbered from 0 in the order the marks are read, so in WHERE a = ? AND b = ? the
            // second one has index 1.
            e->paramIndex = params_++;
            return e;
        }
        case Tok::Op:
            if (t.text == "(") {
                advance();
                if (isWord("select")) {
                    auto e = node(ExprKind::Subquery, t.pos);
                    e->select = selectChain();
                    expectOp(")");
                    return e;
                }
                ExprPtr e = expr();
                expectOp(")");
                return e;
            }
            if (t.text == "*") {
                advance();
                // Accepted here wherever an operand may stand; selectTerm() and quantified() test
                // for the Star kind where it matters to them.
                return node(ExprKind::Star, t.pos);
            }
            syntaxError(t);
        case Tok::End: syntaxError(t);
        case Tok::Ident:
        case Tok::QuotedIdent: break;
        }
        // Stays empty for a quoted name, so [null] and [case] fall through to the column branch
        // below.
        const QString w = t.kind == Tok::Ident ? t.text.toLower() : QString();
        if (w == "null") {
            advance();
            return node(ExprKind::Null, t.pos);
        }
        if (w == "case")
            return caseExpr();
        // Without a parenthesis behind it cast is an ordinary name, so a column called cast can
        // still be read.
        if (w == "cast" && peek().kind == Tok::Op && peek().text == "(") {
            advance();
            advance();
            auto e = node(ExprKind::Cast, t.pos, "cast");
            e->args = {expr()};
            expectWord("as");
            e->castType = typeName(true);
            expectOp(")");
            return e;
        }
        if (w == "convert" && peek().kind == Tok::Op && peek().text == "(") {
            advance();
            advance();
            auto e = node(ExprKind::Cast, t.pos, "convert");
            // CONVERT gives the type before the value, CAST after it. Both make a Cast node, and
            // its text, "convert" or "cast", keeps them apart.
            e->castType = typeName(true);
            expectOp(",");
            e->args = {expr()};
            if (acceptOp(",")) {
                // The style is stored as a number in the node, so it has to be known now and a
                // variable or an expression is refused.
                if (cur().kind != Tok::Number)
                    unsupported(QStringLiteral("CONVERT with a computed style"), cur().pos);
                e->style = cur().text.toInt();
                advance();
            }
            expectOp(")");
            return e;
        }
        if (w == "identity" && peek().kind == Tok::Op && peek().text == "(")
            unsupported(QStringLiteral("function IDENTITY"), t.pos);
        // LEFT and RIGHT are reserved for the joins but are also functions, so they are let
        // through. Any other reserved word cannot start an operand.
        if (t.kind == Tok::Ident && reserved().contains(w) && w != "left" && w != "right")
            syntaxError(t);
        // name, qualified name, function call
        QStringList parts;
        parts << anyName();
        while (isOp(".")) {
            advance();
            if (isOp("*")) {
                advance();
                auto e = node(ExprKind::Star, t.pos);
                // In t.* the qualifier is t; with more parts, as in dbo.t.*, it is the last one
                // before the star.
                e->qualifier = parts.last();
                return e;
            }
            parts << anyName();
        }
        if (isOp("(")) {
            advance();
            // Lowered because findFunction() looks up lower-case names. Whether the function
            // exists is not checked here.
            auto e = node(ExprKind::Func, t.pos, parts.last().toLower());
            if (parts.size() > 1 && parts.first().compare("dbo", Qt::CaseInsensitive) == 0)
                unsupported(QStringLiteral("user-defined function %1").arg(parts.join('.')), t.pos);
            if (acceptOp(")"))
                return e;
            // COUNT(*) sets star and leaves args empty. The closing parenthesis is checked as
            // well, so that only a lone star is taken this way.
            if (isOp("*") && peek().kind == Tok::Op && peek().text == ")") {
                advance();
                advance();
                e->star = true;
                return e;
            }
            if (acceptWord("distinct"))
                e->distinct = true;
            else
                acceptWord("all");
            do {
                e->args.push_back(expr());
            } while (acceptOp(","));
            expectOp(")");
            if (isWord("over"))
                unsupported(QStringLiteral("OVER (window function)"), cur().pos);
            return e;
        }
        // CURRENT_TIMESTAMP is a function written without parentheses
        if (parts.size() == 1 && parts[0].compare(QLatin1String("current_timestamp"), Qt::CaseInsensitive) == 0)
            return node(ExprKind::Func, t.pos, QStringLiteral("current_timestamp"));
        auto e = node(ExprKind::Column, t.pos, parts.last());
        // Only the part right before the column is kept: dbo.t.price gives the column price with
        // the qualifier t.
        if (parts.size() >= 2)
            e->qualifier = parts[parts.size() - 2];
        return e;
    }

    // The parts go into args in one row, so hasOperand and hasElse are needed to read them back.
    // CASE x WHEN 1 THEN 'a' ELSE 'b' END gives x, 1, 'a', 'b' with both flags set; without the
    // flags the first and the last could not be told from a pair.
    ExprPtr caseExpr()
    {
        auto e = node(ExprKind::Case, cur().pos);
        advance();
        if (!isWord("when")) {
            e->hasOperand = true;
            e->args.push_back(expr());
        }
        // At least one WHEN is required. Without this test CASE x END would pass through the loop
        // below and give a node with no pairs.
        if (!isWord("when"))
            syntaxError(cur());
        while (acceptWord("when")) {
            e->args.push_back(expr());
            expectWord("then");
            e->args.push_back(expr());
        }
        if (acceptWord("else")) {
            e->hasElse = true;
            e->args.push_back(expr());
        }
        expectWord("end");
        return e;
    }
};

} // namespace

// Reads the whole batch before returning, so an error in its last statement means that nothing is
// returned at all. StatementReader hands out the statements before the error one by one.
std::shared_ptr<Batch> parseBatch(const QString& sql)
{
    Parser p(sql);
    return p.batch();
}

// Keeps the Parser, which is local to this source, out of the header.
struct StatementReader::Impl {
    explicit Impl(const QString& sql) : parser(sql) {}
    Parser parser;
};

// The text is referred to and not copied, so sql has to stay alive and unchanged for as long as
// the reader is used. The first tokens are read at once, so this can already throw.
StatementReader::StatementReader(const QString& sql) : d(std::make_unique<Impl>(sql)) {}
// Defined here, where Impl is complete, as the owning pointer needs the full type to delete it.
StatementReader::~StatementReader() = default;
// Gives null at the end of the batch and throws TranslateError for a statement that cannot be
// read.
StmtPtr StatementReader::next()
{
    return d->parser.nextStatement();
}
// Counts the marks in the statements read so far. The total for the batch is known only after
// next() has returned null.
int StatementReader::paramCount() const
{
    return d->parser.paramCount();
}

} // namespace canteen::tsql
