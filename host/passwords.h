#pragma once

#include <QByteArray>
#include <QString>

#include "platform/db/connection.h"

namespace canteen::host {

// Operators' login passwords, kept only as salted PBKDF2-HMAC-SHA256 hashes
// in a table of the host's own ("host_login").
class PasswordStore {
public:
    explicit PasswordStore(canteen::db::Connection& con) : con_(con) {}

    // Creates the table when the database does not have it yet.
    void ensureTable();
    void setPassword(const QString& workNumber, const QString& password);
    // False for an unknown work number, a work number without a password, or a wrong password.
    bool verify(const QString& workNumber, const QString& password);
    bool hasPassword(const QString& workNumber);
    // True when some operator of the site has a password.
    bool anyPassword();

    static constexpr int kIterations = 120000;
    static constexpr int kMinHashBytes = 16;
    static QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations, int length = 32);

private:
    canteen::db::Connection& con_;
};

} // namespace canteen::host
