// A central jiyind and its followers, every process on loopback, each
// jiyind with a Data folder of its own; the centre on a file with 10,000
// plans and 1,000,000 run-log rows, serving over HTTPS.
//  1. A plan added on the centre (jiyinctl add) until each of 20 followers
//     has taken the new bundle (its "已采用中心方案" line): N samples.
//  2. 紧急广播 from the centre's page (POST /api/followers/emergency, a new
//     text each time) until the first sound on each of 5 followers, each
//     playing into a pipe sink of its own: N samples.
//  3. The centre answering 500 simulated followers (bench/follow_load.py)
//     that report every 10 s: their answer times, the centre's CPU, and
//     the centre's own bells (one a second) with and without them.
// Run: build/bin/bench_follow [samples, default 200]
#include "AudioTestKit.h"
#include "BellRuns.h"
#include "FollowerTokens.h"
#include "IniHelper.h"
#include "WebAccounts.h"
#include "WebPassword.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslError>
#include <QTcpServer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using WallClock = std::chrono::system_clock;
// Sizes of the centre's database, filled before it starts: 10,000 idle plans and 1,000,000 run-log
// rows.
constexpr int kPlans = 10000;
constexpr int kLogRows = 1000000;
// Real follower processes; the first kSounding of them each play into their own pipe sink, and the
// rest share pipe0 with the centre.
constexpr int kFollowers = 20;
constexpr int kSounding = 5;
// Tokens are made for kFollowers + kSimulated names; the real followers take the first 20 and the
// load script gets the remaining 500.
constexpr int kSimulated = 500;
const QString kGroup = QStringLiteral("教学楼");

// Listening on port 0 lets the system pick an unused loopback port. The probe closes when it goes
// out of scope, so the centre can bind that port afterwards.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Fractional milliseconds from `from` to `to`; negative if `to` comes first.
double Ms(WallClock::time_point from, WallClock::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

// One jiyind following the centre: the moments it took each version.
struct FollowerProcess {
    // Each follower's data folder is `dir` plus "/Data"; the folder is removed when the follower
    // is destroyed.
    QTemporaryDir dir;
    QProcess process;
    // Standard-error bytes not yet ended by a newline, kept for the next Read.
    QByteArray said;
    // Version number mapped to the wall-clock moment its line was read. Because emplace leaves an
    // existing key alone, a repeated line for the same version keeps the first moment.
    std::map<int, WallClock::time_point> taken;

    // Appends whatever the process has written and consumes only complete lines; a partial last
    // line waits in `said`. For example, a line ending "版本 7" records taken[7] = now.
    void Read()
    {
        said += process.readAllStandardError();
        static const QRegularExpression line(QStringLiteral("已采用中心方案：版本 (\\d+)"));
        qsizetype end;
        while ((end = said.indexOf('\n')) >= 0) {
            const QString text = QString::fromUtf8(said.left(end));
            said.remove(0, end + 1);
            if (const auto match = line.match(text); match.hasMatch())
                taken.emplace(match.captured(1).toInt(), WallClock::now());
        }
    }
};

// Sends one request and blocks in a nested event loop until it finishes. Returns the HTTP status
// (0 when there is none, e.g. a connection failure) and the body. An empty `body` object sends no
// payload at all.
std::pair<int, QByteArray> Call(QNetworkAccessManager& network, const QByteArray& method, const QString& url, const QByteArray& token,
                                const QJsonObject& body = {})
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = network.sendCustomRequest(request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The centre's certificate is self-signed by the openssl step in main, so every TLS error on
    // this reply is ignored.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    // The reply has already finished, so it is only freed on a later pass of the event loop.
    reply->deleteLater();
    return {status, answer};
}

// CPU seconds a process has used (user + system), from /proc.
double CpuOf(qint64 pid)
{
    // Everything up to the last-seen ')' is skipped, because the command name in parentheses may
    // contain spaces. After it, field 0 is the process state, so fields 11 and 12 are user and
    // system time in clock ticks. These are divided by ticks per second to give seconds. Returns
    // -1 if the file cannot be opened, e.g. when the process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs jiyinctl and feeds `input` on stdin. It then closes stdin so the tool sees end of input.
// After 60 s the tool is killed and -1 is returned; a nonzero exit is printed with its stderr and
// returned as is.
int Ctl(const QStringList& arguments, const QProcessEnvironment& env, const QByteArray& input = {})
{
    QProcess ctl;
    ctl.setProcessEnvironment(env);
    ctl.start(QStringLiteral(JIYIN_CTL), arguments);
    ctl.write(input);
    ctl.closeWriteChannel();
    if (!ctl.waitForFinished(60000)) {
        ctl.kill();
        return -1;
    }
    if (ctl.exitCode() != 0) std::fprintf(stderr, "jiyinctl %s: %s\n", qPrintable(arguments.join(' ')), ctl.readAllStandardError().constData());
    return ctl.exitCode();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument gives atoi 0, which is raised to 1.
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QTemporaryDir dir;

    // The centre's default output and one pipe sink per sounding follower.
    QStringList modules;
    // The loop runs from 0 to kSounding inclusive, making six sinks. pipe0 takes the centre and
    // the non-sounding followers; pipe1 to pipe5 take one sounding follower each.
    for (int n = 0; n <= kSounding; ++n)
        modules << QStringLiteral("module-pipe-sink sink_name=pipe%1 file=%2 format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes")
                       .arg(n)
                       .arg(dir.filePath(QStringLiteral("pipe%1.fifo").arg(n)));
    PulseTestServer server(modules, false);
    if (!server.Running()) return 1;
    // The centre sets no PULSE_SINK, so it plays to the default pipe0. That is what listeners[0]
    // hears in part 3.
    server.Pactl({QStringLiteral("set-default-sink"), QStringLiteral("pipe0")});
    std::vector<std::unique_ptr<PipeSinkListener>> listeners;
    // A listener's index equals its sink's number, so listeners[n] reads pipe n.
    for (int n = 0; n <= kSounding; ++n)
        listeners.push_back(std::make_unique<PipeSinkListener>(dir.filePath(QStringLiteral("pipe%1.fifo").arg(n)), 44100, 2));
    PrivateBus bus(dir);
    if (!bus.running) return 1;

    // The centre.
    BenchDatabase centre;
    FillRunLog(centre.store, kLogRows);
    FillIdlePlans(centre.store, kPlans, QDate::currentDate());
    const QString music = MakeMp3(centre.dir, QStringLiteral("bell.mp3"), 0.3, 44100, 2, false);
    const QString cert = centre.dir.filePath(QStringLiteral("centre.pem")), key = centre.dir.filePath(QStringLiteral("centre.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                                              QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                              QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                                              QStringLiteral("30"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return 1;
    const quint16 port = FreePort();
    // The URL ends in '/', so API paths are appended without a leading slash.
    const QString url = QStringLiteral("https://127.0.0.1:%1/").arg(port);
    const IniHelper centreIni{centre.dir.path()};
    for (const auto& [name, value] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("Enabled"), QStringLiteral("1")}, {QStringLiteral("Port"), QString::number(port)},
             {QStringLiteral("CertFile"), cert}, {QStringLiteral("KeyFile"), key},
             {QStringLiteral("MaxConnections"), QStringLiteral("2000")}, {QStringLiteral("MaxPerAddress"), QStringLiteral("64")}})
        centreIni.IniWriteString(QStringLiteral("Web"), name, value);
    // Password "bench" is what part 2's api/login sends.
    WebAccounts::Write(centreIni, {WebAccounts::kAdmin, WebAccounts::kManager, WebPassword::Hash(QStringLiteral("bench"))});
    QStringList tokens;
    // The centre's ini keeps only each token's hash, under names f0, f1, … in group kGroup. The
    // plain tokens stay in `tokens` for the followers.
    for (int n = 0; n < kFollowers + kSimulated; ++n) {
        tokens << FollowerTokens::MakeToken();
        FollowerTokens::Write(centreIni, {QStringLiteral("f%1").arg(n), kGroup, FollowerTokens::HashOf(tokens.last())});
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + server.Socket());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    // The children inherit none of these display variables.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));
    QProcessEnvironment centreEnv = env;
    centreEnv.insert(QStringLiteral("JIYIN_DATA_DIR"), centre.dir.path() + QStringLiteral("/Data"));
    QProcess centreProcess;
    QByteArray centreSaid;
    // Waits for the centre to print "网页管理已启动"; on failure, everything it said is shown.
    if (!StartAndWaitFor(centreProcess, QStringLiteral(JIYIN_SERVICE), centreEnv, "网页管理已启动", centreSaid)) {
        std::fprintf(stderr, "the centre did not serve: %s\n", centreSaid.constData());
        return 2;
    }
    std::printf("centre: %d plans, %d run-log rows; %d followers, %d simulated\n", kPlans, kLogRows, kFollowers, kSimulated);
    std::fflush(stdout);

    // 1. Changes on the centre until each follower has taken them.
    std::vector<std::unique_ptr<FollowerProcess>> followers;
    for (int n = 0; n < kFollowers; ++n) {
        auto follower = std::make_unique<FollowerProcess>();
        const QString data = follower->dir.path() + QStringLiteral("/Data");
        QDir().mkpath(data);
        // The follower's Follow section names the centre's URL, its own plain token tokens[n] and
        // the same group the centre registered.
        const IniHelper ini{follower->dir.path(), data};
        ini.IniWriteString(QStringLiteral("Follow"), QStringLiteral("Url"), url);
        ini.IniWriteString(QStringLiteral("Follow"), QStringLiteral("Token"), tokens[n]);
        ini.IniWriteString(QStringLiteral("Follow"), QStringLiteral("Group"), kGroup);
        QProcessEnvironment followerEnv = env;
        followerEnv.insert(QStringLiteral("JIYIN_DATA_DIR"), data);
        // For example, follower 2 plays into pipe3, read by listeners[3]; followers 5 to 19 use
        // pipe0.
        followerEnv.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("pipe%1").arg(n < kSounding ? n + 1 : 0));
        FollowerProcess* raw = follower.get();
        // Connected before start, so no standard-error output is missed.
        QObject::connect(&raw->process, &QProcess::readyReadStandardError, [raw] { raw->Read(); });
        raw->process.setProcessEnvironment(followerEnv);
        raw->process.start(QStringLiteral(JIYIN_SERVICE), {});
        followers.push_back(std::move(follower));
    }
    // Polls until every follower has recorded `version`, or gives up after timeoutMs.
    const auto allTook = [&](int version, int timeoutMs) {
        return WaitFor([&] {
            for (const auto& follower : followers)
                if (!follower->taken.count(version)) return false;
            return true;
        }, timeoutMs);
    };
    // Waits for version 1 on all 20 followers, allowing 300 s for all of them to start and fetch.
    if (!allTook(1, 300000)) {
        std::fprintf(stderr, "not every follower took the first bundle\n");
        return 3;
    }
    std::vector<double> taken;
    int late = 0;
    // Rounded-up division: 200 samples give 10 rounds of 20, so timed plus late samples total
    // rounds × 20, which is at least `samples`.
    const int rounds = (samples + kFollowers - 1) / kFollowers;
    for (int round = 0; round < rounds; ++round) {
        RunUntil(QDateTime::currentDateTime().addMSecs(500));
        const auto sent = WallClock::now();
        // One stdin line per round with a distinct minute, zero-padded. Round 3, for example,
        // sends "23:13:00 变更3".
        if (Ctl({QStringLiteral("add"), QStringLiteral("--kind"), QStringLiteral("每天"), QStringLiteral("--music"), music},
                centreEnv, QStringLiteral("23:%1:00 变更%2\n").arg(10 + round, 2, 10, QLatin1Char('0')).arg(round).toUtf8()) != 0)
            return 3;
        // Each add is counted as one new version after the first bundle: round 0 waits for version
        // 2, round 1 for version 3.
        const int version = round + 2;
        // The result is not checked; any follower without the version after 120 s is counted in
        // `late` below.
        allTook(version, 120000);
        for (const auto& follower : followers) {
            // Timed from just before jiyinctl starts, so the tool's own start-up is included.
            if (follower->taken.count(version)) taken.push_back(Ms(sent, follower->taken[version]));
            else ++late;
        }
    }
    PrintSpread("plan added on the centre (jiyinctl add started) -> taken by each of 20 followers:", taken, late, "not taken in 120 s");
    std::printf("the bundle of %d plans as a follower keeps it: %lld bytes\n", kPlans + rounds,
                static_cast<long long>(QFileInfo(followers[0]->dir.path() + QStringLiteral("/Data/follow/bundle.json")).size()));

    // 2. 紧急广播 from the centre's page, heard on each sounding follower.
    QNetworkAccessManager network;
    // An empty token results if login fails; every broadcast is then refused and counted unheard.
    const QByteArray session = QJsonDocument::fromJson(Call(network, "POST", url + QStringLiteral("api/login"), {},
                                                            QJsonObject{{QStringLiteral("password"), QStringLiteral("bench")}}).second)
                                   .object().value(QStringLiteral("token")).toString().toLatin1();
    std::vector<double> heard;
    int unheard = 0;
    const int broadcasts = (samples + kSounding - 1) / kSounding;
    for (int round = 0; round < broadcasts; ++round) {
        RunUntil(QDateTime::currentDateTime().addMSecs(1000));
        std::vector<std::size_t> before;
        // Snapshots each sounding sink's onset count, so only an onset after the POST is timed.
        // before[n - 1] belongs to listeners[n].
        for (int n = 1; n <= kSounding; ++n) before.push_back(listeners[n]->Onsets().size());
        const auto sent = WallClock::now();
        const auto answer = Call(network, "POST", url + QStringLiteral("api/followers/emergency"), session,
                                 QJsonObject{{QStringLiteral("text"), QStringLiteral("紧急广播演练第%1次").arg(round + 1)}});
        if (answer.first != 200) {
            std::fprintf(stderr, "broadcast refused: %s\n", answer.second.constData());
            // A refused broadcast counts all five sounding followers as unheard.
            unheard += kSounding;
            continue;
        }
        WaitFor([&] {
            for (int n = 1; n <= kSounding; ++n)
                if (listeners[n]->Onsets().size() <= before[n - 1]) return false;
            return true;
        }, 5000);
        for (int n = 1; n <= kSounding; ++n) {
            // Onsets()[before] is the first onset after this round's POST.
            if (listeners[n]->Onsets().size() > before[n - 1]) heard.push_back(Ms(sent, listeners[n]->Onsets()[before[n - 1]]));
            else ++unheard;
        }
        // Ends the broadcast. The 1.5 s pause plus the next round's 1 s gap leaves quiet before
        // the next sound.
        Call(network, "DELETE", url + QStringLiteral("api/followers/emergency"), session);
        RunUntil(QDateTime::currentDateTime().addMSecs(1500));
    }
    PrintSpread("emergency from the centre's page (POST sent) -> first sound on each of 5 followers:", heard, unheard);
    // The real followers are stopped, so in part 3 only the simulated ones talk to the centre.
    for (auto& follower : followers) follower->process.terminate();
    for (auto& follower : followers) follower->process.waitForFinished(15000);

    // 3. 500 simulated followers reporting every 10 s, and the centre's own
    // bells without them, then with them.
    QFile tokenFile(dir.filePath(QStringLiteral("tokens")));
    if (!tokenFile.open(QIODevice::WriteOnly)) return 1;
    // Tokens 20 to 519, one per line.
    tokenFile.write(tokens.mid(kFollowers).join(QLatin1Char('\n')).toUtf8());
    tokenFile.close();
    // Whole-second starts. With 200 samples, quiet bells ring at +30 to +229 s and loaded bells at
    // +245 to +444 s. The check runs a further samples + 30 s past loadedFirst and refuses if that
    // crosses midnight.
    const QDateTime quietFirst = WholeSecond(QDateTime::currentDateTime().addSecs(30));
    const QDateTime loadedFirst = quietFirst.addSecs(samples + 15);
    if (loadedFirst.addSecs(samples + 30).date() != quietFirst.date()) {
        std::fprintf(stderr, "the bells would run past midnight; run again later\n");
        return 1;
    }
    QByteArray lines;
    std::vector<QDateTime> quiet, loaded;
    for (int i = 0; i < samples; ++i) {
        quiet.push_back(quietFirst.addSecs(i));
        loaded.push_back(loadedFirst.addSecs(i));
    }
    // One daily plan per second. Each name carries its own time, e.g. "08:15:30 铃声081530".
    for (const QDateTime& second : quiet) lines += second.toString(QStringLiteral("HH:mm:ss")).toUtf8() + " 铃声" + second.toString(QStringLiteral("HHmmss")).toUtf8() + '\n';
    for (const QDateTime& second : loaded) lines += second.toString(QStringLiteral("HH:mm:ss")).toUtf8() + " 铃声" + second.toString(QStringLiteral("HHmmss")).toUtf8() + '\n';
    if (Ctl({QStringLiteral("add"), QStringLiteral("--kind"), QStringLiteral("每天"), QStringLiteral("--music"), music, QStringLiteral("--length"),
             QStringLiteral("1")}, centreEnv, lines) != 0)
        return 3;
    // The quiet CPU window runs from 2 s after the last quiet bell to 10 s before the first loaded
    // one. With 200 samples it lasts 4 s.
    RunUntil(quiet.back().addSecs(2));
    const double quietCpuFrom = CpuOf(centreProcess.processId());
    RunUntil(loadedFirst.addSecs(-10));
    const double loadCpuFrom = CpuOf(centreProcess.processId());
    const double quietCpu = loadCpuFrom - quietCpuFrom;
    const qint64 quietSpanMs = quiet.back().addSecs(2).msecsTo(loadedFirst.addSecs(-10));
    QProcess load;
    // The script receives the host, port, token file, follower count, 10 and samples + 20.
    load.start(QStringLiteral("python3"), {QStringLiteral(JIYIN_SOURCE_DIR "/bench/follow_load.py"), QStringLiteral("127.0.0.1"),
                                           QString::number(port), tokenFile.fileName(), QString::number(kSimulated),
                                           QStringLiteral("10"), QString::number(samples + 20)});
    QElapsedTimer loadTime;
    loadTime.start();
    // Waits for the script to exit, up to samples + 120 s.
    WaitFor([&] { return load.state() == QProcess::NotRunning; }, (samples + 120) * 1000);
    const double loadCpu = CpuOf(centreProcess.processId()) - loadCpuFrom;
    const QByteArray loadSaid = load.readAllStandardOutput();
    std::fprintf(stderr, "%s", load.readAllStandardError().constData());
    // Runs until 2 s past the last loaded bell, so every loaded bell's onset is in even if the
    // script ended earlier.
    RunUntil(loaded.back().addSecs(2));
    // Both sets of bells are read from listeners[0], the centre's default sink.
    const BellDelays without = DelaysOf(listeners[0]->Onsets(), quiet), with = DelaysOf(listeners[0]->Onsets(), loaded);
    const QJsonObject answers = QJsonDocument::fromJson(loadSaid).object();
    std::printf("500 simulated followers, a report every 10 s each: answers median %.2f / p99 %.2f / max %.2f ms (n=%d, %d errors %s)\n",
                answers.value(QStringLiteral("median")).toDouble(), answers.value(QStringLiteral("p99")).toDouble(),
                answers.value(QStringLiteral("max")).toDouble(), answers.value(QStringLiteral("n")).toInt(),
                answers.value(QStringLiteral("errors")).toInt(), qPrintable(answers.value(QStringLiteral("firstError")).toString()));
    std::printf("their TLS connections: %d made, median %.2f / p99 %.2f ms each\n", answers.value(QStringLiteral("connects")).toInt(),
                answers.value(QStringLiteral("connectMedian")).toDouble(), answers.value(QStringLiteral("connectP99")).toDouble());
    // CPU seconds over wall seconds, as a percentage. For example, 0.4 s of CPU in a 4 s window
    // gives 10 %.
    std::printf("centre CPU: %.1f %% of one core without followers, %.1f %% with the 500\n", 100.0 * quietCpu / (static_cast<double>(quietSpanMs) / 1000.0),
                100.0 * loadCpu / (static_cast<double>(loadTime.elapsed()) / 1000.0));
    PrintSpread("centre bell, no followers: begin second -> first non-silent sample:", without.ms, without.missing);
    PrintSpread("centre bell, 500 followers reporting: begin second -> first non-silent sample:", with.ms, with.missing);
    centreProcess.terminate();
    centreProcess.waitForFinished(15000);
    // Returns 0 only if every sample arrived. Otherwise it returns 4, unlike the setup failures
    // above, which return 1, 2 or 3.
    return late == 0 && unheard == 0 && without.missing == 0 && with.missing == 0 ? 0 : 4;
}
