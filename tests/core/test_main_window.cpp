#include "ManualClock.h"
#include "TVirtualStringTree.h"
#include "TestDatabase.h"
#include "uVirtualTreeHelper.h"
#include "ufrmMain.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    TestDatabase db;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59))};
    TfrmMain window{Services{clock, db.boxes, db.store}};

    template <typename T>
    T* Find(const char* name)
    {
        T* found = window.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QStringList Captions(const char* listName)
    {
        QStringList captions;
        auto* list = Find<TVirtualStringTree>(listName);
        if (!list) return captions;
        for (int c = 0; c < list->model()->columnCount(); ++c) {
            QString caption = list->model()->headerData(c, Qt::Horizontal).toString();
            if (list->isColumnHidden(c)) caption = QLatin1Char('(') + caption + QLatin1Char(')');
            captions << caption;
        }
        return captions;
    }
};

TEST_F(MainWindowTest, CaptionTabsAndAccessibleNames)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("霁音定时播放音乐软件 V2.0"));
    auto* tabs = Find<QTabWidget>("pgcPlan");
    ASSERT_NE(tabs, nullptr);
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
    EXPECT_EQ(captions, QStringList({QStringLiteral("★一次性定时播放（不排除节假日）"), QStringLiteral("★每天定时播放"),
                                     QStringLiteral("★每周定时播放"), QStringLiteral("★每月定时播放"),
                                     QStringLiteral("☆排除节假日")}));
    EXPECT_EQ(tabs->currentIndex(), 0);

    struct Named {
        const char* objectName;
        const char* accessibleName;
    } named[] = {{"vstOnce", "★一次性定时播放（不排除节假日）"},
                 {"vstDay", "★每天定时播放"},
                 {"vstWeek", "★每周定时播放"},
                 {"vstMonth", "★每月定时播放"},
                 {"vstHoliday", "☆排除节假日"},
                 {"vstPlaying", "正在执行的计划"},
                 {"vstLog", "运行日志"},
                 {"trckbrLeft", "左"},
                 {"trckbrRight", "右"}};
    for (const Named& n : named) {
        auto* widget = Find<QWidget>(n.objectName);
        if (widget) {
            EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(n.accessibleName)) << n.objectName;
        }
    }
    for (const char* name : {"btnPlay", "btnPause", "btnStop"}) {
        auto* button = Find<QPushButton>(name);
        if (button) {
            EXPECT_FALSE(button->isEnabled()) << name;
        }
    }
    auto* left = Find<QSlider>("trckbrLeft");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->maximum(), 255);
    EXPECT_EQ(left->toolTip(), QStringLiteral("调整左声道"));
    EXPECT_EQ(Find<QPushButton>("btnSetting")->text(), QStringLiteral("系统设置"));
    for (const char* name : {"lblRemainingPlan", "lblAllTime", "lblRemainingTime"})
        EXPECT_EQ(Find<QLabel>(name)->text(), QStringLiteral("00:00:00")) << name;
}

TEST_F(MainWindowTest, TheSevenListsHaveTheirColumns)
{
    const QStringList plan({QStringLiteral("序号"), QStringLiteral("(ID)"), QStringLiteral("(计划类型)"),
                            QStringLiteral("计划状态"), QStringLiteral("计划名称"), QStringLiteral("播放日期"),
                            QStringLiteral("开始时间"), QStringLiteral("结束时间"), QStringLiteral("播放内容"),
                            QStringLiteral("开始限制日期"), QStringLiteral("结束限制日期 ")});
    for (const char* name : {"vstOnce", "vstDay", "vstWeek", "vstMonth", "vstPlaying"})
        EXPECT_EQ(Captions(name), plan) << name;
    EXPECT_EQ(Captions("vstHoliday"),
              QStringList({QStringLiteral("序号"), QStringLiteral("(ID)"), QStringLiteral("状态"),
                           QStringLiteral("节假日名称"), QStringLiteral("开始日期"), QStringLiteral("结束日期")}));
    EXPECT_EQ(Captions("vstLog"),
              QStringList({QStringLiteral("序号"), QStringLiteral("(ID)"), QStringLiteral("消息生成时间"),
                           QStringLiteral("(计划类型)"), QStringLiteral("计划状态"), QStringLiteral("计划名称"),
                           QStringLiteral("播放日期"), QStringLiteral("开始时间"), QStringLiteral("结束时间"),
                           QStringLiteral("播放内容"), QStringLiteral("开始限制日期"), QStringLiteral("结束限制日期 ")}));
    auto* once = Find<TVirtualStringTree>("vstOnce");
    EXPECT_EQ(once->columnWidth(8), 270);
    EXPECT_EQ(once->header()->height(), 25);
    EXPECT_EQ(once->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(&once->Adapter(), &window.OnceTable());
    EXPECT_TRUE(window.LogTable().Sortable());
}

TEST_F(MainWindowTest, TimersHaveTheirIntervalsAndStartStates)
{
    struct Expected {
        const char* name;
        int interval;
        bool active;
    } timers[] = {{"tmrDateTime", 1000, true},
                  {"tmrCheckPlan", 333, true},
                  {"tmrCheckPlaying", 333, true},
                  {"tmrMusicPlayTime", 1000, false},
                  {"tmrShutdown", 1000, true}};
    for (const Expected& e : timers) {
        auto* timer = Find<QTimer>(e.name);
        if (!timer) continue;
        EXPECT_EQ(timer->interval(), e.interval) << e.name;
        EXPECT_EQ(timer->isActive(), e.active) << e.name;
    }
}

TEST_F(MainWindowTest, TheClockShowsTheInjectedTimeAndTurnsTheDate)
{
    auto* clockPanel = Find<QLabel>("pnlTime");
    ASSERT_NE(clockPanel, nullptr);
    EXPECT_EQ(clockPanel->text(), QStringLiteral("2026年12月14日\n23:59:59"));
    clock.Advance(1000);
    window.tmrDateTimeTimer();
    EXPECT_EQ(clockPanel->text(), QStringLiteral("2026年12月15日\n00:00:00"));
}

TEST_F(MainWindowTest, TheQuitQuestionKeepsTheWindowOnNoAndClosesItOnYes)
{
    window.show();
    db.boxes.answers = {false};
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(db.boxes.shown.size(), 1u);
    EXPECT_EQ(db.boxes.shown[0].kind, QStringLiteral("ask"));
    EXPECT_EQ(db.boxes.shown[0].text, QStringLiteral("是否要关闭软件？\r\r选择【是】关闭软件，选择【否】取消操作"));

    db.boxes.answers = {true};
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
