// The web API of jiyind on loopback, with 10,000 plans and 1,000,000 run-log
// rows:
//  1. GET /api/status with 50 clients at once (each on its own keep-alive
//     connection, the next request sent as the last answer arrives): the
//     round trip of each request, min / median / p99 / max;
//  2. a bell's begin second to its first non-silent sample out of a
//     PulseAudio pipe sink, for N daily bells on consecutive seconds with no
//     load, then N more while 200 requests a second (status, today, log)
//     hit the API, side by side.
// Run: build/bin/bench_web [bells per run, default 200] [status requests, default 20000]
#include "AudioTestKit.h"
#include "BellRuns.h"
#include "WebBench.h"
#include "Words.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kRate = PipeSinkServer::kRate;
constexpr int kChannels = PipeSinkServer::kChannels;

QByteArray Get(const QByteArray& target, const QByteArray& token)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int bells = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int statusRequests = argc > 2 ? std::max(200, std::atoi(argv[2])) : 20000;

    QTemporaryDir dir;
    PipeSinkServer sound(dir);
    if (!sound.Running()) return 1;
    PipeSinkListener& listener = *sound.listener;

    BenchDatabase db;
    const QString music = MakeMp3(db.dir, QStringLiteral("bell.mp3"), 0.3, kRate, kChannels, false);
    FillRunLog(db.store, 1000000);
    FillIdlePlans(db.store, 10000 - 2 * bells, QDate::currentDate());
    const quint16 port = ServeWebPage(db, QStringLiteral("bench-password"));

    // Bells after the status run (a minute at most), the loaded ones after those.
    const QDateTime firstQuiet = WholeSecond(QDateTime::currentDateTime().addSecs(120));
    const QDateTime firstLoaded = firstQuiet.addSecs(bells + 10);
    const std::vector<QDateTime> quiet = InsertDailyBells(db.store, firstQuiet, bells, music);
    const std::vector<QDateTime> loaded = InsertDailyBells(db.store, firstLoaded, bells, music, bells);
    if (quiet.front().date() != loaded.back().date()) {
        std::fprintf(stderr, "the bells would run past midnight; run again later\n");
        return 1;
    }

    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JIYIN_DATA_DIR"), db.dir.path() + QStringLiteral("/Data"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + sound.server.Socket());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));
    service.setProcessEnvironment(env);
    service.start(QStringLiteral(JIYIN_SERVICE), {});
    QByteArray said;
    if (!WaitFor([&] {
            said += service.readAllStandardError();
            return said.contains("网页管理已启动");
        }, 60000)) {
        std::fprintf(stderr, "jiyind did not serve: %s\n", said.constData());
        return 2;
    }

    // Sign in once.
    QByteArray token;
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        const QByteArray body = R"({"password":"bench-password"})";
        socket.write("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray got;
        WaitFor([&] {
            got += socket.readAll();
            return got.contains("\"token\"") && got.endsWith('}');
        }, 10000);
        token = QJsonDocument::fromJson(got.mid(got.indexOf("\r\n\r\n") + 4)).object().value(QStringLiteral("token")).toString().toLatin1();
    }
    if (token.isEmpty()) return 2;
    std::printf("jiyind: 10,000 plans, 1,000,000 run-log rows, web API on 127.0.0.1:%u\n", port);

    // 1. Status with 50 clients at once.
    {
        std::vector<double> ms;
        int failed = 0, sent = 0;
        std::vector<std::unique_ptr<HttpClient>> clients;
        const QByteArray request = Get("/api/status", token);
        for (int i = 0; i < 50; ++i) {
            clients.push_back(std::make_unique<HttpClient>(port, [&, i](int status, const QByteArray&, double took) {
                ms.push_back(took);
                if (status != 200) ++failed;
                if (sent < statusRequests) {
                    ++sent;
                    clients[static_cast<std::size_t>(i)]->Send(request);
                }
            }));
        }
        for (auto& client : clients) {
            ++sent;
            client->Send(request);
        }
        WaitFor([&] { return static_cast<int>(ms.size()) >= statusRequests; }, 600000);
        PrintSpread("GET /api/status, 50 clients at once:", ms, failed, "failed");
    }

    // 2. Bells with no load, then under 200 requests a second.
    RunUntil(quiet.back().addSecs(3));
    std::vector<std::unique_ptr<HttpClient>> load;
    std::vector<double> loadMs;
    int loadFailed = 0, tick = 0;
    for (int i = 0; i < 20; ++i)
        load.push_back(std::make_unique<HttpClient>(port, [&](int status, const QByteArray&, double took) {
            loadMs.push_back(took);
            if (status != 200) ++loadFailed;
        }));
    const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const int n = tick++;
        const QByteArray request = n % 10 == 0 ? Get("/api/today", token)
                                   : n % 10 == 5 ? Get("/api/log?date=" + today, token)
                                                 : Get("/api/status", token);
        for (std::size_t k = 0; k < load.size(); ++k) {
            HttpClient& client = *load[(static_cast<std::size_t>(n) + k) % load.size()];
            if (client.Busy()) continue;
            client.Send(request);
            return;
        }
        ++loadFailed;  // every connection still busy: a request not sent
    });
    RunUntil(firstLoaded.addSecs(-5));
    QElapsedTimer loadTime;
    loadTime.start();
    pace.start(5);  // 200 a second
    RunUntil(loaded.back().addSecs(3));
    pace.stop();
    const double seconds = static_cast<double>(loadTime.elapsed()) / 1000.0;

    const auto onsets = listener.Onsets();
    const BellDelays quietDelays = DelaysOf(onsets, quiet), loadedDelays = DelaysOf(onsets, loaded);
    PrintSpread("bells, no load:                  begin second -> first non-silent sample:", quietDelays.ms, quietDelays.missing);
    PrintSpread("bells, 200 requests/s on the API: begin second -> first non-silent sample:", loadedDelays.ms, loadedDelays.missing);
    std::printf("load: %zu answers in %.0f s (%.0f/s), %d failed or not sent\n", loadMs.size(), seconds,
                static_cast<double>(loadMs.size()) / seconds, loadFailed);
    PrintSpread("load requests' round trip:", loadMs, loadFailed, "failed or not sent");
    service.terminate();
    service.waitForFinished(15000);
    return quietDelays.missing == 0 && loadedDelays.missing == 0 ? 0 : 3;
}
