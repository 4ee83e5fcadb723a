// The readiness check in the real main window, with a fake probe: what the
// person at the desk sees ahead of a bell whose music or output is missing,
// and that it never waits for anyone.
#include "MainWindowHarness.h"

#include "TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace {

// Reads the fixed pattern; a string that does not match yields an invalid QDateTime.
QDateTime At(const char* moment) { return QDateTime::fromString(QLatin1String(moment), QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

class ReadinessTest : public MainWindowHarness {
public:
    QTemporaryDir musicDir;

    // Writes an empty music file that the fake player treats as 5 s long, and ends the plan 30 s
    // after it begins, so 08:00:00 ends at 08:00:30; it returns the path so a test can make that
    // file fail.
    QString AddDailyPlan(const char* name, const char* begin)
    {
        const QString music = musicDir.filePath(QString::fromUtf8(name) + QStringLiteral(".mp3"));
        QFile(music).open(QIODevice::WriteOnly);
        player.lengths[music] = 5000;
        EXPECT_TRUE(db.store.ExecuteSql(
            QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                           "LimitBeginDate, LimitEndDate) values ('每天定时播放', '已启用', ?, '每天', ?, ?, ?, '不限制', '不限制')"),
            kDatabasePath,
            {QString::fromUtf8(name), QLatin1String(begin),
             QTime::fromString(QLatin1String(begin), QStringLiteral("HH:mm:ss")).addSecs(30).toString(QStringLiteral("HH:mm:ss")),
             music}));
        return music;
    }
    void Start(const char* moment)
    {
        // The clock is set before show(), so the first check already sees this moment.
        clock.Set(At(moment));
        window.show();
        Settle();
    }
    // Lets the worker's answers arrive (no simulated time passes).
    void Settle()
    {
        // Passes about half a second of real time in small steps, so the worker thread's answers
        // are delivered while the simulated clock stays still.
        for (int i = 0; i < 50; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
    }
    QString Status() { return Find<QLabel>("lblStatus")->text(); }
    // Runs events for up to half a second until `done`.
    bool WaitUntil(const std::function<bool()>& done)
    {
        // Stops as soon as done() holds and returns its last value, so a caller can also use it
        // only to let the time pass.
        for (int i = 0; i < 50 && !done(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        return done();
    }
};

TEST_F(ReadinessTest, AMissingFileIsWarnedAtStartAndTheWarningLeavesWhenItIsBack)
{
    const QString music = AddDailyPlan("第一节上课", "08:00:00");
    // The fake probe reports the file missing before start, so the first check warns.
    readiness.SetMusicProblem(music, QStringLiteral("音乐文件不存在"));
    Start("2026-12-14 07:30:00");
    EXPECT_EQ(Status(), QStringLiteral("⚠ 08:00:00 第一节上课：音乐文件不存在"));
    // Each desktop notice is recorded as the title and the text, joined by a bar.
    EXPECT_EQ(notifier.sent, QStringList{QStringLiteral("霁音定时播放音乐软件 V2.0|⚠ 08:00:00 第一节上课：音乐文件不存在")});

    // Still missing: warned once, not again every recheck.
    Drive(30000);
    // Thirty driven seconds include rechecks, yet the notice count stays at 1.
    EXPECT_EQ(notifier.sent.size(), 1);
    EXPECT_EQ(Status(), QStringLiteral("⚠ 08:00:00 第一节上课：音乐文件不存在"));

    // With the problem cleared, 11 driven seconds reach a recheck, which removes the warning; no
    // message box is ever shown.
    readiness.SetMusicProblem(music, QString());
    Drive(11000);
    Settle();
    EXPECT_EQ(Status(), QString()) << "the recheck finds the file back";
    EXPECT_TRUE(db.boxes.shown.empty()) << "never a box";
    // Each probe ran on a thread other than the UI thread.
    for (QThread* thread : readiness.Threads()) EXPECT_NE(thread, QApplication::instance()->thread()) << "probed on the UI thread";
}

TEST_F(ReadinessTest, AFileMovedAfterStartIsWarnedAMinuteBeforeItsBell)
{
    const QString music = AddDailyPlan("早操", "08:00:00");
    AddDailyPlan("午休", "12:00:00");
    // Two minutes ahead, the 08:00 bell is not checked yet, so the status is empty even though the
    // file is about to go.
    Start("2026-12-14 07:58:00");
    EXPECT_EQ(Status(), QString());
    readiness.SetMusicProblem(music, QStringLiteral("音乐文件不存在"));
    QString before, after;
    // The callback runs at each driven step and samples the status at 07:58:58, 62 s before the
    // bell, when no warning may show yet.
    Drive(At("2026-12-14 07:59:10"), [&] {
        if (clock.Now() == At("2026-12-14 07:58:58")) before = Status();
    });
    Settle();
    after = Status();
    EXPECT_EQ(before, QString()) << "looked at only when the bell is a minute away";
    EXPECT_EQ(after, QStringLiteral("⚠ 08:00:00 早操：音乐文件不存在"));
    ASSERT_EQ(notifier.sent.size(), 1);

    // The bell's second passes: the run log tells the rest; the warning goes.
    Drive(At("2026-12-14 08:00:03"));
    Settle();
    // Once the bell's second has passed, the warning is dropped, and no box was shown.
    EXPECT_FALSE(Status().contains(QStringLiteral("早操：音乐文件不存在"))) << Status().toStdString();
    EXPECT_TRUE(db.boxes.shown.empty());
}

TEST_F(ReadinessTest, ANoSoundServerIsWarnedAndClearedAndABellsFailureIsNotified)
{
    AddDailyPlan("放学", "16:00:00");
    // An output problem names no bell or time, so the warning is just the problem text.
    readiness.SetOutputProblem(QStringLiteral("声音服务器不可用：Connection refused"));
    Start("2026-12-14 15:50:00");
    EXPECT_EQ(Status(), QStringLiteral("⚠ 声音服务器不可用：Connection refused"));
    EXPECT_EQ(notifier.sent.size(), 1);
    readiness.SetOutputProblem(QString());
    Drive(11000);
    Settle();
    EXPECT_EQ(Status(), QString());

    // A bell that fails is told at once on the desktop too.
    player.failing << musicDir.filePath(QStringLiteral("放学.mp3"));
    // The failing music makes the fake player fail the 16:00 bell, which adds a second notice
    // naming the plan.
    Drive(At("2026-12-14 16:00:02"));
    ASSERT_EQ(notifier.sent.size(), 2) << notifier.sent.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(notifier.sent.last().contains(QStringLiteral("计划“放学”播放失败"))) << notifier.sent.last().toStdString();
    EXPECT_TRUE(db.boxes.shown.empty() || db.boxes.shown.size() == 1) << "at most the queued failure box, never one inside the tick";
}

TEST_F(ReadinessTest, APlansOwnOutputIsLookedAtAMinuteAhead)
{
    AddDailyPlan("教学楼", "08:00:00");
    AddDailyPlan("操场", "08:00:30");
    // Each link pairs a plan name with an output, and the insert finds the plan's ID by that name.
    for (const char* link : {"教学楼|zone_b", "操场|playground"}) {
        const QStringList parts = QString::fromUtf8(link).split(QLatin1Char('|'));
        ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("insert into tb_PlanOutput (PlanID, Output, Channel, FadeOutSeconds, Chime) "
                                                       "select ID, ?, '双声道', '0', '' from tb_Plan where PlanName = ?"),
                                        kDatabasePath, {parts[1], parts[0]}));
    }
    // Driven from 07:59 to 07:59:40, both bells are within a minute; only the playground output is
    // reported, with its bell's time of 08:00:30.
    Start("2026-12-14 07:59:00");
    Drive(At("2026-12-14 07:59:40"));
    Settle();
    EXPECT_EQ(Status(), QStringLiteral("⚠ 08:00:30 操场：音频输出“playground”不存在"));
    ASSERT_EQ(notifier.sent.size(), 1);
    EXPECT_TRUE(notifier.sent[0].endsWith(QStringLiteral("⚠ 08:00:30 操场：音频输出“playground”不存在")));

    // The output is back: the warning leaves at the next recheck.
    readiness.SetSinks({QStringLiteral("zone_b"), QStringLiteral("playground")});
    // SetSinks gives the fake both outputs, and the next recheck clears the warning.
    Drive(11000);
    Settle();
    EXPECT_EQ(Status(), QString());
}

// ---------------------------------------------------------------------------
// The sleep lock: held while a bell is due within the hour or a plan plays.

TEST_F(ReadinessTest, TheSleepLockIsHeldOnlyWhileABellIsDueWithinTheHour)
{
    AddDailyPlan("第三节上课", "10:00:00");
    Start("2026-12-14 08:30:00");
    // At 08:30 the bell is 90 minutes away, and the inhibitor gets no call.
    Drive(2000);
    EXPECT_TRUE(inhibitor.calls.isEmpty()) << "90 minutes before the bell the computer may sleep";

    // From 08:59:58, three seconds cross 09:00, one hour before the bell, and one hold is asked
    // for, its reason naming the plan and the time.
    clock.Set(At("2026-12-14 08:59:58"));
    Drive(3000);
    EXPECT_EQ(inhibitor.calls, QStringList{QStringLiteral("hold 计划“第三节上课”将在 10:00:00 播放")});
    EXPECT_TRUE(inhibitor.Held());

    // Held through the bell while it plays (5 s of music), let go after it:
    // the next bell is tomorrow.
    clock.Set(At("2026-12-14 09:59:55"));
    bool heldWhilePlaying = false;
    // The music plays 5 s from 10:00:00, so 10:00:03 falls inside the play; by 10:00:12 the last
    // call is release.
    Drive(At("2026-12-14 10:00:12"), [&] {
        if (clock.Now() == At("2026-12-14 10:00:03")) heldWhilePlaying = inhibitor.Held();

    });
    EXPECT_TRUE(heldWhilePlaying) << inhibitor.calls.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(inhibitor.calls.last(), QStringLiteral("release"));
    EXPECT_FALSE(inhibitor.Held());
}

TEST_F(ReadinessTest, ARefusedSleepLockIsAskedForAgainAMinuteLaterNotEverySecond)
{
    AddDailyPlan("午休", "12:00:00");
    // The fake inhibitor refuses every hold.
    inhibitor.refuse = true;
    Start("2026-12-14 11:30:00");
    Drive(30000);
    // Thirty seconds give one attempt; 61 s in all give the second, about a minute after the
    // first.
    EXPECT_EQ(inhibitor.calls.size(), 1);
    Drive(31000);
    EXPECT_EQ(inhibitor.calls.size(), 2);
}

// ---------------------------------------------------------------------------
// The tray icon.

TEST_F(ReadinessTest, TheTrayNamesTheNextBellShowsTheWindowAndQuitsOnlyAfterTheQuestion)
{
    AddDailyPlan("第一节上课", "08:00:00");
    Start("2026-12-14 07:30:00");
    // The tooltip comes from NextBellLine; the second callback returns true here and false in the
    // next test, and that decides whether minimising hides the window to the tray.
    TrayIcon tray(window, [this] { return window.NextBellLine(); }, [] { return true; });
    tray.Show();
    // At 07:30 the 08:00 bell is 00:30:00 away.
    EXPECT_EQ(tray.Icon().toolTip(), QStringLiteral("霁音定时播放\n下一个计划：今天 08:00:00 第一节上课（还有 00:30:00）"));
    EXPECT_FALSE(tray.Icon().icon().isNull());

    // Minimised with a tray there: hidden to it, the bells go on.
    window.showMinimized();
    // The hide arrives through the event loop, so WaitUntil polls for it for up to half a second.
    EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); })) << "minimising did not hide to the tray";
    QAction* show = tray.Menu().findChild<QAction*>(QStringLiteral("actTrayShow"));
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), QStringLiteral("显示主窗口"));
    show->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());

    // 退出 asks first; "否" keeps the program and its window.
    QAction* quit = tray.Menu().findChild<QAction*>(QStringLiteral("actTrayQuit"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), QStringLiteral("退出"));
    QSignalSpy closed(&window, &TfrmMain::Closed);
    // 否 keeps the window and emits no Closed; 是 on the second trigger emits Closed once.
    db.boxes.answers = {false};
    quit->trigger();
    ASSERT_EQ(db.boxes.shown.size(), 1u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(closed.count(), 0);
    db.boxes.answers = {true};
    quit->trigger();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ReadinessTest, WithoutATrayMinimisingKeepsTheWindowOnTheTaskbar)
{
    Start("2026-12-14 07:30:00");
    TrayIcon tray(window, [] { return QString(); }, [] { return false; });
    tray.Show();
    window.showMinimized();
    // A predicate that never holds makes WaitUntil spend its full half second, long enough for any
    // hide to have happened.
    WaitUntil([] { return false; });
    EXPECT_TRUE(window.isVisible());
}

}  // namespace

namespace {

// A plan whose music is a folder is ready with one playable MP3 in it.
TEST_F(ReadinessTest, AFolderIsReadyWithOnePlayableMp3InIt)
{
    QTemporaryDir folder;
    const auto make = [&](const char* name) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        file.open(QIODevice::WriteOnly);
        file.write("x");
        return folder.filePath(QString::fromUtf8(name));
    };
    const QString music = AddDailyPlan("晨曲", "08:00:00");
    // The music column now points at the folder instead of the file AddDailyPlan wrote.
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("update tb_Plan set MusicUrl = ?"), kDatabasePath, {folder.path()}));
    make("readme.txt");
    Start("2026-12-14 07:30:00");
    // The folder's path ends the warning text.
    const QString empty = QStringLiteral("⚠ 08:00:00 晨曲：文件夹中没有可播放的 MP3 文件：") + folder.path();
    EXPECT_EQ(Status(), empty) << "a folder without an MP3";

    const QString broken = make("坏.mp3");
    // A folder whose only MP3 the probe calls undecodable keeps the same warning.
    readiness.SetMusicProblem(broken, QStringLiteral("无法解码"));
    Drive(11000);
    Settle();
    EXPECT_EQ(Status(), empty) << "its only MP3 cannot be played";

    // A second MP3 with no problem set clears the warning at the next recheck.
    make("好.mp3");
    Drive(11000);
    Settle();
    EXPECT_EQ(Status(), QString()) << "one playable file is enough";
    (void)music;
}

}  // namespace
