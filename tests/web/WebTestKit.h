/*
 * Sends raw HTTP to the server over a local socket and holds the fixture that wires a real Engine
 * to fakes. Send writes the bytes once connected and runs the event loop until the answer is whole
 * or the server closes. It then splits the status line, headers and body into an Answer. Request
 * frames a request. In WebTest, SetUp enables the web settings, and Serve must run before Call,
 * Login, Bearer or BearerOf, because server is null until then.
 */
#pragma once

// The web page's server over a real engine (fakes of the clock, player and
// volume only), spoken to over a real socket with raw HTTP, so nothing a
// client library would tidy (paths, methods, bodies) is tidied.
#include "AudioTestKit.h"
#include "Engine.h"
#include "FailureNotices.h"
#include "FakeCommandRunner.h"
#include "FakeMusicPlayer.h"
#include "FakeSpeechSynth.h"
#include "Fixtures.h"
#include "IniHelper.h"
#include "ManualClock.h"
#include "PlanTrigger.h"
#include "PlayingQueue.h"
#include "RunRecorder.h"
#include "TestDatabase.h"
#include "WebAccounts.h"
#include "WebPassword.h"
#include "WebServer.h"
#include "WebListener.h"
#include "WebSettings.h"
#include "Words.h"
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace webkit {


// The one password that Serve hashes and that the sign-in helpers use by default.
inline const QString kPassword = QStringLiteral("铃声-2026");

struct Answer {
    int status = 0;
    // A header sent twice keeps only its last value, because insert replaces.
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    QJsonDocument Json() const { return QJsonDocument::fromJson(body); }
    // This is empty when the body is not a JSON object or has no "error" string.
    QString Error() const { return Json().object().value(QStringLiteral("error")).toString(); }
};

// One request as raw bytes; the connection closes after the answer.
inline Answer Send(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray got;
    bool connected = false;
    // The request is written only on connect, and the flag tells a connection the server closed
    // apart from one never made.
    QObject::connect(&socket, &QTcpSocket::connected, [&] { connected = true; socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    // The server runs on this thread's event loop: wait by running it.
    const auto complete = [&] {
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QByteArray head = got.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        // Without a Content-Length, the answer is whole only once the server has closed the
        // connection.
        if (at < 0) return socket.state() == QAbstractSocket::UnconnectedState;
        // 15 is the length of "content-length:"; for the last header no line end is found, and the
        // negative length takes the rest, so "content-length: 42" gives 42.
        const qsizetype length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        return got.size() >= end + 4 + length;
    };
    // A connection that is never made waits the full 10 s and then yields status 0.
    WaitFor([&] { return complete() || (connected && socket.state() == QAbstractSocket::UnconnectedState); }, 10000);
    Answer answer;
    const qsizetype end = got.indexOf("\r\n\r\n");
    if (end < 0) return answer;
    const QList<QByteArray> lines = got.left(end).split('\n');
    // The status is the second field of the status line: "HTTP/1.1 200 OK" gives 200; each
    // trailing '\r' is removed by trimmed.
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A line without a name before its colon is skipped.
        if (colon > 0) answer.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // The body is every byte after the head, including any past the declared length.
    answer.body = got.mid(end + 4);
    return answer;
}

inline QByteArray Request(const QByteArray& method, const QByteArray& target, const QByteArray& headers = {},
                   const QByteArray& body = {})
{
    // Connection: close is added so that Send can end on the close; each line in headers must end
    // in \r\n.
    QByteArray r = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers;
    // A POST always states its length, even 0, so that the server does not wait for a body.
    if (!body.isEmpty() || method == "POST")
        r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

class WebTest : public ::testing::Test {
protected:
    // The members are built in declaration order: ini reads db's folder, speech reads
    // speechFolder, and engine takes all those before it, so reordering them breaks construction.
    TestDatabase db;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(7, 59, 0))};
    FakeMusicPlayer player;
    FakeVolume volume;
    IniHelper ini{db.ProgramDir()};
    FakeCommandRunner commands;
    QTemporaryDir speechFolder;
    FakeSpeechSynth speech{speechFolder.path()};
    Engine engine{Services{clock, db.boxes, db.store, player, volume, ini, commands, nullptr, nullptr, nullptr, {}, {}, &speech}};
    // These are the lines the server reports through its callback, in order.
    QStringList told;
    std::unique_ptr<WebServer> server;

    void SetUp() override
    {
        // Rendered speech lasts as long as its text; with the clock held, a
        // broadcast plays until it is stopped.
        player.lengthOf = [this](const QString& path) { return speech.LengthOf(path); };
        ini.IniWriteString(WebSettings::kSection, QStringLiteral("Enabled"), QStringLiteral("1"));
        ini.IniWriteString(WebSettings::kSection, QStringLiteral("Port"), QStringLiteral("0"));  // any free port
    }
    void Serve(bool withPassword = true)
    {
        // The hash is written before Start and Apply, so the first Apply already finds a password.
        if (withPassword) WebSettings::WritePasswordHash(ini, WebPassword::Hash(kPassword));
        engine.Start();
        server = std::make_unique<WebServer>(engine, ini, db.ProgramDir() + QStringLiteral("/Data"),
                                             [this](const QString& line) { told << line; });
        server->Apply();
    }
    Answer Call(const QByteArray& method, const QByteArray& target, const QByteArray& headers = {}, const QByteArray& body = {})
    {
        return Send(server->Port(), Request(method, target, headers, body));
    }
    Answer Login(const QString& password, const QByteArray& extraHeaders = {})
    {
        return Call("POST", "/api/login", extraHeaders,
                    QJsonDocument(QJsonObject{{QStringLiteral("password"), password}}).toJson(QJsonDocument::Compact));
    }
    // An account beside admin, in the settings file.
    void AddAccount(const QString& name, const QString& role, const QString& password = kPassword)
    {
        // A failed write returns from this helper only; the test goes on.
        ASSERT_TRUE(WebAccounts::Write(ini, {name, role, WebPassword::Hash(password)}));
    }
    Answer LoginAs(const QString& user, const QString& password = kPassword)
    {
        return Call("POST", "/api/login", {},
                    QJsonDocument(QJsonObject{{QStringLiteral("user"), user}, {QStringLiteral("password"), password}})
                        .toJson(QJsonDocument::Compact));
    }
    QByteArray BearerOf(const QString& user, const QString& password = kPassword)
    {
        const Answer in = LoginAs(user, password);
        // A failed sign-in only records a failure, so the header carries an empty token and later
        // calls get 401.
        EXPECT_EQ(in.status, 200) << in.body.toStdString();
        return "Authorization: Bearer " + in.Json().object().value(QStringLiteral("token")).toString().toLatin1() + "\r\n";
    }
    // A JSON body of an object.
    static QByteArray Body(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
    QByteArray Bearer()
    {
        // This signs in without a user field, unlike BearerOf, which names the account.
        const Answer in = Login(kPassword);
        EXPECT_EQ(in.status, 200) << in.body.toStdString();
        return "Authorization: Bearer " + in.Json().object().value(QStringLiteral("token")).toString().toLatin1() + "\r\n";
    }
};

}  // namespace webkit

using namespace webkit;
