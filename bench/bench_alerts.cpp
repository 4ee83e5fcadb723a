// Are bells as on time with everything that watches over them enabled?
// jiyind on a file with 10,000 plans and 1,000,000 run-log rows rings N
// daily bells on consecutive seconds with none of it, then its settings
// are read again with all of it on, and it rings N more:
//  - the amplifier's on command hangs (killed at its 2-s timeout), its off
//    command runs after every bell;
//  - alerts by mail (a local aiosmtpd, STARTTLS) and to a webhook nobody
//    answers (tried again every minute); every 20th bell's music is missing,
//    so bells turn bad and recover all through the run, each change mailed;
//    the daily summary falls in the middle of the run;
//  - Wake-on-LAN packets to a listener on 127.0.0.1, and the wake.times
//    file worked out again after every change;
//  - the clock asked of timedated (absent here: each ask waits out its timeout).
// Each bell is measured where it leaves the sound server (a pipe sink), from
// its begin second to its first non-silent sample: min / median / p99 / max.
// Run: build/bin/bench_alerts [bells per run, default 200]
#include "AudioTestKit.h"
#include "BellRuns.h"
#include "EngineBus.h"
#include "IniHelper.h"
#include "SmtpSink.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QUdpSocket>
#include <cstdio>

namespace {

constexpr int kPlans = 10000;
constexpr int kLogRows = 1000000;
constexpr int kFailEvery = 20;

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int bells = argc > 1 ? std::max(kFailEvery, std::atoi(argv[1])) : 200;

    QTemporaryDir dir;
    PipeSinkServer sound(dir);
    if (!sound.Running()) return 1;
    PrivateBus bus(dir);
    if (!bus.running) return 1;
    SmtpSink smtp;
    if (!smtp.Running()) return 1;
    QUdpSocket wakeListener;
    wakeListener.bind(QHostAddress::LocalHost, 0);

    BenchDatabase db;
    const QString music = MakeMp3(db.dir, QStringLiteral("bell.mp3"), 0.3, PipeSinkServer::kRate, PipeSinkServer::kChannels, false);
    FillRunLog(db.store, kLogRows);
    FillIdlePlans(db.store, kPlans - 2 * bells, QDate::currentDate());
    const QDateTime firstPlain = WholeSecond(QDateTime::currentDateTime().addSecs(40));
    const QDateTime firstWatched = firstPlain.addSecs(bells + 30);
    const std::vector<QDateTime> plain = InsertDailyBells(db.store, firstPlain, bells, music);
    const std::vector<QDateTime> watchedAll = InsertDailyBells(db.store, firstWatched, bells, music, bells);
    if (plain.front().date() != watchedAll.back().date()) {
        std::fprintf(stderr, "the bells would run past midnight; run again later\n");
        return 1;
    }
    // Every 20th bell of the second run has no music: it fails, the next one recovers.
    std::vector<QDateTime> watched;
    std::vector<SqlStatement> breaks;
    for (int i = 0; i < bells; ++i) {
        if (i % kFailEvery == kFailEvery / 2)
            breaks.push_back({QStringLiteral("update tb_Plan set MusicUrl = '/nonexistent/bell.mp3' where PlanName = ?"),
                              {QStringLiteral("bell %1").arg(bells + i)}});
        else
            watched.push_back(watchedAll[static_cast<std::size_t>(i)]);
    }
    db.store.ExecuteTransaction(kDatabasePath, breaks);

    const QProcessEnvironment env = ServiceEnvironment(db, sound, bus.Address());
    QProcess service;
    QByteArray said;
    if (!StartAndWaitFor(service, QStringLiteral(JIYIN_SERVICE), env, "已在会话总线上提供服务", said)) {
        std::fprintf(stderr, "jiyind did not publish: %s\n", said.constData());
        return 2;
    }
    std::printf("%d plans (%d rung per run), %d run-log rows; daily bells on consecutive seconds\n", kPlans, bells, kLogRows);
    RunUntil(plain.back().addSecs(3));

    IniHelper ini{db.dir.path()};
    const auto set = [&](const char* section, const char* key, const QString& value) {
        ini.IniWriteString(QLatin1String(section), QLatin1String(key), value);
    };
    set("AmplifierOn", "默认", QStringLiteral("/bin/sleep 60"));
    set("AmplifierOff", "默认", QStringLiteral("/bin/true"));
    set("Amplifier", "SecondsBefore", QStringLiteral("2"));
    set("Amplifier", "OffAfterSeconds", QStringLiteral("0"));
    set("Amplifier", "TimeoutSeconds", QStringLiteral("2"));
    set("Alert", "MailTo", QStringLiteral("office@school.cn"));
    set("Alert", "SmtpUrl", smtp.Url());
    set("Alert", "CaFile", smtp.CaFile());
    set("Alert", "Webhook", QStringLiteral("http://127.0.0.1:9/hook"));
    set("Alert", "SummaryTime", firstWatched.addSecs(bells / 2).time().toString(QStringLiteral("HH:mm:ss")));
    set("Wake", "Macs", QStringLiteral("AA:BB:CC:DD:EE:01"));
    set("Wake", "Address", QStringLiteral("127.0.0.1"));
    set("Wake", "Port", QString::number(wakeListener.localPort()));
    QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("bench"));
    const QDBusMessage reload = connection.call(QDBusMessage::createMethodCall(EngineBus::ServiceName(db.dir.path() + QStringLiteral("/Data")),
                                                                               EngineBus::kPath, EngineBus::kInterface,
                                                                               QStringLiteral("ReloadSettings")));
    if (reload.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "ReloadSettings: %s\n", qPrintable(reload.errorMessage()));
        return 2;
    }
    RunUntil(watchedAll.back().addSecs(5));

    const auto onsets = sound.listener->Onsets();
    const BellDelays a = DelaysOf(onsets, plain), b = DelaysOf(onsets, watched);
    PrintSpread("nothing enabled:   begin second -> first non-silent sample:", a.ms, a.missing);
    PrintSpread("all of it enabled: begin second -> first non-silent sample:", b.ms, b.missing);
    const int failing = bells - static_cast<int>(watched.size());
    std::printf("mails received: %lld (%d bells failed on purpose: each failure and each recovery, plus the daily summary)\n",
                static_cast<long long>(smtp.Mails().size()), failing);
    std::printf("wake.times written: %s\n", QFile::exists(db.dir.path() + QStringLiteral("/Data/wake.times")) ? "yes" : "no");
    service.terminate();
    service.waitForFinished(15000);
    return a.missing == 0 && b.missing == 0 ? 0 : 3;
}
