// A new user's first weekly timetable through the real window at 1280×800:
// 16 bells (上课/下课 of 8 periods, Monday to Friday) by 批量添加 and again
// by 导入计划 from a spreadsheet's CSV, each user step counted. What the user
// then reads is checked whole: the next-bell line, the week view's day
// headings, the log's time column. Run a second time with QT_SCALE_FACTOR=2
// (its own ctest entry), the same holds at twice the scale. At scale 1 the
// README's pictures are taken from these windows (JIYIN_DOCS_DIR).
#include "ColumnLayouts.h"
#include "MainWindowHarness.h"
#include "MusicCheck.h"
#include "PlanCsv.h"
#include "PlanWriter.h"
#include "RowListView.h"
#include "Words.h"
#include "RowTableModel.h"
#include "ufrmBatchAdd.h"
#include "ufrmEditKinds.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <iostream>

namespace {

const QString kBell = QStringLiteral("/home/老师/音乐/铃声/上课铃.mp3");

// The timetable as a school writes it down.
const QStringList kTimetable = {
    QStringLiteral("08:00 第1节上课"), QStringLiteral("08:45 第1节下课"), QStringLiteral("08:55 第2节上课"),
    QStringLiteral("09:40 第2节下课"), QStringLiteral("10:00 第3节上课"), QStringLiteral("10:45 第3节下课"),
    QStringLiteral("10:55 第4节上课"), QStringLiteral("11:40 第4节下课"), QStringLiteral("14:00 第5节上课"),
    QStringLiteral("14:45 第5节下课"), QStringLiteral("14:55 第6节上课"), QStringLiteral("15:40 第6节下课"),
    QStringLiteral("15:50 第7节上课"), QStringLiteral("16:35 第7节下课"), QStringLiteral("16:45 第8节上课"),
    QStringLiteral("17:30 第8节下课")};

// The bell's MP3 as the decoder would find it: 5 s long.
class BellMusic final : public MusicCheck {
public:
    Result Check(const QString& path) override
    {
        if (path == kBell) return {QString(), 5000};
        return {QStringLiteral("音乐文件不存在：“%1”").arg(path), 0};
    }
};

class FirstUseTest : public MainWindowHarness {
protected:
    BellMusic music;
    TfrmBatchAdd batch{Control(), &window};
    TfrmEditWeek editWeek{Control(), db.boxes, clock, &window};
    QStringList steps;  // what the user did, one entry a click, a keystroke run or a paste

    void SetUp() override
    {
        // Monday, between the second and third periods.
        clock.Set(QDateTime(QDate(2026, 12, 14), QTime(9, 50, 0)));
        batch.SetMusicCheck(&music);
        window.SetBatchAdd(&batch);
        window.SetEditors({nullptr, nullptr, &editWeek});
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
    }
    void Step(const char* what) { steps << QString::fromUtf8(what); }
    void OpenWeeklyTab()
    {
        auto* tabs = Find<QTabWidget>("pgcPlan");
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
        Step("click the tab 每周定时播放");
        ASSERT_EQ(tabs->currentIndex(), 2);
    }
    QString StoredTimetable()
    {
        return TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
            "select PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl from tb_Plan order by BeginTime;"));
    }
    static QString ExpectedTimetable()
    {
        QString rows;
        for (const QString& line : kTimetable) {
            const QTime begin = QTime::fromString(line.section(QLatin1Char(' '), 0, 0), QStringLiteral("HH:mm"));
            rows += QStringLiteral("每周定时播放|已启用|%1|周一、二、三、四、五|%2|%3|%4\n")
                        .arg(line.section(QLatin1Char(' '), 1), begin.toString(QStringLiteral("HH:mm:ss")),
                             begin.addSecs(5).toString(QStringLiteral("HH:mm:ss")), kBell);
        }
        return rows;
    }
    // A picture for the README, taken at scale 1 only.
    static void Picture(QWidget* widget, const char* file)
    {
        if (widget->devicePixelRatioF() != 1.0) return;
        QCoreApplication::processEvents();
        const QString path = QDir(QStringLiteral(JIYIN_DOCS_DIR)).filePath(QLatin1String(file));
        EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
    }
    // The dialog is on the screen and its buttons in it, at any scale.
    static void WithinReach(QWidget* dialog, std::initializer_list<const char*> buttons)
    {
        QCoreApplication::processEvents();
        const QRect screen = dialog->screen()->availableGeometry();
        EXPECT_LE(dialog->height(), screen.height()) << dialog->objectName().toStdString() << " is taller than the screen";
        for (const char* name : buttons) {
            auto* button = dialog->findChild<QPushButton*>(QLatin1String(name));
            ASSERT_NE(button, nullptr) << name;
            const QRect onDialog(button->mapTo(dialog, QPoint(0, 0)), button->size());
            EXPECT_TRUE(dialog->rect().contains(onDialog)) << name << " out of reach";
        }
    }
    // What the user reads once the timetable is in.
    void ReadTheWeek()
    {
        window.ShowClock();
        QCoreApplication::processEvents();  // laid out again, as the user then sees it
        auto* line = Find<QLabel>("lblNextPlan");
        EXPECT_EQ(line->text(), QStringLiteral("下一个计划：今天 10:00:00 第3节上课（还有 00:10:00）"));
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "the whole line is shown";
        // The weekdays are read whole: a missing 周一 shows.
        auto* plans = Find<RowListView>("vstWeek");
        const int margins = 2 * plans->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
        EXPECT_GE(plans->columnWidth(plans->Adapter().SectionOf(PlanColumn::PlayDate)),
                  plans->fontMetrics().horizontalAdvance(QStringLiteral("周一、二、三、四、五")) + margins);
        Picture(&window, "main-window.png");

        QTest::mouseClick(Find<QPushButton>("btnWeekSchedule"), Qt::LeftButton);
        Step("click 本周播放安排");
        auto* week = window.findChild<QDialog*>(QStringLiteral("frmWeekSchedule"));
        ASSERT_NE(week, nullptr);
        auto* list = week->findChild<QTreeWidget*>(QStringLiteral("lstWeekSchedule"));
        ASSERT_EQ(list->topLevelItemCount(), 5) << "Monday to Friday, a heading each";
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("12月14日 周一（今天）：12 次播放，4 次已过"));
        EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("12月15日 周二（明天）：16 次播放"));
        for (int day = 0; day < 5; ++day) EXPECT_EQ(list->topLevelItem(day)->childCount(), 16);
        // Each heading is read whole in its row.
        const QTreeWidgetItem* heading = list->topLevelItem(0);
        EXPECT_GE(list->visualItemRect(heading).width(), list->fontMetrics().horizontalAdvance(heading->text(0)));
        week->resize(900, 600);
        list->scrollToTop();
        Picture(week, "week-view.png");
        week->close();
    }
};

TEST_F(FirstUseTest, SixteenWeeklyBellsByBatchAdd)
{
    OpenWeeklyTab();
    auto* list = Find<RowListView>("vstWeek");
    UserInput::RightClick(list, -1);
    Step("right-click the list");
    ASSERT_TRUE(UserInput::ChooseFromMenu(QStringLiteral("批量添加…")));
    Step("choose 批量添加…");
    ASSERT_TRUE(batch.isVisible());
    WithinReach(&batch, {"btnPreview", "btnAdd", "btnCancel"});
    // Monday to Friday are ticked already.
    for (int d = 1; d <= 7; ++d)
        EXPECT_EQ(batch.findChild<QCheckBox*>(QStringLiteral("chkDay%1").arg(d))->isChecked(), d <= 5) << d;
    batch.findChild<QLineEdit*>(QStringLiteral("edtMusic"))->setText(kBell);
    Step("type or paste the bell's path");
    batch.findChild<QPlainTextEdit*>(QStringLiteral("edtLines"))->setPlainText(kTimetable.join(QLatin1Char('\n')));
    Step("paste the 16 lines");
    QTest::mouseClick(batch.findChild<QPushButton*>(QStringLiteral("btnPreview")), Qt::LeftButton);
    Step("click 预览");
    EXPECT_EQ(batch.findChild<QTreeWidget*>(QStringLiteral("lstPreview"))->topLevelItemCount(), 16);
    batch.resize(batch.sizeHint().expandedTo(QSize(760, 620)));
    Picture(&batch, "batch-add.png");
    QTest::mouseClick(batch.findChild<QPushButton*>(QStringLiteral("btnAdd")), Qt::LeftButton);
    Step("click 添加");
    EXPECT_EQ(batch.findChild<QLabel*>(QStringLiteral("lblMsg"))->text(), QStringLiteral("提示: 已添加 16 个计划。"));
    QTest::mouseClick(batch.findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    Step("close the dialog");
    EXPECT_EQ(StoredTimetable(), ExpectedTimetable());
    EXPECT_EQ(list->model()->rowCount(), 16);

    std::cout << "16 weekly bells by 批量添加: " << steps.size() << " steps: " << steps.join(QStringLiteral("; ")).toStdString() << "\n";
    RecordProperty("steps", static_cast<int>(steps.size()));
    ReadTheWeek();

    // One more bell like the first: 复制 opens the editor with its values.
    UserInput::RightClick(list, 0);
    ASSERT_TRUE(UserInput::ChooseFromMenu(QStringLiteral("复制")));
    ASSERT_TRUE(editWeek.isVisible());
    EXPECT_EQ(editWeek.windowTitle(), QStringLiteral("添加: 每周定时播放"));
    EXPECT_EQ(editWeek.findChild<QLineEdit*>(QStringLiteral("edtPlanName"))->text(), QStringLiteral("第1节上课"));
    WithinReach(&editWeek, {"btnOK", "btnCancel"});
    Picture(&editWeek, "editor.png");
    editWeek.hide();
}

TEST_F(FirstUseTest, SixteenWeeklyBellsByImportingASpreadsheet)
{
    // The school's spreadsheet, saved as CSV with the columns 导出计划 writes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("作息时间.csv"));
    // Its first nine columns: a bell on the default output, no speech.
    QString csv = PlanCsv::Header().mid(0, 9).join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const QString& row : ExpectedTimetable().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = row.split(QLatin1Char('|'));
        csv += QStringList({cells[0], cells[1], cells[2], QLatin1Char('"') + cells[3] + QLatin1Char('"'), cells[4], cells[5], cells[6],
                            kNoLimit, kNoLimit})
                   .join(QLatin1Char(',')) +
               QStringLiteral("\r\n");
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF" + csv.toUtf8());
    file.close();

    OpenWeeklyTab();
    auto* list = Find<RowListView>("vstWeek");
    UserInput::TypeIntoFileDialog("dlgImportPlans", path);
    QString summary;
    UserInput::WhenModal("dlgPlanPreview", [&summary](QWidget* preview) {
        summary = preview->findChild<QLabel*>(QStringLiteral("lblSummary"))->text();
        QTest::mouseClick(preview->findChild<QPushButton*>(QStringLiteral("btnImport")), Qt::LeftButton);
    });
    UserInput::RightClick(list, -1);
    Step("right-click the list");
    ASSERT_TRUE(UserInput::ChooseFromMenu(QStringLiteral("导入计划…")));
    Step("choose 导入计划…");
    Step("type or paste the file's path, Enter");
    Step("click 导入");
    EXPECT_EQ(summary, QStringLiteral("共 16 个计划，确认后导入。"));
    ASSERT_FALSE(db.boxes.shown.empty());
    EXPECT_EQ(db.boxes.shown.back().text, QStringLiteral("已导入 16 个计划。"));
    Step("click 确定 on 已导入 16 个计划");
    EXPECT_EQ(StoredTimetable(), ExpectedTimetable());

    std::cout << "16 weekly bells by 导入计划: " << steps.size() << " steps: " << steps.join(QStringLiteral("; ")).toStdString() << "\n";
    RecordProperty("steps", static_cast<int>(steps.size()));
    ReadTheWeek();
}

// The log's time column shows the whole time.
TEST_F(FirstUseTest, TheLogShowsWholeTimes)
{
    auto* log = Find<RowListView>("vstLog");
    const int margins = 2 * log->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
    EXPECT_GE(log->columnWidth(log->Adapter().SectionOf(LogColumn::CreateTime)),
              log->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-14 08:00:05")) + margins);
}

}  // namespace
