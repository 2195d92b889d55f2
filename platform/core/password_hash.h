#pragma once

#include <QByteArray>
#include <QString>

#include "platform/core/export.h"

namespace canteen {

// PBKDF2 (RFC 8018) with HMAC-SHA256.
CANTEEN_CORE_API QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length = 32);

// A salted, slow hash of a secret as one text:
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
CANTEEN_CORE_API QString makeSecretHash(const QString& secret, int iterations = 120000);
// True when `secret` hashes to `stored` (a text made by makeSecretHash);
// false for any other text. The comparison takes the same time for every
// wrong secret of a given hash.
CANTEEN_CORE_API bool secretMatchesHash(const QString& secret, const QString& stored);

} // namespace canteen
