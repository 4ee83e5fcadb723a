/*
 * Checks the real main window built by MainWindowHarness, whose members window, engine, clock, db,
 * player and ini the tests use directly. Rows go into the database before window.show(), either
 * through the sqlcipher shell or through db.store. The tests then read lists, labels, timers,
 * menus, play buttons and editors by object name through Find. A message box's answer is queued in
 * db.boxes.answers before the action that asks, and each box shown is recorded in db.boxes.shown
 * with its kind and text. Simulated time moves through clock.Set, clock.Advance and Drive.
 */
#include "ColumnLayouts.h"
#include "FakeCommandRunner.h"
#include "FakeMusicPlayer.h"
#include "HolidayWriter.h"
#include "IniHelper.h"
#include "PlanWriter.h"
#include "ufrmEditHoliday.h"
#include "ufrmBatchAdd.h"
#include "ufrmEditKinds.h"
#include "ManualClock.h"
#include "RunLog.h"
#include "RunRecorder.h"
#include "SecondPhasedTimer.h"
#include "Words.h"
#include "RowListView.h"
#include "TestDatabase.h"
#include "RowTableModel.h"
#include "ufrmMain.h"
#include "AccessibleNames.h"
#include "FakeSinks.h"
#include "Fixtures.h"
#include "MainWindowHarness.h"
#include "PlayingQueue.h"
#include "QtTranslations.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QStyle>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Adds Captions to the shared harness, so each list test can compare a list's whole header in one
// expectation.
class MainWindowTest : public MainWindowHarness {
protected:
    // The columns a list shows, and so what a screen reader finds in it.
    QStringList Captions(const char* listName)
    {
        QStringList captions;
        auto* list = Find<RowListView>(listName);
        // A list that Find does not return gives an empty caption list, which then fails the
        // caller's comparison instead of crashing here.
        if (!list) return captions;
        // Walks every model column, not only the visible ones, and fails on any hidden column, so
        // the returned captions are exactly the columns shown.
        for (int c = 0; c < list->model()->columnCount(); ++c) {
            EXPECT_FALSE(list->isColumnHidden(c)) << listName << " " << c;
            captions << list->model()->headerData(c, Qt::Horizontal).toString();
        }
        return captions;
    }
};

TEST_F(MainWindowTest, CaptionTabsAndAccessibleNames)
{
    // The same title string opens each desktop notice in the readiness tests, joined to the
    // warning by a bar.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("霁音定时播放音乐软件 V2.0"));
    // The icon is drawn from the SVG the install puts in the icon theme.
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull()) << "no SVG icon engine: is libqt6svg6 installed?";
    auto* tabs = Find<QTabWidget>("pgcPlan");
    ASSERT_NE(tabs, nullptr);
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
    // Six tabs in this order: the four plan kinds, then the two holiday lists; the context-menu
    // test below right-clicks tab 1, the daily tab.
    EXPECT_EQ(captions, QStringList({QStringLiteral("★一次性定时播放（不排除节假日）"), QStringLiteral("★每天定时播放"),
                                     QStringLiteral("★每周定时播放"), QStringLiteral("★每月定时播放"),
                                     QStringLiteral("☆排除节假日"), QStringLiteral("☆调休上班日")}));
    // The one-off tab is the one selected when the window opens.
    EXPECT_EQ(tabs->currentIndex(), 0);

    struct Named {
        const char* objectName;
        const char* accessibleName;
    } named[] = {{"vstOnce", "★一次性定时播放（不排除节假日）"},
                 {"vstDay", "★每天定时播放"},
                 {"vstWeek", "★每周定时播放"},
                 {"vstMonth", "★每月定时播放"},
                 {"vstHoliday", "☆排除节假日"},
                 {"vstWorkday", "☆调休上班日"},
                 {"vstPlaying", "正在执行的计划"},
                 {"vstLog", "运行日志"},
                 {"trckbrLeft", "左声道音量"},
                 {"trckbrRight", "右声道音量"}};
    // Widgets that Find does not return are skipped here rather than failed.
    for (const Named& n : named) {
        auto* widget = Find<QWidget>(n.objectName);
        if (widget) {
            EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(n.accessibleName)) << n.objectName;
        }
    }
    // Play, pause and stop all start disabled because nothing plays yet;
    // PlayControlsFollowTestListenAndTheButtons shows when each turns on.
    for (const char* name : {"btnPlay", "btnPause", "btnStop"}) {
        auto* button = Find<QPushButton>(name);
        if (button) {
            EXPECT_FALSE(button->isEnabled()) << name;
        }
    }
    auto* left = Find<QSlider>("trckbrLeft");
    ASSERT_NE(left, nullptr);
    // The top of 255 matches one byte per channel, the width the volume test below writes back
    // into the shared volume word.
    EXPECT_EQ(left->maximum(), 255);
    EXPECT_EQ(left->toolTip(), QStringLiteral("调整左声道"));
    EXPECT_EQ(Find<QPushButton>("btnSetting")->text(), QStringLiteral("系统设置"));
    // All three time labels read zero before any plan plays.
    for (const char* name : {"lblRemainingPlan", "lblAllTime", "lblRemainingTime"})
        EXPECT_EQ(Find<QLabel>(name)->text(), QStringLiteral("00:00:00")) << name;
}

TEST_F(MainWindowTest, TheSevenListsHaveTheirColumns)
{
    const QStringList plan({QStringLiteral("序号"), QStringLiteral("计划状态"), QStringLiteral("计划名称"),
                            QStringLiteral("播放日期"), QStringLiteral("开始时间"), QStringLiteral("结束时间"),
                            QStringLiteral("播放内容"), QStringLiteral("输出"), QStringLiteral("开始限制日期"),
                            QStringLiteral("结束限制日期 "), QStringLiteral("作息方案"), QStringLiteral("轮换")});
    // The playing queue shares the twelve plan captions with the four plan lists; 结束限制日期 carries a
    // trailing space, and the expectation must match it exactly.
    for (const char* name : {"vstOnce", "vstDay", "vstWeek", "vstMonth", "vstPlaying"})
        EXPECT_EQ(Captions(name), plan) << name;
    EXPECT_EQ(Captions("vstHoliday"), QStringList({QStringLiteral("序号"), QStringLiteral("状态"), QStringLiteral("节假日名称"),
                                                   QStringLiteral("开始日期"), QStringLiteral("结束日期")}));
    EXPECT_EQ(Captions("vstLog"),
              QStringList({QStringLiteral("序号"), QStringLiteral("消息生成时间"), QStringLiteral("计划状态"),
                           QStringLiteral("计划名称"), QStringLiteral("播放日期"), QStringLiteral("开始时间"),
                           QStringLiteral("结束时间"), QStringLiteral("播放内容"), QStringLiteral("开始限制日期"),
                           QStringLiteral("结束限制日期 ")}));
    auto* once = Find<RowListView>("vstOnce");
    // The column is found through SectionOf rather than a fixed index, so reordering the layout
    // does not break the width check of 270.
    EXPECT_EQ(once->columnWidth(once->Adapter().SectionOf(PlanColumn::MusicUrl)), 270);
    EXPECT_EQ(once->header()->height(), 25);
    EXPECT_EQ(once->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The view's adapter is the engine's table object itself, so the view and the engine work on
    // one table.
    EXPECT_EQ(&once->Adapter(), &engine.OnceTable());
    EXPECT_TRUE(engine.LogTable().Sortable());
    // The log's time is shown whole, at this font and at a larger one.
    auto* log = Find<RowListView>("vstLog");
    // The allowance is the style's focus-frame margin on both sides plus 4 pixels, so the check
    // follows the style in use rather than a fixed width.
    const int margins = 2 * log->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
    const QString moment = QStringLiteral("2026-12-13 08:00:00");
    EXPECT_GE(log->columnWidth(log->Adapter().SectionOf(LogColumn::CreateTime)), log->fontMetrics().horizontalAdvance(moment) + margins);
    QFont large = log->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    log->setFont(large);
    // DefineLogColumns is called again after the font change so the widths are recomputed from the
    // new metrics, and the same full date-time string must still fit at 1.6 times the size.
    DefineLogColumns(engine.LogTable());
    EXPECT_GE(log->columnWidth(log->Adapter().SectionOf(LogColumn::CreateTime)), log->fontMetrics().horizontalAdvance(moment) + margins);
}

TEST_F(MainWindowTest, TimersHaveTheirIntervalsAndStartStates)
{
    struct Expected {
        const char* name;
        int interval;
        bool active;
    } timers[] = {{"tmrDateTime", 1000, true},
                  {"tmrCheckPlaying", 333, false}};  // runs while the queue has rows
    // Timers that Find does not return are skipped; each found one must match both its interval
    // and whether it runs.
    for (const Expected& e : timers) {
        auto* timer = Find<QTimer>(e.name);
        if (!timer) continue;
        EXPECT_EQ(timer->interval(), e.interval) << e.name;
        EXPECT_EQ(timer->isActive(), e.active) << e.name;
    }
    auto* planCheck = Find<SecondPhasedTimer>("tmrCheckPlan");
    ASSERT_NE(planCheck, nullptr);
    // Before Start the plan check fires three times a second, its offsets lying 333 apart, the
    // same as tmrCheckPlaying's interval.
    EXPECT_EQ(planCheck->Offsets(), (std::vector<int>{2, 335, 668}));
    // Once the settings are read: also where the default pre-roll of 1.5 s ends.
    engine.Start();
    EXPECT_EQ(planCheck->Offsets(), (std::vector<int>{2, 335, 502, 668}));
    // Start sets the plan check and the power check running, while the music tick stays off until
    // something plays.
    EXPECT_TRUE(planCheck->IsActive());
    auto* musicTick = Find<SecondPhasedTimer>("tmrMusicPlayTime");
    ASSERT_NE(musicTick, nullptr);
    EXPECT_EQ(musicTick->Period(), 1000);
    EXPECT_FALSE(musicTick->IsActive());
    auto* powerCheck = Find<SecondPhasedTimer>("tmrShutdown");
    ASSERT_NE(powerCheck, nullptr);
    EXPECT_EQ(powerCheck->Period(), 1000);
    EXPECT_TRUE(powerCheck->IsActive());
    // The playing check follows the queue.
    auto* playingCheck = Find<QTimer>("tmrCheckPlaying");
    ASSERT_NE(playingCheck, nullptr);
    // One queued entry carrying only an ID is enough to start the playing check, and clearing the
    // queue stops it again.
    QueueEntry entry;
    entry.plan.row.ID = QStringLiteral("1");
    engine.Queue().Append(entry);
    EXPECT_TRUE(playingCheck->isActive());
    engine.Queue().Clear();
    EXPECT_FALSE(playingCheck->isActive());
}

TEST_F(MainWindowTest, TheClockShowsTheInjectedTimeAndTurnsTheDate)
{
    auto* clockPanel = Find<QLabel>("pnlTime");
    ASSERT_NE(clockPanel, nullptr);
    // The harness clock starts one second before midnight, and the panel shows the date and the
    // time on two lines.
    EXPECT_EQ(clockPanel->text(), QStringLiteral("2026年12月14日\n23:59:59"));
    // Advancing one second and calling ShowClock directly, without waiting for tmrDateTime,
    // crosses midnight, so both the date and the time must turn.
    clock.Advance(1000);
    window.ShowClock();
    EXPECT_EQ(clockPanel->text(), QStringLiteral("2026年12月15日\n00:00:00"));
}

TEST_F(MainWindowTest, TheQuitQuestionKeepsTheWindowOnNoAndClosesItOnYes)
{
    window.show();
    // A single queued 否 makes close() return false and leaves the window shown; the box is
    // recorded as kind ask, with the full question text.
    db.boxes.answers = {false};
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(db.boxes.shown.size(), 1u);
    EXPECT_EQ(db.boxes.shown[0].kind, QStringLiteral("ask"));
    EXPECT_EQ(db.boxes.shown[0].text, QStringLiteral("是否要关闭软件？\r\r选择【是】关闭软件，选择【否】取消操作"));

    // With 是 queued instead, close() succeeds and the window is hidden.
    db.boxes.answers = {true};
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

// 今日静音 in the window: asked first; the rest of today's recurring bells
// are logged silenced, the button offers 恢复, and midnight ends it.
TEST_F(MainWindowTest, MuteTodayAsksSilencesTheRestOfTodayAndEndsAtMidnight)
{
    // Ten seconds before the daily noon bell, so the mute is in place before the bell is due.
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(11, 59, 50)));
    const QString music = db.ProgramDir() + QStringLiteral("/bell.mp3");
    QFile(music).open(QIODevice::WriteOnly);
    // The music file must exist on disk, and the fake player is given a one-second length for it.
    player.lengths[music] = 1000;
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("午休"), QStringLiteral("12:00:00"));
    // Every plan row, here just the one inserted, is pointed at the file written above.
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("update tb_Plan set MusicUrl = ?"), kDatabasePath, {music}));
    window.show();
    auto* mute = Find<QPushButton>("btnMuteToday");
    auto* next = Find<QLabel>("lblNextPlan");
    ASSERT_TRUE(mute && next);
    EXPECT_EQ(mute->text(), QStringLiteral("今日静音"));

    // The first click is answered 否: the question must be shown and the mute must stay off.
    db.boxes.answers = {false};
    QTest::mouseClick(mute, Qt::LeftButton);
    ASSERT_EQ(db.boxes.shown.size(), 1u);
    EXPECT_EQ(db.boxes.shown[0].text, TfrmMain::MuteQuestion());
    EXPECT_FALSE(engine.MutedToday()) << "否 keeps the bells";

    // The second click, answered 是, sets the mute, stores today under Main/MutedDate in the
    // settings file, and moves the next-bell label on to tomorrow.
    db.boxes.answers = {true};
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_TRUE(engine.MutedToday());
    EXPECT_EQ(mute->text(), QStringLiteral("恢复"));
    EXPECT_TRUE(next->text().contains(QStringLiteral("明天 12:00:00 午休"))) << next->text().toStdString();
    EXPECT_TRUE(Find<QLabel>("lblStatus")->text().contains(QStringLiteral("今日静音")));
    EXPECT_EQ(ini.IniReadString(QStringLiteral("Main"), QStringLiteral("MutedDate"), {}), QStringLiteral("2026-12-14"));
    // Driving past noon reaches the bell's second; the fake player must get no call, and the run
    // log must record the bell as 已静音.
    Drive(QDateTime(QDate(2026, 12, 14), QTime(12, 0, 2)));
    // Flush writes the recorder's pending rows, so the shell's direct read of tb_Log sees the
    // silenced bell.
    engine.Recorder().Flush();
    EXPECT_TRUE(player.calls.isEmpty()) << player.calls.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select PlanName, Status from tb_Log;")),
              QStringLiteral("午休|已静音\n"));

    // Two seconds before midnight plus three driven seconds cross into the next day, which ends
    // the mute with no click: the button and the status label go back.
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 58)));
    Drive(3000);
    EXPECT_FALSE(engine.MutedToday());
    EXPECT_EQ(mute->text(), QStringLiteral("今日静音"));
    EXPECT_FALSE(Find<QLabel>("lblStatus")->text().contains(QStringLiteral("今日静音")));
    // With the date turned, the same noon bell is today's again.
    EXPECT_TRUE(next->text().contains(QStringLiteral("今天 12:00:00 午休"))) << next->text().toStdString();
}

TEST_F(MainWindowTest, TheShowStepLoadsAShellFilledDatabaseIntoTheLists)
{
    // The rows cover each plan kind and status: o-done is a finished one-off dated before the
    // clock's day, and only one of the two log rows falls on the clock's day.
    TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values "
        "('一次性定时播放', '已启用', 'o-late', '2026-12-15', '07:00:00', '07:10:00', '/m/a.mp3', '不限制', '不限制'),"
        "('一次性定时播放', '已禁用', 'o-early', '2026-12-15', '06:30:00', '06:40:00', '/m/a.mp3', '不限制', '不限制'),"
        "('一次性定时播放', '成功完成', 'o-done', '2026-12-13', '06:00:00', '06:10:00', '/m/a.mp3', '不限制', '不限制'),"
        "('每天定时播放', '已启用', '已启用', '每天', '08:00:00', '08:10:00', '/m/b.mp3', '不限制', '不限制'),"
        "('每周定时播放', '已禁用', 'w', '周一、三、五', '09:00:00', '09:10:00', '/m/c.mp3', '2026-07-01', '2026-08-31'),"
        "('每月定时播放', '已启用', 'm', '每月 15 号', '10:00:00', '10:10:00', '/m/d.mp3', '不限制', '不限制');"
        "insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) values ('元旦', '已禁用', '2027-01-01', '2027-01-01');"
        "insert into tb_Log (CreateTime, PlanType, Status, PlanName) values "
        "('2026-12-14 08:10:00', '每天定时播放', '成功完成', 'today'),"
        "('2026-12-13 08:10:00', '每天定时播放', '成功完成', 'yesterday');"));
    window.show();

    // The finished one-off o-done is not listed, leaving two rows.
    EXPECT_EQ(engine.OnceTable().RowCount(), 2);
    // o-early is row 0 although it was inserted after o-late, so the list does not keep insertion
    // order.
    EXPECT_EQ(engine.OnceTable().GetCell(PlanColumn::PlanName, 0), QStringLiteral("o-early"));
    EXPECT_EQ(engine.DayTable().RowCount(), 1);
    EXPECT_EQ(engine.WeekTable().GetCell(PlanColumn::PlayDate, 0), QStringLiteral("周一、三、五"));
    EXPECT_EQ(engine.MonthTable().GetCell(PlanColumn::PlayDate, 0), QStringLiteral("每月 15 号"));
    EXPECT_EQ(engine.HolidayTable().GetCell(HolidayColumn::HolidayName, 0), QStringLiteral("元旦"));
    // The log opens on today's view, with one row and the today caption.
    EXPECT_EQ(engine.LogTable().RowCount(), 1);
    EXPECT_EQ(Find<QLabel>("lblLogTip")->text(), RunLog::TodayCaption());

    // Status words are coloured wherever they stand; the plan named 已启用 too.
    EXPECT_EQ(engine.OnceTable().TextColor(0, PlanColumn::Status), std::optional<quint32>(0xFF0000));
    EXPECT_EQ(engine.OnceTable().TextColor(1, PlanColumn::Status), std::optional<quint32>(0x008000));
    EXPECT_EQ(engine.DayTable().TextColor(0, PlanColumn::PlanName), std::optional<quint32>(0x008000));
    EXPECT_EQ(engine.HolidayTable().TextColor(0, HolidayColumn::Status), std::optional<quint32>(0xFF0000));
    // Ordinary text gets no colour, and neither does the log's 成功完成.
    EXPECT_EQ(engine.OnceTable().TextColor(0, PlanColumn::PlanName), std::nullopt);
    EXPECT_EQ(engine.LogTable().TextColor(0, LogColumn::Status), std::nullopt);
}

TEST_F(MainWindowTest, MenusBelongToTheirListsAndRunTheirCommands)
{
    auto* pmOnce = Find<QMenu>("pmOnce");
    ASSERT_NE(pmOnce, nullptr);
    QStringList items;
    // Separators are written as "-" so the whole menu, order included, is checked in one
    // comparison.
    for (QAction* action : pmOnce->actions()) items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, QStringList({QStringLiteral("试听"), QStringLiteral("-"), QStringLiteral("添加"), QStringLiteral("修改"),
                                  QStringLiteral("复制"), QStringLiteral("删除"), QStringLiteral("-"), QStringLiteral("启用"), QStringLiteral("禁用"),
                                  QStringLiteral("-"), QStringLiteral("启用全部"), QStringLiteral("禁用全部"),
                                  QStringLiteral("删除全部"), QStringLiteral("-"), QStringLiteral("导入计划…"),
                                  QStringLiteral("导出计划…")}));
    // The holiday and workday menus share one layout: no test-listen and no plan import or export,
    // but a calendar-file import at the end.
    for (const char* menu : {"pmHoliday", "pmWorkday"}) {
        QStringList captions;
        for (QAction* action : Find<QMenu>(menu)->actions()) captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        EXPECT_EQ(captions, QStringList({QStringLiteral("添加"), QStringLiteral("修改"), QStringLiteral("删除"), QStringLiteral("-"),
                                         QStringLiteral("启用"), QStringLiteral("禁用"), QStringLiteral("-"), QStringLiteral("启用全部"),
                                         QStringLiteral("禁用全部"), QStringLiteral("删除全部"), QStringLiteral("-"),
                                         QStringLiteral("从日历文件导入…")}))
            << menu;
    }
    // The results are discarded; only the lookup of each action is made.
    for (const char* name : {"mniNAddOnce", "mniTestMonth", "mniDeleteAllMonth", "mniEnableAllHoliday", "mniShowTodayLog",
                             "mniShowAllLog", "mniDeleteAllLog"})
        Find<QAction>(name);
    // With CustomContextMenu, each list's menu is opened by the window's own handler rather than
    // by Qt's default.
    for (const char* list : {"vstOnce", "vstDay", "vstWeek", "vstMonth", "vstHoliday", "vstLog"})
        EXPECT_EQ(Find<QWidget>(list)->contextMenuPolicy(), Qt::CustomContextMenu) << list;

    // A right click on a tab caption opens no menu.
    window.show();
    auto* tabs = Find<QTabWidget>("pgcPlan");
    EXPECT_NE(tabs->contextMenuPolicy(), Qt::CustomContextMenu);
    QTabBar* bar = tabs->tabBar();
    // A mouse context-menu event at the centre of the daily tab, with its global position mapped
    // from the bar, acts as a right click on that caption.
    QContextMenuEvent event(QContextMenuEvent::Mouse, bar->tabRect(1).center(), bar->mapToGlobal(bar->tabRect(1).center()));
    QApplication::sendEvent(bar, &event);
    // After the event, every menu under the window must still be hidden.
    for (QMenu* menu : window.findChildren<QMenu*>()) EXPECT_FALSE(menu->isVisible()) << menu->objectName().toStdString();

    // The monthly list's own "删除全部" acts on monthly plans only.
    TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "insert into tb_Plan (PlanType, Status, PlanName, BeginTime) values ('每月定时播放', '已启用', 'm', '10:00:00'),"
        "('每天定时播放', '已启用', 'd', '10:00:00');"));
    // 是 is queued before the trigger, so the delete goes ahead; the question names the monthly
    // kind.
    db.boxes.answers = {true};
    Find<QAction>("mniDeleteAllMonth")->trigger();
    EXPECT_EQ(db.boxes.shown.back().text,
              QStringLiteral("即将删除【每月定时播放】的全部计划，删除后不能恢复！\r\r选择【是】继续删除，选择【否】取消操作。"));
    // FieldAsString reads the first row; that it is d shows that the daily plan survived and the
    // monthly one went.
    EXPECT_EQ(db.store.QueryTable(QStringLiteral("select PlanName from tb_Plan"), kDatabasePath).FieldAsString(QStringLiteral("PlanName")),
              QStringLiteral("d"));

    // Switching to the full log changes the caption above the list.
    Find<QAction>("mniShowAllLog")->trigger();
    EXPECT_EQ(Find<QLabel>("lblLogTip")->text(), RunLog::AllCaption());
}

TEST_F(MainWindowTest, PlayControlsFollowTestListenAndTheButtons)
{
    QTemporaryDir dir;
    const QString music = dir.filePath(QStringLiteral("bell.mp3"));
    QFile(music).open(QIODevice::WriteOnly);
    // A length of 61000 ms is 61 s, shown as 00:01:01 in both the total and the remaining time
    // labels.
    player.lengths[music] = 61000;
    TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "insert into tb_Plan (PlanType, Status, PlanName, BeginTime, MusicUrl) values ('每天定时播放', '已启用', 'd', '10:00:00', '%1');").arg(music));
    window.show();
    auto* play = Find<QPushButton>("btnPlay");
    auto* pause = Find<QPushButton>("btnPause");
    auto* stop = Find<QPushButton>("btnStop");
    auto* musicTimer = Find<SecondPhasedTimer>("tmrMusicPlayTime");

    // Test-listen acts on the focused row, so row 0 is focused before the action.
    engine.DayTable().SetFocusedRow(0);
    Find<QAction>("mniTestDay")->trigger();
    EXPECT_EQ(player.openFile, music);
    EXPECT_EQ(Find<QLabel>("lblAllTime")->text(), QStringLiteral("00:01:01"));
    EXPECT_EQ(Find<QLabel>("lblRemainingTime")->text(), QStringLiteral("00:01:01"));
    // While playing, play is off and pause and stop are on, and the music tick runs to count the
    // remaining time down.
    EXPECT_FALSE(play->isEnabled());
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_TRUE(musicTimer->IsActive());

    // Pausing turns play back on and stop off, and halts the tick.
    pause->click();
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(musicTimer->IsActive());
    EXPECT_EQ(player.mode, PlayerMode::Paused);

    play->click();
    EXPECT_EQ(player.mode, PlayerMode::Playing);
    // Stop puts the player back to NotReady and resets the total time label to zero.
    stop->click();
    EXPECT_EQ(player.mode, PlayerMode::NotReady);
    EXPECT_EQ(Find<QLabel>("lblAllTime")->text(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(musicTimer->IsActive());
}

TEST_F(MainWindowTest, AddChangeAndDoubleClickOpenTheKindsEditor)
{
    TfrmEditDay editDay(Control(), db.boxes, clock, &window);
    TfrmEditHoliday editHoliday(Control(), db.boxes, clock, &window);
    // The slots follow the tab order (once, day, week, month, holiday), so index 1 is the daily
    // editor and index 4 the holiday editor; the other kinds get none here.
    window.SetEditors({nullptr, &editDay, nullptr, nullptr, &editHoliday});
    TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) "
        "values ('每天定时播放', '已启用', '早操', '每天', '08:00:00', '08:10:00', '/m/a.mp3', '不限制', '不限制');"));
    window.show();

    // No row is focused yet, so 修改 opens nothing.
    Find<QAction>("mniEditDay")->trigger();  // no focused row
    EXPECT_FALSE(editDay.isVisible());
    Find<QAction>("mniAddDay")->trigger();
    EXPECT_TRUE(editDay.isVisible());
    // Add mode shows 添加 both in the title and on the OK button.
    EXPECT_EQ(editDay.windowTitle(), QStringLiteral("添加: 每天定时播放"));
    EXPECT_EQ(editDay.findChild<QPushButton*>(QStringLiteral("btnOK"))->text(), QStringLiteral("添加"));
    editDay.hide();

    engine.DayTable().SetFocusedRow(0);
    auto* list = Find<RowListView>("vstDay");
    // The double-click is emitted with an index into the engine's day table, and the editor opens
    // in change mode, filled from row 0.
    emit list->doubleClicked(engine.DayTable().index(0, 4));
    EXPECT_TRUE(editDay.isVisible());
    EXPECT_EQ(editDay.windowTitle(), QStringLiteral("修改: 每天定时播放"));
    EXPECT_EQ(editDay.findChild<QLineEdit*>(QStringLiteral("edtPlanName"))->text(), QStringLiteral("早操"));
    editDay.hide();

    // 复制 from the row's menu: 添加 with the row's values; a new name makes a second plan.
    UserInput::RightClick(list, 0);
    // RightClick opens row 0's menu, and ChooseFromMenu picks an entry by its text, returning
    // whether it found one.
    ASSERT_TRUE(UserInput::ChooseFromMenu(QStringLiteral("复制")));
    EXPECT_TRUE(editDay.isVisible());
    EXPECT_EQ(editDay.windowTitle(), QStringLiteral("添加: 每天定时播放"));
    EXPECT_EQ(editDay.findChild<QLineEdit*>(QStringLiteral("edtPlanName"))->text(), QStringLiteral("早操"));
    EXPECT_EQ(editDay.findChild<QLineEdit*>(QStringLiteral("edtMusicUrl"))->text(), QStringLiteral("/m/a.mp3"));
    auto* ok = editDay.findChild<QPushButton*>(QStringLiteral("btnOK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    // Saving the copy unchanged is refused, because its name is taken; the label names the clash.
    EXPECT_EQ(editDay.findChild<QLabel*>(QStringLiteral("lblMsg"))->text(), QStringLiteral("提示: 此计划名称已存在: 早操"));
    editDay.findChild<QLineEdit*>(QStringLiteral("edtPlanName"))->setText(QStringLiteral("午操"));
    // Moved to noon, the copy's end moves with it (its music has no length
    // here: by the copied window), not six hours of a kept end.
    editDay.findChild<QComboBox*>(QStringLiteral("cbbBeginHour"))->setCurrentText(QStringLiteral("12"));
    // The end keeps the copied ten-minute window: 08:00 to 08:10 with the start moved to 12 gives
    // an end of 12:10.
    EXPECT_EQ(editDay.findChild<QComboBox*>(QStringLiteral("cbbEndHour"))->currentText(), QStringLiteral("12"));
    EXPECT_EQ(editDay.findChild<QComboBox*>(QStringLiteral("cbbEndMinute"))->currentText(), QStringLiteral("10"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(editDay.findChild<QLabel*>(QStringLiteral("lblMsg"))->text(), QStringLiteral("提示: 添加成功！"));
    ASSERT_EQ(engine.DayTable().RowCount(), 2);
    // Read back in ID order, the original is untouched, and the copy has the new name and times
    // and the same music.
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select PlanName, BeginTime, EndTime, MusicUrl from tb_Plan order by ID;")),
              QStringLiteral("早操|08:00:00|08:10:00|/m/a.mp3\n午操|12:00:00|12:10:00|/m/a.mp3\n"));
    editDay.hide();

    Find<QAction>("mniAddHoliday")->trigger();
    EXPECT_EQ(editHoliday.windowTitle(), QStringLiteral("添加: 排除节假日"));

    // 批量添加 is in the daily and weekly menus, opened for that kind.
    TfrmBatchAdd batch(Control(), &window);
    window.SetBatchAdd(&batch);
    // Only the daily and weekly menus have a batch entry, so there is no mniBatchOnce action.
    EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("mniBatchOnce")), nullptr);
    Find<QAction>("mniBatchWeek")->trigger();
    EXPECT_TRUE(batch.isVisible());
    // The weekly entry opens the batch form with the weekly kind already chosen.
    EXPECT_EQ(batch.findChild<QComboBox*>(QStringLiteral("cbbKind"))->currentText(), Kind::Week);
}

TEST(MainWindowVolume, SlidersStartFromTheVolumeAndWriteTheirChannel)
{
    // Built without the harness, so the fake volume holds a value before the window exists.
    TestDatabase db;
    ManualClock clock;
    FakeMusicPlayer player;
    FakeVolume volume;
    // Left reads the second-lowest byte and right reads the highest: 0x80FF1234 gives 0x12 and
    // 0x80, and the other two bytes end up zero.
    volume.value = 0x80FF1234;
    IniHelper ini{db.ProgramDir()};
    FakeCommandRunner commands;
    Engine engine{Services{clock, db.boxes, db.store, player, volume, ini, commands}};
    TfrmMain window{engine};
    auto* left = window.findChild<QSlider*>(QStringLiteral("trckbrLeft"));
    auto* right = window.findChild<QSlider*>(QStringLiteral("trckbrRight"));
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->value(), 0x12);
    EXPECT_EQ(right->value(), 0x80);
    EXPECT_EQ(volume.value, 0x80001200u);  // each move off 0 wrote its own high byte

    left->setValue(255);
    // Setting the left slider to 255 changes only its own byte: 0x80001200 becomes 0x8000FF00.
    EXPECT_EQ(volume.value, 0x8000FF00u);

    // A change made elsewhere moves the sliders and writes nothing back.
    const auto writes = volume.writes.size();
    // ChangeElsewhere moves both sliders, and the write count must not grow, so following an
    // outside change does not loop back into a write.
    volume.ChangeElsewhere(0x40001000);
    EXPECT_EQ(left->value(), 0x10);
    EXPECT_EQ(right->value(), 0x40);
    EXPECT_EQ(volume.writes.size(), writes);

    FakeVolume none;
    // When the volume cannot be read, the sliders start at 0.
    none.readable = false;
    Engine quietEngine{Services{clock, db.boxes, db.store, player, none, ini, commands}};
    TfrmMain quiet{quietEngine};
    EXPECT_EQ(quiet.findChild<QSlider*>(QStringLiteral("trckbrLeft"))->value(), 0);
}

}  // namespace

// Qt's own buttons and dialogs speak Chinese, as the program's texts do.
TEST(QtTranslations, QtsOwnTextsAreChinese)
{
    // A false return means the Qt translation files were not found; the message names the package
    // that ships them.
    ASSERT_TRUE(InstallQtTranslations(*QCoreApplication::instance())) << "qt6-translations-l10n is not installed";
    // The calls use Qt's own contexts and source texts, so they test the loaded Qt catalogue, not
    // the program's texts.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("打开(&O)"));
}

namespace {

// What a screen reader finds: a name on every control a Tab reaches (the
// last one too), list rows read by the plan's name and state, only the
// shown columns, and the volume in per cent.
TEST_F(MainWindowTest, AScreenReaderHearsNamesRowsByPlanAndVolumeInPerCent)
{
    TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values "
        "('每天定时播放', '已启用', '早读', '每天', '07:30:00', '07:50:00', '/m/a.mp3', '不限制', '不限制');"));
    window.show();
    QCoreApplication::processEvents();
    // UnnamedTabStops returns the tab stops that have no accessible name, so an empty list means
    // each one is named.
    EXPECT_EQ(UnnamedTabStops(&window), QStringList());

    auto* list = Find<RowListView>("vstDay");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(face, nullptr);
    QAccessibleTableInterface* table = face->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 1);
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c) headers << table->columnDescription(c);
    // Hidden columns must not reach the accessible table, so a reader never hears the ID or the
    // internal output fields.
    for (const char* hidden : {"ID", "计划类型", "Output", "Channel", "FadeOutSeconds", "Chime", "SpeechText", "SpeechRepeat"})
        EXPECT_FALSE(headers.contains(QString::fromUtf8(hidden))) << hidden;
    // The first cell reads the name and the status joined by a Chinese comma; other cells add
    // their header and value after a semicolon.
    EXPECT_EQ(table->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("早读，已启用"));
    EXPECT_EQ(table->cellAt(0, list->Adapter().SectionOf(PlanColumn::BeginTime))->text(QAccessible::Name),
              QStringLiteral("早读，已启用；开始时间 07:30:00"));

    auto* left = Find<QSlider>("trckbrLeft");
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(left);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->valueInterface(), nullptr);
    EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("左声道音量"));
    // The percent is the raw value scaled from 0–255 to 0–100 and rounded: 128 × 100 / 255 is
    // 50.2, read as 50.
    for (auto [raw, percent] : {std::pair{255, 100}, {128, 50}, {0, 0}}) {
        left->setValue(raw);
        EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), percent) << raw;
        EXPECT_EQ(slider->text(QAccessible::Value), QString::number(percent) + QLatin1Char('%'));
    }
    EXPECT_EQ(slider->valueInterface()->maximumValue().toInt(), 100);
    // Setting 50 per cent goes the other way: 50 × 255 / 100 is 127.5, which lands on 128.
    slider->valueInterface()->setCurrentValue(50);
    EXPECT_EQ(left->value(), 128);

    // The emergency dialog gets the same tab-stop check once opened.
    Find<QPushButton>("btnEmergency")->click();
    auto* emergency = window.findChild<QDialog*>(QStringLiteral("frmEmergency"));
    ASSERT_NE(emergency, nullptr);
    EXPECT_EQ(UnnamedTabStops(emergency), QStringList());
    emergency->hide();
}

// The lists show an output by the sound server's description, follow a
// change of it, and keep a name the server does not have; what the cells
// hold (for exports) stays the name.
TEST_F(MainWindowTest, ListsShowOutputsByTheirDescription)
{
    TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "insert into tb_Plan (ID, PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values "
        "(1, '每天定时播放', '已启用', '早读', '每天', '07:30:00', '07:50:00', '/m/a.mp3', '不限制', '不限制'),"
        "(2, '每天定时播放', '已启用', '课间操', '每天', '09:30:00', '09:50:00', '/m/b.mp3', '不限制', '不限制'),"
        "(3, '每天定时播放', '已启用', '午休', '每天', '12:00:00', '12:05:00', '/m/c.mp3', '不限制', '不限制');"
        "insert into tb_PlanOutput (PlanID, Output, Channel) values (1, 'zone_a', '左声道'), (2, 'zone_gone', '双声道');"));
    // The fake sound server knows only zone_a, so zone_gone is a name with no description.
    FakeSinks sinks;
    sinks.sinks = {{QStringLiteral("zone_a"), QStringLiteral("教学楼")}};
    window.SetOutputs(sinks);
    window.show();
    QCoreApplication::processEvents();
    auto* list = Find<RowListView>("vstDay");
    const int column = list->Adapter().SectionOf(PlanColumn::OutputText);
    const auto shown = [&] {
        QStringList texts;
        for (int row = 0; row < list->model()->rowCount(); ++row) texts << list->model()->index(row, column).data().toString();
        return texts;
    };
    // Plan 1 shows its description with the channel in brackets; plan 2's unknown name shows as it
    // is, with no bracket for 双声道; plan 3 has no output row and shows 默认输出.
    EXPECT_EQ(shown(), QStringList({QStringLiteral("教学楼（左声道）"), QStringLiteral("zone_gone"), QStringLiteral("默认输出")}));
    // The table cell keeps the raw name, so exports write zone_a rather than the description.
    EXPECT_EQ(engine.DayTable().GetCell(PlanColumn::OutputText, 0), QStringLiteral("zone_a（左声道）"));
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(list)->tableInterface()->cellAt(0, column);
    // The cell's accessible name ends with the 输出 header and the description that is shown.
    EXPECT_TRUE(cell->text(QAccessible::Name).endsWith(QStringLiteral("输出 教学楼（左声道）"))) << cell->text(QAccessible::Name).toStdString();

    // Emitting Changed after replacing the list makes the lists read the descriptions again, and
    // zone_gone now has one.
    sinks.sinks = {{QStringLiteral("zone_a"), QStringLiteral("教学楼一层")}, {QStringLiteral("zone_gone"), QStringLiteral("操场")}};
    emit sinks.Changed();
    EXPECT_EQ(shown(), QStringList({QStringLiteral("教学楼一层（左声道）"), QStringLiteral("操场"), QStringLiteral("默认输出")}));
}

}  // namespace
