// The engine as a service on a private session bus, black-box: jiyind on a
// file the stock sqlcipher shell filled, asked and commanded by jiyinctl,
// its sound recorded from a PulseAudio null sink, its log read back.
#include "AudioTestKit.h"
#include "EditJson.h"
#include "EngineBus.h"
#include "FollowerTokens.h"
#include "IniHelper.h"
#include "ProgramKit.h"
#include "SmtpSink.h"
#include "TestDatabase.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Runs `jiyinctl today` against this service and parses its standard output as a JSON array.
// Output that is empty or not an array becomes an empty array, because QJsonDocument::array()
// returns an empty array for any other document. The reload test relies on that to show an empty
// day.
QJsonArray TodayOf(const RunningService& service)
{
    return QJsonDocument::fromJson(service.Ctl({QStringLiteral("today")}).out.toUtf8()).array();
}

// Returns the first bell whose "name" matches exactly, so of two bells with the same name only the
// earlier one is seen. When none matches it returns an empty object, which callers test with
// isEmpty() or read as empty values.
QJsonObject BellNamed(const QJsonArray& bells, const QString& name)
{
    for (const QJsonValue& bell : bells)
        if (bell.toObject().value(QStringLiteral("name")).toString() == name) return bell.toObject();
    return {};
}

// Every command of jiyinctl, with its exit code and what it says, against a
// running engine, another folder's (none) and no bus at all.
TEST(Jiyinctl, CommandsAndExitCodesAsATable)
{
    // Each test builds its own PulseAudio server, private session bus and installed copy. Each one
    // is asserted running before going on, since every later step talks to one of them.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    // Builds a short MP3 in the installation's folder for both plans to play. Only its path goes
    // into the plans.
    const QString music = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), 0.5, 44100, 2, true);
    // The plans are inserted in this order, so the daily plan is the first row. The check on
    // "planId" further down expects it to be ID 1.
    Shell(app, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("第1节上课"), QStringLiteral("每天"),
                      QStringLiteral("09:00:00"), QStringLiteral("09:00:30"), music) +
                   Insert(QStringLiteral("每周定时播放"), QStringLiteral("已启用"), QStringLiteral("周二升旗"), QStringLiteral("周二"),
                          QStringLiteral("07:30:00"), QStringLiteral("07:35:00"), music));
    // The engine starts at 07:50 on a Monday. Its next bell is the daily 09:00 one, and the
    // Tuesday plan belongs to no bell of this day.
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 07:50:00"));  // a Monday
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();

    // An empty folder that no engine serves. The bus name depends on the Data folder, so jiyinctl
    // pointed here finds nothing to talk to.
    QTemporaryDir otherFolder;
    QProcessEnvironment other = service.Env();
    // Only the Data folder changes. The bus address stays the running one, so these cases reach a
    // working bus that has no engine for this folder and exit with 2.
    other.insert(QStringLiteral("JIYIN_DATA_DIR"), otherFolder.path());
    QProcessEnvironment noBus = service.Env();
    // The bus address names a socket path inside the empty folder that was never created.
    // Connecting fails before any engine is looked for, which gives the "session bus unavailable"
    // case.
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + otherFolder.path() + QStringLiteral("/none"));

    // One row per jiyinctl call. A null env means the service's own environment. An empty out or
    // err checks nothing, because QString::contains of an empty string is always true. The exit
    // codes in the table follow one pattern: 0 on success, 1 for a bad command or argument, and 2
    // when there is no engine or no bus.
    struct Case {
        const char* what;
        QStringList arguments;
        const QProcessEnvironment* env;
        int exitCode;
        QString out;  // in stdout
        QString err;  // in stderr
    } cases[] = {
        {"status", {QStringLiteral("status")}, nullptr, 0, QStringLiteral("\"dataFolder\": \"%1\"").arg(app.DataDir()), {}},
        {"status names the next bell", {QStringLiteral("status")}, nullptr, 0, QStringLiteral("\"at\": \"2026-12-14 09:00:00\""), {}},
        {"today", {QStringLiteral("today")}, nullptr, 0, QStringLiteral("\"state\": \"待播放\""), {}},
        {"reload all", {QStringLiteral("reload")}, nullptr, 0, {}, {}},
        {"reload one kind", {QStringLiteral("reload"), QStringLiteral("每天")}, nullptr, 0, {}, {}},
        {"reload the holidays", {QStringLiteral("reload"), QStringLiteral("节假日")}, nullptr, 0, {}, {}},
        {"stop with nothing playing", {QStringLiteral("stop")}, nullptr, 0, QStringLiteral("已停止"), {}},
        {"version", {QStringLiteral("--version")}, &other, 0, QStringLiteral("jiyinctl 2.0"), {}},
        {"help", {QStringLiteral("--help")}, nullptr, 0, QStringLiteral("用法：jiyinctl"), {}},
        {"ring an unknown plan", {QStringLiteral("ring"), QStringLiteral("999")}, nullptr, 1, {}, QStringLiteral("没有 ID 为 999 的计划")},
        {"ring a word", {QStringLiteral("ring"), QStringLiteral("abc")}, nullptr, 1, {}, QStringLiteral("计划 ID“abc”无效")},
        {"ring without an ID", {QStringLiteral("ring")}, nullptr, 1, {}, QStringLiteral("用法：jiyinctl ring ID")},
        {"reload an unknown list", {QStringLiteral("reload"), QStringLiteral("每年")}, nullptr, 1, {}, QStringLiteral("没有名为“每年”的列表")},
        {"status with an argument", {QStringLiteral("status"), QStringLiteral("x")}, nullptr, 1, {}, QStringLiteral("不接受参数")},
        {"unknown command", {QStringLiteral("frobnicate")}, nullptr, 1, {}, QStringLiteral("未知的命令“frobnicate”")},
        {"no command", {}, nullptr, 1, {}, QStringLiteral("用法：jiyinctl")},
        {"status, no engine on the folder", {QStringLiteral("status")}, &other, 2, {}, QStringLiteral("上没有运行的引擎")},
        {"ring, no engine on the folder", {QStringLiteral("ring"), QStringLiteral("1")}, &other, 2, {}, QStringLiteral("上没有运行的引擎")},
        {"no session bus", {QStringLiteral("today")}, &noBus, 2, {}, QStringLiteral("会话总线不可用")},
        {"emergency without content", {QStringLiteral("emergency")}, nullptr, 1, {}, QStringLiteral("用法：jiyinctl emergency")},
        {"emergency, text and a file", {QStringLiteral("emergency"), QStringLiteral("--text"), QStringLiteral("a"), music}, nullptr, 1,
         {}, QStringLiteral("用法：jiyinctl emergency")},
        {"emergency, empty text", {QStringLiteral("emergency"), QStringLiteral("--text"), QStringLiteral(" ")}, nullptr, 1, {},
         QStringLiteral("播报文字为空")},
        {"emergency, repeat 0", {QStringLiteral("emergency"), QStringLiteral("--text"), QStringLiteral("请注意"),
                                 QStringLiteral("--repeat"), QStringLiteral("0")}, nullptr, 1, {}, QStringLiteral("次数“0”无效")},
        {"emergency, no such file", {QStringLiteral("emergency"), QStringLiteral("/no/such.mp3")}, nullptr, 1, {},
         QStringLiteral("声音文件不存在或无法读取：/no/such.mp3")},
        {"emergency, not a sound file", {QStringLiteral("emergency"), app.DataFile()}, nullptr, 1, {},
         QStringLiteral("只能播放 MP3 或 WAV 文件")},
    };
    // jiyind's own --help and --version print and leave, touching nothing:
    // no Data folder made, no bus name taken.
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        // Each option gets a fresh temporary home and a Data path two levels below it that does
        // not exist. Creating any part of that path would show up in the check below.
        QTemporaryDir home;
        QProcessEnvironment env = service.Env();
        const QString data = home.filePath(QStringLiteral("no/Data"));
        env.insert(QStringLiteral("JIYIN_DATA_DIR"), data);
        // This runs the engine program itself, not jiyinctl, with the Data folder pointed at the
        // missing path.
        const Ran ran = RunProgram(app.Service(), {option}, env);
        EXPECT_EQ(ran.exitCode, 0) << option.toStdString() << ran.err.toStdString();
        // The usage text must come first for --help and the version line first for --version. Text
        // printed before either would fail the check.
        EXPECT_TRUE(ran.out.startsWith(option == QLatin1String("--help") ? QStringLiteral("用法：jiyind") : QStringLiteral("jiyind 2.0")))
            << ran.out.toStdString();
        // The Data path is still missing, so neither option created the folder or anything inside
        // it.
        EXPECT_FALSE(QFileInfo::exists(data)) << option.toStdString() << " made the Data folder";
    }
    // Cases run one after another against the same engine. The reload and stop rows therefore act
    // on the live service before the later rows run.
    for (const Case& c : cases) {
        // Names the failing row in gtest's output, because every row shares the same assertions.
        SCOPED_TRACE(c.what);
        // Rows with their own environment use it. All others use the service's environment, which
        // points at the running engine.
        const Ran ran = RunProgram(app.Ctl(), c.arguments, c.env ? *c.env : service.Env());
        EXPECT_EQ(ran.exitCode, c.exitCode) << ran.out.toStdString() << ran.err.toStdString();
        EXPECT_TRUE(ran.out.contains(c.out)) << ran.out.toStdString();
        EXPECT_TRUE(ran.err.contains(c.err)) << ran.err.toStdString();
        // A failing command writes nothing to standard output. With exit code 1 or 2, any text on
        // stdout fails the case.
        EXPECT_TRUE(c.exitCode == 0 || ran.out.isEmpty()) << ran.out.toStdString();
    }

    // today: every bell of the day with its state, a silent one with why.
    const QJsonArray bells = TodayOf(service);
    // Read after the table has run, including its reloads. The bell must still be listed with its
    // fields as the engine reports them after those reloads.
    const QJsonObject daily = BellNamed(bells, QStringLiteral("第1节上课"));
    EXPECT_EQ(daily.value(QStringLiteral("time")).toString(), QStringLiteral("09:00:00"));
    // The plan's row ID, given as a JSON integer.
    EXPECT_EQ(daily.value(QStringLiteral("planId")).toInteger(), 1);
    EXPECT_EQ(daily.value(QStringLiteral("kind")).toString(), QStringLiteral("每天定时播放"));
    EXPECT_EQ(daily.value(QStringLiteral("output")).toString(), QStringLiteral("默认输出"));
    EXPECT_EQ(daily.value(QStringLiteral("state")).toString(), QStringLiteral("待播放"));
    // The weekly plan is for Tuesday and 2026-12-14 is a Monday, so today's list must not name it
    // at all.
    EXPECT_TRUE(BellNamed(bells, QStringLiteral("周二升旗")).isEmpty()) << "a weekly plan of Tuesday is not Monday's bell";
}

// ring plays the plan now through the queue and logs it as a run of that
// plan; a one-off plan rung by hand keeps its own date and status. stop ends
// what plays as stopped by the user.
// A rainy Monday in week 4 of the term under libfaketime: the real jiyind
// rings the rainy-day timetable's bell and the 双周 one, and nothing of the
// winter timetable or of the 单周 rotation; all four are in today's list,
// the silent ones with why.
TEST(Jiyinctl, TheTimetableAndWeekOfTheDayDecideWhatTheServiceRings)
{
    // Same set-up as the other tests: PulseAudio server, private bus, installed copy, each checked
    // before use.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    const QString music = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), 0.5, 44100, 2, true);
    // Four daily plans two seconds apart, from 08:00:00 to 08:00:06, each one second long. They
    // take IDs 1 to 4 in this order, and the tb_PlanScheme rows below refer to those IDs.
    QString sql = Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("起床"), QStringLiteral("每天"),
                         QStringLiteral("08:00:00"), QStringLiteral("08:00:01"), music) +
                  Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("雨天广播"), QStringLiteral("每天"),
                         QStringLiteral("08:00:02"), QStringLiteral("08:00:03"), music) +
                  Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("午休甲"), QStringLiteral("每天"),
                         QStringLiteral("08:00:04"), QStringLiteral("08:00:05"), music) +
                  Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("午休乙"), QStringLiteral("每天"),
                         QStringLiteral("08:00:06"), QStringLiteral("08:00:07"), music);
    // The winter timetable is the default. 2027-03-15 switches to the rainy-day timetable. Plan 1
    // belongs to winter, plan 2 to rainy, plan 3 to the 单周 rotation and plan 4 to the 双周 one. The
    // rotation starts 2027-02-22, 21 days before 2027-03-15. Days 0–6 are week 1, so day 21 falls
    // in week 4, an even week. That is why only plans 2 and 4 should ring.
    sql += QStringLiteral(
        "insert into tb_Scheme (SchemeName, Note, IsDefault) values ('冬季作息', '', '是'), ('雨天作息', '', '');"
        "insert into tb_SchemeDay (SwitchDate, SchemeName) values ('2027-03-15', '雨天作息');"
        "insert into tb_SchemeSetting (Name, Value) values ('轮换起始日期', '2027-02-22');"
        "insert into tb_PlanScheme (PlanID, SchemeName, Rotation, AnchorDate) values (1, '冬季作息', '', ''), (2, '雨天作息', '', ''),"
        " (3, '', '单周', ''), (4, '', '双周', '');");
    Shell(app, sql);
    // Four seconds before the first plan's time, on the rainy Monday. The four bells fall inside
    // the next eleven seconds.
    RunningService service(app, bus, server, QStringLiteral("2027-03-15 07:59:56"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();
    // Each entry becomes "name state reason". A pending bell has an empty reason, which leaves the
    // trailing space seen in the expected list.
    QStringList today;
    for (const QJsonValue& bell : QJsonDocument::fromJson(service.Ctl({QStringLiteral("today")}).out.toUtf8()).array())
        today << bell.toObject().value(QStringLiteral("name")).toString() + QLatin1Char(' ') + bell.toObject().value(QStringLiteral("state")).toString() +
                     QLatin1Char(' ') + bell.toObject().value(QStringLiteral("reason")).toString();
    // Plan 1 is silent because the day uses the rainy timetable, and plan 3 because week 4 is not
    // its rotation. The other two wait to ring.
    EXPECT_EQ(today, QStringList({QStringLiteral("起床 不播放 当日为雨天作息"), QStringLiteral("雨天广播 待播放 "),
                                  QStringLiteral("午休甲 不播放 不在本周轮换"), QStringLiteral("午休乙 待播放 ")}));
    // status reports the day's timetable and rotation week under "scheme". The week is 4, as
    // worked out from the rotation's start date above.
    const QJsonObject scheme = QJsonDocument::fromJson(service.Ctl({QStringLiteral("status")}).out.toUtf8()).object().value(QStringLiteral("scheme")).toObject();
    EXPECT_EQ(scheme.value(QStringLiteral("scheme")).toString(), QStringLiteral("雨天作息"));
    EXPECT_EQ(scheme.value(QStringLiteral("week")).toInt(), 4);
    // Waits up to 20 seconds for two run records, one per bell that rings.
    ASSERT_TRUE(WaitFor([&] { return Shell(app, QStringLiteral("select count(*) from tb_Log;")) == QStringLiteral("2\n"); }, 20000))
        << service.Said().toStdString();
    // A predicate that never holds turns WaitFor into a 1.5 second pause, long enough for a
    // wrongly rung third bell to be logged.
    WaitFor([] { return false; }, 1500);  // nothing more comes
    // Ordered by ID, so the runs appear in the order they rang, with the rainy-day bell first.
    EXPECT_EQ(Shell(app, QStringLiteral("select PlanName || '|' || Status from tb_Log order by ID;")),
              QStringLiteral("雨天广播|成功完成\n午休乙|成功完成\n"));
}

// The system's clock as timedated tells it (here python3-dbusmock's
// template): unsynchronised in another time zone, warned in jiyinctl
// status (and so on the page and in the window's status line); put right,
// the warnings go.
TEST(Jiyinctl, StatusWarnsOfAClockNotSynchronisedOrInAnotherTimeZone)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    // The mocked clock reports Europe/Berlin and not synchronised. Both are conditions status is
    // expected to warn about.
    ASSERT_TRUE(bus.MockTimedated(QStringLiteral("Europe/Berlin"), false));
    Installed app;
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 07:50:00"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();
    const auto status = [&] { return QJsonDocument::fromJson(service.Ctl({QStringLiteral("status")}).out.toUtf8()).object(); };
    // The clock object appears only once the engine has asked timedated, so status is polled for
    // up to 10 seconds instead of read once.
    ASSERT_TRUE(WaitFor([&] { return status().value(QStringLiteral("clock")).isObject(); }, 10000)) << service.Said().toStdString();
    const QJsonObject clock = status().value(QStringLiteral("clock")).toObject();
    // The default of true means a missing "synchronized" key also fails, not only a true one.
    EXPECT_FALSE(clock.value(QStringLiteral("synchronized")).toBool(true));
    EXPECT_EQ(clock.value(QStringLiteral("timeZone")).toString(), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(clock.value(QStringLiteral("expectedTimeZone")).toString(), QStringLiteral("Asia/Shanghai"));
    // The caption names the zone the bells follow.
    EXPECT_EQ(clock.value(QStringLiteral("caption")).toString(), QStringLiteral("本机时间（Europe/Berlin）"));
    // The status line holds the latest warning: the time zone's, asked after NTP's.
    const QString problems = status().value(QStringLiteral("problems")).toString();
    EXPECT_EQ(problems, QStringLiteral("⚠ 系统时区为 Europe/Berlin，不是学校设置的 Asia/Shanghai：铃声按 Europe/Berlin 的时间播放"));
}

// An amplifier's on command that hangs: the bell still rings on its second,
// the command is killed at its timeout and told, and the off command runs
// after the bell.
TEST(Jiyinctl, AnAmplifierCommandThatHangsHoldsUpNoBell)
{
    // Same set-up as the other tests.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    // Builds a short MP3 for the one bell of this test.
    const QString music = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), 0.5, 44100, 2, true);
    // One daily bell at 08:00:00, one second long, surrounded by the amplifier commands set below.
    Shell(app, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("上课"), QStringLiteral("每天"),
                      QStringLiteral("08:00:00"), QStringLiteral("08:00:01"), music));
    // Both scripts append their first argument here, so the file records the order in which the on
    // and off commands ran.
    const QString switched = app.Dir().filePath(QStringLiteral("amplifier.log"));
    // Writes a shell script that logs "$1" and then runs the given body, and makes it executable
    // for its owner. The log path goes inside single quotes in the script, so folder names with
    // spaces still work. Returns the script's full path.
    const auto script = [&](const QString& name, const QString& body) {
        QFile file(app.Dir().filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n%2\n").arg(switched, body).toUtf8());
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return file.fileName();
    };
    IniHelper ini{app.Dir().path()};
    // The on script's name holds a space, so its path is wrapped in double quotes before the " on"
    // argument. That gives "…/amp on" on. Its body, exec sleep 60, keeps it running far past the 3
    // second timeout.
    ini.IniWriteString(QStringLiteral("AmplifierOn"), QStringLiteral("默认"), script(QStringLiteral("amp on"), QStringLiteral("exec sleep 60")) .prepend(QLatin1Char('"')) + QStringLiteral("\" on"));
    // The off script has no space in its name and an empty body. It logs "off" and exits at once.
    ini.IniWriteString(QStringLiteral("AmplifierOff"), QStringLiteral("默认"), script(QStringLiteral("amp-off"), QString()) + QStringLiteral(" off"));
    ini.IniWriteString(QStringLiteral("Amplifier"), QStringLiteral("TimeoutSeconds"), QStringLiteral("3"));
    ini.IniWriteString(QStringLiteral("Amplifier"), QStringLiteral("OffAfterSeconds"), QStringLiteral("2"));
    // The engine starts ten seconds before the 08:00:00 bell, leaving time for the on command to
    // be started and then to hang.
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 07:59:50"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();
    // Reads the switch log. A file not yet written gives an empty string, so the polls below
    // simply keep waiting.
    const auto heard = [&] {
        QFile file(switched);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // "on" alone means the on command started and the off command has not run yet.
    ASSERT_TRUE(WaitFor([&] { return heard() == QStringLiteral("on\n"); }, 10000)) << service.Said().toStdString();
    // status must report that the on command was killed after its 3 second timeout. It has 8
    // seconds to do so.
    ASSERT_TRUE(WaitFor([&] { return service.Ctl({QStringLiteral("status")}).out.contains(QStringLiteral("超时（3 秒未结束），已终止")); }, 8000))
        << service.Ctl({QStringLiteral("status")}).out.toStdString();
    ASSERT_TRUE(WaitFor([&] { return Shell(app, QStringLiteral("select count(*) from tb_Log;")).trimmed() == QStringLiteral("1"); }, 15000))
        << service.Said().toStdString();
    // The join yields one row per run. "StartDelayMs < 500" prints as 1 when the bell started
    // within half a second of its time, so the hanging command did not delay it.
    EXPECT_EQ(Shell(app, QStringLiteral("select l.Status, s.StartDelayMs < 500 from tb_Log l join tb_LogStart s on s.LogID = l.ID;")),
              QStringLiteral("成功完成|1\n"));
    // The off command runs only after the bell, which leaves "on" then "off" in the log.
    EXPECT_TRUE(WaitFor([&] { return heard() == QStringLiteral("on\noff\n"); }, 10000)) << heard().toStdString();
}

// Telling a person by mail (a local aiosmtpd, STARTTLS): a bell missed
// while the service was off, then the sound output unloaded and loaded
// again, each told exactly once, and each recovery once.
TEST(Jiyinctl, AMissedBellAndAVanishedOutputAreMailedOnceEachWithTheirRecovery)
{
    // Same set-up as the other tests, plus a local SMTP server that collects the subjects of the
    // mails it receives.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    SmtpSink smtp;
    ASSERT_TRUE(smtp.Running());
    Installed app;
    const QString music = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), 0.5, 44100, 2, true);
    // The 07:59:30 bell falls after the last recorded run, 07:59:00, and before the start,
    // 08:00:10, so it counts as missed. The 08:00:16 and 08:01:40 bells come after the start.
    Shell(app, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("早读"), QStringLiteral("每天"),
                      QStringLiteral("07:59:30"), QStringLiteral("07:59:31"), music) +
                   Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("第一节上课"), QStringLiteral("每天"),
                          QStringLiteral("08:00:16"), QStringLiteral("08:00:17"), music) +
                   Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("第一节下课"), QStringLiteral("每天"),
                          QStringLiteral("08:01:40"), QStringLiteral("08:01:41"), music) +
                   QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) values ('元旦', '已启用', '2027-01-01', '2027-01-01');"));
    // The service last ran at 07:59:00: the 07:59:30 bell was missed.
    QFile alive(app.DataDir() + QStringLiteral("/jiyin.alive"));
    // The alive file holds the moment the service last ran. Here it is written before the engine
    // starts, so the engine reads it on start-up.
    ASSERT_TRUE(alive.open(QIODevice::WriteOnly));
    alive.write("2026-12-14 07:59:00\n");
    alive.close();
    IniHelper ini{app.Dir().path()};
    // These settings tell the engine where and how to send alert mail, and under which name.
    ini.IniWriteString(QStringLiteral("Alert"), QStringLiteral("MailTo"), QStringLiteral("office@school.cn"));
    ini.IniWriteString(QStringLiteral("Alert"), QStringLiteral("SmtpUrl"), smtp.Url());
    ini.IniWriteString(QStringLiteral("Alert"), QStringLiteral("CaFile"), smtp.CaFile());
    ini.IniWriteString(QStringLiteral("Alert"), QStringLiteral("Name"), QStringLiteral("教学楼"));
    // Starting at 08:00:10 puts the 07:59:30 bell in the past and the 08:00:16 one six seconds
    // ahead.
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 08:00:10"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();
    // Waits up to 40 seconds for at least count mails. Checking ">=" rather than "==" lets the
    // later exact count catch any extra mail.
    const auto mailed = [&](int count) { return WaitFor([&] { return smtp.Subjects().size() >= count; }, 40000); };

    // The first two mails are the missed bell and then the recovery, in that order.
    ASSERT_TRUE(mailed(2)) << smtp.Subjects().join(QLatin1Char('|')).toStdString() << service.Said().toStdString();
    EXPECT_EQ(smtp.Subjects().mid(0, 2), QStringList({QStringLiteral("【教学楼】铃声异常：07:59:30 早读 已错过（程序未运行：计划时间 2026-12-14 07:59:30 未播放）"),
                                                      QStringLiteral("【教学楼】铃声已恢复正常")}));
    // The output goes: told when the next bell comes near (08:00:40).
    const QString module = server.Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
                               .split(QLatin1Char('\n'))
                               .filter(QStringLiteral("sink_name=") + PulseTestServer::Sink())
                               .value(0)
                               .section(QLatin1Char('\t'), 0, 0);
    // The module's index is the first tab-separated field of the one short listing line that names
    // the test sink. An empty result means the sink was not found.
    ASSERT_FALSE(module.isEmpty());
    // Unloading the module removes the engine's output while it is running.
    server.Pactl({QStringLiteral("unload-module"), module});
    ASSERT_TRUE(mailed(3)) << smtp.Subjects().join(QLatin1Char('|')).toStdString() << service.Said().toStdString();
    EXPECT_TRUE(smtp.Subjects().value(2).startsWith(QStringLiteral("【教学楼】音频输出异常："))) << smtp.Subjects().value(2).toStdString();
    // Loading a null sink under the same name brings the output back, which should give the fourth
    // mail, the recovery.
    server.Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + PulseTestServer::Sink()});
    ASSERT_TRUE(mailed(4)) << smtp.Subjects().join(QLatin1Char('|')).toStdString() << service.Said().toStdString();
    EXPECT_EQ(smtp.Subjects().value(3), QStringLiteral("【教学楼】音频输出已恢复正常"));
    // Nothing more: each was told once.
    WaitFor([] { return false; }, 3000);
    // Exactly four mails were sent: each fault and each recovery once.
    EXPECT_EQ(smtp.Subjects().size(), 4) << smtp.Subjects().join(QLatin1Char('|')).toStdString();
    // The mail password: kept in the database, recorded as set, never as itself.
    const Ran password = service.Ctl({QStringLiteral("alert"), QStringLiteral("password")}, "邮件密码-2026\n");
    EXPECT_EQ(password.exitCode, 0) << password.err.toStdString();
    // The secrets table holds one row, by name only.
    EXPECT_EQ(Shell(app, QStringLiteral("select Name from tb_Secret;")), QStringLiteral("SmtpPassword\n"));
    // The change record is written shortly after the command, so it is polled for up to 5 seconds.
    EXPECT_TRUE(WaitFor([&] { return Shell(app, QStringLiteral("select count(*) from tb_Change where What = '设置报警邮件密码';")) == QStringLiteral("1\n"); }, 5000));
    // The whole change table, dumped, must not contain the password text.
    EXPECT_FALSE(Shell(app, QStringLiteral("select * from tb_Change;")).contains(QStringLiteral("邮件密码-2026")));
}

// Waking the bell computer by its RTC: the service writes the coming
// days' wake moments (a holiday skipped, a make-up Sunday woken), and
// `jiyinctl wake install` (here into a folder standing for /) writes the
// system units from them, which systemd-analyze verify takes; a change of
// the bells reaches the file, and `wake apply` the timer's times.
TEST(Jiyinctl, TheWakeTimerFollowsAWeekWithAHolidayAndAMakeUpDayAndIsVerified)
{
    // Same set-up as the other tests.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    const QString music = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), 0.5, 44100, 2, true);
    // One weekday bell at 07:40. 2027-01-01 is a holiday, and Sunday 2027-01-03 is a make-up day
    // that follows Friday's timetable.
    Shell(app, Insert(QStringLiteral("每周定时播放"), QStringLiteral("已启用"), QStringLiteral("早读"), QStringLiteral("周一、二、三、四、五"),
                      QStringLiteral("07:40:00"), QStringLiteral("07:40:30"), music) +
               QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) values ('元旦', '已启用', '2027-01-01', '2027-01-01');"
                              "insert into tb_Workday (WorkdayName, Status, WorkDate, FollowWeekday) values ('元旦调休', '已启用', '2027-01-03', '周五');"));
    IniHelper ini{app.Dir().path()};
    // The computer wakes 15 minutes before the first bell of a day, so 07:40 gives 07:25.
    ini.IniWriteString(QStringLiteral("Wake"), QStringLiteral("PcMinutesBefore"), QStringLiteral("15"));
    // The engine starts on Monday 2026-12-28.
    RunningService service(app, bus, server, QStringLiteral("2026-12-28 06:00:00"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();
    const QString times = app.DataDir() + QStringLiteral("/wake.times");
    // Reads wake.times, dropping blank lines and '#' comment lines. A missing file gives an empty
    // list, so the poll below keeps waiting.
    const auto moments = [&] {
        QFile file(times);
        QStringList lines;
        if (file.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (!line.startsWith(QLatin1Char('#'))) lines << line;
        return lines;
    };
    // Monday to Thursday, then no Friday 01-01 because it is the holiday, and no Saturday 01-02
    // because it has no weekday bell. Sunday 01-03 is woken as a Friday, and Monday 01-04 is
    // included. All wake at 07:25.
    const QStringList week{QStringLiteral("2026-12-28 07:25:00"), QStringLiteral("2026-12-29 07:25:00"), QStringLiteral("2026-12-30 07:25:00"),
                           QStringLiteral("2026-12-31 07:25:00"), QStringLiteral("2027-01-03 07:25:00"), QStringLiteral("2027-01-04 07:25:00")};
    ASSERT_TRUE(WaitFor([&] { return moments() == week; }, 10000)) << moments().join(QLatin1Char(',')).toStdString();

    QTemporaryDir root;
    // --root writes the units below the temporary folder instead of /, --data names the folder
    // holding wake.times, and --no-enable leaves systemd itself untouched.
    const Ran install = RunProgram(app.Ctl(), {QStringLiteral("wake"), QStringLiteral("install"), QStringLiteral("--root"), root.path(),
                                               QStringLiteral("--data"), app.DataDir(), QStringLiteral("--no-enable")},
                                   service.Env(), 30000);
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString() << install.out.toStdString();
    const QString units = root.path() + QStringLiteral("/etc/systemd/system/");
    // Reads the timer's drop-in, or an empty string when it is missing.
    const auto dropIn = [&] {
        QFile file(units + QStringLiteral("jiyin-wake.timer.d/times.conf"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // In systemd an empty OnCalendar= clears every earlier value, so the drop-in replaces the
    // timer's times instead of adding to them. One line per wake moment follows.
    QString expected = QStringLiteral("OnCalendar=\n");
    for (const QString& at : week) expected += QStringLiteral("OnCalendar=") + at + QLatin1Char('\n');
    // endsWith allows a header before the times, but nothing may follow them.
    EXPECT_TRUE(dropIn().endsWith(expected)) << dropIn().toStdString();
    QFile timer(units + QStringLiteral("jiyin-wake.timer"));
    ASSERT_TRUE(timer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(timer.readAll().contains("WakeSystem=true"));
    // Verified with the system's own environment, because systemd-analyze needs nothing from the
    // test's bus.
    const Ran verify = RunProgram(QStringLiteral("systemd-analyze"),
                                  {QStringLiteral("verify"), units + QStringLiteral("jiyin-wake.timer"), units + QStringLiteral("jiyin-wake.service"),
                                   units + QStringLiteral("jiyin-wake-apply.path"), units + QStringLiteral("jiyin-wake-apply.service")},
                                  QProcessEnvironment::systemEnvironment(), 30000);
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString() << verify.out.toStdString();

    // The bells change: the file follows, and the apply the path unit runs puts it in the drop-in.
    const Ran added = service.Ctl({QStringLiteral("add"), QStringLiteral("--kind"), QStringLiteral("每天"), QStringLiteral("--music"), music},
                                  "07:00 晨跑\n");
    // Adds a daily 07:00 bell, with the time and name given on standard input.
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // 07:00 minus 15 minutes is 06:45, so the earliest bell of 2026-12-28 now wakes the computer
    // at 06:45.
    ASSERT_TRUE(WaitFor([&] { return moments().value(0) == QStringLiteral("2026-12-28 06:45:00"); }, 10000))
        << moments().join(QLatin1Char(',')).toStdString();
    // From 12-28 to 01-04 is eight days. The daily bell covers all of them except the holiday,
    // which leaves seven.
    EXPECT_EQ(moments().size(), 7) << "every day of the week but the holiday now has a bell";
    // apply reads the given times file and rewrites the drop-in below the same root.
    const Ran apply = RunProgram(app.Ctl(), {QStringLiteral("wake"), QStringLiteral("apply"), times, QStringLiteral("--root"), root.path(),
                                             QStringLiteral("--no-enable")},
                                 service.Env(), 30000);
    ASSERT_EQ(apply.exitCode, 0) << apply.err.toStdString();
    // Saturday 2027-01-02 has only the new daily bell, so its presence proves the drop-in took the
    // new file.
    EXPECT_TRUE(dropIn().contains(QStringLiteral("OnCalendar=2027-01-02 06:45:00\n"))) << dropIn().toStdString();
}

// Followers made on the centre with jiyinctl, no engine running: the token
// shown once on standard output, only its hash in the settings file, and
// a removed follower's token no longer taken.
TEST(Jiyinctl, AFollowersTokenIsShownOnceKeptAsAHashAndRevoked)
{
    // No engine is started. The follower commands work on the settings file alone.
    Installed app;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Runs jiyinctl with the system environment and a 15 second limit.
    const auto ctl = [&](const QStringList& arguments) { return RunProgram(app.Ctl(), arguments, env, 15000); };
    const Ran added = ctl({QStringLiteral("follower"), QStringLiteral("add"), QStringLiteral("jxl-1"), QStringLiteral("--group"), QStringLiteral("教学楼")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // The token is the whole of standard output, trimmed.
    const QString token = added.out.trimmed();
    EXPECT_EQ(token.size(), 43) << added.out.toStdString();
    // The note that the token is shown only this once goes to standard error, leaving stdout as
    // just the token.
    EXPECT_TRUE(added.err.contains(QStringLiteral("只显示这一次"))) << added.err.toStdString();
    // Reads the settings through the same helper the program uses, so FollowerTokens sees what
    // jiyinctl wrote.
    const IniHelper ini{app.Dir().path()};
    QFile settings(app.DataDir() + QStringLiteral("/Config.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // The settings file, read raw, must not contain the token.
    EXPECT_FALSE(settings.readAll().contains(token.toLatin1()));
    // Verify finds the follower from the plain token and returns its group.
    EXPECT_EQ(FollowerTokens::Verify(FollowerTokens::Read(ini), token)->group, QStringLiteral("教学楼"));

    // Rows run in order on the same settings file, so "list" sees jiyin-1 and the second "remove"
    // finds it already gone.
    struct Case {
        QStringList arguments;
        int exitCode;
        // said is searched in stdout and stderr joined, so it does not matter which stream carries
        // the text.
        QString said;  // a part of what it says (stdout, then stderr)
    } cases[] = {
        {{QStringLiteral("follower"), QStringLiteral("add"), QStringLiteral("jxl-1"), QStringLiteral("--group"), QStringLiteral("教学楼")}, 1, QStringLiteral("已有分机“jxl-1”")},
        {{QStringLiteral("follower"), QStringLiteral("add"), QStringLiteral("ssl 1"), QStringLiteral("--group"), QStringLiteral("宿舍楼")}, 1, QStringLiteral("分机名“ssl 1”无效")},
        {{QStringLiteral("follower"), QStringLiteral("add"), QStringLiteral("ssl-1"), QStringLiteral("--group"), QStringLiteral("a,b")}, 1, QStringLiteral("组名“a,b”无效")},
        {{QStringLiteral("follower"), QStringLiteral("list")}, 0, QStringLiteral("jxl-1\t教学楼")},
        {{QStringLiteral("follower"), QStringLiteral("remove"), QStringLiteral("jxl-1")}, 0, QStringLiteral("令牌不再有效")},
        {{QStringLiteral("follower"), QStringLiteral("remove"), QStringLiteral("jxl-1")}, 1, QStringLiteral("没有分机“jxl-1”")},
    };
    for (const Case& c : cases) {
        const Ran ran = ctl(c.arguments);
        EXPECT_EQ(ran.exitCode, c.exitCode) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE((ran.out + ran.err).contains(c.said)) << (ran.out + ran.err).toStdString();
    }
    // After the removal the same token no longer verifies.
    EXPECT_FALSE(FollowerTokens::Verify(FollowerTokens::Read(ini), token)) << "revoked";
    // With the only follower removed, list prints nothing.
    EXPECT_TRUE(ctl({QStringLiteral("follower"), QStringLiteral("list")}).out.isEmpty());
}

// ring plays a plan at once through the queue and logs it as a run of that plan. A one-off plan
// rung by hand keeps its own date and status. stop ends what plays, logged as stopped by the user.
TEST(Jiyinctl, RingPlaysNowAndIsLoggedStopEndsIt)
{
    // Same set-up as the other tests.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    const QString shortMusic = MakeMp3(app.Dir(), QStringLiteral("short.mp3"), 1, 44100, 2, true);
    const QString longMusic = MakeMp3(app.Dir(), QStringLiteral("long.mp3"), 30, 44100, 2, true);
    // Plan 1 is a one-off on 2026-12-20, not today. Plan 2 is a daily 10:00 plan with the long
    // file. Starting at 07:50, neither would ring by itself during the test.
    Shell(app, Insert(QStringLiteral("一次性定时播放"), QStringLiteral("已启用"), QStringLiteral("考试"), QStringLiteral("2026-12-20"),
                      QStringLiteral("09:00:00"), QStringLiteral("09:00:30"), shortMusic) +
                   Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("眼保健操"), QStringLiteral("每天"),
                          QStringLiteral("10:00:00"), QStringLiteral("10:05:00"), longMusic));
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 07:50:00"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();

    // The file the monitor recording writes.
    const QString heard = app.Dir().filePath(QStringLiteral("ring.wav"));
    {
        // The recording lasts as long as this block, so it is finished before SoundOnsetsMs reads
        // it.
        MonitorRecording recording(server, heard);
        const Ran ring = service.Ctl({QStringLiteral("ring"), QStringLiteral("1")});
        EXPECT_EQ(ring.exitCode, 0) << ring.err.toStdString();
        // A 2.5 second pause, so the ringing plan can start and finish inside the recording.
        WaitFor([] { return false; }, 2500);
    }
    // One onset means the plan played once and was not started twice.
    EXPECT_EQ(SoundOnsetsMs(heard).size(), 1u) << service.Said().toStdString();
    // Polls the run count for up to 10 seconds and compares it with the given text.
    const auto logged = [&](const QString& count) {
        return WaitFor([&] { return Shell(app, QStringLiteral("select count(*) from tb_Log;")).trimmed() == count; }, 10000);
    };
    EXPECT_TRUE(logged(QStringLiteral("1")));

    // The long plan is rung so that it is still playing when stop arrives.
    const Ran ring = service.Ctl({QStringLiteral("ring"), QStringLiteral("2")});
    EXPECT_EQ(ring.exitCode, 0) << ring.err.toStdString();
    // stop is sent only once status shows the plan playing. Stopping earlier would test nothing.
    ASSERT_TRUE(WaitFor([&] { return service.Ctl({QStringLiteral("status")}).out.contains(QStringLiteral("\"status\": \"正在播放\"")); }, 5000));
    const Ran stop = service.Ctl({QStringLiteral("stop")});
    EXPECT_EQ(stop.exitCode, 0) << stop.err.toStdString();
    EXPECT_TRUE(logged(QStringLiteral("2")));
    // After stop, status no longer reports anything playing.
    EXPECT_FALSE(service.Ctl({QStringLiteral("status")}).out.contains(QStringLiteral("正在播放")));
    // The record of changes names what was done and that jiyinctl did it.
    const auto changes = [&] {
        QStringList done;
        const Ran listed = service.Ctl({QStringLiteral("changes"), QStringLiteral("2026-12-14")});
        for (const QJsonValue& row : QJsonDocument::fromJson(listed.out.toUtf8()).array())
            done << row.toObject().value(QStringLiteral("from")).toString() + QLatin1Char(' ') +
                        row.toObject().value(QStringLiteral("what")).toString();
        return done;
    };
    // A new web password is recorded too, as set, never as itself.
    QProcess password;
    // QProcess is used directly so the password can go in on stdin. closeWriteChannel then gives
    // the program end of input.
    password.setProcessEnvironment(service.Env());
    password.start(app.Ctl(), {QStringLiteral("web-password")});
    password.write("校园广播-2026\n");
    password.closeWriteChannel();
    ASSERT_TRUE(password.waitForFinished(15000));
    EXPECT_EQ(password.exitCode(), 0) << password.readAllStandardError().toStdString();
    // Two rings, one stop and the password, all from jiyinctl, in that order.
    const QStringList expected{QStringLiteral("jiyinctl 立即播放"), QStringLiteral("jiyinctl 立即播放"), QStringLiteral("jiyinctl 停止播放"),
                               QStringLiteral("jiyinctl 设置网页管理密码")};
    EXPECT_TRUE(WaitFor([&] { return changes() == expected; }, 5000)) << changes().join(QLatin1Char(',')).toStdString();
    // The whole change table, dumped, must not contain the web password.
    EXPECT_FALSE(Shell(app, QStringLiteral("select * from tb_Change;")).contains(QStringLiteral("校园广播-2026")));

    // Both runs carry 立即播放 as their start note. The long one ends as stopped by the user.
    EXPECT_EQ(Shell(app, QStringLiteral("select l.PlanName, l.Status, s.Note from tb_Log l join tb_LogStart s on s.LogID = l.ID order by l.ID;")),
              QStringLiteral("考试|成功完成|立即播放\n眼保健操|用户终止播放|立即播放\n"));
    // The one-off plan keeps its enabled status after being rung by hand.
    EXPECT_EQ(Shell(app, QStringLiteral("select Status from tb_Plan where ID = 1;")), QStringLiteral("已启用\n"));
    // A bell rung by hand is not its plan's bell of today.
    EXPECT_EQ(BellNamed(TodayOf(service), QStringLiteral("眼保健操")).value(QStringLiteral("state")).toString(), QStringLiteral("待播放"));
}

// A spoken plan written with the stock shell rings at its second, its
// speech as long as its text; an emergency from jiyinctl cuts the bell that
// plays, is logged as its own run, and the next bell still rings.
TEST(Jiyinctl, ASpokenPlanRingsAndAnEmergencyCutsTheBellThatPlays)
{
    // Same set-up as the other tests.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    const QString longMusic = MakeMp3(app.Dir(), QStringLiteral("long.mp3"), 30, 44100, 2, true);
    const QString bell = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), 1, 44100, 2, true);
    // Plan 1 speaks instead of playing a file, using the text and the repeat count of 2 from
    // tb_PlanSpeech. Plan 2 plays the 30-file from 08:00:10 and is still playing when the
    // emergency comes. Plan 3, a one-second bell at 08:00:20, is the next bell that must still
    // ring.
    Shell(app, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("报时"), QStringLiteral("每天"),
                      QStringLiteral("08:00:00"), QStringLiteral("08:00:30"), QStringLiteral("（播报文字）")) +
                   Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("早读"), QStringLiteral("每天"),
                          QStringLiteral("08:00:10"), QStringLiteral("08:00:40"), longMusic) +
                   Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("下课"), QStringLiteral("每天"),
                          QStringLiteral("08:00:20"), QStringLiteral("08:00:40"), bell) +
                   QStringLiteral("insert into tb_PlanSpeech (PlanID, Text, Repeat) values (1, '今天是{星期}', 2);"));
    // Four seconds before the spoken plan.
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 07:59:56"));  // a Monday
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();

    const QString heard = app.Dir().filePath(QStringLiteral("speech.wav"));
    // A left join, so a run without a start record still appears, with an empty note.
    const auto rows = [&] {
        return Shell(app, QStringLiteral("select l.PlanName, l.Status, s.Note from tb_Log l left join tb_LogStart s on s.LogID = l.ID "
                                         "order by l.ID;"));
    };
    {
        // Records until the spoken plan is logged as finished, so both repeats are inside the
        // file.
        MonitorRecording recording(server, heard);
        ASSERT_TRUE(WaitFor([&] { return rows().startsWith(QStringLiteral("报时|成功完成")); }, 15000))
            << rows().toStdString() << service.Said().toStdString();
    }
    // "今天是星期一" twice, a second apart: a second or two of speech each time.
    const std::vector<double> onsets = SoundOnsetsMs(heard, 0.02, 700);
    // Onsets are formatted to whole milliseconds for the failure message only.
    QStringList at;
    for (double ms : onsets) at << QString::number(ms, 'f', 0);
    // Exactly two onsets, one per repeat.
    ASSERT_EQ(onsets.size(), 2u) << "no speech, or not twice: " << at.join(QLatin1Char(' ')).toStdString() << " end "
                                 << SoundEndMs(heard, 0.02);
    // Onset to onset covers one utterance plus the pause. The utterance is estimated from the
    // second one, from its onset to the end of sound. For example, if secondTimeMs is 1800,
    // againAfterMs must lie between 2700 and 3400, a pause of about one second.
    const double againAfterMs = onsets[1] - onsets[0];  // the speech, its tail and the pause
    const double secondTimeMs = SoundEndMs(heard, 0.02) - onsets[1];
    // Between 0.7 and 4 seconds of sound, so the text was actually spoken and is roughly as long
    // as its text.
    EXPECT_GT(secondTimeMs, 700);
    EXPECT_LT(secondTimeMs, 4000);
    EXPECT_GT(againAfterMs, secondTimeMs + 900) << "a pause of a second between";
    EXPECT_LT(againAfterMs, secondTimeMs + 1600);
    // The spoken run's start delay must be under 100 ms.
    EXPECT_LT(Shell(app, QStringLiteral("select s.StartDelayMs from tb_LogStart s join tb_Log l on l.ID = s.LogID "
                                        "where l.PlanName = '报时';")).trimmed().toInt(), 100)
        << "rendered ahead, it starts at its second";

    // Waits until the 08:00:10 plan is playing, then a further second, so the emergency surely
    // cuts a running bell.
    ASSERT_TRUE(WaitFor([&] { return service.Ctl({QStringLiteral("status")}).out.contains(QStringLiteral("\"status\": \"正在播放\"")); },
                        10000));
    WaitFor([] { return false; }, 1000);
    const Ran emergency = service.Ctl({QStringLiteral("emergency"), QStringLiteral("--text"), QStringLiteral("请注意")});
    EXPECT_EQ(emergency.exitCode, 0) << emergency.err.toStdString();
    // The emergency must end and the 08:00:20 bell still ring and finish. It has 20 seconds.
    ASSERT_TRUE(WaitFor([&] { return rows().contains(QStringLiteral("下课|成功完成")); }, 20000))
        << rows().toStdString() << service.Said().toStdString();
    // The cut plan is logged as stopped by the user, with 紧急广播 as its note. The emergency has a
    // run of its own, and the next bell rings as usual.
    EXPECT_EQ(rows(), QStringLiteral("报时|成功完成|\n早读|用户终止播放|紧急广播\n紧急广播|成功完成|\n下课|成功完成|\n"));
}

// A plan inserted with the stock shell while jiyind runs rings after reload,
// and today's list tells it played.
// A bell computer with jiyind alone, nobody logged in, is given its
// timetable from a shell: batch lines, a plan file and a holiday calendar,
// each previewed with --dry-run first, then the web page's accounts.
TEST(Jiyinctl, GivesTheServiceItsTimetableFromAShell)
{
    // Same set-up as the other tests. The engine starts with an empty plan table.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    const QString music = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), 0.5, 44100, 2, true);
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 07:50:00"));  // a Monday
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();
    // Counts every plan row in the file, whichever tool wrote it.
    const auto count = [&] { return Shell(app, QStringLiteral("select count(*) from tb_Plan;")).trimmed().toInt(); };

    QByteArray lines;
    // Eight periods 55 minutes apart, each ending 45 minutes after it begins. Period 1 runs
    // 08:00–08:45, and period 8 begins at 08:00 plus 385 minutes, which is 14:25, and ends at
    // 15:10. The begin lines separate time and name with a space, the end lines with a tab, giving
    // 16 lines.
    for (int period = 0; period < 8; ++period) {
        const QTime begin = QTime(8, 0).addSecs(period * 55 * 60);
        lines += begin.toString(QStringLiteral("HH:mm")).toUtf8() + " 第" + QByteArray::number(period + 1) + "节上课\n" +
                 begin.addSecs(45 * 60).toString(QStringLiteral("HH:mm")).toUtf8() + "\t第" + QByteArray::number(period + 1) + "节下课\n";
    }
    // Weekly plans for days 1 to 5, each with the same music and length.
    const QStringList add{QStringLiteral("add"), QStringLiteral("--kind"), QStringLiteral("每周"), QStringLiteral("--music"), music,
                          QStringLiteral("--days"), QStringLiteral("1,2,3,4,5"), QStringLiteral("--length"), QStringLiteral("20")};
    // The dry run judges every line, and all 16 can be added.
    const Ran dry = service.Ctl(add + QStringList{QStringLiteral("--dry-run")}, lines);
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(dry.out.count(QStringLiteral("\t可以添加")), 16) << dry.out.toStdString();
    EXPECT_EQ(count(), 0) << "a dry run writes nothing";
    // One bad line, with hour 25, fails the whole batch: exit 1, the error count, and no plan
    // written.
    const Ran wrong = service.Ctl(add, lines + "25:00 坏的一行\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("有 1 行有误"))) << wrong.err.toStdString();
    EXPECT_EQ(count(), 0) << "none of a batch with a wrong line";
    // The same 16 lines without the bad one are all added.
    const Ran added = service.Ctl(add, lines);
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(count(), 16);
    // today names the last plan at once, so the engine has read the new plans.
    EXPECT_TRUE(service.Ctl({QStringLiteral("today")}).out.contains(QStringLiteral("第8节下课"))) << "the engine read them";
    // Adding the same names a second time is refused.
    EXPECT_EQ(service.Ctl(add, lines).exitCode, 1) << "the same names again";

    // 导出计划, then the file back with its plans renamed; a row that cannot
    // be a plan stops the whole file.
    const QString file = app.Dir().filePath(QStringLiteral("计划.csv"));
    // Exports every plan to a file.
    const Ran exported = service.Ctl({QStringLiteral("export"), file});
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    csv.close();
    // The file begins with a UTF-8 byte order mark.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // With no file named, the same bytes, mark included, go to standard output.
    EXPECT_EQ(service.Ctl({QStringLiteral("export")}).out, QString::fromUtf8(bytes)) << "standard output gets the same file";
    const QString renamed = app.Dir().filePath(QStringLiteral("改名.csv"));
    QFile out(renamed);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Every plan name begins with 第, so prefixing 二 gives 16 names that do not clash with the
    // stored ones.
    out.write(QString::fromUtf8(bytes).replace(QStringLiteral("第"), QStringLiteral("二第")).toUtf8());
    out.close();
    // The preview finds all 16 importable and writes nothing, so the count stays 16.
    const Ran preview = service.Ctl({QStringLiteral("import"), renamed, QStringLiteral("--dry-run")});
    EXPECT_EQ(preview.exitCode, 0) << preview.err.toStdString();
    EXPECT_EQ(preview.out.count(QStringLiteral("\t可以导入")), 16) << preview.out.toStdString();
    EXPECT_EQ(count(), 16);
    const QString broken = app.Dir().filePath(QStringLiteral("坏.csv"));
    QFile bad(broken);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The names change, so the rows do not clash with the stored plans. Only period 1 begins at
    // 08:00:00, and moving its begin to 23:59:59 puts it after its 08:45:00 end. That one row is
    // what stops the file.
    bad.write(QString::fromUtf8(bytes).replace(QStringLiteral("节上课"), QStringLiteral("节坏")).replace(QStringLiteral("08:00:00"), QStringLiteral("23:59:59")).toUtf8());
    bad.close();
    // The import is refused as a whole, and the reason goes to standard output.
    const Ran refused = service.Ctl({QStringLiteral("import"), broken});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains(QStringLiteral("【结束时间】必须大于【开始时间】"))) << refused.out.toStdString();
    EXPECT_EQ(count(), 16);
    // The renamed file adds its 16 plans to the 16 already stored.
    const Ran imported = service.Ctl({QStringLiteral("import"), renamed});
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(count(), 32);
    // A file that does not exist fails with exit 1.
    EXPECT_EQ(service.Ctl({QStringLiteral("import"), app.Dir().filePath(QStringLiteral("无.csv"))}).exitCode, 1);

    // A year's holidays from a calendar file, once.
    const QString ics = app.Dir().filePath(QStringLiteral("节假日.ics"));
    // An iCalendar file with two all-day events. DTEND is exclusive in iCalendar, so the first
    // event covers 02-10 to 02-16. The second covers 02-20 alone. The 休 and 班 in their summaries
    // are what separate the holiday from the make-up day.
    QFile calendar(ics);
    ASSERT_TRUE(calendar.open(QIODevice::WriteOnly));
    calendar.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                   "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:20270210\r\nDTEND;VALUE=DATE:20270217\r\nSUMMARY:春节（休）\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:20270220\r\nDTEND;VALUE=DATE:20270221\r\nSUMMARY:春节（班）\r\nEND:VEVENT\r\n"
                   "END:VCALENDAR\r\n");
    calendar.close();
    // The dry run counts two entries to add.
    const Ran holidaysDry = service.Ctl({QStringLiteral("holidays"), QStringLiteral("import"), ics, QStringLiteral("--dry-run")});
    EXPECT_EQ(holidaysDry.exitCode, 0) << holidaysDry.err.toStdString();
    EXPECT_TRUE(holidaysDry.out.contains(QStringLiteral("将添加 2 条"))) << holidaysDry.out.toStdString();
    const Ran holidays = service.Ctl({QStringLiteral("holidays"), QStringLiteral("import"), ics});
    EXPECT_EQ(holidays.exitCode, 0) << holidays.err.toStdString();
    EXPECT_TRUE(holidays.out.contains(QStringLiteral("导入完成：添加 2 条，跳过 0 条。"))) << holidays.out.toStdString();
    // A second import of the same file finds nothing new, so the calendar is imported only once.
    EXPECT_TRUE(service.Ctl({QStringLiteral("holidays"), QStringLiteral("import"), ics}).out.contains(QStringLiteral("没有要添加的条目")));
    // Two result sets in one call. The holiday's name has lost its bracketed suffix, and the
    // make-up day is stored as following Monday.
    EXPECT_EQ(Shell(app, QStringLiteral("select HolidayName from tb_Holiday; select WorkDate, FollowWeekday from tb_Workday;")),
              QStringLiteral("春节\n2027-02-20|周一\n"))
        << "a make-up day follows Monday unless chosen otherwise, as in the window's import";

    // The page's accounts.
    EXPECT_EQ(service.Ctl({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("duty"), QStringLiteral("--role"), QStringLiteral("值班")},
                          "值班密码-2026\n").exitCode, 0);
    // An unknown role is refused.
    EXPECT_EQ(service.Ctl({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("x"), QStringLiteral("--role"), QStringLiteral("老板")},
                          "值班密码-2026\n").exitCode, 1);
    // A name with a space is refused.
    EXPECT_EQ(service.Ctl({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("a b"), QStringLiteral("--role"), QStringLiteral("查看")},
                          "值班密码-2026\n").exitCode, 1);
    // A three-character password is refused.
    EXPECT_EQ(service.Ctl({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("short"), QStringLiteral("--role"), QStringLiteral("查看")},
                          "123\n").exitCode, 1);
    // Only the duty account is listed, with its role after a tab.
    EXPECT_EQ(service.Ctl({QStringLiteral("user"), QStringLiteral("list")}).out, QStringLiteral("duty\t值班\n"));
    EXPECT_EQ(service.Ctl({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("duty")}, "新的密码-2027\n").exitCode, 0);
    // Removing admin is refused.
    EXPECT_EQ(service.Ctl({QStringLiteral("user"), QStringLiteral("remove"), QStringLiteral("admin")}).exitCode, 1);
    EXPECT_EQ(service.Ctl({QStringLiteral("user"), QStringLiteral("remove"), QStringLiteral("duty")}).exitCode, 0);
    // Removing an account that is already gone is refused.
    EXPECT_EQ(service.Ctl({QStringLiteral("user"), QStringLiteral("remove"), QStringLiteral("duty")}).exitCode, 1);
    EXPECT_TRUE(service.Ctl({QStringLiteral("user"), QStringLiteral("list")}).out.isEmpty());
    // "密码-202" appears in both passwords given above, so the raw settings file must contain
    // neither of them.
    QFile settings(app.DataDir() + QStringLiteral("/Config.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("密码-202")) << "only hashes are kept";

    // Each is in the record of changes, as jiyinctl's.
    QStringList done;
    // Change records arrive shortly after the commands, so the list is rebuilt on every poll until
    // it holds six entries or 5 seconds pass.
    EXPECT_TRUE(WaitFor([&] {
        done.clear();
        for (const QJsonValue& row : QJsonDocument::fromJson(service.Ctl({QStringLiteral("changes"), QStringLiteral("2026-12-14")}).out.toUtf8()).array())
            done << row.toObject().value(QStringLiteral("from")).toString() + QLatin1Char(' ') + row.toObject().value(QStringLiteral("what")).toString();
        return done.size() == 6;
    }, 5000)) << done.join(QLatin1Char(',')).toStdString();
    // All six are recorded as coming from jiyinctl.
    EXPECT_EQ(done.filter(QStringLiteral("jiyinctl")).size(), 6) << done.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(done.join(QLatin1Char(',')).contains(QStringLiteral("添加网页账户"))) << done.join(QLatin1Char(',')).toStdString();
}

// A plan inserted with the stock shell while jiyind runs rings after reload, and today's list
// tells it played.
TEST(Jiyinctl, APlanInsertedWithTheShellRingsAfterReload)
{
    // Same set-up as the other tests.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    // The engine starts eight seconds before the plan's time and before the plan exists, so it
    // reads an empty table.
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 07:59:52"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();
    // Builds a short MP3 for the plan inserted next.
    const QString music = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), 0.5, 44100, 2, true);
    // The insert goes straight into the file while the engine runs.
    Shell(app, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("早读"), QStringLiteral("每天"),
                      QStringLiteral("08:00:00"), QStringLiteral("08:00:30"), music));
    // Without a reload the engine still has the empty table it read at start.
    EXPECT_TRUE(TodayOf(service).isEmpty()) << "read before the reload";
    // After reload the new plan is listed as waiting to ring.
    ASSERT_EQ(service.Ctl({QStringLiteral("reload")}).exitCode, 0);
    EXPECT_EQ(BellNamed(TodayOf(service), QStringLiteral("早读")).value(QStringLiteral("state")).toString(), QStringLiteral("待播放"));

    // Waits up to 15 seconds for its one run to be logged as finished.
    ASSERT_TRUE(WaitFor([&] { return Shell(app, QStringLiteral("select Status from tb_Log;")) == QStringLiteral("成功完成\n"); }, 15000))
        << service.Said().toStdString();
    const QJsonObject bell = BellNamed(TodayOf(service), QStringLiteral("早读"));
    // today now reports the bell as played, with the run's outcome.
    EXPECT_EQ(bell.value(QStringLiteral("state")).toString(), QStringLiteral("已播放"));
    EXPECT_EQ(bell.value(QStringLiteral("outcome")).toString(), QStringLiteral("成功完成"));

    // Rows another tool wrote with words the program does not know: named in
    // the problems after the reload, not dropped without a word.
    Shell(app, Insert(QStringLiteral("每年定时播放"), QStringLiteral("已启用"), QStringLiteral("校庆"), QStringLiteral("每天"),
                      QStringLiteral("09:00:00"), QStringLiteral("09:00:30"), music) +
                   Insert(QStringLiteral("每天定时播放"), QStringLiteral("enabled"), QStringLiteral("午休"), QStringLiteral("每天"),
                          QStringLiteral("12:00:00"), QStringLiteral("12:00:30"), music));
    // Two new rows: one with an unknown plan kind, one with the status "enabled" in place of 已启用.
    ASSERT_EQ(service.Ctl({QStringLiteral("reload")}).exitCode, 0);
    // The problems field, as text, from status after the reload.
    const QString problems = QJsonDocument::fromJson(service.Ctl({QStringLiteral("status")}).out.toUtf8())
                                 .object()
                                 .value(QStringLiteral("problems"))
                                 .toString();
    // The two new rows are IDs 2 and 3, because the first plan holds ID 1. Each is named with its
    // ID and its unknown word.
    EXPECT_TRUE(problems.contains(QStringLiteral("计划“校庆”（ID 2）的类型“每年定时播放”无法识别"))) << problems.toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("计划“午休”（ID 3）的状态“enabled”无法识别"))) << problems.toStdString();
}

// The members of an interface in introspection XML: name → signature text.
QMap<QString, QString> Members(const QString& xml, const QString& interface)
{
    // Keys are "method Name" or "signal Name". Values join "direction:type " for each argument in
    // document order. A method with one "in" s and one "out" s maps to "in:s out:s ". Signal
    // arguments carry no direction, which gives ":s ". Properties and annotations are not
    // recorded, and only the interface whose name matches is read.
    QMap<QString, QString> members;
    QXmlStreamReader reader(xml);
    // True between the start and end tags of the wanted interface. Members of any other interface
    // are skipped.
    bool inside = false;
    QString member;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // QXmlStreamReader::name() returns a view that is valid only until the next readNext.
            // It is used only within this pass of the loop.
            const auto name = reader.name();
            const QString attr = reader.attributes().value(QStringLiteral("name")).toString();
            if (name == QLatin1String("interface")) inside = attr == interface;
            if (!inside) continue;
            if (name == QLatin1String("method") || name == QLatin1String("signal")) {
                member = name.toString() + QLatin1Char(' ') + attr;
                // Indexing the map creates an empty entry, so a member without arguments still
                // appears and is compared.
                members[member];
            } else if (name == QLatin1String("arg")) {
                // Each argument is added to the last method or signal seen, which is the element
                // that encloses it.
                members[member] += reader.attributes().value(QStringLiteral("direction")).toString() + QLatin1Char(':') +
                                   reader.attributes().value(QStringLiteral("type")).toString() + QLatin1Char(' ');
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("interface")) {
            inside = false;
        }
    }
    return members;
}

// A change a client gives while another program holds the file locked is
// written off the engine's thread: the engine answers other calls
// meanwhile (a Status asked after the change is answered before it); the
// change is refused with the store's words and nothing is written; once
// the lock is gone, the same change lands.
TEST(EngineBus, AChangeWaitingOnALockedFileHoldsUpNothingElse)
{
    // Same set-up as the other tests.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    // The file path is only stored and compared. The bell's time is 09:00, outside this test's
    // window, so it is never played.
    Shell(app, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("早读"), QStringLiteral("每天"),
                      QStringLiteral("09:00:00"), QStringLiteral("09:00:30"), QStringLiteral("/m/a.mp3")));
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 07:50:00"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();
    // A named connection of its own to the private bus. The asynchronous calls below go through
    // it.
    QDBusConnection client = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("locked-file-client"));
    // The engine is addressed by the bus name for this Data folder.
    QDBusInterface engine(EngineBus::ServiceName(app.DataDir()), EngineBus::kPath, EngineBus::kInterface, client);
    // The same plan with its time moved from 09:00:00 to 09:10:00. Everything else is unchanged.
    PlanValues moved;
    moved.planName = QStringLiteral("早读");
    moved.playDate = QStringLiteral("每天");
    moved.beginTime = QStringLiteral("09:10:00");
    moved.endTime = QStringLiteral("09:10:30");
    moved.musicUrl = QStringLiteral("/m/a.mp3");
    moved.limitBeginDate = moved.limitEndDate = QStringLiteral("不限制");
    // The edit as JSON text, the form SavePlan takes.
    const QString plan = EditJson::Text(EditJson::OfValues(moved));

    // A second connection to the same file, opened with the SQLite C API directly.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(app.DataFile().toUtf8().constData(), &other), SQLITE_OK);
    // SQLCipher needs the key before any statement runs on the connection.
    ASSERT_EQ(sqlite3_key(other, "mpo&tkw", 7), SQLITE_OK);
    // An exclusive transaction holds the file's lock until the rollback below.
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    QStringList answered;
    // SavePlan is sent first and Status after it. Both are asynchronous, so neither call blocks
    // the test.
    QDBusPendingCallWatcher save(engine.asyncCall(QStringLiteral("SavePlan"), QStringLiteral("每天定时播放"), QStringLiteral("1"), plan));
    QDBusPendingCallWatcher status(engine.asyncCall(QStringLiteral("Status")));
    // Each watcher appends its call's name when its answer arrives, recording the order of the
    // answers.
    QObject::connect(&save, &QDBusPendingCallWatcher::finished, [&] { answered << QStringLiteral("SavePlan"); });
    QObject::connect(&status, &QDBusPendingCallWatcher::finished, [&] { answered << QStringLiteral("Status"); });
    // Both answers arrive while the lock is still held.
    EXPECT_TRUE(WaitFor([&] { return answered.size() == 2; }, 10000));
    // The lock is released only after both answers are in, so the refused save happened under the
    // lock.
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Status, asked second, is answered first, so the waiting write did not hold up the engine.
    EXPECT_EQ(answered, QStringList({QStringLiteral("Status"), QStringLiteral("SavePlan")}));
    // The refusal passes on the store's own error, which mentions "locked".
    const EditResult refused = EditJson::ResultOf(EditJson::ObjectOf(QDBusPendingReply<QString>(save).value()));
    EXPECT_FALSE(refused.done);
    EXPECT_TRUE(refused.failure.contains(QStringLiteral("locked"))) << refused.failure.toStdString();
    // The begin time is unchanged and no change was recorded.
    EXPECT_EQ(Shell(app, QStringLiteral("select BeginTime from tb_Plan; select count(*) from tb_Change;")), QStringLiteral("09:00:00\n0\n"));

    // The same call, made synchronously now that the lock is gone, succeeds.
    const QDBusReply<QString> saved = engine.call(QStringLiteral("SavePlan"), QStringLiteral("每天定时播放"), QStringLiteral("1"), plan);
    ASSERT_TRUE(saved.isValid()) << saved.error().message().toStdString();
    EXPECT_TRUE(EditJson::ResultOf(EditJson::ObjectOf(saved.value())).done) << saved.value().toStdString();
    EXPECT_EQ(Shell(app, QStringLiteral("select BeginTime from tb_Plan;")), QStringLiteral("09:10:00\n"));
    // status shows 09:10:00, so the engine is using the saved plan.
    EXPECT_TRUE(WaitFor([&] { return service.Ctl({QStringLiteral("status")}).out.contains(QStringLiteral("09:10:00")); }, 5000));
}

// The interface kept in the repository is the one the engine offers; each
// Data folder's engine has a bus name of its own.
TEST(EngineBus, TheLiveInterfaceIsTheKeptOneAndEachFolderHasItsOwnName)
{
    // Same set-up as the other tests.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    // Two installations, so two separate Data folders.
    Installed first, second;
    // Both engines run at once on the same private bus.
    RunningService one(first, bus, server, QStringLiteral("2026-12-14 07:50:00"));
    RunningService two(second, bus, server, QStringLiteral("2026-12-14 07:50:00"));
    ASSERT_TRUE(one.Started()) << one.Said().toStdString();
    ASSERT_TRUE(two.Started()) << two.Said().toStdString();
    // Each folder maps to a bus name of its own.
    EXPECT_NE(EngineBus::ServiceName(first.DataDir()), EngineBus::ServiceName(second.DataDir()));
    // Each jiyinctl, run with its own service's environment, reaches the engine of its own folder.
    EXPECT_TRUE(one.Ctl({QStringLiteral("status")}).out.contains(first.DataDir()));
    EXPECT_TRUE(two.Ctl({QStringLiteral("status")}).out.contains(second.DataDir()));

    // dbus-send introspects the first engine, on the private bus named in that service's
    // environment.
    const Ran introspected = RunProgram(QStringLiteral("dbus-send"),
                                        {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                                         QStringLiteral("--dest=") + EngineBus::ServiceName(first.DataDir()), EngineBus::kPath,
                                         QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect")},
                                        one.Env());
    ASSERT_EQ(introspected.exitCode, 0) << introspected.err.toStdString();
    // The interface description kept as a file, at the path given by JIYIN_INTERFACE_XML.
    QFile kept(QStringLiteral(JIYIN_INTERFACE_XML));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QMap<QString, QString> live = Members(introspected.out, EngineBus::kInterface);
    // A non-empty map, so an introspection that found nothing cannot pass by matching an empty
    // map.
    EXPECT_FALSE(live.isEmpty()) << introspected.out.toStdString();
    // Same members with the same argument directions and types. Argument names and order of
    // members do not matter.
    EXPECT_EQ(live, Members(QString::fromUtf8(kept.readAll()), EngineBus::kInterface));

    // A bad argument is a D-Bus error with a Chinese message.
    const Ran badDate = RunProgram(QStringLiteral("dbus-send"),
                                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                    QStringLiteral("--dest=") + EngineBus::ServiceName(first.DataDir()), EngineBus::kPath,
                                    EngineBus::kInterface + QStringLiteral(".Log"), QStringLiteral("string:2026-13-45")},
                                   one.Env());
    // An invalid month and day make Log fail with a D-Bus error.
    EXPECT_NE(badDate.exitCode, 0);
    // The error is InvalidArgs, and its message names the bad date in Chinese.
    EXPECT_TRUE(badDate.err.contains(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))) << badDate.err.toStdString();
    EXPECT_TRUE(badDate.err.contains(QStringLiteral("日期“2026-13-45”无效"))) << badDate.err.toStdString();
}

}  // namespace

namespace {

// The window started on a folder that jiyind holds follows that engine and
// rings nothing itself; killing the window leaves the bells ringing;
// killing the engine, the window says so at once.
TEST(WindowAttached, FollowsTheServiceRingsNothingTwiceAndSaysWhenItStops)
{
    // Same set-up as the other tests.
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    const QString music = MakeMp3(app.Dir(), QStringLiteral("short.mp3"), 0.5, 44100, 2, true);
    // A one-off bell today at 08:00:06 and a daily one at 08:00:09. Both fall after the second
    // window is up.
    Shell(app, Insert(QStringLiteral("一次性定时播放"), QStringLiteral("已启用"), QStringLiteral("once"), QStringLiteral("2026-12-14"),
                      QStringLiteral("08:00:06"), QStringLiteral("08:00:30"), music) +
                   Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("daily"), QStringLiteral("每天"),
                          QStringLiteral("08:00:09"), QStringLiteral("08:00:30"), music));
    // The engine and both windows start at this same moment.
    const QString moment = QStringLiteral("2026-12-14 07:59:56");
    RunningService service(app, bus, server, moment);
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();
    // The windows run headless on the test server, on the private bus.
    const QProcessEnvironment windowEnv = bus.On(Installed::Headless(server));

    // Starts a window and waits up to 15 seconds until its output says it is attached to the
    // service. peek reads without consuming, so the output can be read again in later checks.
    const auto attachedWindow = [&](QProcess& window) {
        app.Start(window, moment, windowEnv);
        return window.waitForStarted(10000) &&
               WaitFor([&] { return QString::fromUtf8(window.peek(1 << 16)).contains(QStringLiteral("已连接后台服务")); }, 15000);
    };
    QProcess killed;
    ASSERT_TRUE(attachedWindow(killed)) << killed.readAll().toStdString();
    // The kill cannot be caught, so the window exits without any shutdown of its own.
    killed.kill();  // kill -9
    killed.waitForFinished(5000);

    // This window stays open through both bells.
    QProcess window;
    ASSERT_TRUE(attachedWindow(window)) << window.readAll().toStdString();
    const auto logged = [&] { return Shell(app, QStringLiteral("select Status, PlanName from tb_Log order by ID;")); };
    // Waits up to 20 seconds for at least two runs to be logged.
    EXPECT_TRUE(WaitFor([&] { return logged().count(QLatin1Char('\n')) >= 2; }, 20000)) << service.Said().toStdString();
    // A 1.5 second pause, long enough for a bell rung a second time to be logged.
    WaitFor([] { return false; }, 1500);  // and nothing more
    // Exactly one run per plan. The window did not ring either bell again, and the killed window
    // did not stop the service.
    EXPECT_EQ(logged(), QStringLiteral("成功完成|once\n成功完成|daily\n")) << service.Said().toStdString();
    // The window shows the service's one-off plan status as stored.
    EXPECT_EQ(window.state(), QProcess::Running);

    // Kills the engine itself.
    service.Process().kill();
    // The window reports the engine stopped within 5 seconds.
    EXPECT_TRUE(WaitFor([&] { return QString::fromUtf8(window.peek(1 << 16)).contains(QStringLiteral("后台服务已停止")); }, 5000))
        << window.peek(1 << 16).toStdString();
    // The window is asked to quit normally, with up to 10 seconds to finish.
    window.terminate();
    window.waitForFinished(10000);
}

}  // namespace
