#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <functional>
#include <optional>

class QTcpSocket;

// The limits the page's connections live under, so that no client (idle,
// slow, flooding or oversized) can take the descriptors, memory or time the
// bells need.
struct WebLimits {
    int maxConnections = 128;     // at once, all addresses together
    int maxPerAddress = 16;       // at once, from one address
    int requestTimeoutMs = 10000; // a whole request (and a TLS handshake) must arrive within
    int idleTimeoutMs = 30000;    // a kept-alive connection with nothing to say is closed
    qint64 maxBody = 64 * 1024;   // a request body, by its Content-Length or as it arrives
    // The largest body of a request for that path, when it differs by path.
    std::function<qint64(const QString& path)> bodyLimit;
    qint64 maxHead = 16 * 1024;   // the request line and headers
};

// The page's listening socket, in front of the HTTP server: every accepted
// connection is counted (beyond the caps it is closed at once, before a byte
// is read), timed (a request that takes too long to arrive, or a connection
// idle too long, is closed) and measured (a body over the limit is refused
// with 413 by its Content-Length, or cut off as it arrives). With a TLS
// configuration it speaks TLS only; a connection is handed on once its
// handshake is done.
class WebListener : public QTcpServer {
    Q_OBJECT
public:
    explicit WebListener(const WebLimits& limits, std::optional<QSslConfiguration> tls = std::nullopt,
                         QObject* parent = nullptr);

    int OpenConnections() const { return open_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void Watch(QTcpSocket* socket, const QHostAddress& peer);
    // Whether the bytes buffered on `socket` (a request's head, maybe part of
    // its body) stay within the limits; false after refusing them.
    bool WithinLimits(QTcpSocket* socket);

    WebLimits limits_;
    std::optional<QSslConfiguration> tls_;
    int open_ = 0;
    QHash<QHostAddress, int> perAddress_;
};
