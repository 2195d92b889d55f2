/*
 * Turns T-SQL schema statements into plans, ordered lists of steps that hold SQLite SQL. Each
 * statement is first checked against the catalog, which stays unchanged here: new and dropped
 * tables and views are recorded by steps that write the __tsql_objects and __tsql_columns rows,
 * and the plan is marked as changing the catalog. Table changes that SQLite cannot make in place
 * share one rebuild sequence. The order of the steps carries meaning, since later ones rely on the
 * tables and names earlier ones leave behind.
 */
#include "platform/tsql/steps.h"

#include <algorithm>

#include "platform/text/fill.h"
#include "platform/tsql/emitter.h"

namespace canteen::tsql::detail {

// The schema prefix keeps a temporary and a main table apart: #t gives temp."#t", Orders gives
// main."Orders".
QString qualifiedName(const TableInfo& t)
{
    return (t.temp ? "temp." : "main.") + quoteIdent(t.name);
}

ScopeTable targetScope(const TableInfo& t, const QString& alias)
{
    ScopeTable st;
    st.alias = alias;
    st.tableName = t.name;
    st.sqlAlias = alias;
    for (const auto& c : t.columns)
        st.columns.push_back({c.name, c.type, t.name, c.name, c.identity, c.notNull});
    return st;
}

void addStep(Plan& p, StepKind kind, const QString& sql, std::vector<Bind> binds)
{
    Step s;
    s.kind = kind;
    s.sql = sql;
    s.binds = std::move(binds);
    p.steps.push_back(std::move(s));
}

namespace {

// With pkAlias the declaration ends early, so the column's own type, NOT NULL and default are not
// written. AUTOINCREMENT makes SQLite keep the last number in sqlite_sequence, which
// truncateTable() relies on.
QString columnDeclSql(const ColumnInfo& c, bool pkAlias)
{
    QString s = quoteIdent(c.name) + " ";
    if (pkAlias) {
        s += "INTEGER PRIMARY KEY AUTOINCREMENT";
        return s;
    }
    s += c.type.storageDecl();
    if (c.notNull)
        s += " NOT NULL";
    if (!c.defaultSql.isEmpty())
        s += " DEFAULT (" + c.defaultSql + ")";
    return s;
}

// SQLite text of a column default: a constant brought to the column's type.
QString defaultSql(Emitter& em, const ColumnDef& c)
{
    if (!c.defaultValue)
        return QString();
    // The scope has no tables, so a default has no columns to draw on. Any bind left in the
    // emitter means a variable was used, and a stored default has no place for its value.
    Scope empty;
    Out v = em.expr(*c.defaultValue, empty);
    if (!em.binds.empty())
        fail(QStringLiteral("Variables are not allowed in a DEFAULT"), c.pos);
    return em.store(v, c.defaultValue.get(), c.type);
}

// Whether a column default is a constant SQLite can give the rows a table
// already has (ALTER TABLE … ADD COLUMN): a literal stored as written.
bool isConstantDefault(Emitter& em, const ColumnDef& c)
{
    // No default counts as constant, because the existing rows simply get NULL. A literal still
    // fails the test when bringing it to the column's type needs work at run time, which store()
    // reports through its last argument.
    if (!c.defaultValue)
        return true;
    const ExprKind k = c.defaultValue->kind;
    if (k != ExprKind::Number && k != ExprKind::String && k != ExprKind::Null)
        return false;
    Scope empty;
    bool atRunTime = false;
    em.store(em.expr(*c.defaultValue, empty), c.defaultValue.get(), c.type, &atRunTime);
    return !atRunTime;
}

// The catalog rows of a table: one for the table, one per column.
void catalogInsert(Plan& p, const TableInfo& t)
{
    const QString schema = t.temp ? "temp" : "main";
    // The key's columns are joined into one text, so a key on a and b is stored as 'a,b'. Passing
    // all values in a single arg() call fills the places in one pass, so a name that contains %2
    // is not mistaken for a place.
    addStep(p, StepKind::CatalogUpdate,
            QStringLiteral("INSERT INTO %1.__tsql_objects(name, xtype, pk) VALUES (%2, %3, %4)")
                .arg(schema, quoteText(t.name), quoteText(t.view ? "V" : "U"), quoteText(t.primaryKey.join(','))));
    // An INSERT needs at least one row after VALUES, so a table without columns gets its object
    // row only.
    if (t.columns.empty())
        return;
    QStringList rows;
    int pos = 1;
    // Positions count from 1. A missing default is written as SQL NULL rather than as empty text;
    // a present one is stored as the quoted text of its SQLite expression.
    for (const auto& c : t.columns)
        rows << text::fill(QStringLiteral("(%1, %2, %3, %4, %5, %6, %7)"), quoteText(t.name), pos++, quoteText(c.name),
                           quoteText(c.type.toString()), c.identity ? 1 : 0, c.notNull ? 1 : 0,
                           c.defaultSql.isEmpty() ? QStringLiteral("NULL") : quoteText(c.defaultSql));
    addStep(p, StepKind::CatalogUpdate,
            QStringLiteral("INSERT INTO %1.__tsql_columns(tbl, pos, name, type, ident, required, dflt) VALUES %2")
                .arg(schema, rows.join(", ")));
}

// Rows are matched by the name as the catalog spells it, so callers pass the description found
// there and not the statement's spelling.
void catalogDelete(Plan& p, const TableInfo& t)
{
    const QString schema = t.temp ? "temp" : "main";
    addStep(p, StepKind::CatalogUpdate,
            QStringLiteral("DELETE FROM %1.__tsql_columns WHERE tbl = %2").arg(schema, quoteText(t.name)));
    addStep(p, StepKind::CatalogUpdate,
            QStringLiteral("DELETE FROM %1.__tsql_objects WHERE name = %2").arg(schema, quoteText(t.name)));
}

// Column and key definitions of a CREATE TABLE. The identity column becomes
// SQLite's rowid; a primary key other than it becomes a UNIQUE constraint.
QString tableDefinitions(const TableInfo& t)
{
    QStringList defs;
    const int ident = t.identityColumn();
    bool pkDone = false;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const bool alias = static_cast<int>(i) == ident;
        defs << columnDeclSql(t.columns[i], alias);
        if (alias && t.primaryKey.size() == 1 && t.primaryKey[0].compare(t.columns[i].name, Qt::CaseInsensitive) == 0)
            pkDone = true;
    }
    // SQLite allows one primary key per table, and an identity column always takes it. With
    // identity Id and key (Id) nothing is added; with identity Id and key (Code) the key becomes
    // UNIQUE ("Code"); without an identity a key on A and B becomes PRIMARY KEY ("A", "B").
    if (!t.primaryKey.isEmpty() && !pkDone) {
        QStringList k;
        for (const auto& c : t.primaryKey)
            k << quoteIdent(c);
        defs << (ident >= 0 ? "UNIQUE (" : "PRIMARY KEY (") + k.join(", ") + ")";
    }
    return defs.join(", ");
}

// Checks the definitions in order and builds the description that both the CREATE TABLE text and
// the catalog rows are made from. The key comes either from marks on the columns or from the
// separate list `pk`, not from both. alterAdd() also calls this with a single definition to get
// the same checks.
TableInfo tableFromDefs(const QString& name, const std::vector<ColumnDef>& defs, const QStringList& pk, Emitter& em, Pos pos)
{
    TableInfo t;
    t.name = name;
    t.temp = name.startsWith('#');
    int identities = 0;
    for (const auto& d : defs) {
        ColumnInfo c;
        c.name = d.name;
        c.type = d.type;
        c.identity = d.identity;
        // Key and identity columns are NOT NULL even when the statement does not say so.
        c.notNull = d.notNull || d.primaryKey || d.identity;
        if (d.identity) {
            ++identities;
            if (!d.type.isInteger() && !(d.type.kind == TypeKind::Decimal && d.type.scale == 0))
                fail(QStringLiteral("Identity column '%1' must be of data type int, bigint, smallint, tinyint, or decimal or "
                                    "numeric with a scale of 0")
                         .arg(d.name),
                     d.pos);
            // SQLite's own numbering starts at 1 and steps by 1, so no other seed or step can be
            // carried over.
            if (d.seed != 1 || d.step != 1)
                unsupported(text::fill(QStringLiteral("IDENTITY(%1,%2) other than (1,1)"), d.seed, d.step), d.pos);
            // Whatever integer or decimal type was declared, the catalog records Int, in line with
            // the INTEGER PRIMARY KEY that columnDeclSql() writes for an identity column.
            c.type = SqlType::of(TypeKind::Int);
        }
        c.defaultSql = defaultSql(em, d);
        // Tested before the column is added, or it would find itself. Case does not count, so Id
        // and ID clash.
        if (t.findColumn(c.name) >= 0)
            fail(QStringLiteral("Column names in each table must be unique. Column name '%1' is specified more than once.")
                     .arg(c.name),
                 d.pos);
        t.columns.push_back(c);
        if (d.primaryKey)
            t.primaryKey << d.name;
    }
    if (identities > 1)
        fail(QStringLiteral("Multiple identity columns specified for table '%1'").arg(name), pos);
    if (!pk.isEmpty()) {
        if (!t.primaryKey.isEmpty())
            fail(QStringLiteral("Cannot add multiple PRIMARY KEY constraints to table '%1'").arg(name), pos);
        // Runs after the columns are collected because a key may name any of them. The column's
        // own spelling goes into the key: PRIMARY KEY (ID) on a column Id stores Id.
        for (const auto& k : pk) {
            const int i = t.findColumn(k);
            if (i < 0)
                fail(QStringLiteral("Column name '%1' does not exist in the target table").arg(k), pos);
            t.columns[i].notNull = true;
            t.primaryKey << t.columns[i].name;
        }
    }
    return t;
}

// Rebuilds a table with new column definitions; `copy` gives, per new
// column, the SQLite expression over the old table (empty: the default).
void rebuildSteps(Plan& p, const TableInfo& oldT, const TableInfo& newT, const QStringList& copy)
{
    // Dropping a table in SQLite drops its indexes too, so they are saved before anything else and
    // restored as the last step, when the new table bears the old name. `copy` must have an entry
    // for each column of newT, in the same order.
    Step save;
    save.kind = StepKind::SaveIndexes;
    save.table = oldT.name;
    p.steps.push_back(std::move(save));
    TableInfo tmp = newT;
    const QString realName = newT.name;
    tmp.name = "__tsql_rebuild";
    // create under a work name, copy, drop the old, rename
    const QString schema = newT.temp ? "temp" : "main";
    addStep(p, StepKind::Schema,
            QStringLiteral("CREATE %1TABLE %2.%3 (%4)")
                .arg(newT.temp ? "TEMP " : "", schema, quoteIdent(tmp.name), tableDefinitions(tmp)));
    QStringList targets, sources;
    for (size_t i = 0; i < newT.columns.size(); ++i) {
        // A column left out of the INSERT is filled by SQLite itself, with its default or, for an
        // identity column, with the next number.
        if (copy[i].isEmpty())
            continue;
        targets << quoteIdent(newT.columns[i].name);
        sources << copy[i];
    }
    // Reading in rowid order keeps the rows in their old sequence, so a newly added identity
    // column numbers them in that order.
    addStep(p, StepKind::Write,
            QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %4 FROM %5 ORDER BY rowid")
                .arg(schema, quoteIdent(tmp.name), targets.join(", "), sources.join(", "), qualifiedName(oldT)));
    addStep(p, StepKind::Schema, "DROP TABLE " + qualifiedName(oldT));
    // views on the table stay as they are: the rename must not check them
    // while the table is away
    addStep(p, StepKind::Schema, QStringLiteral("PRAGMA legacy_alter_table=ON"));
    addStep(p, StepKind::Schema,
            QStringLiteral("ALTER TABLE %1.%2 RENAME TO %3").arg(schema, quoteIdent(tmp.name), quoteIdent(realName)));
    addStep(p, StepKind::Schema, QStringLiteral("PRAGMA legacy_alter_table=OFF"));
    // Both descriptions bear the same table name, so the old rows must go before the new ones
    // come; the other way round the delete would take the new rows as well.
    catalogDelete(p, oldT);
    catalogInsert(p, newT);
    Step restore;
    restore.kind = StepKind::RestoreIndexes;
    p.steps.push_back(std::move(restore));
    p.changesCatalog = true;
}

// The target instance of UPDATE/DELETE … FROM: the table ref that the
// target name denotes (by alias, else by table name when it occurs once).

} // namespace

// CREATE TABLE steps for a table description (catalog rows included).
void createTableSteps(Plan& p, const TableInfo& t)
{
    // Makes no checks of its own: the caller has to make sure that the name is free and the
    // description is valid.
    addStep(p, StepKind::Schema,
            QStringLiteral("CREATE %1TABLE %2 (%3)").arg(t.temp ? "TEMP " : "", qualifiedName(t), tableDefinitions(t)));
    catalogInsert(p, t);
    p.changesCatalog = true;
}

// CREATE TABLE.
Plan createTable(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    Plan p;
    Emitter em(cat, vars);
    // The lookup also knows the built-in system views, so creating a table named sysobjects is
    // refused here as already existing.
    if (cat.find(st.table, st.tempdb))
        fail(QStringLiteral("There is already an object named '%1' in the database.").arg(st.table), st.tablePos);
    // SQLite keeps sqlite_ names for itself, and __tsql names belong to the translator: its
    // catalog tables, the work table of a rebuild, and the mark by which dropObject() knows a
    // system view.
    if (st.table.startsWith("__tsql", Qt::CaseInsensitive) || st.table.startsWith("sqlite_", Qt::CaseInsensitive))
        fail(QStringLiteral("The name '%1' is reserved").arg(st.table), st.tablePos);
    TableInfo t = tableFromDefs(st.table, st.columnDefs, st.columns, em, st.tablePos);
    createTableSteps(p, t);
    return p;
}

// CREATE [UNIQUE] INDEX.
Plan createIndex(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    Plan p;
    const TableInfo& t = findTable(cat, st.table, st.tempdb, st.tablePos);
    QStringList cols;
    for (const auto& c : st.columns) {
        const int i = t.findColumn(c);
        if (i < 0)
            fail(QStringLiteral("Column name '%1' does not exist in the target table or view.").arg(c), st.tablePos);
        cols << quoteIdent(t.columns[i].name);
    }
    // Index names are unique per database in SQLite but per table in T-SQL, so the table's name
    // goes in front: IX on Orders becomes "Orders.IX". dropIndex() must build the name in the same
    // way. The schema stands before the index name, since SQLite takes only a bare table name
    // after ON.
    QString sql = QStringLiteral("CREATE %1INDEX %2%3 ON %4 (%5)")
                      .arg(st.unique ? "UNIQUE " : "", t.temp ? "temp." : "main.", quoteIdent(t.name + "." + st.name),
                           quoteIdent(t.name), cols.join(", "));
    if (st.where) {
        // The condition printed as a statement on the table prints it, so
        // that SQLite finds it among the terms of such a statement's WHERE.
        Emitter em(cat, vars);
        Scope scope;
        scope.tables.push_back(targetScope(t, t.name));
        sql += " WHERE " + em.expr(*st.where, scope).sql;
        // SQLite accepts no parameters in the condition of a partial index.
        if (!em.binds.empty())
            fail(QStringLiteral("The filter of index '%1' may not use variables or parameters.").arg(st.name), st.pos);
    }
    addStep(p, StepKind::Schema, sql);
    return p;
}

// CREATE VIEW: the view of the printed query, its columns typed in the catalog.
Plan createView(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    Plan p;
    Emitter em(cat, vars);
    if (cat.find(st.table))
        fail(QStringLiteral("There is already an object named '%1' in the database.").arg(st.table), st.tablePos);
    std::vector<OutColumn> cols;
    // Printing the query also fills `cols` with the name and type of each result column, from
    // which the catalog entry is built.
    QString sel = em.select(*st.select, &cols);
    if (!em.binds.empty())
        fail(QStringLiteral("Parameters are not allowed in a view"), st.pos);
    TableInfo t;
    t.name = st.table;
    t.view = true;
    if (!st.columns.isEmpty() && st.columns.size() != static_cast<int>(cols.size()))
        fail(QStringLiteral("View '%1' has more or fewer column names than its select list").arg(st.table), st.pos);
    QStringList names;
    for (size_t i = 0; i < cols.size(); ++i) {
        ColumnInfo c;
        c.name = st.columns.isEmpty() ? cols[i].name : st.columns[static_cast<int>(i)];
        // A name comes from the view's column list or else from the query. An expression without
        // an alias has none, so SELECT a, b + 1 without a column list fails for column 2.
        if (c.name.isEmpty())
            fail(QStringLiteral("Create View failed because no column name was specified for column %1.").arg(i + 1), st.pos);
        c.type = cols[i].type;
        t.columns.push_back(c);
        names << quoteIdent(c.name);
    }
    // The column names are written out even when the statement gives none, so that SQLite's names
    // for the view's columns equal those in the catalog.
    addStep(p, StepKind::Schema, QStringLiteral("CREATE VIEW main.%1 (%2) AS %3").arg(quoteIdent(t.name), names.join(", "), sel));
    catalogInsert(p, t);
    p.changesCatalog = true;
    return p;
}

// DROP TABLE and DROP VIEW [IF EXISTS].
Plan dropObject(const Stmt& st, const Catalog& cat, const VarTypes& /*vars*/)
{
    Plan p;
    const TableInfo* t = cat.find(st.table, st.tempdb);
    const bool view = st.kind == StmtKind::DropView;
    // A table named in DROP VIEW, or a view in DROP TABLE, counts as missing, and so do the
    // built-in system views, known by their __tsql SQL name. The null test comes first because the
    // other two follow the pointer.
    if (!t || t->view != view || t->sqlName.startsWith("__tsql")) {
        // With IF EXISTS the plan has no steps and does not mark the catalog as changed.
        if (st.ifExists)
            return p;
        fail(QStringLiteral("Cannot drop the %1 '%2', because it does not exist or you do not have permission.")
                 .arg(view ? "view" : "table", st.table),
             st.tablePos);
    }
    addStep(p, StepKind::Schema, QStringLiteral("DROP %1 %2").arg(view ? "VIEW" : "TABLE", qualifiedName(*t)));
    catalogDelete(p, *t);
    p.changesCatalog = true;
    return p;
}

// DROP INDEX.
Plan dropIndex(const Stmt& st, const Catalog& cat, const VarTypes& /*vars*/)
{
    Plan p;
    const TableInfo& t = findTable(cat, st.table, st.tempdb, st.tablePos);
    // The index itself is not looked up here, so a missing one is reported by SQLite when the step
    // runs. Indexes have no catalog rows, hence nothing to delete there.
    addStep(p, StepKind::Schema,
            QStringLiteral("DROP INDEX %1%2").arg(t.temp ? "temp." : "main.", quoteIdent(t.name + "." + st.name)));
    return p;
}

// TRUNCATE TABLE: its rows and its identity.
Plan truncateTable(const Stmt& st, const Catalog& cat, const VarTypes& /*vars*/)
{
    Plan p;
    const TableInfo& t = findTable(cat, st.table, st.tempdb, st.tablePos);
    if (t.view)
        fail(QStringLiteral("Cannot truncate a view"), st.tablePos);
    addStep(p, StepKind::Write, "DELETE FROM " + qualifiedName(t));
    // Without its sqlite_sequence row the table numbers from 1 again. The test is needed because
    // SQLite creates sqlite_sequence only with the first AUTOINCREMENT table of a schema; for
    // tables without an identity it may not exist.
    if (t.identityColumn() >= 0)
        addStep(
            p, StepKind::Write,
            QStringLiteral("DELETE FROM %1.sqlite_sequence WHERE name = %2").arg(t.temp ? "temp" : "main", quoteText(t.name)));
    return p;
}

// ALTER TABLE … ADD: columns added in place when SQLite can give the rows
// their defaults, else the table rebuilt.
Plan alterAdd(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    Plan p;
    Emitter em(cat, vars);
    const TableInfo& t = em.table(st.table, st.tempdb, st.tablePos);
    if (t.view)
        fail(QStringLiteral("Cannot alter a view"), st.tablePos);
    // The copy grows with each added column, so later definitions are checked against earlier ones
    // as well: adding x twice in one statement fails at the second.
    TableInfo nt = t;
    bool rebuild = false;
    for (const auto& d : st.columnDefs) {
        if (nt.findColumn(d.name) >= 0)
            fail(QStringLiteral(
                     "Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.")
                     .arg(d.name, t.name),
                 d.pos);
        TableInfo one = tableFromDefs(t.name, {d}, {}, em, d.pos);
        ColumnInfo c = one.columns[0];
        if (d.primaryKey)
            unsupported(QStringLiteral("ALTER TABLE ADD … PRIMARY KEY"), d.pos);
        if (c.identity && nt.identityColumn() >= 0)
            fail(QStringLiteral("Multiple identity columns specified for table '%1'").arg(t.name), d.pos);
        if (c.notNull && c.defaultSql.isEmpty() && !c.identity)
            fail(QStringLiteral("ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT "
                                "definition specified, or the column being added is an identity column."),
                 d.pos);
        // SQLite's ADD COLUMN can neither add a primary key, which an identity column becomes, nor
        // fill existing rows from a default that must be computed. One such column sends the whole
        // statement through the rebuild.
        if (c.identity || !isConstantDefault(em, d))
            rebuild = true;
        nt.columns.push_back(c);
    }
    // a nullable column's default is for new rows: the rows there are get
    // NULL unless WITH VALUES asks for the default
    const auto leftNull = [&](size_t i) {
        // Takes an index into nt.columns and holds for added columns only, as the old ones have no
        // definition in the statement. With 3 old columns, index 4 is the second definition,
        // columnDefs[1].
        const ColumnDef& d = st.columnDefs[i - t.columns.size()];
        return !nt.columns[i].notNull && d.defaultValue && !d.withValues;
    };
    if (!rebuild) {
        for (size_t i = t.columns.size(); i < nt.columns.size(); ++i)
            addStep(p, StepKind::Schema,
                    QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(qualifiedName(t), columnDeclSql(nt.columns[i], false)));
        // ADD COLUMN shows the default in the rows already there, so those columns are set back to
        // NULL in one UPDATE after all of them exist.
        QStringList nulls;
        for (size_t i = t.columns.size(); i < nt.columns.size(); ++i)
            if (leftNull(i))
                nulls << quoteIdent(nt.columns[i].name) + " = NULL";
        if (!nulls.isEmpty())
            addStep(p, StepKind::Write, QStringLiteral("UPDATE %1 SET %2").arg(qualifiedName(t), nulls.join(", ")));
        catalogDelete(p, t);
        catalogInsert(p, nt);
        p.changesCatalog = true;
        return p;
    }
    QStringList copy;
    // Old columns copy themselves; an added one is either NULL or left empty for rebuildSteps() to
    // skip. Adding b INT DEFAULT 5 and an identity n to a table with column a gives "a", NULL and
    // an empty entry: old rows get NULL in b and a number in n.
    for (size_t i = 0; i < nt.columns.size(); ++i)
        copy << (i < t.columns.size() ? quoteIdent(nt.columns[i].name) : leftNull(i) ? QStringLiteral("NULL") : QString());
    rebuildSteps(p, t, nt, copy);
    return p;
}

// ALTER TABLE … ALTER COLUMN: the table rebuilt with the column converted.
Plan alterColumn(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    Plan p;
    Emitter em(cat, vars);
    const TableInfo& t = em.table(st.table, st.tempdb, st.tablePos);
    const ColumnDef& d = st.columnDefs[0];
    const int ci = t.findColumn(d.name);
    if (ci < 0)
        fail(QStringLiteral("Invalid column name '%1'").arg(d.name), d.pos);
    TableInfo nt = t;
    // A reference into the new description, while `t` keeps the old type that the conversion below
    // starts from. The column's default stays, since only type and nullability are replaced.
    ColumnInfo& c = nt.columns[ci];
    c.type = d.type;
    // A key column stays NOT NULL even if the statement omits it. When a column becomes NOT NULL,
    // a row that holds NULL in it makes the copying INSERT fail.
    c.notNull = d.notNull || t.primaryKey.contains(c.name, Qt::CaseInsensitive);
    if (c.identity)
        unsupported(QStringLiteral("ALTER COLUMN of an identity column"), d.pos);
    QStringList copy;
    for (size_t i = 0; i < nt.columns.size(); ++i) {
        Out v;
        v.sql = quoteIdent(t.columns[i].name);
        v.type = t.columns[i].type;
        // Only the altered column goes through store(), which converts from its old type to the
        // new; the others are copied by name.
        copy << (static_cast<int>(i) == ci ? em.store(v, nullptr, c.type) : v.sql);
    }
    // The length check is skipped only when the old column was text with a limit no greater than
    // the new one. From 10 to 20 characters needs nothing; from 20 to 10, from unlimited text or
    // from a number to text of size 10 wraps the value in tsql_fit(…, 10).
    if (c.type.isText() && c.type.size > 0 &&
        !(t.columns[ci].type.isText() && t.columns[ci].type.size > 0 && t.columns[ci].type.size <= c.type.size))
        copy[ci] = text::fill(QStringLiteral("tsql_fit(%1, %2)"), copy[ci], c.type.size);
    rebuildSteps(p, t, nt, copy);
    return p;
}

// ALTER TABLE … DROP COLUMN: the table rebuilt without them.
Plan alterDrop(const Stmt& st, const Catalog& cat, const VarTypes& vars)
{
    Plan p;
    Emitter em(cat, vars);
    const TableInfo& t = em.table(st.table, st.tempdb, st.tablePos);
    TableInfo nt = t;
    for (const auto& n : st.columns) {
        // Looked up in the shrinking copy, so a column named twice is not found the second time
        // and fails.
        const int ci = nt.findColumn(n);
        if (ci < 0)
            fail(
                QStringLiteral("ALTER TABLE DROP COLUMN failed because column '%1' does not exist in table '%2'.").arg(n, t.name),
                st.pos);
        // Checked before the erase, while the index still denotes this column.
        if (nt.primaryKey.contains(nt.columns[ci].name, Qt::CaseInsensitive))
            fail(QStringLiteral("The column '%1' is part of the primary key").arg(n), st.pos);
        nt.columns.erase(nt.columns.begin() + ci);
    }
    // Taken after all columns are erased, so each entry lines up with a column of the new table,
    // as rebuildSteps() needs.
    QStringList copy;
    for (const auto& c : nt.columns)
        copy << quoteIdent(c.name);
    rebuildSteps(p, t, nt, copy);
    return p;
}

} // namespace canteen::tsql::detail
