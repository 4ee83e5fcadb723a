/*
 * Reads and writes the [Follow] section. Read takes each key trimmed and checks the URL, group,
 * fingerprint and wait. It keeps what passes and adds one line to problems for each refused value,
 * leaving that field at its default. The write functions go through IniHelper one key at a time.
 */
#include "FollowSettings.h"

#include "FollowerTokens.h"
#include "IniHelper.h"

#include <QRegularExpression>
#include <QUrl>

QString FollowSettings::UrlRefusal(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty())
        return QStringLiteral("中心地址“%1”应为 https://主机:端口/").arg(url.left(80));
    return {};
}

FollowSettings FollowSettings::Read(const IniHelper& ini)
{
    FollowSettings settings;
    const auto read = [&](const char* key) { return ini.IniReadString(kSection, QLatin1String(key), QString()).trimmed(); };
    const QString url = read("Url");
    settings.token = read("Token");
    settings.group = read("Group");
    settings.caFile = read("CaFile");
    if (!url.isEmpty()) {
        if (const QString why = UrlRefusal(url); !why.isEmpty()) settings.problems << QStringLiteral("[Follow] Url：") + why;
        else settings.url = url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
    }
    // Only a usable URL without a token is reported; a token alone is kept without a problem.
    if (!settings.url.isEmpty() && settings.token.isEmpty())
        settings.problems << QStringLiteral("[Follow] 未设置 Token（中心运行 jiyinctl follower add 时显示）");
    if (!settings.group.isEmpty())
        if (const QString why = FollowerTokens::GroupRefusal(settings.group); !why.isEmpty())
            settings.problems << QStringLiteral("[Follow] Group：") + why;
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    // Colons are dropped first, so the colon-separated form is accepted too; the result is stored
    // lower-case as Latin-1 bytes.
    const QString fingerprint = read("Fingerprint").remove(QLatin1Char(':'));
    if (!fingerprint.isEmpty()) {
        if (hex.match(fingerprint).hasMatch()) settings.fingerprint = fingerprint.toLower().toLatin1();
        else settings.problems << QStringLiteral("[Follow] Fingerprint 应为 64 位十六进制的 SHA-256 指纹");
    }
    const QString wait = read("WaitSeconds");
    if (!wait.isEmpty()) {
        bool ok = false;
        const int seconds = wait.toInt(&ok);
        // 0 is allowed; a value outside 0..55, or not a number, keeps 25.
        if (ok && seconds >= 0 && seconds <= kMaxWaitSeconds) settings.waitSeconds = seconds;
        else settings.problems << QStringLiteral("[Follow] WaitSeconds 应为 0 到 %1 的整数").arg(kMaxWaitSeconds);
    }
    return settings;
}

bool FollowSettings::WriteFingerprint(const IniHelper& ini, const QByteArray& fingerprint)
{
    return ini.IniWriteString(kSection, QStringLiteral("Fingerprint"), QString::fromLatin1(fingerprint));
}

bool FollowSettings::WriteFollow(const IniHelper& ini, const QString& url, const QString& token, const QString& group)
{
    // Stops at the first failed write, so earlier keys may already be changed. Fingerprint is
    // written empty so the new centre's certificate is pinned afresh.
    return ini.IniWriteString(kSection, QStringLiteral("Url"), url) &&
           ini.IniWriteString(kSection, QStringLiteral("Token"), token) &&
           ini.IniWriteString(kSection, QStringLiteral("Group"), group) &&
           ini.IniWriteString(kSection, QStringLiteral("Fingerprint"), QString());
}
