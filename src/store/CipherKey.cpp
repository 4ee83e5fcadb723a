/*
 * Produces the bytes handed to sqlite3_key. With SQLCipher 3, KeyFor reads the file's 16-byte
 * salt, derives the raw key once per salt and caches it under a mutex. Otherwise, or when the file
 * has no salt yet, it returns the passphrase unchanged.
 */
#include "CipherKey.h"

#include <QFile>
#include <openssl/evp.h>
#include <sqlite3.h>

namespace {
constexpr int kSaltSize = 16;
constexpr int kKeySize = 32;
constexpr int kKdfIterations = 64000;  // SQLCipher 3 default
}  // namespace

CipherKey::CipherKey(QByteArray passphrase, int cipherMajor)
    : passphrase_(std::move(passphrase)), rawKeys_(cipherMajor == 3)
{
}

int CipherKey::LibraryMajorVersion()
{
    // A function-local static, so the probe runs once per process. A library without
    // cipher_version returns no row and leaves 0.
    static const int major = [] {
        sqlite3* db = nullptr;
        int found = 0;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                // A text such as "3.4.2" splits at the dots to "3", which gives 3.
                if (text) found = QByteArray(text).split('.').value(0).trimmed().toInt();
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return found;
    }();
    return major;
}

QByteArray CipherKey::DeriveRawKey(const QByteArray& passphrase, const QByteArray& salt)
{
    unsigned char key[kKeySize];
    PKCS5_PBKDF2_HMAC_SHA1(passphrase.constData(), static_cast<int>(passphrase.size()),
                           reinterpret_cast<const unsigned char*>(salt.constData()),
                           static_cast<int>(salt.size()), kKdfIterations, kKeySize, key);
    // 32 bytes give 64 hex digits, wrapped as x'...' for 67 characters in all.
    QByteArray raw = "x'" + QByteArray(reinterpret_cast<const char*>(key), kKeySize).toHex().toUpper() + "'";
    // The key bytes are cleared from the stack, and only the hex text is kept.
    OPENSSL_cleanse(key, sizeof key);
    return raw;
}

QByteArray CipherKey::KeyFor(const QString& path)
{
    if (!rawKeys_) return passphrase_;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return passphrase_;
    const QByteArray salt = file.read(kSaltSize);
    if (salt.size() != kSaltSize) return passphrase_;

    // The salt is read before locking, so only the cache lookup and derivation are serialised.
    // Cache entries are never removed.
    const QMutexLocker lock(&mutex_);
    auto it = bySalt_.constFind(salt);
    if (it != bySalt_.constEnd()) return *it;
    return *bySalt_.insert(salt, DeriveRawKey(passphrase_, salt));
}

QByteArray DatabaseKeyFromEnvironment()
{
    const QByteArray fromEnv = qgetenv("JIYIN_DB_KEY");
    // JIYIN_DB_KEY wins only when it is set and not empty.
    if (!fromEnv.isEmpty()) return fromEnv;
    return QByteArrayLiteral("mpo&tkw");
}
