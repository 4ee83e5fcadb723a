// Does a window attached to the service make its bells later? jiyind on a
// file with 10,000 plans and 1,000,000 run-log rows, on a private session
// bus, rings N daily bells on consecutive seconds alone, then N more with
// the real window program (offscreen) attached: it asks the status every
// second, reloads its log on each run and follows every change signal.
// Each bell is measured where it leaves the sound server: a PulseAudio pipe
// sink read by a thread here that stamps every sample with the wall time it
// left; from the bell's begin second to its first non-silent sample, as
// min / median / p99 / max, side by side.
// Run: build/bin/bench_attached [bells per run, default 200]
#include "AudioTestKit.h"
#include "BellRuns.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kRate = PipeSinkServer::kRate;
constexpr int kChannels = PipeSinkServer::kChannels;
constexpr int kPlans = 10000;
constexpr int kLogRows = 1000000;

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int bells = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    QTemporaryDir dir;
    PipeSinkServer sound(dir);
    if (!sound.Running()) return 1;
    PipeSinkListener& listener = *sound.listener;

    PrivateBus bus(dir);
    if (!bus.running) return 1;

    BenchDatabase db;
    const QString music = MakeMp3(db.dir, QStringLiteral("bell.mp3"), 0.3, kRate, kChannels, false);
    FillRunLog(db.store, kLogRows);
    FillIdlePlans(db.store, kPlans - 2 * bells, QDate::currentDate());
    // The first run's bells after jiyind's start, the second's after the
    // window's (it loads every list for view).
    const QDateTime firstAlone = WholeSecond(QDateTime::currentDateTime().addSecs(40));
    const QDateTime firstAttached = firstAlone.addSecs(bells + 60);
    const std::vector<QDateTime> alone = InsertDailyBells(db.store, firstAlone, bells, music);
    const std::vector<QDateTime> attached = InsertDailyBells(db.store, firstAttached, bells, music, bells);
    if (alone.back().date() != attached.back().date()) {
        std::fprintf(stderr, "the bells would run past midnight; run again later\n");
        return 1;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JIYIN_DATA_DIR"), db.dir.path() + QStringLiteral("/Data"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + sound.server.Socket());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));

    QProcess service;
    QByteArray serviceSaid;
    if (!StartAndWaitFor(service, QStringLiteral(JIYIN_SERVICE), env, "已在会话总线上提供服务", serviceSaid)) {
        std::fprintf(stderr, "jiyind did not publish: %s\n", serviceSaid.constData());
        return 2;
    }
    std::printf("%d plans (%d rung per run), %d run-log rows; daily bells on consecutive seconds\n", kPlans, bells, kLogRows);
    RunUntil(alone.back().addSecs(3));

    QProcess window;
    QByteArray windowSaid;
    QProcessEnvironment windowEnv = env;
    windowEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!StartAndWaitFor(window, QStringLiteral(JIYIN_PROGRAM), windowEnv, "已连接后台服务", windowSaid)) {
        std::fprintf(stderr, "the window did not attach: %s\n", windowSaid.constData());
        return 2;
    }
    if (QDateTime::currentDateTime().secsTo(firstAttached) < 5) {
        std::fprintf(stderr, "the window attached too late for the second run\n");
        return 2;
    }
    RunUntil(attached.back().addSecs(3));

    const auto onsets = listener.Onsets();
    const BellDelays a = DelaysOf(onsets, alone), b = DelaysOf(onsets, attached);
    PrintSpread("jiyind alone:             begin second -> first non-silent sample:", a.ms, a.missing);
    PrintSpread("jiyind + window attached: begin second -> first non-silent sample:", b.ms, b.missing);
    std::printf("sounds heard: %zu for %d bells (a window that rang too would double them)\n", onsets.size(), 2 * bells);
    window.terminate();
    window.waitForFinished(15000);
    service.terminate();
    service.waitForFinished(15000);
    return a.missing == 0 && b.missing == 0 && onsets.size() == static_cast<std::size_t>(2 * bells) ? 0 : 3;
}
