#pragma once

// The web page turned on in a bench's settings file.
#include "BenchSupport.h"
#include "IniHelper.h"
#include "WebPassword.h"
#include "WebSettings.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// Turns the page on, on a free loopback port, with `password`; the port.
inline quint16 ServeWebPage(const BenchDatabase& db, const QString& password)
{
    QTcpServer probe;  // a free port
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    const IniHelper ini(db.dir.path());
    ini.IniWriteString(WebSettings::kSection, QStringLiteral("Enabled"), QStringLiteral("1"));
    ini.IniWriteString(WebSettings::kSection, QStringLiteral("Port"), QString::number(port));
    WebSettings::WritePasswordHash(ini, WebPassword::Hash(password));
    return port;
}

// The length of the first whole HTTP answer in `got` (head and body), or -1
// while it has not all arrived.
inline qsizetype WholeAnswer(const QByteArray& got)
{
    const qsizetype end = got.indexOf("\r\n\r\n");
    if (end < 0) return -1;
    const QByteArray head = got.left(end).toLower();
    const qsizetype at = head.indexOf("content-length:");
    const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
    return got.size() < end + 4 + length ? -1 : end + 4 + length;
}

// An HTTP client of the page, one request at a time; `answered` gets the
// status, the body and the ms it took. Kept alive (opened again when the
// server closed it), or a fresh connection a request.
class HttpClient {
public:
    using Answered = std::function<void(int status, const QByteArray& body, double ms)>;
    // `from`: the loopback address it speaks from (the page caps the
    // connections of one address).
    HttpClient(quint16 port, Answered answered, bool keepAlive = true, const QHostAddress& from = {})
        : answered_(std::move(answered)), port_(port), keepAlive_(keepAlive), from_(from)
    {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { Read(); });
        if (keepAlive_) Open();
    }
    bool Busy() const { return busy_; }
    void Send(const QByteArray& request)
    {
        busy_ = true;
        got_.clear();
        timer_.start();
        if (!keepAlive_ || socket_.state() == QAbstractSocket::UnconnectedState) {
            socket_.abort();
            Open();
        }
        socket_.write(request);
    }

private:
    void Open()
    {
        if (!from_.isNull()) socket_.bind(from_);
        socket_.connectToHost(QHostAddress::LocalHost, port_);
    }
    void Read()
    {
        got_ += socket_.readAll();
        const qsizetype whole = WholeAnswer(got_);
        if (whole < 0) return;
        busy_ = false;
        const qsizetype end = got_.indexOf("\r\n\r\n");
        answered_(got_.mid(9, 3).toInt(), got_.mid(end + 4, whole - end - 4), static_cast<double>(timer_.nsecsElapsed()) / 1e6);
    }

    QTcpSocket socket_;
    QByteArray got_;
    QElapsedTimer timer_;
    bool busy_ = false;
    Answered answered_;
    quint16 port_;
    bool keepAlive_;
    QHostAddress from_;
};
