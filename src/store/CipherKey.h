#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

// Turns the database passphrase into the key form handed to sqlite3_key.
//
// SQLCipher 3 derives the page key from the passphrase and the file's salt
// (its first 16 bytes) with PBKDF2-HMAC-SHA1, 64000 rounds: about 30 ms for
// every open. We do the same derivation once per salt and hand the engine the
// raw key ("x'<hex>'"), which it uses as is. A file replaced on disk has a new
// salt, so its key is derived anew; the file itself stays in stock format.
//
// That derivation is SQLCipher 3's own. Any other major version of the
// library derives differently (SQLCipher 4: SHA512, 256000 rounds), so there
// the passphrase is handed over as is and the library derives the key itself.
class CipherKey {
public:
    // `cipherMajor`: the major version of the SQLCipher library in use.
    explicit CipherKey(QByteArray passphrase, int cipherMajor = LibraryMajorVersion());

    // The major version of the linked SQLCipher library, from
    // "PRAGMA cipher_version" (read once); 0 when it cannot be read.
    static int LibraryMajorVersion();

    // The bytes to pass to sqlite3_key for the database file at `path`.
    // Falls back to the passphrase itself when the file has no salt yet.
    // Safe to call from several threads.
    QByteArray KeyFor(const QString& path);

    // PBKDF2-HMAC-SHA1 as SQLCipher 3 does it by default, as "x'<64 hex>'".
    static QByteArray DeriveRawKey(const QByteArray& passphrase, const QByteArray& salt);

private:
    QByteArray passphrase_;
    bool rawKeys_;
    QMutex mutex_;  // guards bySalt_
    QHash<QByteArray, QByteArray> bySalt_;
};

// The database passphrase: JIYIN_DB_KEY when set and not empty, otherwise
// the program's delivered key. Never logged, shown or written.
QByteArray DatabaseKeyFromEnvironment();
