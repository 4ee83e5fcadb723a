/*
 * Runs a local mail server script as a child process inside a temporary folder and reads back what
 * it received. The constructor starts the script and takes the port from the first line it prints.
 * The mails are then read from the numbered files the script writes into the mail folder. The
 * destructor ends the child. Mode adds one command-line flag to the script.
 */
#include "SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

SmtpSink::SmtpSink(Mode mode)
{
    // The folder is made before the start because --out points the script at it, and Mails reads
    // from it.
    QDir(dir_.path()).mkdir(QStringLiteral("mail"));
    QStringList arguments{QStringLiteral(JIYIN_SMTP_SINK), QStringLiteral("--cert"), CaFile(), QStringLiteral("--key"),
                          dir_.filePath(QStringLiteral("key.pem")), QStringLiteral("--out"), dir_.filePath(QStringLiteral("mail"))};
    if (mode == Mode::Refuse) arguments << QStringLiteral("--refuse");
    if (mode == Mode::NoTls) arguments << QStringLiteral("--no-tls");
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(QStringLiteral("/usr/bin/python3"), arguments);
    // If the process does not start, port_ stays 0, so Running() is false.
    if (!server_.waitForStarted(10000)) return;
    // This waits until a whole line is out, or until 15 s pass with nothing new; a line such as
    // "8025\n" gives port 8025, while no line gives 0.
    while (!server_.canReadLine() && server_.waitForReadyRead(15000)) {
    }
    port_ = server_.readLine().trimmed().toInt();
}

SmtpSink::~SmtpSink()
{
    // A process that never started or has already exited needs no stopping.
    if (server_.state() == QProcess::NotRunning) return;
    // Its standard input is closed first, then it gets 5 s to finish; one still running is killed
    // and given 2 s more.
    server_.closeWriteChannel();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished(2000);
    }
}

QStringList SmtpSink::Mails() const
{
    QStringList mails;
    // The files are read from 1.eml upward, stopping at the first that cannot be opened: no mail
    // gives an empty list, and a gap hides every later file.
    for (int n = 1;; ++n) {
        QFile file(dir_.filePath(QStringLiteral("mail/%1.eml").arg(n)));
        if (!file.open(QIODevice::ReadOnly)) break;
        mails << QString::fromUtf8(file.readAll());
    }
    return mails;
}

QStringList SmtpSink::Subjects() const
{
    // Only UTF-8 words in base64 (B) form are decoded; other charsets or Q-encoded words stay as
    // they are.
    static const QRegularExpression encoded(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
    static const QRegularExpression subject(QStringLiteral("^Subject: (.*)$"), QRegularExpression::MultilineOption);
    QStringList subjects;
    for (const QString& mail : Mails()) {
        // Only the first Subject line is taken and folded continuation lines are not joined; a
        // mail without one gives an empty subject.
        QString line = subject.match(mail).captured(1).trimmed();
        // Each pass replaces the first match and searches the line again from its start, so every
        // encoded word on the line is decoded.
        for (auto match = encoded.match(line); match.hasMatch(); match = encoded.match(line))
            line.replace(match.capturedStart(), match.capturedLength(), QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1())));
        subjects << line;
    }
    return subjects;
}

QString SmtpSink::Body(int index) const
{
    // An index out of range gives an empty mail, hence no blank line and an empty result.
    const QString mail = Mails().value(index);
    const qsizetype at = mail.indexOf(QStringLiteral("\r\n\r\n"));
    if (at < 0) return {};
    // Everything after the first blank line is treated as one base64 block.
    return QString::fromUtf8(QByteArray::fromBase64(mail.mid(at + 4).toLatin1()));
}
