// The web page under attack must never cost a bell. jiyind serves the page
// on loopback and rings N daily bells of a short sound on consecutive
// seconds with nobody at the page, then N more while (1) 1,100 connections
// that send nothing are held open (each one closed by the server is opened
// again a second later) and (2) 40 source addresses (127.0.0.2 to
// 127.0.0.41) send wrong sign-ins as fast as they are answered. From each
// begin second to its first non-silent sample out of a PulseAudio pipe
// sink, both groups side by side, with what the attackers got.
// Run: build/bin/bench_webflood [bells per group, default 200]
#include "AudioTestKit.h"
#include "BellRuns.h"
#include "WebBench.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// A connection that says nothing, opened again a second after it is closed.
class Idler {
public:
    Idler(quint16 port, const QHostAddress& from) : port_(port), from_(from)
    {
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { QTimer::singleShot(1000, [this] { Open(); }); });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
            if (socket_.state() == QAbstractSocket::UnconnectedState) QTimer::singleShot(1000, [this] { Open(); });
        });
        Open();
    }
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
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { QTimer::singleShot(0, [this] { Open(); }); });
        Open();
    }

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
        const qsizetype end = got_.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = got_.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        if (got_.size() < end + 4 + length) return;
        ++answers_[got_.mid(9, 3).toInt()];
        got_ = got_.mid(end + 4 + length);
        if (socket_.state() == QAbstractSocket::ConnectedState) Send();
    }
    quint16 port_;
    QHostAddress from_;
    std::map<int, int>& answers_;
    QTcpSocket socket_;
    QByteArray got_;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int bells = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    QTemporaryDir dir;
    PipeSinkServer sound(dir);
    if (!sound.Running()) return 1;
    PipeSinkListener& listener = *sound.listener;

    BenchDatabase db;
    const QString music = MakeMp3(db.dir, QStringLiteral("bell.mp3"), 0.3, PipeSinkServer::kRate, PipeSinkServer::kChannels, false);
    const quint16 port = ServeWebPage(db, QStringLiteral("bench-password"));

    const QDateTime firstQuiet = WholeSecond(QDateTime::currentDateTime().addSecs(20));
    const QDateTime firstFlooded = firstQuiet.addSecs(bells + 15);
    const std::vector<QDateTime> quiet = InsertDailyBells(db.store, firstQuiet, bells, music);
    const std::vector<QDateTime> flooded = InsertDailyBells(db.store, firstFlooded, bells, music, bells);
    if (quiet.front().date() != flooded.back().addSecs(10).date()) {
        std::fprintf(stderr, "the bells would run past midnight; run again later\n");
        return 1;
    }

    QProcess service;
    const QProcessEnvironment env = ServiceEnvironment(db, sound, QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    QByteArray said;
    if (!StartAndWaitFor(service, QStringLiteral(JIYIN_SERVICE), env, "网页管理已启动", said)) {
        std::fprintf(stderr, "jiyind did not serve: %s\n", said.constData());
        return 2;
    }
    std::printf("%d bells on consecutive seconds with the page idle, then %d under the flood; web on 127.0.0.1:%u\n", bells, bells,
                port);
    std::fflush(stdout);

    RunUntil(firstFlooded.addSecs(-8));
    std::vector<std::unique_ptr<Idler>> idlers;
    std::vector<std::unique_ptr<Guesser>> guessers;
    std::map<int, int> answers;
    for (int i = 0; i < 1100; ++i)
        idlers.push_back(std::make_unique<Idler>(port, QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(2 + i % 250))));
    for (int i = 0; i < 40; ++i) guessers.push_back(std::make_unique<Guesser>(port, QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i)), answers));
    int heldMost = 0;
    QTimer count;
    QObject::connect(&count, &QTimer::timeout, [&] {
        int held = 0;
        for (const auto& idler : idlers) held += idler->Connected();
        heldMost = std::max(heldMost, held);
    });
    count.start(1000);
    RunUntil(flooded.back().addSecs(3));
    count.stop();

    const auto onsets = listener.Onsets();
    const BellDelays quietDelays = DelaysOf(onsets, quiet), floodDelays = DelaysOf(onsets, flooded);
    PrintSpread("bells, page idle: begin second -> first non-silent sample:", quietDelays.ms, quietDelays.missing);
    PrintSpread("bells, flooded:   begin second -> first non-silent sample:", floodDelays.ms, floodDelays.missing);
    int opened = 0;
    for (const auto& idler : idlers) opened += idler->opened;
    std::printf("idle connections: 1,100 kept up by the client, at most %d connected at once on its side (the server keeps at most "
                "128, 16 an address, and closes the rest); %d connects in all\n",
                heldMost, opened);
    std::printf("wrong sign-ins answered:");
    for (const auto& [status, n] : answers) std::printf(" %d x %d", n, status);
    std::printf("\n");
    service.terminate();
    service.waitForFinished(15000);
    return quietDelays.missing == 0 && floodDelays.missing == 0 ? 0 : 3;
}
