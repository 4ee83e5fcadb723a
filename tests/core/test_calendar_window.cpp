// The school calendar in the real main window: the make-up workday list and
// editor, the iCalendar import through Qt's own file dialog and the preview,
// the week schedule window and the next-bell line.
#include "CalendarRules.h"
#include "ColumnLayouts.h"
#include "Fixtures.h"
#include "MainWindowHarness.h"
#include "RowListView.h"
#include "Words.h"
#include "WorkdayWriter.h"
#include "RowTableModel.h"
#include "ufrmEditWorkday.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include "PlanCsv.h"
#include <QTreeWidget>
#include <functional>

namespace {

using CalendarWindowTest = MainWindowHarness;

using UserInput::TypeIntoFileDialog;
using UserInput::WhenModal;

// Called before the import action is triggered, so the path is ready for the file dialog that
// action opens.
void ChooseFile(const QString& path) { TypeIntoFileDialog("dlgSelectCalendar", path); }

TEST_F(CalendarWindowTest, MakeUpWorkdaysAreAddedOnePerDateAndChanged)
{
    // The workday editor fills the sixth editor slot. The other slots are null because only this
    // editor is used here.
    TfrmEditWorkday editor(Control(), db.boxes, clock, &window);
    window.SetEditors({nullptr, nullptr, nullptr, nullptr, nullptr, &editor});
    window.show();
    Find<QAction>("mniAddWorkday")->trigger();
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("添加: 调休上班日"));
    auto* name = editor.findChild<QLineEdit*>(QStringLiteral("edtWorkdayName"));
    auto* date = editor.findChild<QDateEdit*>(QStringLiteral("deWorkDate"));
    auto* follow = editor.findChild<QComboBox*>(QStringLiteral("cbbFollowWeekday"));
    auto* message = editor.findChild<QLabel*>(QStringLiteral("lblMsg"));
    auto* ok = editor.findChild<QPushButton*>(QStringLiteral("btnOk"));
    EXPECT_EQ(follow->currentText(), QStringLiteral("周一"));

    // A name of one space is refused as empty. A second entry on an existing date is refused even
    // with a different weekday to follow, and the message names that date. So only the 2026-02-14
    // and 2026-10-10 entries are added.
    struct Step {
        const char* name;
        QDate date;
        const char* follow;
        const char* message;
    } steps[] = {
        {" ", QDate(2026, 2, 14), "周一", "提示: 请填写调休上班日名称！"},
        {"春节调休", QDate(2026, 2, 14), "周一", "添加成功！"},
        {"又一个", QDate(2026, 2, 14), "周二", "提示: 此日期已有调休上班日: 2026-02-14"},
        {"国庆调休", QDate(2026, 10, 10), "周五", "添加成功！"},
    };
    // The editor stays open in add mode between steps, so each click is checked through the
    // message label.
    for (const Step& s : steps) {
        name->setText(QString::fromUtf8(s.name));
        date->setDate(s.date);
        follow->setCurrentText(QString::fromUtf8(s.follow));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(message->text(), QString::fromUtf8(s.message)) << s.name;
    }
    ASSERT_EQ(engine.WorkdayTable().RowCount(), 2);
    // Row 1 is the 2026-10-10 entry, added with 周五 to follow.
    EXPECT_EQ(engine.WorkdayTable().GetCell(WorkdayColumn::FollowWeekday, 1), QStringLiteral("周五"));
    EXPECT_EQ(engine.WorkdayTable().TextColor(0, WorkdayColumn::Status), std::optional<quint32>(0x008000));

    // Change the second to the first one's date: refused; to its own weekday: done.
    editor.hide();
    engine.WorkdayTable().SetFocusedRow(1);
    Find<QAction>("mniEditWorkday")->trigger();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("修改: 调休上班日"));
    EXPECT_EQ(name->text(), QStringLiteral("国庆调休"));
    // Moving to the other row's date is refused. Keeping its own date is accepted, so a row does
    // not clash with itself, and success closes the editor.
    date->setDate(QDate(2026, 2, 14));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(message->text(), QStringLiteral("提示: 此日期已有调休上班日: 2026-02-14"));
    date->setDate(QDate(2026, 10, 10));
    follow->setCurrentText(QStringLiteral("周四"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(editor.isVisible());
    // Read back from the database, so the check is of the stored row and not only of the list.
    ResultTable stored = db.store.QueryTable(QStringLiteral("select FollowWeekday from tb_Workday where WorkDate = '2026-10-10'"),
                                             kDatabasePath);
    EXPECT_EQ(stored.FieldAsString(QStringLiteral("FollowWeekday")), QStringLiteral("周四"));
}

TEST_F(CalendarWindowTest, ImportingAYearThroughTheFileDialogAndThePreviewWritesOnceOnConfirm)
{
    window.show();
    // This file yields 13 entries, 7 holidays and 6 make-up days, as the counts below show.
    const QString year = QStringLiteral(JIYIN_TEST_DATA "/chinese-days/2026.ics");

    // Cancelled at the preview: nothing is written.
    ChooseFile(year);
    // The preview is modal and blocks the action, so its handler is registered before the action
    // is triggered.
    WhenModal("frmImportCalendar", [](QWidget* preview) {
        EXPECT_EQ(preview->findChild<QLabel*>(QStringLiteral("lblImportSummary"))->text(), QStringLiteral("将添加 13 条，跳过 0 条。"));
        EXPECT_EQ(preview->findChild<QTreeWidget*>(QStringLiteral("lstImport"))->topLevelItemCount(), 13);
        QTest::mouseClick(preview->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    Find<QAction>("mniImportHoliday")->trigger();
    // Cancelling the preview writes nothing.
    EXPECT_EQ(engine.HolidayTable().RowCount(), 0);

    // Confirmed: the holidays and make-up days arrive in their lists.
    ChooseFile(year);
    // The first make-up day (2026-01-04) is set to follow Friday's plans.
    WhenModal("frmImportCalendar", [](QWidget* preview) {
        // There is one follow-weekday box per make-up day, and each box's accessible name carries
        // its date.
        const QList<QComboBox*> follows = preview->findChildren<QComboBox*>(QStringLiteral("cbbFollowWeekday"));
        ASSERT_EQ(follows.size(), 6);
        EXPECT_EQ(follows[0]->accessibleName(), QStringLiteral("2026-01-04 按星期几上课"));
        EXPECT_EQ(follows[0]->currentText(), QStringLiteral("周一"));
        follows[0]->setCurrentText(QStringLiteral("周五"));
        QTest::mouseClick(preview->findChild<QPushButton*>(QStringLiteral("btnImport")), Qt::LeftButton);
    });
    // The workday menu imports the whole file, holidays included, just as the holiday menu
    // previews all 13 entries.
    Find<QAction>("mniImportWorkday")->trigger();
    EXPECT_EQ(engine.HolidayTable().RowCount(), 7);
    EXPECT_EQ(engine.WorkdayTable().RowCount(), 6);
    // Ordered by date, the first row is 2026-01-04 with the 周五 chosen in the preview, and the next
    // row keeps the default 周一.
    ResultTable follow = db.store.QueryTable(QStringLiteral("select WorkDate, FollowWeekday from tb_Workday order by WorkDate"), kDatabasePath);
    EXPECT_EQ(follow.FieldAsString(QStringLiteral("FollowWeekday")), QStringLiteral("周五"));
    follow.Next();
    EXPECT_EQ(follow.FieldAsString(QStringLiteral("FollowWeekday")), QStringLiteral("周一"));
    ASSERT_FALSE(db.boxes.shown.empty());
    EXPECT_EQ(db.boxes.shown.back().text, QStringLiteral("导入完成：添加 13 条，跳过 0 条。"));

    // The same file again offers nothing to add.
    ChooseFile(year);
    WhenModal("frmImportCalendar", [](QWidget* preview) {
        // All 13 entries are already present, so 导入 is disabled and the holiday count stays at 7.
        EXPECT_FALSE(preview->findChild<QPushButton*>(QStringLiteral("btnImport"))->isEnabled());
        QTest::mouseClick(preview->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    Find<QAction>("mniImportHoliday")->trigger();
    EXPECT_EQ(engine.HolidayTable().RowCount(), 7);

    // A file that is not a calendar: a clear error, nothing written.
    QTemporaryDir dir;
    // No preview handler is registered, because a file that is not a calendar goes straight to an
    // error box.
    const QString notes = dir.filePath(QStringLiteral("notes.ics"));
    QFile file(notes);
    file.open(QIODevice::WriteOnly);
    file.write("hello\n");
    file.close();
    ChooseFile(notes);
    Find<QAction>("mniImportHoliday")->trigger();
    EXPECT_EQ(db.boxes.shown.back().kind, QStringLiteral("error"));
    EXPECT_TRUE(db.boxes.shown.back().text.contains(QStringLiteral("不是 iCalendar 日历文件")));
    EXPECT_EQ(engine.HolidayTable().RowCount(), 7);
}

TEST_F(CalendarWindowTest, TheWeekWindowAndTheNextBellLineFollowTheCalendar)
{
    // The make-up Saturday follows Monday, and the holiday runs from the 15th to the 23rd.
    clock.Set(QDateTime(QDate(2026, 2, 13), QTime(7, 59, 0)));  // the Friday before a make-up Saturday
    InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("上课"), QStringLiteral("08:00:00"),
               QStringLiteral("周一、二、三、四、五"));
    InsertHoliday(db.store, QStringLiteral("春节"), Status::Enabled, QStringLiteral("2026-02-15"), QStringLiteral("2026-02-23"));
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("insert into tb_Workday (WorkdayName, Status, WorkDate, FollowWeekday) "
                                                   "values ('春节调休', '已启用', '2026-02-14', '周一')"),
                                    kDatabasePath));
    window.show();
    // At 07:59:00, the 08:00:00 weekday bell is one minute away.
    window.ShowClock();
    EXPECT_EQ(Find<QLabel>("lblNextPlan")->text(), QStringLiteral("下一个计划：今天 08:00:00 上课（还有 00:01:00）"));
    EXPECT_EQ(Find<QLabel>("lblNextPlan")->accessibleName(), Find<QLabel>("lblNextPlan")->text());
    // The whole line is shown, however narrow the column makes it wrap.
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        auto* line = Find<QLabel>("lblNextPlan");
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << size.width();
    }

    QTest::mouseClick(Find<QPushButton>("btnWeekSchedule"), Qt::LeftButton);
    auto* week = window.findChild<QDialog*>(QStringLiteral("frmWeekSchedule"));
    ASSERT_NE(week, nullptr);
    EXPECT_TRUE(week->isVisible());
    auto* list = week->findChild<QTreeWidget*>(QStringLiteral("lstWeekSchedule"));
    ASSERT_NE(list, nullptr);
    // A heading for each day, its bells under it.
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* day = list->topLevelItem(i);
        rows << day->text(0);
        for (int j = 0; j < day->childCount(); ++j) rows << QStringLiteral("  ") + day->child(j)->text(0) + QLatin1Char(' ') + day->child(j)->text(4);
    }
    // The days run from the 13th to the 19th, today plus six. The Saturday plays by following
    // Monday. Sunday the 15th has no heading, because no entry falls on it. From the 16th to the
    // 19th the bell is silent for the holiday.
    EXPECT_EQ(rows, QStringList({QStringLiteral("2月13日 周五（今天）：1 次播放"), QStringLiteral("  08:00:00 "),
                                 QStringLiteral("2月14日 周六（明天）：1 次播放"), QStringLiteral("  08:00:00 调休：按周一上课"),
                                 QStringLiteral("2月16日 周一：0 次播放，1 次不播放"), QStringLiteral("  08:00:00 节假日：春节"),
                                 QStringLiteral("2月17日 周二：0 次播放，1 次不播放"), QStringLiteral("  08:00:00 节假日：春节"),
                                 QStringLiteral("2月18日 周三：0 次播放，1 次不播放"), QStringLiteral("  08:00:00 节假日：春节"),
                                 QStringLiteral("2月19日 周四：0 次播放，1 次不播放"), QStringLiteral("  08:00:00 节假日：春节")}));
    EXPECT_TRUE(list->topLevelItem(0)->isExpanded());
    // The silent bell's colour is kept, so the passed bell can be checked against it later.
    const QColor grey = list->topLevelItem(2)->child(0)->foreground(0).color();
    EXPECT_NE(grey, list->topLevelItem(0)->child(0)->foreground(0).color()) << "a silent bell is greyed";

    // Later that morning today's bell has passed: greyed, said so, and not
    // counted with the ones to come.
    clock.Set(QDateTime(QDate(2026, 2, 13), QTime(8, 0, 1)));
    QTest::mouseClick(Find<QPushButton>("btnWeekSchedule"), Qt::LeftButton);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("2月13日 周五（今天）：0 次播放，1 次已过"));
    EXPECT_EQ(list->topLevelItem(0)->child(0)->text(4), QStringLiteral("已过"));
    EXPECT_EQ(list->topLevelItem(0)->child(0)->foreground(0).color(), grey);
    EXPECT_EQ(week->findChild<QLabel*>(QStringLiteral("lblWeekSummary"))->text(),
              QStringLiteral("共 1 次播放，今天已过 1 次，4 次不播放（灰色）。"));
}

TEST_F(CalendarWindowTest, TheLogMenuExportsTheShownLogThroughQtsOwnSaveDialog)
{
    InsertLog(db.store, QStringLiteral("2026-12-14 08:00:30"), QStringLiteral("早操"));
    InsertLog(db.store, QStringLiteral("2026-12-13 08:00:30"), QStringLiteral("昨天"));
    window.show();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("今天.csv"));
    // The export goes to a file in a temporary folder, typed into the save dialog before the
    // action opens it.
    TypeIntoFileDialog("dlgExportLog", path);
    Find<QAction>("mniExportLog")->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("早操")));
    EXPECT_FALSE(text.contains(QStringLiteral("昨天")));  // the list shows today's log
    EXPECT_EQ(db.boxes.shown.back().text, QStringLiteral("运行日志已导出到：") + path);
}

// 导出计划, then 导入计划 into an empty database, gives the same 1,000 plans
// (outputs and spoken texts too). A file whose rows clash with the lists, or
// that has a bad row, is previewed with each row's problem and writes nothing.
TEST_F(CalendarWindowTest, PlansGoToACsvFileAndComeBackTheSame)
{
    // The recursive query adds 996 daily plans. Plan i starts at hour i/60 mod 24 and minute i mod
    // 60, so plan 75 runs from 01:15:00 to 01:15:30, and its music path holds a comma and quotes
    // for the CSV. Four more plans cover a one-off plan whose name starts with "=", a disabled
    // weekly plan with date limits, a monthly spoken text containing a newline, and a daily plan
    // with an output row, for 1000 in all.
    TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 996) "
        "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) "
        "select '每天定时播放', '已启用', '铃 ' || i, '每天', printf('%02d:%02d:00', i / 60 % 24, i % 60), "
        "printf('%02d:%02d:30', i / 60 % 24, i % 60), '/m/铃, \"' || i || '\".mp3', '不限制', '不限制' from n;"
        "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values "
        "('一次性定时播放', '成功完成', '=考试', '2026-12-20', '09:00:00', '11:00:00', '/m/a.mp3', '不限制', '不限制'),"
        "('每周定时播放', '已禁用', '周会', '周一、三', '07:50:00', '08:00:00', '/m/b.mp3', '2026-07-01', '2026-08-31'),"
        "('每月定时播放', '已启用', '月会', '每月 15 号', '10:00:00', '10:05:00', '播报文字：开会', '不限制', '不限制'),"
        "('每天定时播放', '已启用', '操场', '每天', '10:00:00', '10:20:00', '/m/c.mp3', '不限制', '不限制');"
        "insert into tb_PlanSpeech (PlanID, Text, Repeat) select ID, '请各位老师' || char(10) || '到会议室开会', 2 from tb_Plan where PlanName = '月会';"
        "insert into tb_PlanOutput (PlanID, Output, Channel, FadeOutSeconds, Chime) select ID, 'zone_b', '左声道', '5', '/m/ding.mp3' "
        "from tb_Plan where PlanName = '操场';"));
    // Joins the outputs and spoken texts in a fixed order, so the shell's text output serves as a
    // whole-database snapshot to compare after the round trip.
    const QString everything = QStringLiteral(
        "select p.PlanType, p.Status, p.PlanName, p.PlayDate, p.BeginTime, p.EndTime, p.MusicUrl, p.LimitBeginDate, p.LimitEndDate, "
        "o.Output, o.Channel, o.FadeOutSeconds, o.Chime, s.Text, s.Repeat from tb_Plan p left join tb_PlanOutput o on o.PlanID = p.ID "
        "left join tb_PlanSpeech s on s.PlanID = p.ID order by p.PlanType, p.PlanName;");
    const QString before = TestDatabase::SqlcipherShell(db.DataFile(), everything);
    window.show();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("计划.csv"));
    TypeIntoFileDialog("dlgExportPlans", path);
    // Exported from the day list's menu, yet all 1000 plans are written.
    Find<QAction>("mniExportPlansDay")->trigger();
    EXPECT_EQ(db.boxes.shown.back().text, QStringLiteral("已导出 1000 个计划到：") + path);

    // Into the same lists: every name is there already.
    const auto preview = [&](std::function<void(QWidget*)> act) {
        TypeIntoFileDialog("dlgImportPlans", path);
        WhenModal("dlgPlanPreview", std::move(act));
        Find<QAction>("mniImportPlansWeek")->trigger();
    };
    QString told;
    // With every name clashing, 导入 leaves the preview open with each row's problem, and the
    // handler then closes it.
    preview([&told](QWidget* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("btnImport"))->click();
        told = dialog->findChild<QTreeWidget*>(QStringLiteral("lstRows"))->topLevelItem(0)->text(4) + QLatin1Char('|') +
               dialog->findChild<QLabel*>(QStringLiteral("lblSummary"))->text();
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_EQ(told, QStringLiteral("此计划名称已存在|未导入任何计划：有的名称在列表中已存在或无法写入（见“问题”一列）。"));
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select count(*) from tb_Plan;")), QStringLiteral("1000\n"));

    // Into an empty database: the same plans.
    TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("delete from tb_Plan; delete from tb_PlanOutput; delete from tb_PlanSpeech;"));
    engine.ReloadAll();
    // The summary is read before 导入 is clicked.
    preview([&told](QWidget* dialog) {
        told = dialog->findChild<QLabel*>(QStringLiteral("lblSummary"))->text();
        dialog->findChild<QPushButton*>(QStringLiteral("btnImport"))->click();
    });
    EXPECT_EQ(told, QStringLiteral("共 1000 个计划，确认后导入。"));
    EXPECT_EQ(db.boxes.shown.back().text, QStringLiteral("已导入 1000 个计划。"));
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), everything), before);
    // 997 of the plans are daily, so that is how many rows the day list shows.
    EXPECT_EQ(engine.DayTable().RowCount(), 997) << "the lists were read again";

    // A bad row: shown with its problem, 导入 not offered.
    QFile bad(path);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // One row whose start time is "8点", under the exported header.
    bad.write((PlanCsv::Header().join(QLatin1Char(',')) + QStringLiteral("\r\n每天定时播放,已启用,新铃,每天,8点,08:10:00,/m/a.mp3,不限制,不限制\r\n")).toUtf8());
    bad.close();
    bool offered = true;
    preview([&](QWidget* dialog) {
        offered = dialog->findChild<QPushButton*>(QStringLiteral("btnImport"))->isEnabled();
        told = dialog->findChild<QTreeWidget*>(QStringLiteral("lstRows"))->topLevelItem(0)->text(4);
        static_cast<QDialog*>(dialog)->reject();
    });
    // A row with a problem disables 导入, so the plan count stays at 1000.
    EXPECT_FALSE(offered);
    EXPECT_EQ(told, QStringLiteral("开始时间“8点”不是有效的时间（应为 HH:mm:ss）"));
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select count(*) from tb_Plan;")), QStringLiteral("1000\n"));
}

}  // namespace

