#pragma once

// What the benchmarks that time bells from outside the process share: daily
// bells on consecutive seconds, waiting for the clock, and each bell's delay
// from its begin second to the nearest sound heard on a pipe sink.
#include "AudioTestKit.h"
#include "BenchSupport.h"
#include "Words.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

// Runs the event loop until the wall clock reads `moment`.
inline void RunUntil(const QDateTime& moment)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(moment))), &loop, &QEventLoop::quit);
    loop.exec();
}

// A sound server whose default output is a pipe sink (44.1 kHz stereo,
// written in real time), read by a listener that stamps every onset with
// wall time.
struct PipeSinkServer {
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    explicit PipeSinkServer(const QTemporaryDir& dir)
        : fifo(dir.filePath(QStringLiteral("out.fifo"))),
          server({QStringLiteral("module-pipe-sink sink_name=bench_pipe file=%1 format=s16le rate=%2 channels=%3 "
                                 "use_system_clock_for_timing=yes")
                      .arg(fifo)
                      .arg(kRate)
                      .arg(kChannels)},
                 false)
    {
        if (!server.Running()) return;
        server.Pactl({QStringLiteral("set-default-sink"), QStringLiteral("bench_pipe")});
        listener = std::make_unique<PipeSinkListener>(fifo, kRate, kChannels);
    }
    bool Running() const { return listener != nullptr; }

    QString fifo;
    PulseTestServer server;
    std::unique_ptr<PipeSinkListener> listener;
};

// A private session bus in `dir`: its dbus-daemon, ended with the object.
struct PrivateBus {
    explicit PrivateBus(const QTemporaryDir& dir) : socket(dir.filePath(QStringLiteral("bus")))
    {
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--nopidfile"), QStringLiteral("--address=unix:path=") + socket});
        running = daemon.waitForStarted(5000) && WaitFor([&] { return QFile::exists(socket); }, 5000);
    }
    ~PrivateBus()
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    QString Address() const { return QStringLiteral("unix:path=") + socket; }

    QString socket;
    QProcess daemon;
    bool running = false;
};

// jiyind's environment: `db`'s Data folder, its sound into `sound`, the
// session bus at `busAddress` (an address with no bus behind it: none), no
// display.
inline QProcessEnvironment ServiceEnvironment(const BenchDatabase& db, const PipeSinkServer& sound, const QString& busAddress)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JIYIN_DATA_DIR"), db.dir.path() + QStringLiteral("/Data"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + sound.server.Socket());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));
    return env;
}

// Starts `program` and waits until its standard error says `line`.
inline bool StartAndWaitFor(QProcess& process, const QString& program, const QProcessEnvironment& env, const QByteArray& line,
                            QByteArray& said)
{
    process.setProcessEnvironment(env);
    process.start(program, {});
    return WaitFor([&] {
        said += process.readAllStandardError();
        return said.contains(line);
    }, 120000);
}

inline QDateTime WholeSecond(const QDateTime& at) { return {at.date(), QTime(at.time().hour(), at.time().minute(), at.time().second())}; }

// `count` daily plans "bell <firstNumber + i>" playing `music` from `first`
// on, one a second, in one transaction; their begin seconds.
inline std::vector<QDateTime> InsertDailyBells(SqliteHelper& store, const QDateTime& first, int count, const QString& music,
                                               int firstNumber = 0)
{
    std::vector<QDateTime> seconds;
    std::vector<SqlStatement> inserts;
    for (int i = 0; i < count; ++i) {
        const QDateTime second = first.addSecs(i);
        seconds.push_back(second);
        inserts.push_back({QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                                          "LimitBeginDate, LimitEndDate) values (?, '已启用', ?, '每天', ?, ?, ?, '不限制', '不限制')"),
                           {Kind::Day, QStringLiteral("bell %1").arg(firstNumber + i), second.toString(QStringLiteral("HH:mm:ss")),
                            second.addSecs(30).toString(QStringLiteral("HH:mm:ss")), music}});
    }
    store.ExecuteTransaction(kDatabasePath, inserts);
    return seconds;
}

struct BellDelays {
    std::vector<double> ms;  // one per bell heard
    int missing = 0;         // bells with no sound near their second
};

// Each bell's delay: from its begin second to the nearest onset within
// -300..+900 ms of it.
inline BellDelays DelaysOf(const std::vector<std::chrono::system_clock::time_point>& onsets, const std::vector<QDateTime>& seconds)
{
    BellDelays delays;
    for (const QDateTime& second : seconds) {
        const auto due = std::chrono::system_clock::time_point(std::chrono::milliseconds(second.toMSecsSinceEpoch()));
        std::optional<double> best;
        for (const auto& onset : onsets) {
            const double ms = std::chrono::duration<double, std::milli>(onset - due).count();
            if (ms > -300 && ms < 900 && (!best || std::abs(ms) < std::abs(*best))) best = ms;
        }
        if (best)
            delays.ms.push_back(*best);
        else
            ++delays.missing;
    }
    return delays;
}

// "<what> min / median / p99 / max ms (n, failed)".
inline void PrintSpread(const char* what, std::vector<double> v, int failed, const char* failedWord = "not heard")
{
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        return v.empty() ? -1.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
    };
    std::printf("%s min %.2f / median %.2f / p99 %.2f / max %.2f ms (n=%zu, %d %s)\n", what, v.empty() ? -1.0 : v.front(), at(0.5),
                at(0.99), v.empty() ? -1.0 : v.back(), v.size(), failed, failedWord);
    std::fflush(stdout);
}
