// The office on the web page, timed from outside: jiyind on a file with
// 10,000 plans and 1,000,000 run-log rows, on a private session bus, its
// page on loopback.
// 1. A plan saved through the API (PUT, on the version the last answer
//    gave) moves one daily plan between two begin times, so that each save
//    changes the next bell: from the request to the engine's NextBellChanged
//    signal, and to the answer; the next-bell line is then checked.
// 2. N daily bells on consecutive seconds ring alone, then N more while the
//    page is loaded with 20 sign-ins a second (each on a connection of its
//    own, from 10 loopback addresses) and 200 API requests a second (12
//    kept-alive connections), a tenth of them edits (a plan's
//    启用/禁用): each bell from its begin second to its first non-silent
//    sample on a PulseAudio pipe sink, side by side, and the sign-ins'
//    answers by status.
// All as min / median / p99 / max.
// Run: build/bin/bench_office [saves, default 200] [bells per run, default 200]
#include "AudioTestKit.h"
#include "BellRuns.h"
#include "EngineBus.h"
#include "WebBench.h"
#include "Words.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>

namespace {

constexpr int kPlans = 10000;
constexpr int kLogRows = 1000000;
const QByteArray kPassword = "bench-password";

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

QByteArray Request(const QByteArray& method, const QByteArray& target, const QByteArray& token, const QByteArray& body = {})
{
    QByteArray r = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty()) r += "Authorization: Bearer " + token + "\r\n";
    if (!body.isEmpty() || method != "GET") r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

QByteArray SignIn() { return Request("POST", "/api/login", {}, R"({"user":"admin","password":")" + kPassword + "\"}"); }

// One request on a fresh connection, waited for: status and body.
std::pair<int, QByteArray> Call(quint16 port, const QByteArray& request)
{
    std::pair<int, QByteArray> got{0, {}};
    bool done = false;
    HttpClient client(port, [&](int status, const QByteArray& body, double) {
        got = {status, body};
        done = true;
    });
    client.Send(request);
    WaitFor([&] { return done; }, 30000);
    return got;
}

QByteArray MovedPlan(const QTime& begin, const QString& music)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("PlanName"), QStringLiteral("移动的铃")},
                                     {QStringLiteral("BeginTime"), begin.toString(QStringLiteral("HH:mm:ss"))},
                                     {QStringLiteral("EndTime"), begin.addSecs(30).toString(QStringLiteral("HH:mm:ss"))},
                                     {QStringLiteral("MusicUrl"), music}})
        .toJson(QJsonDocument::Compact);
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
    FillIdlePlans(db.store, kPlans - 2 * bells - 2, QDate::currentDate());
    const QDateTime firstAlone = WholeSecond(QDateTime::currentDateTime().addSecs(150 + saves / 4));
    const QDateTime firstLoaded = firstAlone.addSecs(bells + 20);
    const std::vector<QDateTime> alone = InsertDailyBells(db.store, firstAlone, bells, music);
    const std::vector<QDateTime> loaded = InsertDailyBells(db.store, firstLoaded, bells, music, bells);
    // The plan the page moves (parked after every bell, then moved between
    // two seconds before them), and the one the load enables and disables.
    const QTime parked = firstLoaded.addSecs(bells + 3600).time();
    if (loaded.back().date() != QDate::currentDate() || parked < firstLoaded.time()) {
        std::fprintf(stderr, "the bells would run past midnight; run again later\n");
        return 1;
    }
    for (const char* name : {"移动的铃", "开关的铃"})
        db.store.ExecuteTransaction(kDatabasePath,
                                    {{QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                                                     "LimitBeginDate, LimitEndDate) values ('每天定时播放', '已启用', ?, '每天', ?, ?, ?, '不限制', '不限制')"),
                                      {QString::fromUtf8(name), parked.toString(QStringLiteral("HH:mm:ss")),
                                       parked.addSecs(30).toString(QStringLiteral("HH:mm:ss")), music}}});
    const qint64 lastId = db.store.QueryTable(QStringLiteral("select max(ID) from tb_Plan"), kDatabasePath).FieldAsString(0).toLongLong();
    const QByteArray movedId = QByteArray::number(lastId - 1), toggledId = QByteArray::number(lastId);
    const quint16 port = ServeWebPage(db, QString::fromUtf8(kPassword));

    QProcess service;
    QByteArray said;
    if (!StartAndWaitFor(service, QStringLiteral(JIYIN_SERVICE), ServiceEnvironment(db, sound, bus.Address()), "网页管理已启动", said)) {
        std::fprintf(stderr, "jiyind did not serve: %s\n", said.constData());
        return 2;
    }
    if (!WaitFor([&] {
            said += service.readAllStandardError() + service.readAllStandardOutput();
            return said.contains("已在会话总线上提供服务");
        }, 30000)) {
        std::fprintf(stderr, "jiyind is not on the bus: %s\n", said.constData());
        return 2;
    }
    QDBusConnection client = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("bench-client"));
    const QString name = EngineBus::ServiceName(db.dir.path() + QStringLiteral("/Data"));
    QDBusInterface engine(name, EngineBus::kPath, EngineBus::kInterface, client);
    NextBellWatch watch;
    client.connect(name, EngineBus::kPath, EngineBus::kInterface, QStringLiteral("NextBellChanged"), &watch, SLOT(Changed()));
    const auto [signedIn, signInBody] = Call(port, SignIn());
    const QByteArray token = QJsonDocument::fromJson(signInBody).object().value(QStringLiteral("token")).toString().toLatin1();
    if (signedIn != 200 || token.isEmpty()) return 2;
    // The moved plan's version, as the list gives it (once, untimed).
    QString version;
    for (const QJsonValue& row : QJsonDocument::fromJson(Call(port, Request("GET", "/api/plans?kind=" + QUrl::toPercentEncoding(Kind::Day), token)).second)
                                     .object().value(QStringLiteral("rows")).toArray())
        if (QByteArray::number(row.toObject().value(QStringLiteral("id")).toInteger()) == movedId)
            version = row.toObject().value(QStringLiteral("version")).toString();
    if (version.isEmpty()) return 2;
    std::printf("%d plans, %d run-log rows; the page on 127.0.0.1:%u\n", kPlans, kLogRows, port);

    // 1. Save through the API → next bell changed.
    const QTime early = QTime::currentTime().addSecs(40 + saves / 8), late = early.addSecs(10);
    std::vector<double> toSignal, toAnswer;
    int failed = 0;
    for (int i = 0; i < saves; ++i) {
        const QTime begin = i % 2 == 0 ? early : late;
        const int before = watch.seen;
        int status = 0;
        QByteArray body;
        double answerMs = 0;
        bool answered = false;
        HttpClient saver(port, [&](int s, const QByteArray& b, double ms) {
            status = s;
            body = b;
            answerMs = ms;
            answered = true;
        });
        WaitFor([] { return false; }, 5);  // connected
        watch.clock.start();
        saver.Send(Request("PUT", "/api/plans/" + movedId, token,
                           "{\"version\":\"" + version.toLatin1() + "\",\"plan\":" + MovedPlan(begin, music) + "}"));
        const bool both = WaitFor([&] { return answered && watch.seen > before; }, 10000);
        const QString line = QJsonDocument::fromJson(QDBusReply<QString>(engine.call(QStringLiteral("Status"))).value().toUtf8())
                                 .object().value(QStringLiteral("nextBellLine")).toString();
        const QString next = QJsonDocument::fromJson(body).object().value(QStringLiteral("version")).toString();
        if (!both || status != 200 || next.isEmpty() || !line.contains(begin.toString(QStringLiteral("HH:mm:ss")))) {
            if (failed++ == 0) std::fprintf(stderr, "save %d: %d %s; next bell: %s\n", i, status, body.constData(), qPrintable(line));
            if (!next.isEmpty()) version = next;
            continue;
        }
        version = next;
        toSignal.push_back(static_cast<double>(watch.lastNs) / 1e6);
        toAnswer.push_back(answerMs);
    }
    PrintSpread("PUT /api/plans/<ID> -> NextBellChanged:", toSignal, failed, "failed");
    PrintSpread("PUT /api/plans/<ID> -> its answer:     ", toAnswer, failed, "failed");

    // 2. Bells alone, then under sign-ins and API load.
    if (QDateTime::currentDateTime().secsTo(firstAlone) < 3) {
        std::fprintf(stderr, "the saves took too long for the bells; run again with fewer\n");
        return 2;
    }
    RunUntil(alone.back().addSecs(3));
    std::vector<std::unique_ptr<HttpClient>> load, signIns;
    std::vector<double> loadMs, signInMs;
    QMap<int, int> loadStatus, signInStatus;
    int notSent = 0, tick = 0, signInTick = 0;
    bool enabled = true;
    RunUntil(firstLoaded.addSecs(-5));
    // 12 kept-alive connections carry the API load, from 127.0.0.1; each
    // sign-in comes from an address of its own (the page takes 16
    // connections from one address at most).
    for (int i = 0; i < 12; ++i)
        load.push_back(std::make_unique<HttpClient>(port, [&](int status, const QByteArray&, double ms) {
            loadMs.push_back(ms);
            ++loadStatus[status];
        }));
    for (int i = 0; i < 10; ++i)
        signIns.push_back(std::make_unique<HttpClient>(port, [&](int status, const QByteArray&, double ms) {
            signInMs.push_back(ms);
            ++signInStatus[status];
        }, false, QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 2))));
    const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    QTimer pace, signInPace;
    pace.setTimerType(Qt::PreciseTimer);
    signInPace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const int n = tick++;
        QByteArray request;
        if (n % 10 == 0) {
            // A tenth are edits.
            enabled = !enabled;
            request = Request("POST", "/api/plans/" + toggledId + "/status", token,
                              enabled ? QStringLiteral("{\"status\":\"已启用\"}").toUtf8() : QStringLiteral("{\"status\":\"已禁用\"}").toUtf8());
        } else if (n % 10 == 3) {
            request = Request("GET", "/api/today", token);
        } else if (n % 10 == 6) {
            request = Request("GET", "/api/log?date=" + today, token);
        } else {
            request = Request("GET", "/api/status", token);
        }
        for (std::size_t k = 0; k < load.size(); ++k) {
            HttpClient& c = *load[(static_cast<std::size_t>(n) + k) % load.size()];
            if (c.Busy()) continue;
            c.Send(request);
            return;
        }
        ++notSent;
    });
    QObject::connect(&signInPace, &QTimer::timeout, [&] {
        const int n = signInTick++;
        for (std::size_t k = 0; k < signIns.size(); ++k) {
            HttpClient& c = *signIns[(static_cast<std::size_t>(n) + k) % signIns.size()];
            if (c.Busy()) continue;
            c.Send(SignIn());
            return;
        }
        ++signInStatus[0];  // every sign-in connection still waiting
    });
    QElapsedTimer loadTime;
    loadTime.start();
    pace.start(5);         // 200 a second
    signInPace.start(50);  // 20 a second
    RunUntil(loaded.back().addSecs(3));
    pace.stop();
    signInPace.stop();
    const double seconds = static_cast<double>(loadTime.elapsed()) / 1000.0;

    const auto onsets = sound.listener->Onsets();
    const BellDelays a = DelaysOf(onsets, alone), b = DelaysOf(onsets, loaded);
    PrintSpread("bells alone:                                   begin second -> first non-silent sample:", a.ms, a.missing);
    PrintSpread("bells, 20 sign-ins/s + 200 API requests/s:      begin second -> first non-silent sample:", b.ms, b.missing);
    std::printf("API load: %zu answers in %.0f s (%.0f/s), %d not sent (every connection busy)\n", loadMs.size(), seconds,
                static_cast<double>(loadMs.size()) / seconds, notSent);
    for (auto it = loadStatus.cbegin(); it != loadStatus.cend(); ++it) std::printf("  status %d: %d\n", it.key(), it.value());
    PrintSpread("API requests' round trip:", loadMs, 0, "failed");
    std::printf("sign-ins: %d asked in %.0f s\n", signInTick, seconds);
    for (auto it = signInStatus.cbegin(); it != signInStatus.cend(); ++it)
        std::printf("  %s %d: %d\n", it.key() == 0 ? "not sent, all waiting" : "status", it.key(), it.value());
    PrintSpread("sign-ins' round trip:", signInMs, 0, "failed");
    service.terminate();
    service.waitForFinished(15000);
    return failed == 0 && a.missing == 0 && b.missing == 0 ? 0 : 3;
}

#include "bench_office.moc"
