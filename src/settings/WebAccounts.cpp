/*
 * Builds and edits the web page's account list from the settings file. The [Web] password hash
 * becomes the admin account, and each valid [WebUsers] line becomes another account, so Read
 * yields admin first and the rest sorted by name. Find and FindIn look names up without regard to
 * case. Write and Remove send admin to the [Web] hash and every other account to its [WebUsers]
 * line. WebAccountCache keeps the last Read until a stat of the settings file shows that the file
 * changed.
 */
#include "WebAccounts.h"

#include "IniHelper.h"
#include "WebSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>
#include <algorithm>

namespace WebAccounts {

int Rank(const QString& role)
{
    if (role == kManager) return 3;
    if (role == kDuty) return 2;
    if (role == kViewer) return 1;
    return 0;
}

QString RoleOf(const QString& word)
{
    const QString w = word.trimmed().toLower();
    if (w == kManager || w == QLatin1String("admin")) return kManager;
    if (w == kDuty || w == QLatin1String("duty")) return kDuty;
    if (w == kViewer || w == QLatin1String("viewer")) return kViewer;
    return {};
}

QString NameRefusal(const QString& name)
{
    static const QRegularExpression allowed(QStringLiteral("^[\\p{L}\\p{N}_.-]{1,32}$"));
    if (!allowed.match(name).hasMatch())
        return QStringLiteral("账户名“%1”无效：应为 1 到 32 个字母、数字、“_”“-”或“.”。").arg(name);
    return {};
}

std::vector<WebAccount> Read(const IniHelper& ini)
{
    std::vector<WebAccount> accounts;
    const QString adminHash = WebSettings::Read(ini).passwordHash;
    if (!adminHash.isEmpty()) accounts.push_back({kAdmin, kManager, adminHash});
    const QHash<QString, QString> lines = ini.IniReadSection(kSection);
    std::vector<WebAccount> others;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        const QString name = it.key().trimmed();
        const qsizetype comma = it.value().indexOf(QLatin1Char(','));
        // A removed account's empty line has no comma and is skipped here. A [WebUsers] line named
        // admin, in any case, is skipped so it cannot duplicate or shadow the [Web] account.
        if (comma < 0 || name.compare(kAdmin, Qt::CaseInsensitive) == 0 || !NameRefusal(name).isEmpty()) continue;
        const QString role = it.value().left(comma).trimmed();
        const QString hash = it.value().mid(comma + 1).trimmed();
        // Rank compares the stored role exactly, so only the three role texts are accepted. A line
        // "bob=admin,HASH" is dropped, because the words RoleOf maps are not translated here.
        if (Rank(role) == 0 || hash.isEmpty()) continue;
        others.push_back({name, role, hash});
    }
    std::sort(others.begin(), others.end(), [](const WebAccount& a, const WebAccount& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    accounts.insert(accounts.end(), others.begin(), others.end());
    return accounts;
}

std::optional<WebAccount> FindIn(const std::vector<WebAccount>& accounts, const QString& name)
{
    for (const WebAccount& account : accounts)
        if (account.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return account;
    return std::nullopt;
}

std::optional<WebAccount> Find(const IniHelper& ini, const QString& name) { return FindIn(Read(ini), name); }

bool Write(const IniHelper& ini, const WebAccount& account)
{
    // For admin the role is ignored, and only the hash goes to [Web] PasswordHash.
    if (account.name.compare(kAdmin, Qt::CaseInsensitive) == 0) return WebSettings::WritePasswordHash(ini, account.hash);
    return ini.IniWriteString(kSection, account.name, account.role + QLatin1Char(',') + account.hash);
}

bool Remove(const IniHelper& ini, const QString& name)
{
    if (name.compare(kAdmin, Qt::CaseInsensitive) == 0) return false;
    // The key is kept with an empty value, which Read then skips.
    return ini.IniWriteString(kSection, name, QString());
}

}  // namespace WebAccounts

const std::vector<WebAccount>& WebAccountCache::Get()
{
    struct stat info {};
    Stamp now;
    // When stat fails, now stays the default Stamp. A missing file is then read once and served
    // from the cache until it appears.
    if (::stat(QFile::encodeName(ini_.FilePath(IniHelper::kConfigFile)).constData(), &info) == 0)
        now = {static_cast<quint64>(info.st_ino), static_cast<qint64>(info.st_size), static_cast<qint64>(info.st_mtim.tv_sec),
               static_cast<qint64>(info.st_mtim.tv_nsec)};
    // A write that replaces the file gives it a new inode. An edit in place changes its size or
    // modification time.
    if (!stamp_ || !(*stamp_ == now)) {
        accounts_ = WebAccounts::Read(ini_);
        stamp_ = now;
    }
    return accounts_;
}
