// Two outputs ringing at once, measured where the sound leaves the server:
// two PulseAudio pipe sinks (the default one and "zone_b"), their output read
// here with the wall time of every sample. The real main window, clock and
// players run N pairs of daily plans, each pair on the two outputs in the
// same second; for every plan: from its begin second to its first non-silent
// sample on its own sink, as min / median / p99 / max. Run twice: without
// and with a 2 s fade on every plan, with the longest UI-thread handler of
// each run (the fade is worked out on the sound server's thread).
// Run: build/bin/bench_zones [pairs, default 20]
#include "AudioTestKit.h"
#include "BenchSupport.h"
#include "Clock.h"
#include "CommandRunner.h"
#include "IniHelper.h"
#include "Mpg123PulsePlayer.h"
#include "PulseConnection.h"
#include "PulseVolume.h"
#include "TimedApplication.h"
#include "Engine.h"
#include "ufrmMain.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <optional>

namespace {

// Sample rate shared by both pipe sinks, their listeners and the generated bell, so sample counts
// on each sink map to wall time with the same factor.
constexpr int kRate = 44100;

// Spins a nested event loop so the window, its timers and the players keep working while the bench
// waits; a negative wait is clamped to 0, so a moment already past returns on the next pass of the
// loop.
void RunFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(std::max<qint64>(0, ms)), &loop, &QEventLoop::quit);
    loop.exec();
}

// Results of one run over both sinks: one delay in ms per heard plan, plus a count of plans with
// no onset near their second.
struct Figures {
    std::vector<double> delays;
    int missing = 0;
    double longestHandlerMs = 0;
    QString longestWhat;
};

// Picks the onset closest to the plan's begin second inside the open window of -800..800 ms; a
// negative result means sound before the second. Onsets at +12 and +950 ms give 12; only +950
// gives nothing and the plan counts as missing. Pairs are 4 s apart, so a neighbouring plan's
// onset on the same sink falls outside this window.
std::optional<double> Nearest(const std::vector<std::chrono::system_clock::time_point>& onsets, const QDateTime& second)
{
    const auto due = std::chrono::system_clock::time_point(std::chrono::milliseconds(second.toMSecsSinceEpoch()));
    std::optional<double> best;
    for (const auto& onset : onsets) {
        const double ms = std::chrono::duration<double, std::milli>(onset - due).count();
        if (ms > -800 && ms < 800 && (!best || std::abs(ms) < std::abs(*best))) best = ms;
    }
    return best;
}

// Each call builds its own clock, Pulse connection, players, database and window, so the two runs
// differ only in the fade written into every plan.
Figures RunPairs(TimedApplication& app, PipeSinkListener& a, PipeSinkListener& b, int pairs, int fadeSeconds)
{
    SystemClock clock;
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    PulseVolume volume(pulse);
    BenchDatabase db;
    // The bell lasts 2.5 s and each plan ends 3 s after it begins, so one plan's sound is over
    // before the next pair starts 4 s later.
    const QString music = MakeMp3(db.dir, QStringLiteral("bell.mp3"), 2.5, kRate, 2, false);
    IniHelper ini(db.dir.path());
    // Five seconds of lead time for building the engine and showing the window before the first
    // plan is due.
    const QDateTime start = QDateTime::currentDateTime().addSecs(5);
    std::vector<QDateTime> seconds;
    for (int i = 0; i < pairs; ++i) {
        const QDateTime at = start.addSecs(4 * i);
        // Milliseconds are dropped so the second matches the HH:mm:ss stored as BeginTime:
        // 10:00:05.734 becomes 10:00:05, and delays are measured from that whole second.
        const QDateTime second(at.date(), QTime(at.time().hour(), at.time().minute(), at.time().second()));
        seconds.push_back(second);
        // The empty output is the default sink (set to zone_a in main) and "zone_b" is the second
        // sink, so each pair rings both sinks in the same second. Within each transaction,
        // last_insert_rowid() ties the output row to the plan row just inserted, so the two
        // statements must stay in this order.
        for (const char* zone : {"", "zone_b"}) {
            db.store.ExecuteTransaction(
                kDatabasePath,
                {{QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                                 "LimitBeginDate, LimitEndDate) values ('每天定时播放', '已启用', ?, '每天', ?, ?, ?, '不限制', '不限制')"),
                  {QStringLiteral("%1 %2").arg(QLatin1String(zone)).arg(i), second.toString(QStringLiteral("HH:mm:ss")),
                   second.addSecs(3).toString(QStringLiteral("HH:mm:ss")), music}},
                 {QStringLiteral("insert into tb_PlanOutput (PlanID, Output, Channel, FadeOutSeconds, Chime) "
                                 "values (last_insert_rowid(), ?, '双声道', ?, '')"),
                  {QLatin1String(zone), QString::number(fadeSeconds)}}});
        }
    }
    ProcessCommandRunner commands;
    // The last service is a factory for more players on the same Pulse connection.
    Engine engine(Services{clock, db.boxes, db.store, player, volume, ini, commands, nullptr, nullptr, nullptr,
                             [&pulse] { return std::unique_ptr<MusicPlayer>(std::make_unique<Mpg123PulsePlayer>(pulse)); }});
    TfrmMain window(engine);
    window.show();
    // Waits until 2.5 s before the first begin and then resets the longest-handler record, so
    // start-up work on the window is not counted as a ringing handler.
    RunFor(QDateTime::currentDateTime().msecsTo(seconds.front()) - 2500);
    app.longestNs = 0;
    // Runs until 3.5 s after the last begin, covering the last plan's 3 s.
    RunFor(QDateTime::currentDateTime().msecsTo(seconds.back()) + 3500);

    Figures figures;
    figures.longestHandlerMs = static_cast<double>(app.longestNs) / 1e6;
    figures.longestWhat = app.longestWhat;
    // Every plan second is looked up on both sinks, so each run yields 2 × pairs results, split
    // between delays and missing.
    for (PipeSinkListener* sink : {&a, &b}) {
        const auto onsets = sink->Onsets();
        for (const QDateTime& second : seconds) {
            if (const auto delay = Nearest(onsets, second))
                figures.delays.push_back(*delay);
            else
                ++figures.missing;
        }
    }
    return figures;
}

// Takes the figures by value so the sort leaves the caller's copy alone. A quantile is the nearest
// rank at index q·(n−1)+0.5, truncated and clamped: with n=40 the median is index 20 and p99 is
// 39.11 → 39, the maximum. An empty list prints -1 throughout.
void Print(const char* what, Figures f)
{
    std::sort(f.delays.begin(), f.delays.end());
    const auto at = [&](double q) {
        return f.delays.empty() ? -1.0
                                : f.delays[std::min(f.delays.size() - 1, static_cast<std::size_t>(q * static_cast<double>(f.delays.size() - 1) + 0.5))];
    };
    std::printf("%s: begin second -> first non-silent sample on each output: min %.1f ms, median %.1f ms, p99 %.1f ms, "
                "max %.1f ms (n=%zu, %d not heard); longest UI-thread handler %.1f ms (%s)\n",
                what, f.delays.empty() ? -1.0 : f.delays.front(), at(0.5), at(0.99), f.delays.empty() ? -1.0 : f.delays.back(),
                f.delays.size(), f.missing, f.longestHandlerMs, qPrintable(f.longestWhat));
    // Flushed so each run's line shows at once even when stdout is a pipe.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    // Without a display the window still shows through the offscreen platform; a platform already
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 20;
    QTemporaryDir dir;
    // Each sink writes raw 16-bit little-endian stereo into its FIFO, paced by the system clock.
    const QString pipe = QStringLiteral("module-pipe-sink sink_name=%1 file=%2 format=s16le rate=%3 channels=2 "
                                        "use_system_clock_for_timing=yes");
    const QString fifoA = dir.filePath(QStringLiteral("a.fifo")), fifoB = dir.filePath(QStringLiteral("b.fifo"));
    PulseTestServer server({pipe.arg(QStringLiteral("zone_a"), fifoA).arg(kRate), pipe.arg(QStringLiteral("zone_b"), fifoB).arg(kRate)},
                           false);
    if (!server.Running()) return 1;
    // Makes zone_a the default, so plans whose output is empty play on sink a.
    server.Pactl({QStringLiteral("set-default-sink"), QStringLiteral("zone_a")});
    PipeSinkListener a(fifoA, kRate, 2), b(fifoB, kRate, 2);
    std::printf("%d pairs of plans, each pair on two outputs in the same second\n", pairs);
    const Figures plain = RunPairs(app, a, b, pairs, 0);
    Print("no fade  ", plain);
    const Figures faded = RunPairs(app, a, b, pairs, 2);
    Print("2 s fade ", faded);
    // Exit 2 when any plan went unheard in either run, 1 when the sound server did not start.
    return plain.missing == 0 && faded.missing == 0 ? 0 : 2;
}
