#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

class IniHelper;

// Telling a person when the bells fail, from Config.ini's [Alert] section:
//   MailTo=office@school.cn;it@school.cn   who gets the mail
//   MailFrom=jiyin@school.cn
//   SmtpUrl=smtp://mail.school.cn:587       always with STARTTLS
//   SmtpUser=jiyin                          its password: `jiyinctl alert password`
//   CaFile=                                 a CA for the mail server and the webhook
//   Webhook=https://oa.school.cn/hook       a JSON POST
//   SummaryTime=17:30                       a daily summary; empty: none
//   Name=教学楼                              who speaks, in each message
// The SMTP password is kept in the encrypted database, never in this file.
struct AlertSettings {
    QStringList mailTo;
    QString mailFrom;
    QString smtpUrl;
    QString smtpUser;
    QString smtpPassword;  // from the database
    QString caFile;
    QString webhook;
    QTime summaryAt;  // invalid: no summary
    QString name = QStringLiteral("霁音");
    QStringList problems;

    bool Mail() const { return !mailTo.isEmpty() && !smtpUrl.isEmpty(); }
    bool Any() const { return Mail() || !webhook.isEmpty(); }
    static AlertSettings Load(const IniHelper& ini);
};
