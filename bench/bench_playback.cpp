// The real player: open (with exact length) of a 5-minute MP3, the delay
// from Play to the first frame written to the sound server, and the CPU used
// while idle. Starts its own PulseAudio with a null sink.
// Run: build/bin/bench_playback
#include "AudioTestKit.h"
#include "CpuTime.h"
#include "Mpg123PulsePlayer.h"
#include "PulseConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

struct Fixture {
    PulseTestServer server;
    QTemporaryDir dir;
    QString fiveMinutes = MakeMp3(dir, QStringLiteral("five-minutes.mp3"), 300, 44100, 2, true);
    PulseConnection pulse;
    Mpg123PulsePlayer player{pulse};
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_Open5MinuteMp3WithLength(benchmark::State& state)
{
    Fixture& f = Shared();
    f.player.SetFileName(f.fiveMinutes);
    for (auto _ : state) {
        f.player.Open();
        benchmark::DoNotOptimize(f.player.Length());
    }
    if (f.player.Length() != 300000) state.SkipWithError("wrong length");
    f.player.Close();
}

// Manual time: Play to the first decoded frame written to the stream.
void BM_PlayToFirstFrameWritten(benchmark::State& state)
{
    Fixture& f = Shared();
    f.player.SetFileName(f.fiveMinutes);
    for (auto _ : state) {
        f.player.Open();
        f.player.Play();
        WaitFor([&] { return f.player.LastStartDelay().has_value(); }, 2000);
        const auto delay = f.player.LastStartDelay();
        if (!delay) {
            state.SkipWithError("no frame written");
            break;
        }
        state.SetIterationTime(static_cast<double>(delay->count()) / 1e6);
        f.player.Close();
    }
}

// CPU of this process, as a share of one core, over 10 s with the player
// idle after a play and close. Reported as the counter "cpu_percent".
void BM_IdleCpu(benchmark::State& state)
{
    Fixture& f = Shared();
    f.player.SetFileName(f.fiveMinutes);
    f.player.Open();
    f.player.Play();
    WaitFor([] { return false; }, 300);
    f.player.Close();
    for (auto _ : state) {
        const double before = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // The event loop runs, as in the program: whatever the player left
        // behind (timers, queued signals, the sound server's events) counts.
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - before) / (static_cast<double>(wall.elapsed()) / 1000.0);
    }
}

}  // namespace

BENCHMARK(BM_Open5MinuteMp3WithLength)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlayToFirstFrameWritten)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
