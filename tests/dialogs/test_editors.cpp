/*
 * Exercises the single-plan editors for once, daily, weekly and monthly plans and the holiday
 * editor through their named widgets, against a test database and a manual clock. EditorTest wires
 * one EditsControl over five list models and builds every editor from its Source(), the database's
 * message-box fake and the clock. A save therefore lands in the store, reloads the matching model
 * and may show a box recorded in db.boxes. Each test opens an editor with OpenForAdd,
 * OpenForChange or OpenForCopy, sets fields, then calls btnOKClick or clicks a button and checks
 * the status label, stored rows and models. Timer ticks and drops are driven by calling the slots
 * directly, and fakes stand in for music checks, outputs and speech.
 */
#include "ColumnLayouts.h"
#include "Fixtures.h"
#include "EditsControl.h"
#include "HolidayWriter.h"
#include "ManualClock.h"
#include "PlanLists.h"
#include "PlanWriter.h"
#include "AccessibleNames.h"
#include "TestDatabase.h"
#include "EditorSpeech.h"
#include "FakeSpeechSynth.h"
#include "Words.h"
#include "RowTableModel.h"
#include "ufrmEditHoliday.h"
#include "ufrmEditKinds.h"
#include "FakeSinks.h"
#include "MusicCheck.h"
#include "MusicPlayer.h"

#include <QAccessible>
#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QSpinBox>
#include <QFile>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QDateEdit>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class EditorTest : public ::testing::Test {
protected:
    TestDatabase db;
    // 14 December 2026 is a Monday, which is why a spoken {星期} renders as 星期一 in the speech test.
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(8, 0))};
    RowTableModel once{true}, day{true}, week{true}, month{true}, holidays{true};
    PlanLists lists{db.store, holidays};
    // Holidays are registered under the key 节假日 beside the four plan kinds, so the holiday editor
    // reloads the same model the holiday test counts.
    EditsControl control{db.store, lists,
                         {{Kind::Once, &once}, {Kind::Day, &day}, {Kind::Week, &week}, {Kind::Month, &month}, {QStringLiteral("节假日"), &holidays}}};
    // Every editor is declared after the control, so each takes its Source() from a control
    // already built; db.boxes collects every message box the editors show.
    TfrmEditOnce editOnce{control.Source(), db.boxes, clock};
    TfrmEditDay editDay{control.Source(), db.boxes, clock};
    TfrmEditWeek editWeek{control.Source(), db.boxes, clock};
    TfrmEditMonth editMonth{control.Source(), db.boxes, clock};
    TfrmEditHoliday editHoliday{control.Source(), db.boxes, clock};

    void SetUp() override
    {
        // Four plan models take the plan layout and the holiday model its own, before any test
        // reloads them.
        for (RowTableModel* t : {&once, &day, &week, &month}) DefinePlanColumns(*t);
        DefineHolidayColumns(holidays);
    }

    template <typename T>
    static T* Get(QWidget& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString Message(QWidget& dialog) { return Get<QLabel>(dialog, "lblMsg")->text(); }
    // Slices HH:mm:ss by position: characters 0–1 are the hour, 3–4 the minute and 6–7 the second,
    // so 08:45:30 sets 08, 45 and 30. Callers must pass all three fields two digits wide.
    static void SetTimes(QWidget& dialog, const char* begin, const char* end)
    {
        const QString b = QLatin1String(begin), e = QLatin1String(end);
        Get<QComboBox>(dialog, "cbbBeginHour")->setCurrentText(b.mid(0, 2));
        Get<QComboBox>(dialog, "cbbBeginMinute")->setCurrentText(b.mid(3, 2));
        Get<QComboBox>(dialog, "cbbBeginSecond")->setCurrentText(b.mid(6, 2));
        Get<QComboBox>(dialog, "cbbEndHour")->setCurrentText(e.mid(0, 2));
        Get<QComboBox>(dialog, "cbbEndMinute")->setCurrentText(e.mid(3, 2));
        Get<QComboBox>(dialog, "cbbEndSecond")->setCurrentText(e.mid(6, 2));
    }
    // Fills the three fields every plan editor shares; fields specific to a kind are set by each
    // test.
    static void Fill(QWidget& dialog, const QString& name, const QString& music, const char* begin, const char* end)
    {
        Get<QLineEdit>(dialog, "edtPlanName")->setText(name);
        Get<QLineEdit>(dialog, "edtMusicUrl")->setText(music);
        SetTimes(dialog, begin, end);
    }
    QString StoredPlans()
    {
        // Queries through the store rather than the shell, giving nine fields per row joined with
        // '|' and rows joined with newlines, with no trailing newline, unlike the shell output
        // used elsewhere.
        ResultTable r = db.store.QueryTable(QStringLiteral("select * from tb_Plan order by ID"), kDatabasePath);
        QStringList rows;
        for (; !r.Eof(); r.Next()) {
            QStringList fields;
            for (const char* f : {"PlanType", "Status", "PlanName", "PlayDate", "BeginTime", "EndTime", "MusicUrl",
                                  "LimitBeginDate", "LimitEndDate"})
                fields << r.FieldAsString(QLatin1String(f));
            rows << fields.join(QLatin1Char('|'));
        }
        return rows.join(QLatin1Char('\n'));
    }
};

// Each case fails at exactly one check while all earlier ones are satisfied, so the order shows:
// name, music, weekday, times, then the limit range. The weekly case also has equal times, so a
// time check placed before the day check would show the time message instead.
TEST_F(EditorTest, ChecksComeInOrderWithTheirMessages)
{
    struct Case {
        const char* what;
        TfrmEditMaster* editor;
        QString name, music;
        const char* begin;
        const char* end;
        bool limit;
        QDate limitBegin, limitEnd;
        const char* message;
    } cases[] = {
        {"blank name before blank music", &editDay, QStringLiteral("  "), QStringLiteral(" "), "08:00:00", "08:00:01", false, {}, {}, "提示: 请填写计划名称！"},
        {"blank music", &editDay, QStringLiteral("a"), QStringLiteral("   "), "08:00:00", "08:00:01", false, {}, {}, "提示: 请输入播放内容！"},
        {"weekday before times", &editWeek, QStringLiteral("a"), QStringLiteral("/m.mp3"), "00:00:00", "00:00:00", false, {}, {}, "提示: 请至少选择一天！"},
        {"fresh times are equal", &editMonth, QStringLiteral("a"), QStringLiteral("/m.mp3"), "00:00:00", "00:00:00", false, {}, {}, "提示: 【结束时间】必须大于【开始时间】！"},
        {"end before begin", &editOnce, QStringLiteral("a"), QStringLiteral("/m.mp3"), "09:00:00", "08:59:59", false, {}, {}, "提示: 【结束时间】必须大于【开始时间】！"},
        {"range end before begin", &editDay, QStringLiteral("a"), QStringLiteral("/m.mp3"), "08:00:00", "08:00:01", true, QDate(2026, 12, 2), QDate(2026, 12, 1), "提示: 必须【开始日期】<=【结束日期】！"},
        {"equal range dates pass", &editDay, QStringLiteral("a"), QStringLiteral("/m.mp3"), "08:00:00", "08:00:01", true, QDate(2026, 12, 1), QDate(2026, 12, 1), "提示: 添加成功！"},
    };
    // Every case reopens its editor for add, and the limit box is set either way, so a range from
    // an earlier case never lingers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.editor->OpenForAdd();
        Fill(*c.editor, c.name, c.music, c.begin, c.end);
        Get<QCheckBox>(*c.editor, "chkLimitDate")->setChecked(c.limit);
        if (c.limit) {
            Get<QDateEdit>(*c.editor, "deLimitBeginDate")->setDate(c.limitBegin);
            Get<QDateEdit>(*c.editor, "deLimitEndDate")->setDate(c.limitEnd);
        }
        c.editor->btnOKClick();
        EXPECT_EQ(Message(*c.editor), QString::fromUtf8(c.message));
    }
    // Only the last case passes, with equal limit dates, so exactly one row is stored, with the
    // range 2026-12-01 to 2026-12-01.
    EXPECT_EQ(StoredPlans(), QStringLiteral("每天定时播放|已启用|a|每天|08:00:00|08:00:01|/m.mp3|2026-12-01|2026-12-01"));
}

// Each kind writes PlayDate in its own form: the ISO date for a once plan, 周 plus the checked days
// joined with 、 for weekly, and 每月 N 号 for monthly. Both limit columns hold 不限制 when no range is
// set.
TEST_F(EditorTest, EachKindStoresItsPlayDateForm)
{
    editOnce.OpenForAdd();
    Fill(editOnce, QStringLiteral("Tom's 早操"), QStringLiteral("/music/早操 1.mp3"), "07:59:00", "08:00:00");
    Get<QDateEdit>(editOnce, "deDate")->setDate(QDate(2024, 5, 1));  // in the past is fine
    editOnce.btnOKClick();

    editWeek.OpenForAdd();
    const std::pair<std::vector<int>, const char*> forms[] = {
        {{7}, "w1"}, {{6, 7}, "w2"}, {{1, 2, 3, 4, 5, 6, 7}, "w3"}};
    // One weekly editor adds three plans in turn. It relies on the boxes being cleared after each
    // add, so one form's days do not leak into the next; chk7 stands for 日 and chk6 for 六.
    for (const auto& [days, name] : forms) {
        Fill(editWeek, QLatin1String(name), QStringLiteral("/m.mp3"), "08:00:00", "08:00:10");
        for (int d : days) Get<QCheckBox>(editWeek, qPrintable(QStringLiteral("chk%1").arg(d)))->setChecked(true);
        editWeek.btnOKClick();
        EXPECT_EQ(Message(editWeek), QStringLiteral("提示: 添加成功！"));
        EXPECT_FALSE(Get<QCheckBox>(editWeek, "chk7")->isChecked());  // cleared for the next plan
    }
    editMonth.OpenForAdd();
    Fill(editMonth, QStringLiteral("m"), QStringLiteral("/m.mp3"), "08:00:00", "08:00:10");
    Get<QComboBox>(editMonth, "cbbDay")->setCurrentText(QStringLiteral("1"));
    editMonth.btnOKClick();

    EXPECT_EQ(StoredPlans(), QStringLiteral("一次性定时播放|已启用|Tom's 早操|2024-05-01|07:59:00|08:00:00|/music/早操 1.mp3|不限制|不限制\n"
                                            "每周定时播放|已启用|w1|周日|08:00:00|08:00:10|/m.mp3|不限制|不限制\n"
                                            "每周定时播放|已启用|w2|周六、日|08:00:00|08:00:10|/m.mp3|不限制|不限制\n"
                                            "每周定时播放|已启用|w3|周一、二、三、四、五、六、日|08:00:00|08:00:10|/m.mp3|不限制|不限制\n"
                                            "每月定时播放|已启用|m|每月 1 号|08:00:00|08:00:10|/m.mp3|不限制|不限制"));
    EXPECT_EQ(once.RowCount(), 1);
    EXPECT_EQ(week.RowCount(), 3);
    // After an add the name is cleared; music and times stay.
    EXPECT_EQ(Get<QLineEdit>(editMonth, "edtPlanName")->text(), QString());
    EXPECT_EQ(Get<QLineEdit>(editMonth, "edtMusicUrl")->text(), QStringLiteral("/m.mp3"));
    EXPECT_EQ(Get<QComboBox>(editMonth, "cbbEndSecond")->currentText(), QStringLiteral("10"));
    // A once plan has a single date, so its limit box is disabled.
    EXPECT_FALSE(Get<QCheckBox>(editOnce, "chkLimitDate")->isEnabled());
}

// Names clash only within the same kind and only with listed plans. The disabled daily Tom's
// blocks a new daily one, while the finished once plan and the weekly name block nothing. The
// expected clash message shows the name without its apostrophe.
TEST_F(EditorTest, DuplicateNamesAreRefusedWithinTheKindAmongListedPlansOnly)
{
    InsertPlan(db.store, Kind::Day, Status::Disabled, QStringLiteral("Tom's"), QStringLiteral("07:00:00"));
    InsertPlan(db.store, Kind::Once, Status::Done, QStringLiteral("finished"), QStringLiteral("07:00:00"), QStringLiteral("2026-12-01"));
    InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("weekly"), QStringLiteral("07:00:00"), QStringLiteral("周一"));
    struct Case {
        TfrmEditMaster* editor;
        const char* name;
        const char* message;
    } cases[] = {{&editDay, "Tom's", "提示: 此计划名称已存在: Toms"},
                 {&editOnce, "finished", "提示: 添加成功！"},
                 {&editDay, "weekly", "提示: 添加成功！"}};
    for (const Case& c : cases) {
        c.editor->OpenForAdd();
        Fill(*c.editor, QString::fromUtf8(c.name), QStringLiteral("/m.mp3"), "08:00:00", "08:00:01");
        c.editor->btnOKClick();
        EXPECT_EQ(Message(*c.editor), QString::fromUtf8(c.message)) << c.name;
    }
}

TEST_F(EditorTest, ChangingLoadsTheRowWritesItClosesAndReloads)
{
    // The stored days 周二、四 load as chk2 and chk4; adding chk7 must write them back as 周二、四、日.
    InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("w"), QStringLiteral("07:00:00"), QStringLiteral("周二、四"));
    InsertPlan(db.store, Kind::Month, Status::Enabled, QStringLiteral("m"), QStringLiteral("07:00:00"), QStringLiteral("每月 15 号"));
    // The models are reloaded so PlanRowAt reads the rows just inserted.
    lists.ReloadPlanTable(week, Kind::Week);
    lists.ReloadPlanTable(month, Kind::Month);

    editWeek.OpenForChange(PlanRowAt(week, 0));
    EXPECT_EQ(editWeek.windowTitle(), QStringLiteral("修改: 每周定时播放"));
    EXPECT_TRUE(editWeek.isVisible());
    for (int d = 1; d <= 7; ++d)
        EXPECT_EQ(Get<QCheckBox>(editWeek, qPrintable(QStringLiteral("chk%1").arg(d)))->isChecked(), d == 2 || d == 4) << d;
    // The duration label shows the length of the stored window.
    EXPECT_EQ(Get<QLabel>(editWeek, "lblPlanLong")->text(), QStringLiteral("持续时长: 16:00:00"));
    Get<QCheckBox>(editWeek, "chk7")->setChecked(true);
    editWeek.btnOKClick();
    // A successful change closes the editor and reports through a message box instead of the
    // status line.
    EXPECT_FALSE(editWeek.isVisible());
    ASSERT_FALSE(db.boxes.shown.empty());
    EXPECT_EQ(db.boxes.shown.back().text, QStringLiteral("修改成功！"));
    EXPECT_EQ(week.GetCell(PlanColumn::PlayDate, 0), QStringLiteral("周二、四、日"));
    EXPECT_EQ(Get<QLineEdit>(editWeek, "edtPlanName")->text(), QString());  // the weekly editor clears after a change

    editMonth.OpenForChange(PlanRowAt(month, 0));
    EXPECT_EQ(Get<QComboBox>(editMonth, "cbbDay")->currentText(), QStringLiteral("15"));
    // The plan is deleted meanwhile: the change reports failure.
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("delete from tb_Plan where PlanType = '每月定时播放'"), kDatabasePath));
    editMonth.btnOKClick();
    EXPECT_EQ(db.boxes.shown.back().text, QStringLiteral("修改失败！"));
    EXPECT_TRUE(editMonth.isVisible());
}

TEST_F(EditorTest, AnUnreadableStoredDateIsReportedAndTheDialogNotShown)
{
    // Built by hand so the limit begin can use slashes. The editor refuses that value with one
    // error box naming the field and the value, and never shows itself.
    PlanRow row;
    row.ID = QStringLiteral("1");
    row.PlayDate = QStringLiteral("每天");
    row.BeginTime = QStringLiteral("08:00:00");
    row.EndTime = QStringLiteral("08:00:10");
    row.LimitBeginDate = QStringLiteral("2026/12/01");
    row.LimitEndDate = QStringLiteral("2026-12-10");
    editDay.OpenForChange(row);
    EXPECT_FALSE(editDay.isVisible());
    ASSERT_EQ(db.boxes.shown.size(), 1u);
    EXPECT_EQ(db.boxes.shown[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(db.boxes.shown[0].text.contains(QStringLiteral("开始限制日期“2026/12/01”")));
}

TEST_F(EditorTest, TheStatusLineResetsOnTheFifthTickAndDropsTakeTheLastMp3)
{
    editDay.OpenForAdd();
    // An OK on an empty form produces a hint and starts the clean-up timer.
    editDay.btnOKClick();
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: 请填写计划名称！"));
    EXPECT_TRUE(Get<QTimer>(editDay, "tmrAutoCleanMsg")->isActive());
    // Ticks are delivered by calling the slot directly, so the test controls time: four ticks
    // leave the hint, and the fifth clears it to the bare prefix and stops the timer.
    for (int i = 0; i < 4; ++i) editDay.tmrAutoCleanMsgTimer();
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: 请填写计划名称！"));
    editDay.tmrAutoCleanMsgTimer();
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: "));
    EXPECT_FALSE(Get<QTimer>(editDay, "tmrAutoCleanMsg")->isActive());

    // Drops are fed to the slot as file lists. The first list puts /music/A.MP3 in the field, so
    // an upper-case extension counts, yet it still shows the mp3-only hint. The second list,
    // headed by b.txt, leaves the field as it was.
    const auto drop = [&](QStringList files) { editDay.WMDropFiles(files); };
    Get<QLineEdit>(editDay, "edtMusicUrl")->setText(QStringLiteral("/before.mp3"));
    drop({QStringLiteral("/music/A.MP3"), QStringLiteral("/music/b.txt"), QStringLiteral("/music/c.mp3")});
    EXPECT_EQ(Get<QLineEdit>(editDay, "edtMusicUrl")->text(), QStringLiteral("/music/A.MP3"));
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: 只能选择mp3！"));
    drop({QStringLiteral("/music/b.txt"), QStringLiteral("/music/c.mp3")});
    EXPECT_EQ(Get<QLineEdit>(editDay, "edtMusicUrl")->text(), QStringLiteral("/music/A.MP3"));
}

TEST_F(EditorTest, AFadeLongerThanTheWindowIsRefusedAndHintsNeitherLingerNorVanishEarly)
{
    editDay.OpenForAdd();
    Fill(editDay, QStringLiteral("a"), QStringLiteral("/m.mp3"), "08:00:00", "08:00:10");
    // The window runs from 08:00:00 to 08:00:10, 10 s, so an 11 s fade is one second too long; the
    // 10 s fade below is accepted, so equal counts as fitting.
    Get<QSpinBox>(editDay, "spnFadeOut")->setValue(11);
    editDay.btnOKClick();
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: 淡出时间不能超过播放时长！"));
    EXPECT_EQ(StoredPlans(), QString());

    // The same hint again three ticks later stays its full five.
    for (int i = 0; i < 3; ++i) editDay.tmrAutoCleanMsgTimer();
    // Showing the hint again restarts the count: after three ticks are spent, four more still show
    // it, and only the fifth after the repeat clears it.
    editDay.btnOKClick();
    for (int i = 0; i < 4; ++i) editDay.tmrAutoCleanMsgTimer();
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: 淡出时间不能超过播放时长！"));
    editDay.tmrAutoCleanMsgTimer();
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: "));

    Get<QSpinBox>(editDay, "spnFadeOut")->setValue(10);
    editDay.btnOKClick();
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: 添加成功！"));

    // Opened again, for adding or changing, an editor shows no old hint.
    editDay.OpenForAdd();
    // 提示:- is the label's text on opening, distinct from the bare 提示:  that the timer leaves.
    EXPECT_EQ(Message(editDay), QStringLiteral("提示:-"));
    // The add cleared the name, so this OK is refused and the day list still holds one row.
    editDay.btnOKClick();
    ASSERT_EQ(day.RowCount(), 1);
    editDay.OpenForChange(PlanRowAt(day, 0));
    EXPECT_EQ(Message(editDay), QStringLiteral("提示:-"));
    // The holiday editor behaves the same way: an empty OK leaves a message, and opening again
    // resets it.
    editHoliday.OpenForAdd();
    editHoliday.btnOkClick();
    EXPECT_NE(Message(editHoliday), QStringLiteral("提示:-"));
    editHoliday.OpenForAdd();
    EXPECT_EQ(Message(editHoliday), QStringLiteral("提示:-"));
}

TEST_F(EditorTest, HolidaysAreCheckedAddedAndChanged)
{
    // A disabled stored holiday whose name the third case repeats.
    InsertHoliday(db.store, QStringLiteral("元'旦"), Status::Disabled, QStringLiteral("2027-01-01"), QStringLiteral("2027-01-01"));
    editHoliday.OpenForAdd();
    EXPECT_EQ(editHoliday.windowTitle(), QStringLiteral("添加: 排除节假日"));
    auto* name = Get<QLineEdit>(editHoliday, "edtHolidayName");
    auto* begin = Get<QDateEdit>(editHoliday, "deBeginDate");
    auto* end = Get<QDateEdit>(editHoliday, "deEndDate");
    struct Case {
        QString name;
        QDate begin, end;
        const char* message;
    } cases[] = {{QStringLiteral(" "), QDate(2026, 10, 1), QDate(2026, 10, 7), "提示: 请填写节假日名称！"},
                 {QStringLiteral("国庆"), QDate(2026, 10, 7), QDate(2026, 10, 1), "提示: 【结束日期】不能小于【开始日期】！"},
                 {QStringLiteral("元'旦"), QDate(2026, 10, 1), QDate(2026, 10, 1), "此节假日名称已存在: 元旦"},
                 {QStringLiteral("国庆"), QDate(2026, 10, 1), QDate(2026, 10, 1), "添加成功！"}};
    // The cases run against one open editor: a blank name, an end before its begin, a name already
    // stored, then a valid add.
    for (const Case& c : cases) {
        name->setText(c.name);
        begin->setDate(c.begin);
        end->setDate(c.end);
        editHoliday.btnOkClick();
        EXPECT_EQ(Message(editHoliday), QString::fromUtf8(c.message)) << c.message;
    }
    // A successful add clears the name. The stored holiday and the new one make two rows, disabled
    // and enabled in ID order.
    EXPECT_EQ(name->text(), QString());
    EXPECT_EQ(holidays.RowCount(), 2);
    EXPECT_EQ(RowStates(db.store, QStringLiteral("tb_Holiday")), QStringLiteral("1:已禁用 2:已启用"));

    // A change may take another holiday's name: 国庆 (the list is ordered by
    // begin date, so found by its name) is renamed 元'旦.
    int national = -1;
    for (int row = 0; row < holidays.RowCount(); ++row)
        if (holidays.GetCell(HolidayColumn::HolidayName, row) == QStringLiteral("国庆")) national = row;
    ASSERT_GE(national, 0);
    editHoliday.OpenForChange(*holidays.RowNode(national));
    EXPECT_EQ(editHoliday.windowTitle(), QStringLiteral("修改: 排除节假日"));
    EXPECT_EQ(name->text(), QStringLiteral("国庆"));
    name->setText(QStringLiteral("元'旦"));
    // Renaming 国庆 to a name already in use is accepted on a change, leaving two rows named 元'旦 in
    // the store.
    editHoliday.btnOkClick();
    EXPECT_FALSE(editHoliday.isVisible());
    EXPECT_EQ(db.boxes.shown.back().text, QStringLiteral("修改成功！"));
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select ID, HolidayName, BeginDate from tb_Holiday order by ID;")),
              QStringLiteral("1|元'旦|2027-01-01\n2|元'旦|2026-10-01\n"));
}

TEST_F(EditorTest, OnlyLocalMp3FilesDroppedOnTheDialogAreTaken)
{
    editDay.OpenForAdd();
    auto* music = Get<QLineEdit>(editDay, "edtMusicUrl");
    // Neither line edit takes drops itself, so every drop reaches the dialog's own handler.
    EXPECT_FALSE(music->acceptDrops());
    EXPECT_FALSE(Get<QLineEdit>(editDay, "edtPlanName")->acceptDrops());
    EXPECT_TRUE(editDay.acceptDrops());

    struct Case {
        const char* what;
        QList<QUrl> urls;
        QString text;  // text/plain, when set
        QString field;
        QString message;
    };
    const QString before = QStringLiteral("/before.mp3");
    const QString refused = QStringLiteral("提示: 只能选择mp3！");
    // Only local files ending in mp3, in any case, are taken. A remote URL, a local text file and
    // plain text without URLs keep the old field and show the refusal.
    const Case cases[] = {
        {"local mp3, upper case", {QUrl::fromLocalFile(QStringLiteral("/music/Bell.MP3"))}, {}, QStringLiteral("/music/Bell.MP3"), QString()},
        {"local mp3 with a space", {QUrl::fromLocalFile(QStringLiteral("/音乐/上课 铃.mp3"))}, {}, QStringLiteral("/音乐/上课 铃.mp3"), QString()},
        {"remote mp3", {QUrl(QStringLiteral("http://example.com/bell.mp3"))}, {}, before, refused},
        {"local text file", {QUrl::fromLocalFile(QStringLiteral("/music/bell.txt"))}, {}, before, refused},
        {"plain text only", {}, QStringLiteral("/music/bell.mp3"), before, refused},
    };
    for (const Case& c : cases) {
        music->setText(before);
        QMimeData mime;
        // A fresh mime object per case, so URLs or text from one case never reach the next.
        if (!c.urls.isEmpty()) mime.setUrls(c.urls);
        if (!c.text.isEmpty()) mime.setText(c.text);
        const QPoint at = editDay.rect().center();
        // The enter event is accepted for every case; refusal happens only at the drop.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&editDay, &enter);
        EXPECT_TRUE(enter.isAccepted()) << c.what;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&editDay, &drop);
        EXPECT_EQ(music->text(), c.field) << c.what;
        EXPECT_EQ(Message(editDay), c.message) << c.what;
    }
}

TEST_F(EditorTest, LoadingForChangeReadsEveryValueBeforeTouchingAControl)
{
    // Builds a row whose name also names its music file. Begin defaults to 07:00:00 and can be
    // replaced by an unreadable time.
    const auto row = [](const char* name, const char* playDate, const char* limitBegin, const char* limitEnd,
                        const char* begin = "07:00:00") {
        PlanRow r;
        r.ID = QStringLiteral("1");
        r.PlanName = QString::fromUtf8(name);
        r.PlayDate = QString::fromUtf8(playDate);
        r.BeginTime = QString::fromUtf8(begin);
        r.EndTime = QStringLiteral("07:30:00");
        r.MusicUrl = QStringLiteral("/m/") + QString::fromUtf8(name) + QStringLiteral(".mp3");
        r.LimitBeginDate = QString::fromUtf8(limitBegin);
        r.LimitEndDate = QString::fromUtf8(limitEnd);
        return r;
    };
    // Each case pairs a loadable row with one whose single bad value is named by why: a slash
    // date, month 13, a begin of 7点, and 30 February.
    struct Case {
        TfrmEditMaster* editor;
        PlanRow good, bad;
        const char* why;
    } cases[] = {
        {&editDay, row("A", "每天", "2026-07-01", "2026-08-31"), row("B", "每天", "2026-07-01", "2026/08/31"), "结束限制日期"},
        {&editWeek, row("A", "周一", "不限制", "不限制"), row("B", "周三", "2026-13-01", "2026-12-31"), "开始限制日期"},
        {&editMonth, row("A", "每月 5 号", "不限制", "不限制"), row("B", "每月 9 号", "不限制", "不限制", "7点"), "开始时间"},
        {&editOnce, row("A", "2026-12-20", "不限制", "不限制"), row("B", "2026-02-30", "不限制", "不限制"), "播放日期"},
    };
    for (Case& c : cases) {
        QDialog& dialog = *c.editor;
        c.editor->OpenForChange(c.good);
        ASSERT_TRUE(dialog.isVisible()) << c.why;
        // Captures the title and every line edit, combo, check box and date edit in findChildren
        // order. Taken twice on the same dialog, the two lists line up item by item.
        const auto snapshot = [&] {
            QStringList values{dialog.windowTitle()};
            for (auto* edit : dialog.findChildren<QLineEdit*>()) values << edit->text();
            for (auto* combo : dialog.findChildren<QComboBox*>()) values << combo->currentText();
            for (auto* box : dialog.findChildren<QCheckBox*>()) values << QString::number(box->isChecked());
            for (auto* date : dialog.findChildren<QDateEdit*>()) values << date->date().toString(Qt::ISODate);
            return values;
        };
        const QStringList loaded = snapshot();
        EXPECT_TRUE(loaded.contains(QStringLiteral("A"))) << c.why;
        db.boxes.shown.clear();
        // Loading the bad row must fail before any control changes, so the snapshot still equals
        // the good row's, with exactly one error box shown.
        c.editor->OpenForChange(c.bad);
        ASSERT_EQ(db.boxes.shown.size(), 1u) << c.why;
        EXPECT_TRUE(db.boxes.shown[0].text.contains(QString::fromUtf8(c.why))) << db.boxes.shown[0].text.toStdString();
        EXPECT_EQ(snapshot(), loaded) << c.why;
        EXPECT_TRUE(dialog.isVisible());
        // Hidden so the next case opens a closed editor.
        dialog.hide();
    }
}

// Opening an existing plan for change and pressing OK untouched must write back what was read,
// including the daily plan's limit range and the once plan's date.
TEST_F(EditorTest, AnUnchangedOkKeepsThePlanAndItsDateRange)
{
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("d"), QStringLiteral("07:00:00"));
    InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("o"), QStringLiteral("07:00:00"), QStringLiteral("2026-12-20"));
    ASSERT_TRUE(db.store.ExecuteSql(
        QStringLiteral("update tb_Plan set LimitBeginDate = '2026-07-01', LimitEndDate = '2026-08-31' where PlanName = 'd'"),
        kDatabasePath));
    lists.ReloadPlanTable(day, Kind::Day);
    lists.ReloadPlanTable(once, Kind::Once);
    const QString stored = StoredPlans();

    for (auto [editor, table] : {std::pair<TfrmEditMaster*, RowTableModel*>{&editDay, &day}, {&editOnce, &once}}) {
        editor->OpenForChange(PlanRowAt(*table, 0));
        // The title joins 修改: with the editor's Kind().
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("修改: ") + editor->Kind());
        editor->btnOKClick();
        EXPECT_FALSE(editor->isVisible()) << editor->Kind().toStdString();
        EXPECT_EQ(db.boxes.shown.back().text, QStringLiteral("修改成功！"));
    }
    // The stored text is compared whole, before and after the two changes.
    EXPECT_EQ(StoredPlans(), stored);
    EXPECT_TRUE(stored.contains(QStringLiteral("2026-07-01|2026-08-31")));
    EXPECT_TRUE(stored.contains(QStringLiteral("2026-12-20")));
}

TEST_F(EditorTest, TheTimeCombosAreNamedAndTabRunsHourMinuteSecond)
{
    // Object names and spoken names are listed in tab order; the loop walks one Tab from each
    // combo to the next.
    const char* names[] = {"cbbBeginHour", "cbbBeginMinute", "cbbBeginSecond", "cbbEndHour", "cbbEndMinute", "cbbEndSecond"};
    const char* spoken[] = {"开始时间 时", "开始时间 分", "开始时间 秒", "结束时间 时", "结束时间 分", "结束时间 秒"};
    editDay.OpenForAdd();
    // The editor is made the active window so keyboard focus can move within it and focusWidget
    // reports the move.
    QApplication::setActiveWindow(&editDay);
    for (int i = 0; i < 6; ++i) {
        auto* combo = Get<QComboBox>(editDay, names[i]);
        EXPECT_EQ(combo->accessibleName(), QString::fromUtf8(spoken[i]));
        // The last combo has no successor in this chain.
        if (i == 5) break;
        combo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(combo, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Get<QComboBox>(editDay, names[i + 1])) << names[i];
    }
    // A screen reader gets the hour itself, as text and as a value, and the
    // items; a combo of words gives its text but no number.
    auto* hour = Get<QComboBox>(editDay, "cbbBeginHour");
    hour->setCurrentText(QStringLiteral("09"));
    // The hour combo exposes both text and a value: 09 reads as 9, the maximum is 23, and setting
    // 11 through the value interface selects 11. Its one child is the item list.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(hour);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("开始时间 时"));
    ASSERT_NE(read->textInterface(), nullptr);
    EXPECT_EQ(read->textInterface()->text(0, -1), QStringLiteral("09"));
    ASSERT_NE(read->valueInterface(), nullptr);
    EXPECT_EQ(read->valueInterface()->currentValue().toInt(), 9);
    EXPECT_EQ(read->valueInterface()->maximumValue().toInt(), 23);
    read->valueInterface()->setCurrentValue(11);
    EXPECT_EQ(hour->currentText(), QStringLiteral("11"));
    EXPECT_EQ(read->childCount(), 1) << "the items";
    // The channel combo holds words, so it offers text but no value interface.
    QAccessibleInterface* channel = QAccessible::queryAccessibleInterface(Get<QComboBox>(editDay, "cbbChannel"));
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->textInterface(), nullptr);
    EXPECT_EQ(channel->textInterface()->text(0, -1), Get<QComboBox>(editDay, "cbbChannel")->currentText());
    EXPECT_EQ(channel->valueInterface(), nullptr);
}

}  // namespace

namespace {

// Music as a decoder would see it: files of known lengths play, the rest
// are missing or (those in `undecodable`) do not decode.
class FakeMusicCheck final : public MusicCheck {
public:
    // Known lengths win, then undecodable paths; any other path is reported missing. Lengths are
    // in milliseconds, as the end-time test shows with 95200 becoming 96 s.
    Result Check(const QString& path) override
    {
        if (lengths.contains(path)) return {QString(), lengths.value(path)};
        if (undecodable.contains(path)) return {QStringLiteral("无法解码音乐文件 “%1”：不是有效的 MP3 文件").arg(path), 0};
        return {QStringLiteral("音乐文件不存在：“%1”").arg(path), 0};
    }
    QHash<QString, qint64> lengths;
    QStringList undecodable;
};

// Saving refuses music that would fail at its bell, and says why.
TEST_F(EditorTest, MusicThatCannotPlayIsRefusedAtSave)
{
    // The check is set on the daily editor only and stays for the whole test.
    FakeMusicCheck check;
    editDay.SetMusicCheck(&check);
    QTemporaryDir folder;
    // Each QFile opened for writing is a temporary that is closed at the end of its statement,
    // leaving an empty file on disk.
    QFile(folder.filePath(QStringLiteral("说明.txt"))).open(QIODevice::WriteOnly);
    QFile(folder.filePath(QStringLiteral("坏.mp3"))).open(QIODevice::WriteOnly);
    // The real 坏.mp3 in the folder is undecodable too, so the folder, holding only it and a text
    // file, has no playable mp3.
    check.undecodable << QStringLiteral("/m/坏.mp3") << folder.filePath(QStringLiteral("坏.mp3"));
    check.lengths[QStringLiteral("/m/铃声.mp3")] = 5000;
    const struct {
        QString music;
        QString message;
    } cases[] = {
        {QStringLiteral("/m/没有.mp3"), QStringLiteral("提示: 音乐文件不存在：“/m/没有.mp3”")},
        {QStringLiteral("/m/坏.mp3"), QStringLiteral("提示: 无法解码音乐文件 “/m/坏.mp3”：不是有效的 MP3 文件")},
        {folder.path(), QStringLiteral("提示: 文件夹中没有可播放的 MP3 文件：") + folder.path()},
        {QStringLiteral("/m/铃声.mp3"), QStringLiteral("提示: 添加成功！")},
    };
    // Opened once: each refused case keeps the form, and the refill puts the same name back before
    // the next try, so only the last case stores a row.
    editDay.OpenForAdd();
    for (const auto& c : cases) {
        Fill(editDay, QStringLiteral("上课铃"), c.music, "08:00:00", "08:00:10");
        QTest::mouseClick(Get<QPushButton>(editDay, "btnOK"), Qt::LeftButton);
        EXPECT_EQ(Message(editDay), c.message) << c.music.toStdString();
    }
    EXPECT_EQ(StoredPlans(), QStringLiteral("每天定时播放|已启用|上课铃|每天|08:00:00|08:00:10|/m/铃声.mp3|不限制|不限制"));
}

// The end time is the begin time plus the music's length (rounded up to a
// second, at most the day's last second) until the user picks one.
TEST_F(EditorTest, TheEndTimeFollowsTheBeginAndTheMusicUntilTheUserSetsIt)
{
    FakeMusicCheck check;
    // 95200 ms rounds up to 96 s, so 08:00:00 gives 08:01:36; 4000 ms is exactly 4 s.
    check.lengths[QStringLiteral("/m/上课.mp3")] = 95200;
    check.lengths[QStringLiteral("/m/短.mp3")] = 4000;
    editDay.SetMusicCheck(&check);
    editDay.OpenForAdd();
    const auto end = [&] {
        return Get<QComboBox>(editDay, "cbbEndHour")->currentText() + QLatin1Char(':') +
               Get<QComboBox>(editDay, "cbbEndMinute")->currentText() + QLatin1Char(':') +
               Get<QComboBox>(editDay, "cbbEndSecond")->currentText();
    };
    // Begin and end start equal; the end moves as soon as music with a known length is set.
    SetTimes(editDay, "08:00:00", "08:00:00");
    Get<QLineEdit>(editDay, "edtMusicUrl")->setText(QStringLiteral("/m/上课.mp3"));
    EXPECT_EQ(end(), QStringLiteral("08:01:36"));
    Get<QComboBox>(editDay, "cbbBeginHour")->setCurrentText(QStringLiteral("09"));
    EXPECT_EQ(end(), QStringLiteral("09:01:36"));
    Get<QLineEdit>(editDay, "edtMusicUrl")->setText(QStringLiteral("/m/短.mp3"));
    EXPECT_EQ(end(), QStringLiteral("09:00:04"));
    // 23:59:58 plus 4 s would pass midnight, so the end stops at 23:59:59.
    Get<QComboBox>(editDay, "cbbBeginHour")->setCurrentText(QStringLiteral("23"));
    Get<QComboBox>(editDay, "cbbBeginMinute")->setCurrentText(QStringLiteral("59"));
    Get<QComboBox>(editDay, "cbbBeginSecond")->setCurrentText(QStringLiteral("58"));
    EXPECT_EQ(end(), QStringLiteral("23:59:59")) << "not past midnight";

    // The user picks an end: it stays.
    Get<QComboBox>(editDay, "cbbBeginHour")->setCurrentText(QStringLiteral("10"));
    auto* endMinute = Get<QComboBox>(editDay, "cbbEndMinute");
    endMinute->setFocus();
    QTest::keyClick(endMinute, Qt::Key_Down);
    const QString picked = end();
    EXPECT_EQ(picked, QStringLiteral("11:01:02"));
    Get<QComboBox>(editDay, "cbbBeginHour")->setCurrentText(QStringLiteral("11"));
    // A picked end no longer follows the begin.
    EXPECT_EQ(end(), picked);
    // A new plan starts following again; a change keeps the stored end.
    editDay.OpenForAdd();
    // OpenForAdd keeps the music and the begin's minute and second, so 12:59:58 plus 4 s gives
    // 13:00:02.
    Get<QComboBox>(editDay, "cbbBeginHour")->setCurrentText(QStringLiteral("12"));
    EXPECT_EQ(end(), QStringLiteral("13:00:02"));

    // 复制 of a plan whose stored end is far from its music's length: the
    // copy's end is its begin plus the music, and follows a new begin.
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("早读"), QStringLiteral("08:00:00"));
    // The stored end, 14:00:04, is six hours past what 08:00:00 plus the 4 s music gives.
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("update tb_Plan set EndTime = '14:00:04', MusicUrl = '/m/短.mp3'"), kDatabasePath));
    lists.ReloadPlanTable(day, Kind::Day);
    editDay.OpenForCopy(PlanRowAt(day, 0));
    // A copy recomputes its end from its begin and music, 08:00:00 + 4 s, instead of keeping the
    // stored one.
    EXPECT_EQ(end(), QStringLiteral("08:00:04"));
    Get<QComboBox>(editDay, "cbbBeginHour")->setCurrentText(QStringLiteral("01"));
    Get<QComboBox>(editDay, "cbbBeginMinute")->setCurrentText(QStringLiteral("46"));
    // The new begin, 01:46:00, plus 4 s; the copy keeps following.
    EXPECT_EQ(end(), QStringLiteral("01:46:04")) << "not six hours of a kept end";
}

TEST_F(EditorTest, TheOutputGroupOffersTheServersOutputsAndStoresThePlansChoice)
{
    FakeSinks sinks;
    // Two outputs, each an id paired with the name the combo shows.
    sinks.sinks = {{QStringLiteral("alsa_output.hdmi"), QStringLiteral("HDMI 音箱")},
                   {QStringLiteral("zone_b"), QStringLiteral("操场功放")}};
    QStringList previews;
    // The preview callback records the music, the sink id and the channel value of each test play.
    editDay.SetOutputs(&sinks, [&](const QString& music, const PlayOutput& output) {
        previews << music + QLatin1Char('>') + output.sink + QLatin1Char('/') + QString::number(static_cast<int>(output.channels));
    });
    auto* output = Get<QComboBox>(editDay, "cbbOutput");
    const auto items = [output] {
        QStringList texts;
        for (int i = 0; i < output->count(); ++i) texts << output->itemText(i);
        return texts;
    };
    // The default output comes first, so index 2 below is 操场功放, whose id is zone_b.
    EXPECT_EQ(items(), QStringList({QStringLiteral("默认输出"), QStringLiteral("HDMI 音箱"), QStringLiteral("操场功放")}));

    // A plan on the playground's left channel with a fade and a chime.
    QTemporaryDir dir;
    const QString music = dir.filePath(QStringLiteral("bell.mp3")), chime = dir.filePath(QStringLiteral("ding.mp3"));
    for (const QString& file : {music, chime}) QFile(file).open(QIODevice::WriteOnly);
    editDay.OpenForAdd();
    Fill(editDay, QStringLiteral("课间操"), music, "09:30:00", "09:50:00");
    output->setCurrentIndex(2);
    Get<QComboBox>(editDay, "cbbChannel")->setCurrentText(QStringLiteral("左声道"));
    Get<QSpinBox>(editDay, "spnFadeOut")->setValue(8);
    // A chime path that does not exist is refused before saving.
    Get<QLineEdit>(editDay, "edtChime")->setText(dir.filePath(QStringLiteral("missing.mp3")));
    QTest::mouseClick(Get<QPushButton>(editDay, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: 提示音只能选择存在的mp3文件！"));
    Get<QLineEdit>(editDay, "edtChime")->setText(chime);
    QTest::mouseClick(Get<QPushButton>(editDay, "btnTestOutput"), Qt::LeftButton);
    // Test output passes the music and the chosen sink id; the channel the editor maps 左声道 to is
    // recorded as 1.
    EXPECT_EQ(previews, QStringList{music + QStringLiteral(">zone_b/1")});
    QTest::mouseClick(Get<QPushButton>(editDay, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: 添加成功！"));
    // The output row stores the sink id, the channel's text, the fade in seconds and the chime
    // path.
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select Output, Channel, FadeOutSeconds, Chime from tb_PlanOutput;")),
              QStringLiteral("zone_b|左声道|8|") + chime + QLatin1Char('\n'));
    ASSERT_EQ(day.RowCount(), 1);
    EXPECT_EQ(day.GetCell(PlanColumn::OutputText, 0), QStringLiteral("zone_b（左声道）"));

    // The sink goes away: the plan opened for change shows it missing; set
    // back to the default output, its output row goes.
    sinks.sinks.pop_back();
    emit sinks.Changed();
    editDay.OpenForChange(PlanRowAt(day, 0));
    EXPECT_EQ(output->currentText(), QStringLiteral("zone_b（不存在）"));
    EXPECT_EQ(Get<QComboBox>(editDay, "cbbChannel")->currentText(), QStringLiteral("左声道"));
    EXPECT_EQ(Get<QSpinBox>(editDay, "spnFadeOut")->value(), 8);
    output->setCurrentIndex(0);
    Get<QComboBox>(editDay, "cbbChannel")->setCurrentText(QStringLiteral("双声道"));
    Get<QSpinBox>(editDay, "spnFadeOut")->setValue(0);
    Get<QLineEdit>(editDay, "edtChime")->clear();
    // Default output, both channels, no fade and no chime leave nothing to store, so the output
    // row is deleted and the list shows 默认输出.
    QTest::mouseClick(Get<QPushButton>(editDay, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select count(*) from tb_PlanOutput;")), QStringLiteral("0\n"));
    EXPECT_EQ(day.GetCell(PlanColumn::OutputText, 0), QStringLiteral("默认输出"));
}

// A screen reader finds a name on every control of every editor; the 输出
// group's controls lie side by side without covering each other, each as
// wide as it needs, the chime field shows a whole file name, at the usual
// font and at twice its size.
TEST_F(EditorTest, EveryControlIsNamedAndTheOutputGroupHasRoomAtAnyFontSize)
{
    FakeSinks sinks;
    sinks.sinks = {{QStringLiteral("alsa_output.pci-0000_00_1f.3.analog-stereo"), QStringLiteral("内置音频 模拟立体声")}};
    // Each editor is checked at the application font and at twice its point size.
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        TfrmEditMaster* editors[] = {&editOnce, &editDay, &editWeek, &editMonth};
        for (TfrmEditMaster* editor : editors) {
            SCOPED_TRACE(editor->objectName().toStdString());
            QFont font = QApplication::font();
            font.setPointSizeF(font.pointSizeF() * scale);
            editor->setFont(font);
            // An empty preview callback: only the sink list matters for layout.
            editor->SetOutputs(&sinks, {});
            editor->OpenForAdd();
            // Processes pending events so the layout settles after the font change and the open.
            QCoreApplication::processEvents();
            EXPECT_EQ(UnnamedTabStops(editor), QStringList());
            auto* group = Get<QGroupBox>(*editor, "gbOutput");
            QList<QWidget*> parts;
            // Only the visible direct children of the 输出 group are compared.
            for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisible()) parts << w;
            for (QWidget* w : parts) {
                // Any widget not pinned to a single width must be at least as wide as its minimum
                // size hint.
                if (w->minimumWidth() != w->maximumWidth()) {  // a fixed size is its own
                    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
                }
                EXPECT_TRUE(group->rect().contains(w->geometry())) << w->objectName().toStdString();
                // Every pair is compared both ways, so n widgets make n·(n−1) overlap checks.
                for (QWidget* other : parts) {
                    if (other == w) continue;
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << w->objectName().toStdString() << " covers " << other->objectName().toStdString();
                }
            }
            auto* chime = Get<QLineEdit>(*editor, "edtChime");
            // The chime field must fit this sample file name at the current font.
            EXPECT_GE(chime->width(), chime->fontMetrics().horizontalAdvance(QStringLiteral("上课铃声-第二节.mp3")));
            editor->hide();
        }
    }
    // The holiday editor has no output group, so it is checked only for accessible names.
    editHoliday.setFont(QApplication::font());
    editHoliday.OpenForAdd();
    EXPECT_EQ(UnnamedTabStops(&editHoliday), QStringList());
}

// 播放内容 as text: the editor keeps it in tb_PlanSpeech beside a marker as
// the plan's music, 试听 says it through the chosen output, an empty text is
// refused, and a change back to a music file removes the speech row.
TEST_F(EditorTest, ASpokenPlanIsWrittenBesideItsMarkerSaidOnTestAndUndoneByAFile)
{
    FakeSinks sinks;
    QStringList previews;
    // Each test play records its music path, which for speech is a rendered file.
    editDay.SetOutputs(&sinks, [&](const QString& music, const PlayOutput&) { previews << music; });
    QTemporaryDir renders;
    FakeSpeechSynth speech(renders.path());

    editDay.OpenForAdd();
    Fill(editDay, QStringLiteral("开会通知"), QString(), "15:30:00", "15:32:00");
    // Choosing speech shows the text box and hides the music path.
    QTest::mouseClick(Get<QRadioButton>(editDay, "rbSpeech"), Qt::LeftButton);
    EXPECT_TRUE(Get<QPlainTextEdit>(editDay, "edtSpeech")->isVisible());
    EXPECT_FALSE(Get<QLineEdit>(editDay, "edtMusicUrl")->isVisible());
    QTest::mouseClick(Get<QPushButton>(editDay, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: 请输入播报文字！"));

    const QString text = QStringLiteral("请各班班主任到会议室开会。\n今天是{星期}。");
    Get<QPlainTextEdit>(editDay, "edtSpeech")->insertPlainText(text);
    Get<QSpinBox>(editDay, "spnSpeechRepeat")->setValue(3);
    // Without a synthesizer, test output is refused with a message.
    QTest::mouseClick(Get<QPushButton>(editDay, "btnTestOutput"), Qt::LeftButton);
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: 语音合成不可用！"));
    editDay.SetSpeech(&speech);
    QTest::mouseClick(Get<QPushButton>(editDay, "btnTestOutput"), Qt::LeftButton);
    EXPECT_TRUE(previews.isEmpty()) << "the click does not wait for the voice";
    editDay.Speech()->WaitForRenders();
    // The clock's Monday fills {星期}, and ×3 is the repeat count passed to the synthesizer.
    EXPECT_TRUE(speech.Rendered().contains(QStringLiteral("请各班班主任到会议室开会。\n今天是星期一。×3")));
    ASSERT_EQ(previews.size(), 1);
    // The played file comes from the synthesizer's render folder.
    EXPECT_TRUE(previews[0].startsWith(renders.path()));

    QTest::mouseClick(Get<QPushButton>(editDay, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(Message(editDay), QStringLiteral("提示: 添加成功！"));
    // The plan's MusicUrl is the 播报文字 marker with the text's line break turned into a space, while
    // tb_PlanSpeech keeps the raw text, with its placeholder, and the repeat count.
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select p.MusicUrl, s.Text, s.Repeat from tb_Plan p "
                                                                         "join tb_PlanSpeech s on s.PlanID = p.ID;")),
              QStringLiteral("播报文字：请各班班主任到会议室开会。 今天是{星期}。|") + text + QStringLiteral("|3\n"));
    ASSERT_EQ(day.RowCount(), 1);
    EXPECT_EQ(day.GetCell(PlanColumn::MusicUrl, 0), QStringLiteral("播报文字：请各班班主任到会议室开会。 今天是{星期}。"));

    // Opened again it shows its text; given a file instead, it plays that.
    editDay.OpenForChange(PlanRowAt(day, 0));
    EXPECT_TRUE(Get<QRadioButton>(editDay, "rbSpeech")->isChecked());
    EXPECT_EQ(Get<QPlainTextEdit>(editDay, "edtSpeech")->toPlainText(), text);
    EXPECT_EQ(Get<QSpinBox>(editDay, "spnSpeechRepeat")->value(), 3);
    EXPECT_EQ(Get<QLineEdit>(editDay, "edtMusicUrl")->text(), QString()) << "the marker is no file";
    QTemporaryDir dir;
    const QString music = dir.filePath(QStringLiteral("bell.mp3"));
    QFile(music).open(QIODevice::WriteOnly);
    // Dropping a file switches back to music; saving then deletes the speech row, and the list
    // shows the file with no repeat.
    editDay.WMDropFiles({music});
    EXPECT_TRUE(Get<QRadioButton>(editDay, "rbMusic")->isChecked());
    QTest::mouseClick(Get<QPushButton>(editDay, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select count(*) from tb_PlanSpeech;")), QStringLiteral("0\n"));
    EXPECT_EQ(day.GetCell(PlanColumn::MusicUrl, 0), music);
    EXPECT_EQ(day.GetCell(PlanColumn::SpeechRepeat, 0), QString());
}

TEST_F(EditorTest, ASpokenPlansEndFollowsItsWordsTimesItsRepeats)
{
    QTemporaryDir renders;
    FakeSpeechSynth speech(renders.path());  // 250 ms a character, 1 s between repeats
    editDay.SetSpeech(&speech);
    editDay.OpenForAdd();
    const auto end = [&] {
        return Get<QComboBox>(editDay, "cbbEndHour")->currentText() + QLatin1Char(':') +
               Get<QComboBox>(editDay, "cbbEndMinute")->currentText() + QLatin1Char(':') +
               Get<QComboBox>(editDay, "cbbEndSecond")->currentText();
    };
    SetTimes(editDay, "08:00:00", "08:00:00");
    // With speech chosen and begin equal to end, the end follows each measured text.
    QTest::mouseClick(Get<QRadioButton>(editDay, "rbSpeech"), Qt::LeftButton);
    auto* text = Get<QPlainTextEdit>(editDay, "edtSpeech");
    auto* repeats = Get<QSpinBox>(editDay, "spnSpeechRepeat");
    struct Step {
        const char* text;
        int repeats;
        const char* end;
    };
    // Once measured, the end is the begin plus the words × repeats with the
    // pauses between, rounded up to a second.
    const Step steps[] = {
        {"上课了", 1, "08:00:01"},             // 0.75 s
        {"上课了", 3, "08:00:05"},             // 3 × 0.75 + 2 s
        {"请各班班主任到会议室", 3, "08:00:10"},  // 3 × 2.5 + 2 s
        {"请各班班主任到会议室", 1, "08:00:03"},
    };
    for (const Step& step : steps) {
        // The text is replaced only when it differs, so the last step changes only the repeats and
        // needs no new measure.
        if (text->toPlainText() != QString::fromUtf8(step.text)) text->setPlainText(QString::fromUtf8(step.text));
        repeats->setValue(step.repeats);
        // Measuring does not block, so the end is polled for up to 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(end(), QString::fromLatin1(step.end), 5000);
    }
    const QStringList rendered = speech.Rendered();
    // Every render is a single repeat: repeats and pauses are applied to the measured length, not
    // rendered again.
    EXPECT_TRUE(std::all_of(rendered.begin(), rendered.end(), [](const QString& r) { return r.endsWith(QStringLiteral("×1")); }))
        << "measured once, whatever the repeats: " << rendered.join(QLatin1Char(' ')).toStdString();

    // Unspeakable text leaves the end where it was; a picked end stays.
    text->setPlainText(QStringLiteral("\u0007"));
    editDay.Speech()->Measure(QStringLiteral("\u0007"));
    editDay.Speech()->WaitForRenders();
    // The synthesizer cannot speak this text, so Known gives -1 and the end keeps 08:00:03 from
    // the last step.
    EXPECT_EQ(editDay.Speech()->Known(QStringLiteral("\u0007")), -1);
    EXPECT_EQ(end(), QStringLiteral("08:00:03"));
    auto* endSecond = Get<QComboBox>(editDay, "cbbEndSecond");
    endSecond->setFocus();
    // One Down on the end second picks 08:00:04, which later text and repeat changes must not
    // move.
    QTest::keyClick(endSecond, Qt::Key_Down);
    text->setPlainText(QStringLiteral("上课了"));
    repeats->setValue(5);
    // The wait and the render barrier let any measure of the new text finish before the end is
    // read.
    QTest::qWait(800);
    editDay.Speech()->WaitForRenders();
    EXPECT_EQ(end(), QStringLiteral("08:00:04"));
}

// The file dialogs open where the music is: beside the file the field
// names, else beside the last music chosen.
TEST_F(EditorTest, FileDialogsOpenBesideTheMusic)
{
    QTemporaryDir first, second;
    const QString inFirst = first.filePath(QStringLiteral("课间.mp3")), inSecond = second.filePath(QStringLiteral("铃.mp3"));
    for (const QString& file : {inFirst, inSecond}) QFile(file).open(QIODevice::WriteOnly);
    QString openedIn;
    // Answers the next file dialog: notes its folder, then chooses `file` (none: cancels).
    const auto answer = [&openedIn](const QString& file) {
        // The file dialog runs modally inside the button click, so the answer is queued on a zero
        // timer and runs in the dialog's event loop; an ASSERT inside returns only from the
        // lambda.
        QTimer::singleShot(0, [&openedIn, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "no file dialog";
            openedIn = dialog->directory().absolutePath();
            if (file.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(file);
                // QFileDialog's accept is protected, so it is called through the meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
    };
    editDay.OpenForAdd();
    auto* music = Get<QLineEdit>(editDay, "edtMusicUrl");
    music->setText(inFirst);
    // The field names a file in first, so the dialog opens in first's folder; cancelling leaves
    // the field unchanged.
    answer({});
    QTest::mouseClick(Get<QPushButton>(editDay, "btnSelectFile"), Qt::LeftButton);
    // Both sides are made absolute so the two paths compare in the same form.
    EXPECT_EQ(openedIn, QFileInfo(first.path()).absoluteFilePath());

    music->setText(inSecond);
    answer(inSecond);
    // Choosing inSecond fills the field and makes second's folder the last music chosen.
    QTest::mouseClick(Get<QPushButton>(editDay, "btnSelectFile"), Qt::LeftButton);
    EXPECT_EQ(music->text(), inSecond);
    music->clear();
    answer({});
    // With the music field empty, the chime dialog falls back to the folder of the last music
    // chosen.
    QTest::mouseClick(Get<QPushButton>(editDay, "btnSelectChime"), Qt::LeftButton);
    EXPECT_EQ(openedIn, QFileInfo(second.path()).absoluteFilePath()) << "beside the last music chosen";
}

}  // namespace

