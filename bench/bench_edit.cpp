// A change through the engine, timed from outside: jiyind on a file with
// 10,000 plans and 1,000,000 run-log rows, on a private session bus, and a
// client there as the attached window is (SavePlan, asynchronous).
// 1. The client moves one daily plan between two begin times, so that each
//    save changes the next bell: from the call to the engine's
//    NextBellChanged signal, and to its answer; the next-bell line is then
//    checked to name the new time.
// 2. N daily bells on consecutive seconds ring alone, then N more while the
//    client saves a plan every second: each from its begin second to its
//    first non-silent sample on a PulseAudio pipe sink, side by side.
// All as min / median / p99 / max.
// Run: build/bin/bench_edit [saves, default 200] [bells per run, default 200]
#include "AudioTestKit.h"
#include "BellRuns.h"
#include "EditJson.h"
#include "EngineBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kPlans = 10000;
constexpr int kLogRows = 1000000;

// Counts the engine's NextBellChanged signals and when the last came.
class NextBellWatch : public QObject {
    Q_OBJECT
public:
    QElapsedTimer clock;
    qint64 lastNs = 0;
    int seen = 0;
public slots:
    void Changed()
    {
        lastNs = clock.nsecsElapsed();
        ++seen;
    }
};

PlanValues Moved(const QTime& begin)
{
    PlanValues v;
    v.planName = QStringLiteral("移动的铃");
    v.playDate = QStringLiteral("每天");
    v.beginTime = begin.toString(QStringLiteral("HH:mm:ss"));
    v.endTime = begin.addSecs(30).toString(QStringLiteral("HH:mm:ss"));
    v.musicUrl = QStringLiteral("/home/school/音乐/bell.mp3");
    v.limitBeginDate = kNoLimit;
    v.limitEndDate = kNoLimit;
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int saves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int bells = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;

    QTemporaryDir dir;
    PipeSinkServer sound(dir);
    if (!sound.Running()) return 1;
    PrivateBus bus(dir);
    if (!bus.running) return 1;

    BenchDatabase db;
    const QString music = MakeMp3(db.dir, QStringLiteral("bell.mp3"), 0.3, PipeSinkServer::kRate, PipeSinkServer::kChannels, false);
    FillRunLog(db.store, kLogRows);
    FillIdlePlans(db.store, kPlans - 2 * bells - 1, QDate::currentDate());
    const QDateTime firstAlone = WholeSecond(QDateTime::currentDateTime().addSecs(120 + saves / 5));
    const QDateTime firstSaving = firstAlone.addSecs(bells + 20);
    const std::vector<QDateTime> alone = InsertDailyBells(db.store, firstAlone, bells, music);
    const std::vector<QDateTime> saving = InsertDailyBells(db.store, firstSaving, bells, music, bells);
    // The plan the client moves: first stored after every bell; then moved
    // between two seconds before them, so that it is the next bell.
    const QTime parked = firstSaving.addSecs(bells + 3600).time();
    if (saving.back().date() != QDate::currentDate() || parked < firstSaving.time()) {
        std::fprintf(stderr, "the bells would run past midnight; run again later\n");
        return 1;
    }
    db.store.ExecuteTransaction(kDatabasePath, {{QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, "
                                                                "EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values "
                                                                "('每天定时播放', '已启用', '移动的铃', '每天', ?, ?, ?, '不限制', '不限制')"),
                                                 {parked.toString(QStringLiteral("HH:mm:ss")), parked.addSecs(30).toString(QStringLiteral("HH:mm:ss")),
                                                  music}}});
    const QString movedId = QString::number(db.store.QueryTable(QStringLiteral("select max(ID) from tb_Plan"), kDatabasePath).FieldAsString(0).toLongLong());

    QProcess service;
    QByteArray said;
    if (!StartAndWaitFor(service, QStringLiteral(JIYIN_SERVICE), ServiceEnvironment(db, sound, bus.Address()), "已在会话总线上提供服务",
                         said)) {
        std::fprintf(stderr, "jiyind did not publish: %s\n", said.constData());
        return 2;
    }
    QDBusConnection client = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("bench-client"));
    const QString name = EngineBus::ServiceName(db.dir.path() + QStringLiteral("/Data"));
    QDBusInterface engine(name, EngineBus::kPath, EngineBus::kInterface, client);
    engine.setTimeout(10000);
    NextBellWatch watch;
    client.connect(name, EngineBus::kPath, EngineBus::kInterface, QStringLiteral("NextBellChanged"), &watch, SLOT(Changed()));
    std::printf("%d plans, %d run-log rows; a client on a private session bus\n", kPlans, kLogRows);

    // 1. Save → next bell changed.
    const QTime early = QTime::currentTime().addSecs(30 + saves / 10), late = early.addSecs(10);
    if (QDateTime(QDate::currentDate(), late).secsTo(firstAlone) < 10) {
        std::fprintf(stderr, "jiyind took too long to start for the bells; run again\n");
        return 2;
    }
    std::vector<double> toSignal, toAnswer;
    int failed = 0;
    for (int i = 0; i < saves; ++i) {
        const QTime begin = i % 2 == 0 ? early : late;
        const int before = watch.seen;
        watch.clock.start();
        QDBusPendingCallWatcher call(engine.asyncCall(QStringLiteral("SavePlan"), Kind::Day, movedId,
                                                      EditJson::Text(EditJson::OfValues(Moved(begin)))));
        bool answered = false;
        qint64 answerNs = 0;
        QObject::connect(&call, &QDBusPendingCallWatcher::finished, [&] {
            answered = true;
            answerNs = watch.clock.nsecsElapsed();
        });
        const bool both = WaitFor([&] { return answered && watch.seen > before; }, 10000);
        const QDBusPendingReply<QString> reply = call;
        const bool done = both && reply.isValid() && EditJson::ResultOf(EditJson::ObjectOf(reply.value())).done;
        const QString line = QJsonDocument::fromJson(QDBusReply<QString>(engine.call(QStringLiteral("Status"))).value().toUtf8())
                                 .object().value(QStringLiteral("nextBellLine")).toString();
        if (!done || !line.contains(begin.toString(QStringLiteral("HH:mm:ss")))) {
            if (failed++ == 0)
                std::fprintf(stderr, "save %d: %s; next bell: %s\n", i,
                             both ? qPrintable(reply.isValid() ? reply.value() : reply.error().message()) : "no answer or no signal",
                             qPrintable(line));
            continue;
        }
        toSignal.push_back(static_cast<double>(watch.lastNs) / 1e6);
        toAnswer.push_back(static_cast<double>(answerNs) / 1e6);
    }
    PrintSpread("SavePlan -> NextBellChanged:", toSignal, failed, "failed");
    PrintSpread("SavePlan -> its answer:     ", toAnswer, failed, "failed");

    // 2. Bells alone, then while the client saves every second.
    if (QDateTime::currentDateTime().secsTo(firstAlone) < 3) {
        std::fprintf(stderr, "the saves took too long for the bells; run again with fewer\n");
        return 2;
    }
    RunUntil(alone.back().addSecs(3));
    int savedWhileRinging = 0;
    QTimer everySecond;
    everySecond.setInterval(1000);
    QObject::connect(&everySecond, &QTimer::timeout, [&] {
        const QTime begin = savedWhileRinging % 2 == 0 ? early : late;
        auto* call = new QDBusPendingCallWatcher(engine.asyncCall(QStringLiteral("SavePlan"), Kind::Day, movedId,
                                                                  EditJson::Text(EditJson::OfValues(Moved(begin)))));
        QObject::connect(call, &QDBusPendingCallWatcher::finished, call, &QObject::deleteLater);
        ++savedWhileRinging;
    });
    RunUntil(firstSaving.addSecs(-5));
    everySecond.start();
    RunUntil(saving.back().addSecs(3));
    everySecond.stop();

    const auto onsets = sound.listener->Onsets();
    const BellDelays a = DelaysOf(onsets, alone), b = DelaysOf(onsets, saving);
    PrintSpread("bells alone:                   begin second -> first non-silent sample:", a.ms, a.missing);
    PrintSpread("bells while a client saves/s:  begin second -> first non-silent sample:", b.ms, b.missing);
    std::printf("saves while ringing: %d\n", savedWhileRinging);
    service.terminate();
    service.waitForFinished(15000);
    return failed == 0 && a.missing == 0 && b.missing == 0 ? 0 : 3;
}

#include "bench_edit.moc"
