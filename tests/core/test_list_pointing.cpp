// The commands of a list act on the row the user pointed at, driven through
// the real views with mouse and key events, and checked in the database.
#include "ColumnLayouts.h"
#include "Fixtures.h"
#include "MainWindowHarness.h"
#include "PlanRunner.h"
#include "RunRecorder.h"
#include "PlaybackControl.h"
#include "ufrmEditKinds.h"
#include "RowListView.h"
#include "Words.h"
#include "RowTableModel.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

using namespace UserInput;

// Declared ahead because Scenario's steps take a ListPointingTest reference.
class ListPointingTest;

// One user-driven case: its name, the steps run against the fixture, and the expected row states
// afterwards.
struct Scenario {
    const char* name;
    std::function<void(ListPointingTest&)> steps;
    // "ID:Status" of every plan afterwards, then of every log row.
    const char* plans;
    // Most cases expect an empty log.
    const char* log = "";
};

// Parameterised over kScenarios; each case runs its steps and then the shared checks in
// OnlyThePointedRowChanges.
class ListPointingTest : public MainWindowHarness, public ::testing::WithParamInterface<Scenario> {
public:
    QTemporaryDir musicDir;

    // Rows go straight into the store before any step shows the window, so the first load sees all
    // eight; begin times 09:01..09:08 fix row n-1 to ID n.
    void SetUp() override
    {
        // Eight weekly plans: ID n shows in row n-1 (by begin time); ID 4 disabled.
        for (int n = 1; n <= 8; ++n)
            InsertPlan(db.store, Kind::Week, n == 4 ? Status::Disabled : Status::Enabled, QStringLiteral("w%1").arg(n),
                       QStringLiteral("09:0%1:00").arg(n), QStringLiteral("周一、二、三、四、五"));
    }

    // Activating the window and waiting until it is exposed lets the synthetic mouse and key
    // events reach the real widgets.
    void Show()
    {
        window.resize(1200, 900);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Opens the weekly tab with a click on its caption; the keyboard focus
    // arrives in the list by the Tab key.
    RowListView* OpenWeekTab()
    {
        auto* tabs = Find<QTabWidget>("pgcPlan");
        QTabBar* bar = tabs->tabBar();
        // Tab 2 is the weekly list; clicking its caption is the same path a user takes.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        auto* list = Find<RowListView>("vstWeek");
        bar->setFocus(Qt::MouseFocusReason);
        // Tabs through at most 20 widgets from the tab bar; the expectation below fails if the
        // list never got focus.
        for (int i = 0; i < 20 && !list->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(list->hasFocus());
        return list;
    }

    // Focus leaves the list and comes back, as when a menu closes.
    static void RefocusList(RowListView* list)
    {
        // Clearing and then setting focus with the popup reason reproduces focus coming back after
        // a menu closes.
        list->clearFocus();
        list->setFocus(Qt::PopupFocusReason);
    }

    // Two once plans of today that an earlier run left waiting; both play.
    void QueueTwoOncePlans()
    {
        // The file only has to exist; the faked player length of 60000 keeps the music longer than
        // either plan, so the plans end by their end times.
        const QString music = musicDir.filePath(QStringLiteral("bell.mp3"));
        QFile(music).open(QIODevice::WriteOnly);
        player.lengths[music] = 60000;
        // o1 runs 08:00:00–08:00:10 and o2 08:00:05–08:00:30, both waiting today; after the eight
        // weekly plans they get IDs 9 and 10.
        for (auto [name, begin, end] : {std::tuple{"o1", "08:00:00", "08:00:10"}, {"o2", "08:00:05", "08:00:30"}})
            ASSERT_TRUE(db.store.ExecuteSql(
                QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                               "LimitBeginDate, LimitEndDate) values ('一次性定时播放', '等待播放', ?, '2026-12-14', ?, ?, ?, "
                               "'不限制', '不限制')"),
                kDatabasePath, {QLatin1String(name), QLatin1String(begin), QLatin1String(end), music}));
    }
};

const char* const kAllWeekPlans = "1:已启用 2:已启用 3:已启用 4:已禁用 5:已启用 6:已启用 7:已启用 8:已启用";

const Scenario kScenarios[] = {
    {"FreshListRightClickSeventhRowThenDelete",
     [](ListPointingTest& t) {
         t.Show();
         RowListView* list = t.OpenWeekTab();
         // Row 6 holds ID 7, so only plan 7 is deleted.
         RightClick(list, 6);
         EXPECT_TRUE(ChooseFromMenu(QStringLiteral("删除")));
     },
     "1:已启用 2:已启用 3:已启用 4:已禁用 5:已启用 6:已启用 8:已启用"},
    {"AfterEnableAllReloadsNoRowIsActedOn",
     [](ListPointingTest& t) {
         t.Show();
         RowListView* list = t.OpenWeekTab();
         // Row 2 is selected before enable-all; after the reload no row is chosen, so every
         // single-row command is greyed and the Delete key removes nothing, while plan 4 becomes
         // enabled.
         Press(list, Qt::LeftButton, 2);
         RightClick(list, 2);
         EXPECT_TRUE(ChooseFromMenu(QStringLiteral("启用全部")));
         ListPointingTest::RefocusList(list);
         for (const char* command : {"删除", "禁用", "修改", "启用", "试听"}) {
             MenuKey(list);
             EXPECT_FALSE(ChooseFromMenu(QString::fromUtf8(command))) << command << " should be greyed";
         }
         QTest::keyClick(list, Qt::Key_Delete);
     },
     "1:已启用 2:已启用 3:已启用 4:已启用 5:已启用 6:已启用 7:已启用 8:已启用"},
    {"ClickOneRowRightClickAnotherThenDelete",
     [](ListPointingTest& t) {
         t.Show();
         RowListView* list = t.OpenWeekTab();
         // The right-click moves the target from row 0 to row 2, so ID 3 is deleted and ID 1
         // stays.
         Press(list, Qt::LeftButton, 0);
         RightClick(list, 2);
         EXPECT_TRUE(ChooseFromMenu(QStringLiteral("删除")));
     },
     "1:已启用 2:已启用 4:已禁用 5:已启用 6:已启用 7:已启用 8:已启用"},
    {"MiddleClickSelectsAndTheDeleteKeyDeletesThatRow",
     [](ListPointingTest& t) {
         t.Show();
         RowListView* list = t.OpenWeekTab();
         Press(list, Qt::LeftButton, 1);
         // A middle-button press selects row 4 as well, so Delete removes ID 5 instead of ID 2.
         Press(list, Qt::MiddleButton, 4);
         QTest::keyClick(list, Qt::Key_Delete);
     },
     "1:已启用 2:已启用 3:已启用 4:已禁用 6:已启用 7:已启用 8:已启用"},
    {"RightClickOnEmptySpaceClearsTheSelection",
     [](ListPointingTest& t) {
         t.Show();
         RowListView* list = t.OpenWeekTab();
         Press(list, Qt::LeftButton, 1);
         // Right-clicking empty space drops the selection: the single-row disable is greyed, yet
         // disable-all still disables all eight.
         RightClick(list, -1);
         EXPECT_FALSE(ChooseFromMenu(QStringLiteral("禁用")));
         MenuKey(list);
         EXPECT_TRUE(ChooseFromMenu(QStringLiteral("禁用全部")));
     },
     "1:已禁用 2:已禁用 3:已禁用 4:已禁用 5:已禁用 6:已禁用 7:已禁用 8:已禁用"},
    {"StopCommandAfterTheSelectedPlayingRowEndedByItself",
     [](ListPointingTest& t) {
         // At 08:00:00 CheckPlaying starts o1 at the queue head; at 08:00:11 o1 is past its
         // 08:00:10 end, so the tick finishes it and o2 starts. The stop command is then greyed,
         // since the selected row ended on its own, and o2 keeps playing. In the expected states 9
         // has finished, 10 is still waiting in the store, and the flushed log holds one success.
         t.clock.Set(QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0)));
         t.QueueTwoOncePlans();
         t.Show();
         t.engine.Runner().CheckPlaying();
         auto* queue = t.Find<RowListView>("vstPlaying");
         ASSERT_EQ(t.engine.PlayingQueue().GetCell(PlanColumn::Status, 0), Status::Playing);
         Press(queue, Qt::LeftButton, 0);
         t.clock.Set(QDateTime(QDate(2026, 12, 14), QTime(8, 0, 11)));
         t.engine.MusicTick();  // o1 reached its end time; o2 starts
         ASSERT_EQ(t.engine.PlayingQueue().GetCell(PlanColumn::PlanName, 0), QStringLiteral("o2"));
         MenuKey(queue);
         EXPECT_FALSE(ChooseFromMenu(QStringLiteral("停止所选计划")));
         EXPECT_EQ(t.engine.PlayingQueue().GetCell(PlanColumn::Status, 0), Status::Playing);
         EXPECT_TRUE(t.engine.Recorder().Flush());
     },
     "1:已启用 2:已启用 3:已启用 4:已禁用 5:已启用 6:已启用 7:已启用 8:已启用 9:成功完成 10:等待播放", "1:成功完成"},
};

// After each scenario both tables must match exactly and no message box may have been shown.
TEST_P(ListPointingTest, OnlyThePointedRowChanges)
{
    GetParam().steps(*this);
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), QString::fromUtf8(GetParam().plans));
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Log")), QString::fromUtf8(GetParam().log));
    for (const auto& box : db.boxes.shown) ADD_FAILURE() << "unexpected box: " << box.text.toStdString();
}

// Each instance is named after its scenario.
INSTANTIATE_TEST_SUITE_P(UserDrivenLists, ListPointingTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

using ListKeysTest = MainWindowHarness;

TEST_F(ListKeysTest, EnterOpensTheSelectedRowF5ReloadsAndTheTimeDisplaysSpeakTheirText)
{
    // Only the weekly editor is installed, in slot 2; the other list kinds get no editor.
    TfrmEditWeek editWeek(Control(), db.boxes, clock, &window);
    window.SetEditors({nullptr, nullptr, &editWeek, nullptr, nullptr});
    InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("w1"), QStringLiteral("09:00:00"), QStringLiteral("周一"));
    InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("w2"), QStringLiteral("10:00:00"), QStringLiteral("周二"));
    window.show();
    QApplication::setActiveWindow(&window);
    Find<QTabWidget>("pgcPlan")->setCurrentIndex(2);
    auto* list = Find<RowListView>("vstWeek");
    list->setFocus(Qt::TabFocusReason);

    // Return with no selection opens nothing; after row 1 is pressed it opens the editor filled
    // from w2.
    QTest::keyClick(list, Qt::Key_Return);  // nothing selected: nothing opens
    EXPECT_FALSE(editWeek.isVisible());
    Press(list, Qt::LeftButton, 1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(editWeek.isVisible());
    EXPECT_EQ(editWeek.findChild<QLineEdit*>(QStringLiteral("edtPlanName"))->text(), QStringLiteral("w2"));
    editWeek.hide();

    // w3 goes into the store behind the view's back; F5 reloads it, showing three rows with no row
    // chosen.
    InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("w3"), QStringLiteral("11:00:00"), QStringLiteral("周三"));
    QApplication::setActiveWindow(&window);
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_F5);
    EXPECT_EQ(engine.WeekTable().RowCount(), 3);
    EXPECT_EQ(engine.WeekTable().FocusedRow(), -1);  // a reload leaves no row chosen

    auto* clockPanel = Find<QLabel>("pnlTime");
    // Each time label's accessible name mirrors its text, so screen readers speak what is shown.
    EXPECT_EQ(clockPanel->accessibleName(), clockPanel->text());
    clock.Advance(1000);
    // ShowClock updates the text and the accessible name together, in ClockText's two-line form.
    window.ShowClock();
    EXPECT_EQ(clockPanel->accessibleName(), QStringLiteral("2026年12月15日\n00:00:00"));
    // The remaining-plan label speaks the plan's end time, and its description names what that
    // time is.
    engine.Playback().MutableState().planEnd = QTime(8, 45);
    engine.Playback().NotifyChanged();
    EXPECT_EQ(Find<QLabel>("lblRemainingPlan")->accessibleName(), QStringLiteral("08:45:00"));
    EXPECT_EQ(Find<QLabel>("lblRemainingPlan")->accessibleDescription(), QStringLiteral("当前计划－结束时间"));
}

// 删除全部 asks first, naming the list; 否 keeps every row, 是 empties the
// list (and only that list).
TEST_F(ListKeysTest, DeleteAllAsksFirstNamingTheList)
{
    InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("w1"), QStringLiteral("09:00:00"), QStringLiteral("周一"));
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("d1"), QStringLiteral("10:00:00"));
    InsertHoliday(db.store, QStringLiteral("元旦"), Status::Enabled, QStringLiteral("2027-01-01"), QStringLiteral("2027-01-01"));
    window.show();
    engine.WaitForStartWork();
    // Each case triggers one delete-all action with a preset answer and gives the table states
    // expected after it.
    struct Case {
        const char* action;
        bool answer;
        const char* question;
        const char* plans;
        const char* holidays;
    } cases[] = {
        {"mniDeleteAllWeek", false, "即将删除【每周定时播放】的全部计划，删除后不能恢复！\r\r选择【是】继续删除，选择【否】取消操作。",
         "1:已启用 2:已启用", "1:已启用"},
        {"mniDeleteAllWeek", true, "即将删除【每周定时播放】的全部计划，删除后不能恢复！\r\r选择【是】继续删除，选择【否】取消操作。",
         "2:已启用", "1:已启用"},
        {"mniDeleteAllHoliday", false, "即将删除【排除节假日】的全部记录，删除后不能恢复！\r\r选择【是】继续删除，选择【否】取消操作。",
         "2:已启用", "1:已启用"},
        {"mniDeleteAllHoliday", true, "即将删除【排除节假日】的全部记录，删除后不能恢复！\r\r选择【是】继续删除，选择【否】取消操作。",
         "2:已启用", ""},
    };
    // Cases run in order on the same data, so each expects the result of the ones before it:
    // declining keeps rows, and confirming the weekly delete leaves only the daily plan (ID 2) and
    // the holiday.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.answer ? " 是" : " 否"));
        db.boxes.shown.clear();
        db.boxes.answers = {c.answer};
        Find<QAction>(c.action)->trigger();
        // Exactly one question box must appear per trigger, with the list's name in its text.
        ASSERT_EQ(db.boxes.shown.size(), 1u);
        EXPECT_EQ(db.boxes.shown[0].text, QString::fromUtf8(c.question));
        EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Plan")), QString::fromUtf8(c.plans));
        EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Holiday")), QString::fromUtf8(c.holidays));
    }
    // The shown tables agree with the store: weekly and holiday lists empty, the daily list
    // untouched.
    EXPECT_EQ(engine.WeekTable().RowCount(), 0);
    EXPECT_EQ(engine.DayTable().RowCount(), 1);
    EXPECT_EQ(engine.HolidayTable().RowCount(), 0);
}

// 删除全部运行日志 from the log's menu: the engine deletes the rows and
// records it; the list shows the log as it is now (empty).
TEST_F(ListKeysTest, DeletingTheWholeLogEmptiesTheListAndIsRecorded)
{
    // Two log rows on different days; showing all logs lists both before the delete.
    InsertLog(db.store, QStringLiteral("2026-12-14 07:00:00"), QStringLiteral("早读"));
    InsertLog(db.store, QStringLiteral("2026-12-13 07:00:00"), QStringLiteral("早读"));
    window.show();
    engine.WaitForStartWork();
    Find<QAction>("mniShowAllLog")->trigger();
    ASSERT_EQ(engine.LogTable().RowCount(), 2);
    // Deleting the whole log asks nothing: any box shown fails the test at the end.
    Find<QAction>("mniDeleteAllLog")->trigger();
    EXPECT_EQ(engine.LogTable().RowCount(), 0);
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Log")), QString());
    engine.Changes().Flush();
    // After a flush the change table holds exactly one row for the log deletion.
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select What from tb_Change;")), QStringLiteral("删除全部运行日志\n"));
    for (const auto& box : db.boxes.shown) ADD_FAILURE() << "unexpected box: " << box.text.toStdString();
}

}  // namespace
