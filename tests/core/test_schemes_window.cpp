// The timetables (作息方案) in the real main window, driven with clicks: a
// timetable added, given a date range and switched for a rainy day; a plan
// editor putting a plan into a timetable with a rotation; the next-bell
// line saying which timetable the day rings.
#include "ColumnLayouts.h"
#include "MainWindowHarness.h"
#include "RowTableModel.h"
#include "CalendarRules.h"
#include "ListCommands.h"
#include "Words.h"
#include "ufrmEditKinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

namespace {

using SchemesWindowTest = MainWindowHarness;

QStringList Rows(QTreeWidget* list, int column = 0)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(column);
    return rows;
}

TEST_F(SchemesWindowTest, TimetablesAreMadeSwitchedAndUsedByThePlanEditorFromTheWindow)
{
    // The clock is fixed at 07:00 on 2026-12-14, a Monday by the week view below, so the 08:00
    // plan made later is one hour ahead: 07:00 to 08:00 gives the 01:00:00 in the next-bell line.
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(7, 0, 0)));
    // The day editor shares the harness's message boxes and clock, so dialogs it raises are
    // answered from db.boxes and its times follow the fixed clock.
    TfrmEditDay editDay(Control(), db.boxes, clock, &window);
    // Only the second editor slot is filled; the mniAddDay action later shows this editDay.
    window.SetEditors({nullptr, &editDay, nullptr, nullptr, nullptr});
    window.show();
    engine.Start();
    QTest::mouseClick(Find<QPushButton>("btnSchemes"), Qt::LeftButton);
    auto* dialog = window.findChild<QDialog*>(QStringLiteral("frmSchemes"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    // The lookup is by object name within the dialog only, and the static_casts below take the
    // type on trust, so a renamed or retyped widget breaks the test rather than failing an
    // assertion cleanly.
    const auto child = [dialog](const char* name) { return dialog->findChild<QWidget*>(QLatin1String(name)); };
    auto* name = static_cast<QLineEdit*>(child("edtSchemeName"));
    auto* list = static_cast<QTreeWidget*>(child("vstSchemes"));
    auto* status = static_cast<QLabel*>(child("lblSchemeStatus"));
    const auto click = [&](const char* button) { QTest::mouseClick(static_cast<QPushButton*>(child(button)), Qt::LeftButton); };

    // An empty name is refused in the status line; two timetables are made.
    click("btnSchemeAdd");
    // With the name box still empty, the add click only sets this status text and no row is made.
    EXPECT_EQ(status->text(), QStringLiteral("提示: 请填写作息方案名称"));
    for (const QString& scheme : {QStringLiteral("冬季作息"), QStringLiteral("雨天作息")}) {
        name->insert(scheme);  // typed through an input method
        click("btnSchemeAdd");
    }
    EXPECT_EQ(Rows(list), QStringList({QStringLiteral("冬季作息"), QStringLiteral("雨天作息")}));
    // Column 1 marks the first timetable made with 是 and leaves the second blank, and the today
    // line names it as the one used when nothing else applies.
    EXPECT_EQ(Rows(list, 1), QStringList({QStringLiteral("是"), QString()}));
    EXPECT_EQ(static_cast<QLabel*>(child("lblSchemeToday"))->text(), QStringLiteral("今天：冬季作息（默认方案）"));

    // The first week, for the rotation.
    static_cast<QDateEdit*>(child("dtpAnchor"))->setDate(QDate(2026, 12, 7));
    static_cast<QCheckBox*>(child("chkAnchor"))->setChecked(true);
    click("btnAnchorSave");
    EXPECT_EQ(status->text(), QStringLiteral("第 1 周为 2026-12-07 所在的一周"));

    // A plan of 冬季作息, every 双周, from the editor.
    Find<QAction>("mniAddDay")->trigger();
    ASSERT_TRUE(editDay.isVisible());
    auto* schemeBox = editDay.findChild<QComboBox*>(QStringLiteral("cbbScheme"));
    ASSERT_NE(schemeBox, nullptr);
    EXPECT_EQ(schemeBox->count(), 3);  // 全部方案（不限）, 冬季作息, 雨天作息
    // findData matches the item data, not the shown text, so each timetable entry carries its name
    // as data.
    schemeBox->setCurrentIndex(schemeBox->findData(QStringLiteral("冬季作息")));
    editDay.findChild<QComboBox*>(QStringLiteral("cbbRotation"))->setCurrentText(QStringLiteral("双周"));
    editDay.findChild<QLineEdit*>(QStringLiteral("edtPlanName"))->setText(QStringLiteral("早读"));
    editDay.findChild<QLineEdit*>(QStringLiteral("edtMusicUrl"))->setText(QStringLiteral("/m/a.mp3"));
    // Only hours and the end minute are set; the begin minute is left as it is, and the later
    // preview shows 08:00:00-08:05:00, so it starts at 00.
    editDay.findChild<QComboBox*>(QStringLiteral("cbbBeginHour"))->setCurrentText(QStringLiteral("08"));
    editDay.findChild<QComboBox*>(QStringLiteral("cbbEndHour"))->setCurrentText(QStringLiteral("08"));
    editDay.findChild<QComboBox*>(QStringLiteral("cbbEndMinute"))->setCurrentText(QStringLiteral("05"));
    QTest::mouseClick(editDay.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    EXPECT_EQ(editDay.findChild<QLabel*>(QStringLiteral("lblMsg"))->text(), QStringLiteral("提示: 添加成功！"));
    // Reads the encrypted data file directly through the sqlcipher shell: exactly one plan row,
    // joined to its timetable link, holding both the timetable name and the rotation.
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
                  "select p.PlanName, s.SchemeName, s.Rotation from tb_Plan p join tb_PlanScheme s on s.PlanID = p.ID;")),
              QStringLiteral("早读|冬季作息|双周\n"));
    // The list shows both, and the plan counts in its timetable.
    EXPECT_EQ(engine.DayTable().GetCell(PlanColumn::Scheme, 0), QStringLiteral("冬季作息"));
    EXPECT_EQ(engine.DayTable().GetCell(PlanColumn::Rotation, 0), QStringLiteral("双周"));
    // Column 2 counts the plans in each timetable: one in 冬季作息, none yet in 雨天作息.
    EXPECT_EQ(Rows(list, 2), QStringList({QStringLiteral("1"), QStringLiteral("0")}));
    window.ShowClock();
    // ShowClock refreshes the next-bell line, which also names the timetable that today rings by.
    EXPECT_EQ(Find<QLabel>("lblNextPlan")->text(), QStringLiteral("下一个计划：今天 08:00:00 早读（还有 01:00:00），按冬季作息"));

    // A rainy day: switched today, the bell is silent and the line says so.
    list->setCurrentItem(list->topLevelItem(1));
    // With the second row current, the switch puts today on 雨天作息, which holds no plans, so today
    // rings nothing and the next plan moves to 明天.
    click("btnSwitchDay");
    EXPECT_EQ(status->text(), QStringLiteral("2026-12-14 按作息方案“雨天作息”"));
    EXPECT_EQ(Rows(static_cast<QTreeWidget*>(child("vstSchemeSwitches")), 1), QStringList({QStringLiteral("雨天作息")}));
    EXPECT_EQ(static_cast<QLabel*>(child("lblSchemeToday"))->text(), QStringLiteral("今天：雨天作息（当日切换），第 2 周"));
    window.ShowClock();
    // Only the start is fixed here; on failure the streamed text prints the whole line.
    EXPECT_TRUE(Find<QLabel>("lblNextPlan")->text().startsWith(QStringLiteral("下一个计划：明天 08:00:00 早读")))
        << Find<QLabel>("lblNextPlan")->text().toStdString();
    // The week view's heading says it too.
    QTest::mouseClick(Find<QPushButton>("btnWeekSchedule"), Qt::LeftButton);
    auto* week = window.findChild<QTreeWidget*>(QStringLiteral("lstWeekSchedule"));
    ASSERT_NE(week, nullptr);
    EXPECT_TRUE(week->topLevelItem(0)->text(0).startsWith(QStringLiteral("12月14日 周一（今天） · 雨天作息，第 2 周：0 次播放")))
        << week->topLevelItem(0)->text(0).toStdString();
    // Clearing today's switch empties the switch list again.
    click("btnClearDay");
    EXPECT_TRUE(Rows(static_cast<QTreeWidget*>(child("vstSchemeSwitches"))).isEmpty());

    // Deleting asks first; No keeps it.
    list->setCurrentItem(list->topLevelItem(0));
    // The queued answer false is taken as No by the next message box, so the delete stops after
    // asking and both rows stay.
    db.boxes.answers = {false};
    click("btnSchemeDelete");
    EXPECT_EQ(db.boxes.shown.back().text,
              QStringLiteral("删除作息方案“冬季作息”及其日期范围和当日切换吗？\r\r它的 1 个计划会保留，但不再播放，直到改为其他作息方案。"));
    EXPECT_EQ(Rows(list).size(), 2);

    // The preview of a shift lists the move and writes nothing.
    static_cast<QSpinBox*>(child("spnShiftMinutes"))->setValue(30);
    click("btnShiftPreview");
    EXPECT_EQ(static_cast<QPlainTextEdit*>(child("txtShiftPreview"))->toPlainText(),
              QStringLiteral("早读【每天定时播放】08:00:00-08:05:00 → 08:30:00-08:35:00"));
    EXPECT_EQ(engine.DayTable().GetCell(PlanColumn::BeginTime, 0), QStringLiteral("08:00:00"));
    click("btnShiftApply");
    EXPECT_EQ(engine.DayTable().GetCell(PlanColumn::BeginTime, 0), QStringLiteral("08:30:00"));

    // A classroom app's timetable: previewed, then imported into a new timetable.
    const auto text = [&](const char* edit, const QString& value) { static_cast<QLineEdit*>(child(edit))->setText(value); };
    // The CSES file, the new timetable name and the music for a class start go in before either
    // the preview or the import.
    text("edtCsesFile", QStringLiteral(JIYIN_TEST_DATA "/cses/middle-school.yaml"));
    text("edtCsesScheme", QStringLiteral("课表作息"));
    text("edtCsesStart", QStringLiteral("/m/上课.mp3"));
    auto* preview = static_cast<QPlainTextEdit*>(child("txtShiftPreview"));
    click("btnCsesPreview");
    // The preview result may land after the click returns, so QTRY_VERIFY polls the status line
    // until it matches or times out.
    QTRY_VERIFY(status->text().startsWith(QStringLiteral("共 4 个计划")));
    EXPECT_TRUE(preview->toPlainText().contains(QStringLiteral("08:00:00 第1节上课 08:00（单周） 周三 单周"))) << preview->toPlainText().toStdString();
    click("btnCsesImport");
    QTRY_COMPARE(status->text(), QStringLiteral("已导入作息方案“课表作息”的 4 个计划"));
    EXPECT_EQ(Rows(list), QStringList({QStringLiteral("冬季作息"), QStringLiteral("雨天作息"), QStringLiteral("课表作息")}));
    // The week table holds the four imported plans.
    EXPECT_EQ(engine.WeekTable().RowCount(), 4);
    // A file that is no timetable is refused, and nothing is written.
    text("edtCsesFile", QStringLiteral(JIYIN_TEST_DATA "/chinese-days/2026.ics"));
    click("btnCsesImport");
    QTRY_VERIFY(status->text().startsWith(QStringLiteral("提示: 不是 CSES 课程表文件")));
    EXPECT_EQ(engine.WeekTable().RowCount(), 4);
}

TEST_F(SchemesWindowTest, AMakeUpWorkdayIsGivenTheRotationWeekItRingsAs)
{
    clock.Set(QDateTime(QDate(2027, 4, 20), QTime(7, 0, 0)));
    window.show();
    engine.Start();
    // Here the anchor and the make-up workday go straight through the engine's edit calls, not the
    // dialog: week 1 begins 2027-02-22, and 2027-04-25 is a workday that rings as a 周一.
    SchemeEdit anchor;
    anchor.op = SchemeEdit::Op::SetAnchor;
    anchor.begin = QDate(2027, 2, 22);
    ASSERT_TRUE(engine.Edits().EditScheme(anchor, ChangeActor::Window()).done);
    ASSERT_TRUE(engine.Edits().SaveWorkday({}, {QStringLiteral("清明调休"), QStringLiteral("2027-04-25"), QStringLiteral("周一")},
                                           ChangeActor::Window()).done);
    QTest::mouseClick(Find<QPushButton>("btnSchemes"), Qt::LeftButton);
    auto* dialog = window.findChild<QDialog*>(QStringLiteral("frmSchemes"));
    ASSERT_NE(dialog, nullptr);
    auto* day = dialog->findChild<QComboBox*>(QStringLiteral("cbbMakeUpDay"));
    auto* week = dialog->findChild<QSpinBox*>(QStringLiteral("spnMakeUpWeek"));
    // The make-up day saved above is the only entry in the combo box.
    ASSERT_EQ(day->count(), 1);
    EXPECT_EQ(day->currentText(), QStringLiteral("清明调休 2027-04-25"));
    // Before any choice, the spin box shows this text rather than a week number.
    EXPECT_EQ(week->text(), QStringLiteral("所在的一周"));
    // By the anchor alone, 2027-04-25 is a Sunday in the week that begins 2027-04-19, 56 days or 8
    // weeks after 2027-02-22, so it falls in week 9.
    EXPECT_EQ(engine.Rules().TermWeekOf(QDate(2027, 4, 25)), 9);
    // Saving 10 overrides the anchor count for this one day, and TermWeekOf then gives 10 instead
    // of 9.
    week->setValue(10);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnMakeUpWeekSave")), Qt::LeftButton);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lblSchemeStatus"))->text(), QStringLiteral("清明调休 2027-04-25 按第 10 周轮换"));
    EXPECT_EQ(engine.Rules().TermWeekOf(QDate(2027, 4, 25)), 10);
}

}  // namespace
