// The engine alone (no window) on a real clock, real player and a PulseAudio
// null sink (started here), over a realistic database: 10,000 plans and a
// run log of 1,000,000 rows. Measures, as seen from outside:
//  1. the engine started (lists loaded, first check): wall time and resident
//     memory;
//  2. "显示全部" of the run log: wall time;
//  3. for N bells on consecutive seconds (default 200), daily plans or, with
//     `once`, one-off plans, from the start of each bell's begin second to
//     its first audio frame written to the sound server: the full delay (a
//     bell 1.2 s late counts 1,200 ms), as min / median / p99 / max; a bell
//     that never starts is a failure;
//  4. the longest event handler on the engine's thread while those bells
//     start and end (every bell's end writes its log row and shows it; a
//     one-off plan also has its status written);
//  5. the plan-index rebuild after a list reload: the reload, and the next
//     plan check (which rebuilds the index of begin times) against a check
//     without a rebuild;
//  6. the engine's CPU while idle with all of that loaded.
// Run: build/bin/bench_scheduler [bells, default 200] [idle seconds, default 60] [daily|once]
// On a slow disk: LD_PRELOAD=build/bench/libjiyin_slow_fsync.so JIYIN_FSYNC_MS=150 build/bin/bench_scheduler 200 60 once
#include "AudioTestKit.h"
#include "BenchSupport.h"
#include "Clock.h"
#include "ColumnLayouts.h"
#include "CommandRunner.h"
#include "CpuTime.h"
#include "IniHelper.h"
#include "Mpg123PulsePlayer.h"
#include "PulseConnection.h"
#include "PulseReadinessProbe.h"
#include "PulseVolume.h"
#include "RunLog.h"
#include "TimedApplication.h"
#include "Words.h"
#include "RowTableModel.h"
#include "Engine.h"
#include "PlanTrigger.h"
#include "RunRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    TimedCoreApplication app(argc, argv);
    const int bells = argc > 1 ? std::atoi(argv[1]) : 200;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const bool once = argc > 3 && std::string(argv[3]) == "once";
    constexpr int kPlans = 10000;
    constexpr int kLogRows = 1000000;

    PulseTestServer server;
    if (!server.Running()) return 1;
    SystemClock clock;
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    PulseVolume volume(pulse);

    BenchDatabase db;
    const QString music = MakeMp3(db.dir, QStringLiteral("bell.mp3"), 0.3, 44100, 2, true);
    FillRunLog(db.store, kLogRows);
    FillIdlePlans(db.store, kPlans - bells, QDate::currentDate());
    // The bells in one transaction, timed from after the fills (a slow disk
    // makes each commit cost what its fsyncs cost).
    const QDateTime firstBell = QDateTime::currentDateTime().addSecs(15);
    const QDateTime firstSecond(firstBell.date(), QTime(firstBell.time().hour(), firstBell.time().minute(), firstBell.time().second()));
    std::map<QString, QDateTime> dueAt;
    std::vector<SqlStatement> inserts;
    for (int i = 0; i < bells; ++i) {
        const QDateTime second = firstSecond.addSecs(i);
        const QString name = QStringLiteral("bell %1").arg(i);
        dueAt[name] = second;
        inserts.push_back({QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, "
                                          "MusicUrl, LimitBeginDate, LimitEndDate) values "
                                          "(?, '已启用', ?, ?, ?, ?, ?, '不限制', '不限制')"),
                           {once ? Kind::Once : Kind::Day, name,
                            once ? second.date().toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("每天"),
                            second.toString(QStringLiteral("HH:mm:ss")), second.addSecs(30).toString(QStringLiteral("HH:mm:ss")),
                            music}});
    }
    db.store.ExecuteTransaction(kDatabasePath, inserts);
    IniHelper ini(db.dir.path());
    ProcessCommandRunner commands;

    // 1. The engine started.
    QElapsedTimer shown;
    shown.start();
    // The readiness check with the real probe (files decoded, the server
    // asked on its worker thread); no notifications, no sleep lock.
    PulseReadinessProbe readiness;
    Engine engine(Services{clock, db.boxes, db.store, player, volume, ini, commands, &readiness});
    engine.Start();
    const qint64 showMs = shown.elapsed();
    engine.WaitForStartWork();
    const int listed = engine.OnceTable().RowCount() + engine.DayTable().RowCount() + engine.WeekTable().RowCount() +
                       engine.MonthTable().RowCount();
    const double residentMb = ResidentMb();

    // 2. "显示全部" and back.
    QElapsedTimer all;
    all.start();
    engine.Log().LoadRunLog(false);
    QCoreApplication::processEvents();
    const qint64 showAllMs = all.elapsed();
    engine.Log().LoadRunLog(true);

    // 3 and 4. The bells.
    std::map<QString, double> delays;
    std::optional<std::chrono::system_clock::time_point> last;
    QTimer poll;
    poll.setObjectName(QStringLiteral("benchPollFirstFrame"));  // the measurement itself
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto written = player.LastFirstFrameTime();
        if (!written || written == last) return;
        last = written;
        const QString name = engine.PlayingQueue().GetCell(PlanColumn::PlanName, 0);
        const auto due = dueAt.find(name);
        if (due == dueAt.end() || delays.count(name)) return;
        const qint64 frameMs = std::chrono::duration_cast<std::chrono::milliseconds>(written->time_since_epoch()).count();
        delays[name] = static_cast<double>(frameMs - due->second.toMSecsSinceEpoch());
    });
    poll.start(2);
    RunFor(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(firstSecond)) - 500);
    app.longestNs = 0;
    app.longestByHandler.clear();
    RunFor((bells + 5) * 1000);
    const qint64 longestHandlerNs = app.longestNs;
    const QString longestWhat = app.longestWhat;
    const auto byHandler = app.longestByHandler;
    poll.stop();

    // 5. The plan-index rebuild after a list reload.
    std::vector<double> reloadMs, rebuildMs, plainMs;
    engine.Recorder().Flush();  // the runs' writes are done with: the reloads read alone
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer step;
        step.start();
        engine.ReloadKind(Kind::Day);
        reloadMs.push_back(static_cast<double>(step.nsecsElapsed()) / 1e6);
        step.restart();
        engine.Trigger().Tick();
        rebuildMs.push_back(static_cast<double>(step.nsecsElapsed()) / 1e6);
        step.restart();
        engine.Trigger().Tick();
        plainMs.push_back(static_cast<double>(step.nsecsElapsed()) / 1e6);
    }
    for (auto* v : {&reloadMs, &rebuildMs, &plainMs}) std::sort(v->begin(), v->end());

    // 6. Idle with everything loaded.
    RunFor(2000);
    const double before = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    RunFor(idleSeconds * 1000);
    const double idlePercent = 100.0 * (CpuSeconds() - before) / (static_cast<double>(wall.elapsed()) / 1000.0);

    std::vector<double> sorted;
    for (const auto& [name, delay] : delays) sorted.push_back(delay);
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) {
        if (sorted.empty()) return -1.0;
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5))];
    };
    std::printf("database: %d plans (%d listed), %d run-log rows\n", kPlans, listed, kLogRows);
    std::printf("bells: %s plans\n", once ? "one-off" : "daily");
    std::printf("engine started (lists loaded, first check): %lld ms, resident memory %.0f MB\n", static_cast<long long>(showMs),
                residentMb);
    std::printf("显示全部 (first page of the run log): %lld ms\n", static_cast<long long>(showAllMs));
    std::printf("bells started: %zu of %d (%d never started)\n", sorted.size(), bells, bells - static_cast<int>(sorted.size()));
    std::printf("begin second to first frame written: min %.1f ms, median %.1f ms, p99 %.1f ms, max %.1f ms (n=%zu)\n",
                sorted.empty() ? -1.0 : sorted.front(), at(0.5), at(0.99), sorted.empty() ? -1.0 : sorted.back(),
                sorted.size());
    std::printf("longest handler on the engine's thread while the bells start and end: %.1f ms (%s)\n",
                static_cast<double>(longestHandlerNs) / 1e6, qPrintable(longestWhat));
    std::printf("  longest by handler (tmrMusicPlayTime ends a plan and starts the next, tmrRecordRuns writes its "
                "log row and shows it, tmrCheckPlan queues and starts plans):\n");
    for (const auto& [what, ns] : byHandler) {
        if (ns >= 1000000) std::printf("    %-32s %6.1f ms\n", qPrintable(what), static_cast<double>(ns) / 1e6);
    }
    std::printf("after a reload of the daily list (%d rows), 20 times: reload min %.1f / median %.1f / max %.1f ms; "
                "next check with the index rebuilt min %.2f / median %.2f / max %.2f ms; a check without a rebuild "
                "median %.3f ms\n",
                engine.DayTable().RowCount(), reloadMs.front(), reloadMs[10], reloadMs.back(), rebuildMs.front(),
                rebuildMs[10], rebuildMs.back(), plainMs[10]);
    std::printf("idle CPU with everything loaded: %.2f %% of a core over %d s\n", idlePercent, idleSeconds);
    return sorted.size() == static_cast<std::size_t>(bells) ? 0 : 2;
}
