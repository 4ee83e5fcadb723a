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
#include "BenchSupport.h"
#include "Words.h"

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

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kPlans = 10000;
constexpr int kLogRows = 1000000;

void RunUntil(const QDateTime& moment)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(moment))), &loop, &QEventLoop::quit);
    loop.exec();
}

QDateTime WholeSecond(const QDateTime& at)
{
    return {at.date(), QTime(at.time().hour(), at.time().minute(), at.time().second())};
}

// Starts `program` and waits until its standard error says `line`.
bool StartAndWaitFor(QProcess& process, const QString& program, const QProcessEnvironment& env, const QByteArray& line,
                     QByteArray& said)
{
    process.setProcessEnvironment(env);
    process.start(program, {});
    return WaitFor([&] {
        said += process.readAllStandardError();
        return said.contains(line);
    }, 120000);
}

struct Figures {
    std::vector<double> delays;  // ms, one per bell heard
    int missing = 0;
};

Figures Measure(const std::vector<std::chrono::system_clock::time_point>& onsets, const std::vector<QDateTime>& seconds)
{
    Figures figures;
    for (const QDateTime& second : seconds) {
        const auto due = std::chrono::system_clock::time_point(std::chrono::milliseconds(second.toMSecsSinceEpoch()));
        std::optional<double> best;
        for (const auto& onset : onsets) {
            const double ms = std::chrono::duration<double, std::milli>(onset - due).count();
            if (ms > -300 && ms < 900 && (!best || std::abs(ms) < std::abs(*best))) best = ms;
        }
        if (best)
            figures.delays.push_back(*best);
        else
            ++figures.missing;
    }
    return figures;
}

void Print(const char* what, Figures figures)
{
    auto& d = figures.delays;
    std::sort(d.begin(), d.end());
    const auto at = [&](double q) {
        return d.empty() ? -1.0 : d[std::min(d.size() - 1, static_cast<std::size_t>(q * static_cast<double>(d.size() - 1) + 0.5))];
    };
    std::printf("%s begin second -> first non-silent sample: min %.1f / median %.1f / p99 %.1f / max %.1f ms (n=%zu, %d not heard)\n",
                what, d.empty() ? -1.0 : d.front(), at(0.5), at(0.99), d.empty() ? -1.0 : d.back(), d.size(), figures.missing);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int bells = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("out.fifo"));
    PulseTestServer server({QStringLiteral("module-pipe-sink sink_name=bench_pipe file=%1 format=s16le rate=%2 channels=%3 "
                                           "use_system_clock_for_timing=yes")
                                .arg(fifo)
                                .arg(kRate)
                                .arg(kChannels)},
                           false);
    if (!server.Running()) return 1;
    server.Pactl({QStringLiteral("set-default-sink"), QStringLiteral("bench_pipe")});
    PipeSinkListener listener(fifo, kRate, kChannels);

    const QString socket = dir.filePath(QStringLiteral("bus"));
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                 QStringLiteral("--address=unix:path=") + socket});
    if (!daemon.waitForStarted(5000) || !WaitFor([&] { return QFile::exists(socket); }, 5000)) return 1;

    BenchDatabase db;
    const QString music = MakeMp3(db.dir, QStringLiteral("bell.mp3"), 0.3, kRate, kChannels, false);
    FillRunLog(db.store, kLogRows);
    FillIdlePlans(db.store, kPlans - 2 * bells, QDate::currentDate());
    // The first run's bells after jiyind's start, the second's after the
    // window's (it loads every list for view).
    const QDateTime firstAlone = WholeSecond(QDateTime::currentDateTime().addSecs(40));
    const QDateTime firstAttached = firstAlone.addSecs(bells + 60);
    std::vector<QDateTime> alone, attached;
    std::vector<SqlStatement> inserts;
    for (int i = 0; i < 2 * bells; ++i) {
        const QDateTime second = i < bells ? firstAlone.addSecs(i) : firstAttached.addSecs(i - bells);
        (i < bells ? alone : attached).push_back(second);
        inserts.push_back({QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                                          "LimitBeginDate, LimitEndDate) values (?, '已启用', ?, '每天', ?, ?, ?, '不限制', '不限制')"),
                           {Kind::Day, QStringLiteral("bell %1").arg(i), second.toString(QStringLiteral("HH:mm:ss")),
                            second.addSecs(30).toString(QStringLiteral("HH:mm:ss")), music}});
    }
    db.store.ExecuteTransaction(kDatabasePath, inserts);
    if (alone.back().date() != attached.back().date()) {
        std::fprintf(stderr, "the bells would run past midnight; run again later\n");
        return 1;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JIYIN_DATA_DIR"), db.dir.path() + QStringLiteral("/Data"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + server.Socket());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + socket);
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
    const Figures a = Measure(onsets, alone), b = Measure(onsets, attached);
    Print("jiyind alone:           ", a);
    Print("jiyind + window attached:", b);
    std::printf("sounds heard: %zu for %d bells (a window that rang too would double them)\n", onsets.size(), 2 * bells);
    window.terminate();
    window.waitForFinished(15000);
    service.terminate();
    service.waitForFinished(15000);
    daemon.terminate();
    daemon.waitForFinished(5000);
    return a.missing == 0 && b.missing == 0 && onsets.size() == static_cast<std::size_t>(2 * bells) ? 0 : 3;
}
