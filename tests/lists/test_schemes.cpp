// Timetables (作息方案): a middle school's year of summer and winter
// timetables, an exam day, a rainy Monday, a 单双周 lunch rotation, a
// holiday and a make-up day, entered through the engine's list commands
// and read back as the week view (and so the scheduler) decides them.
#include "CalendarRules.h"
#include "ColumnLayouts.h"
#include "ListCommands.h"
#include "ManualClock.h"
#include "PlanBook.h"
#include "PlanLists.h"
#include "PlanCsv.h"
#include "RowTableModel.h"
#include "SchemeLists.h"
#include "TestDatabase.h"
#include "WeekRotation.h"
#include "WeekSchedule.h"
#include "Words.h"

#include <gtest/gtest.h>

namespace {

// Builds a school year through ListCommands. It makes four timetables, with winter from 2026-10-01
// to 2027-04-30 and summer from 2027-05-01 to 2027-09-30. It also sets a rotation anchor and adds
// six plans, the 劳动节 holiday from 2027-05-01 to 05-05, and 2027-04-25 as a make-up day taught as
// Monday.
class SchemeYearTest : public ::testing::Test {
protected:
    TestDatabase db;
    RowTableModel once{true}, day{true}, week{true}, month{true}, holidays{true}, workdays{true};
    PlanBook book;
    ManualClock clock;
    ChangeRecorder changes{db.store, clock};
    // lists, rules and edits take members declared above them, which are built first.
    PlanLists lists{db.store, holidays, &workdays, &book, &changes};
    CalendarRules rules{holidays, workdays};
    // The callback given to ListCommands ignores its two strings and reloads everything, so the
    // tables, book and rules the assertions read follow each edit.
    ListCommands edits{db.store, lists, nullptr, [this](const QString&, const QString&) { ReloadAll(); }};

    // Fills all four plan tables in one read, then holidays and make-up days, then hands rules the
    // timetables loaded from the store.
    void ReloadAll()
    {
        lists.ReloadPlanTables({{Kind::Once, &once}, {Kind::Day, &day}, {Kind::Week, &week}, {Kind::Month, &month}});
        lists.ReloadHolidayTable();
        lists.ReloadWorkdayTable();
        rules.SetSchemes(SchemeLists::Load(db.store));
    }

    EditResult Do(SchemeEdit edit) { return edits.EditScheme(edit, ChangeActor::Window()); }
    EditResult Scheme(SchemeEdit::Op op, const QString& scheme, const QString& name = QString(), const QDate& begin = {},
                      const QDate& end = {})
    {
        SchemeEdit e;
        e.op = op;
        e.scheme = scheme;
        e.name = name;
        e.begin = begin;
        e.end = end;
        return Do(e);
    }

    // Adds a plan with a 30-second window, a fixed music path and no limit dates; the play date
    // defaults to Kind::Day, the every-day value.
    EditResult AddPlan(const QString& kind, const QString& name, const QString& time, const QString& scheme,
                       const QString& rotation = QString(), const QString& playDate = Kind::Day)
    {
        PlanValues v;
        v.planName = name;
        v.playDate = playDate;
        v.beginTime = time;
        // The begin's first six characters plus 30: 06:30:00 gives 06:30: and so 06:30:30.
        v.endTime = time.left(6) + QStringLiteral("30");
        v.musicUrl = QStringLiteral("/m/bell.mp3");
        v.limitBeginDate = kNoLimit;
        v.limitEndDate = kNoLimit;
        v.scheme = scheme;
        v.rotation = rotation;
        return edits.SavePlan(kind, QString(), v, ChangeActor::Window());
    }

    void SetUp() override
    {
        for (RowTableModel* t : {&once, &day, &week, &month}) DefinePlanColumns(*t);
        DefineHolidayColumns(holidays);
        DefineWorkdayColumns(workdays);
        using Op = SchemeEdit::Op;
        // 夏季作息 is made first; the October case shows it serving as the default.
        for (const char* name : {"夏季作息", "冬季作息", "考试日作息", "雨天作息"})
            ASSERT_TRUE(Scheme(Op::Add, QString(), QString::fromUtf8(name)).done) << name;
        ASSERT_TRUE(Scheme(Op::AddRange, QStringLiteral("冬季作息"), {}, QDate(2026, 10, 1), QDate(2027, 4, 30)).done);
        ASSERT_TRUE(Scheme(Op::AddRange, QStringLiteral("夏季作息"), {}, QDate(2027, 5, 1), QDate(2027, 9, 30)).done);
        // The spring term begins on Monday 2027-02-22: week 1.
        ASSERT_TRUE(Scheme(Op::SetAnchor, {}, {}, QDate(2027, 2, 24)).done);
        // The two 起床 plans share a name in different timetables; each rings only where its
        // timetable is in force.
        ASSERT_TRUE(AddPlan(Kind::Day, QStringLiteral("起床"), QStringLiteral("06:30:00"), QStringLiteral("夏季作息")).done);
        // The same name in another timetable is another plan.
        ASSERT_TRUE(AddPlan(Kind::Day, QStringLiteral("起床"), QStringLiteral("07:00:00"), QStringLiteral("冬季作息")).done);
        ASSERT_TRUE(AddPlan(Kind::Day, QStringLiteral("开考"), QStringLiteral("08:30:00"), QStringLiteral("考试日作息")).done);
        // A Monday plan with no timetable and no rotation, so it rings on any Monday nothing
        // silences.
        ASSERT_TRUE(AddPlan(Kind::Week, QStringLiteral("升旗"), QStringLiteral("07:40:00"), QString(), QString(), QStringLiteral("周一")).done);
        // Two plans with no timetable in alternate weeks: 午休甲 in odd weeks, 午休乙 in even.
        ASSERT_TRUE(AddPlan(Kind::Day, QStringLiteral("午休甲"), QStringLiteral("12:00:00"), QString(), QStringLiteral("单周")).done);
        ASSERT_TRUE(AddPlan(Kind::Day, QStringLiteral("午休乙"), QStringLiteral("12:30:00"), QString(), QStringLiteral("双周")).done);
        ASSERT_TRUE(edits.SaveHoliday({}, {QStringLiteral("劳动节"), QStringLiteral("2027-05-01"), QStringLiteral("2027-05-05")},
                                      ChangeActor::Window()).done);
        // 2027-04-25, a Sunday, is worked as a Monday.
        ASSERT_TRUE(edits.SaveWorkday({}, {QStringLiteral("清明调休"), QStringLiteral("2027-04-25"), QStringLiteral("周一")},
                                      ChangeActor::Window()).done);
    }

    // One day as the week view gives it: "HH:mm name ▶|× reason".
    QStringList Day(const QDate& date)
    {
        QStringList shown;
        for (const ScheduleEntry& e : BuildWeekSchedule(rules, book, date, 1))
            shown << QStringLiteral("%1 %2 %3%4")
                         .arg(e.time.left(5), e.name, e.plays ? QStringLiteral("▶") : QStringLiteral("×"),
                              e.reason.isEmpty() ? QString() : QLatin1Char(' ') + e.reason);
        return shown;
    }
};

TEST_F(SchemeYearTest, EachDateRingsItsTimetableItsRotationWeekAndTheHolidaysAsATable)
{
    using Op = SchemeEdit::Op;
    // A rainy Monday, and an exam switched onto a holiday (the holiday wins).
    ASSERT_TRUE(Scheme(Op::SwitchDay, QStringLiteral("雨天作息"), {}, QDate(2027, 3, 15)).done);
    // 2027-05-03 lies inside the holiday, and the holiday is expected to win.
    ASSERT_TRUE(Scheme(Op::SwitchDay, QStringLiteral("考试日作息"), {}, QDate(2027, 5, 3)).done);
    ASSERT_TRUE(Scheme(Op::SwitchDay, QStringLiteral("考试日作息"), {}, QDate(2027, 6, 8)).done);
    // From the anchor's Monday, 2027-03-01 is week 2, so 午休乙 plays. 2027-04-25 lies in the week of
    // Monday 04-19, week 9, so 午休甲 plays. The rainy switch silences winter's plan while plans of
    // no timetable still ring. 2027-10-08 is in no range and falls to the summer default.
    struct Case {
        QDate date;
        const char* what;
        QStringList bells;
    } cases[] = {
        {QDate(2027, 3, 1), "winter, week 2 (双周)",
         {QStringLiteral("07:00 起床 ▶"), QStringLiteral("07:40 升旗 ▶"), QStringLiteral("12:00 午休甲 × 不在本周轮换"),
          QStringLiteral("12:30 午休乙 ▶")}},
        {QDate(2027, 3, 9), "winter, week 3 (单周), a Tuesday",
         {QStringLiteral("07:00 起床 ▶"), QStringLiteral("12:00 午休甲 ▶"), QStringLiteral("12:30 午休乙 × 不在本周轮换")}},
        {QDate(2027, 3, 15), "the rainy Monday: winter's bells silent, those of every timetable ring",
         {QStringLiteral("07:00 起床 × 当日为雨天作息"), QStringLiteral("07:40 升旗 ▶"), QStringLiteral("12:00 午休甲 × 不在本周轮换"),
          QStringLiteral("12:30 午休乙 ▶")}},
        {QDate(2027, 3, 16), "the switch is over at midnight",
         {QStringLiteral("07:00 起床 ▶"), QStringLiteral("12:00 午休甲 × 不在本周轮换"), QStringLiteral("12:30 午休乙 ▶")}},
        {QDate(2027, 4, 30), "the last day of winter, week 10",
         {QStringLiteral("07:00 起床 ▶"), QStringLiteral("12:00 午休甲 × 不在本周轮换"), QStringLiteral("12:30 午休乙 ▶")}},
        {QDate(2027, 4, 25), "a make-up Sunday as Monday, in week 9 where it lies",
         {QStringLiteral("07:00 起床 ▶"), QStringLiteral("07:40 升旗 ▶ 调休：按周一上课"), QStringLiteral("12:00 午休甲 ▶"),
          QStringLiteral("12:30 午休乙 × 不在本周轮换")}},
        {QDate(2027, 5, 3), "an exam switched onto the holiday: the holiday wins",
         {QStringLiteral("06:30 起床 × 节假日：劳动节"), QStringLiteral("07:40 升旗 × 节假日：劳动节"),
          QStringLiteral("08:30 开考 × 节假日：劳动节"), QStringLiteral("12:00 午休甲 × 节假日：劳动节"),
          QStringLiteral("12:30 午休乙 × 节假日：劳动节")}},
        {QDate(2027, 5, 6), "the first school day of summer, week 11",
         {QStringLiteral("06:30 起床 ▶"), QStringLiteral("12:00 午休甲 ▶"), QStringLiteral("12:30 午休乙 × 不在本周轮换")}},
        {QDate(2027, 6, 8), "an exam Tuesday",
         {QStringLiteral("06:30 起床 × 当日为考试日作息"), QStringLiteral("08:30 开考 ▶"), QStringLiteral("12:00 午休甲 × 不在本周轮换"),
          QStringLiteral("12:30 午休乙 ▶")}},
        {QDate(2027, 10, 8), "no range: the default (the first timetable made), week 33",
         {QStringLiteral("06:30 起床 ▶"), QStringLiteral("12:00 午休甲 ▶"), QStringLiteral("12:30 午休乙 × 不在本周轮换")}},
    };
    for (const Case& c : cases) EXPECT_EQ(Day(c.date), c.bells) << c.what;

    // The make-up Sunday is given week 10's rotation; then back to its own.
    SchemeEdit makeUp;
    makeUp.op = Op::SetMakeUpWeek;
    // The fixture added one make-up day, so it is the first row of the workday table.
    makeUp.id = workdays.GetCell(WorkdayColumn::ID, 0).toLongLong();
    makeUp.week = 10;
    ASSERT_TRUE(Do(makeUp).done);
    // Week 10 is even, so the rotation swaps; mid(2) skips 起床 and 升旗.
    EXPECT_EQ(Day(QDate(2027, 4, 25)).mid(2), QStringList({QStringLiteral("12:00 午休甲 × 不在本周轮换"), QStringLiteral("12:30 午休乙 ▶")}));
    EXPECT_EQ(rules.TermWeekOf(QDate(2027, 4, 25)), 10);
    // Week 0 clears the override and the calendar week, 9, returns.
    makeUp.week = 0;
    ASSERT_TRUE(Do(makeUp).done);
    EXPECT_EQ(rules.TermWeekOf(QDate(2027, 4, 25)), 9);

    // After the exams the school starts counting again from 2027-03-01.
    ASSERT_TRUE(Scheme(Op::SetAnchor, {}, {}, QDate(2027, 3, 1)).done);
    EXPECT_EQ(Day(QDate(2027, 3, 9)).mid(1), QStringList({QStringLiteral("12:00 午休甲 × 不在本周轮换"), QStringLiteral("12:30 午休乙 ▶")}));
    EXPECT_EQ(rules.TermWeekOf(QDate(2027, 3, 9)), 2);
    EXPECT_EQ(rules.TermWeekOf(QDate(2027, 2, 26)), 0);  // the week before week 1

    // Cleared switch: back to the calendar.
    ASSERT_TRUE(Scheme(Op::ClearDay, {}, {}, QDate(2027, 3, 15)).done);
    EXPECT_EQ(Day(QDate(2027, 3, 15)).front(), QStringLiteral("07:00 起床 ▶"));
    // A second clear finds no switch and is refused.
    EXPECT_FALSE(Scheme(Op::ClearDay, {}, {}, QDate(2027, 3, 15)).done);
}

TEST_F(SchemeYearTest, ATimetableDeletedWhileItsPlanWaitsLeavesThePlanSilentAndSaysWhy)
{
    // Winter's one plan is its 07:00 起床, which stays but names a timetable that is gone.
    const EditResult deleted = Scheme(SchemeEdit::Op::Delete, QStringLiteral("冬季作息"));
    ASSERT_TRUE(deleted.done);
    EXPECT_EQ(deleted.text, QStringLiteral("已删除作息方案“冬季作息”；它的 1 个计划仍保留，但不再播放，可改为其他作息方案"));
    // Its range went with it: winter dates fall to the default.
    EXPECT_EQ(Day(QDate(2027, 3, 2)), QStringList({QStringLiteral("06:30 起床 ▶"), QStringLiteral("07:00 起床 × 作息方案“冬季作息”不存在"),
                                                    QStringLiteral("12:00 午休甲 × 不在本周轮换"), QStringLiteral("12:30 午休乙 ▶")}));
    // Renaming follows the plans: made again under the old name, it is theirs again.
    ASSERT_TRUE(Scheme(SchemeEdit::Op::Add, {}, QStringLiteral("冬季作息")).done);
    ASSERT_TRUE(Scheme(SchemeEdit::Op::Rename, QStringLiteral("冬季作息"), QStringLiteral("冬令作息")).done);
    // Day records run by begin time, so index 1 is the 07:00 起床.
    EXPECT_EQ(book.Records(PlanKind::Day)[1].scheme, QStringLiteral("冬令作息"));
    // With no default and no range, a timetable's plans are silent.
    ASSERT_TRUE(Scheme(SchemeEdit::Op::SetDefault, QString()).done);
    EXPECT_EQ(Day(QDate(2027, 3, 2)).front(), QStringLiteral("12:00 午休甲 × 不在本周轮换"));
}

TEST_F(SchemeYearTest, WrongTimetableEditsAreRefusedWithTheirReasonAndWriteNothingAsATable)
{
    using Op = SchemeEdit::Op;
    // Timetable names with their default flag, the range count and the change-record count,
    // compared after all refusals.
    const QString before = TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "select group_concat(SchemeName || IsDefault, ',') from tb_Scheme; select count(*) from tb_SchemeRange; select count(*) from tb_Change;"));
    // minutes stays at its default, zero, which is refused.
    SchemeEdit shiftZero;
    shiftZero.op = Op::Shift;
    shiftZero.scheme = QStringLiteral("夏季作息");
    SchemeEdit shiftLate = shiftZero;
    shiftLate.minutes = 18 * 60;  // 06:30 + 18 h: past midnight
    SchemeEdit noWorkday;
    noWorkday.op = Op::SetMakeUpWeek;
    noWorkday.id = 999;
    noWorkday.week = 3;
    struct Case {
        SchemeEdit edit;
        QString why;
    } cases[] = {
        {[] { SchemeEdit e; e.op = Op::Add; e.name = QStringLiteral("  "); return e; }(), QStringLiteral("请填写作息方案名称")},
        {[] { SchemeEdit e; e.op = Op::Add; e.name = QStringLiteral("夏季作息"); return e; }(), QStringLiteral("作息方案名称已存在：夏季作息")},
        {[] { SchemeEdit e; e.op = Op::Add; e.name = QString(41, QChar(0x4E00)); return e; }(), QStringLiteral("作息方案名称不能超过 40 个字")},
        {[] { SchemeEdit e; e.op = Op::Rename; e.scheme = QStringLiteral("秋季作息"); e.name = QStringLiteral("x"); return e; }(),
         QStringLiteral("作息方案“秋季作息”不存在")},
        {[] { SchemeEdit e; e.op = Op::Rename; e.scheme = QStringLiteral("夏季作息"); e.name = QStringLiteral("冬季作息"); return e; }(),
         QStringLiteral("作息方案名称已存在：冬季作息")},
        {[] { SchemeEdit e; e.op = Op::AddRange; e.scheme = QStringLiteral("夏季作息"); e.begin = QDate(2027, 9, 1); e.end = QDate(2027, 5, 1); return e; }(),
         QStringLiteral("必须【开始日期】<=【结束日期】")},
        {[] { SchemeEdit e; e.op = Op::SwitchDay; e.scheme = QStringLiteral("秋季作息"); e.begin = QDate(2027, 3, 1); return e; }(),
         QStringLiteral("作息方案“秋季作息”不存在")},
        {[] { SchemeEdit e; e.op = Op::DeleteRange; e.id = 999; return e; }(), QStringLiteral("此日期范围已不存在（ID 999）")},
        {shiftZero, QStringLiteral("平移分钟数应为 -720 到 720，且不为 0")},
        {shiftLate, QStringLiteral("平移分钟数应为 -720 到 720，且不为 0")},
        {noWorkday, QStringLiteral("此调休上班日已不存在（ID 999）")},
    };
    // Each refusal comes back with done false and its reason as text.
    for (const Case& c : cases) {
        const EditResult result = Do(c.edit);
        EXPECT_FALSE(result.done) << c.why.toStdString();
        EXPECT_EQ(result.text, c.why);
    }
    // A shift that would carry a bell past midnight moves none.
    shiftLate.minutes = -400;
    const EditResult late = Do(shiftLate);
    EXPECT_FALSE(late.done);
    EXPECT_EQ(late.text, QStringLiteral("起床 平移后将超出当天（00:00:00 至 23:59:59），一个也未平移"));
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "select group_concat(SchemeName || IsDefault, ',') from tb_Scheme; select count(*) from tb_SchemeRange; select count(*) from tb_Change;")),
              before);

    // Plans that name a timetable that is not there, or rotate with no first week.
    EXPECT_EQ(AddPlan(Kind::Day, QStringLiteral("秋"), QStringLiteral("09:00:00"), QStringLiteral("秋季作息")).text,
              QStringLiteral("提示: 作息方案“秋季作息”不存在！"));
    // A 3-week cycle has no week 4.
    EXPECT_EQ(AddPlan(Kind::Day, QStringLiteral("隔周"), QStringLiteral("09:00:00"), QString(), QStringLiteral("3周第4周")).text,
              QStringLiteral("提示: 轮换“3周第4周”无法识别（应为“单周”“双周”或“4周第2周”）！"));
    EXPECT_EQ(AddPlan(Kind::Once, QStringLiteral("一次"), QStringLiteral("09:00:00"), QStringLiteral("夏季作息"), QString(),
                      QStringLiteral("2027-03-01")).text,
              QStringLiteral("提示: 一次计划不属于作息方案，也不轮换！"));
    // An invalid date clears the anchor; rotating plans can then not be added, and those stored
    // show as silent with the reason.
    ASSERT_TRUE(Scheme(Op::SetAnchor, {}, {}, QDate()).done);
    EXPECT_EQ(AddPlan(Kind::Day, QStringLiteral("隔周"), QStringLiteral("09:00:00"), QString(), QStringLiteral("单周")).text,
              QStringLiteral("提示: 请先设置轮换起始日期（第 1 周的任一日期）！"));
    // And a rotating plan whose first week went away says so.
    EXPECT_EQ(Day(QDate(2027, 3, 9)).mid(1), QStringList({QStringLiteral("12:00 午休甲 × 未设置轮换起始日期"),
                                                          QStringLiteral("12:30 午休乙 × 未设置轮换起始日期")}));
}

TEST_F(SchemeYearTest, ACopyTakesThePlansAndAShiftMovesThemAfterAPreview)
{
    using Op = SchemeEdit::Op;
    // A second winter plan, so the copy carries two.
    ASSERT_TRUE(AddPlan(Kind::Day, QStringLiteral("午饭"), QStringLiteral("11:50:00"), QStringLiteral("冬季作息")).done);
    const EditResult copied = Scheme(Op::Copy, QStringLiteral("冬季作息"), QStringLiteral("冬季作息（新）"));
    ASSERT_TRUE(copied.done) << copied.failure.toStdString();
    EXPECT_EQ(copied.text, QStringLiteral("已复制为作息方案“冬季作息（新）”，含 2 个计划"));
    SchemeEdit shift;
    shift.op = Op::Shift;
    shift.scheme = QStringLiteral("冬季作息（新）");
    shift.minutes = 30;
    // A preview: done is false, text counts the plans and problems shows each move,
    // 07:00:00-07:00:30 becoming 07:30:00-07:30:30 for 30 minutes.
    shift.apply = false;
    const EditResult preview = Do(shift);
    EXPECT_FALSE(preview.done);
    EXPECT_EQ(preview.text, QStringLiteral("作息方案“冬季作息（新）”的 2 个计划将推后 30 分钟"));
    EXPECT_EQ(preview.problems, QStringList({QStringLiteral("起床【每天定时播放】07:00:00-07:00:30 → 07:30:00-07:30:30"),
                                             QStringLiteral("午饭【每天定时播放】11:50:00-11:50:30 → 12:20:00-12:20:30")}));
    // Only the afternoon plan is moved; the original timetable keeps its times.
    shift.apply = true;
    // Finds the copy's 午饭 by timetable and name, or an empty ID if it is missing.
    shift.planIds = {[&] {
        for (const PlanRecord& plan : book.Records(PlanKind::Day))
            if (plan.scheme == shift.scheme && plan.row.PlanName == QStringLiteral("午饭")) return plan.row.ID;
        return QString();
    }()};
    // Only the listed plan moves: the copy's 午饭 goes from 11:50:00 to 12:20:00 while its 起床 and
    // the whole original stay.
    ASSERT_TRUE(Do(shift).done);
    QStringList times;
    for (const PlanRecord& plan : book.Records(PlanKind::Day))
        if (plan.scheme.startsWith(QStringLiteral("冬季作息"))) times << plan.scheme + QLatin1Char(' ') + plan.row.PlanName + QLatin1Char(' ') + plan.row.BeginTime;
    // Sorted, since the book orders records by time, not by timetable.
    times.sort();
    EXPECT_EQ(times, QStringList({QStringLiteral("冬季作息 午饭 11:50:00"), QStringLiteral("冬季作息 起床 07:00:00"),
                                  QStringLiteral("冬季作息（新） 午饭 12:20:00"), QStringLiteral("冬季作息（新） 起床 07:00:00")}));
    // The record of changes tells each step.
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
                  "select What || '|' || ValueBefore || '|' || ValueAfter from tb_Change where What like '%作息方案%' order by ID desc limit 2;")).trimmed(),
              QStringLiteral("平移作息方案的计划|冬季作息（新）：1 个计划|推后 30 分钟\n复制作息方案|冬季作息|冬季作息（新）（2 个计划）"));
}

TEST_F(SchemeYearTest, TheExportedPlansCarryTheirTimetableAndRotationAndImportBack)
{
    const QByteArray csv = PlanCsv::Write(lists.AllPlans());
    const QString text = QString::fromUtf8(csv);
    EXPECT_TRUE(text.contains(QStringLiteral("作息方案,轮换,轮换起始日期"))) << text.toStdString();
    // A winter plan: its timetable, then empty rotation and anchor cells.
    EXPECT_TRUE(text.contains(QStringLiteral(",冬季作息,,"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(",,单周,"))) << text.toStdString();
    // Into a second file that has the same timetables.
    TestDatabase other;
    RowTableModel h{true}, w{true};
    PlanBook otherBook;
    PlanLists otherLists{other.store, h, &w, &otherBook};
    ListCommands otherEdits{other.store, otherLists, nullptr, {}};
    for (const char* name : {"夏季作息", "冬季作息", "考试日作息"}) {
        SchemeEdit e;
        e.name = QString::fromUtf8(name);
        ASSERT_TRUE(otherEdits.EditScheme(e, ChangeActor::Window()).done);
    }
    std::vector<PlanRow> rows;
    for (const PlanCsv::Row& row : PlanCsv::Read(csv).rows) rows.push_back(row.plan);
    // 午休 rotates, and this file has no first week yet: all or none.
    EditResult refused = otherEdits.ImportPlans(rows, ChangeActor::Window());
    EXPECT_FALSE(refused.done);
    EXPECT_TRUE(refused.problems.contains(QStringLiteral("请先设置轮换起始日期（第 1 周的任一日期）"))) << refused.problems.join(QLatin1Char('\n')).toStdString();
    SchemeEdit anchor;
    anchor.op = SchemeEdit::Op::SetAnchor;
    anchor.begin = QDate(2027, 2, 22);
    ASSERT_TRUE(otherEdits.EditScheme(anchor, ChangeActor::Window()).done);
    const EditResult imported = otherEdits.ImportPlans(rows, ChangeActor::Window());
    ASSERT_TRUE(imported.done) << imported.problems.join(QLatin1Char('\n')).toStdString();
    QStringList got;
    // Plans come back in the order the fixture added them in the first file, each with its
    // timetable and rotation.
    for (const PlanRow& plan : otherLists.AllPlans()) got << plan.PlanName + QLatin1Char('/') + plan.Scheme + QLatin1Char('/') + plan.Rotation;
    EXPECT_EQ(got, QStringList({QStringLiteral("起床/夏季作息/"), QStringLiteral("起床/冬季作息/"), QStringLiteral("开考/考试日作息/"),
                                QStringLiteral("升旗//"), QStringLiteral("午休甲//单周"), QStringLiteral("午休乙//双周")}));
}

TEST(WeekRotation, WeeksCountFromTheAnchorsMondayAndCyclesWrapBothWays)
{
    const QDate anchor(2027, 2, 24);  // a Wednesday: its week began on the 22nd
    // 2027-02-21, the Sunday before the anchor's week, is week 0 and 2027-02-14 week -1. The
    // 4-week cycle wraps both ways: week 5 is 1, week 0 is 4, week -1 is 3 and week 46 is 2.
    struct Case {
        QDate date;
        int week;
        int inFour;
    } cases[] = {
        {QDate(2027, 2, 22), 1, 1}, {QDate(2027, 2, 28), 1, 1}, {QDate(2027, 3, 1), 2, 2},  {QDate(2027, 3, 22), 5, 1},
        {QDate(2027, 2, 21), 0, 4}, {QDate(2027, 2, 14), -1, 3}, {QDate(2028, 1, 3), 46, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeekRotation::WeekOf(anchor, c.date), c.week) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(WeekRotation::PlaceInCycle(c.week, 4), c.inFour) << c.week;
    }
    // cycle and week carry over between cases: the empty text follows one that set 3 and 3, so
    // Parse must write 0 and 0, not leave them.
    int cycle = 0, week = 0;
    // 单周 and 双周 are a 2-week cycle and spaces are allowed. Empty text and 每周 mean no rotation,
    // while a 1- or 9-week cycle and 隔周 are refused.
    for (const auto& [text, wantCycle, wantWeek, ok] : std::vector<std::tuple<QString, int, int, bool>>{
             {QStringLiteral("单周"), 2, 1, true}, {QStringLiteral("双周"), 2, 2, true}, {QStringLiteral("4周第2周"), 4, 2, true},
             {QStringLiteral(" 3 周 第 3 周 "), 3, 3, true}, {QString(), 0, 0, true}, {QStringLiteral("每周"), 0, 0, true},
             {QStringLiteral("1周第1周"), 0, 0, false}, {QStringLiteral("9周第1周"), 0, 0, false}, {QStringLiteral("隔周"), 0, 0, false}}) {
        EXPECT_EQ(WeekRotation::Parse(text, &cycle, &week), ok) << text.toStdString();
        if (ok) {
            EXPECT_EQ(cycle, wantCycle) << text.toStdString();
            EXPECT_EQ(week, wantWeek) << text.toStdString();
        }
    }
    // Text gives back the form Parse reads for a cycle and week.
    EXPECT_EQ(WeekRotation::Text(4, 2), QStringLiteral("4周第2周"));
}

}  // namespace
