// When a bell is heard, measured where it leaves the sound server, at an
// output that sleeps when idle: a PulseAudio pipe sink with
// module-suspend-on-idle (1 s), its output read from the pipe by a thread
// here that stamps every sample with the wall time it left. The real main
// window, clock and player run N daily bells, each after `silence` seconds
// in which nothing plays (the sink suspended); for each bell: from its begin
// second to its first non-silent sample, as min / median / p99 / max, once
// with pre-roll (Config.ini [Main] PreRollMs=1500) and once without (0).
// Run: build/bin/bench_preroll [bells, default 8] [silence s, default 60]
#include "AudioTestKit.h"
#include "BenchSupport.h"
#include "Clock.h"
#include "CommandRunner.h"
#include "IniHelper.h"
#include "Mpg123PulsePlayer.h"
#include "PulseConnection.h"
#include "PulseVolume.h"
#include "Engine.h"
#include "ufrmMain.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using WallClock = std::chrono::system_clock;

constexpr int kRate = 44100;
constexpr int kChannels = 2;

void RunFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(std::max<qint64>(0, ms)), &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures {
    std::vector<double> delays;  // ms, one per bell heard
    int missing = 0;
};

Figures RunBells(PipeSinkListener& listener, const QString& preRollMs, int bells, int silenceSeconds)
{
    SystemClock clock;
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    PulseVolume volume(pulse);
    BenchDatabase db;
    const QString music = MakeMp3(db.dir, QStringLiteral("bell.mp3"), 1.0, kRate, kChannels, false);
    IniHelper ini(db.dir.path());
    ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("PreRollMs"), preRollMs);
    const QDateTime start = QDateTime::currentDateTime();
    std::vector<QDateTime> seconds;
    for (int i = 0; i < bells; ++i) {
        const QDateTime at = start.addSecs(static_cast<qint64>(silenceSeconds) * (i + 1));
        const QDateTime second(at.date(), QTime(at.time().hour(), at.time().minute(), at.time().second()));
        seconds.push_back(second);
        db.store.ExecuteTransaction(
            kDatabasePath,
            {{QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                             "LimitBeginDate, LimitEndDate) values ('每天定时播放', '已启用', ?, '每天', ?, ?, ?, '不限制', '不限制')"),
              {QStringLiteral("bell %1").arg(i), second.toString(QStringLiteral("HH:mm:ss")),
               second.addSecs(10).toString(QStringLiteral("HH:mm:ss")), music}}});
    }
    ProcessCommandRunner commands;
    Engine engine(Services{clock, db.boxes, db.store, player, volume, ini, commands});
    TfrmMain window(engine);
    window.show();
    const std::size_t before = listener.Onsets().size();
    RunFor(QDateTime::currentDateTime().msecsTo(seconds.back()) + 4000);

    Figures figures;
    const auto onsets = listener.Onsets();
    for (const QDateTime& second : seconds) {
        const auto due = WallClock::time_point(std::chrono::milliseconds(second.toMSecsSinceEpoch()));
        std::optional<double> best;
        for (std::size_t i = before; i < onsets.size(); ++i) {
            const double ms = std::chrono::duration<double, std::milli>(onsets[i] - due).count();
            if (ms > -3000 && ms < 5000 && (!best || std::abs(ms) < std::abs(*best))) best = ms;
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
    std::printf("%s: begin second -> first non-silent sample: min %.1f ms, median %.1f ms, p99 %.1f ms, max %.1f ms "
                "(n=%zu, %d not heard)\n",
                what, d.empty() ? -1.0 : d.front(), at(0.5), at(0.99), d.empty() ? -1.0 : d.back(), d.size(), figures.missing);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int bells = argc > 1 ? std::atoi(argv[1]) : 8;
    const int silence = argc > 2 ? std::atoi(argv[2]) : 60;

    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("out.fifo"));
    PulseTestServer server({QStringLiteral("module-pipe-sink sink_name=bench_pipe file=%1 format=s16le rate=%2 channels=%3 use_system_clock_for_timing=yes")
                                .arg(fifo)
                                .arg(kRate)
                                .arg(kChannels),
                            QStringLiteral("module-suspend-on-idle timeout=1")},
                           false);
    if (!server.Running()) return 1;
    server.Pactl({QStringLiteral("set-default-sink"), QStringLiteral("bench_pipe")});
    PipeSinkListener listener(fifo, kRate, kChannels);
    std::printf("%d bells, each after %d s of silence; the sink suspends after 1 s idle\n", bells, silence);
    std::fflush(stdout);

    const Figures with = RunBells(listener, QStringLiteral("1500"), bells, silence);
    Print("with pre-roll 1500 ms", with);
    const Figures without = RunBells(listener, QStringLiteral("0"), bells, silence);
    Print("without pre-roll     ", without);
    std::printf("sink state at the end: %s\n",
                qPrintable(server.Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).trimmed()));
    return with.missing == 0 && without.missing == 0 ? 0 : 2;
}
