// A central jiyind and followers, each a jiyind of its own on its own Data
// folder, over HTTPS on loopback: a timetable made on the centre rings on
// the follower, a change reaches it in seconds, the follower rings on with
// the centre stopped and says so, and what it must not take it refuses.
#include "AudioTestKit.h"
#include "FollowerTokens.h"
#include "IniHelper.h"
#include "ProgramKit.h"
#include "TestDatabase.h"
#include "WebAccounts.h"
#include "WebPassword.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>

namespace {

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A certificate and key for 127.0.0.1, valid from a day back (the programs
// run on a fake clock).
bool MakeCertificate(const QString& dir, QString* cert, QString* key)
{
    *cert = dir + QStringLiteral("/centre.pem");
    *key = dir + QStringLiteral("/centre.key");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), *key, QStringLiteral("-out"), *cert, QStringLiteral("-days"), QStringLiteral("3650"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

// The centre: its page served over HTTPS on `port`, an admin password set,
// and the follower `name` of `group` made with jiyinctl; its token given.
QString MakeCentre(const Installed& app, quint16 port, const QStringList& followers, const QString& group, QStringList* tokens)
{
    QString cert, key;
    if (!MakeCertificate(app.Dir().path(), &cert, &key)) return {};
    const IniHelper ini{app.Dir().path()};
    ini.IniWriteString(QStringLiteral("Web"), QStringLiteral("Enabled"), QStringLiteral("1"));
    ini.IniWriteString(QStringLiteral("Web"), QStringLiteral("Port"), QString::number(port));
    ini.IniWriteString(QStringLiteral("Web"), QStringLiteral("CertFile"), cert);
    ini.IniWriteString(QStringLiteral("Web"), QStringLiteral("KeyFile"), key);
    WebAccounts::Write(ini, {WebAccounts::kAdmin, WebAccounts::kManager, WebPassword::Hash(QStringLiteral("centre-pw"))});
    for (const QString& name : followers) {
        const Ran added = RunProgram(app.Ctl(), {QStringLiteral("follower"), QStringLiteral("add"), name, QStringLiteral("--group"), group},
                                     QProcessEnvironment::systemEnvironment());
        if (added.exitCode != 0) return {};
        *tokens << added.out.trimmed();
    }
    return QStringLiteral("https://127.0.0.1:%1/").arg(port);
}

// `jiyinctl follow` on the follower's folder, the token on standard input.
bool SetFollow(const Installed& app, const QString& url, const QString& group, const QString& token)
{
    const Ran set = RunProgram(app.Ctl(), {QStringLiteral("follow"), url, QStringLiteral("--group"), group},
                               QProcessEnvironment::systemEnvironment(), 15000, token.toUtf8() + '\n');
    if (set.exitCode != 0) ADD_FAILURE() << set.err.toStdString();
    return set.exitCode == 0;
}

QJsonObject Status(const RunningService& service)
{
    return QJsonDocument::fromJson(service.Ctl({QStringLiteral("status")}).out.toUtf8()).object();
}

QString Problems(const RunningService& service) { return Status(service).value(QStringLiteral("problems")).toString(); }

QString LogOf(const Installed& app)
{
    return Shell(app, QStringLiteral("select PlanName || '|' || Status from tb_Log order by ID;"));
}

// One HTTPS call to the centre (its certificate is its own: taken as it
// is), answered within 15 s: the status and the JSON body.
std::pair<int, QJsonObject> Call(const QString& method, const QString& url, const QByteArray& token, const QJsonObject& body = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = network.sendCustomRequest(request, method.toLatin1(),
                                                     body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return {status, answer};
}

QByteArray SignIn(const QString& url)
{
    return Call(QStringLiteral("POST"), url + QStringLiteral("api/login"), {},
                QJsonObject{{QStringLiteral("password"), QStringLiteral("centre-pw")}})
        .second.value(QStringLiteral("token"))
        .toString()
        .toLatin1();
}

}  // namespace

// The stand every case starts from: a sound server, a private bus, the
// centre's program folder and a bell's music in it.
class Follow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Running());
        ASSERT_TRUE(bus.Running());
        music = MakeMp3(centreApp.Dir(), QStringLiteral("上课铃.mp3"), 0.5, 44100, 2, true);
    }

    PulseTestServer server;
    SessionBus bus;
    Installed centreApp;
    QString music;
};

// The whole way: a timetable made on the centre reaches the follower (its
// music fetched and checked), rings there; a plan added on the centre is
// taken within seconds; the follower's lists cannot be changed there; the
// centre records which version the follower took; with the centre stopped
// the follower says it is offline and rings on from its copy; the centre
// back, it takes what was added meanwhile.
TEST_F(Follow, ACentresTimetableRingsOnAFollowerThatRingsOnWithTheCentreStopped)
{
    Installed followerApp;
    Shell(centreApp, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("第一节上课"), QStringLiteral("每天"),
                            QStringLiteral("08:00:40"), QStringLiteral("08:00:41"), music) +
                         Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("第二节上课"), QStringLiteral("每天"),
                                QStringLiteral("08:01:50"), QStringLiteral("08:01:51"), music) +
                         QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) values ('元旦', '已启用', '2027-01-01', '2027-01-01');"));
    QStringList tokens;
    const QString url = MakeCentre(centreApp, FreePort(), {QStringLiteral("jxl-1")}, QStringLiteral("教学楼"), &tokens);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(SetFollow(followerApp, url, QStringLiteral("教学楼"), tokens.value(0)));

    auto centre = std::make_unique<RunningService>(centreApp, bus, server, QStringLiteral("2026-12-14 08:00:00"));
    ASSERT_TRUE(centre->Started()) << centre->Said().toStdString();
    RunningService follower(followerApp, bus, server, QStringLiteral("2026-12-14 08:00:00"));
    ASSERT_TRUE(follower.Started()) << follower.Said().toStdString();

    // The first bundle: the plans, the holiday, the music copied and checked.
    ASSERT_TRUE(WaitFor([&] { return Status(follower).value(QStringLiteral("follow")).toObject().value(QStringLiteral("version")).toInt() == 1; }, 20000))
        << Problems(follower).toStdString() << follower.Said().toStdString() << centre->Said().toStdString();
    EXPECT_EQ(Shell(followerApp, QStringLiteral("select PlanName from tb_Plan order by ID; select HolidayName from tb_Holiday;")),
              QStringLiteral("第一节上课\n第二节上课\n元旦\n"));
    const QString copy = Shell(followerApp, QStringLiteral("select MusicUrl from tb_Plan where ID = 1;")).trimmed();
    EXPECT_TRUE(copy.startsWith(followerApp.DataDir() + QStringLiteral("/follow/music/"))) << copy.toStdString();
    QFile original(music), copied(copy);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), original.readAll());
    EXPECT_FALSE(IniHelper(followerApp.Dir().path()).IniReadString(QStringLiteral("Follow"), QStringLiteral("Token"), QString()).contains(tokens.value(0)))
        << "the token moved into the database";
    EXPECT_EQ(IniHelper(followerApp.Dir().path()).IniReadString(QStringLiteral("Follow"), QStringLiteral("Fingerprint"), QString()).size(), 64)
        << "the centre's certificate pinned";

    // The lists are the centre's: a change made on the follower is refused.
    const Ran local = follower.Ctl({QStringLiteral("add"), QStringLiteral("--kind"), QStringLiteral("每天"), QStringLiteral("--music"), copy},
                                   "09:00 自习\n");
    EXPECT_NE(local.exitCode, 0);
    EXPECT_TRUE((local.out + local.err).contains(QStringLiteral("由中心管理"))) << (local.out + local.err).toStdString();

    // A plan added on the centre arrives in seconds.
    QElapsedTimer took;
    took.start();
    const Ran added = centre->Ctl({QStringLiteral("add"), QStringLiteral("--kind"), QStringLiteral("每天"), QStringLiteral("--music"), music,
                                   QStringLiteral("--length"), QStringLiteral("1")},
                                  "08:01:20 眼保健操\n");
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    ASSERT_TRUE(WaitFor([&] { return Shell(followerApp, QStringLiteral("select count(*) from tb_Plan where PlanName = '眼保健操';")) == QStringLiteral("1\n"); }, 15000))
        << Problems(follower).toStdString();
    std::cout << "a plan added on the centre was taken by the follower in " << took.elapsed() << " ms\n";
    EXPECT_TRUE(WaitFor([&] { return Status(follower).value(QStringLiteral("follow")).toObject().value(QStringLiteral("version")).toInt() == 2; }, 5000));
    EXPECT_TRUE(Status(follower).value(QStringLiteral("follow")).toObject().value(QStringLiteral("online")).toBool());

    // A plan kept for another group leaves this group's bundle.
    const Ran dorm = centre->Ctl({QStringLiteral("add"), QStringLiteral("--kind"), QStringLiteral("每天"), QStringLiteral("--music"), music},
                                 "21:30 宿舍熄灯\n");
    ASSERT_EQ(dorm.exitCode, 0) << dorm.err.toStdString();
    ASSERT_TRUE(WaitFor([&] { return Shell(followerApp, QStringLiteral("select count(*) from tb_Plan where PlanName = '宿舍熄灯';")) == QStringLiteral("1\n"); }, 15000));
    const QString dormId = Shell(centreApp, QStringLiteral("select ID from tb_Plan where PlanName = '宿舍熄灯';")).trimmed();
    const Ran kept = centre->Ctl({QStringLiteral("follower"), QStringLiteral("plan"), dormId, QStringLiteral("宿舍楼")});
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    EXPECT_EQ(kept.out.trimmed(), QStringLiteral("计划“宿舍熄灯”用于：宿舍楼"));
    ASSERT_TRUE(WaitFor([&] { return Shell(followerApp, QStringLiteral("select count(*) from tb_Plan where PlanName = '宿舍熄灯';")) == QStringLiteral("0\n"); }, 15000));
    EXPECT_EQ(Status(follower).value(QStringLiteral("follow")).toObject().value(QStringLiteral("version")).toInt(), 4);

    // The centre's record: the follower took version 1, then 2.
    EXPECT_TRUE(WaitFor([&] {
        return Shell(centreApp, QStringLiteral("select Who || '|' || ValueAfter from tb_Change where What = '分机采用方案' order by ID;"))
            .contains(QStringLiteral("jxl-1|教学楼 版本 2"));
    }, 40000)) << Shell(centreApp, QStringLiteral("select What, Who, ValueAfter from tb_Change;")).toStdString();

    // The first bell rings on the follower.
    ASSERT_TRUE(WaitFor([&] { return LogOf(followerApp).contains(QStringLiteral("第一节上课|成功完成")); }, 60000)) << LogOf(followerApp).toStdString();

    // The centre goes away: the follower says so, and rings on.
    centre.reset();
    ASSERT_TRUE(WaitFor([&] { return Problems(follower).contains(QStringLiteral("离线：按 2026-12-14 08:0")); }, 20000))
        << Problems(follower).toStdString();
    ASSERT_TRUE(WaitFor([&] { return LogOf(followerApp).contains(QStringLiteral("第二节上课|成功完成")); }, 90000)) << LogOf(followerApp).toStdString();
    EXPECT_TRUE(LogOf(followerApp).contains(QStringLiteral("眼保健操|成功完成"))) << LogOf(followerApp).toStdString();

    // The centre comes back with a plan added while it was away: the
    // follower is online again, takes it and rings it.
    Shell(centreApp, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("第三节上课"), QStringLiteral("每天"),
                            QStringLiteral("08:02:40"), QStringLiteral("08:02:41"), music));
    centre = std::make_unique<RunningService>(centreApp, bus, server, QStringLiteral("2026-12-14 08:02:05"));
    ASSERT_TRUE(centre->Started()) << centre->Said().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Shell(followerApp, QStringLiteral("select count(*) from tb_Plan where PlanName = '第三节上课';")) == QStringLiteral("1\n"); }, 30000))
        << Problems(follower).toStdString();
    EXPECT_TRUE(WaitFor([&] { return !Problems(follower).contains(QStringLiteral("离线")); }, 10000)) << Problems(follower).toStdString();
    EXPECT_TRUE(WaitFor([&] { return LogOf(followerApp).contains(QStringLiteral("第三节上课|成功完成")); }, 60000)) << LogOf(followerApp).toStdString();
}

// The centre's list of followers: a follower whose clock runs 5 s ahead is
// 在线 with its offset told, the bundle it rings and its last bell; a
// broadcast sent from the centre's page is heard on the follower's output
// and recorded there as the centre's.
TEST_F(Follow, TheCentreSeesEachFollowersHealthAndItsBroadcastIsHeardThere)
{
    Installed followerApp;
    Shell(centreApp, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("早读"), QStringLiteral("每天"),
                            QStringLiteral("08:00:30"), QStringLiteral("08:00:31"), music));
    QStringList tokens;
    const QString url = MakeCentre(centreApp, FreePort(), {QStringLiteral("tyg-1"), QStringLiteral("ssl-1")}, QStringLiteral("体育馆"), &tokens);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(SetFollow(followerApp, url, QStringLiteral("体育馆"), tokens.value(0)));
    RunningService centre(centreApp, bus, server, QStringLiteral("2026-12-14 08:00:00"));
    ASSERT_TRUE(centre.Started()) << centre.Said().toStdString();
    RunningService follower(followerApp, bus, server, QStringLiteral("2026-12-14 08:00:05"));
    ASSERT_TRUE(follower.Started()) << follower.Said().toStdString();
    ASSERT_TRUE(WaitFor([&] { return LogOf(followerApp).contains(QStringLiteral("早读|成功完成")); }, 60000))
        << LogOf(followerApp).toStdString() << Problems(follower).toStdString();

    const QByteArray session = SignIn(url);
    ASSERT_FALSE(session.isEmpty());
    QJsonObject row;
    ASSERT_TRUE(WaitFor([&] {
        const QJsonArray rows = Call(QStringLiteral("GET"), url + QStringLiteral("api/followers"), session).second.value(QStringLiteral("followers")).toArray();
        for (const QJsonValue& value : rows)
            if (value.toObject().value(QStringLiteral("name")) == QLatin1String("tyg-1")) row = value.toObject();
        return row.value(QStringLiteral("lastBell")).toObject().value(QStringLiteral("name")) == QStringLiteral("早读");
    }, 40000)) << QJsonDocument(row).toJson().toStdString();
    EXPECT_EQ(row.value(QStringLiteral("state")).toString(), QStringLiteral("在线"));
    EXPECT_EQ(row.value(QStringLiteral("group")).toString(), QStringLiteral("体育馆"));
    EXPECT_EQ(row.value(QStringLiteral("version")).toInt(), 1);
    EXPECT_FALSE(row.value(QStringLiteral("stale")).toBool());
    const qint64 offset = row.value(QStringLiteral("clockOffsetMs")).toInteger();
    EXPECT_GT(offset, 4000) << "the follower's clock was started 5 s ahead";
    EXPECT_LT(offset, 15000);
    EXPECT_TRUE(row.value(QStringLiteral("flags")).toArray().contains(QStringLiteral("时钟偏差 %1 秒").arg(offset / 1000.0, 0, 'f', 1)))
        << QJsonDocument(row).toJson().toStdString();
    EXPECT_TRUE(row.value(QStringLiteral("lastBell")).toObject().contains(QStringLiteral("delayMs")));
    // A follower that never came is listed as such.
    bool neverCame = false;
    for (const QJsonValue& value : Call(QStringLiteral("GET"), url + QStringLiteral("api/followers"), session).second.value(QStringLiteral("followers")).toArray())
        neverCame = neverCame || (value.toObject().value(QStringLiteral("name")) == QLatin1String("ssl-1") &&
                                  value.toObject().value(QStringLiteral("state")) == QStringLiteral("未连接"));
    EXPECT_TRUE(neverCame);

    // 紧急广播 from the centre: played by the follower on its own output.
    const QString wav = followerApp.Dir().path() + QStringLiteral("/emergency.wav");
    {
        MonitorRecording recording(server, wav);
        WaitFor([] { return false; }, 500);
        const auto sent = Call(QStringLiteral("POST"), url + QStringLiteral("api/followers/emergency"), session,
                               QJsonObject{{QStringLiteral("text"), QStringLiteral("请全体师生到操场集合")},
                                           {QStringLiteral("groups"), QJsonArray{QStringLiteral("体育馆")}}});
        ASSERT_EQ(sent.first, 200) << QJsonDocument(sent.second).toJson().toStdString();
        EXPECT_TRUE(WaitFor([&] {
            return Shell(followerApp, QStringLiteral("select Who || '|' || What from tb_Change where What = '紧急广播';")) == QStringLiteral("中心|紧急广播\n");
        }, 10000)) << Shell(followerApp, QStringLiteral("select Who, What from tb_Change;")).toStdString();
        WaitFor([] { return false; }, 4000);
        recording.Stop();
    }
    EXPECT_GT(RmsLevel(wav), 0.01) << "the broadcast was heard on the follower's output";
    EXPECT_TRUE(Shell(centreApp, QStringLiteral("select What || '|' || ValueAfter from tb_Change where What = '分机紧急广播';"))
                    .contains(QStringLiteral("请全体师生到操场集合（体育馆）")));
    // The page's reading roles reach no follower's addresses with a session.
    EXPECT_EQ(Call(QStringLiteral("POST"), url + QStringLiteral("api/follow/poll?wait=0"), session).first, 401);
}

// What a follower must not take, as a table: music whose bytes are not
// those the bundle names, a revoked token, a centre whose certificate is
// not the one pinned, another group's bundle, and a bundle of another
// centre than the one it follows. Each says why and keeps what it rings.
TEST_F(Follow, WhatAFollowerMustNotTakeItRefusesAndSaysWhy)
{
    Installed firstApp;
    Shell(centreApp, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("午休"), QStringLiteral("每天"),
                            QStringLiteral("12:00:00"), QStringLiteral("12:00:01"), music));
    QStringList tokens;
    const QString url = MakeCentre(centreApp, FreePort(),
                                   {QStringLiteral("jxl-1"), QStringLiteral("jxl-2"), QStringLiteral("jxl-3"), QStringLiteral("jxl-4"),
                                    QStringLiteral("jxl-5"), QStringLiteral("jxl-6")},
                                   QStringLiteral("教学楼"), &tokens);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_EQ(RunProgram(centreApp.Ctl(), {QStringLiteral("follower"), QStringLiteral("remove"), QStringLiteral("jxl-3")},
                         QProcessEnvironment::systemEnvironment()).exitCode, 0);
    RunningService centre(centreApp, bus, server, QStringLiteral("2026-12-14 08:00:00"));
    ASSERT_TRUE(centre.Started()) << centre.Said().toStdString();
    // A first follower takes the bundle as it is.
    ASSERT_TRUE(SetFollow(firstApp, url, QStringLiteral("教学楼"), tokens.value(0)));
    {
        RunningService first(firstApp, bus, server, QStringLiteral("2026-12-14 08:00:00"));
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(WaitFor([&] { return Status(first).value(QStringLiteral("follow")).toObject().value(QStringLiteral("version")).toInt() == 1; }, 20000))
            << Problems(first).toStdString();
    }
    // The music changes on the centre's disk behind its back (its size and
    // time kept): the bundle still names the bytes it had.
    {
        QFile file(music);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QDateTime changed = file.fileTime(QFileDevice::FileModificationTime);
        QByteArray bytes = file.readAll();
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
        file.seek(0);
        file.write(bytes);
        file.setFileTime(changed, QFileDevice::FileModificationTime);
    }

    struct Case {
        const char* name;
        QString token;
        QString group;
        std::function<void(const Installed&)> prepare;
        QString said;
        QString plansAfter;
    };
    const QString kept = firstApp.DataDir() + QStringLiteral("/follow/bundle.json");
    const std::vector<Case> cases{
        {"music that does not match its hash", tokens.value(1), QStringLiteral("教学楼"), {}, QStringLiteral("校验失败"), QString()},
        {"a revoked token", tokens.value(2), QStringLiteral("教学楼"), {}, QStringLiteral("分机令牌无效或已被撤销"), QString()},
        {"a certificate other than the pinned one", tokens.value(3), QStringLiteral("教学楼"),
         [](const Installed& app) {
             IniHelper(app.Dir().path()).IniWriteString(QStringLiteral("Follow"), QStringLiteral("Fingerprint"), QString(64, QLatin1Char('0')));
         },
         QStringLiteral("中心证书指纹不符"), QString()},
        {"another group's bundle", tokens.value(4), QStringLiteral("宿舍楼"), {}, QStringLiteral("不能读取“宿舍楼”的方案"), QString()},
        {"a bundle of another centre", tokens.value(5), QStringLiteral("教学楼"),
         [&kept](const Installed& app) {
             // It followed another centre before (its kept bundle says so).
             QFile file(kept);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             QJsonObject bundle = QJsonDocument::fromJson(file.readAll()).object();
             bundle.insert(QStringLiteral("centre"), QStringLiteral("0123456789abcdef0123456789abcdef"));
             QDir().mkpath(app.DataDir() + QStringLiteral("/follow"));
             QFile copy(app.DataDir() + QStringLiteral("/follow/bundle.json"));
             ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
             copy.write(QJsonDocument(bundle).toJson());
         },
         QStringLiteral("方案来自另一个中心"), QStringLiteral("午休\n")},
    };
    std::vector<std::unique_ptr<Installed>> apps;
    std::vector<std::unique_ptr<RunningService>> followers;
    for (const Case& c : cases) {
        apps.push_back(std::make_unique<Installed>());
        ASSERT_TRUE(SetFollow(*apps.back(), url, c.group, c.token)) << c.name;
        if (c.prepare) c.prepare(*apps.back());
        followers.push_back(std::make_unique<RunningService>(*apps.back(), bus, server, QStringLiteral("2026-12-14 08:00:00")));
        ASSERT_TRUE(followers.back()->Started()) << c.name;
    }
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        EXPECT_TRUE(WaitFor([&] { return Problems(*followers[n]).contains(c.said); }, 20000))
            << c.name << ": " << Problems(*followers[n]).toStdString();
        EXPECT_EQ(Shell(*apps[n], QStringLiteral("select PlanName from tb_Plan;")), c.plansAfter) << c.name;
    }
    // The centre is as it was: nothing a follower sent changed its lists.
    EXPECT_EQ(Shell(centreApp, QStringLiteral("select PlanName from tb_Plan;")), QStringLiteral("午休\n"));
}

// A follower on a slow disk killed as a power cut would, at moments around
// its switch to a new bundle (the bundle kept on disk, the lists not yet
// written, or being written): started again, it rings the new bundle, each
// plan once, whatever the centre says meanwhile (the bundle it kept is the
// centre's current one, so the centre has nothing new to tell it).
TEST_F(Follow, AFollowerKilledAroundASwitchRingsTheNewBundleOnceWhenItStartsAgain)
{
    Installed followerApp;
    Shell(centreApp, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("早读"), QStringLiteral("每天"),
                            QStringLiteral("07:30:00"), QStringLiteral("07:30:10"), music));
    QStringList tokens;
    const QString url = MakeCentre(centreApp, FreePort(), {QStringLiteral("jxl-1")}, QStringLiteral("教学楼"), &tokens);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(SetFollow(followerApp, url, QStringLiteral("教学楼"), tokens.value(0)));
    RunningService centre(centreApp, bus, server, QStringLiteral("2026-12-14 09:00:00"));
    ASSERT_TRUE(centre.Started()) << centre.Said().toStdString();

    QProcessEnvironment env = bus.On(Installed::NoDisplay(server));
    env.insert(QStringLiteral("JIYIN_FSYNC_MS"), QStringLiteral("300"));
    const auto version = [&] {
        const Ran status = RunProgram(followerApp.Ctl(), {QStringLiteral("status")}, env);
        return QJsonDocument::fromJson(status.out.toUtf8()).object().value(QStringLiteral("follow")).toObject().value(QStringLiteral("version")).toInt();
    };
    const QString kept = followerApp.DataDir() + QStringLiteral("/follow/bundle.json");
    const auto keptHas = [&](const QString& name) {
        QFile file(kept);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(name);
    };
    struct Case {
        const char* name;
        int killAfterMs;  // after the new bundle is kept on disk
    };
    const Case cases[] = {{"at once", 0}, {"during the write", 350}, {"after it", 3000}};
    int expected = 1;
    auto follower = std::make_unique<QProcess>();
    followerApp.Start(*follower, QStringLiteral("2026-12-14 09:00:00"), env, followerApp.Service());
    ASSERT_TRUE(WaitFor([&] { return version() == 1; }, 30000));
    for (const Case& c : cases) {
        const QString plan = QStringLiteral("课间操%1").arg(expected);
        const Ran added = centre.Ctl({QStringLiteral("add"), QStringLiteral("--kind"), QStringLiteral("每天"), QStringLiteral("--music"), music},
                                     QStringLiteral("10:%1:00 %2\n").arg(expected, 2, 10, QLatin1Char('0')).arg(plan).toUtf8());
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
        ++expected;
        ASSERT_TRUE(WaitFor([&] { return keptHas(plan); }, 20000)) << c.name;
        if (c.killAfterMs) WaitFor([] { return false; }, c.killAfterMs);
        follower->kill();
        follower->waitForFinished(5000);
        follower = std::make_unique<QProcess>();
        followerApp.Start(*follower, QStringLiteral("2026-12-14 09:00:00"), env, followerApp.Service());
        EXPECT_TRUE(WaitFor([&] { return version() == expected; }, 30000)) << c.name << ": version " << version();
        EXPECT_EQ(Shell(followerApp, QStringLiteral("select count(*) from tb_Plan where PlanName = '%1';").arg(plan)), QStringLiteral("1\n")) << c.name;
        EXPECT_EQ(Shell(followerApp, QStringLiteral("select count(*) from tb_Plan;")), QStringLiteral("%1\n").arg(expected)) << c.name;
    }
    // Each version was taken once: the record says so, one row each.
    EXPECT_EQ(Shell(followerApp, QStringLiteral("select count(*), count(distinct ValueAfter) from tb_Change where What = '采用中心方案';")),
              QStringLiteral("%1|%1\n").arg(expected));
    follower->terminate();
    follower->waitForFinished(10000);
}
