// The built program, black-box: a database filled by the stock sqlcipher
// shell, the program started under libfaketime a few seconds before a plan,
// its sound recorded from a PulseAudio null sink, its run log read back.
#include "AudioTestKit.h"
#include "ProgramKit.h"
#include "Provision.h"
#include "TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

TEST(Program, APlanFiresOnItsSecondPlaysAudiblyAndIsLogged)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    Installed app;
    const QString music = MakeMp3(app.Dir(), QStringLiteral("早操 bell.mp3"), 2, 44100, 2, true);
    TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral(
        "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values "
        "('每天定时播放', '已启用', 'Tom''s bell', '每天', '08:00:00', '08:00:30', '%1', '不限制', '不限制'),"
        "('每天定时播放', '已禁用', 'silent', '每天', '08:00:00', '08:00:30', '%1', '不限制', '不限制'),"
        "('每周定时播放', '已启用', 'not today', '周二', '08:00:00', '08:00:30', '%1', '不限制', '不限制');").arg(music));

    const QString wav = app.Dir().filePath(QStringLiteral("before.wav"));
    const QString during = app.Dir().filePath(QStringLiteral("during.wav"));
    QProcess program;
    // A Monday; the clock starts at 07:59:55 and runs on, so a slow start
    // still sees the plan's second.
    app.Start(program, QStringLiteral("2026-12-14 07:59:55"), server);
    ASSERT_TRUE(program.waitForStarted(10000));
    {
        MonitorRecording quiet(server, wav);
        WaitFor([] { return false; }, 4000);  // up to about 07:59:59.2
    }
    {
        MonitorRecording recording(server, during);
        WaitFor([] { return false; }, 2500);
    }
    // The plan ends about a second after its music; its log row is then written.
    WaitFor([] { return false; }, 2500);
    program.terminate();
    program.waitForFinished(10000);
    const std::string output = program.readAll().toStdString();

    EXPECT_LT(RmsLevel(wav), 0.001) << output;
    EXPECT_GT(RmsLevel(during), 0.05) << output;
    const QString log = TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral("select CreateTime, Status, PlanName from tb_Log;"));
    const QStringList rows = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 1) << log.toStdString() << output;
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("2026-12-14 08:00:0"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("|成功完成|Tom's bell"))) << rows[0].toStdString();
}

// A private X server for a test that types like a person.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        for (int n = 91; n < 120 && name_.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            server_.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                                   QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (WaitFor([n] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 10000))
                name_ = QStringLiteral(":%1").arg(n);
        }
    }
    ~VirtualDisplay()
    {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    QString Name() const { return name_; }
    // Presses a key on whatever window has the focus.
    void Key(const QString& key) const
    {
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name_);
        xdotool.setProcessEnvironment(env);
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
        xdotool.waitForFinished(10000);
    }

private:
    QProcess server_;
    QString name_;
};

// The question after a shutdown slot: only the user's 否 cancels; SIGTERM
// while it waits (a logout, the service stopped) leaves the shutdown planned.
TEST(Program, AShutdownSlotRunsTheCommandOnItsSecondAndOnlyNoCancelsIt)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().isEmpty());
    const struct {
        const char* answer;
        const char* commands;
    } cases[] = {
        {"Escape", "-P +1\n-c\n"},
        {"SIGTERM", "-P +1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Installed app;
        const FakeShutdown shutdown(app.Dir());
        const QString bin = shutdown.Bin();
        {
            QFile config(app.Dir().filePath(QStringLiteral("Data/Config.ini")));
            ASSERT_TRUE(config.open(QIODevice::WriteOnly));
            config.write("[Main]\nShutdown1=-1\nShutTime1=22:00:00\nRestart1=0\nRestTime1=22:00:00\n");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.Name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        QProcess program;
        QElapsedTimer sinceStart;
        sinceStart.start();
        // The clock starts at 21:59:40 and runs on: time enough for a slow
        // start (under the sanitizers, beside two other tests on two cores;
        // ten seconds were not always enough).
        app.Start(program, QStringLiteral("2026-12-14 21:59:40"), env);
        ASSERT_TRUE(program.waitForStarted(10000));

        const auto logged = [&] { return shutdown.Logged(); };
        EXPECT_TRUE(WaitFor([&] { return logged().contains(QStringLiteral("-P +1")); }, 25000));
        // 22:00:00 is twenty seconds after the start.
        EXPECT_GE(sinceStart.elapsed(), 19900);
        EXPECT_LE(sinceStart.elapsed(), 21500);
        WaitFor([] { return false; }, 500);  // the question is up
        if (QLatin1String(c.answer) == QLatin1String("SIGTERM")) {
            program.terminate();
            EXPECT_TRUE(program.waitForFinished(10000));
        } else {
            display.Key(QLatin1String(c.answer));  // 否
            EXPECT_TRUE(WaitFor([&] { return logged().contains(QStringLiteral("-c")); }, 5000));
            program.terminate();
            program.waitForFinished(10000);
        }
        WaitFor([] { return false; }, 300);  // a cancel would have run by now
        EXPECT_EQ(logged(), QLatin1String(c.commands)) << program.readAll().toStdString();
    }
}

TEST(Program, ASecondStartOnTheSameDataFolderLeavesAndTheFirstRunsOn)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    Installed app;
    QProcess first;
    app.Start(first, QStringLiteral("2026-12-14 07:00:00"), server);
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(app.Dir().filePath(QStringLiteral("Data/jiyin.lock"))); }, 10000));

    QProcess second;
    app.Start(second, QStringLiteral("2026-12-14 07:00:00"), server);
    // Handed over, it leaves at once: no box holds it (one would close after 8 s).
    ASSERT_TRUE(second.waitForFinished(6000)) << "the second copy kept running";
    const QString said = QString::fromUtf8(second.readAll());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(said.contains(QStringLiteral("霁音定时播放音乐软件已经在运行"))) << said.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // A copy killed outright leaves its lock behind; the next start takes it over.
    first.kill();
    first.waitForFinished(10000);
    QProcess third;
    app.Start(third, QStringLiteral("2026-12-14 07:00:00"), server);
    ASSERT_TRUE(third.waitForStarted(10000));
    EXPECT_FALSE(third.waitForFinished(4000)) << third.readAll().toStdString();
    third.terminate();
    third.waitForFinished(10000);
}

// A one-off plan "once" at 08:00:02 and a daily plan "daily" at `dailyBegin`,
// both of half a second of music, until 08:00:30.
void AddOnceAndDaily(const Installed& app, const char* dailyBegin)
{
    const QString music = MakeMp3(app.Dir(), QStringLiteral("short.mp3"), 0.5, 44100, 2, true);
    TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral(
        "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values "
        "('一次性定时播放', '已启用', 'once', '2026-12-14', '08:00:02', '08:00:30', '%1', '不限制', '不限制'),"
        "('每天定时播放', '已启用', 'daily', '每天', '%2', '08:00:30', '%1', '不限制', '不限制');").arg(music, QLatin1String(dailyBegin)));
}

// Bells close behind each other: each starts on its own second, however
// little the previous sound left between them, and is logged with its end.
TEST(Program, BackToBackBellsEachStartOnTheirSecond)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    const struct {
        double soundSeconds;
        int gapSeconds;
    } cases[] = {{1.0, 2}, {0.2, 1}, {1.0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 s sounds %2 s apart").arg(c.soundSeconds).arg(c.gapSeconds).toStdString());
        Installed app;
        const QString music = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), c.soundSeconds, 44100, 2, false);
        QStringList rows;
        const QTime first(8, 0, 4);
        for (int n = 0; n < 6; ++n) {
            const QTime begin = first.addSecs(n * c.gapSeconds);
            rows << QStringLiteral("('每天定时播放', '已启用', 'bell%1', '每天', '%2', '%3', '%4', '不限制', '不限制')")
                        .arg(n)
                        .arg(begin.toString(QStringLiteral("HH:mm:ss")), QStringLiteral("08:01:00"), music);
        }
        TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, "
                                                                    "EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values %1;")
                                                         .arg(rows.join(QLatin1Char(','))));
        QProcess program;
        app.Start(program, QStringLiteral("2026-12-14 08:00:00"), server);
        ASSERT_TRUE(program.waitForStarted(10000));
        const auto logged = [&] {
            return TestDatabase::SqlcipherShell(app.DataFile(),
                                                QStringLiteral(".timeout 5000\nselect l.PlanName, l.Status, s.StartDelayMs, l.CreateTime from tb_Log l "
                                                               "left join tb_LogStart s on s.LogID = l.ID order by l.ID;"));
        };
        const int lastEndsAfterMs = (4 + 5 * c.gapSeconds) * 1000 + static_cast<int>(c.soundSeconds * 1000);
        WaitFor([&] { return logged().count(QLatin1Char('\n')) >= 6; }, lastEndsAfterMs + 6000);
        program.terminate();
        program.waitForFinished(10000);
        const QStringList runs = logged().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(runs.size(), 6) << logged().toStdString() << program.readAll().toStdString();
        for (int n = 0; n < 6; ++n) {
            const QStringList f = runs[n].split(QLatin1Char('|'));
            ASSERT_EQ(f.size(), 4) << runs[n].toStdString();
            EXPECT_EQ(f[0], QStringLiteral("bell%1").arg(n));
            EXPECT_EQ(f[1], QStringLiteral("成功完成"));
            EXPECT_LE(f[2].toInt(), 20) << runs[n].toStdString() << " started late";
            // Ended when its sound did: within its second (a 0.2-s sound) or the next.
            const QDateTime begin(QDate(2026, 12, 14), first.addSecs(n * c.gapSeconds));
            const QDateTime ended = QDateTime::fromString(f[3], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            EXPECT_GE(begin.secsTo(ended), static_cast<int>(c.soundSeconds)) << runs[n].toStdString();
            EXPECT_LE(begin.secsTo(ended), static_cast<int>(c.soundSeconds) + 1) << runs[n].toStdString();
        }
    }
}

TEST(Program, KilledAroundAPlanEndItNeverReplaysALoggedPlanNorLosesALoggedRow)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    // Kill moments around the once plan's end (its music ends about 08:00:03)
    // and the daily plan's start.
    for (const int killAfterMs : {2600, 2950, 3100, 3300, 4200}) {
        SCOPED_TRACE(killAfterMs);
        Installed app;
        AddOnceAndDaily(app, "08:00:04");
        {
            QProcess program;
            app.Start(program, QStringLiteral("2026-12-14 08:00:00"), server);
            ASSERT_TRUE(program.waitForStarted(10000));
            WaitFor([] { return false; }, killAfterMs);
            program.kill();  // as a power cut would
            program.waitForFinished(10000);
        }
        {
            QProcess program;
            app.Start(program, QStringLiteral("2026-12-14 08:00:20"), server);
            ASSERT_TRUE(program.waitForStarted(10000));
            WaitFor([] { return false; }, 4000);
            program.terminate();
            program.waitForFinished(10000);
        }
        const QString log = TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral("select PlanName from tb_Log order by ID;"));
        const QString once = TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral("select Status from tb_Plan where PlanName = 'once';")).trimmed();
        EXPECT_LE(log.count(QStringLiteral("once")), 1) << log.toStdString();
        EXPECT_LE(log.count(QStringLiteral("daily")), 1) << log.toStdString();
        // A logged once plan carries its outcome; one left waiting was played
        // again by the second start and logged then.
        if (log.contains(QStringLiteral("once")))
            EXPECT_EQ(once, QStringLiteral("成功完成"));
        else
            EXPECT_EQ(once, QStringLiteral("已启用")) << "fired, but neither stored waiting nor logged";
    }
}

// SIGTERM while the run log waits for a database another program holds: the
// program ends at once and cleanly, and every run lands exactly once, before
// it ends or at its next start.
TEST(Program, SigtermWritesOrKeepsTheRunsWaitingForTheStore)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    struct Case {
        const char* what;
        int releaseAfterTermMs;  // -1: held until the program has ended
        bool kept;               // the runs wait in a file for the next start
        const char* restartAt = "2026-12-14 08:00:20";
    } cases[] = {{"released while it ends", 1500, false},
                 {"held until it has ended", -1, true},
                 // after the once plan's end time: its kept run is not also missed
                 {"held until it has ended, started again a minute later", -1, true, "2026-12-14 08:01:00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installed app;
        AddOnceAndDaily(app, "08:00:03");
        QProcess program;
        app.Start(program, QStringLiteral("2026-12-14 08:00:00"), server);
        ASSERT_TRUE(program.waitForStarted(10000));
        WaitFor([] { return false; }, 1500);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(app.DataFile().toUtf8().constData(), &other), SQLITE_OK);
        sqlite3_key(other, "mpo&tkw", 7);
        ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        WaitFor([] { return false; }, 4000);  // both bells have rung and wait for the store
        program.terminate();
        if (c.releaseAfterTermMs >= 0) {
            WaitFor([] { return false; }, c.releaseAfterTermMs);
            sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        }
        ASSERT_TRUE(program.waitForFinished(30000));
        const std::string output = program.readAll().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(program.exitCode(), 0) << output;
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_FALSE(QFile::exists(app.Dir().filePath(QStringLiteral("Data/jiyin.lock")))) << "the lock was removed";
        EXPECT_EQ(QFile::exists(app.Dir().filePath(QStringLiteral("Data/pending-runs.json"))), c.kept) << output;

        const auto log = [&] {
            // The program may be writing: the shell waits its turn.
            return TestDatabase::SqlcipherShell(app.DataFile(),
                                                QStringLiteral(".timeout 10000\nselect PlanName, Status from tb_Log order by PlanName;"));
        };
        if (c.kept) {
            EXPECT_EQ(log(), QString());
            QProcess next;
            app.Start(next, QLatin1String(c.restartAt), server);
            ASSERT_TRUE(next.waitForStarted(10000));
            WaitFor([&] { return !log().isEmpty(); }, 10000);
            WaitFor([] { return false; }, 1500);
            next.terminate();
            ASSERT_TRUE(next.waitForFinished(30000));
        }
        EXPECT_EQ(log(), QStringLiteral("daily|成功完成\nonce|成功完成\n")) << output;
        EXPECT_EQ(TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral("select Status from tb_Plan where PlanName = 'once';")),
                  QStringLiteral("成功完成\n"));
        EXPECT_FALSE(QFile::exists(app.Dir().filePath(QStringLiteral("Data/pending-runs.json"))));
    }
}

// Two copies on a Data folder nobody can write: the second still leaves.
// A disk whose every fsync is slow, 60 bells missed while the program was
// off and 3 that ring, then SIGTERM and a supervisor that kills 5 s later:
// the program is gone by then, and its next start has each run logged once.
TEST(Program, SigtermOnASlowDiskEndsInTimeAndEveryRunLandsOnce)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    const struct {
        int fsyncMs;
        int termAfterMs;  // from the start
        const char* statuses;
    } cases[] = {{150, 6000, "已错过|60\n成功完成|3\n"},
                 {150, 1200, "已错过|63\n"},  // before the three rang: missed while off
                 {500, 6000, "已错过|60\n成功完成|3\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("fsync %1 ms, SIGTERM after %2 ms").arg(c.fsyncMs).arg(c.termAfterMs).toStdString());
        Installed app;
        const QString music = MakeMp3(app.Dir(), QStringLiteral("short.mp3"), 0.3, 44100, 2, false);
        QStringList rows;
        for (int n = 0; n < 60; ++n)  // 07:00:00 to 07:00:59, missed while off
            rows << QStringLiteral("('每天定时播放', '已启用', 'off%1', '每天', '07:00:%2', '07:10:00', '%3', '不限制', '不限制')")
                        .arg(n, 2, 10, QLatin1Char('0'))
                        .arg(n, 2, 10, QLatin1Char('0'))
                        .arg(music);
        for (int n = 0; n < 3; ++n)  // 08:00:02 to 08:00:04, rung
            rows << QStringLiteral("('每天定时播放', '已启用', 'rung%1', '每天', '08:00:0%2', '08:01:00', '%3', '不限制', '不限制')")
                        .arg(n)
                        .arg(n + 2)
                        .arg(music);
        TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, "
                                                                    "EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values %1;")
                                                         .arg(rows.join(QLatin1Char(','))));
        {
            QFile alive(app.Dir().filePath(QStringLiteral("Data/jiyin.alive")));
            ASSERT_TRUE(alive.open(QIODevice::WriteOnly));
            alive.write("2026-12-14 06:59:00\n");
        }
        QProcessEnvironment env = Installed::Headless(server);
        env.insert(QStringLiteral("JIYIN_FSYNC_MS"), QString::number(c.fsyncMs));
        QProcess program;
        app.Start(program, QStringLiteral("2026-12-14 08:00:00"), env);
        ASSERT_TRUE(program.waitForStarted(10000));
        WaitFor([] { return false; }, c.termAfterMs);
        QElapsedTimer sinceTerm;
        sinceTerm.start();
        program.terminate();
        const bool ended = program.waitForFinished(5000);  // the supervisor's patience
        const qint64 tookMs = sinceTerm.elapsed();
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        const std::string output = program.readAll().toStdString();
        EXPECT_TRUE(ended) << "still running 5 s after SIGTERM " << output;
        EXPECT_LT(tookMs, 5000) << output;

        // The next start, on a normal disk, writes what was kept.
        QProcess next;
        app.Start(next, QStringLiteral("2026-12-14 08:00:40"), server);
        ASSERT_TRUE(next.waitForStarted(10000));
        const auto counts = [&] {
            return TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral(".timeout 5000\nselect PlanName, count(*) from tb_Log group by PlanName order by PlanName;"));
        };
        WaitFor([&] { return counts().count(QLatin1Char('\n')) >= 63; }, 15000);
        WaitFor([] { return false; }, 1000);
        next.terminate();
        ASSERT_TRUE(next.waitForFinished(30000));
        const QStringList logged = counts().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(logged.size(), 63) << counts().toStdString() << output;
        for (const QString& row : logged) EXPECT_TRUE(row.endsWith(QStringLiteral("|1"))) << row.toStdString() << " logged more than once";
        const QString statuses = TestDatabase::SqlcipherShell(
            app.DataFile(), QStringLiteral("select Status, count(*) from tb_Log group by Status order by Status;"));
        EXPECT_EQ(statuses, QString::fromUtf8(c.statuses)) << output;
    }
}

// Power cuts one after another on a slow disk: the program is killed at
// random moments, again and again, with bells every 2 s and a once plan
// left waiting from yesterday. Every occurrence is accounted for exactly
// once across all the starts, and the later starts still ring.
TEST(Program, KilledAgainAndAgainOnASlowDiskEachOccurrenceIsLoggedOnce)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    Installed app;
    const QString music = MakeMp3(app.Dir(), QStringLiteral("short.mp3"), 0.3, 44100, 2, false);
    QStringList rows;
    for (int n = 0; n < 45; ++n)  // 08:00:00 to 08:01:28
        rows << QStringLiteral("('每天定时播放', '已启用', 'bell%1', '每天', '%2', '08:10:00', '%3', '不限制', '不限制')")
                    .arg(n, 2, 10, QLatin1Char('0'))
                    .arg(QTime(8, 0).addSecs(2 * n).toString(QStringLiteral("HH:mm:ss")), music);
    // Left waiting yesterday, without a readable end: it never rings today.
    rows << QStringLiteral("('一次性定时播放', '等待播放', 'yesterday', '2026-12-13', '08:01:17', '', '%1', '不限制', '不限制')").arg(music);
    TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, "
                                                                "EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values %1;")
                                                     .arg(rows.join(QLatin1Char(','))));
    {
        QFile alive(app.Dir().filePath(QStringLiteral("Data/jiyin.alive")));
        ASSERT_TRUE(alive.open(QIODevice::WriteOnly));
        alive.write("2026-12-14 07:59:50\n");
    }
    const QDateTime base(QDate(2026, 12, 14), QTime(8, 0, 0));
    QElapsedTimer since;
    since.start();
    const auto start = [&](QProcess& program, bool slowDisk) {
        QProcessEnvironment env = Installed::Headless(server);
        if (slowDisk) env.insert(QStringLiteral("JIYIN_FSYNC_MS"), QStringLiteral("150"));
        // The clock runs on across the starts, as a day does.
        app.Start(program, base.addMSecs(since.elapsed()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), env);
        return program.waitForStarted(10000);
    };
    const int runsMs[] = {900, 2300, 400, 3100, 1700, 600, 2600, 1200, 3400, 800, 2000, 1500};
    for (const int ms : runsMs) {
        QProcess program;
        ASSERT_TRUE(start(program, true));
        WaitFor([] { return false; }, ms);
        program.kill();  // a power cut
        program.waitForFinished(10000);
    }
    const QDateTime lastStart = base.addMSecs(since.elapsed());
    {
        QProcess program;
        ASSERT_TRUE(start(program, false));
        WaitFor([] { return false; }, 9000);
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(30000));
    }
    const QString counts = TestDatabase::SqlcipherShell(
        app.DataFile(), QStringLiteral("select PlanName, count(*) from tb_Log group by PlanName, BeginTime order by PlanName;"));
    QMap<QString, int> logged;
    for (const QString& row : counts.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) logged[row.section(QLatin1Char('|'), 0, 0)] = row.section(QLatin1Char('|'), 1).toInt();
    // Each bell whose second came before the last start is in the log once,
    // rung or missed; none more than once.
    for (int n = 0; n < 45; ++n) {
        const QString name = QStringLiteral("bell%1").arg(n, 2, 10, QLatin1Char('0'));
        const QDateTime second = base.addSecs(2 * n);
        EXPECT_LE(logged.value(name), 1) << name.toStdString() << " logged more than once";
        if (second < lastStart.addSecs(-2)) {
            EXPECT_EQ(logged.value(name), 1) << name.toStdString() << " never accounted for";
        }
    }
    EXPECT_EQ(logged.value(QStringLiteral("yesterday")), 1) << counts.toStdString();
    EXPECT_EQ(TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral("select Status from tb_Plan where PlanName = 'yesterday';")),
              QStringLiteral("已错过\n"));
    // The last start rang what came due while it ran.
    const QString rung = TestDatabase::SqlcipherShell(
        app.DataFile(), QStringLiteral("select count(*) from tb_Log where Status = '成功完成' and BeginTime >= '%1';")
                            .arg(lastStart.addSecs(2).time().toString(QStringLiteral("HH:mm:ss"))));
    if (lastStart.addSecs(6) < base.addSecs(88)) {
        EXPECT_GE(rung.trimmed().toInt(), 1) << counts.toStdString();
    }
}

TEST(Program, OneCopyEvenOnAReadOnlyDataFolder)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    Installed app;
    const QString data = app.Dir().filePath(QStringLiteral("Data"));
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), data}) != 0) GTEST_SKIP() << "chattr +i is not possible here";
    struct Unfreeze {
        QString folder;
        ~Unfreeze() { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder}); }
    } unfreeze{data};
    QProcess first;
    app.Start(first, QStringLiteral("2026-12-14 07:00:00"), server);
    ASSERT_TRUE(first.waitForStarted(10000));
    EXPECT_FALSE(first.waitForFinished(4000)) << first.readAll().toStdString();
    QProcess second;
    app.Start(second, QStringLiteral("2026-12-14 07:00:00"), server);
    ASSERT_TRUE(second.waitForFinished(6000)) << "the second copy kept running";
    EXPECT_TRUE(QString::fromUtf8(second.readAll()).contains(QStringLiteral("已经在运行")));
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(10000);
}

// JIYIN_DATA_DIR names a folder that does not exist yet: the program makes
// it, private, with a database from the schema built into it.
TEST(Program, ANewDataFolderGetsADatabaseAndIsPrivate)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("school/Data"));
    QProcessEnvironment env = Installed::Headless(server);
    env.insert(QStringLiteral("JIYIN_DATA_DIR"), data);
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(JIYIN_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(data + QStringLiteral("/jiyin.alive")); }, 15000)) << program.readAll().toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(TestDatabase::SqlcipherShell(data + QStringLiteral("/Data.dll"),
                                           QStringLiteral("select count(*) from sqlite_master where name in ('tb_Plan','tb_Holiday','tb_Log');")),
              QStringLiteral("3\n"));
    const auto mode = [](const QString& path) { return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser); };
    EXPECT_EQ(mode(data), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const char* file : {"Data.dll", "jiyin.alive"})
        EXPECT_EQ(mode(data + QLatin1Char('/') + QLatin1String(file)), QFileDevice::ReadOwner | QFileDevice::WriteOwner) << file;
}

// Both buses accept a connection and never answer: the bells still ring on
// their seconds (the sleep lock and the notifications wait on their own thread).
TEST(Program, AHungBusNeverDelaysABell)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    Installed app;
    const QString hungPath = app.Dir().filePath(QStringLiteral("hung-bus"));
    const int hung = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(hung, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = hungPath.toUtf8();
    ASSERT_LT(path.size(), static_cast<int>(sizeof(address.sun_path)));
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(hung, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(hung, 64), 0);  // connections wait in the backlog: never accepted, never answered

    const QString music = MakeMp3(app.Dir(), QStringLiteral("short.mp3"), 0.5, 44100, 2, true);
    TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral(
        "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values "
        "('每天定时播放', '已启用', 'first', '每天', '08:00:03', '08:00:30', '%1', '不限制', '不限制'),"
        "('每天定时播放', '已启用', 'second', '每天', '08:00:06', '08:00:30', '%1', '不限制', '不限制');").arg(music));
    QProcessEnvironment env = Installed::Headless(server);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + hungPath);
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + hungPath);
    QProcess program;
    app.Start(program, QStringLiteral("2026-12-14 08:00:00"), env);
    ASSERT_TRUE(program.waitForStarted(10000));
    WaitFor([] { return false; }, 9000);
    program.kill();
    program.waitForFinished(10000);
    ::close(hung);
    const QString log = TestDatabase::SqlcipherShell(
        app.DataFile(), QStringLiteral("select l.PlanName, l.Status, s.StartDelayMs < 500 from tb_Log l join tb_LogStart s on s.LogID = l.ID order by l.PlanName;"));
    EXPECT_EQ(log, QStringLiteral("first|成功完成|1\nsecond|成功完成|1\n")) << program.readAll().toStdString();
}

}  // namespace

// jiyind, with no display: a daily and a one-off plan from a file the stock
// sqlcipher shell filled ring on their seconds, are logged, and each is told
// on stderr; SIGTERM ends it cleanly.
TEST(Service, RingsWithNoDisplayLogsAndTellsEachBell)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    Installed app;
    AddOnceAndDaily(app, "08:00:05");
    const QString during = app.Dir().filePath(QStringLiteral("during.wav"));
    QProcess service;
    app.StartService(service, QStringLiteral("2026-12-14 07:59:58"), server);
    ASSERT_TRUE(service.waitForStarted(10000));
    {
        MonitorRecording recording(server, during);
        WaitFor([] { return false; }, 9000);  // to about 08:00:07
    }
    WaitFor([] { return false; }, 1500);
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(10000)) << "SIGTERM did not end the service";
    const QString said = QString::fromUtf8(service.readAll());
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(service.exitCode(), 0) << said.toStdString();

    // Both bells sounded, each about on its second (02 and 05).
    const std::vector<double> onsets = SoundOnsetsMs(during);
    EXPECT_EQ(onsets.size(), 2u) << said.toStdString();
    if (onsets.size() == 2) {
        EXPECT_NEAR(onsets[1] - onsets[0], 3000, 150);
    }
    const QString log = TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral("select Status, PlanName from tb_Log order by ID;"));
    EXPECT_EQ(log, QStringLiteral("成功完成|once\n成功完成|daily\n")) << said.toStdString();
    EXPECT_EQ(TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral("select Status from tb_Plan where PlanName = 'once';")),
              QStringLiteral("成功完成\n"));
    // The start is stamped with the plan's second, not the pre-roll's moment.
    EXPECT_TRUE(said.contains(QStringLiteral("2026-12-14 08:00:02 开始播放：计划“once”"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("2026-12-14 08:00:05 开始播放：计划“daily”"))) << said.toStdString();
    for (const QString& line : {QStringLiteral("开始播放：计划“once”（一次性定时播放，ID 1），比计划时间晚 "),
                                QStringLiteral("结束：计划“once”（一次性定时播放，ID 1），成功完成"),
                                QStringLiteral("开始播放：计划“daily”（每天定时播放，ID 2），比计划时间晚 "),
                                QStringLiteral("结束：计划“daily”（每天定时播放，ID 2），成功完成"), QStringLiteral("jiyind 已退出")})
        EXPECT_TRUE(said.contains(line)) << line.toStdString() << "\n" << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("错误"))) << said.toStdString();

    // Neither Qt Gui nor Qt Widgets is loaded into the service.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {app.Service()});
    ASSERT_TRUE(ldd.waitForFinished(10000));
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Core"))) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(QStringLiteral("libQt6Gui"))) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(QStringLiteral("libQt6Widgets"))) << libraries.toStdString();
}

// A window and a jiyind on one Data folder, in either order: the second
// says so and leaves at once; the bell rings and is logged exactly once.
TEST(Service, AWindowAndAServiceOnOneFolderRingOnce)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    struct Case {
        const char* what;
        bool serviceFirst;
        int secondExitCode;
        QString secondSays;
    } cases[] = {
        {"service first", true, 0, QStringLiteral("霁音后台服务 jiyind 已经在运行")},
        {"window first", false, 1, QStringLiteral("后台服务 jiyind 不能再次启动")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installed app;
        AddOnceAndDaily(app, "08:00:04");
        QProcess first, second;
        const QString moment = QStringLiteral("2026-12-14 07:59:58");
        if (c.serviceFirst)
            app.StartService(first, moment, server);
        else
            app.Start(first, moment, server);
        ASSERT_TRUE(first.waitForStarted(10000));
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(app.Dir().filePath(QStringLiteral("Data/jiyin.lock"))); }, 10000));
        if (c.serviceFirst)
            app.Start(second, moment, server);
        else
            app.StartService(second, moment, server);
        ASSERT_TRUE(second.waitForFinished(15000)) << "the second copy kept running";
        const QString said = QString::fromUtf8(second.readAll());
        EXPECT_EQ(second.exitCode(), c.secondExitCode) << said.toStdString();
        EXPECT_TRUE(said.contains(c.secondSays)) << said.toStdString();
        const auto logged = [&] {
            return TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral(".timeout 5000\nselect count(*) from tb_Log;")).trimmed();
        };
        WaitFor([&] { return logged() == QStringLiteral("2"); }, 12000);  // both bells
        WaitFor([] { return false; }, 1000);  // and nothing more
        first.terminate();
        first.waitForFinished(10000);
        const QString log = TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral("select Status, PlanName from tb_Log order by ID;"));
        EXPECT_EQ(log, QStringLiteral("成功完成|once\n成功完成|daily\n")) << first.readAll().toStdString();
    }
}

// The pre-roll opens the sound the configured lead before the begin second
// (Config.ini's default, 1.5 s), seen from outside: when the sound server
// hears of the new stream.
TEST(Service, ThePreRollOpensTheStreamTheConfiguredLeadAhead)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    Installed app;
    AddOnceAndDaily(app, "08:00:06");  // the once plan is over by then
    QProcess events;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + server.Socket());
    events.setProcessEnvironment(env);
    events.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), QStringLiteral("pactl"), QStringLiteral("subscribe")});
    ASSERT_TRUE(events.waitForStarted(10000));
    WaitFor([] { return false; }, 500);
    events.readAll();

    QProcess service;
    QElapsedTimer sinceStart;
    sinceStart.start();
    app.StartService(service, QStringLiteral("2026-12-14 08:00:00"), server);
    ASSERT_TRUE(service.waitForStarted(10000));
    // The streams of the two bells (08:00:02 and 08:00:06): when each was made.
    std::vector<qint64> opened;
    while (sinceStart.elapsed() < 8000) {
        if (!events.waitForReadyRead(50)) continue;
        while (events.canReadLine()) {
            if (events.readLine().contains("'new' on sink-input")) opened.push_back(sinceStart.elapsed());
        }
    }
    service.terminate();
    service.waitForFinished(10000);
    events.kill();
    events.waitForFinished(5000);
    const std::string said = service.readAll().toStdString();
    ASSERT_EQ(opened.size(), 2u) << said;
    EXPECT_NEAR(2000 - opened[0], 1500, 100) << said;
    EXPECT_NEAR(6000 - opened[1], 1500, 100) << said;
}
