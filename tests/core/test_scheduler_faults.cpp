// The scheduler in the real main window while things go wrong around it: the
// store locked, gone or missing a table for a while, boxes waiting for an
// answer, the clock stepped, the sound lost, the user pressing stop or pause.
// Time is simulated; every run is read back from the database.
#include "ColumnLayouts.h"
#include "FailureNotices.h"
#include "MainWindowHarness.h"
#include "PlanRunner.h"
#include "PlayingQueue.h"
#include "PlaybackControl.h"
#include "RunRecorder.h"
#include "RowListView.h"
#include "Heartbeat.h"
#include "PlanBook.h"
#include "Words.h"
#include "RowTableModel.h"

#include <QFile>
#include <QHeaderView>
#include <QTabWidget>
#include <QSignalSpy>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <sqlite3.h>

namespace {

QDateTime At(const char* moment) { return QDateTime::fromString(QLatin1String(moment), QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

class SchedulerHarness : public MainWindowHarness {
public:
    QTemporaryDir musicDir;

    // A plan straight into the database; music of `musicMs`.
    void AddPlan(const char* kind, const char* name, const char* playDate, const char* begin, const char* end,
                 qint64 musicMs = 600000, const char* status = "已启用")
    {
        const QString music = musicDir.filePath(QLatin1String(name) + QStringLiteral(".mp3"));
        QFile(music).open(QIODevice::WriteOnly);
        player.lengths[music] = musicMs;
        ASSERT_TRUE(db.store.ExecuteSql(
            QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                           "LimitBeginDate, LimitEndDate) values (?, ?, ?, ?, ?, ?, ?, '不限制', '不限制')"),
            kDatabasePath,
            {QString::fromUtf8(kind), QString::fromUtf8(status), QLatin1String(name), QString::fromUtf8(playDate),
             QLatin1String(begin), QLatin1String(end), music}));
    }

    void Start(const char* moment)
    {
        clock.Set(At(moment));
        window.show();
        engine.WaitForStartWork();
    }

    // "name:status" of every run-log row, in order.
    QStringList Runs()
    {
        QStringList runs;
        ResultTable r = db.store.QueryTable(QStringLiteral("select PlanName, Status from tb_Log order by ID"), kDatabasePath);
        for (; !r.Eof(); r.Next())
            runs << r.FieldAsString(QStringLiteral("PlanName")) + QLatin1Char(':') + r.FieldAsString(QStringLiteral("Status"));
        return runs;
    }

    // The start delay (ms) logged for a plan's run; -1 when none is logged.
    qint64 StartDelay(const char* name)
    {
        ResultTable r = db.store.QueryTable(
            QStringLiteral("select s.StartDelayMs as D from tb_Log l join tb_LogStart s on s.LogID = l.ID where l.PlanName = ?"),
            kDatabasePath, {QLatin1String(name)});
        if (r.Eof() || r.FieldAsString(QStringLiteral("D")).isEmpty()) return -1;
        return r.FieldAsString(QStringLiteral("D")).toLongLong();
    }

    QString Note(const char* name)
    {
        ResultTable r = db.store.QueryTable(
            QStringLiteral("select s.Note as N from tb_Log l join tb_LogStart s on s.LogID = l.ID where l.PlanName = ?"),
            kDatabasePath, {QLatin1String(name)});
        return r.Eof() ? QString() : r.FieldAsString(QStringLiteral("N"));
    }

    int Opens() const { return static_cast<int>(player.calls.filter(QStringLiteral("open ")).size()); }

    void WriteEverything()
    {
        engine.Recorder().Flush();
        EXPECT_EQ(engine.Recorder().PendingCount(), 0u);
    }
};

// What a client follows is told as it happens: the queue as a bell comes
// and goes, the one-off plan's status after its run, the next bell after a
// list changed, the problems line when a plan cannot be read.
class EngineSignalsTest : public SchedulerHarness {};

TEST_F(EngineSignalsTest, EachChangeAClientShowsIsToldAsItHappens)
{
    AddPlan("一次性定时播放", "o2", "2026-12-14", "08:00:02", "08:00:03", 1000);
    AddPlan("每天定时播放", "odd", "每天", "8:00", "08:00:09");
    Start("2026-12-14 08:00:00");
    QSignalSpy queue(&engine, &Engine::QueueChanged);
    QSignalSpy status(&engine, &Engine::PlanStatusChanged);
    QSignalSpy nextBell(&engine, &Engine::NextBellChanged);
    QSignalSpy problems(&engine, &Engine::ProblemsChanged);
    EXPECT_TRUE(engine.Notices().StatusText().contains(QStringLiteral("开始时间“8:00”")))
        << "told at start, before any bell: " << engine.Notices().StatusText().toStdString();
    Drive(At("2026-12-14 08:00:05"));
    WriteEverything();
    EXPECT_GE(queue.count(), 2) << "queued, then gone";
    EXPECT_EQ(engine.Queue().Count(), 0);
    ASSERT_GE(status.count(), 1);
    EXPECT_EQ(status.last().at(1).toString(), Status::Done);
    const int beforeReload = static_cast<int>(nextBell.count());
    engine.ReloadKind(Kind::Day);
    EXPECT_GT(nextBell.count(), beforeReload);
    AddPlan("每天定时播放", "worse", "每天", "25:00:00", "08:00:09");
    engine.ReloadKind(Kind::Day);
    Drive(At("2026-12-14 08:00:06"));
    ASSERT_GE(problems.count(), 1);
    EXPECT_TRUE(problems.last().at(0).toString().contains(QStringLiteral("25:00:00")));
}

// ---------------------------------------------------------------------------
// The store fails for six seconds while bells are due; the error box waits
// for an answer half of that time.

struct StoreFault {
    const char* name;
    std::function<void(SchedulerHarness&)> begin;
    std::function<void(SchedulerHarness&)> end;
};

class StoreFaultTest : public SchedulerHarness, public ::testing::WithParamInterface<StoreFault> {
public:
    sqlite3* other = nullptr;
    ~StoreFaultTest() override { sqlite3_close(other); }
};

const StoreFault kStoreFaults[] = {
    {"LockedByAnotherProgram",
     [](SchedulerHarness& h) {
         auto& t = static_cast<StoreFaultTest&>(h);
         ASSERT_EQ(sqlite3_open(t.db.DataFile().toUtf8().constData(), &t.other), SQLITE_OK);
         sqlite3_key(t.other, "mpo&tkw", 7);
         ASSERT_EQ(sqlite3_exec(t.other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
     },
     [](SchedulerHarness& h) { sqlite3_exec(static_cast<StoreFaultTest&>(h).other, "rollback", nullptr, nullptr, nullptr); }},
    {"FileAwayForAMoment",
     [](SchedulerHarness& h) { ASSERT_TRUE(QFile::rename(h.db.DataFile(), h.db.DataFile() + QStringLiteral(".away"))); },
     [](SchedulerHarness& h) { ASSERT_TRUE(QFile::rename(h.db.DataFile() + QStringLiteral(".away"), h.db.DataFile())); }},
};

TEST_P(StoreFaultTest, EveryBellPlaysOnItsSecondAndIsLoggedOnceTheStoreIsBack)
{
    AddPlan("一次性定时播放", "o2", "2026-12-14", "08:00:02", "08:00:03");
    AddPlan("每天定时播放", "same2", "每天", "08:00:02", "08:00:03");  // the once plan's second
    for (const char* begin : {"08:00:04", "08:00:06", "08:00:08", "08:00:10", "08:00:12"}) {
        const QByteArray name = "d" + QByteArray(begin).right(2);
        const QTime t = QTime::fromString(QLatin1String(begin), QStringLiteral("HH:mm:ss")).addSecs(1);
        AddPlan("每天定时播放", name.constData(), "每天", begin, t.toString(QStringLiteral("HH:mm:ss")).toLatin1().constData());
    }
    Start("2026-12-14 08:00:00");
    db.boxes.answerAfterMs = 150;  // someone clicks OK a while later

    GetParam().begin(*this);
    bool faultOver = false;
    QString statusDuringFault;
    int opens = 0, opensWhileABoxWaits = 0;
    Drive(At("2026-12-14 08:00:15"), [&] {
        const int now = Opens();
        if (db.boxes.open > 0) opensWhileABoxWaits += now - opens;
        opens = now;
        if (!faultOver && clock.Now() >= At("2026-12-14 08:00:07")) {
            // Writes wait for the store off the timing path, in real time:
            // the failure is told once one of them has given up.
            [[maybe_unused]] const bool told = QTest::qWaitFor([&] { return !engine.Notices().StatusText().isEmpty(); }, 3000);
            statusDuringFault = engine.Notices().StatusText();
            GetParam().end(*this);
            faultOver = true;
        }
    });
    WriteEverything();

    EXPECT_FALSE(statusDuringFault.isEmpty());
    // same2 waits for o2 on the one output until its own end time has passed:
    // it is missed, never logged done without a sound.
    QStringList expected = {QStringLiteral("o2:成功完成"), QStringLiteral("same2:已错过")};
    for (const char* name : {"d04", "d06", "d08", "d10", "d12"}) expected << QLatin1String(name) + QStringLiteral(":成功完成");
    QStringList runs = Runs();
    runs.sort();
    expected.sort();
    EXPECT_EQ(runs, expected);
    for (const char* name : {"o2", "d04", "d06", "d08", "d10", "d12"}) {
        const qint64 delay = StartDelay(name);
        EXPECT_GE(delay, 0) << name;
        EXPECT_LE(delay, 300) << name << " started late";
    }
    EXPECT_EQ(StartDelay("same2"), -1);
    ResultTable once = db.store.QueryTable(QStringLiteral("select Status from tb_Plan where PlanName = 'o2'"), kDatabasePath);
    EXPECT_EQ(once.FieldAsString(QStringLiteral("Status")), Status::Done);
    // The one-off list shows what was stored.
    auto* onceList = Find<RowListView>("vstOnce");
    ASSERT_NE(onceList, nullptr);
    EXPECT_EQ(onceList->model()->index(0, onceList->Adapter().SectionOf(PlanColumn::Status)).data().toString(), Status::Done);

    // The failure was shown, after the tick, and not again and again; bells
    // went on while the box waited.
    EXPECT_GT(opensWhileABoxWaits, 0);
    ASSERT_FALSE(db.boxes.shown.empty());
    EXPECT_LE(db.boxes.shown.size(), 4u);
    EXPECT_EQ(db.boxes.shown[0].kind, QStringLiteral("error"));
    EXPECT_EQ(engine.Notices().StatusText(), QString());  // cleared once the writes landed
}

INSTANTIATE_TEST_SUITE_P(StoreFaults, StoreFaultTest, ::testing::ValuesIn(kStoreFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Reading never depends on writing: a file in the delivered three-table
// format, or one without its run log, in a folder the program may not be
// able to write, loads its plans and rings them.

struct ReadOnlyStart {
    const char* name;
    const char* drop;   // run on the file before the window starts
    bool immutable;     // the Data folder cannot be written (chattr +i)
    const char* status;  // the status line's words after the start
};

class ReadOnlyStartTest : public SchedulerHarness, public ::testing::WithParamInterface<ReadOnlyStart> {
public:
    QString folder;
    ~ReadOnlyStartTest() override
    {
        if (!folder.isEmpty()) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    }
};

TEST_P(ReadOnlyStartTest, PlansLoadAndRing)
{
    const ReadOnlyStart& c = GetParam();
    AddPlan("每天定时播放", "d02", "每天", "08:00:02", "08:00:03");
    AddPlan("一次性定时播放", "o04", "2026-12-14", "08:00:04", "08:00:05");
    ASSERT_TRUE(db.store.ExecuteSql(QString::fromUtf8(c.drop), kDatabasePath));
    if (c.immutable) {
        const QString data = QFileInfo(db.DataFile()).absolutePath();
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), data}) != 0)
            GTEST_SKIP() << "chattr +i is not possible here";
        folder = data;
    }
    Start("2026-12-14 08:00:00");
    EXPECT_EQ(engine.DayTable().RowCount(), 1);
    EXPECT_EQ(engine.OnceTable().RowCount(), 1);
    EXPECT_EQ(engine.Notices().StatusText(), QString::fromUtf8(c.status));
    EXPECT_TRUE(db.boxes.shown.empty()) << db.boxes.shown.front().text.toStdString();
    Drive(At("2026-12-14 08:00:06"));
    EXPECT_EQ(Opens(), 2) << "every bell rang";
    // The one-off list shows the status as stored, whether or not it could be written.
    engine.Recorder().Flush();
    QCoreApplication::processEvents();
    ResultTable stored = db.store.QueryTable(QStringLiteral("select Status from tb_Plan where PlanName = 'o04'"), kDatabasePath);
    auto* onceList = Find<RowListView>("vstOnce");
    ASSERT_NE(onceList, nullptr);
    EXPECT_EQ(onceList->model()->index(0, onceList->Adapter().SectionOf(PlanColumn::Status)).data().toString(), stored.FieldAsString(QStringLiteral("Status")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadOnlyStartTest,
    ::testing::Values(
        ReadOnlyStart{"DeliveredThreeTables",
                      "drop table tb_LogStart; drop table tb_Workday; drop table tb_PlanOutput; drop table tb_PlanSpeech; "
                      "drop table tb_Scheme; drop table tb_SchemeRange; drop table tb_SchemeDay; drop table tb_PlanScheme; "
                      "drop table tb_SchemeSetting; drop table tb_WorkdayWeek; drop index ix_tb_Log_CreateTime", false,
                      ""},
        ReadOnlyStart{"DeliveredThreeTablesInAReadOnlyFolder",
                      "drop table tb_LogStart; drop table tb_Workday; drop table tb_PlanOutput; drop table tb_PlanSpeech; "
                      "drop table tb_Scheme; drop table tb_SchemeRange; drop table tb_SchemeDay; drop table tb_PlanScheme; "
                      "drop table tb_SchemeSetting; drop table tb_WorkdayWeek; drop index ix_tb_Log_CreateTime", true,
                      "⚠ 数据目录只读：运行日志和计划状态无法保存"},
        ReadOnlyStart{"NoRunLogTable", "drop table tb_Log; drop table tb_PlanOutput", false,
                      "⚠ 数据库缺少数据表且无法补建，运行日志和计划状态可能无法保存：数据库语句出错（可能缺少数据表）：Error executing SQL. "
                      "Error [1]: SQL error or missing database. \"create index if not exists ix_tb_Log_CreateTime on "
                      "tb_Log (CreateTime)\": no such table: main.tb_Log"},
        ReadOnlyStart{"NoRunLogTableInAReadOnlyFolder", "drop table tb_Log; drop table tb_PlanOutput; drop table tb_PlanSpeech; drop table tb_Workday; "
                      "drop table tb_Scheme; drop table tb_SchemeRange; drop table tb_SchemeDay; drop table tb_PlanScheme; "
                      "drop table tb_SchemeSetting; drop table tb_WorkdayWeek", true,
                      "⚠ 数据目录只读：运行日志和计划状态无法保存"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The store refuses part of every run for good: the log goes on with what
// can be written, and never jams.

struct LogTableFault {
    const char* name;
    const char* sql;      // run on the file after the window has started
    const char* runs;     // the run log afterwards
    bool notes;           // whether the runs carry their start notes
    bool told;            // whether the status line says the log is incomplete
};

class LogTableFaultTest : public SchedulerHarness, public ::testing::WithParamInterface<LogTableFault> {};

TEST_P(LogTableFaultTest, EveryBellRingsTheOncePlanKeepsItsStatusAndNothingIsRetriedForever)
{
    const LogTableFault& c = GetParam();
    AddPlan("一次性定时播放", "o2", "2026-12-14", "08:00:02", "08:00:03");
    AddPlan("每天定时播放", "d04", "每天", "08:00:04", "08:00:05");
    AddPlan("每天定时播放", "d06", "每天", "08:00:06", "08:00:07");
    Start("2026-12-14 08:00:00");
    ASSERT_TRUE(db.store.ExecuteSql(QString::fromUtf8(c.sql), kDatabasePath));
    Drive(At("2026-12-14 08:00:09"));
    WriteEverything();
    EXPECT_EQ(Opens(), 3) << "every bell rang";
    ResultTable once = db.store.QueryTable(QStringLiteral("select Status from tb_Plan where PlanName = 'o2'"), kDatabasePath);
    EXPECT_EQ(once.FieldAsString(QStringLiteral("Status")), Status::Done);
    if (QString::fromUtf8(c.runs) != QLatin1String("-")) {
        EXPECT_EQ(Runs().join(QLatin1Char(' ')), QString::fromUtf8(c.runs));
        for (const char* name : {"o2", "d04", "d06"}) {
            EXPECT_EQ(StartDelay(name) >= 0, c.notes) << name;
            EXPECT_LT(StartDelay(name), 1000) << name << " took an orphan's note";
        }
    }
    EXPECT_EQ(engine.Notices().StatusText().contains(QStringLiteral("运行日志未能完整保存")), c.told)
        << engine.Notices().StatusText().toStdString();
    EXPECT_FALSE(engine.Notices().StatusText().contains(QLatin1Char('\r')));
}

INSTANTIATE_TEST_SUITE_P(
    LogTableFaults, LogTableFaultTest,
    ::testing::Values(
        LogTableFault{"OrphanStartNotesAreReplaced",
                      "insert into tb_LogStart (LogID, StartDelayMs, Note) values (1, 99999, 'orphan'), (2, 99999, ''), (3, 1, '')",
                      "o2:成功完成 d04:成功完成 d06:成功完成", true, false},
        LogTableFault{"NoStartNotesTable", "drop table tb_LogStart", "-", false, true},
        LogTableFault{"NoRunLogTable", "drop table tb_Log", "-", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The clock is stepped while a daily bell is due at 08:00:10.

struct ClockStep {
    const char* name;
    const char* start;
    const char* stepAt;   // when the clock is stepped
    qint64 stepMs;
    qint64 runMs;         // how long it runs, whatever the clock says
    const char* runs;     // the run log afterwards
    qint64 minDelay, maxDelay;  // of the bell's start; -1 when it never sounded
    int opens;
};

class ClockStepTest : public SchedulerHarness, public ::testing::WithParamInterface<ClockStep> {};

const ClockStep kClockSteps[] = {
    {"BackEightSecondsAfterTheBellReplaysNothing", "2026-12-14 08:00:05", "2026-12-14 08:00:13", -8000,
     15000, "bell:成功完成", 0, 200, 1},
    {"BackAnHourWhileItPlaysEndsItWhenItsMusicHasPlayed", "2026-12-14 08:00:05", "2026-12-14 08:00:11", -3600000,
     11000, "bell:成功完成", 0, 200, 1},
    {"ForwardFiveSecondsPlaysItLate", "2026-12-14 08:00:05", "2026-12-14 08:00:08", 5000, 15000,
     "bell:成功完成", 2900, 3300, 1},
    {"ForwardAnHourLogsItMissedAndPlaysNothing", "2026-12-14 08:00:05", "2026-12-14 08:00:08", 3600000,
     8000, "bell:已错过", -1, -1, 0},
    {"ForwardAcrossMidnightStillPlaysTheNewDaysBell", "2026-12-13 23:59:55", "2026-12-13 23:59:59", 5000,
     20000, "midnight:成功完成", 2900, 3300, 1},
};

TEST_P(ClockStepTest, ABellFiresAtMostOnceNeverFloodsAndLogsHowLate)
{
    const ClockStep& c = GetParam();
    AddPlan("每天定时播放", "bell", "每天", "08:00:10", "08:00:40", 3000);
    AddPlan("每天定时播放", "midnight", "每天", "00:00:01", "00:00:40", 3000);
    Start(c.start);
    bool stepped = false;
    Drive(c.runMs, [&] {
        if (stepped || clock.Now() < At(c.stepAt)) return;
        stepped = true;
        clock.Step(c.stepMs);
    });
    WriteEverything();
    EXPECT_EQ(Runs().join(QLatin1Char(' ')), QString::fromUtf8(c.runs));
    EXPECT_EQ(Opens(), c.opens);
    const char* name = QString::fromUtf8(c.runs).startsWith(QStringLiteral("midnight")) ? "midnight" : "bell";
    const qint64 delay = StartDelay(name);
    EXPECT_GE(delay, c.minDelay);
    EXPECT_LE(delay, c.maxDelay);
    if (c.opens == 0) {
        EXPECT_TRUE(Note(name).contains(QStringLiteral("未播放"))) << Note(name).toStdString();
    }
    EXPECT_TRUE(db.boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(ClockSteps, ClockStepTest, ::testing::ValuesIn(kClockSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What happens to a playing plan: the sound is lost, the user presses stop or
// pause. The next plan must still run.

struct DuringPlay {
    const char* name;
    std::function<void(SchedulerHarness&)> act;  // at 08:00:02, while "first" plays
    const char* runs;
    qint64 secondStartsAfterMs;  // "second" is due at 08:00:03
};

class DuringPlayTest : public SchedulerHarness, public ::testing::WithParamInterface<DuringPlay> {};

const DuringPlay kDuringPlay[] = {
    {"StreamLostEndsItFailedAndTheNextStarts", [](SchedulerHarness& h) { h.player.LoseStream(QStringLiteral("连接已断开")); },
     "first:播放失败 second:成功完成", 0},
    {"StopEndsItStoppedByTheUserAndTheNextStarts", [](SchedulerHarness& h) { h.Find<QPushButton>("btnStop")->click(); },
     "first:用户终止播放 second:成功完成", 0},
    {"PauseStillEndsItAtItsEndTime", [](SchedulerHarness& h) { h.Find<QPushButton>("btnPause")->click(); },
     "first:成功完成 second:成功完成", 2000},  // when first's end time came
};

TEST_P(DuringPlayTest, ThePlanEndsAsItShouldAndTheQueueMovesOn)
{
    AddPlan("一次性定时播放", "first", "2026-12-14", "08:00:01", "08:00:05");
    AddPlan("每天定时播放", "second", "每天", "08:00:03", "08:00:08");
    Start("2026-12-14 08:00:00");
    bool acted = false;
    Drive(At("2026-12-14 08:00:10"), [&] {
        if (acted || clock.Now() < At("2026-12-14 08:00:02")) return;
        acted = true;
        ASSERT_EQ(engine.PlayingQueue().GetCell(PlanColumn::PlanName, 0), QStringLiteral("first"));
        GetParam().act(*this);
    });
    WriteEverything();
    EXPECT_EQ(Runs().join(QLatin1Char(' ')), QString::fromUtf8(GetParam().runs));
    EXPECT_EQ(engine.PlayingQueue().RowCount(), 0);
    EXPECT_GE(StartDelay("second"), GetParam().secondStartsAfterMs);
    EXPECT_LE(StartDelay("second"), GetParam().secondStartsAfterMs + 300);
    ResultTable once = db.store.QueryTable(QStringLiteral("select Status from tb_Plan where PlanName = 'first'"), kDatabasePath);
    EXPECT_EQ(once.FieldAsString(QStringLiteral("Status")) + QStringLiteral(":"),
              QString::fromUtf8(GetParam().runs).section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 1) + QStringLiteral(":"));
}

INSTANTIATE_TEST_SUITE_P(DuringPlay, DuringPlayTest, ::testing::ValuesIn(kDuringPlay),
                         [](const auto& info) { return std::string(info.param.name); });

using PlayButtonTest = SchedulerHarness;

TEST_F(PlayButtonTest, PlayResumesAPausedTestListenWhileTheSchedulerRuns)
{
    AddPlan("每天定时播放", "listen", "每天", "09:00:00", "09:00:30");
    Start("2026-12-14 08:00:00");
    engine.TestListenPlan(engine.DayTable().GetCell(PlanColumn::ID, 0));
    Find<QPushButton>("btnPause")->click();
    Drive(At("2026-12-14 08:00:02"));  // the playing check runs meanwhile
    ASSERT_EQ(player.mode, PlayerMode::Paused);
    Find<QPushButton>("btnPlay")->click();
    EXPECT_EQ(player.mode, PlayerMode::Playing);
    Find<QPushButton>("btnStop")->click();
    EXPECT_EQ(player.mode, PlayerMode::NotReady);
    WriteEverything();
    EXPECT_TRUE(Runs().isEmpty());
}

}  // namespace

// ---------------------------------------------------------------------------
// Pre-roll: the sound of a plan starts ahead of its begin second with silence
// so that a sleeping output is awake when the music begins on the second.

namespace {

struct PreRollCase {
    const char* name;
    const char* setting;  // Config.ini [Main] PreRollMs; null: not written
    qint64 leadMs;        // the lead the setting gives
    const char* status = "";  // the status line after the start
};

class PreRollTest : public SchedulerHarness, public ::testing::WithParamInterface<PreRollCase> {};

const PreRollCase kPreRolls[] = {
    {"MissingGivesTheDefault", nullptr, 1500},
    {"Set", "800", 800},
    {"ZeroTurnsItOff", "0", 0},
    {"NotANumberGivesTheDefault", "soon", 1500, "⚠ 设置 [Main] PreRollMs=soon 无效（应为 0 至 10000 的毫秒数），按 1500 毫秒"},
    {"CappedAtTenSeconds", "60000", 10000, "⚠ 设置 [Main] PreRollMs=60000 超过上限，按 10000 毫秒"},
};

TEST_P(PreRollTest, TheSoundStartsAheadAndTheMusicIsTimedFromItsSecond)
{
    const PreRollCase& c = GetParam();
    if (c.setting) ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("PreRollMs"), QString::fromUtf8(c.setting));
    AddPlan("每天定时播放", "bell", "每天", "08:00:00", "08:00:30", 5000);
    Start("2026-12-14 07:59:45");
    EXPECT_EQ(engine.Notices().StatusText(), QString::fromUtf8(c.status));
    std::optional<QDateTime> startedAt;
    QString call;
    bool playingAtFour = false, playingAtSix = true;
    QString remainingAtFour;
    Drive(At("2026-12-14 08:00:08"), [&] {
        if (!startedAt && !player.calls.filter(QStringLiteral("play")).isEmpty()) {
            startedAt = clock.Now();
            call = player.calls.filter(QStringLiteral("play")).first();
        }
        const bool playing = engine.PlayingQueue().RowCount() > 0 &&
                             engine.PlayingQueue().GetCell(PlanColumn::Status, 0) == Status::Playing;
        if (clock.Now() == At("2026-12-14 08:00:04").addMSecs(500)) {
            playingAtFour = playing;
            remainingAtFour = window.findChild<QLabel*>(QStringLiteral("lblRemainingTime"))->text();
        }
        if (clock.Now() >= At("2026-12-14 08:00:06") && clock.Now() < At("2026-12-14 08:00:06").addMSecs(200))
            playingAtSix = playing;
    });
    WriteEverything();
    ASSERT_TRUE(startedAt.has_value());
    const qint64 aheadMs = startedAt->msecsTo(At("2026-12-14 08:00:00"));
    // The plan check runs every step of 100 ms: the sound starts within one
    // step after the lead reaches the begin second.
    EXPECT_LE(aheadMs, c.leadMs);
    EXPECT_GT(aheadMs, c.leadMs - 150);
    EXPECT_EQ(call, c.leadMs > 0 ? QStringLiteral("play after %1").arg(aheadMs) : QStringLiteral("play"));
    // 5 s of music heard from 08:00:00: still playing at 08:00:04.5, over by 08:00:06.
    EXPECT_TRUE(playingAtFour);
    EXPECT_FALSE(playingAtSix);
    // The countdown counts what is heard, from the begin second.
    if (c.leadMs > 0) {
        EXPECT_EQ(remainingAtFour, QStringLiteral("00:00:01"));
    }
    EXPECT_EQ(Runs().join(QLatin1Char(' ')), QStringLiteral("bell:成功完成"));
    EXPECT_GE(StartDelay("bell"), 0);
    EXPECT_LE(StartDelay("bell"), c.leadMs > 0 ? 0 : 150);
}

INSTANTIATE_TEST_SUITE_P(PreRolls, PreRollTest, ::testing::ValuesIn(kPreRolls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerHarness, APlanOnMidnightIsStartedAheadTheDayBeforeAndEndsAtItsOwnEnd)
{
    AddPlan("每天定时播放", "midnight", "每天", "00:00:00", "00:00:20", 600000);
    AddPlan("一次性定时播放", "new year", "2026-12-16", "00:00:00", "00:00:05", 600000);
    Start("2026-12-14 23:59:50");
    bool playingAtTen = false;
    Drive(At("2026-12-15 00:00:25"), [&] {
        if (clock.Now() == At("2026-12-15 00:00:10"))
            playingAtTen = engine.PlayingQueue().RowCount() > 0 &&
                           engine.PlayingQueue().GetCell(PlanColumn::Status, 0) == Status::Playing;
    });
    WriteEverything();
    EXPECT_TRUE(playingAtTen) << "a plan started before midnight must not end at once";
    EXPECT_EQ(Runs().join(QLatin1Char(' ')), QStringLiteral("midnight:成功完成"));
    EXPECT_EQ(StartDelay("midnight"), 0);
    EXPECT_EQ(Opens(), 1) << "the once plan of another day must not start";
}

}  // namespace

// ---------------------------------------------------------------------------
// Outputs: a plan rings the output it names; outputs ring at once, one
// output takes its plans in turn.

namespace {

class OutputTest : public SchedulerHarness {
public:
    void SetOutput(const char* plan, const char* sink, const char* channel = "双声道", const char* fade = "0",
                   const char* chime = "")
    {
        ASSERT_TRUE(db.store.ExecuteSql(
            QStringLiteral("insert into tb_PlanOutput (PlanID, Output, Channel, FadeOutSeconds, Chime) "
                           "select ID, ?, ?, ?, ? from tb_Plan where PlanName = ?"),
            kDatabasePath,
            {QString::fromUtf8(sink), QString::fromUtf8(channel), QString::fromUtf8(fade), QString::fromUtf8(chime),
             QString::fromUtf8(plan)}));
    }
    QString Status(const char* plan)
    {
        const RowTableModel& queue = engine.PlayingQueue();
        for (int row = 0; row < queue.RowCount(); ++row)
            if (queue.GetCell(PlanColumn::PlanName, row) == QLatin1String(plan)) return queue.GetCell(PlanColumn::Status, row);
        return QStringLiteral("-");
    }
};

TEST_F(OutputTest, TwoOutputsRingAtOnceAndOneOutputTakesItsPlansInTurn)
{
    AddPlan("每天定时播放", "hall", "每天", "08:00:00", "08:00:30", 10000);
    AddPlan("每天定时播放", "field", "每天", "08:00:00", "08:00:30", 6000);
    AddPlan("每天定时播放", "dorm", "每天", "08:00:01", "08:00:30", 2000);
    SetOutput("field", "zone_b", "左声道");
    SetOutput("dorm", "zone_b", "右声道", "0", "/m/chime.mp3");
    Start("2026-12-14 07:59:50");
    std::map<std::string, QString> at4;
    Drive(At("2026-12-14 08:00:04"));
    for (const char* plan : {"hall", "field", "dorm"}) at4[plan] = Status(plan);
    EXPECT_EQ(at4["hall"], Status::Playing);
    EXPECT_EQ(at4["field"], Status::Playing) << "another output rings at the same time";
    EXPECT_EQ(at4["dorm"], Status::Waiting) << "the same output takes its plans in turn";
    ASSERT_EQ(outputPlayers.size(), 1u);
    FakeMusicPlayer& zone = *outputPlayers[0];
    EXPECT_EQ(zone.openOutput.sink, QStringLiteral("zone_b"));
    EXPECT_EQ(zone.openOutput.channels, OutputChannels::Left);
    EXPECT_EQ(player.openOutput.sink, QString()) << "the default output's plan";

    Drive(At("2026-12-14 08:00:12"));
    WriteEverything();
    EXPECT_EQ(zone.openOutput.channels, OutputChannels::Right) << "dorm followed field on zone_b";
    EXPECT_EQ(zone.openOutput.chime, QStringLiteral("/m/chime.mp3"));
    EXPECT_EQ(Runs().join(QLatin1Char(' ')), QStringLiteral("field:成功完成 dorm:成功完成 hall:成功完成"));
    EXPECT_EQ(StartDelay("hall"), 0);
    EXPECT_EQ(StartDelay("field"), 0);
    EXPECT_GT(StartDelay("dorm"), 4000) << "dorm waited for field";
}

// Sorting a list is the view's own business: a click on a header reads
// nothing and changes no plan, and two plans of one second on one output
// ring in the order they were made, however the list is sorted.
TEST_F(OutputTest, AHeaderClickChangesNeitherThePlansNorTheOrderTheyRingIn)
{
    AddPlan("每天定时播放", "a-first", "每天", "08:00:00", "08:00:30", 3000);
    AddPlan("每天定时播放", "b-second", "每天", "08:00:00", "08:00:30", 3000);
    Start("2026-12-14 07:59:50");
    Find<QTabWidget>("pgcPlan")->setCurrentIndex(1);  // ★每天定时播放
    auto* list = Find<RowListView>("vstDay");
    ASSERT_NE(list, nullptr);
    QSignalSpy plansChanged(&engine.Plans(), &PlanBook::Changed);
    QSignalSpy reloaded(&engine, &Engine::ListReloaded);
    QHeaderView* header = list->header();
    const int nameSection = engine.DayTable().SectionOf(PlanColumn::PlanName);
    const QPoint onName(header->sectionViewportPosition(nameSection) + header->sectionSize(nameSection) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onName);  // 计划名称, descending
    ASSERT_EQ(engine.DayTable().GetCell(PlanColumn::PlanName, 0), QStringLiteral("b-second")) << "the list is sorted";
    EXPECT_EQ(plansChanged.count(), 0);
    EXPECT_EQ(reloaded.count(), 0);
    Drive(At("2026-12-14 08:00:02"));
    EXPECT_EQ(Status("a-first"), Status::Playing);
    EXPECT_EQ(Status("b-second"), Status::Waiting);
}

TEST_F(OutputTest, AMissingSinkFailsItsPlanAndTheOtherOutputPlaysOn)
{
    AddPlan("每天定时播放", "hall", "每天", "08:00:00", "08:00:30", 10000);
    AddPlan("每天定时播放", "gone", "每天", "08:00:00", "08:00:30", 10000);
    SetOutput("gone", "dormitory");
    Start("2026-12-14 07:59:55");
    Drive(At("2026-12-14 08:00:01"));
    ASSERT_EQ(outputPlayers.size(), 1u);
    outputPlayers[0]->LoseStream(QStringLiteral("音频输出“dormitory”不存在"));
    Drive(At("2026-12-14 08:00:03"));
    WriteEverything();
    EXPECT_EQ(Runs().join(QLatin1Char(' ')), QStringLiteral("gone:播放失败"));
    EXPECT_EQ(Note("gone"), QStringLiteral("音频输出“dormitory”不存在"));
    EXPECT_EQ(Status("hall"), Status::Playing);
}

TEST_F(OutputTest, AFadeEndsAtTheEndTimeAndAnOutputDelayStartsItsPlanEarlier)
{
    ini.IniWriteString(QStringLiteral("OutputDelay"), QStringLiteral("zone_b"), QStringLiteral("700"));
    ini.IniWriteString(QStringLiteral("OutputDelay"), QStringLiteral("zone_c"), QStringLiteral("-5"));
    AddPlan("每天定时播放", "field", "每天", "08:00:00", "08:00:30", 600000);
    SetOutput("field", "zone_b", "双声道", "5");
    Start("2026-12-14 07:59:50");
    EXPECT_EQ(engine.Notices().StatusText(), QStringLiteral("⚠ 设置 [OutputDelay] zone_c=-5 无效（应为 0 至 10000 的毫秒数），已忽略"));
    std::optional<QDateTime> startedAt;
    Drive(At("2026-12-14 08:00:02"), [&] {
        if (!startedAt && !outputPlayers.empty() && !outputPlayers[0]->calls.filter(QStringLiteral("play")).isEmpty())
            startedAt = clock.Now();
    });
    ASSERT_TRUE(startedAt.has_value());
    const FakeMusicPlayer& zone = *outputPlayers[0];
    // Queued 1,500 + 700 ms ahead; heard at the server 700 ms before the second.
    const qint64 ahead = startedAt->msecsTo(At("2026-12-14 08:00:00"));
    EXPECT_GT(ahead, 2200 - 150);
    EXPECT_LE(ahead, 2200);
    EXPECT_EQ(zone.calls.filter(QStringLiteral("play after")).value(0), QStringLiteral("play after %1").arg(ahead - 700));
    // The fade: 5 s ending at 08:00:30 as heard, 700 ms before it at the server.
    EXPECT_EQ(zone.calls.filter(QStringLiteral("fade")).value(0),
              QStringLiteral("fade %1 5000").arg(startedAt->msecsTo(At("2026-12-14 08:00:30")) - 700));
}

// Every output's plans end as the default output's do, whatever ends them,
// and the output's next plan rings on its own second.
struct OutputEnd {
    const char* name;
    const char* sink;  // "" the default output
    const char* channel;
    const char* fade;
    qint64 musicMs;     // the first plan's music; its window is 6 s
    const char* reason;  // "end", "music", "stop", "lost"
    const char* outcome;
};

class OutputEndTest : public OutputTest, public ::testing::WithParamInterface<OutputEnd> {};

TEST_P(OutputEndTest, ThePlanEndsIsLoggedAndTheOutputsNextPlanRingsOnItsSecond)
{
    const OutputEnd& c = GetParam();
    AddPlan("每天定时播放", "first", "每天", "08:00:00", "08:00:06", c.musicMs);
    AddPlan("每天定时播放", "next", "每天", "08:00:10", "08:00:20", 2000);
    for (const char* plan : {"first", "next"})
        if (*c.sink) SetOutput(plan, c.sink, c.channel, c.fade);
    Start("2026-12-14 07:59:55");
    Drive(At("2026-12-14 08:00:03"));
    ASSERT_EQ(Status("first"), Status::Playing);
    FakeMusicPlayer& heard = *c.sink ? *outputPlayers.at(0) : player;
    const QString reason = QLatin1String(c.reason);
    if (reason == QLatin1String("stop")) {
        // 停止所选计划 from the queue's menu, on the row of "first".
        RowTableModel& queue = engine.PlayingQueue();
        int first = -1;
        for (int row = 0; row < queue.RowCount(); ++row)
            if (queue.GetCell(PlanColumn::PlanName, row) == QLatin1String("first")) first = row;
        ASSERT_GE(first, 0);
        UserInput::RightClick(Find<RowListView>("vstPlaying"), first);
        ASSERT_TRUE(UserInput::ChooseFromMenu(QStringLiteral("停止所选计划")));
    } else if (reason == QLatin1String("lost")) {
        heard.LoseStream(QStringLiteral("声音服务器未运行"));
    }
    Drive(At("2026-12-14 08:00:07"));
    EXPECT_EQ(Status("first"), QStringLiteral("-")) << "the plan left the queue";
    EXPECT_NE(heard.mode, PlayerMode::Playing) << "its output fell silent";
    Drive(At("2026-12-14 08:00:11"));
    EXPECT_EQ(Status("next"), Status::Playing);
    Drive(At("2026-12-14 08:00:21"));
    WriteEverything();
    EXPECT_EQ(Runs().join(QLatin1Char(' ')), QStringLiteral("first:%1 next:成功完成").arg(QString::fromUtf8(c.outcome)));
    EXPECT_EQ(StartDelay("next"), 0) << "the output's next plan rang on its second";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputEndTest,
    ::testing::Values(OutputEnd{"DefaultEndTime", "", "双声道", "0", 20000, "end", "成功完成"},
                      OutputEnd{"ZoneEndTime", "zone_b", "双声道", "0", 20000, "end", "成功完成"},
                      OutputEnd{"ZoneLeftFadedEndTime", "zone_b", "左声道", "3", 20000, "end", "成功完成"},
                      OutputEnd{"ZoneRightMusicEnd", "zone_b", "右声道", "0", 4000, "music", "成功完成"},
                      OutputEnd{"ZoneStopped", "zone_b", "双声道", "2", 20000, "stop", "用户终止播放"},
                      OutputEnd{"ZoneStreamLost", "zone_b", "双声道", "0", 20000, "lost", "播放失败"},
                      OutputEnd{"DefaultStreamLost", "", "双声道", "0", 20000, "lost", "播放失败"}),
    [](const ::testing::TestParamInfo<OutputEnd>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Whatever fade is stored, it ends at the end time and reaches back no further
// than the bell's second: the bell starts at full volume.

struct FadeCase {
    const char* name;
    const char* stored;
    const char* fade;  // the length asked of the player; "" none
};

class FadeTest : public OutputTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeTest, TheFadeFitsTheWindow)
{
    AddPlan("每天定时播放", "bell", "每天", "08:00:00", "08:00:10", 600000);
    SetOutput("bell", "", "双声道", GetParam().stored);
    Start("2026-12-14 07:59:55");
    Drive(At("2026-12-14 08:00:12"));
    WriteEverything();
    const QStringList fades = player.calls.filter(QStringLiteral("fade"));
    if (QString::fromUtf8(GetParam().fade).isEmpty()) {
        EXPECT_TRUE(fades.isEmpty()) << fades.join(QLatin1Char(' ')).toStdString();
    } else {
        ASSERT_EQ(fades.size(), 1);
        EXPECT_TRUE(fades[0].endsWith(QLatin1Char(' ') + QString::fromUtf8(GetParam().fade))) << fades[0].toStdString();
    }
    EXPECT_EQ(Runs().join(QLatin1Char(' ')), QStringLiteral("bell:成功完成"));
}

INSTANTIATE_TEST_SUITE_P(Fades, FadeTest,
                         ::testing::Values(FadeCase{"Shorter", "5", "5000"}, FadeCase{"AsLongAsTheWindow", "10", "10000"},
                                           FadeCase{"TwiceTheWindow", "20", "10000"},
                                           FadeCase{"TheEditorsMaximum", "600", "10000"},
                                           FadeCase{"HugeStoredValue", "9223372036854775", "10000"},
                                           FadeCase{"Negative", "-3", ""}, FadeCase{"NotANumber", "abc", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The program was off, or still starting, while bells were due: each is
// logged missed once with the reason, or played late when at most 10 s late;
// nothing older than the last run's last second, nor than a day, is logged.

struct ProgramOff {
    const char* name;
    const char* lastAlive;  // the heartbeat file's text; "" none
    const char* runs;       // the run log after the start, sorted
};

class ProgramOffTest : public SchedulerHarness, public ::testing::WithParamInterface<ProgramOff> {};

TEST_P(ProgramOffTest, EveryBellSinceTheLastRunIsAccountedFor)
{
    const ProgramOff& c = GetParam();
    AddPlan("每天定时播放", "d0700", "每天", "07:00:00", "07:00:05");
    AddPlan("每天定时播放", "d0759", "每天", "07:59:30", "07:59:35");
    AddPlan("一次性定时播放", "o0759", "2026-12-14", "07:59:40", "07:59:45");
    AddPlan("每天定时播放", "late", "每天", "07:59:55", "08:00:30", 3000);
    AddPlan("每天定时播放", "d0801", "每天", "08:00:10", "08:00:12");
    if (*c.lastAlive) {
        QFile file(db.store.AppRelativePath(kHeartbeatPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.lastAlive);
    }
    Start("2026-12-14 08:00:00");
    Drive(At("2026-12-14 08:00:14"));
    WriteEverything();
    QStringList runs = Runs();
    runs.sort();
    EXPECT_EQ(runs.join(QLatin1Char(' ')), QString::fromUtf8(c.runs));
    for (const char* missed : {"d0700", "d0759", "o0759"}) {
        if (runs.contains(QLatin1String(missed) + QStringLiteral(":已错过"))) {
            EXPECT_TRUE(Note(missed).startsWith(QStringLiteral("程序未运行"))) << Note(missed).toStdString();
        }
    }
    if (runs.contains(QStringLiteral("o0759:已错过"))) {
        ResultTable once = db.store.QueryTable(QStringLiteral("select Status from tb_Plan where PlanName = 'o0759'"), kDatabasePath);
        EXPECT_EQ(once.FieldAsString(QStringLiteral("Status")), Status::Missed);
    }
    Drive(At("2026-12-14 08:00:15"));  // a check after every run has landed
    engine.Beats().Flush();
    QFile file(db.store.AppRelativePath(kHeartbeatPath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_GE(QString::fromLatin1(file.readAll()), QStringLiteral("2026-12-14 08:00:14")) << "the last second checked is kept";
    if (!*c.lastAlive) {
        EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions())
            << "a file the program makes is its user's alone";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ProgramOffTest,
    ::testing::Values(
        // The first start ever: it plays what is at most 10 s late and
        // nothing of before but a one-off plan that never sounded.
        ProgramOff{"FirstStart", "", "d0801:成功完成 o0759:已错过"},
        ProgramOff{"OffSinceAMinute", "2026-12-14 07:59:00",
                   "d0759:已错过 d0801:成功完成 late:成功完成 o0759:已错过"},
        ProgramOff{"OffSinceTheNight", "2026-12-14 03:00:00",
                   "d0700:已错过 d0759:已错过 d0801:成功完成 late:成功完成 o0759:已错过"},
        // At most a day back: of yesterday only the bell after 08:00:00.
        ProgramOff{"OffForAWeek", "2026-12-07 12:00:00",
                   "d0700:已错过 d0759:已错过 d0801:已错过 d0801:成功完成 late:成功完成 o0759:已错过"},
        // A one-off plan still enabled never sounded, whatever the file says.
        ProgramOff{"AliveUntilAfterTheBells", "2026-12-14 07:59:50", "d0801:成功完成 late:成功完成 o0759:已错过"},
        // Taken as a first start.
        ProgramOff{"AStoredSecondAheadOfTheClock", "2026-12-15 09:00:00", "d0801:成功完成 o0759:已错过"},
        ProgramOff{"Unreadable", "yesterday", "d0801:成功完成 o0759:已错过"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The sound server refuses or drops the bell's stream during its lead-in: the
// bell is tried again until its second, then once more without the lead.

struct PreRollRefusal {
    const char* name;
    const char* refusingUntil;  // the server refuses streams until then
    const char* lostAt;         // "" or when the ready stream is dropped
    const char* outcome;
};

class PreRollRefusalTest : public SchedulerHarness, public ::testing::WithParamInterface<PreRollRefusal> {};

TEST_P(PreRollRefusalTest, TheBellIsTriedAgainUntilItsSecond)
{
    const PreRollRefusal& c = GetParam();
    AddPlan("每天定时播放", "bell", "每天", "08:00:00", "08:00:05", 600000);
    Start("2026-12-14 07:59:55");
    const QDateTime refusingUntil = At(c.refusingUntil);
    bool lost = !*c.lostAt;
    Drive(At("2026-12-14 08:00:07"), [&] {
        player.refusing = clock.Now() < refusingUntil;
        if (!lost && clock.Now() >= At(c.lostAt) && player.mode == PlayerMode::Playing) {
            lost = true;
            player.LoseStream(QStringLiteral("声音服务器未运行"));
        }
    });
    WriteEverything();
    EXPECT_TRUE(lost);
    EXPECT_EQ(Runs().join(QLatin1Char(' ')), QStringLiteral("bell:") + QString::fromUtf8(c.outcome));
    if (QString::fromUtf8(c.outcome) == Status::Done) {
        EXPECT_GE(StartDelay("bell"), 0);
        EXPECT_LE(StartDelay("bell"), 150) << "it rang on its second";
    } else {
        EXPECT_EQ(Note("bell"), QStringLiteral("声音服务器未运行"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PreRollRefusalTest,
    ::testing::Values(PreRollRefusal{"RefusedAtFirst", "2026-12-14 07:59:59", "", "成功完成"},
                      PreRollRefusal{"DroppedDuringTheLead", "2026-12-14 07:59:00", "2026-12-14 07:59:59", "成功完成"},
                      PreRollRefusal{"RefusedPastItsSecond", "2026-12-14 08:00:01", "", "播放失败"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
