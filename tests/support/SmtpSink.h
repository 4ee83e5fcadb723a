#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A mail server on 127.0.0.1 (python3-aiosmtpd, tests/support/smtp_sink.py)
// that takes mail only after STARTTLS, with a certificate it makes;
// ended with the object.
class SmtpSink {
public:
    enum class Mode { Accept, Refuse, NoTls };
    explicit SmtpSink(Mode mode = Mode::Accept);
    ~SmtpSink();
    bool Running() const { return port_ > 0; }
    QString Url() const { return QStringLiteral("smtp://127.0.0.1:%1").arg(port_); }
    // The certificate to trust ([Alert] CaFile).
    QString CaFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }
    // Each mail received so far, whole, in order.
    QStringList Mails() const;
    // Their subjects, decoded.
    QStringList Subjects() const;
    // The body of mail `index`, decoded.
    QString Body(int index) const;

private:
    QTemporaryDir dir_;
    QProcess server_;
    int port_ = 0;
};
