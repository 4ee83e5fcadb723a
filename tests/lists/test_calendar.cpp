// The school calendar: holidays and make-up workdays imported from an
// iCalendar file, the week's schedule and the next bell from the scheduler's
// own rules, and the run log's CSV export.
#include "CalendarImport.h"
#include "CalendarRules.h"
#include "ColumnLayouts.h"
#include "Fixtures.h"
#include "ManualClock.h"
#include "PlanLists.h"
#include "PlanRow.h"
#include "RunLog.h"
#include "TestDatabase.h"
#include "PlanBook.h"
#include "WeekSchedule.h"
#include "Words.h"
#include "RowTableModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The published 2026 holiday calendar, a path under the test-data folder that the build defines;
// the first test expects seven holidays and six make-up days from it.
const QString kChineseDays2026 = QStringLiteral(JIYIN_TEST_DATA "/chinese-days/2026.ics");

// The rows of a select, fields joined by "|", rows by new lines: read back
// through the stock shell, as a person would.
QString Rows(TestDatabase& db, const QString& sql)
{
    // Reads through the shell on the data file rather than through db.store; the semicolon ends
    // the single statement for the shell, and trimmed() drops the final newline so a one-row
    // answer compares equal to its bare text.
    return TestDatabase::SqlcipherShell(db.DataFile(), sql + QLatin1Char(';')).trimmed();
}

TEST(CalendarImport, ThePublishedYearGivesItsHolidaysAndMakeUpDaysAndASecondImportAddsNothing)
{
    TestDatabase db;
    // The second argument is the day taken as today: a yearly rule without an end is followed up
    // to two years after it, as the official-style test below shows.
    auto read = ReadCalendarFile(kChineseDays2026, QDate(2026, 3, 1));
    // ReadCalendarFile answers either the list of entries or an error text; on failure the text is
    // printed so the cause shows in the test output.
    ASSERT_TRUE(std::holds_alternative<std::vector<CalendarEntry>>(read)) << std::get<QString>(read).toStdString();
    // Planning marks each entry as to add or to skip against what the store holds;
    // ApplyCalendarImport then writes the ones marked to add.
    CalendarImportPlan plan = PlanCalendarImport(db.store, std::get<std::vector<CalendarEntry>>(read));
    // 13 is the 7 holiday rows plus the 6 make-up day rows counted at the end of this test.
    EXPECT_EQ(plan.ToAdd(), 13);
    EXPECT_EQ(plan.ToSkip(), 0);
    ApplyCalendarImport(db.store, plan);

    // Each holiday is one row with an inclusive range: 元旦 covers 2026-01-01 to 2026-01-03, three
    // days in a single row.
    const QString holidays = Rows(db, QStringLiteral("select HolidayName, Status, BeginDate, EndDate from tb_Holiday order by BeginDate"));
    // Only the first two rows and the last one are pinned; the rows between them are not checked.
    EXPECT_TRUE(holidays.startsWith(QStringLiteral("元旦|已启用|2026-01-01|2026-01-03\n春节|已启用|2026-02-15|2026-02-23\n")))
        << holidays.toStdString();
    EXPECT_TRUE(holidays.endsWith(QStringLiteral("国庆节|已启用|2026-10-01|2026-10-07"))) << holidays.toStdString();
    // Every make-up day from this file follows Monday (周一), the value an entry keeps when nothing
    // else is chosen; the official-style test shows a choice made before applying.
    EXPECT_EQ(Rows(db, QStringLiteral("select WorkdayName, Status, WorkDate, FollowWeekday from tb_Workday order by WorkDate")),
              QStringLiteral("元旦|已启用|2026-01-04|周一\n春节|已启用|2026-02-14|周一\n春节|已启用|2026-02-28|周一\n"
                             "劳动节|已启用|2026-05-09|周一\n国庆节|已启用|2026-09-20|周一\n国庆节|已启用|2026-10-10|周一"));

    // The same file again: everything is already there.
    auto again = ReadCalendarFile(kChineseDays2026, QDate(2026, 3, 1));
    CalendarImportPlan second = PlanCalendarImport(db.store, std::get<std::vector<CalendarEntry>>(again));
    // Every entry matches a stored row, so all 13 are skipped, each with the reason 已存在 (already
    // exists).
    EXPECT_EQ(second.ToAdd(), 0);
    EXPECT_EQ(second.ToSkip(), 13);
    EXPECT_EQ(second.entries.front().why, QStringLiteral("已存在"));
    // Applying a plan with nothing to add leaves the tables as they were: still 7 holidays and 6
    // make-up days.
    ApplyCalendarImport(db.store, second);
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from tb_Holiday")), QStringLiteral("7"));
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from tb_Workday")), QStringLiteral("6"));
}

TEST(CalendarImport, BadFilesAreRefusedWithAClearMessage)
{
    // Every case file lives in this temporary folder, which goes away with it at the end of the
    // test; the missing-file case names a path in it that is never written.
    QTemporaryDir dir;
    // Writes the given bytes under the given name in the temporary folder and gives back the full
    // path.
    const auto write = [&](const char* name, const QByteArray& text) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    };
    // A file to read and a fragment its error text must contain: text that is no calendar, an
    // event whose date has letters in it, a calendar of timed events only, a summary that is not
    // UTF-8, and a file that does not exist.
    struct Case {
        QString path;
        const char* message;
    } cases[] = {
        {write("notes.ics", "这不是日历\n"), "不是 iCalendar 日历文件"},
        {write("broken.ics", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART;VALUE=DATE:2026XX01\n"), "不是 iCalendar 日历文件"},
        {write("timed.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:20260101T080000\r\nDTEND:20260101T090000\r\n"
                            "SUMMARY:开会\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
         "没有可导入的全天事件"},
        // "国庆节 休" in GBK: refused, never offered with garbled names.
        {write("gbk.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20271001\r\n"
                          "SUMMARY:\xB9\xFA\xC7\xEC\xBD\xDA \xD0\xDD\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
         "不是 UTF-8 编码"},
        {dir.filePath(QStringLiteral("missing.ics")), "无法打开日历文件"},
    };
    for (const Case& c : cases) {
        auto read = ReadCalendarFile(c.path, QDate(2026, 3, 1));
        // A refusal is the error-text alternative of the variant; if an entry list comes back
        // instead, the expected fragment is printed.
        ASSERT_TRUE(std::holds_alternative<QString>(read)) << c.message;
        // contains rather than equality, so the message may carry more text around the fragment.
        EXPECT_TRUE(std::get<QString>(read).contains(QString::fromUtf8(c.message))) << std::get<QString>(read).toStdString();
    }
}

// An official-style calendar: markers in the summary in every form, a notice
// in the description that names workdays, a yearly repeat, an event without a
// date and one without end; the file starts with a byte order mark.
TEST(CalendarImport, TheSummaryAloneDecidesRepeatsComeInAndUnusableEventsAreListedWithTheirReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("official.ics"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Wraps one event's lines in BEGIN:VEVENT and END:VEVENT with CRLF line ends, the form the
    // calendar format uses.
    const auto event = [](const char* lines) { return QByteArray("BEGIN:VEVENT\r\n") + lines + "END:VEVENT\r\n"; };
    // The three bytes before BEGIN are the UTF-8 byte order mark, which the reader has to accept
    // ahead of the calendar.
    file.write("\xEF\xBB\xBF" "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//gov//CN\r\n" +
               event("UID:1\r\nDTSTART;VALUE=DATE:20271001\r\nDTEND;VALUE=DATE:20271008\r\nSUMMARY:国庆节 休\r\n"
                     "DESCRIPTION:10月1日至7日放假调休，共7天。9月26日（周日）、10月9日（周六）上班。\r\n") +
               event("UID:2\r\nDTSTART;VALUE=DATE:20270926\r\nSUMMARY:国庆节 班\r\n") +
               event("UID:3\r\nDTSTART;VALUE=DATE:20270101\r\nSUMMARY:元旦（休）\r\n") +
               event("UID:4\r\nDTSTART;VALUE=DATE:20270206\r\nSUMMARY:春节(补班)\r\n") +
               event("UID:5\r\nDTSTART;VALUE=DATE:20271120\r\nSUMMARY:运动会\r\nDESCRIPTION:班\r\n") +
               event("UID:6\r\nDTSTART;VALUE=DATE:20261225\r\nRRULE:FREQ=YEARLY;COUNT=5\r\nSUMMARY:校庆\r\n") +
               event("UID:7\r\nSUMMARY:无日期\r\n") +
               event("UID:8\r\nDTSTART;VALUE=DATE:19000101\r\nDTEND;VALUE=DATE:99991231\r\nSUMMARY:永远\r\n") +
               event("UID:9\r\nDTSTART;VALUE=DATE:20270310\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:建校日\r\n") +
               "END:VCALENDAR\r\n");
    file.close();
    // Today is 2026-12-13, so the yearly rule without an end is followed up to 2028-12-13.
    auto read = ReadCalendarFile(path, QDate(2026, 12, 13));
    ASSERT_TRUE(std::holds_alternative<std::vector<CalendarEntry>>(read)) << std::get<QString>(read).toStdString();
    // Each entry becomes one text: a skipped one as 跳过|name|reason, a usable one as 假 (holiday) or
    // 班 (workday), then name, first day and last day.
    QStringList got;
    for (const CalendarEntry& e : std::get<std::vector<CalendarEntry>>(read)) {
        got << (e.skip ? QStringLiteral("跳过|%1|%2").arg(e.name, e.why)
                       : QStringLiteral("%1|%2|%3|%4")
                             .arg(e.kind == CalendarEntry::Kind::Holiday ? QStringLiteral("假") : QStringLiteral("班"), e.name,
                                  e.begin.toString(Qt::ISODate), e.end.toString(Qt::ISODate)));
    }
    // Worked cases: event 1's DTEND of 2027-10-08 is an exclusive end, so the holiday's last day
    // is 2027-10-07; its description names workdays, yet only event 2's own summary gives the
    // 09-26 workday, and 10-09 does not come in; 运动会, with 班 only in its description, is a
    // holiday; an event without DTEND is one day; 永远's exclusive 9999-12-31 becomes 9999-12-30 in
    // its reason; 建校日's skip note comes before its two dates.
    EXPECT_EQ(got, QStringList({
                       QStringLiteral("假|国庆节|2027-10-01|2027-10-07"),
                       QStringLiteral("班|国庆节|2027-09-26|2027-09-26"),
                       QStringLiteral("假|元旦|2027-01-01|2027-01-01"),
                       QStringLiteral("班|春节|2027-02-06|2027-02-06"),
                       QStringLiteral("假|运动会|2027-11-20|2027-11-20"),
                       // A rule with an end: every one of its five, beyond two years too.
                       QStringLiteral("假|校庆|2026-12-25|2026-12-25"),
                       QStringLiteral("假|校庆|2027-12-25|2027-12-25"),
                       QStringLiteral("假|校庆|2028-12-25|2028-12-25"),
                       QStringLiteral("假|校庆|2029-12-25|2029-12-25"),
                       QStringLiteral("假|校庆|2030-12-25|2030-12-25"),
                       QStringLiteral("跳过|无日期|没有开始日期（DTSTART）"),
                       QStringLiteral("跳过|永远|持续超过一年（1900-01-01 至 9999-12-30）"),
                       // A rule without an end: up to two years after today
                       // (2028-12-13), and the rest said to be left out.
                       QStringLiteral("跳过|建校日|重复规则没有结束日期：2028-12-13 以后的重复未导入"),
                       QStringLiteral("假|建校日|2027-03-10|2027-03-10"),
                       QStringLiteral("假|建校日|2028-03-10|2028-03-10"),
                   }))
        << got.join(QLatin1Char('\n')).toStdString();

    // An existing "元旦" of the same date is matched without the marker; the
    // unusable events are counted as skipped.
    TestDatabase db;
    // A stored 元旦 on 2027-01-01 matches the file's 元旦（休） by its name without the marker and by its
    // date.
    InsertHoliday(db.store, QStringLiteral("元旦"), Status::Enabled, QStringLiteral("2027-01-01"), QStringLiteral("2027-01-01"));
    CalendarImportPlan plan = PlanCalendarImport(db.store, std::get<std::vector<CalendarEntry>>(read));
    // Of the 15 entries, 4 are skipped: 元旦 (already there), 无日期, 永远 and 建校日's note about repeats
    // left out; the other 11 are added.
    EXPECT_EQ(plan.ToAdd(), 11);
    EXPECT_EQ(plan.ToSkip(), 4);
    EXPECT_EQ(plan.entries[2].why, QStringLiteral("已存在"));
    // entries[1] is the 国庆节 make-up day; 7 is stored as 周日 (Sunday), while the untouched 春节 entry
    // keeps 周一.
    plan.entries[1].followWeekday = 7;  // chosen in the preview
    ApplyCalendarImport(db.store, plan);
    EXPECT_EQ(Rows(db, QStringLiteral("select WorkdayName, WorkDate, FollowWeekday from tb_Workday order by WorkDate")),
              QStringLiteral("春节|2027-02-06|周一\n国庆节|2027-09-26|周日"));
    // 10 holidays: the stored 元旦 plus the 9 added holiday entries (国庆节, 运动会, five 校庆, two 建校日);
    // the two added workdays go to tb_Workday.
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from tb_Holiday")), QStringLiteral("10"));
}

TEST(CalendarImport, MarkersInEveryFormAndNamesThatOnlyEndLikeOne)
{
    struct Case {
        const char* summary;
        CalendarEntry::Kind kind;
        const char* name;
    } cases[] = {
        {"元旦(休)", CalendarEntry::Kind::Holiday, "元旦"},      {"元旦（休）", CalendarEntry::Kind::Holiday, "元旦"},
        {"元旦 休", CalendarEntry::Kind::Holiday, "元旦"},       {"春节(班)", CalendarEntry::Kind::Workday, "春节"},
        {"春节（补班）", CalendarEntry::Kind::Workday, "春节"},  {"春节 补班", CalendarEntry::Kind::Workday, "春节"},
        {"国庆节\t班", CalendarEntry::Kind::Workday, "国庆节"},  {"值班", CalendarEntry::Kind::Holiday, "值班"},
        {"午休", CalendarEntry::Kind::Holiday, "午休"},          {"运动会", CalendarEntry::Kind::Holiday, "运动会"},
    };
    for (const Case& c : cases) {
        QString name;
        // KindOfSummary returns the kind and writes the name without its marker through the
        // pointer: a trailing 休 means holiday and 班 or 补班 means workday when set off by ASCII or
        // full-width brackets, a space or a tab; 值班 and 午休 only end in a marker character with
        // nothing setting it off, so they keep their whole name and count as holidays, like 运动会
        // with no marker at all.
        EXPECT_EQ(KindOfSummary(QString::fromUtf8(c.summary), &name), c.kind) << c.summary;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.summary;
    }
}

// The week around the Spring Festival of 2026: a Monday-to-Friday bell, a
// make-up Saturday that follows Monday, the holiday, a limit range.
class WeekScheduleTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the database, the six models and the
    // PlanBook exist before lists and rules, which are built from them; declaring those two
    // earlier would hand them objects not yet constructed.
    TestDatabase db;
    RowTableModel once{true}, day{true}, week{true}, month{true}, holidays{true}, workdays{true};
    PlanBook tables;
    // lists reads the store into the models and into the PlanBook; a store change reaches the
    // schedule and the next-bell finder through the matching Reload call.
    PlanLists lists{db.store, holidays, &workdays, &tables};
    CalendarRules rules{holidays, workdays};

    void SetUp() override
    {
        // The models get their columns first; the reloads at the end of SetUp then fill them.
        for (RowTableModel* t : {&once, &day, &week, &month}) DefinePlanColumns(*t);
        DefineHolidayColumns(holidays);
        DefineWorkdayColumns(workdays);
        // 上课 rings Monday to Friday, 起床 every day, 关掉的 is disabled and never shows in a schedule,
        // 月会 is on the 13th, and 开学 is once, on Saturday 2026-02-14.
        InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("上课"), QStringLiteral("08:00:00"),
                   QStringLiteral("周一、二、三、四、五"));
        InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("起床"), QStringLiteral("06:30:00"));
        InsertPlan(db.store, Kind::Day, Status::Disabled, QStringLiteral("关掉的"), QStringLiteral("07:00:00"));
        InsertPlan(db.store, Kind::Month, Status::Enabled, QStringLiteral("月会"), QStringLiteral("09:00:00"), QStringLiteral("每月 13 号"));
        InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("开学"), QStringLiteral("10:00:00"), QStringLiteral("2026-02-14"));
        // Limits 起床 on 2026-02-12 alone: that day's 起床 is listed silent with the limit reason,
        // while the other days play it.
        ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("update tb_Plan set LimitBeginDate = '2026-02-12', LimitEndDate = '2026-02-12' "
                                                       "where PlanName = '起床'"),
                                        kDatabasePath));
        // 春节 covers Sunday 02-15 to 02-23 inclusive.
        InsertHoliday(db.store, QStringLiteral("春节"), Status::Enabled, QStringLiteral("2026-02-15"), QStringLiteral("2026-02-23"));
        // Saturday 2026-02-14 is a make-up day following Monday, so Monday's 上课 rings that day.
        ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("insert into tb_Workday (WorkdayName, Status, WorkDate, FollowWeekday) "
                                                       "values ('春节调休', '已启用', '2026-02-14', '周一')"),
                                        kDatabasePath));
        // The models are read from the store only now, after every insert above.
        lists.ReloadPlanTable(once, Kind::Once);
        lists.ReloadPlanTable(day, Kind::Day);
        lists.ReloadPlanTable(week, Kind::Week);
        lists.ReloadPlanTable(month, Kind::Month);
        lists.ReloadHolidayTable();
        lists.ReloadWorkdayTable();
    }

    // Each entry as MM-dd, the time cut from HH:mm:ss to HH:mm, the name, ▶ if it plays or × if
    // silent, and the reason when there is one.
    QStringList Shown(const std::vector<ScheduleEntry>& entries)
    {
        QStringList shown;
        for (const ScheduleEntry& e : entries)
            shown << QStringLiteral("%1 %2 %3 %4%5")
                         .arg(e.date.toString(QStringLiteral("MM-dd")), e.time.left(5), e.name, e.plays ? QStringLiteral("▶") : QStringLiteral("×"),
                              e.reason.isEmpty() ? QString() : QLatin1Char(' ') + e.reason);
        return shown;
    }
};

TEST_F(WeekScheduleTest, TheWeekShowsWhatPlaysAndWhyTheRestIsSilent)
{
    // Five days from Thursday 02-12 to Monday 02-16: the 13th brings 月会; the make-up Saturday
    // plays 上课 with its reason; on Sunday 02-15 only 起床 is listed, since 上课 has no Sunday to
    // silence, while on Monday both are silenced by 春节; 关掉的 never appears.
    EXPECT_EQ(Shown(BuildWeekSchedule(rules, tables, QDate(2026, 2, 12), 5)),
              QStringList({
                  QStringLiteral("02-12 06:30 起床 × 限制日期内不播放"),
                  QStringLiteral("02-12 08:00 上课 ▶"),
                  QStringLiteral("02-13 06:30 起床 ▶"),
                  QStringLiteral("02-13 08:00 上课 ▶"),
                  QStringLiteral("02-13 09:00 月会 ▶"),
                  QStringLiteral("02-14 06:30 起床 ▶"),
                  QStringLiteral("02-14 08:00 上课 ▶ 调休：按周一上课"),
                  QStringLiteral("02-14 10:00 开学 ▶"),
                  QStringLiteral("02-15 06:30 起床 × 节假日：春节"),
                  QStringLiteral("02-16 06:30 起床 × 节假日：春节"),
                  QStringLiteral("02-16 08:00 上课 × 节假日：春节"),
              }));
}

TEST_F(WeekScheduleTest, TheNextBellLineCountsDownToTheNextPlayingPlan)
{
    // The finder is built once; the plan inserted at the end is still seen, so each Line call
    // reads the lists as they are at that moment.
    NextBellFinder next(rules, tables);
    const QDateTime saturday(QDate(2026, 2, 14), QTime(7, 59, 30));
    // From 07:59:30 to 08:00:00 is 30 seconds.
    EXPECT_EQ(next.Line(saturday), QStringLiteral("下一个计划：今天 08:00:00 上课（还有 00:00:30）"));
    // At exactly 08:00:00 the 上课 bell is no longer next; 开学 at 10:00 is, two hours away.
    EXPECT_EQ(next.Line(saturday.addSecs(30)), QStringLiteral("下一个计划：今天 10:00:00 开学（还有 02:00:00）"));
    // From Friday 23:00 the next bell is Saturday's 06:30, named 明天 (tomorrow), 7 h 30 min ahead.
    EXPECT_EQ(next.Line(QDateTime(QDate(2026, 2, 13), QTime(23, 0))), QStringLiteral("下一个计划：明天 06:30:00 起床（还有 07:30:00）"));
    // Sunday is a holiday: nothing plays until Tuesday's... the list covers
    // today and tomorrow only.
    EXPECT_EQ(next.Line(QDateTime(QDate(2026, 2, 14), QTime(11, 0))), QStringLiteral("下一个计划：无"));
    // A change to the lists is seen at once.
    InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("补考"), QStringLiteral("12:00:00"), QStringLiteral("2026-02-14"));
    // Only the once list needs reloading, since the new plan is of that kind.
    lists.ReloadPlanTable(once, Kind::Once);
    EXPECT_EQ(next.Line(QDateTime(QDate(2026, 2, 14), QTime(11, 0))), QStringLiteral("下一个计划：今天 12:00:00 补考（还有 01:00:00）"));
}

TEST(RunLogExport, WritesTheShownRowsAsCsvWithABomAndQuoting)
{
    TestDatabase db;
    // The clock fixes today as 2026-12-14, which decides which log rows count as today's.
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0))};
    RowTableModel table{true};
    DefineLogColumns(table);
    RunLog log{db.store, clock, table};
    // A name holding a comma, double quotes and a newline, so the export has to quote it.
    InsertLog(db.store, QStringLiteral("2026-12-14 08:00:30"), QStringLiteral("早操, \"第一套\"\n广播"));
    InsertLog(db.store, QStringLiteral("2026-12-13 08:00:30"), QStringLiteral("yesterday"));
    // Start data for log 1: a 12 ms delay and a note beginning with =.
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("insert into tb_LogStart (LogID, StartDelayMs, Note) values (1, 12, '=cmd|x')"),
                                    kDatabasePath));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));

    // true loads today's rows only, so the export below holds the 2026-12-14 row and not
    // yesterday's.
    log.LoadRunLog(true);
    // ExportCsv answers an empty text on success and an error text otherwise.
    ASSERT_EQ(log.ExportCsv(path), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray today = file.readAll();
    file.close();
    // The file begins with the UTF-8 byte order mark; everything after it is compared as text.
    EXPECT_TRUE(today.startsWith("\xEF\xBB\xBF"));
    // The name field is quoted, its quotes doubled and its newline kept inside; the note cell gets
    // a leading apostrophe and the start delay added after a full-width semicolon; rows end in
    // CRLF.
    EXPECT_EQ(QString::fromUtf8(today.mid(3)),
              QStringLiteral("序号,消息生成时间,计划类型,计划状态,计划名称,播放日期,开始时间,结束时间,播放内容,开始限制日期,结束限制日期,说明\r\n"
                             "1,2026-12-14 08:00:30,每天定时播放,成功完成,\"早操, \"\"第一套\"\"\n广播\",,,,,,,'=cmd|x；开始延迟 12 毫秒\r\n"));

    // false loads the rows of every day; exporting to the same path again replaces the file.
    log.LoadRunLog(false);
    ASSERT_EQ(log.ExportCsv(path), QString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only CRLF is counted: the newline inside the quoted name is a bare LF and does not add to
    // the count.
    EXPECT_EQ(file.readAll().count("\r\n"), 3);  // the header and both rows

    // A path inside a folder that does not exist gives a non-empty error text.
    EXPECT_FALSE(log.ExportCsv(dir.filePath(QStringLiteral("no/such/folder/log.csv"))).isEmpty());
}

TEST(RunLogExport, CellsASpreadsheetWouldTakeAsFormulasStayText)
{
    TestDatabase db;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0))};
    RowTableModel table{true};
    DefineLogColumns(table);
    RunLog log{db.store, clock, table};
    // Cells starting with =, +, -, @, a tab or a carriage return get a leading apostrophe, and the
    // carriage-return one is quoted as well; an = inside the text and plain text are left as they
    // are.
    const struct {
        const char* name;
        const char* cell;
    } cases[] = {{"=1+1", "'=1+1"},   {"+86 bell", "'+86 bell"}, {"-2", "'-2"},         {"@SUM(A1)", "'@SUM(A1)"},
                 {"\tx", "'\tx"},      {"\rx", "\"'\rx\""},     {"a=b", "a=b"},         {"早操", "早操"}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // Emptying the log first keeps each export to the header and one row.
        ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("delete from tb_Log"), kDatabasePath));
        InsertLog(db.store, QStringLiteral("2026-12-14 08:00:30"), QString::fromUtf8(c.name));
        // The new row reaches the table, and so the export, only through this reload.
        log.LoadRunLog(true);
        const QString path = dir.filePath(QStringLiteral("log.csv"));
        ASSERT_EQ(log.ExportCsv(path), QString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The row after the header, split on commas; field 4 is 计划名称, the plan-name column.
        // Splitting on LF leaves the quoted carriage-return cell whole.
        const QList<QByteArray> fields = file.readAll().split('\n').value(1).split(',');
        EXPECT_EQ(fields.value(4), QByteArray(c.cell)) << c.name;
    }
}

}  // namespace
