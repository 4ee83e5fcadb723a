// Bells close behind each other, heard where the sound leaves the sound
// server: jiyind rings N daily bells of a 1-s sound 2 s apart, then N more
// 10 s apart, in one run, into a PulseAudio pipe sink read by a thread here
// that stamps every sample with the wall time it left. For each group: from
// each begin second to its first non-silent sample, as min / median / p99 /
// max, and how many were later than 20 ms. The database holds what a school's
// does after years: 1,000,000 log rows and 10,000 plans in all. The end of a sound frees its
// output the moment its stream drains, so the two groups should not differ.
// Run: build/bin/bench_backtoback [bells per group, default 200]
#include "AudioTestKit.h"
#include "BellRuns.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <cstdio>
#include <vector>

namespace {

// `count` daily plans "<prefix> i" of `music` from `first` on, `spacing`
// seconds apart; their begin seconds.
std::vector<QDateTime> InsertSpacedBells(SqliteHelper& store, const QDateTime& first, int count, int spacing, const QString& music,
                                         const QString& prefix)
{
    std::vector<QDateTime> seconds;
    std::vector<SqlStatement> inserts;
    for (int i = 0; i < count; ++i) {
        const QDateTime second = first.addSecs(static_cast<qint64>(i) * spacing);
        seconds.push_back(second);
        inserts.push_back({QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                                          "LimitBeginDate, LimitEndDate) values (?, '已启用', ?, '每天', ?, ?, ?, '不限制', '不限制')"),
                           {Kind::Day, QStringLiteral("%1 %2").arg(prefix).arg(i), second.toString(QStringLiteral("HH:mm:ss")),
                            second.addSecs(spacing).toString(QStringLiteral("HH:mm:ss")), music}});
    }
    store.ExecuteTransaction(kDatabasePath, inserts);
    return seconds;
}

int Late(const std::vector<double>& delays)
{
    int late = 0;
    for (const double ms : delays) late += ms > 20.0;
    return late;
}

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
    const QString music = MakeMp3(db.dir, QStringLiteral("bell.mp3"), 1.0, PipeSinkServer::kRate, PipeSinkServer::kChannels, false);
    FillRunLog(db.store, 1000000);
    FillIdlePlans(db.store, std::max(0, 10000 - 2 * bells), QDate::currentDate());
    const QDateTime first = WholeSecond(QDateTime::currentDateTime().addSecs(45));
    const std::vector<QDateTime> close = InsertSpacedBells(db.store, first, bells, 2, music, QStringLiteral("close"));
    const std::vector<QDateTime> apart =
        InsertSpacedBells(db.store, close.back().addSecs(10), bells, 10, music, QStringLiteral("apart"));
    if (apart.back().addSecs(60).date() != first.date()) {
        std::fprintf(stderr, "the bells would run past midnight; run again later\n");
        return 1;
    }

    const QProcessEnvironment env = ServiceEnvironment(db, sound, bus.Address());
    QProcess service;
    QByteArray said;
    if (!StartAndWaitFor(service, QStringLiteral(JIYIN_SERVICE), env, "jiyind 已启动", said)) {
        std::fprintf(stderr, "jiyind did not start: %s\n", said.constData());
        return 2;
    }
    std::printf("%d bells of a 1-s sound 2 s apart, then %d 10 s apart, one run of jiyind; 1,000,000 log rows, 10,000 plans\n", bells, bells);
    std::fflush(stdout);
    RunUntil(apart.back().addSecs(3));
    const BellDelays closeDelays = DelaysOf(listener.Onsets(), close);
    const BellDelays apartDelays = DelaysOf(listener.Onsets(), apart);
    PrintSpread("2 s apart:  begin second -> first non-silent sample:", closeDelays.ms, closeDelays.missing);
    PrintSpread("10 s apart: begin second -> first non-silent sample:", apartDelays.ms, apartDelays.missing);
    std::printf("later than 20 ms: %d of the close bells, %d of the apart ones\n", Late(closeDelays.ms), Late(apartDelays.ms));
    service.terminate();
    service.waitForFinished(15000);
    return closeDelays.missing == 0 && apartDelays.missing == 0 ? 0 : 3;
}
