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
#include "WeekSchedule.h"
#include "Words.h"
#include "uVirtualTreeHelper.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kChineseDays2026 = QStringLiteral(JIYIN_TEST_DATA "/chinese-days/2026.ics");

// The rows of a select, fields joined by "|", rows by new lines: read back
// through the stock shell, as a person would.
QString Rows(TestDatabase& db, const QString& sql)
{
    return TestDatabase::SqlcipherShell(db.DataFile(), sql + QLatin1Char(';')).trimmed();
}

TEST(CalendarImport, ThePublishedYearGivesItsHolidaysAndMakeUpDaysAndASecondImportAddsNothing)
{
    TestDatabase db;
    auto read = ReadCalendarFile(kChineseDays2026);
    ASSERT_TRUE(std::holds_alternative<std::vector<CalendarEntry>>(read)) << std::get<QString>(read).toStdString();
    CalendarImportPlan plan = PlanCalendarImport(db.store, std::get<std::vector<CalendarEntry>>(read));
    EXPECT_EQ(plan.ToAdd(), 13);
    EXPECT_EQ(plan.ToSkip(), 0);
    ApplyCalendarImport(db.store, plan);

    const QString holidays = Rows(db, QStringLiteral("select HolidayName, Status, BeginDate, EndDate from tb_Holiday order by BeginDate"));
    EXPECT_TRUE(holidays.startsWith(QStringLiteral("元旦|已启用|2026-01-01|2026-01-03\n春节|已启用|2026-02-15|2026-02-23\n")))
        << holidays.toStdString();
    EXPECT_TRUE(holidays.endsWith(QStringLiteral("国庆节|已启用|2026-10-01|2026-10-07"))) << holidays.toStdString();
    EXPECT_EQ(Rows(db, QStringLiteral("select WorkdayName, Status, WorkDate, FollowWeekday from tb_Workday order by WorkDate")),
              QStringLiteral("元旦|已启用|2026-01-04|周一\n春节|已启用|2026-02-14|周一\n春节|已启用|2026-02-28|周一\n"
                             "劳动节|已启用|2026-05-09|周一\n国庆节|已启用|2026-09-20|周一\n国庆节|已启用|2026-10-10|周一"));

    // The same file again: everything is already there.
    auto again = ReadCalendarFile(kChineseDays2026);
    CalendarImportPlan second = PlanCalendarImport(db.store, std::get<std::vector<CalendarEntry>>(again));
    EXPECT_EQ(second.ToAdd(), 0);
    EXPECT_EQ(second.ToSkip(), 13);
    EXPECT_EQ(second.entries.front().why, QStringLiteral("已存在"));
    ApplyCalendarImport(db.store, second);
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from tb_Holiday")), QStringLiteral("7"));
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from tb_Workday")), QStringLiteral("6"));
}

TEST(CalendarImport, BadFilesAreRefusedWithAClearMessage)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& text) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    };
    struct Case {
        QString path;
        const char* message;
    } cases[] = {
        {write("notes.ics", "这不是日历\n"), "不是 iCalendar 日历文件"},
        {write("broken.ics", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART;VALUE=DATE:2026XX01\n"), "不是 iCalendar 日历文件"},
        {write("timed.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:20260101T080000\r\nDTEND:20260101T090000\r\n"
                            "SUMMARY:开会\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
         "没有全天事件"},
        {dir.filePath(QStringLiteral("missing.ics")), "无法打开日历文件"},
    };
    for (const Case& c : cases) {
        auto read = ReadCalendarFile(c.path);
        ASSERT_TRUE(std::holds_alternative<QString>(read)) << c.message;
        EXPECT_TRUE(std::get<QString>(read).contains(QString::fromUtf8(c.message))) << std::get<QString>(read).toStdString();
    }
}

TEST(CalendarImport, AHandMadeSchoolCalendarWithOneDayEventsAndMarkersInTheDescription)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("school.ics"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//school//CN\r\n"
               "BEGIN:VEVENT\r\nUID:1\r\nDTSTART;VALUE=DATE:20261120\r\nSUMMARY:运动会\r\nEND:VEVENT\r\n"
               "BEGIN:VEVENT\r\nUID:2\r\nDTSTART;VALUE=DATE:20261121\r\nDTEND;VALUE=DATE:20261122\r\nSUMMARY:补课\r\n"
               "DESCRIPTION:班\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    file.close();
    auto read = ReadCalendarFile(path);
    ASSERT_TRUE(std::holds_alternative<std::vector<CalendarEntry>>(read));
    const auto& entries = std::get<std::vector<CalendarEntry>>(read);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, CalendarEntry::Kind::Holiday);
    EXPECT_EQ(entries[0].begin, QDate(2026, 11, 20));
    EXPECT_EQ(entries[0].end, QDate(2026, 11, 20));  // no DTEND: one day
    EXPECT_EQ(entries[1].kind, CalendarEntry::Kind::Workday);
    EXPECT_EQ(entries[1].name, QStringLiteral("补课"));
}

// The week around the Spring Festival of 2026: a Monday-to-Friday bell, a
// make-up Saturday that follows Monday, the holiday, a limit range.
class WeekScheduleTest : public ::testing::Test {
protected:
    TestDatabase db;
    TVirtualTreeAdapter once{true}, day{true}, week{true}, month{true}, holidays{true}, workdays{true};
    PlanLists lists{db.store, db.boxes, holidays, &workdays};
    CalendarRules rules{holidays, workdays};
    PlanTables tables{once, day, week, month};

    void SetUp() override
    {
        for (TVirtualTreeAdapter* t : {&once, &day, &week, &month}) DefinePlanColumns(*t);
        DefineHolidayColumns(holidays);
        DefineWorkdayColumns(workdays);
        InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("上课"), QStringLiteral("08:00:00"),
                   QStringLiteral("周一、二、三、四、五"));
        InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("起床"), QStringLiteral("06:30:00"));
        InsertPlan(db.store, Kind::Day, Status::Disabled, QStringLiteral("关掉的"), QStringLiteral("07:00:00"));
        InsertPlan(db.store, Kind::Month, Status::Enabled, QStringLiteral("月会"), QStringLiteral("09:00:00"), QStringLiteral("每月 13 号"));
        InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("开学"), QStringLiteral("10:00:00"), QStringLiteral("2026-02-14"));
        ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("update tb_Plan set LimitBeginDate = '2026-02-12', LimitEndDate = '2026-02-12' "
                                                       "where PlanName = '起床'"),
                                        kDatabasePath));
        InsertHoliday(db.store, QStringLiteral("春节"), Status::Enabled, QStringLiteral("2026-02-15"), QStringLiteral("2026-02-23"));
        ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("insert into tb_Workday (WorkdayName, Status, WorkDate, FollowWeekday) "
                                                       "values ('春节调休', '已启用', '2026-02-14', '周一')"),
                                        kDatabasePath));
        lists.ReloadPlanTable(once, Kind::Once);
        lists.ReloadPlanTable(day, Kind::Day);
        lists.ReloadPlanTable(week, Kind::Week);
        lists.ReloadPlanTable(month, Kind::Month);
        lists.ReloadHolidayTable();
        lists.ReloadWorkdayTable();
    }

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
    EXPECT_EQ(Shown(BuildWeekSchedule(rules, tables, QDate(2026, 2, 12), 5)),
              QStringList({
                  QStringLiteral("02-12 06:30 起床 × 超出限制日期"),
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
    NextBellFinder next(rules, tables);
    const QDateTime saturday(QDate(2026, 2, 14), QTime(7, 59, 30));
    EXPECT_EQ(next.Line(saturday), QStringLiteral("下一个计划：08:00:00 上课（还有 00:00:30）"));
    EXPECT_EQ(next.Line(saturday.addSecs(30)), QStringLiteral("下一个计划：10:00:00 开学（还有 02:00:00）"));
    // Sunday is a holiday: nothing plays until Tuesday's... the list covers
    // today and tomorrow only.
    EXPECT_EQ(next.Line(QDateTime(QDate(2026, 2, 14), QTime(11, 0))), QStringLiteral("下一个计划：无"));
    // A change to the lists is seen at once.
    InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("补考"), QStringLiteral("12:00:00"), QStringLiteral("2026-02-14"));
    lists.ReloadPlanTable(once, Kind::Once);
    EXPECT_EQ(next.Line(QDateTime(QDate(2026, 2, 14), QTime(11, 0))), QStringLiteral("下一个计划：12:00:00 补考（还有 01:00:00）"));
}

TEST(RunLogExport, WritesTheShownRowsAsCsvWithABomAndQuoting)
{
    TestDatabase db;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0))};
    TVirtualTreeAdapter table{true};
    DefineLogColumns(table);
    PlanRow current;
    RunLog log{db.store, clock, table, current};
    InsertLog(db.store, QStringLiteral("2026-12-14 08:00:30"), QStringLiteral("早操, \"第一套\"\n广播"));
    InsertLog(db.store, QStringLiteral("2026-12-13 08:00:30"), QStringLiteral("yesterday"));
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("insert into tb_LogStart (LogID, StartDelayMs, Note) values (1, 12, '=cmd|x')"),
                                    kDatabasePath));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));

    log.LoadRunLog(true);
    ASSERT_EQ(log.ExportCsv(path), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray today = file.readAll();
    file.close();
    EXPECT_TRUE(today.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(today.mid(3)),
              QStringLiteral("序号,消息生成时间,计划类型,计划状态,计划名称,播放日期,开始时间,结束时间,播放内容,开始限制日期,结束限制日期,说明\r\n"
                             "1,2026-12-14 08:00:30,每天定时播放,成功完成,\"早操, \"\"第一套\"\"\n广播\",,,,,,,'=cmd|x；开始延迟 12 毫秒\r\n"));

    log.LoadRunLog(false);
    ASSERT_EQ(log.ExportCsv(path), QString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\r\n"), 3);  // the header and both rows

    EXPECT_FALSE(log.ExportCsv(dir.filePath(QStringLiteral("no/such/folder/log.csv"))).isEmpty());
}

TEST(RunLogExport, CellsASpreadsheetWouldTakeAsFormulasStayText)
{
    TestDatabase db;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0))};
    TVirtualTreeAdapter table{true};
    DefineLogColumns(table);
    PlanRow current;
    RunLog log{db.store, clock, table, current};
    const struct {
        const char* name;
        const char* cell;
    } cases[] = {{"=1+1", "'=1+1"},   {"+86 bell", "'+86 bell"}, {"-2", "'-2"},         {"@SUM(A1)", "'@SUM(A1)"},
                 {"\tx", "'\tx"},      {"\rx", "\"'\rx\""},     {"a=b", "a=b"},         {"早操", "早操"}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("delete from tb_Log"), kDatabasePath));
        InsertLog(db.store, QStringLiteral("2026-12-14 08:00:30"), QString::fromUtf8(c.name));
        log.LoadRunLog(true);
        const QString path = dir.filePath(QStringLiteral("log.csv"));
        ASSERT_EQ(log.ExportCsv(path), QString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> fields = file.readAll().split('\n').value(1).split(',');
        EXPECT_EQ(fields.value(4), QByteArray(c.cell)) << c.name;
    }
}

}  // namespace
