#include "ColumnLayouts.h"
#include "FakeMusicPlayer.h"
#include "FakeSpeechSynth.h"
#include "Fixtures.h"
#include "ManualClock.h"
#include "FailureNotices.h"
#include "FolderPlaylist.h"
#include "PlanLists.h"
#include "RunRecorder.h"
#include "PlanRow.h"
#include "PlanRunner.h"
#include "PlaybackControl.h"
#include "RunLog.h"
#include "SpeechPrep.h"
#include "TestDatabase.h"
#include "Words.h"
#include "RowTableModel.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RunnerTest : public ::testing::Test {
protected:
    TestDatabase db;
    QTemporaryDir music;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0))};
    RowTableModel once{true}, holidays{true}, queue{false}, logTable{true};
    PlayingQueue playing{queue};
    FakeMusicPlayer player;
    PlaybackControl playback{player, clock};
    RunLog log{db.store, clock, logTable};
    FailureNotices notices{clock, db.boxes};
    RunRecorder recorder{db.store, notices};
    PlanRunner runner{clock, playing, playback, recorder, db.store};

    void SetUp() override
    {
        for (RowTableModel* t : {&once, &queue}) DefinePlanColumns(*t);
        DefineLogColumns(logTable);
        QObject::connect(&recorder, &RunRecorder::Recorded,
                         [this](const RunOutcome& run, qint64 id) { log.ShowRecordedRun(run, id); });
    }

    // A music file of the given length (the fake player "plays" it).
    QString Music(const QString& name, qint64 ms)
    {
        const QString path = music.filePath(name);
        QFile(path).open(QIODevice::WriteOnly);
        player.lengths[path] = ms;
        return path;
    }

    // A plan begun at 08:00:00, queued without the second it fired for
    // unless `firedFor` names one.
    void Queue(const QString& kind, const QString& name, const QString& end, const QString& musicPath,
               const QString& id = QStringLiteral("7"), const QDateTime& firedFor = {})
    {
        QueueRow(Row(kind, name, end, musicPath, id), firedFor);
    }

    // A spoken daily plan: its tb_PlanSpeech row beside a marker as its music.
    void QueueSpoken(const QString& name, const QString& text, const QString& repeat, const QString& id,
                     const QDateTime& firedFor)
    {
        PlanRow row = Row(Kind::Day, name, QStringLiteral("08:30:00"), QStringLiteral("（播报文字）"), id);
        row.SpeechText = text;
        row.SpeechRepeat = repeat;
        QueueRow(row, firedFor);
    }

    void QueueRow(const PlanRow& row, const QDateTime& firedFor)
    {
        QueueEntry entry;
        entry.plan = ReadPlan(row);
        entry.firedFor = firedFor;
        playing.Append(std::move(entry));
    }

    PlanRow Row(const QString& kind, const QString& name, const QString& end, const QString& musicPath, const QString& id)
    {
        PlanRow row;
        row.ID = id;
        row.PlanType = kind;
        row.Status = Status::Enabled;
        row.PlanName = name;
        row.PlayDate = QStringLiteral("每天");
        row.BeginTime = QStringLiteral("08:00:00");
        row.EndTime = end;
        row.MusicUrl = musicPath;
        row.LimitBeginDate = row.LimitEndDate = kNoLimit;
        return row;
    }

    // One second passes with its music tick and three playing checks.
    void Second()
    {
        clock.Advance(1000);
        if (playback.State().musicTimerEnabled) runner.MusicTick();
        for (int i = 0; i < 3; ++i) runner.CheckPlaying();
    }

    // A run of a daily plan of that name, ended now.
    RunOutcome Run(const QString& name, const QString& outcome)
    {
        RunOutcome run;
        run.plan.PlanType = Kind::Day;
        run.plan.PlanName = name;
        run.outcome = outcome;
        run.endedAt = clock.Now();
        return run;
    }

    QStringList LoggedRuns()
    {
        EXPECT_TRUE(recorder.Flush()) << "the run log could not be written";
        ResultTable r = db.store.QueryTable(QStringLiteral("select PlanName, Status from tb_Log order by ID"), kDatabasePath);
        QStringList runs;
        for (; !r.Eof(); r.Next())
            runs << r.FieldAsString(QStringLiteral("PlanName")) + QLatin1Char(':') + r.FieldAsString(QStringLiteral("Status"));
        return runs;
    }

    // "name:outcome:note" of every run, in order.
    QStringList LoggedNotes()
    {
        EXPECT_TRUE(recorder.Flush()) << "the run log could not be written";
        ResultTable r = db.store.QueryTable(QStringLiteral("select l.PlanName, l.Status, s.Note from tb_Log l "
                                                           "left join tb_LogStart s on s.LogID = l.ID order by l.ID"),
                                            kDatabasePath);
        QStringList runs;
        for (; !r.Eof(); r.Next())
            runs << QStringList{r.FieldAsString(QStringLiteral("PlanName")), r.FieldAsString(QStringLiteral("Status")),
                                r.FieldAsString(QStringLiteral("Note"))}
                        .join(QLatin1Char(':'));
        return runs;
    }

    QStringList QueueStates()
    {
        QStringList states;
        for (int r = 0; r < queue.RowCount(); ++r)
            states << queue.GetCell(PlanColumn::PlanName, r) + QLatin1Char(':') + queue.GetCell(PlanColumn::Status, r);
        return states;
    }
};

TEST_F(RunnerTest, TwoPlansOfOneSecondPlayOneAfterTheOther)
{
    Queue(Kind::Day, QStringLiteral("first"), QStringLiteral("09:00:00"), Music(QStringLiteral("a.mp3"), 2500));
    Queue(Kind::Week, QStringLiteral("second"), QStringLiteral("09:00:00"), Music(QStringLiteral("b.mp3"), 1000));
    runner.CheckPlaying();
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("first:正在播放"), QStringLiteral("second:等待播放")}));
    EXPECT_EQ(player.openFile, music.filePath(QStringLiteral("a.mp3")));
    EXPECT_EQ(playback.State().PlanEndText(), QStringLiteral("09:00:00"));
    EXPECT_EQ(playback.State().RemainingText(), QStringLiteral("00:00:02"));

    Second();  // 00:00:01
    Second();  // 00:00:00
    EXPECT_EQ(playback.State().RemainingText(), QStringLiteral("00:00:00"));
    EXPECT_EQ(queue.RowCount(), 2);
    Second();  // the tick that finds 00:00:00 ends it; the next starts at once
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("second:正在播放")}));
    EXPECT_EQ(player.openFile, music.filePath(QStringLiteral("b.mp3")));
    EXPECT_EQ(LoggedRuns(), QStringList({QStringLiteral("first:成功完成")}));
    EXPECT_EQ(log.Caption(), RunLog::TodayCaption());
    EXPECT_EQ(logTable.RowCount(), 1);

    Second();
    Second();
    EXPECT_EQ(queue.RowCount(), 0);
    EXPECT_EQ(LoggedRuns(), QStringList({QStringLiteral("first:成功完成"), QStringLiteral("second:成功完成")}));
    EXPECT_EQ(playback.State().LengthText(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(playback.State().musicTimerEnabled);
    EXPECT_EQ(player.mode, PlayerMode::NotReady);
}

// An entry keeps the second it fired for however long it waits: a daily
// plan held up 13 hours behind a long one on its output plays at once (not
// after a silence until tomorrow's occurrence) and counts its delay from today.
TEST_F(RunnerTest, AnEntryThatWaitedHalfADayKeepsTheSecondItFiredFor)
{
    const QDateTime fired(QDate(2026, 12, 14), QTime(8, 0));
    Queue(Kind::Day, QStringLiteral("long"), QStringLiteral("21:00:00"), Music(QStringLiteral("long.mp3"), 13 * 3600 * 1000),
          QStringLiteral("7"), fired);
    Queue(Kind::Day, QStringLiteral("held"), QStringLiteral("23:00:00"), Music(QStringLiteral("held.mp3"), 1000),
          QStringLiteral("8"), fired);
    runner.CheckPlaying();
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("long:正在播放"), QStringLiteral("held:等待播放")}));

    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(20, 59, 59, 500)));
    Second();  // 21:00:00.5: the long plan's end time ends it; the held one starts
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("held:正在播放")}));
    EXPECT_EQ(player.calls.last(), QStringLiteral("play")) << player.calls.join(QLatin1Char(' ')).toStdString();
    Second();
    Second();
    EXPECT_EQ(LoggedRuns(), QStringList({QStringLiteral("long:成功完成"), QStringLiteral("held:成功完成")}));
    recorder.Flush();
    ResultTable delays = db.store.QueryTable(QStringLiteral("select StartDelayMs from tb_LogStart order by LogID"), kDatabasePath);
    delays.Next();
    EXPECT_EQ(delays.FieldAsString(QStringLiteral("StartDelayMs")).toLongLong(), 13 * 3600 * 1000 + 500);
}

TEST_F(RunnerTest, TheEndTimeEndsAOncePlanBeforeItsMusicAndStoresItDone)
{
    InsertPlan(db.store, Kind::Once, Status::Waiting, QStringLiteral("long"), QStringLiteral("08:00:00"), QStringLiteral("2026-12-14"));
    Queue(Kind::Once, QStringLiteral("long"), QStringLiteral("08:00:02"), Music(QStringLiteral("long.mp3"), 600000), QStringLiteral("1"));
    runner.CheckPlaying();
    Second();  // 08:00:01
    EXPECT_EQ(queue.RowCount(), 1);
    Second();  // 08:00:02: at the end time
    EXPECT_EQ(queue.RowCount(), 0);
    EXPECT_EQ(LoggedRuns(), QStringList({QStringLiteral("long:成功完成")}));
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), QStringLiteral("1:成功完成"));
    EXPECT_EQ(playback.State().PlanEndText(), QStringLiteral("00:00:00"));
}

TEST_F(RunnerTest, APlanPastItsEndTimeWhenItReachesTheHeadIsMissedWithoutASound)
{
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0)));
    Queue(Kind::Day, QStringLiteral("late"), QStringLiteral("08:05:00"), Music(QStringLiteral("a.mp3"), 600000));
    Queue(Kind::Day, QStringLiteral("next"), QStringLiteral("09:05:00"), Music(QStringLiteral("b.mp3"), 600000));
    runner.CheckPlaying();
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("next:正在播放")}));
    EXPECT_EQ(player.openFile, music.filePath(QStringLiteral("b.mp3")));
    EXPECT_EQ(LoggedRuns(), QStringList({QStringLiteral("late:已错过")}));
}

TEST_F(RunnerTest, StoppingAWaitingRowKeepsTheMusicStoppingThePlayingRowStartsTheNext)
{
    InsertPlan(db.store, Kind::Once, Status::Waiting, QStringLiteral("once"), QStringLiteral("08:00:00"), QStringLiteral("2026-12-14"));
    Queue(Kind::Day, QStringLiteral("playing"), QStringLiteral("09:00:00"), Music(QStringLiteral("a.mp3"), 60000));
    Queue(Kind::Once, QStringLiteral("once"), QStringLiteral("09:00:00"), Music(QStringLiteral("b.mp3"), 60000), QStringLiteral("1"));
    Queue(Kind::Month, QStringLiteral("third"), QStringLiteral("09:00:00"), Music(QStringLiteral("c.mp3"), 60000));
    runner.CheckPlaying();

    EXPECT_FALSE(runner.StopEntry({QStringLiteral("99"), QDateTime()}));  // no such entry
    EXPECT_EQ(queue.RowCount(), 3);

    EXPECT_TRUE(runner.StopEntry(playing.At(1).Identity()));
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("playing:正在播放"), QStringLiteral("third:等待播放")}));
    EXPECT_EQ(player.mode, PlayerMode::Playing);
    ASSERT_TRUE(recorder.Flush());
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), QStringLiteral("1:用户终止播放"));

    EXPECT_TRUE(runner.StopEntry(playing.At(0).Identity()));
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("third:正在播放")}));
    EXPECT_EQ(player.openFile, music.filePath(QStringLiteral("c.mp3")));
    EXPECT_EQ(LoggedRuns(), QStringList({QStringLiteral("once:用户终止播放"), QStringLiteral("playing:用户终止播放")}));
}

TEST_F(RunnerTest, AHeadWhoseMusicCannotPlayEndsAtOnceAndTheNextStarts)
{
    InsertPlan(db.store, Kind::Once, Status::Waiting, QStringLiteral("gone"), QStringLiteral("08:00:00"), QStringLiteral("2026-12-14"));
    const QString broken = Music(QStringLiteral("broken.mp3"), 1000);
    player.failing << broken;
    Queue(Kind::Once, QStringLiteral("gone"), QStringLiteral("09:00:00"), music.filePath(QStringLiteral("missing.mp3")), QStringLiteral("1"));
    Queue(Kind::Day, QStringLiteral("broken"), QStringLiteral("09:00:00"), broken);
    Queue(Kind::Day, QStringLiteral("good"), QStringLiteral("09:00:00"), Music(QStringLiteral("good.mp3"), 1000));

    runner.CheckPlaying();

    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("good:正在播放")}));
    EXPECT_EQ(LoggedRuns(), QStringList({QStringLiteral("gone:播放失败"), QStringLiteral("broken:播放失败")}));
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), QStringLiteral("1:播放失败"));
    EXPECT_TRUE(db.boxes.shown.empty());
    EXPECT_EQ(player.openFile, music.filePath(QStringLiteral("good.mp3")));
}

TEST_F(RunnerTest, TheMusicTickOfATestListenEndsNoPlan)
{
    Queue(Kind::Day, QStringLiteral("waiting"), QStringLiteral("07:00:00"), Music(QStringLiteral("a.mp3"), 60000));
    playback.PlayFile(Music(QStringLiteral("listen.mp3"), 1000));  // a test-listen: the plan check has not started the head
    for (int i = 0; i < 3; ++i) {
        clock.Advance(1000);
        runner.MusicTick();
    }
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("waiting:等待播放")}));
    EXPECT_TRUE(LoggedRuns().isEmpty());
}

TEST_F(RunnerTest, StartUpRestoresQueuedOncePlansInTheirWindowAndLogsTheRestMissed)
{
    // The clock reads 2026-12-14 08:00; every plan ends at 23:00.
    InsertPlan(db.store, Kind::Once, Status::Waiting, QStringLiteral("nine"), QStringLiteral("09:00:00"), QStringLiteral("2026-12-14"));
    InsertPlan(db.store, Kind::Once, Status::Playing, QStringLiteral("seven"), QStringLiteral("07:00:00"), QStringLiteral("2026-12-14"));
    InsertPlan(db.store, Kind::Once, Status::Waiting, QStringLiteral("yesterday"), QStringLiteral("07:00:00"), QStringLiteral("2026-12-13"));
    InsertPlan(db.store, Kind::Once, Status::Playing, QStringLiteral("longago"), QStringLiteral("07:00:00"), QStringLiteral("2025-01-01"));
    InsertPlan(db.store, Kind::Once, Status::Done, QStringLiteral("done"), QStringLiteral("07:00:00"), QStringLiteral("2026-12-13"));
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("daily"), QStringLiteral("07:00:00"));
    runner.LoadPlayingQueue();
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("seven:等待播放"), QStringLiteral("nine:等待播放")}));
    EXPECT_EQ(queue.GetCell(PlanColumn::Serial, 1), QStringLiteral("2"));
    EXPECT_TRUE(player.openFile.isEmpty()) << "nothing sounds at start-up";
    QStringList logged = LoggedRuns();
    logged.sort();
    EXPECT_EQ(logged, QStringList({QStringLiteral("longago:已错过"), QStringLiteral("yesterday:已错过")}));
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), QStringLiteral("1:等待播放 2:正在播放 3:已错过 4:已错过 5:成功完成 6:已启用"));
    ResultTable notes = db.store.QueryTable(QStringLiteral("select Note, StartDelayMs from tb_LogStart order by LogID"), kDatabasePath);
    for (; !notes.Eof(); notes.Next()) {
        EXPECT_TRUE(notes.FieldAsString(QStringLiteral("Note")).startsWith(QStringLiteral("程序未运行")));
        EXPECT_TRUE(notes.FieldAsString(QStringLiteral("StartDelayMs")).isEmpty()) << "no start delay without a sound";
    }
}

TEST_F(RunnerTest, ManyRunsEndedAtOnceAreWrittenInTheBackgroundInOrderEachOnce)
{
    // After a long stall many missed plans are recorded in one check.
    constexpr int kRuns = 24;
    for (int i = 0; i < kRuns; ++i) recorder.Record(Run(QStringLiteral("missed %1").arg(i, 2, 10, QLatin1Char('0')), Status::Missed));
    EXPECT_EQ(recorder.PendingCount(), static_cast<std::size_t>(kRuns));  // nothing written inside the handler
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.PendingCount() == 0; }, 5000));
    const QStringList runs = LoggedRuns();
    ASSERT_EQ(runs.size(), kRuns);
    EXPECT_EQ(runs.front(), QStringLiteral("missed 00:已错过"));
    EXPECT_EQ(runs.back(), QStringLiteral("missed 23:已错过"));
    EXPECT_EQ(logTable.RowCount(), kRuns);
}

TEST_F(RunnerTest, AQueuedOncePlansWaitingStatusIsWrittenInOrderBeforeItsRunAndLogsNothing)
{
    InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("o"), QStringLiteral("08:00:00"), QStringLiteral("2026-12-14"));
    PlanRow plan;
    plan.ID = QStringLiteral("1");
    plan.PlanType = Kind::Once;
    plan.PlanName = QStringLiteral("o");
    recorder.Record(QueuedOncePlan(plan, clock.Now()));
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), QStringLiteral("1:已启用")) << "nothing written inside the handler";
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.PendingCount() == 0; }, 5000));
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), QStringLiteral("1:等待播放"));
    EXPECT_TRUE(LoggedRuns().isEmpty());
    EXPECT_EQ(logTable.RowCount(), 0);

    // The status and the run recorded together: the run's status stands.
    recorder.Record(QueuedOncePlan(plan, clock.Now()));
    RunOutcome done = Run(QStringLiteral("o"), Status::Done);
    done.plan = plan;
    recorder.Record(done);
    EXPECT_TRUE(recorder.Flush());
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), QStringLiteral("1:成功完成"));
    EXPECT_EQ(LoggedRuns(), QStringList({QStringLiteral("o:成功完成")}));
}

// The drain of a stream frees its output at once: the next plan starts then,
// between the ticks, and the ended plan is logged with when its sound ended.
TEST_F(RunnerTest, APlanEndsWhenItsStreamDrainsAndTheNextStartsAtOnce)
{
    const QDateTime eight(QDate(2026, 12, 14), QTime(8, 0, 0));
    Queue(Kind::Day, QStringLiteral("first"), QStringLiteral("08:00:30"), Music(QStringLiteral("a.mp3"), 1000), QStringLiteral("1"), eight);
    Queue(Kind::Day, QStringLiteral("second"), QStringLiteral("08:00:30"), Music(QStringLiteral("b.mp3"), 1000), QStringLiteral("2"),
          eight.addSecs(2));
    runner.CheckPlaying();
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("first:正在播放"), QStringLiteral("second:等待播放")}));
    clock.Advance(1050);  // mid-second, no tick since the start
    player.Drain();
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("second:正在播放")}));
    EXPECT_EQ(player.calls.last(), QStringLiteral("play after 950")) << player.calls.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(LoggedNotes(), QStringList({QStringLiteral("first:成功完成:")}));
    ResultTable ended = db.store.QueryTable(QStringLiteral("select CreateTime from tb_Log"), kDatabasePath);
    EXPECT_EQ(ended.FieldAsString(QStringLiteral("CreateTime")), QStringLiteral("2026-12-14 08:00:01"));

    // A drain told for a file closed before (a plan stopped) ends nothing.
    runner.StopPlaying();
    player.Drain();
    EXPECT_EQ(LoggedRuns(), QStringList({QStringLiteral("first:成功完成"), QStringLiteral("second:用户终止播放")}));
}

// Windows another tool may write, and music missing at the pre-roll: never a
// silent success, and a failure is logged at the plan's second.
TEST_F(RunnerTest, ZeroWindowsAndMissingMusicAsATable)
{
    const QDateTime second(QDate(2026, 12, 14), QTime(8, 0, 2));
    const struct {
        const char* what;
        const char* end;
        bool fileThere;
        const char* runs;       // logged at the end
        const char* loggedAt;   // the log row's CreateTime
    } cases[] = {
        {"end equal to begin: plays until its music ends", "08:00:02", true, "z:成功完成", "2026-12-14 08:00:04"},
        {"missing music: fails at its second, not at the pre-roll", "08:00:30", false, "z:播放失败", "2026-12-14 08:00:02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase fresh;
        ManualClock at{QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0))};
        RowTableModel q{false};
        DefinePlanColumns(q);
        PlayingQueue line{q};
        FakeMusicPlayer fake;
        PlaybackControl control{fake, at};
        FailureNotices told{at, fresh.boxes};
        RunRecorder writer{fresh.store, told};
        PlanRunner run{at, line, control, writer, fresh.store};
        const QString path = music.filePath(QStringLiteral("z.mp3"));
        if (c.fileThere) {
            QFile(path).open(QIODevice::WriteOnly);
            fake.lengths[path] = 2000;
        } else {
            QFile::remove(path);
        }
        PlanRow row = Row(Kind::Day, QStringLiteral("z"), QLatin1String(c.end), path, QStringLiteral("3"));
        row.BeginTime = QStringLiteral("08:00:02");
        QueueEntry entry;
        entry.plan = ReadPlan(row);
        entry.firedFor = second;
        line.Append(std::move(entry));
        for (int tick = 0; tick < 6 * 3; ++tick) {  // six seconds of checks, a third of a second apart
            at.Advance(333);
            if (control.State().musicTimerEnabled && tick % 3 == 0) run.MusicTick();
            run.CheckPlaying();
            if (at.Now() >= second.addSecs(2) && fake.mode == PlayerMode::Playing) fake.Drain();
        }
        EXPECT_TRUE(writer.Flush());
        EXPECT_EQ(TestDatabase::SqlcipherShell(fresh.DataFile(), QStringLiteral("select PlanName || ':' || Status from tb_Log;")).trimmed(),
                  QString::fromUtf8(c.runs));
        EXPECT_EQ(TestDatabase::SqlcipherShell(fresh.DataFile(), QStringLiteral("select CreateTime from tb_Log;")).trimmed(),
                  QLatin1String(c.loggedAt));
    }
}

// Each occurrence of a plan is logged once however often it is written (a
// start after a kill finds the same missed second again); runs rung by hand
// are not occurrences and are all logged.
TEST_F(RunnerTest, AnOccurrenceIsLoggedOnceAcrossWritesAndBatches)
{
    const QDateTime yesterday(QDate(2026, 12, 13), QTime(8, 1, 17));
    PlanRow daily = Row(Kind::Day, QStringLiteral("d"), QStringLiteral("08:01:30"), QStringLiteral("/m/a.mp3"), QStringLiteral("4"));
    recorder.Record(MissedRun(daily, yesterday, 0, clock.Now(), true));
    recorder.Record(MissedRun(daily, yesterday, 0, clock.Now(), true));  // in the same batch
    EXPECT_TRUE(recorder.Flush());
    {
        RunRecorder next(db.store, notices);  // the next start, the same second found again
        next.Record(MissedRun(daily, yesterday, 0, clock.Now(), true));
        next.Record(MissedRun(daily, yesterday.addDays(1), 0, clock.Now(), true));
        EXPECT_TRUE(next.Flush());
    }
    RunOutcome byHand = Run(QStringLiteral("d"), Status::Done);
    byHand.plan = daily;
    byHand.second = clock.Now();
    byHand.keepPlanStatus = true;
    recorder.Record(byHand);
    recorder.Record(byHand);
    EXPECT_EQ(LoggedRuns(), QStringList({QStringLiteral("d:已错过"), QStringLiteral("d:已错过"), QStringLiteral("d:成功完成"),
                                         QStringLiteral("d:成功完成")}));
    // This recorder's three new rows are shown; its repeat is not.
    EXPECT_EQ(logTable.RowCount(), 3) << "a repeated occurrence is not shown either";
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select count(*) from tb_LogStart;")).trimmed(), QStringLiteral("4"));

    // The keys of occurrences older than a start can look back are let go;
    // the ones it may still meet stay and still hold.
    RunRecorder::ForgetOccurrencesBefore(db.store, yesterday.addDays(1));
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select Second from tb_LogOccurrence;")).trimmed(),
              QStringLiteral("2026-12-14 08:01:17"));
    recorder.Record(MissedRun(daily, yesterday.addDays(1), 0, clock.Now(), true));
    EXPECT_TRUE(recorder.Flush());
    EXPECT_EQ(LoggedRuns().size(), 4);
}

TEST_F(RunnerTest, RunsStillPendingWhenTheProgramEndsAreAllWritten)
{
    {
        RunRecorder closing(db.store, notices);
        for (int i = 0; i < 12; ++i) closing.Record(Run(QStringLiteral("last %1").arg(i, 2, 10, QLatin1Char('0')), Status::Done));
    }  // the program ends before the write was due
    const QStringList runs = LoggedRuns();
    ASSERT_EQ(runs.size(), 12);
    EXPECT_EQ(runs.back(), QStringLiteral("last 11:成功完成"));
}

TEST_F(RunnerTest, RunsWrittenWhileTheStoreIsAwayLandLaterInOrderEachOnce)
{
    InsertPlan(db.store, Kind::Once, Status::Waiting, QStringLiteral("o"), QStringLiteral("08:00:00"), QStringLiteral("2026-12-14"));
    Queue(Kind::Once, QStringLiteral("o"), QStringLiteral("08:00:01"), Music(QStringLiteral("a.mp3"), 600000), QStringLiteral("1"));
    Queue(Kind::Day, QStringLiteral("d1"), QStringLiteral("08:00:02"), Music(QStringLiteral("b.mp3"), 600000));
    Queue(Kind::Day, QStringLiteral("d2"), QStringLiteral("08:00:03"), Music(QStringLiteral("c.mp3"), 600000));
    ASSERT_TRUE(QFile::rename(db.DataFile(), db.DataFile() + QStringLiteral(".away")));
    runner.CheckPlaying();
    for (int i = 0; i < 4; ++i) Second();  // each ends at its end time; the next starts on the same tick
    EXPECT_EQ(queue.RowCount(), 0);
    EXPECT_FALSE(recorder.Flush());
    EXPECT_EQ(recorder.PendingCount(), 3u);
    EXPECT_TRUE(notices.StatusText().contains(QStringLiteral("运行日志写入失败")));
    EXPECT_FALSE(recorder.Flush());  // a retry while it is still away changes nothing

    ASSERT_TRUE(QFile::rename(db.DataFile() + QStringLiteral(".away"), db.DataFile()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.PendingCount() == 0; }, 3 * RunRecorder::kRetryMs));
    EXPECT_EQ(LoggedRuns(), QStringList({QStringLiteral("o:成功完成"), QStringLiteral("d1:成功完成"), QStringLiteral("d2:成功完成")}));
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), QStringLiteral("1:成功完成"));
    EXPECT_EQ(notices.StatusText(), QString());
    EXPECT_EQ(logTable.RowCount(), 3);
    EXPECT_EQ(logTable.GetCell(LogColumn::PlanName, 0), QStringLiteral("d2"));  // newest first
}

}  // namespace

namespace {

// A plan whose music is a folder plays its MP3s one after another until its
// end time, in an order that plays no file twice before every file has
// played: over three days, each day a fresh start reading the kept order.
// A folder without an MP3 fails with why; other files in it are skipped.
TEST_F(RunnerTest, AFolderPlaysEveryFileBeforeAnyRepeatsAcrossDaysAndRestarts)
{
    QTemporaryDir folder;
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        const QString path = folder.filePath(QStringLiteral("曲%1.mp3").arg(i));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        player.lengths[path] = 2000;
        names << QStringLiteral("曲%1.mp3").arg(i);
    }
    QFile(folder.filePath(QStringLiteral("说明.txt"))).open(QIODevice::WriteOnly);
    const QString kept = music.filePath(QStringLiteral("folder-playlists.json"));
    for (int day = 0; day < 3; ++day) {
        FolderPlaylist playlist(kept);
        runner.SetFolderPlaylist(&playlist);
        clock.Set(QDateTime(QDate(2026, 12, 14).addDays(day), QTime(8, 0)));
        Queue(Kind::Day, QStringLiteral("晨曲"), QStringLiteral("08:00:05"), folder.path(), QStringLiteral("7"), clock.Now());
        runner.CheckPlaying();
        for (int s = 0; s < 6; ++s) Second();
        EXPECT_EQ(queue.RowCount(), 0) << "the end time ended it, day " << day;
        runner.SetFolderPlaylist(nullptr);
    }
    QStringList opened;
    for (const QString& call : std::as_const(player.calls))
        if (call.startsWith(QLatin1String("open "))) opened << call.mid(5);
    ASSERT_GE(opened.size(), 6) << opened.join(QLatin1Char(' ')).toStdString();
    QStringList firstRound = opened.mid(0, 5);
    firstRound.sort();
    EXPECT_EQ(firstRound, names) << opened.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(LoggedRuns(), QStringList(3, QStringLiteral("晨曲:成功完成")));

    QTemporaryDir empty;
    QFile(empty.filePath(QStringLiteral("a.wav"))).open(QIODevice::WriteOnly);
    FolderPlaylist playlist(kept);
    runner.SetFolderPlaylist(&playlist);
    Queue(Kind::Day, QStringLiteral("空"), QStringLiteral("09:00:00"), empty.path(), QStringLiteral("8"), clock.Now());
    runner.CheckPlaying();
    EXPECT_EQ(LoggedRuns().last(), QStringLiteral("空:播放失败"));
    runner.SetFolderPlaylist(nullptr);
}

// Files added to the folder join the part of the order still to come; a
// file taken away is skipped; an order of another folder starts again.
TEST(FolderPlaylistOrder, NewFilesJoinGoneFilesAreSkipped)
{
    QTemporaryDir dir, folder;
    const auto make = [&](const QString& name) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    };
    for (const char* name : {"a.mp3", "b.MP3", "c.mp3"}) make(QLatin1String(name));
    FolderPlaylist playlist(dir.filePath(QStringLiteral("kept.json")));
    QStringList heard;
    heard << QFileInfo(playlist.Next(QStringLiteral("1"), folder.path())).fileName();
    make(QStringLiteral("d.mp3"));
    const QString gone = heard.first() == QLatin1String("c.mp3") ? QStringLiteral("a.mp3") : QStringLiteral("c.mp3");
    QFile::remove(folder.filePath(gone));
    // The round goes on with what is still to come: the old file left and
    // the new one, then a new round of the three there are.
    for (int i = 0; i < 2; ++i) heard << QFileInfo(playlist.Next(QStringLiteral("1"), folder.path())).fileName();
    EXPECT_EQ(QSet<QString>(heard.begin(), heard.end()).size(), 3) << heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(heard.contains(QStringLiteral("d.mp3")));
    EXPECT_FALSE(heard.contains(gone));
    EXPECT_EQ(playlist.Next(QStringLiteral("1"), dir.path()), QString()) << "a folder without an MP3";
}

// A spoken plan waits for its render (never for the disk or the voice at
// its second), then says its text, filled for the second it rang for, the
// stored number of times, and ends as a music file would.
TEST_F(RunnerTest, ASpokenPlanSaysItsTextFilledForItsSecondAsOftenAsStored)
{
    QTemporaryDir renders;
    FakeSpeechSynth synth(renders.path());
    SpeechPrep prep(synth, clock);
    runner.SetSpeech(&prep);
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(7, 59, 59, 500)));
    QueueSpoken(QStringLiteral("报时"), QStringLiteral("现在是{时间}，{星期}"), QStringLiteral("2"), QStringLiteral("7"),
                QDateTime(QDate(2026, 12, 14), QTime(8, 0)));
    runner.CheckPlaying();
    EXPECT_EQ(QueueStates(), QStringList{QStringLiteral("报时:等待播放")}) << "its speech still renders";
    prep.WaitForRenders();
    synth.LengthsInto(player.lengths);
    runner.CheckPlaying();
    EXPECT_EQ(synth.Rendered(), QStringList{QStringLiteral("现在是08:00，星期一×2")});
    EXPECT_EQ(QueueStates(), QStringList{QStringLiteral("报时:正在播放")});
    EXPECT_TRUE(player.calls.contains(QStringLiteral("play after 500"))) << player.calls.join(QLatin1Char(' ')).toStdString();
    // 12 characters twice with a pause: 7 s of sound, heard from 08:00:00.
    for (int s = 0; s < 6; ++s) Second();
    EXPECT_EQ(queue.RowCount(), 1) << "cut short";
    for (int s = 0; s < 3; ++s) Second();
    EXPECT_EQ(queue.RowCount(), 0);
    EXPECT_EQ(LoggedNotes(), QStringList{QStringLiteral("报时:成功完成:")});
}

// Text that cannot be spoken fails its bell with why, and the next bell
// still rings.
TEST_F(RunnerTest, TextThatCannotBeSpokenFailsWithWhyAndTheNextBellRings)
{
    QTemporaryDir renders;
    FakeSpeechSynth synth(renders.path());
    SpeechPrep prep(synth, clock);
    const struct {
        const char* text;
        bool withVoice;
        const char* why;
    } cases[] = {
        {"   ", true, "无法播报：播报文字为空"},
        {"\u0007", true, "无法播报：这段文字合成不出声音"},
        {"上课", false, "无法播报：语音合成不可用"},
    };
    QStringList expected;
    int id = 10;
    for (const auto& c : cases) {
        runner.SetSpeech(c.withVoice ? &prep : nullptr);
        QueueSpoken(QStringLiteral("播报"), QString::fromUtf8(c.text), QStringLiteral("1"), QString::number(++id), clock.Now());
        Queue(Kind::Day, QStringLiteral("铃声"), QStringLiteral("09:00:00"), Music(QStringLiteral("bell.mp3"), 1000),
              QString::number(++id), clock.Now());
        runner.CheckPlaying();
        prep.WaitForRenders();
        runner.CheckPlaying();
        EXPECT_EQ(QueueStates(), QStringList{QStringLiteral("铃声:正在播放")}) << c.why;
        for (int s = 0; s < 2; ++s) Second();
        expected << QStringLiteral("播报:播放失败:") + QString::fromUtf8(c.why) << QStringLiteral("铃声:成功完成:");
    }
    EXPECT_EQ(LoggedNotes(), expected);
}

// 紧急广播: the bell that plays is cut at once, the broadcast goes first,
// and afterwards a bell at most 10 s late still rings while an older one is
// missed, both for the broadcast's sake. A second broadcast replaces the
// first; a file broadcast repeats after a pause; 停止 ends it.
TEST_F(RunnerTest, AnEmergencyCutsTheBellThenTheQueueGoesOnByTheLateRule)
{
    QTemporaryDir renders;
    FakeSpeechSynth synth(renders.path());
    SpeechPrep prep(synth, clock);
    runner.SetSpeech(&prep);
    const QDate day(2026, 12, 14);
    Queue(Kind::Day, QStringLiteral("早读"), QStringLiteral("08:10:00"), Music(QStringLiteral("long.mp3"), 600000),
          QStringLiteral("1"), clock.Now());
    runner.CheckPlaying();
    for (int s = 0; s < 5; ++s) Second();
    Queue(Kind::Day, QStringLiteral("第一节"), QStringLiteral("08:10:00"), Music(QStringLiteral("a.mp3"), 2000),
          QStringLiteral("2"), QDateTime(day, QTime(8, 0, 10)));
    Queue(Kind::Day, QStringLiteral("第二节"), QStringLiteral("08:10:00"), Music(QStringLiteral("b.mp3"), 2000),
          QStringLiteral("3"), QDateTime(day, QTime(8, 0, 18)));

    // 16 characters four times with three pauses: 19 s, from 08:00:05.
    runner.StartBroadcast({QStringLiteral("各位师生请注意，现在进行消防演练"), QString(), 4, {}});
    EXPECT_EQ(LoggedNotes(), QStringList{QStringLiteral("早读:用户终止播放:紧急广播")});
    EXPECT_EQ(player.mode, PlayerMode::NotReady) << "the bell was silenced at once";
    prep.WaitForRenders();
    synth.LengthsInto(player.lengths);
    runner.CheckPlaying();
    EXPECT_EQ(QueueStates(), QStringList({QStringLiteral("紧急广播:正在播放"), QStringLiteral("第一节:等待播放"),
                                          QStringLiteral("第二节:等待播放")}));
    EXPECT_TRUE(runner.BroadcastQueued());
    while (runner.BroadcastQueued() && clock.Now() < QDateTime(day, QTime(8, 1))) Second();
    EXPECT_EQ(QueueStates(), QStringList{QStringLiteral("第二节:正在播放")}) << clock.Now().toString().toStdString();
    for (int s = 0; s < 3; ++s) Second();
    EXPECT_EQ(LoggedNotes(), QStringList({QStringLiteral("早读:用户终止播放:紧急广播"), QStringLiteral("紧急广播:成功完成:"),
                                          QStringLiteral("第一节:已错过:紧急广播"), QStringLiteral("第二节:成功完成:")}));

    // Replaced, then a file twice, then stopped.
    runner.StartBroadcast({QStringLiteral("请注意"), QString(), 1, {}});
    const QString siren = Music(QStringLiteral("siren.mp3"), 3000);
    runner.StartBroadcast({QString(), siren, 2, {}});
    EXPECT_EQ(QueueStates(), QStringList{QStringLiteral("紧急广播:正在播放")});
    EXPECT_EQ(player.openFile, siren);
    player.calls.clear();
    for (int s = 0; s < 4; ++s) Second();
    EXPECT_EQ(player.calls.filter(QStringLiteral("play after 1000")).size(), 1) << player.calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(player.openFile, siren) << "playing again";
    EXPECT_TRUE(runner.StopPlaying());
    EXPECT_FALSE(runner.BroadcastQueued());
    EXPECT_EQ(LoggedNotes().mid(4), QStringList({QStringLiteral("紧急广播:用户终止播放:紧急广播"),
                                                 QStringLiteral("紧急广播:用户终止播放:")}));
}

// A broadcast plays on every output it is given at once, and is one run.
TEST_F(RunnerTest, AnEmergencyPlaysOnEveryOutputAndIsLoggedOnce)
{
    std::vector<FakeMusicPlayer*> others;
    PlanRunner outputs(clock, playing, playback, recorder, db.store, [&] {
        auto made = std::make_unique<FakeMusicPlayer>();
        made->lengths = player.lengths;
        others.push_back(made.get());
        return std::unique_ptr<MusicPlayer>(std::move(made));
    });
    const QString siren = Music(QStringLiteral("siren.mp3"), 2000);
    outputs.StartBroadcast({QString(), siren, 1, {QString(), QStringLiteral("教学楼")}});
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(player.openFile, siren);
    EXPECT_EQ(others[0]->openFile, siren);
    EXPECT_EQ(others[0]->openOutput.sink, QStringLiteral("教学楼"));
    for (int s = 0; s < 4; ++s) {
        clock.Advance(1000);
        outputs.MusicTick();
        outputs.CheckPlaying();
    }
    EXPECT_FALSE(outputs.BroadcastQueued());
    EXPECT_EQ(LoggedNotes(), QStringList{QStringLiteral("紧急广播:成功完成:")});
}

}  // namespace

