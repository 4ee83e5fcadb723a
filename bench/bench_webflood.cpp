// The web page under attack must never cost a bell. jiyind serves the page
// on loopback and rings N daily bells of a short sound on consecutive
// seconds with nobody at the page, then N more while (1) 1,100 connections
// that send nothing are held open (each one closed by the server is opened
// again a second later) and (2) 40 source addresses (127.0.0.2 to
// 127.0.0.41) send wrong sign-ins as fast as they are answered. From each
// begin second to its first non-silent sample out of a PulseAudio pipe
// sink, both groups side by side, with what the attackers got. The database
// holds 1,000,000 log rows and 10,000 plans in all.
// Run: build/bin/bench_webflood [bells per group, default 200]
#include "AudioTestKit.h"
#include "BellRuns.h"
#include "WebBench.h"
#include "WebFlood.h"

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
    FillRunLog(db.store, 1000000);
    FillIdlePlans(db.store, std::max(0, 10000 - 2 * bells), QDate::currentDate());

    const QDateTime firstQuiet = WholeSecond(QDateTime::currentDateTime().addSecs(45));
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
    std::printf("%d bells on consecutive seconds with the page idle, then %d under the flood; web on 127.0.0.1:%u; 1,000,000 log rows, "
                "10,000 plans\n",
                bells, bells, port);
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
