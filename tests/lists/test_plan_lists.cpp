/*
 * Checks PlanLists against a fresh TestDatabase. It covers loading the plans of one kind or of
 * every kind into RowTableModel tables, deleting plans and holidays or setting their status by ID
 * or all at once, reloading one changed plan, refusing writes while another connection holds the
 * file, and carrying a plan's output row. The fixture inserts seven plans and two holidays and
 * fills the once, day and holiday tables. Tests then compare tables cell by cell, or read tb_Plan
 * and tb_Holiday back as "ID:status" text through RowStates.
 */
#include "ColumnLayouts.h"
#include "Fixtures.h"
#include "PlanBook.h"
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
    // Members are built in declaration order, so db and holidays exist before lists takes them.
    PlanLists lists{db.store, holidays};

    void SetUp() override
    {
        // Columns must be defined before a reload can fill the tables.
        for (RowTableModel* t : {&once, &day}) DefinePlanColumns(*t);
        DefineHolidayColumns(holidays);
        // All four statuses appear among the once plans; the loader test shows the Done and
        // Waiting ones (3 and 4) stay out of the list.
        InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("o1"), QStringLiteral("07:00:00"));      // 1
        InsertPlan(db.store, Kind::Once, Status::Disabled, QStringLiteral("o2"), QStringLiteral("06:30:00"));     // 2
        InsertPlan(db.store, Kind::Once, Status::Done, QStringLiteral("o3"), QStringLiteral("05:00:00"));         // 3
        InsertPlan(db.store, Kind::Once, Status::Waiting, QStringLiteral("o4"), QStringLiteral("05:30:00"));      // 4
        // An apostrophe in one name and a name equal to the enabled status word, so neither
        // quoting nor a status match may disturb the loaded cells.
        InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("Tom's"), QStringLiteral("08:00:00"));    // 5
        InsertPlan(db.store, Kind::Day, Status::Disabled, QStringLiteral("已启用"), QStringLiteral("09:00:00"));  // 6
        InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("w1"), QStringLiteral("10:00:00"));      // 7
        // 国庆节 is inserted first and so gets ID 1.
        InsertHoliday(db.store, QStringLiteral("国庆节"), Status::Enabled, QStringLiteral("2026-10-01"), QStringLiteral("2026-10-07"));
        InsertHoliday(db.store, QStringLiteral("元旦"), Status::Disabled, QStringLiteral("2026-01-01"), QStringLiteral("2026-01-01"));
        lists.ReloadPlanTable(once, Kind::Once);
        lists.ReloadPlanTable(day, Kind::Day);
        lists.ReloadHolidayTable();
    }

    // Reads one column, top to bottom, as text.
    QStringList Column(const RowTableModel& table, int column)
    {
        QStringList cells;
        for (int r = 0; r < table.RowCount(); ++r) cells << table.GetCell(column, r);
        return cells;
    }
};

TEST_F(PlanListsTest, LoadersTakeEnabledAndDisabledPlansByBeginTimeWithSerials)
{
    // Serials count shown rows from 1 while the ID column keeps the store's IDs: plan 2 at
    // 06:30:00 comes before plan 1 at 07:00:00, giving serials 1,2 and IDs 2,1.
    EXPECT_EQ(Column(once, PlanColumn::Serial), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(Column(once, PlanColumn::BeginTime), QStringList({QStringLiteral("06:30:00"), QStringLiteral("07:00:00")}));
    EXPECT_EQ(Column(once, PlanColumn::ID), QStringList({QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_EQ(Column(day, PlanColumn::PlanName), QStringList({QStringLiteral("Tom's"), QStringLiteral("已启用")}));
    EXPECT_EQ(day.GetCell(PlanColumn::PlanType, 0), Kind::Day);
    // InsertPlan builds the music path from the plan's name.
    EXPECT_EQ(day.GetCell(PlanColumn::MusicUrl, 0), QStringLiteral("/music/Tom's.mp3"));
    EXPECT_EQ(day.GetCell(PlanColumn::LimitEndDate, 0), QStringLiteral("不限制"));

    // 元旦, inserted second, is listed first, and the serials follow the shown order.
    EXPECT_EQ(Column(holidays, HolidayColumn::HolidayName), QStringList({QStringLiteral("元旦"), QStringLiteral("国庆节")}));
    EXPECT_EQ(Column(holidays, HolidayColumn::Serial), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(holidays.GetCell(HolidayColumn::EndDate, 1), QStringLiteral("2026-10-07"));
    EXPECT_EQ(holidays.GetCell(HolidayColumn::Status, 1), Status::Enabled);
}

// The start-up load reads every kind at once; each list must come out as
// its own reload makes it, cell for cell, whatever was in it before.
TEST_F(PlanListsTest, OneReadOfEveryKindFillsEachListAsItsOwnReloadDoes)
{
    // Plan 8 is a month plan; plan 9 is a day plan at 08:00:00, the same second as plan 5, Tom's.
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
        // Leftover rows the one-read reload must clear; the row-count check below catches any it
        // leaves.
        all[k].AddRows(9);  // a stale fill
        tables.emplace_back(kinds[k], &all[k]);
        // The reference: each kind read on its own into a clean table.
        lists.ReloadPlanTable(alone[k], kinds[k]);
    }
    lists.ReloadPlanTables(tables);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(kinds[k].toStdString());
        ASSERT_EQ(all[k].RowCount(), alone[k].RowCount());
        for (int r = 0; r < alone[k].RowCount(); ++r)
            for (int c = 0; c < RowCells::kCellCount; ++c) EXPECT_EQ(all[k].GetCell(c, r), alone[k].GetCell(c, r)) << r << ':' << c;
    }
    // Plans 5 and 9 share a second and come out by ID, so Tom's precedes same second.
    EXPECT_EQ(Column(all[1], PlanColumn::PlanName),
              QStringList({QStringLiteral("Tom's"), QStringLiteral("same second"), QStringLiteral("已启用")}));
    EXPECT_EQ(all[3].RowCount(), 1);
}

// Each case starts from the fixture's state. written is both the expected return and whether
// LastFailure is empty.
TEST_F(PlanListsTest, EachCommandChangesExactlyItsRows)
{
    // A row by its ID; an empty ID is every row of the list.
    const QString plansBefore = QStringLiteral("1:已启用 2:已禁用 3:成功完成 4:等待播放 5:已启用 6:已禁用 7:已启用");
    const QString holidaysBefore = QStringLiteral("1:已启用 2:已禁用");
    const PlanLists::SideTable& h = PlanLists::kHolidays;
    using Command = std::function<bool()>;
    // Deleting plan 5 as a once plan is refused because it is a day plan. Deleting all once plans
    // removes 1 to 4, including the Done and Waiting ones not shown in the list. Enabling all once
    // plans changes 1 and 2 and leaves 3 and 4 as they were. The non-numeric ID x matches nothing.
    struct Case {
        const char* name;
        Command run;
        bool written;
        QString plansAfter, holidaysAfter;
    } cases[] = {
        {"delete once", [&] { return lists.DeletePlans(Kind::Once, QStringLiteral("2")); }, true,
         QStringLiteral("1:已启用 3:成功完成 4:等待播放 5:已启用 6:已禁用 7:已启用"), holidaysBefore},
        {"delete a plan of another kind", [&] { return lists.DeletePlans(Kind::Once, QStringLiteral("5")); }, false, plansBefore, holidaysBefore},
        {"delete a plan that is gone", [&] { return lists.DeletePlans(Kind::Once, QStringLiteral("99")); }, false, plansBefore, holidaysBefore},
        {"delete all once", [&] { return lists.DeletePlans(Kind::Once, QString()); }, true,
         QStringLiteral("5:已启用 6:已禁用 7:已启用"), holidaysBefore},
        {"delete all day", [&] { return lists.DeletePlans(Kind::Day, QString()); }, true,
         QStringLiteral("1:已启用 2:已禁用 3:成功完成 4:等待播放 7:已启用"), holidaysBefore},
        {"enable day", [&] { return lists.SetPlanStatus(Kind::Day, QStringLiteral("6"), Status::Enabled); }, true,
         QStringLiteral("1:已启用 2:已禁用 3:成功完成 4:等待播放 5:已启用 6:已启用 7:已启用"), holidaysBefore},
        {"disable once", [&] { return lists.SetPlanStatus(Kind::Once, QStringLiteral("1"), Status::Disabled); }, true,
         QStringLiteral("1:已禁用 2:已禁用 3:成功完成 4:等待播放 5:已启用 6:已禁用 7:已启用"), holidaysBefore},
        {"disable a plan that is gone", [&] { return lists.SetPlanStatus(Kind::Once, QStringLiteral("x"), Status::Disabled); }, false,
         plansBefore, holidaysBefore},
        {"enable all once", [&] { return lists.SetPlanStatus(Kind::Once, QString(), Status::Enabled); }, true,
         QStringLiteral("1:已启用 2:已启用 3:成功完成 4:等待播放 5:已启用 6:已禁用 7:已启用"), holidaysBefore},
        {"disable all day", [&] { return lists.SetPlanStatus(Kind::Day, QString(), Status::Disabled); }, true,
         QStringLiteral("1:已启用 2:已禁用 3:成功完成 4:等待播放 5:已禁用 6:已禁用 7:已启用"), holidaysBefore},
        {"delete holiday", [&] { return lists.DeleteSide(h, QStringLiteral("2")); }, true, plansBefore, QStringLiteral("1:已启用")},
        {"delete a holiday that is gone", [&] { return lists.DeleteSide(h, QStringLiteral("9")); }, false, plansBefore, holidaysBefore},
        {"delete all holidays", [&] { return lists.DeleteSide(h, QString()); }, true, plansBefore, QString()},
        {"enable holiday", [&] { return lists.SetSideStatus(h, QStringLiteral("2"), true); }, true, plansBefore,
         QStringLiteral("1:已启用 2:已启用")},
        {"disable holiday", [&] { return lists.SetSideStatus(h, QStringLiteral("1"), false); }, true, plansBefore,
         QStringLiteral("1:已禁用 2:已禁用")},
        {"enable all holidays", [&] { return lists.SetSideStatus(h, QString(), true); }, true, plansBefore, QStringLiteral("1:已启用 2:已启用")},
        {"disable all holidays", [&] { return lists.SetSideStatus(h, QString(), false); }, true, plansBefore, QStringLiteral("1:已禁用 2:已禁用")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh rows and IDs for each case.
        for (const char* reset : {"delete from tb_Plan", "delete from tb_Holiday", "delete from sqlite_sequence"})
            ASSERT_TRUE(db.store.ExecuteSql(QLatin1String(reset), kDatabasePath));
        // Re-inserts the rows and reloads the tables the commands work on.
        SetUp();

        EXPECT_EQ(c.run(), c.written);
        // A false result must leave failure text even when nothing matched, and a true one must
        // leave none.
        EXPECT_EQ(lists.LastFailure().isEmpty(), c.written) << lists.LastFailure().toStdString();

        EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), c.plansAfter);
        EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Holiday")), c.holidaysAfter);
    }
}

// A change of one plan read alone gives the book and the list what reading
// the whole kind gives: the same records in the same order (begin time,
// then ID, which decides which of two plans of one second rings first).
TEST_F(PlanListsTest, OnePlanReadAgainTakesItsPlaceAsAWholeReadWould)
{
    // book and table follow single-plan reloads; whole and wholeTable are rebuilt from the whole
    // kind after each step as the reference.
    PlanBook book, whole;
    RowTableModel table{true}, wholeTable{true};
    for (RowTableModel* t : {&table, &wholeTable}) DefinePlanColumns(*t);
    PlanLists one{db.store, holidays, nullptr, &book};
    PlanLists all{db.store, holidays, nullptr, &whole};
    // Plan 8 at 08:30:00 gives the later cases a second to collide with.
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("d8"), QStringLiteral("08:30:00"));  // 8
    one.ReloadPlanTable(table, Kind::Day);
    // Cases run in order on one database, each building on the last. Plan 6 moves to plan 8's
    // second and must sort first by its lower ID. Plan 9 joins that second, and a disabled plan
    // keeps its place. Plans 5 and 9 then leave the day list, by deletion and by a change of kind.
    struct Case {
        const char* name;
        const char* sql;
        const char* id;
    } cases[] = {
        {"moved later", "update tb_Plan set BeginTime = '09:30:00' where ID = 5", "5"},
        {"moved to another's second: the lower ID first", "update tb_Plan set BeginTime = '08:30:00' where ID = 6", "6"},
        {"a new plan", "insert into tb_Plan (ID, PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, "
                       "LimitEndDate) values (9, '每天定时播放', '已启用', 'd9', '每天', '08:30:00', '08:31:00', '/m/a.mp3', '不限制', '不限制')",
         "9"},
        {"disabled: still listed", "update tb_Plan set Status = '已禁用' where ID = 8", "8"},
        {"deleted", "delete from tb_Plan where ID = 5", "5"},
        {"now of another kind", "update tb_Plan set PlanType = '每周定时播放' where ID = 9", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db.store.ExecuteSql(QString::fromUtf8(c.sql), kDatabasePath));
        // Given the day kind and the changed ID whether or not that plan is still a day plan.
        one.ReloadPlan(table, Kind::Day, QLatin1String(c.id));
        all.ReloadPlanTable(wholeTable, Kind::Day);
        QStringList ids, wholeIds;
        // ID and begin time together catch both a wrong order and a stale time.
        for (const PlanRecord& plan : book.Records(PlanKind::Day)) ids << plan.row.ID + QLatin1Char(':') + plan.row.BeginTime;
        for (const PlanRecord& plan : whole.Records(PlanKind::Day)) wholeIds << plan.row.ID + QLatin1Char(':') + plan.row.BeginTime;
        EXPECT_EQ(ids, wholeIds);
        ASSERT_EQ(table.RowCount(), wholeTable.RowCount());
        for (int r = 0; r < table.RowCount(); ++r)
            for (int col = 0; col < RowCells::kCellCount; ++col) EXPECT_EQ(table.GetCell(col, r), wholeTable.GetCell(col, r)) << r << ':' << col;
    }
}

TEST_F(PlanListsTest, AFailedWriteIsToldWithTheStoresWordsAndChangesNothing)
{
    // Beginning an immediate transaction on a second connection takes SQLite's reserved lock, so
    // the store's writes fail until the rollback below.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.DataFile().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(other, "mpo&tkw", 7), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_FALSE(lists.SetPlanStatus(Kind::Day, QStringLiteral("6"), Status::Enabled));
    EXPECT_TRUE(lists.LastFailure().contains(QStringLiteral("The database file is locked"))) << lists.LastFailure().toStdString();
    // The delete is refused under the same lock.
    EXPECT_FALSE(lists.DeletePlans(Kind::Day, QStringLiteral("5")));
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The fixture's states exactly: plan 6 is still disabled and plan 5 is still there.
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), QStringLiteral("1:已启用 2:已禁用 3:成功完成 4:等待播放 5:已启用 6:已禁用 7:已启用"));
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
    // Reload so plan 5 picks up the output row just written.
    lists.ReloadPlanTable(day, Kind::Day);
    // With an output row the cell shows the sink name and its channel in brackets; without one it
    // shows the default-output word.
    EXPECT_EQ(Column(day, PlanColumn::OutputText),
              QStringList({QStringLiteral("teaching_building（左声道）"), QStringLiteral("默认输出")}));
    // PlanRowAt turns a table row back into a PlanRow, output fields included.
    const PlanRow withOutput = PlanRowAt(day, 0);
    EXPECT_EQ(withOutput.Output, QStringLiteral("teaching_building"));
    EXPECT_EQ(withOutput.Channel, QStringLiteral("左声道"));
    EXPECT_EQ(withOutput.FadeOutSeconds, QStringLiteral("5"));
    EXPECT_EQ(withOutput.Chime, QStringLiteral("/m/chime.mp3"));
    // Plan 6's Output stays empty though its cell shows the default-output word.
    EXPECT_EQ(PlanRowAt(day, 1).Output, QString());

    // Deleting the plan also removes its tb_PlanOutput row, counted through the shell.
    ASSERT_TRUE(lists.DeletePlans(Kind::Day, withOutput.ID));
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select count(*) from tb_PlanOutput;")),
              QStringLiteral("0\n"));
}

}  // namespace
