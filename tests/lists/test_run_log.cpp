/*
 * Checks RunLog, which fills a log table from tb_Log with either the entries of the clock's
 * current day or every entry, newest first. It also sets a caption for each mode and deletes the
 * whole log. The ManualClock fixes today at 2026-12-14 09:10, so the day filter follows the clock
 * rather than the machine.
 */
#include "ColumnLayouts.h"
#include "Fixtures.h"
#include "ManualClock.h"
#include "PlanRow.h"
#include "RunLog.h"
#include "SqliteError.h"
#include "TestDatabase.h"
#include "Words.h"
#include "RowTableModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class RunLogTest : public ::testing::Test {
protected:
    TestDatabase db;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 10, 0))};
    RowTableModel table{true};
    // log holds db.store, clock and table, all declared above it and so built first.
    RunLog log{db.store, clock, table};

    void SetUp() override { DefineLogColumns(table); }

    QStringList Column(int column)
    {
        QStringList cells;
        for (int r = 0; r < table.RowCount(); ++r) cells << table.GetCell(column, r);
        return cells;
    }
};

TEST_F(RunLogTest, TodayModeShowsTodaysEntriesNewestFirstAllModeShowsEveryEntry)
{
    InsertLog(db.store, QStringLiteral("2026-12-14 08:00:05"), QStringLiteral("early"));
    InsertLog(db.store, QStringLiteral("2026-12-13 23:59:59"), QStringLiteral("yesterday"));
    InsertLog(db.store, QStringLiteral("2026-12-14 09:10:00"), QStringLiteral("late"));

    // 09:10:00 and 08:00:05 fall on the clock's day; 23:59:59 the day before does not.
    log.LoadRunLog(true);
    EXPECT_EQ(log.Caption(), QStringLiteral("↓ 今天运行日志 (筛选: 请在列表框中点击鼠标右键)"));
    EXPECT_EQ(Column(LogColumn::PlanName), QStringList({QStringLiteral("late"), QStringLiteral("early")}));
    EXPECT_EQ(Column(LogColumn::Serial), QStringList({QStringLiteral("1"), QStringLiteral("2")}));

    log.LoadRunLog(false);
    EXPECT_EQ(log.Caption(), RunLog::AllCaption());
    EXPECT_EQ(Column(LogColumn::PlanName),
              QStringList({QStringLiteral("late"), QStringLiteral("early"), QStringLiteral("yesterday")}));

    // Moving the clock back one day makes only the yesterday entry today's.
    clock.Set(QDateTime(QDate(2026, 12, 13), QTime(12, 0, 0)));
    log.LoadRunLog(true);
    EXPECT_EQ(Column(LogColumn::PlanName), QStringList({QStringLiteral("yesterday")}));
}

TEST_F(RunLogTest, DeleteAllAsksNothingAndKeepsTheCaption)
{
    InsertLog(db.store, QStringLiteral("2026-12-14 08:00:05"), QStringLiteral("a"));
    log.LoadRunLog(false);
    ASSERT_EQ(table.RowCount(), 1);

    log.DeleteAllRunLog();
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_EQ(log.Caption(), RunLog::AllCaption());
    // No message box is shown for the delete.
    EXPECT_TRUE(db.boxes.shown.empty());
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Log")), QString());
    log.LoadRunLog(false);
    EXPECT_EQ(table.RowCount(), 0);
}

TEST_F(RunLogTest, AFailedDeleteKeepsTheListAsItIs)
{
    InsertLog(db.store, QStringLiteral("2026-12-14 08:00:05"), QStringLiteral("a"));
    log.LoadRunLog(true);
    sqlite3* other = nullptr;
    // Another connection takes the reserved lock so the delete fails.
    ASSERT_EQ(sqlite3_open(db.DataFile().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(other, "mpo&tkw", 7), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);

    QString failure;
    // failure stays empty if nothing is thrown, and the prefix check below then fails.
    try {
        log.DeleteAllRunLog();
    } catch (const SqliteError& error) {
        failure = error.Text();
    }

    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The list keeps its one row when the delete fails.
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("运行日志删除失败：数据库被其他程序锁定："))) << failure.toStdString();
}

TEST_F(RunLogTest, DeletingTheLogDeletesItsStartNotesSoNoLaterRunCollidesWithThem)
{
    InsertLog(db.store, QStringLiteral("2026-12-14 08:00:05"), QStringLiteral("a"));
    // A start note tied to log entry 1.
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("insert into tb_LogStart (LogID, StartDelayMs, Note) values (1, 5, '')"),
                                    kDatabasePath));
    log.DeleteAllRunLog();
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Log")), QString());
    // The note goes with the log, so a new entry that gets ID 1 again would not meet it.
    EXPECT_EQ(db.store.QueryTable(QStringLiteral("select * from tb_LogStart"), kDatabasePath).RowCount(), 0u);
}

}  // namespace
