#pragma once

// The clients of a flood against the web page: connections that say nothing
// and wrong sign-ins as fast as they are answered.
#include "WebBench.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <map>

// A connection that says nothing, opened again a second after it is closed.
class Idler {
public:
    Idler(quint16 port, const QHostAddress& from) : port_(port), from_(from)
    {
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { QTimer::singleShot(1000, &socket_, [this] { Open(); }); });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
            if (socket_.state() == QAbstractSocket::UnconnectedState) QTimer::singleShot(1000, &socket_, [this] { Open(); });
        });
        Open();
    }
    // Quiet before it goes: a socket closing on its way out tells no one.
    ~Idler() { socket_.disconnect(); }
    bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    int opened = 0;

private:
    void Open()
    {
        if (socket_.state() != QAbstractSocket::UnconnectedState) return;
        ++opened;
        socket_.bind(from_);
        socket_.connectToHost(QHostAddress::LocalHost, port_);
    }
    quint16 port_;
    QHostAddress from_;
    QTcpSocket socket_;
};

// Wrong sign-ins from one address, the next sent as soon as one is answered
// (on a new connection when the server closed the last).
class Guesser {
public:
    Guesser(quint16 port, const QHostAddress& from, std::map<int, int>& answers) : port_(port), from_(from), answers_(answers)
    {
        QObject::connect(&socket_, &QTcpSocket::connected, [this] { Send(); });
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { Read(); });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { QTimer::singleShot(0, &socket_, [this] { Open(); }); });
        Open();
    }
    // Quiet before it goes: a socket closing on its way out tells no one.
    ~Guesser() { socket_.disconnect(); }

private:
    void Open()
    {
        if (socket_.state() != QAbstractSocket::UnconnectedState) return;
        got_.clear();
        socket_.bind(from_);
        socket_.connectToHost(QHostAddress::LocalHost, port_);
    }
    void Send()
    {
        const QByteArray body = R"({"password":"wrong guess"})";
        socket_.write("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    void Read()
    {
        got_ += socket_.readAll();
        const qsizetype whole = WholeAnswer(got_);
        if (whole < 0) return;
        ++answers_[got_.mid(9, 3).toInt()];
        got_ = got_.mid(whole);
        if (socket_.state() == QAbstractSocket::ConnectedState) Send();
    }
    quint16 port_;
    QHostAddress from_;
    std::map<int, int>& answers_;
    QTcpSocket socket_;
    QByteArray got_;
};
