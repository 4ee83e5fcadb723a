/*
 * Tests, run against a hand-set clock, for when plans are put on the playing queue. The fixture
 * wires four plan tables to a PlanBook, so every change to a table reloads that kind's plans. A
 * PlanTrigger reads the book, the clock and calendar rules built from holiday and make-up-workday
 * tables, and appends due plans to the playing queue, whose rows the tests read back. Table-driven
 * cases cover day, week and month rules, holidays, limit ranges, make-up workdays, once plans,
 * repeats within one second and unreadable values. Smaller tests pin TextBetween, the
 * second-phased timer offsets and the heartbeat's handled second.
 */
#include "ColumnLayouts.h"
#include "Fixtures.h"
#include "ManualClock.h"
#include "CalendarRules.h"
#include "PlanLists.h"
#include "PlanRow.h"
#include "Heartbeat.h"
#include "PlanBook.h"
#include "PlanTrigger.h"
#include "PlayingQueue.h"
#include "Engine.h"
#include "SecondPhasedTimer.h"
#include "TestDatabase.h"
#include "TextBetween.h"
#include "Words.h"
#include "RowTableModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Parses only the exact "yyyy-MM-dd HH:mm:ss" form; any other text yields an invalid QDateTime.
// The tests use it both to set the clock and to build expected values.
QDateTime At(const char* moment) { return QDateTime::fromString(QLatin1String(moment), QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Members are built in declaration order, and that order is needed. The queue table exists before
// the PlayingQueue that writes into it. The holiday and workday tables exist before lists and
// rules. Clock, book, playing and rules all exist before the trigger that holds them.
class TriggerTest : public ::testing::Test {
protected:
    TestDatabase db;
    // The SameSecond test never sets the clock, so its plans must be due at this Monday 08:00:00.
    ManualClock clock{At("2026-12-14 08:00:00")};  // a Monday
    RowTableModel once{true}, day{true}, week{true}, month{true}, holidays{true}, workdays{true}, queue{false};
    // Plans the trigger queues show up as rows of the queue table. QueuedNames and the assertions
    // read those rows.
    PlayingQueue playing{queue};
    PlanBook book;
    // Only the once test uses lists, to refill the once table from rows stored in db.store.
    PlanLists lists{db.store, holidays, &workdays, &book};
    CalendarRules rules{holidays, workdays};
    // Table-driven tests build a fresh trigger for each case instead of using this one, so no case
    // sees seconds already checked by an earlier case.
    PlanTrigger trigger{clock, book, playing, rules};

    void SetUp() override
    {
        // The queue table also gets the plan columns, because its rows carry Status, PlanType,
        // MusicUrl and Serial cells that the tests read.
        for (RowTableModel* t : {&once, &day, &week, &month, &queue}) DefinePlanColumns(*t);
        // The plans these tests write into a list are the plans of its kind.
        for (auto [table, kind] : {std::pair{&once, PlanKind::Once}, {&day, PlanKind::Day}, {&week, PlanKind::Week},
                                   {&month, PlanKind::Month}}) {
            // On any row change the lambda rereads every row of that table and loads the whole set
            // into the book under the table's kind. This keeps the book in step with the tables
            // without an explicit load in any test. Passing &book as the context ties the
            // connection's lifetime to the book.
            QObject::connect(table, &RowTableModel::RowsChanged, &book, [this, table, kind] {
                std::vector<PlanRow> rows;
                for (int row = 0; row < table->RowCount(); ++row) rows.push_back(PlanRowAt(*table, row));
                book.Load(kind, rows);
            });
        }
        DefineHolidayColumns(holidays);
        DefineWorkdayColumns(workdays);
    }

    // Appends one make-up workday. Its ID is its 1-based row. The follow argument is the weekday
    // text whose weekly plans that date should play.
    static void AddWorkday(RowTableModel& table, const QString& status, const QString& date, const QString& follow)
    {
        table.AddRows(1);
        const int row = table.RowCount() - 1;
        table.SetCell(WorkdayColumn::ID, row, QString::number(row + 1));
        table.SetCell(WorkdayColumn::Status, row, status);
        table.SetCell(WorkdayColumn::WorkdayName, row, QStringLiteral("调休"));
        table.SetCell(WorkdayColumn::WorkDate, row, date);
        table.SetCell(WorkdayColumn::FollowWeekday, row, follow);
    }

    // Appends one fully filled plan row. Serial is the 1-based row, ID is 100 plus the row, the
    // end time is fixed at 23:00:00, and the music URL is derived from the name so a test can
    // match it on the queued row. Both limits default to kNoLimit. The cell writes sit between
    // BeginUpdate and EndUpdate.
    static void AddPlan(RowTableModel& table, const QString& kind, const QString& status, const QString& name,
                        const QString& playDate, const QString& begin, const QString& limitBegin = kNoLimit,
                        const QString& limitEnd = kNoLimit)
    {
        table.BeginUpdate();
        table.AddRows(1);
        const int row = table.RowCount() - 1;
        const std::pair<int, QString> cells[] = {
            {PlanColumn::Serial, QString::number(row + 1)}, {PlanColumn::ID, QString::number(100 + row)},
            {PlanColumn::PlanType, kind},                   {PlanColumn::Status, status},
            {PlanColumn::PlanName, name},                   {PlanColumn::PlayDate, playDate},
            {PlanColumn::BeginTime, begin},                 {PlanColumn::EndTime, QStringLiteral("23:00:00")},
            {PlanColumn::MusicUrl, QStringLiteral("/m/") + name + QStringLiteral(".mp3")},
            {PlanColumn::LimitBeginDate, limitBegin},       {PlanColumn::LimitEndDate, limitEnd}};
        for (const auto& [column, text] : cells) table.SetCell(column, row, text);
        table.EndUpdate();
    }

    // Appends one holiday from begin to end. The "first day" and "last day" cases show that both
    // ends count as holiday.
    static void AddHoliday(RowTableModel& table, const QString& status, const QString& begin, const QString& end)
    {
        table.AddRows(1);
        const int row = table.RowCount() - 1;
        table.SetCell(HolidayColumn::ID, row, QString::number(row + 1));
        table.SetCell(HolidayColumn::Status, row, status);
        table.SetCell(HolidayColumn::HolidayName, row, QStringLiteral("假期"));
        table.SetCell(HolidayColumn::BeginDate, row, begin);
        table.SetCell(HolidayColumn::EndDate, row, end);
    }

    // The list of a plan kind.
    RowTableModel& TableOf(const QString& kind)
    {
        // Any kind other than Once, Day or Week, including an unknown one, maps to the month
        // table.
        return kind == Kind::Once ? once : kind == Kind::Day ? day : kind == Kind::Week ? week : month;
    }

    // Returns the plan names in queue row order, so a test checks both which plans fired and the
    // order they were queued in.
    QStringList QueuedNames()
    {
        QStringList names;
        for (int r = 0; r < queue.RowCount(); ++r) names << queue.GetCell(PlanColumn::PlanName, r);
        return names;
    }
};

TEST_F(TriggerTest, RecurringPlansFireOnTheirDayRuleAndSecondOutsideHolidaysAndLimits)
{
    struct Case {
        const char* what;
        // Holds a reference to a Kind constant, not a copy. Each initializer names a lasting
        // constant, so the reference stays valid for the whole loop.
        const QString& kind;
        const char* playDate;
        const char* status;
        const char* limitBegin;
        const char* limitEnd;
        const char* holidayStatus;  // "" for none
        const char* holidayBegin;
        const char* holidayEnd;
        const char* now;
        bool fires;
        // Three space-separated fields: status, date, and the weekday the date follows. For
        // example, enabled 2026-12-19 following Monday lets a Monday weekly plan fire on that
        // Saturday and stops a Saturday one.
        const char* makeUp = "";  // "status date weekday" of a make-up workday
    } cases[] = {
        {"weekly Monday on a make-up Saturday that follows Monday", Kind::Week, "周一", "已启用", "不限制", "不限制", "", "", "",
         "2026-12-19 08:00:00", true, "已启用 2026-12-19 周一"},
        {"weekly Saturday on a make-up Saturday that follows Monday", Kind::Week, "周六", "已启用", "不限制", "不限制", "", "", "",
         "2026-12-19 08:00:00", false, "已启用 2026-12-19 周一"},
        {"weekly Monday on a make-up Saturday that follows Friday", Kind::Week, "周一", "已启用", "不限制", "不限制", "", "", "",
         "2026-12-19 08:00:00", false, "已启用 2026-12-19 周五"},
        {"weekly Monday when the make-up day is disabled", Kind::Week, "周一", "已启用", "不限制", "不限制", "", "", "",
         "2026-12-19 08:00:00", false, "已禁用 2026-12-19 周一"},
        {"weekly Monday on a make-up day inside a holiday", Kind::Week, "周一", "已启用", "不限制", "不限制", "已启用", "2026-12-19",
         "2026-12-20", "2026-12-19 08:00:00", false, "已启用 2026-12-19 周一"},
        {"daily on a make-up day", Kind::Day, "每天", "已启用", "不限制", "不限制", "", "", "", "2026-12-19 08:00:00", true,
         "已启用 2026-12-19 周一"},
        {"monthly goes by the real date on a make-up day", Kind::Month, "每月 19 号", "已启用", "不限制", "不限制", "", "", "",
         "2026-12-19 08:00:00", true, "已启用 2026-12-19 周一"},
        {"daily on its second", Kind::Day, "每天", "已启用", "不限制", "不限制", "", "", "", "2026-12-14 08:00:00", true},
        {"daily a second late", Kind::Day, "每天", "已启用", "不限制", "不限制", "", "", "", "2026-12-14 08:00:01", false},
        {"daily a second early", Kind::Day, "每天", "已启用", "不限制", "不限制", "", "", "", "2026-12-14 07:59:59", false},
        {"daily disabled", Kind::Day, "每天", "已禁用", "不限制", "不限制", "", "", "", "2026-12-14 08:00:00", false},
        {"holiday first day", Kind::Day, "每天", "已启用", "不限制", "不限制", "已启用", "2026-12-14", "2026-12-20", "2026-12-14 08:00:00", false},
        {"holiday last day", Kind::Day, "每天", "已启用", "不限制", "不限制", "已启用", "2026-12-10", "2026-12-14", "2026-12-14 08:00:00", false},
        {"day after a holiday", Kind::Day, "每天", "已启用", "不限制", "不限制", "已启用", "2026-12-10", "2026-12-13", "2026-12-14 08:00:00", true},
        {"disabled holiday", Kind::Day, "每天", "已启用", "不限制", "不限制", "已禁用", "2026-12-10", "2026-12-20", "2026-12-14 08:00:00", true},
        {"last day before limit", Kind::Day, "每天", "已启用", "2026-12-01", "2026-12-10", "", "", "", "2026-11-30 08:00:00", true},
        {"limit first day", Kind::Day, "每天", "已启用", "2026-12-01", "2026-12-10", "", "", "", "2026-12-01 08:00:00", false},
        {"inside limit", Kind::Day, "每天", "已启用", "2026-12-01", "2026-12-10", "", "", "", "2026-12-05 08:00:00", false},
        {"limit last day", Kind::Day, "每天", "已启用", "2026-12-01", "2026-12-10", "", "", "", "2026-12-10 08:00:00", false},
        {"day after limit", Kind::Day, "每天", "已启用", "2026-12-01", "2026-12-10", "", "", "", "2026-12-11 08:00:00", true},
        {"weekly Monday", Kind::Week, "周一、三、日", "已启用", "不限制", "不限制", "", "", "", "2026-12-14 08:00:00", true},
        {"weekly Tuesday", Kind::Week, "周一、三、日", "已启用", "不限制", "不限制", "", "", "", "2026-12-15 08:00:00", false},
        {"weekly Wednesday", Kind::Week, "周一、三、日", "已启用", "不限制", "不限制", "", "", "", "2026-12-16 08:00:00", true},
        {"weekly Thursday", Kind::Week, "周四、五", "已启用", "不限制", "不限制", "", "", "", "2026-12-17 08:00:00", true},
        {"weekly Friday", Kind::Week, "周四、五", "已启用", "不限制", "不限制", "", "", "", "2026-12-18 08:00:00", true},
        {"weekly Thursday not chosen", Kind::Week, "周一、三、日", "已启用", "不限制", "不限制", "", "", "", "2026-12-17 08:00:00", false},
        {"weekly Friday not chosen", Kind::Week, "周一、三、日", "已启用", "不限制", "不限制", "", "", "", "2026-12-18 08:00:00", false},
        {"weekly Saturday", Kind::Week, "周一、三、日", "已启用", "不限制", "不限制", "", "", "", "2026-12-19 08:00:00", false},
        {"weekly Sunday", Kind::Week, "周一、三、日", "已启用", "不限制", "不限制", "", "", "", "2026-12-20 08:00:00", true},
        {"weekly inside limit", Kind::Week, "周一、三、日", "已启用", "2026-12-14", "2026-12-14", "", "", "", "2026-12-14 08:00:00", false},
        {"weekly on a holiday", Kind::Week, "周一", "已启用", "不限制", "不限制", "已启用", "2026-12-14", "2026-12-14", "2026-12-14 08:00:00", false},
        {"monthly day 31 in December", Kind::Month, "每月 31 号", "已启用", "不限制", "不限制", "", "", "", "2026-12-31 08:00:00", true},
        {"monthly day 31 on April 30", Kind::Month, "每月 31 号", "已启用", "不限制", "不限制", "", "", "", "2027-04-30 08:00:00", false},
        {"monthly day 1", Kind::Month, "每月 1 号", "已启用", "不限制", "不限制", "", "", "", "2027-04-01 08:00:00", true},
        {"monthly day 15 on the 14th", Kind::Month, "每月 15 号", "已启用", "不限制", "不限制", "", "", "", "2026-12-14 08:00:00", false},
        {"monthly day 14", Kind::Month, "每月 14 号", "已启用", "不限制", "不限制", "", "", "", "2026-12-14 08:00:00", true},
        {"monthly disabled", Kind::Month, "每月 14 号", "已禁用", "不限制", "不限制", "", "", "", "2026-12-14 08:00:00", false},
        {"monthly on a holiday", Kind::Month, "每月 14 号", "已启用", "不限制", "不限制", "已启用", "2026-12-01", "2026-12-31", "2026-12-14 08:00:00", false},
    };
    // Each case sets up one plan with its own holiday or make-up day, moves the clock to the
    // case's moment, and expects either one queued row or none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's plans, holiday and make-up day. The once table is left alone
        // because no case here writes to it.
        for (RowTableModel* t : {&day, &week, &month, &holidays, &workdays}) t->ClearRows();
        playing.Clear();
        // A non-empty makeUp is detected by its first character not being the terminator.
        if (*c.makeUp) {
            const QStringList m = QString::fromUtf8(c.makeUp).split(QLatin1Char(' '));
            AddWorkday(workdays, m[0], m[1], m[2]);
        }
        RowTableModel& table = TableOf(c.kind);
        const QString name = QString::fromUtf8(c.what);
        AddPlan(table, c.kind, QString::fromUtf8(c.status), name, QString::fromUtf8(c.playDate),
                QStringLiteral("08:00:00"), QString::fromUtf8(c.limitBegin), QString::fromUtf8(c.limitEnd));
        // The holiday goes into the holidays table, which the trigger sees through rules rather
        // than through the book.
        if (*c.holidayStatus)
            AddHoliday(holidays, QString::fromUtf8(c.holidayStatus), QLatin1String(c.holidayBegin), QLatin1String(c.holidayEnd));
        clock.Set(At(c.now));
        // A program started at that moment: its first check covers that second only.
        PlanTrigger fresh{clock, book, playing, rules};
        // This single tick runs in the case's second, so 08:00:01 and 07:59:59 both miss a plan
        // set for 08:00:00.
        fresh.Tick();
        // ASSERT stops the case before row 0 is read when nothing was queued.
        ASSERT_EQ(queue.RowCount(), c.fires ? 1 : 0);
        if (c.fires) {
            // A fired plan is queued as Waiting and keeps its kind and music URL. Because the
            // queue was emptied first, it is the one row, with serial 1.
            EXPECT_EQ(queue.GetCell(PlanColumn::Status, 0), Status::Waiting);
            EXPECT_EQ(queue.GetCell(PlanColumn::PlanType, 0), c.kind);
            EXPECT_EQ(queue.GetCell(PlanColumn::MusicUrl, 0), QStringLiteral("/m/") + name + QStringLiteral(".mp3"));
            EXPECT_EQ(queue.GetCell(PlanColumn::Serial, 0), QStringLiteral("1"));
        }
    }
}

// The once plans go into the store first, and ReloadPlanTable then fills the once table. That
// refill reaches the book through the RowsChanged connection. The holiday covers all of December,
// yet once plans still fire.
TEST_F(TriggerTest, OncePlansFireOnTheirDateEvenOnAHolidayAndAreHandedOnToBeStoredWaiting)
{
    InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("a"), QStringLiteral("08:00:00"), QStringLiteral("2026-12-14"));
    InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("b"), QStringLiteral("08:00:00"), QStringLiteral("2026-12-14"));
    InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("tomorrow"), QStringLiteral("08:00:00"), QStringLiteral("2026-12-15"));
    InsertPlan(db.store, Kind::Once, Status::Disabled, QStringLiteral("off"), QStringLiteral("08:00:00"), QStringLiteral("2026-12-14"));
    lists.ReloadPlanTable(once, Kind::Once);
    AddHoliday(holidays, Status::Enabled, QStringLiteral("2026-12-01"), QStringLiteral("2026-12-31"));

    clock.Set(At("2026-12-14 07:59:59"));
    // One second early, nothing is due.
    EXPECT_EQ(trigger.Tick(), 0);
    clock.Set(At("2026-12-14 08:00:00"));
    // Only a and b fire. The plan named tomorrow is dated the 15th, and the plan named off is
    // disabled.
    EXPECT_EQ(trigger.Tick(), 2);
    EXPECT_EQ(trigger.Tick(), 0);  // the next check of the same second
    EXPECT_EQ(QueuedNames(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // Handed on once each, for their status to be written off the timing path.
    QStringList queued;
    // Returns the once plans that fired, in queue order, and empties the trigger's list, so the
    // next call returns nothing.
    for (const PlanRow& plan : trigger.TakeQueuedOncePlans()) queued << plan.PlanName;
    EXPECT_EQ(queued, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(trigger.TakeQueuedOncePlans().empty());
}

TEST_F(TriggerTest, SameSecondPlansQueueByKindAndEachPlanOnlyOnce)
{
    AddPlan(month, Kind::Month, Status::Enabled, QStringLiteral("monthly"), QStringLiteral("每月 14 号"), QStringLiteral("08:00:00"));
    AddPlan(day, Kind::Day, Status::Enabled, QStringLiteral("daily"), QStringLiteral("每天"), QStringLiteral("08:00:00"));
    AddPlan(week, Kind::Week, Status::Enabled, QStringLiteral("weekly"), QStringLiteral("周一"), QStringLiteral("08:00:00"));
    // Both the month rule (day 14) and the week rule (Monday) match the fixture's starting moment.
    EXPECT_EQ(trigger.Tick(), 3);
    // The plans were added monthly, daily, weekly, but they are queued daily, weekly, monthly: the
    // order follows kind, not the order of insertion.
    EXPECT_EQ(QueuedNames(), QStringList({QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly")}));

    // Still in the queue: later checks of the second add nothing.
    clock.Advance(333);
    // Two advances of 333 keep the clock inside 08:00:00.
    EXPECT_EQ(trigger.Tick(), 0);

    // Gone from the queue within its second (its music failed at once): not queued again that second.
    playing.Clear();
    clock.Advance(333);
    EXPECT_EQ(trigger.Tick(), 0);
    // The next day it fires again.
    clock.Set(At("2026-12-15 08:00:00"));
    // Only the daily plan fires, because 2026-12-15 is a Tuesday and not the 14th.
    EXPECT_EQ(trigger.Tick(), 1);
    EXPECT_EQ(QueuedNames(), QStringList({QStringLiteral("daily")}));
}

TEST_F(TriggerTest, AnUnreadableDateSkipsItsRowIsReportedOnceAndTheRestFire)
{
    QSignalSpy reported(&trigger, &PlanTrigger::BadValue);
    QSignalSpy planReported(&book, &PlanBook::BadValue);
    // The limit begin uses slashes, a form the plan reader should reject.
    AddPlan(day, Kind::Day, Status::Enabled, QStringLiteral("broken"), QStringLiteral("每天"), QStringLiteral("08:00:00"),
            QStringLiteral("2026/12/01"), QStringLiteral("2026-12-10"));
    AddPlan(day, Kind::Day, Status::Enabled, QStringLiteral("fine"), QStringLiteral("每天"), QStringLiteral("08:00:00"));
    // The holiday's end cannot be read. Since "fine" still fires on the 14th, this row does not
    // act as a holiday from the 1st onward.
    AddHoliday(holidays, Status::Enabled, QStringLiteral("2026-12-01"), QStringLiteral("next week"));
    // Three ticks in the same second show that each bad value is reported only once, not on every
    // check.
    for (int i = 0; i < 3; ++i) trigger.Tick();
    EXPECT_EQ(QueuedNames(), QStringList({QStringLiteral("fine")}));
    // The two bad values go to different places. The bad holiday date is reported by the trigger.
    // The bad plan date is reported by the book, with both the value and the plan name in the
    // message.
    ASSERT_EQ(reported.count(), 1);
    EXPECT_TRUE(reported[0][0].toString().contains(QStringLiteral("next week")));
    ASSERT_EQ(planReported.count(), 1);
    EXPECT_TRUE(planReported[0][0].toString().contains(QStringLiteral("2026/12/01")));
    EXPECT_TRUE(planReported[0][0].toString().contains(QStringLiteral("broken")));
}

// A value the editor would never write is found when the plans are read,
// hours before its bell, told once, and only that plan stays silent.
TEST_F(TriggerTest, APlansUnreadableValuesAreToldWhenItsTableIsReadAndOnlyItIsSkipped)
{
    struct Case {
        const char* what;
        const QString& kind;
        const char* playDate;
        const char* begin;
        const char* limitBegin;
        // Each text is a piece the book's message should contain, naming the unreadable value or
        // the missing weekday.
        const char* told;  // a text the message holds; "" for none
    } cases[] = {
        {"begin time", Kind::Day, "每天", "8:00", "不限制", "开始时间“8:00”"},
        {"once date", Kind::Once, "2026/12/14", "08:00:00", "不限制", "播放日期“2026/12/14”"},
        {"no weekday", Kind::Week, "周", "08:00:00", "不限制", "没有选中任何星期"},
        {"month day", Kind::Month, "每月 32 号", "08:00:00", "不限制", "每月 32 号"},
        {"month word", Kind::Month, "15", "08:00:00", "不限制", "“15”"},
        {"limit date", Kind::Day, "每天", "08:00:00", "2026-13-01", "开始限制日期“2026-13-01”"},
        {"once ignores limits", Kind::Once, "2026-12-14", "08:00:00", "garbage", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (RowTableModel* t : {&once, &day, &week, &month}) t->ClearRows();
        playing.Clear();
        // The clock is set before the fresh trigger is built, so its first tick covers 07:00:00
        // only.
        clock.Set(At("2026-12-14 07:00:00"));
        PlanTrigger fresh{clock, book, playing, rules};
        // The spy is attached before the rows are added, so a report made as the table is loaded
        // is caught.
        QSignalSpy told(&book, &PlanBook::BadValue);
        RowTableModel& table = TableOf(c.kind);
        AddPlan(table, c.kind, Status::Enabled, QStringLiteral("odd"), QString::fromUtf8(c.playDate),
                QString::fromUtf8(c.begin), QString::fromUtf8(c.limitBegin), QStringLiteral("2026-12-31"));
        // This disabled twin carries the same bad values, but it must go unreported, because the
        // count is expected to be exactly one.
        AddPlan(table, c.kind, Status::Disabled, QStringLiteral("off"), QString::fromUtf8(c.playDate),
                QString::fromUtf8(c.begin), QString::fromUtf8(c.limitBegin), QStringLiteral("2026-12-31"));
        // A sound daily plan in the day table shows that the bad row silences only itself.
        AddPlan(day, Kind::Day, Status::Enabled, QStringLiteral("fine"), QStringLiteral("每天"), QStringLiteral("08:00:00"));
        fresh.Tick();  // an hour before the bells
        if (*c.told) {
            // The message names the plan as 计划“odd”, a literal that embeds the plan name.
            ASSERT_EQ(told.count(), 1) << "told at load, once, for the enabled plan only";
            EXPECT_TRUE(told[0][0].toString().contains(QStringLiteral("计划“odd”"))) << told[0][0].toString().toStdString();
            EXPECT_TRUE(told[0][0].toString().contains(QString::fromUtf8(c.told))) << told[0][0].toString().toStdString();
        } else {
            EXPECT_EQ(told.count(), 0);
        }
        clock.Set(At("2026-12-14 08:00:00"));
        fresh.Tick();
        // Only the once-limits case queues "odd", and it is queued ahead of "fine", as once plans
        // come before daily ones.
        const QStringList expected = *c.told ? QStringList{QStringLiteral("fine")}
                                             : QStringList{QStringLiteral("odd"), QStringLiteral("fine")};
        EXPECT_EQ(QueuedNames(), expected);
        // Read again after an edit elsewhere in the table: not told again.
        AddPlan(table, c.kind, Status::Disabled, QStringLiteral("more"), QStringLiteral("每天"), QStringLiteral("09:00:00"));
        fresh.Tick();
        EXPECT_LE(told.count(), 1);
    }
}

// TextBetween keeps the spaces between the first start marker and the end marker after it. It
// returns a null QString when no end marker follows the start marker.
TEST(TextBetween, TakesTheTextBetweenTheFirstMarkers)
{
    EXPECT_EQ(TextBetween(QStringLiteral("每月 15 号"), QStringLiteral("每月"), QStringLiteral("号")), QStringLiteral(" 15 "));
    EXPECT_EQ(TextBetween(QStringLiteral("每月 5 号"), QStringLiteral("每月"), QStringLiteral("号")).trimmed(), QStringLiteral("5"));
    EXPECT_EQ(TextBetween(QStringLiteral("每月 15"), QStringLiteral("每月"), QStringLiteral("号")), QString());
    EXPECT_EQ(TextBetween(QStringLiteral("号每月"), QStringLiteral("每月"), QStringLiteral("号")), QString());
}

TEST(SecondPhasedTimer, FiresJustAfterEachSecondBeginsAndAtItsThirds)
{
    ManualClock clock;
    // The offsets are milliseconds into each second at which the timer should fire.
    SecondPhasedTimer timer(clock, {2, 335, 668});
    // Each pair is a position in the second and the expected delay to the next offset after it,
    // wrapping past 1000. For example, from 668 the next fire is 2 ms into the following second:
    // 1000 − 668 + 2 = 334. From 2 the wait is 333, to 335, because a position that equals an
    // offset waits for the next one.
    const std::pair<int, int> cases[] = {{0, 2}, {1, 1}, {2, 333}, {334, 1}, {500, 168}, {668, 334}, {999, 3}};
    for (const auto& [ms, delay] : cases) EXPECT_EQ(timer.DelayFrom(ms), delay) << ms;
    // The period equals the 333 ms gap between adjacent offsets.
    EXPECT_EQ(timer.Period(), 333);
}

// The plan check meets the lead exactly: a phase where the lead ends before
// each second, so the sound opens the configured lead ahead, not up to a
// third of a second later.
TEST(SecondPhasedTimer, ThePlanCheckHasAPhaseWhereTheLeadEnds)
{
    // A lead of whole seconds adds no phase. Any other lead adds 1000 − lead mod 1000 + 2. For
    // 1500 that is 1000 − 500 + 2 = 502. For 333 it is 669, and for 999 it is 3. The +2 matches
    // the first offset just after each second begins.
    const std::pair<qint64, std::vector<int>> cases[] = {
        {0, {2, 335, 668}},          {1000, {2, 335, 668}},      {1500, {2, 335, 668, 502}},
        {333, {2, 335, 668, 669}},   {2300, {2, 335, 668, 702}}, {999, {2, 335, 668, 3}},
    };
    for (const auto& [lead, phases] : cases) EXPECT_EQ(Engine::PlanCheckPhases(lead), phases) << lead;
    ManualClock clock;
    SecondPhasedTimer timer(clock, {2, 335, 668});
    timer.SetOffsets(Engine::PlanCheckPhases(1500));
    // From 400 ms the next phase is 502, a delay of 102. At 502 ms, 1.5 s ahead lands 2 ms into
    // the second after the next one.
    EXPECT_EQ(timer.DelayFrom(400), 102);  // 1.5 s before the next second but one
}

// The heartbeat's second: never past a bell that is still to start or to be
// logged, never past now, though the check runs ahead by the lead.
TEST(Heartbeat, TheHandledSecondStaysBehindEveryBellNotYetDone)
{
    // Now is 08:00:05.700. The cases show the handled second is the earliest of now's whole
    // second, the checked second, and one second before any waiting or unwritten bell.
    const QDateTime now = At("2026-12-14 08:00:05").addMSecs(700);
    struct Case {
        const char* what;
        const char* checked;
        const char* waiting;    // "" none
        const char* unwritten;  // "" none
        const char* handled;
    } cases[] = {
        {"nothing pending: the whole second of now", "2026-12-14 08:00:07", "", "", "2026-12-14 08:00:05"},
        {"a check behind now", "2026-12-14 08:00:03", "", "", "2026-12-14 08:00:03"},
        {"a plan queued ahead, waiting", "2026-12-14 08:00:07", "2026-12-14 08:00:06", "", "2026-12-14 08:00:05"},
        {"a plan waiting for its output", "2026-12-14 08:00:07", "2026-12-14 08:00:02", "", "2026-12-14 08:00:01"},
        {"a run not yet logged", "2026-12-14 08:00:07", "", "2026-12-14 07:59:58", "2026-12-14 07:59:57"},
        {"both: the earlier", "2026-12-14 08:00:07", "2026-12-14 08:00:02", "2026-12-14 08:00:04", "2026-12-14 08:00:01"},
    };
    for (const Case& c : cases) {
        // An empty text stands for nothing pending and becomes nullopt.
        const auto optional = [](const char* text) { return *text ? std::optional<QDateTime>(At(text)) : std::nullopt; };
        // For example, a bell waiting at 08:00:02 caps the result at 08:00:01, below both now's
        // second 08:00:05 and the check at 08:00:07.
        EXPECT_EQ(Heartbeat::HandledUpTo(now, At(c.checked), optional(c.waiting), optional(c.unwritten)), At(c.handled)) << c.what;
    }
}

}  // namespace
