/*
 * Makes, stores and checks follower tokens. MakeToken gives the token shown once, and HashOf gives
 * the hex SHA-256 that Write stores as NAME=GROUP,HASH. Read parses those lines back, skipping any
 * malformed or emptied one. Verify hashes a presented token and compares it with each stored hash.
 */
#include "FollowerTokens.h"

#include "IniHelper.h"
#include "WebAccounts.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>

namespace FollowerTokens {

QString MakeToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // The 32 bytes are filled as 8 quint32 values; base64url without padding gives 43 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray HashOf(const QString& token)
{
    // Hex doubles the 32-byte digest to 64 characters, the length Read requires.
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QString GroupRefusal(const QString& group)
{
    const QString g = group.trimmed();
    // The name is checked trimmed, so the length excludes surrounding spaces. A comma would break
    // the GROUP,HASH split, and = the key line.
    if (g.isEmpty() || g.size() > 32 || g.contains(QLatin1Char(',')) || g.contains(QLatin1Char('=')) || g.contains(QLatin1Char('\n')) ||
        g.contains(QLatin1Char('\r')))
        return QStringLiteral("组名“%1”无效：应为 1 到 32 个字符，不含“,”“=”和换行。").arg(group.left(40));
    return {};
}

std::vector<Follower> Read(const IniHelper& ini)
{
    std::vector<Follower> followers;
    const QHash<QString, QString> lines = ini.IniReadSection(kSection);
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        const QString name = it.key().trimmed();
        // A removed follower's empty value has no comma and is skipped here.
        const qsizetype comma = it.value().lastIndexOf(QLatin1Char(','));
        if (comma < 0 || !WebAccounts::NameRefusal(name).isEmpty()) continue;
        const QString group = it.value().left(comma).trimmed();
        const QByteArray hash = it.value().mid(comma + 1).trimmed().toLatin1();
        if (!GroupRefusal(group).isEmpty() || hash.size() != 64) continue;
        followers.push_back({name, group, hash});
    }
    // IniReadSection's hash has no order, so the list is sorted by name, case-insensitively.
    std::sort(followers.begin(), followers.end(), [](const Follower& a, const Follower& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return followers;
}

std::optional<Follower> Find(const IniHelper& ini, const QString& name)
{
    // Reads the file afresh on each call; the name matches regardless of case and surrounding
    // spaces.
    for (const Follower& follower : Read(ini))
        if (follower.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return follower;
    return std::nullopt;
}

bool Write(const IniHelper& ini, const Follower& follower)
{
    return ini.IniWriteString(kSection, follower.name, follower.group.trimmed() + QLatin1Char(',') + QString::fromLatin1(follower.tokenHash));
}

// Writes an empty value rather than dropping the line; Read then skips it.
bool Remove(const IniHelper& ini, const QString& name) { return ini.IniWriteString(kSection, name, QString()); }

std::optional<Follower> Verify(const std::vector<Follower>& followers, const QString& token)
{
    if (token.isEmpty()) return std::nullopt;
    const QByteArray hash = HashOf(token);
    std::optional<Follower> found;
    for (const Follower& follower : followers) {
        if (follower.tokenHash.size() != hash.size()) continue;
        unsigned char differ = 0;
        // Every byte is compared without an early exit, and every follower is checked even after a
        // match, so the time taken does not show where a mismatch lies; the first match wins.
        for (qsizetype i = 0; i < hash.size(); ++i) differ |= static_cast<unsigned char>(follower.tokenHash[i] ^ hash[i]);
        if (differ == 0 && !found) found = follower;
    }
    return found;
}

}  // namespace FollowerTokens
