// The whole program core on a real clock, real player and a PulseAudio null
// sink (started here), offscreen. Measures:
//  1. from the start of a plan's begin second to its first audio frame
//     written to the sound server, for 24 daily plans on consecutive seconds;
//  2. the longest UI-thread event handler while those plans start and end;
//  3. the program's CPU while idle with 1,000 plans loaded, over 60 s.
// Run: build/bin/bench_scheduler [idle seconds, default 60]
#include "AudioTestKit.h"
#include "CpuTime.h"
#include "BenchSupport.h"
#include "Clock.h"
#include "CommandRunner.h"
#include "IniHelper.h"
#include "Mpg123PulsePlayer.h"
#include "PulseConnection.h"
#include "PulseVolume.h"
#include "ufrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// Times every event handler that runs at the outermost level.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ > 0) {
            const bool result = QApplication::notify(receiver, event);
            --depth_;
            return result;
        }
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        longestNs = std::max(longestNs, timer.nsecsElapsed());
        --depth_;
        return result;
    }
    qint64 longestNs = 0;

private:
    int depth_ = 0;
};

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void InsertDailyPlans(SqliteHelper& store, int count, const QTime& first, const QString& music)
{
    for (int i = 0; i < count; ++i) {
        const QTime begin = first.addSecs(i);
        store.ExecuteSql(QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, "
                                        "MusicUrl, LimitBeginDate, LimitEndDate) values "
                                        "('每天定时播放', '已启用', ?, '每天', ?, ?, ?, '不限制', '不限制')"),
                         kDatabasePath,
                         {QStringLiteral("bell %1").arg(i), begin.toString(QStringLiteral("HH:mm:ss")),
                          begin.addSecs(30).toString(QStringLiteral("HH:mm:ss")), music});
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;

    PulseTestServer server;
    if (!server.Running()) return 1;
    SystemClock clock;
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    PulseVolume volume(pulse);

    // 1 and 2: start delays and the longest handler.
    std::vector<double> delays;
    {
        BenchDatabase db;
        const QString music = MakeMp3(db.dir, QStringLiteral("bell.mp3"), 0.5, 44100, 2, true);
        const int plans = 24;
        InsertDailyPlans(db.store, plans, QTime::currentTime().addSecs(3), music);
        IniHelper ini(db.dir.path());
        ProcessCommandRunner commands;
        TfrmMain window(Services{clock, db.boxes, db.store, player, volume, ini, commands});
        window.show();
        app.longestNs = 0;

        std::optional<std::chrono::system_clock::time_point> last;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const auto written = player.LastFirstFrameTime();
            if (!written || written == last) return;
            last = written;
            const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(written->time_since_epoch()).count();
            delays.push_back(static_cast<double>(ms % 1000000) / 1000.0);  // into its second
        });
        poll.start(5);
        RunFor((plans + 5) * 1000);
        poll.stop();
        std::printf("plans started: %zu of %d\n", delays.size(), plans);
    }
    const qint64 longestHandlerNs = app.longestNs;

    // 3: idle CPU with 1,000 plans loaded.
    double idlePercent = 0;
    {
        BenchDatabase db;
        InsertDailyPlans(db.store, 1000, QTime::currentTime().addSecs(3600 * 2), QStringLiteral("/nowhere.mp3"));
        IniHelper ini(db.dir.path());
        ProcessCommandRunner commands;
        TfrmMain window(Services{clock, db.boxes, db.store, player, volume, ini, commands});
        window.show();
        RunFor(1000);
        const double before = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        RunFor(idleSeconds * 1000);
        idlePercent = 100.0 * (CpuSeconds() - before) / (static_cast<double>(wall.elapsed()) / 1000.0);
    }

    std::sort(delays.begin(), delays.end());
    const auto at = [&](double q) {
        if (delays.empty()) return -1.0;
        return delays[std::min(delays.size() - 1, static_cast<std::size_t>(q * static_cast<double>(delays.size() - 1) + 0.5))];
    };
    std::printf("begin second to first frame written: median %.1f ms, p99 %.1f ms, max %.1f ms (n=%zu)\n", at(0.5),
                at(0.99), delays.empty() ? -1.0 : delays.back(), delays.size());
    std::printf("longest UI-thread handler while plans start and end: %.1f ms\n", static_cast<double>(longestHandlerNs) / 1e6);
    std::printf("idle CPU with 1,000 plans loaded: %.2f %% of a core over %d s\n", idlePercent, idleSeconds);
    return 0;
}
