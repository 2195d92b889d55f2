#include "host/passwords.h"

#include <QRandomGenerator>

#include "platform/core/password_hash.h"
#include "platform/db/dataset.h"

namespace canteen::host {

using canteen::db::Value;

namespace {
const char* const kTable = "host_login";

// Equal-time comparison of two hashes.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QByteArray PasswordStore::derive(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    return canteen::pbkdf2Sha256(password, salt, iterations, length);
}

void PasswordStore::ensureTable()
{
    for (const QString& t : con_.tableNames())
        if (t.compare(QLatin1String(kTable), Qt::CaseInsensitive) == 0)
            return;
    con_.execute(QStringLiteral("Create Table host_login(gonghao varchar(20) not null primary key, "
                                "salt varchar(64) not null, hash varchar(128) not null, iterations int not null)"));
}

void PasswordStore::setPassword(const QString& workNumber, const QString& password)
{
    ensureTable();
    QByteArray salt(16, 0);
    for (auto& b : salt)
        b = static_cast<char>(QRandomGenerator::system()->bounded(256));
    const QByteArray hash = derive(password.toUtf8(), salt, kIterations);
    con_.execute(QStringLiteral("Delete From host_login Where gonghao = ?"), {Value(workNumber)});
    con_.execute(QStringLiteral("Insert Into host_login(gonghao, salt, hash, iterations) Values(?, ?, ?, ?)"),
                 {Value(workNumber), Value(QString::fromLatin1(salt.toHex())), Value(QString::fromLatin1(hash.toHex())),
                  Value(kIterations)});
}

bool PasswordStore::anyPassword()
{
    ensureTable();
    return !con_.query(QStringLiteral("Select gonghao From host_login Where hash <> ''"))->isEmpty();
}

bool PasswordStore::hasPassword(const QString& workNumber)
{
    ensureTable();
    auto ds = con_.query(QStringLiteral("Select gonghao From host_login Where gonghao = ?"), {Value(workNumber)});
    return !ds->isEmpty();
}

bool PasswordStore::verify(const QString& workNumber, const QString& password)
{
    ensureTable();
    auto ds = con_.query(QStringLiteral("Select salt, hash, iterations From host_login Where gonghao = ?"), {Value(workNumber)});
    if (ds->isEmpty())
        return false;
    const QByteArray salt = QByteArray::fromHex(ds->valueAt(0, 0).toString().toLatin1());
    const QByteArray stored = QByteArray::fromHex(ds->valueAt(0, 1).toString().toLatin1());
    const int iterations = static_cast<int>(ds->valueAt(0, 2).toInt());
    // A row without a real hash (emptied, cut short) opens nothing.
    if (iterations <= 0 || salt.isEmpty() || stored.size() < kMinHashBytes)
        return false;
    return sameBytes(derive(password.toUtf8(), salt, iterations, stored.size()), stored);
}

} // namespace canteen::host
