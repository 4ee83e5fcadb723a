#include "ColumnLayouts.h"
#include "Fixtures.h"
#include "PlanLists.h"
#include "PlanRow.h"
#include "TestDatabase.h"
#include "Words.h"
#include "RowTableModel.h"

#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Plans of every kind and status, and two holidays. IDs in insert order.
class PlanListsTest : public ::testing::Test {
protected:
    TestDatabase db;
    RowTableModel once{true}, day{true}, holidays{true};
    PlanLists lists{db.store, db.boxes, holidays};

    void SetUp() override
    {
        for (RowTableModel* t : {&once, &day}) DefinePlanColumns(*t);
        DefineHolidayColumns(holidays);
        InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("o1"), QStringLiteral("07:00:00"));      // 1
        InsertPlan(db.store, Kind::Once, Status::Disabled, QStringLiteral("o2"), QStringLiteral("06:30:00"));     // 2
        InsertPlan(db.store, Kind::Once, Status::Done, QStringLiteral("o3"), QStringLiteral("05:00:00"));         // 3
        InsertPlan(db.store, Kind::Once, Status::Waiting, QStringLiteral("o4"), QStringLiteral("05:30:00"));      // 4
        InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("Tom's"), QStringLiteral("08:00:00"));    // 5
        InsertPlan(db.store, Kind::Day, Status::Disabled, QStringLiteral("已启用"), QStringLiteral("09:00:00"));  // 6
        InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("w1"), QStringLiteral("10:00:00"));      // 7
        InsertHoliday(db.store, QStringLiteral("国庆节"), Status::Enabled, QStringLiteral("2026-10-01"), QStringLiteral("2026-10-07"));
        InsertHoliday(db.store, QStringLiteral("元旦"), Status::Disabled, QStringLiteral("2026-01-01"), QStringLiteral("2026-01-01"));
        lists.ReloadPlanTable(once, Kind::Once);
        lists.ReloadPlanTable(day, Kind::Day);
        lists.ReloadHolidayTable();
    }

    QStringList Column(const RowTableModel& table, int column)
    {
        QStringList cells;
        for (int r = 0; r < table.RowCount(); ++r) cells << table.GetCell(column, r);
        return cells;
    }
};

TEST_F(PlanListsTest, LoadersTakeEnabledAndDisabledPlansByBeginTimeWithSerials)
{
    EXPECT_EQ(Column(once, PlanColumn::Serial), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(Column(once, PlanColumn::BeginTime), QStringList({QStringLiteral("06:30:00"), QStringLiteral("07:00:00")}));
    EXPECT_EQ(Column(once, PlanColumn::ID), QStringList({QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_EQ(Column(day, PlanColumn::PlanName), QStringList({QStringLiteral("Tom's"), QStringLiteral("已启用")}));
    EXPECT_EQ(day.GetCell(PlanColumn::PlanType, 0), Kind::Day);
    EXPECT_EQ(day.GetCell(PlanColumn::MusicUrl, 0), QStringLiteral("/music/Tom's.mp3"));
    EXPECT_EQ(day.GetCell(PlanColumn::LimitEndDate, 0), QStringLiteral("不限制"));

    EXPECT_EQ(Column(holidays, HolidayColumn::HolidayName), QStringList({QStringLiteral("元旦"), QStringLiteral("国庆节")}));
    EXPECT_EQ(Column(holidays, HolidayColumn::Serial), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(holidays.GetCell(HolidayColumn::EndDate, 1), QStringLiteral("2026-10-07"));
    EXPECT_EQ(holidays.GetCell(HolidayColumn::Status, 1), Status::Enabled);
}

// The start-up load reads every kind at once; each list must come out as
// its own reload makes it, cell for cell, whatever was in it before.
TEST_F(PlanListsTest, OneReadOfEveryKindFillsEachListAsItsOwnReloadDoes)
{
    InsertPlan(db.store, Kind::Month, Status::Enabled, QStringLiteral("m1"), QStringLiteral("07:00:00"), QStringLiteral("每月 5 号"));
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("same second"), QStringLiteral("08:00:00"));
    RowTableModel all[4]{RowTableModel{true}, RowTableModel{true}, RowTableModel{true},
                               RowTableModel{true}};
    RowTableModel alone[4]{RowTableModel{true}, RowTableModel{true}, RowTableModel{true},
                                 RowTableModel{true}};
    const QString kinds[] = {Kind::Once, Kind::Day, Kind::Week, Kind::Month};
    std::vector<std::pair<QString, RowTableModel*>> tables;
    for (int k = 0; k < 4; ++k) {
        DefinePlanColumns(all[k]);
        DefinePlanColumns(alone[k]);
        all[k].AddRows(9);  // a stale fill
        tables.emplace_back(kinds[k], &all[k]);
        lists.ReloadPlanTable(alone[k], kinds[k]);
    }
    lists.ReloadPlanTables(tables);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(kinds[k].toStdString());
        ASSERT_EQ(all[k].RowCount(), alone[k].RowCount());
        for (int r = 0; r < alone[k].RowCount(); ++r)
            for (int c = 0; c < RowCells::kCellCount; ++c) EXPECT_EQ(all[k].GetCell(c, r), alone[k].GetCell(c, r)) << r << ':' << c;
    }
    EXPECT_EQ(Column(all[1], PlanColumn::PlanName),
              QStringList({QStringLiteral("Tom's"), QStringLiteral("same second"), QStringLiteral("已启用")}));
    EXPECT_EQ(all[3].RowCount(), 1);
}

TEST_F(PlanListsTest, EachCommandChangesExactlyItsRows)
{
    const QString plansBefore = QStringLiteral("1:已启用 2:已禁用 3:成功完成 4:等待播放 5:已启用 6:已禁用 7:已启用");
    const QString holidaysBefore = QStringLiteral("1:已启用 2:已禁用");
    using Command = std::function<void()>;
    const Command deleteOnce = [&] { lists.DeletePlans(Kind::Once, once, true); };
    const Command deleteAllOnce = [&] { lists.DeletePlans(Kind::Once, once, false); };
    const Command deleteAllDay = [&] { lists.DeletePlans(Kind::Day, day, false); };
    const Command enableDay = [&] { lists.SetFocusedPlanStatus(Kind::Day, day, Status::Enabled); };
    const Command disableOnce = [&] { lists.SetFocusedPlanStatus(Kind::Once, once, Status::Disabled); };
    const Command enableAllOnce = [&] { lists.SetAllPlansStatus(Kind::Once, once, Status::Enabled); };
    const Command disableAllDay = [&] { lists.SetAllPlansStatus(Kind::Day, day, Status::Disabled); };
    const Command deleteHoliday = [&] { lists.DeleteHolidays(true); };
    const Command deleteAllHolidays = [&] { lists.DeleteHolidays(false); };
    const Command enableHoliday = [&] { lists.SetHolidayStatus(true, true); };
    const Command disableHoliday = [&] { lists.SetHolidayStatus(false, true); };
    const Command enableAllHolidays = [&] { lists.SetHolidayStatus(true, false); };
    const Command disableAllHolidays = [&] { lists.SetHolidayStatus(false, false); };

    struct Case {
        const char* name;
        const Command& run;
        RowTableModel& list;
        int focused;  // row of the list, -1 for none
        bool answer;  // to the delete-all question
        QString plansAfter, holidaysAfter;
        int onceRows, dayRows, holidayRows, questions;
    } cases[] = {
        {"delete once", deleteOnce, once, 0, false, QStringLiteral("1:已启用 3:成功完成 4:等待播放 5:已启用 6:已禁用 7:已启用"), holidaysBefore, 1, 2, 2, 0},
        {"delete once, no focus", deleteOnce, once, -1, false, plansBefore, holidaysBefore, 2, 2, 2, 0},
        {"delete all once, No", deleteAllOnce, once, 1, false, plansBefore, holidaysBefore, 2, 2, 2, 1},
        {"delete all once, Yes", deleteAllOnce, once, -1, true, QStringLiteral("5:已启用 6:已禁用 7:已启用"), holidaysBefore, 0, 2, 2, 1},
        {"delete all day, Yes", deleteAllDay, day, 0, true, QStringLiteral("1:已启用 2:已禁用 3:成功完成 4:等待播放 7:已启用"), holidaysBefore, 2, 0, 2, 1},
        {"enable day", enableDay, day, 1, false, QStringLiteral("1:已启用 2:已禁用 3:成功完成 4:等待播放 5:已启用 6:已启用 7:已启用"), holidaysBefore, 2, 2, 2, 0},
        {"disable once", disableOnce, once, 1, false, QStringLiteral("1:已禁用 2:已禁用 3:成功完成 4:等待播放 5:已启用 6:已禁用 7:已启用"), holidaysBefore, 2, 2, 2, 0},
        {"disable once, no focus", disableOnce, once, -1, false, plansBefore, holidaysBefore, 2, 2, 2, 0},
        {"enable all once", enableAllOnce, once, -1, false, QStringLiteral("1:已启用 2:已启用 3:成功完成 4:等待播放 5:已启用 6:已禁用 7:已启用"), holidaysBefore, 2, 2, 2, 0},
        {"disable all day", disableAllDay, day, -1, false, QStringLiteral("1:已启用 2:已禁用 3:成功完成 4:等待播放 5:已禁用 6:已禁用 7:已启用"), holidaysBefore, 2, 2, 2, 0},
        {"delete holiday", deleteHoliday, holidays, 0, false, plansBefore, QStringLiteral("1:已启用"), 2, 2, 1, 0},
        {"delete holiday, no focus", deleteHoliday, holidays, -1, false, plansBefore, holidaysBefore, 2, 2, 2, 0},
        {"delete all holidays, No", deleteAllHolidays, holidays, 0, false, plansBefore, holidaysBefore, 2, 2, 2, 1},
        {"delete all holidays, Yes", deleteAllHolidays, holidays, -1, true, plansBefore, QString(), 2, 2, 0, 1},
        {"enable holiday", enableHoliday, holidays, 0, false, plansBefore, QStringLiteral("1:已启用 2:已启用"), 2, 2, 2, 0},
        {"disable holiday", disableHoliday, holidays, 1, false, plansBefore, QStringLiteral("1:已禁用 2:已禁用"), 2, 2, 2, 0},
        {"disable holiday, no focus", disableHoliday, holidays, -1, false, plansBefore, holidaysBefore, 2, 2, 2, 0},
        {"enable all holidays", enableAllHolidays, holidays, -1, false, plansBefore, QStringLiteral("1:已启用 2:已启用"), 2, 2, 2, 0},
        {"disable all holidays", disableAllHolidays, holidays, -1, false, plansBefore, QStringLiteral("1:已禁用 2:已禁用"), 2, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh rows and IDs for each case.
        for (const char* reset : {"delete from tb_Plan", "delete from tb_Holiday", "delete from sqlite_sequence"})
            ASSERT_TRUE(db.store.ExecuteSql(QLatin1String(reset), kDatabasePath));
        SetUp();
        db.boxes.shown.clear();
        db.boxes.answers = {c.answer};
        c.list.SetFocusedRow(c.focused);

        c.run();

        EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), c.plansAfter);
        EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Holiday")), c.holidaysAfter);
        EXPECT_EQ(once.RowCount(), c.onceRows);
        EXPECT_EQ(day.RowCount(), c.dayRows);
        EXPECT_EQ(holidays.RowCount(), c.holidayRows);
        int questions = 0;
        for (const auto& shown : db.boxes.shown) questions += shown.kind == QLatin1String("ask");
        EXPECT_EQ(questions, c.questions);
    }
}

TEST_F(PlanListsTest, TheDeleteAllQuestionsNameTheKind)
{
    db.boxes.answers = {false, false};
    lists.DeletePlans(Kind::Day, day, false);
    lists.DeleteHolidays(false);
    ASSERT_EQ(db.boxes.shown.size(), 2u);
    EXPECT_EQ(db.boxes.shown[0].text,
              QStringLiteral("即将删除【每天定时播放】的全部计划，删除后不能恢复！\r\r选择【是】继续删除，选择【否】取消操作。"));
    EXPECT_EQ(db.boxes.shown[1].text,
              QStringLiteral("即将删除【排除节假日】的全部记录，删除后不能恢复！\r\r选择【是】继续删除，选择【否】取消操作。"));
}

TEST_F(PlanListsTest, AFailedStatusChangeIsShownAndDoesNotReloadAFailedDeleteDoes)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.DataFile().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(other, "mpo&tkw", 7), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);

    day.SetFocusedRow(1);
    lists.SetFocusedPlanStatus(Kind::Day, day, Status::Enabled);
    EXPECT_EQ(day.FocusedRow(), 1);  // not reloaded: a reload clears the focus
    lists.DeletePlans(Kind::Day, day, true);
    EXPECT_EQ(day.FocusedRow(), -1);  // reloaded all the same
    EXPECT_EQ(day.RowCount(), 2);
    ASSERT_EQ(db.boxes.shown.size(), 2u);
    EXPECT_TRUE(db.boxes.shown[0].text.contains(QStringLiteral("The database file is locked")));

    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

}  // namespace

namespace {

TEST_F(PlanListsTest, APlansOutputRowIsShownAfterItsMusicAndGoesWithThePlan)
{
    // Rows as a person writes them with the stock shell: plan 5 on the left
    // channel of a named sink with a fade and a chime; plan 6 has none.
    TestDatabase::SqlcipherShell(db.DataFile(),
                                 QStringLiteral("insert into tb_PlanOutput (PlanID, Output, Channel, FadeOutSeconds, Chime) "
                                                "values (5, 'teaching_building', '左声道', '5', '/m/chime.mp3');"));
    lists.ReloadPlanTable(day, Kind::Day);
    EXPECT_EQ(Column(day, PlanColumn::OutputText),
              QStringList({QStringLiteral("teaching_building（左声道）"), QStringLiteral("默认输出")}));
    const PlanRow withOutput = PlanRowAt(day, 0);
    EXPECT_EQ(withOutput.Output, QStringLiteral("teaching_building"));
    EXPECT_EQ(withOutput.Channel, QStringLiteral("左声道"));
    EXPECT_EQ(withOutput.FadeOutSeconds, QStringLiteral("5"));
    EXPECT_EQ(withOutput.Chime, QStringLiteral("/m/chime.mp3"));
    EXPECT_EQ(PlanRowAt(day, 1).Output, QString());

    day.SetFocusedRow(0);
    lists.DeletePlans(Kind::Day, day, true);
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select count(*) from tb_PlanOutput;")),
              QStringLiteral("0\n"));
}

}  // namespace
