/*
 * Reads and writes the [Web] section through IniHelper. Read fills a WebSettings from the defaults
 * and the file, trimming every value, and records in problem the first value it could not take as
 * written. WriteServing and WritePasswordHash each rewrite only their own keys. PageAddress builds
 * the browser address from the address, the port and whether both certificate files are set.
 */
#include "WebSettings.h"

#include "IniHelper.h"

namespace {
const QString kEnabled = QStringLiteral("Enabled");
const QString kAddress = QStringLiteral("Address");
const QString kPort = QStringLiteral("Port");
const QString kPasswordHash = QStringLiteral("PasswordHash");
}  // namespace

WebSettings WebSettings::Read(const IniHelper& ini)
{
    WebSettings s;
    s.enabled = ini.IniReadBool(kSection, kEnabled, false);
    const QString enabled = ini.IniReadString(kSection, kEnabled, QStringLiteral("0")).trimmed();
    bool number = false;
    // Enabled is parsed again only to spot a value such as "1 ; note". enabled keeps IniReadBool's
    // reading, while problem tells why the page is not started.
    enabled.toLongLong(&number);
    if (!number)
        s.problem = QStringLiteral("网页管理未启动：[Web] Enabled 的值“%1”无法识别（应为 0 或 1；说明文字请单独写一行，以 ; 开头）。").arg(enabled);
    s.address = ini.IniReadString(kSection, kAddress, kLocalOnly).trimmed();
    // An Address written as blank falls back to local-only.
    if (s.address.isEmpty()) s.address = kLocalOnly;
    bool ok = false;
    const int port = ini.IniReadString(kSection, kPort, QString::number(kDefaultPort)).trimmed().toInt(&ok);
    // 0: any free port (for tests); -1: told as a bad port when serving.
    s.port = ok && port >= 0 && port < 65536 ? port : -1;
    s.certFile = ini.IniReadString(kSection, QStringLiteral("CertFile"), {}).trimmed();
    s.keyFile = ini.IniReadString(kSection, QStringLiteral("KeyFile"), {}).trimmed();
    s.passwordHash = ini.IniReadString(kSection, kPasswordHash, {}).trimmed();
    for (const QString& host : ini.IniReadString(kSection, QStringLiteral("Hosts"), {}).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!host.trimmed().isEmpty()) s.hosts << host.trimmed().toLower();
    // A count out of range keeps the default (a problem told with Enabled's).
    const auto count = [&](const QString& key, int fallback) {
        bool isNumber = false;
        const int value = ini.IniReadString(kSection, key, QString::number(fallback)).trimmed().toInt(&isNumber);
        if (isNumber && value >= 1 && value <= kMostConnections) return value;
        // Only the first problem is kept, so a bad count does not overwrite a bad Enabled.
        if (s.problem.isEmpty())
            s.problem = QStringLiteral("网页管理未启动：[Web] %1 应为 1 到 %2 的整数。").arg(key).arg(kMostConnections);
        return fallback;
    };
    s.maxConnections = count(QStringLiteral("MaxConnections"), kDefaultMaxConnections);
    s.maxPerAddress = count(QStringLiteral("MaxPerAddress"), kDefaultMaxPerAddress);
    return s;
}

bool WebSettings::WriteServing(const IniHelper& ini) const
{
    bool written = ini.IniWriteString(kSection, kEnabled, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    // Each write comes before "&& written", so a failed earlier write does not skip the later
    // ones. The result is false if any of them failed.
    written = ini.IniWriteString(kSection, kAddress, address) && written;
    return ini.IniWriteString(kSection, kPort, QString::number(port)) && written;
}

bool WebSettings::WritePasswordHash(const IniHelper& ini, const QString& hash)
{
    return ini.IniWriteString(kSection, kPasswordHash, hash);
}

QString WebSettings::PageAddress(const QString& lanAddress) const
{
    const QString host = address == kAllAddresses ? (lanAddress.isEmpty() ? QStringLiteral("本机IP") : lanAddress) : address;
    return (Https() ? QStringLiteral("https://") : QStringLiteral("http://")) + host + QLatin1Char(':') + QString::number(port) +
           QLatin1Char('/');
}
