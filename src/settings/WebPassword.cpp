/*
 * Makes and checks the stored form of web passwords with PBKDF2-HMAC-SHA256. Hash draws a fresh
 * 16-byte salt and joins the scheme, round count, salt and 32-byte key with "$". Matches splits
 * that text, rejects any part out of form, derives again with the stored salt and rounds, and
 * compares the results in constant time. Refusal checks a new password before it is hashed.
 */
#include "WebPassword.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace WebPassword {
namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray Derive(const QString& password, const QByteArray& salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, kHashBytes);
}

// Compares in a time that does not depend on where the first difference is.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are ORed together instead of returning at the first one, so the loop always runs
    // the full length.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

QString Hash(const QString& password)
{
    QByteArray salt(kSaltBytes, '\0');
    // Each call gets its own salt, so the same password gives a different stored text every time.
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return QStringList{kScheme, QString::number(kRounds), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(Derive(password, salt, kRounds).toBase64())}
        .join(QLatin1Char('$'));
}

bool Matches(const QString& password, const QString& stored)
{
    const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool ok = false;
    const int rounds = parts[1].toInt(&ok);
    // A hand-edited round count is taken within sane bounds only.
    if (!ok || rounds < 1000 || rounds > 10000000) return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes) return false;
    return SameBytes(Derive(password, salt.decoded, rounds), hash.decoded);
}

QString Refusal(const QString& password)
{
    if (password.trimmed().isEmpty()) return QStringLiteral("密码不能只有空格。");
    // size counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as two.
    if (password.size() < kMinLength) return QStringLiteral("密码至少 %1 个字符。").arg(kMinLength);
    return {};
}

}  // namespace WebPassword
