// Spoken plans and the emergency broadcast, heard where the sound leaves the
// sound server. jiyind runs on a file with 10,000 plans and 1,000,000
// run-log rows, on a private session bus, its sound into a PulseAudio pipe
// sink read by a thread here that stamps every sample with the wall time it
// left.
//  1. N spoken daily bells, one every 3 s, each with a text of its own
//     ("第N号铃声", rendered by jiyind ahead of its second): from each begin
//     second to its first non-silent sample.
//  2. N emergencies sent with `jiyinctl emergency --text …` (a new text each
//     time, so each is rendered on the way), each ended with `jiyinctl
//     stop`: from the start of the command to the first non-silent sample.
// Both as min / median / p99 / max.
// Run: build/bin/bench_announce [samples per part, default 200]
#include "AudioTestKit.h"
#include "BellRuns.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = PipeSinkServer::kRate;
constexpr int kChannels = PipeSinkServer::kChannels;
constexpr int kPlans = 10000;
constexpr int kLogRows = 1000000;
constexpr int kBellSpacingSeconds = 3;

using WallClock = std::chrono::system_clock;

// `count` spoken daily plans from `first` on, `kBellSpacingSeconds` apart;
// their begin seconds.
std::vector<QDateTime> InsertSpokenBells(SqliteHelper& store, const QDateTime& first, int count)
{
    std::vector<QDateTime> seconds;
    std::vector<SqlStatement> inserts;
    for (int i = 0; i < count; ++i) {
        const QDateTime second = first.addSecs(static_cast<qint64>(i) * kBellSpacingSeconds);
        seconds.push_back(second);
        inserts.push_back({QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                                          "LimitBeginDate, LimitEndDate) values (?, '已启用', ?, '每天', ?, ?, '播报文字', '不限制', '不限制')"),
                           {Kind::Day, QStringLiteral("spoken %1").arg(i), second.toString(QStringLiteral("HH:mm:ss")),
                            second.addSecs(kBellSpacingSeconds - 1).toString(QStringLiteral("HH:mm:ss"))}});
        inserts.push_back({QStringLiteral("insert into tb_PlanSpeech (PlanID, Text, Repeat) values (last_insert_rowid(), ?, 1)"),
                           {QStringLiteral("第%1号铃声").arg(i + 1)}});
    }
    store.ExecuteTransaction(kDatabasePath, inserts);
    return seconds;
}

// Runs jiyinctl with `arguments`; its exit code, its error text in `err`.
int Ctl(const QStringList& arguments, const QProcessEnvironment& env, QString& err)
{
    QProcess ctl;
    ctl.setProcessEnvironment(env);
    ctl.start(QStringLiteral(JIYIN_CTL), arguments);
    if (!ctl.waitForFinished(15000)) {
        ctl.kill();
        ctl.waitForFinished(5000);
        err = QStringLiteral("(did not end)");
        return -1;
    }
    err = QString::fromUtf8(ctl.readAllStandardError());
    return ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    QTemporaryDir dir;
    PipeSinkServer sound(dir);
    if (!sound.Running()) return 1;
    PipeSinkListener& listener = *sound.listener;

    PrivateBus bus(dir);
    if (!bus.running) return 1;

    BenchDatabase db;
    FillRunLog(db.store, kLogRows);
    FillIdlePlans(db.store, kPlans - samples, QDate::currentDate());
    const QDateTime first = WholeSecond(QDateTime::currentDateTime().addSecs(40));
    const std::vector<QDateTime> spoken = InsertSpokenBells(db.store, first, samples);
    if (spoken.back().addSecs(600).date() != first.date()) {
        std::fprintf(stderr, "the bells would run past midnight; run again later\n");
        return 1;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JIYIN_DATA_DIR"), db.dir.path() + QStringLiteral("/Data"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + sound.server.Socket());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));  // no speech rendered before
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));

    QProcess service;
    QByteArray serviceSaid;
    if (!StartAndWaitFor(service, QStringLiteral(JIYIN_SERVICE), env, "已在会话总线上提供服务", serviceSaid)) {
        std::fprintf(stderr, "jiyind did not publish: %s\n", serviceSaid.constData());
        return 2;
    }
    std::printf("%d plans (%d spoken), %d run-log rows\n", kPlans, samples, kLogRows);
    RunUntil(spoken.back().addSecs(kBellSpacingSeconds + 1));
    const BellDelays bells = DelaysOf(listener.Onsets(), spoken);
    PrintSpread("spoken bell: begin second -> first non-silent sample:", bells.ms, bells.missing);

    // Emergencies: each after a quiet second, ended before the next.
    std::vector<double> emergencies;
    int unheard = 0, refused = 0;
    for (int i = 0; i < samples; ++i) {
        RunUntil(QDateTime::currentDateTime().addMSecs(1000));
        const std::size_t before = listener.Onsets().size();
        const auto sent = WallClock::now();
        QString err;
        if (Ctl({QStringLiteral("emergency"), QStringLiteral("--text"), QStringLiteral("紧急广播演练第%1次").arg(i + 1)}, env, err) != 0) {
            ++refused;
            std::fprintf(stderr, "emergency refused: %s\n", qPrintable(err));
            continue;
        }
        const bool heard = WaitFor([&] { return listener.Onsets().size() > before; }, 3000);
        if (heard)
            emergencies.push_back(std::chrono::duration<double, std::milli>(listener.Onsets()[before] - sent).count());
        else
            ++unheard;
        Ctl({QStringLiteral("stop")}, env, err);
    }
    PrintSpread("emergency: jiyinctl emergency started -> first non-silent sample:", emergencies, unheard + refused);

    service.terminate();
    service.waitForFinished(15000);
    return bells.missing == 0 && unheard == 0 && refused == 0 ? 0 : 3;
}
