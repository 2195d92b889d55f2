/*
 * Stores the administrator code as hashes and checks entries against them. The public calls that
 * read or write cyAdminCode run UpgradeAdminCode first, so the table exists before it is used. A
 * code passes through NormalisedAdminCode both when it is hashed and when it is compared; changing
 * that function would make stored hashes stop matching. Changes of several statements go through
 * inTransaction, which joins a transaction the caller has already opened.
 */
#include "domain/site/admin_code.h"

#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/core/password_hash.h"
#include "platform/db/dataset.h"
#include "platform/db/value.h"

namespace canteen::domain {

using canteen::db::Value;

namespace {

// The shipped code's row, as the schema's seed writes it into a new database.
const QString kShippedHash = QStringLiteral(
    "pbkdf2-sha256$120000$7d727d3fa1603e00555fd351b127fb1c$49246c5f3b9591e5423b4b7789874744026bc6c269bb32d30010643fd77a4bed");

constexpr int kMinLength = 6;
constexpr int kMaxLength = 32;

bool tableExists(Connection& con)
{
    return !con.query(QStringLiteral("select id from sysobjects where name = 'cyAdminCode'"))->isEmpty();
}

// The stored hash of one kind; empty when there is no such row.
QString storedHash(Connection& con, const char* kind)
{
    auto ds =
        con.query(QStringLiteral("select CodeHash from cyAdminCode where CodeKind = ?"), {Value(QString::fromLatin1(kind))});
    // Trimming makes a row that holds only blanks read like a missing row, and callers test for
    // empty alone.
    return ds->isEmpty() ? QString() : ds->valueAt(0, 0).toString().trimmed();
}

// Runs the work in a transaction of its own, or inside the caller's if one is open. Only the
// opener commits or rolls back, so a failure in a joined transaction is left to the caller to
// undo.
template <typename F>
void inTransaction(Connection& con, F&& work)
{
    const bool own = !con.inTransaction();
    if (own)
        con.begin();
    try {
        work();
    } catch (...) {
        // The state is asked again because the failure may already have ended the transaction,
        // leaving nothing to roll back.
        if (own && con.inTransaction()) {
            // An error from the rollback is dropped so that the caller receives the one that
            // caused it.
            try {
                con.rollback();
            } catch (...) {}
        }
        throw;
    }
    if (own)
        con.commit();
}

void insertRow(Connection& con, const char* kind, const QString& hash, const QString& setBy, bool stamped)
{
    // The seeded default row has no setter and no time, so an empty value goes into the nullable
    // SetTime column.
    const Value when = stamped ? Value(Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : Value();
    con.execute(QStringLiteral("insert into cyAdminCode(CodeKind, CodeHash, SetTime, SetBy) values(?, ?, ?, ?)"),
                {Value(QString::fromLatin1(kind)), Value(hash), when, Value(setBy)});
}

} // namespace

void UpgradeAdminCode(Connection& con)
{
    UpgradeAdminCode(con, ConfigPath());
}

void UpgradeAdminCode(Connection& con, const QString& configPath)
{
    if (tableExists(con))
        return;
    QString carried;
    ReadConfigValue(configPath, QString::fromLatin1(kSiteSection), QStringLiteral("AdminCodeHash"), carried);
    carried = carried.trimmed();
    // Table and rows must appear together. If the table stayed without its default row,
    // tableExists would end each later upgrade at once and the row would never be written.
    inTransaction(con, [&] {
        con.execute(
            QStringLiteral("CREATE TABLE cyAdminCode (CodeKind varchar(10) NOT NULL PRIMARY KEY, "
                           "CodeHash varchar(200) NOT NULL, SetTime datetime NULL, SetBy varchar(50) NOT NULL DEFAULT '')"));
        insertRow(con, kAdminCodeDefaultKind, kShippedHash, QString(), false);
        if (!carried.isEmpty())
            insertRow(con, kAdminCodeSiteKind, carried, QStringLiteral("Config.ini"), true);
    });
    // The key is emptied only after the block above has succeeded; if that throws, the hash is
    // still in the file for the next attempt.
    if (!carried.isEmpty())
        WriteConfigValue(configPath, QString::fromLatin1(kSiteSection), QStringLiteral("AdminCodeHash"), QString());
}

QString NormalisedAdminCode(const QString& entered)
{
    return entered.trimmed().toUpper();
}

bool AdminCodeMatches(Connection& con, const QString& entered)
{
    const QString code = NormalisedAdminCode(entered);
    if (code.isEmpty())
        return false;
    UpgradeAdminCode(con);
    const QString own = storedHash(con, kAdminCodeSiteKind);
    // This answer is final: once the site has a hash, an entry that equals the shipped code is
    // refused.
    if (!own.isEmpty())
        return secretMatchesHash(code, own);
    const QString shipped = storedHash(con, kAdminCodeDefaultKind);
    return !shipped.isEmpty() && secretMatchesHash(code, shipped);
}

bool AdminCodeIsDefault(Connection& con)
{
    UpgradeAdminCode(con);
    return storedHash(con, kAdminCodeSiteKind).isEmpty();
}

QString AdminCodeRefusal(Connection& con, const QString& code)
{
    const QString c = NormalisedAdminCode(code);
    if (c.size() < kMinLength || c.size() > kMaxLength)
        return QStringLiteral("the administrator code must have %1 to %2 characters").arg(kMinLength).arg(kMaxLength);
    // A blank inside the code passes, since 0x20 is in the range; those around it are already
    // gone.
    for (const QChar ch : c)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7E)
            return QStringLiteral("the administrator code may hold only letters, digits, blanks and the signs of the keyboard");
    UpgradeAdminCode(con);
    const QString shipped = storedHash(con, kAdminCodeDefaultKind);
    // Salted hashes of one code differ from each other, so the plain text is checked against the
    // shipped hash instead of comparing two hashes.
    if (!shipped.isEmpty() && secretMatchesHash(c, shipped))
        return QStringLiteral("the shipped administrator code cannot be a site's own");
    return QString();
}

void SetAdminCode(Connection& con, const QString& code, const QString& setBy)
{
    UpgradeAdminCode(con);
    const QString hash = makeSecretHash(NormalisedAdminCode(code));
    // CodeKind is the primary key, so the old row has to go before the new one comes. Sharing a
    // transaction keeps a failed insert from leaving no site row, which would put the shipped code
    // back in force.
    inTransaction(con, [&] {
        con.execute(QStringLiteral("delete from cyAdminCode where CodeKind = ?"),
                    {Value(QString::fromLatin1(kAdminCodeSiteKind))});
        insertRow(con, kAdminCodeSiteKind, hash, setBy, true);
    });
}

} // namespace canteen::domain
