#include "WebListener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace {

// What the listener knows of one connection's current request.
class RequestWatch : public QObject {
public:
    RequestWatch(QTcpSocket* socket, const WebLimits& limits) : QObject(socket), socket_(socket), limits_(limits)
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer_.start(limits_.requestTimeoutMs);
    }

    // New bytes have arrived (not yet read by the HTTP server): false when
    // they break a limit and were answered here.
    bool Arrived()
    {
        if (refused_) {
            socket_->readAll();  // drained, never parsed
            return false;
        }
        if (!inRequest_) {
            inRequest_ = true;
            timer_.start(limits_.requestTimeoutMs);
        }
        const QByteArray data = socket_->peek(socket_->bytesAvailable());
        if (!headDone_) {
            head_ += data;
            const qsizetype end = head_.indexOf("\r\n\r\n");
            if (end < 0) {
                if (head_.size() > limits_.maxHead) return Refuse(431, QStringLiteral("请求头过大。"));
                return true;
            }
            headDone_ = true;
            body_ = head_.size() - (end + 4);
            // The request line's path decides how much body it may bring.
            const QByteArray target = head_.left(head_.indexOf("\r\n")).split(' ').value(1);
            limit_ = limits_.bodyLimit ? limits_.bodyLimit(QUrl(QString::fromLatin1(target)).path(QUrl::FullyDecoded))
                                       : limits_.maxBody;
            const QByteArray lower = head_.left(end).toLower();
            closeAfter_ = lower.contains("\r\nconnection: close");
            const qsizetype at = lower.indexOf("\r\ncontent-length:");
            expected_ = lower.contains("\r\ntransfer-encoding:") ? -1 : 0;
            if (at >= 0) {
                bool ok = false;
                const qint64 length = lower.mid(at + 17, lower.indexOf("\r\n", at + 2) - at - 17).trimmed().toLongLong(&ok);
                if (!ok || length < 0) return Refuse(400, QStringLiteral("Content-Length 无效。"));
                if (length > limit_) return Refuse(413, TooLarge());
                expected_ = length;
            }
            head_.clear();
        } else {
            body_ += data.size();
        }
        // The whole request is in: the time to answer it is the server's,
        // not the client's (a sign-in's hash takes a while).
        if (expected_ >= 0 && body_ >= expected_) timer_.stop();
        // A chunked body, or one longer than it said: cut off at the limit
        // (with room for the chunks' own lines).
        if (body_ > limit_ + 4096) return Refuse(413, TooLarge());
        return true;
    }

    // A response went out: the next request starts afresh.
    void Answered()
    {
        if (socket_->bytesToWrite() > 0) return;
        if (closeAfter_ || refused_) {
            socket_->disconnectFromHost();
            return;
        }
        inRequest_ = headDone_ = false;
        head_.clear();
        body_ = 0;
        expected_ = -1;
        timer_.start(limits_.idleTimeoutMs);
    }

private:
    QString TooLarge() const { return QStringLiteral("请求内容过大（上限 %1 KiB）。").arg(limit_ / 1024); }

    bool Refuse(int status, const QString& message)
    {
        refused_ = true;
        socket_->readAll();
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact);
        const QByteArray reason = status == 413 ? "Payload Too Large" : status == 431 ? "Request Header Fields Too Large" : "Bad Request";
        socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                       "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body);
        return false;
    }

    QTcpSocket* socket_;
    const WebLimits& limits_;
    QTimer timer_;
    bool inRequest_ = false;
    bool headDone_ = false;
    bool closeAfter_ = false;
    bool refused_ = false;
    QByteArray head_;
    qint64 body_ = 0;
    qint64 expected_ = -1;  // the body's length; -1: chunked, not known ahead
    qint64 limit_ = 0;      // the current request's largest body
};

}  // namespace

WebListener::WebListener(const WebLimits& limits, std::optional<QSslConfiguration> tls, QObject* parent)
    : QTcpServer(parent), limits_(limits), tls_(std::move(tls))
{
}

void WebListener::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QHostAddress peer = socket->peerAddress();
    // Beyond the caps a connection is closed before a byte is read: the
    // descriptors stay for the music and the database.
    if (open_ >= limits_.maxConnections || perAddress_.value(peer) >= limits_.maxPerAddress) {
        socket->abort();
        delete socket;
        return;
    }
    Watch(socket, peer);
    if (!tls_) {
        addPendingConnection(socket);
        return;
    }
    auto* secure = static_cast<QSslSocket*>(socket);
    secure->setSslConfiguration(*tls_);
    connect(secure, &QSslSocket::encrypted, this, [this, secure] {
        addPendingConnection(secure);
        emit newConnection();
    });
    connect(secure, &QSslSocket::sslErrors, secure, [secure] { secure->abort(); });
    secure->startServerEncryption();
}

void WebListener::Watch(QTcpSocket* socket, const QHostAddress& peer)
{
    ++open_;
    ++perAddress_[peer];
    connect(socket, &QObject::destroyed, this, [this, peer] {
        --open_;
        if (--perAddress_[peer] <= 0) perAddress_.remove(peer);
    });
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    auto* watch = new RequestWatch(socket, limits_);
    // Connected before the HTTP server's own reader: the bytes are looked at
    // (and, when over a limit, taken away) before it parses them.
    connect(socket, &QIODevice::readyRead, watch, [watch] { watch->Arrived(); });
    connect(socket, &QIODevice::bytesWritten, watch, [watch] { watch->Answered(); });
}
