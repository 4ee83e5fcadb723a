#include "CipherKey.h"

#include <QFile>
#include <openssl/evp.h>

namespace {
constexpr int kSaltSize = 16;
constexpr int kKeySize = 32;
constexpr int kKdfIterations = 64000;  // SQLCipher 3 default
}  // namespace

CipherKey::CipherKey(QByteArray passphrase) : passphrase_(std::move(passphrase)) {}

QByteArray CipherKey::DeriveRawKey(const QByteArray& passphrase, const QByteArray& salt)
{
    unsigned char key[kKeySize];
    PKCS5_PBKDF2_HMAC_SHA1(passphrase.constData(), static_cast<int>(passphrase.size()),
                           reinterpret_cast<const unsigned char*>(salt.constData()),
                           static_cast<int>(salt.size()), kKdfIterations, kKeySize, key);
    QByteArray raw = "x'" + QByteArray(reinterpret_cast<const char*>(key), kKeySize).toHex().toUpper() + "'";
    OPENSSL_cleanse(key, sizeof key);
    return raw;
}

QByteArray CipherKey::KeyFor(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return passphrase_;
    const QByteArray salt = file.read(kSaltSize);
    if (salt.size() != kSaltSize) return passphrase_;

    const QMutexLocker lock(&mutex_);
    auto it = bySalt_.constFind(salt);
    if (it != bySalt_.constEnd()) return *it;
    return *bySalt_.insert(salt, DeriveRawKey(passphrase_, salt));
}

QByteArray DatabaseKeyFromEnvironment()
{
    const QByteArray fromEnv = qgetenv("JIYIN_DB_KEY");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QByteArrayLiteral("mpo&tkw");
}
