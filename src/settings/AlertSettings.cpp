/*
 * Reads the [Alert] section of the INI into AlertSettings and checks each value. A bad value is
 * left unset and a problem line naming it is added instead, so loading never fails.
 */
#include "AlertSettings.h"

#include "IniHelper.h"

#include <QRegularExpression>
#include <QUrl>

AlertSettings AlertSettings::Load(const IniHelper& ini)
{
    AlertSettings settings;
    const QString section = QStringLiteral("Alert");
    const auto read = [&](const char* key) { return ini.IniReadString(section, QLatin1String(key), QString()).trimmed(); };
    // The check asks only for a single @ with no spaces, angle brackets, commas, semicolons or
    // quotes on either side; the domain itself is not checked.
    static const QRegularExpression address(QStringLiteral("^[^@\\s<>,;\"]+@[^@\\s<>,;\"]+$"));
    // Recipients may be separated by semicolons, commas or whitespace, and empty pieces are
    // skipped.
    for (const QString& to : read("MailTo").split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts)) {
        if (address.match(to).hasMatch()) settings.mailTo << to;
        else settings.problems << QStringLiteral("[Alert] MailTo 中的“%1”不是邮件地址").arg(to.left(60));
    }
    settings.mailFrom = read("MailFrom");
    if (!settings.mailFrom.isEmpty() && !address.match(settings.mailFrom).hasMatch()) {
        settings.problems << QStringLiteral("[Alert] MailFrom“%1”不是邮件地址").arg(settings.mailFrom.left(60));
        settings.mailFrom.clear();
    }
    const QString smtp = read("SmtpUrl");
    const QUrl smtpUrl(smtp);
    // Only an smtp or smtps URL with a host is kept.
    if (!smtp.isEmpty() && (!smtpUrl.isValid() || (smtpUrl.scheme() != QLatin1String("smtp") && smtpUrl.scheme() != QLatin1String("smtps")) ||
                            smtpUrl.host().isEmpty()))
        settings.problems << QStringLiteral("[Alert] SmtpUrl“%1”应为 smtp://服务器:端口").arg(smtp.left(80));
    else
        settings.smtpUrl = smtp;
    // With no valid sender, the first recipient stands in. This runs after mailTo and smtpUrl are
    // set, and first() needs mailTo non-empty whenever Mail() is true.
    if (settings.Mail() && settings.mailFrom.isEmpty()) settings.mailFrom = settings.mailTo.first();
    settings.smtpUser = read("SmtpUser");
    settings.caFile = read("CaFile");
    const QString hook = read("Webhook");
    const QUrl hookUrl(hook);
    if (!hook.isEmpty() && (!hookUrl.isValid() || (hookUrl.scheme() != QLatin1String("http") && hookUrl.scheme() != QLatin1String("https")) ||
                            hookUrl.host().isEmpty()))
        settings.problems << QStringLiteral("[Alert] Webhook“%1”应为 http:// 或 https:// 地址").arg(hook.left(80));
    else
        settings.webhook = hook;
    const QString summary = read("SummaryTime");
    if (!summary.isEmpty()) {
        const std::optional<QTime> at = ParseSettingsTime(summary);
        if (at) settings.summaryAt = *at;
        else settings.problems << QStringLiteral("[Alert] SummaryTime“%1”不是时间（如 17:30）").arg(summary.left(40));
    }
    // Without a Name value, the default name stays.
    if (const QString name = read("Name"); !name.isEmpty()) settings.name = name;
    return settings;
}
