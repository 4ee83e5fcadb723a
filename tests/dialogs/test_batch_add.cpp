// 批量添加: the lines as typed or pasted, and the dialog that turns them
// into plans in one transaction.
#include "AccessibleNames.h"
#include "BatchLines.h"
#include "ColumnLayouts.h"
#include "Fixtures.h"
#include "ManualClock.h"
#include "MusicCheck.h"
#include "PlanLists.h"
#include "EditsControl.h"
#include "PlanWriter.h"
#include "TestDatabase.h"
#include "Words.h"
#include "RowTableModel.h"
#include "ufrmBatchAdd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

TEST(BatchLines, TypedAndPastedLinesAsATable)
{
    const struct {
        const char* text;
        const char* read;  // "line|begin|name|error" for each line, ";"-joined
    } cases[] = {
        {"08:00 第1节上课\n08:45:30 第1节下课", "1|08:00:00|第1节上课|;2|08:45:30|第1节下课|"},
        {"08:00\t第1节上课\r\n\r\n9:05\t第2节上课\t", "1|08:00:00|第1节上课|;3|09:05:00|第2节上课|"},
        {"\xEF\xBB\xBF" "08：00\xE3\x80\x80升旗", "1|08:00:00|升旗|"},
        {"25:00 夜铃", "1||夜铃|时间“25:00”无效（应为 HH:mm 或 HH:mm:ss）"},
        {"08:00", "1|||应为“时间 名称”，如“08:00 第1节上课”"},
        {"08:00 上课\n09:00 上课", "1|08:00:00|上课|;2|09:00:00|上课|名称与第 1 行重复"},
        {"08:00 课间 操", "1|08:00:00|课间 操|"},
    };
    for (const auto& c : cases) {
        QStringList read;
        // An invalid begin renders as an empty field, so a line with a bad time still shows its
        // number, name and error in the expected text.
        for (const BatchLine& line : ReadBatchLines(QString::fromUtf8(c.text)))
            read << QStringLiteral("%1|%2|%3|%4")
                        .arg(line.number)
                        .arg(line.begin.isValid() ? line.begin.toString(QStringLiteral("HH:mm:ss")) : QString(), line.name, line.error);
        // The case's input is printed on failure, since the cases carry no names of their own.
        EXPECT_EQ(read.join(QLatin1Char(';')), QString::fromUtf8(c.read)) << c.text;
    }
}

// Only /m/铃.mp3 exists, with a length of 9300, which the weekly test reads as 9.3 s. Every other
// path is reported missing with length 0, and that text becomes the dialog's message.
class FixedMusic final : public MusicCheck {
public:
    Result Check(const QString& path) override
    {
        if (path == QStringLiteral("/m/铃.mp3")) return {QString(), 9300};
        return {QStringLiteral("音乐文件不存在：“%1”").arg(path), 0};
    }
};

// Members are built in declaration order, so the database, models, lists and control all exist
// before the dialog takes control.Source(). Only the day and week models are registered with the
// control, and the tests use only those two kinds.
class BatchAddTest : public ::testing::Test {
protected:
    TestDatabase db;
    RowTableModel day{true}, week{true}, holidays{true};
    PlanLists lists{db.store, holidays};
    EditsControl control{db.store, lists, {{Kind::Day, &day}, {Kind::Week, &week}}};
    FixedMusic music;
    TfrmBatchAdd dialog{control.Source()};

    void SetUp() override
    {
        // The holiday model gets no plan columns; only the two plan models take the plan layout.
        for (RowTableModel* t : {&day, &week}) DefinePlanColumns(*t);
        // The check is injected before any test opens the dialog, so lengths and refusals of music
        // come from FixedMusic.
        dialog.SetMusicCheck(&music);
    }
    template <typename T>
    T* Get(const char* name)
    {
        // A missing object name fails the test with that name but still hands null back to the
        // caller.
        T* found = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString Stored()
    {
        // Reads the committed rows straight from the data file in ID order, one '|'-joined row per
        // line, each ending in a newline. An empty string means no plan was written.
        return TestDatabase::SqlcipherShell(db.DataFile(),
                                            QStringLiteral("select PlanType, PlanName, PlayDate, BeginTime, EndTime, MusicUrl from tb_Plan order by ID;"));
    }
    QStringList Problems()
    {
        QStringList problems;
        // Column 4 of each preview row holds that line's problem, empty when the line is fine, so
        // the list has one entry per previewed line.
        auto* preview = Get<QTreeWidget>("lstPreview");
        for (int i = 0; i < preview->topLevelItemCount(); ++i) problems << preview->topLevelItem(i)->text(4);
        return problems;
    }
};

// A weekly timetable pasted in: a wrong line holds everything back; once
// right, every plan lands at once with the music's length as its window.
TEST_F(BatchAddTest, AWeeklyTimetableLandsWholeOrNotAtAll)
{
    dialog.OpenFor(Kind::Week);
    EXPECT_EQ(UnnamedTabStops(&dialog), QStringList()) << "every control has a name a screen reader says";
    // Opened for a weekly plan, the weekday boxes are enabled, unlike the daily case in the next
    // test.
    EXPECT_TRUE(Get<QCheckBox>("chkDay1")->isEnabled());
    Get<QLineEdit>("edtMusic")->setText(QStringLiteral("/m/铃.mp3"));
    // The length follows the music as soon as the path is set: 9300 ms rounds up to 10 s.
    EXPECT_EQ(Get<QSpinBox>("spnLength")->value(), 10) << "9.3 s, rounded up";
    Get<QPlainTextEdit>("edtLines")->setPlainText(QStringLiteral("08:00 第1节上课\n8:45 第1节下课\n08:55 第2节上课\n24:00 晚铃"));
    QTest::mouseClick(Get<QPushButton>("btnAdd"), Qt::LeftButton);
    // Only the fourth line fails, since 24 is past the last hour; the three others show an empty
    // problem.
    EXPECT_EQ(Problems(), QStringList({QString(), QString(), QString(), QStringLiteral("时间“24:00”无效（应为 HH:mm 或 HH:mm:ss）")}));
    EXPECT_EQ(Get<QLabel>("lblMsg")->text(), QStringLiteral("提示: 有 1 行有误（见“问题”一列），改正后再添加。"));
    // Nothing is written while any line is wrong, so the three good lines wait for the bad one.
    EXPECT_EQ(Stored(), QString()) << "nothing written";

    Get<QPlainTextEdit>("edtLines")->setPlainText(QStringLiteral("08:00 第1节上课\n8:45 第1节下课\n08:55 第2节上课"));
    QTest::mouseClick(Get<QPushButton>("btnAdd"), Qt::LeftButton);
    EXPECT_EQ(Get<QLabel>("lblMsg")->text(), QStringLiteral("提示: 已添加 3 个计划。"));
    // Each end is its begin plus the 10 s length, e.g. 08:45:00 + 10 s = 08:45:10. With no weekday
    // touched, the weekly plans get 周一 to 周五.
    EXPECT_EQ(Stored(), QStringLiteral("每周定时播放|第1节上课|周一、二、三、四、五|08:00:00|08:00:10|/m/铃.mp3\n"
                                       "每周定时播放|第1节下课|周一、二、三、四、五|08:45:00|08:45:10|/m/铃.mp3\n"
                                       "每周定时播放|第2节上课|周一、二、三、四、五|08:55:00|08:55:10|/m/铃.mp3\n"));
    EXPECT_EQ(week.RowCount(), 3) << "the list was read again";
    // The lines are cleared after a successful add, which is why a second click in the table test
    // finds nothing to add.
    EXPECT_TRUE(Get<QPlainTextEdit>("edtLines")->toPlainText().isEmpty());
}

// Names already in the list, a missing file, no weekday: nothing is written.
TEST_F(BatchAddTest, WhatAllLinesShareAndNamesInTheListAreChecked)
{
    // A stored daily plan whose name the first pasted line repeats.
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("早读"), QStringLiteral("07:30:00"));
    const QString before = Stored();
    dialog.OpenFor(Kind::Day);
    EXPECT_FALSE(Get<QCheckBox>("chkDay1")->isEnabled()) << "a daily plan has no weekdays";
    Get<QPlainTextEdit>("edtLines")->setPlainText(QStringLiteral("07:30 早读\n08:00 升旗"));
    Get<QLineEdit>("edtMusic")->setText(QStringLiteral("/m/没有.mp3"));
    QTest::mouseClick(Get<QPushButton>("btnAdd"), Qt::LeftButton);
    // A missing music file is reported once, in the status line, for all lines together.
    EXPECT_EQ(Get<QLabel>("lblMsg")->text(), QStringLiteral("提示: 音乐文件不存在：“/m/没有.mp3”"));
    Get<QLineEdit>("edtMusic")->setText(QStringLiteral("/m/铃.mp3"));
    QTest::mouseClick(Get<QPushButton>("btnAdd"), Qt::LeftButton);
    // With the music fixed, the first line is flagged because 早读 is already stored, and nothing is
    // written even though the second line is fine.
    EXPECT_EQ(Problems(), QStringList({QStringLiteral("此计划名称已存在"), QString()}));
    EXPECT_EQ(Stored(), before);

    // Switching the kind combo and clearing all seven weekday boxes leaves no day, and that is
    // refused before anything is written.
    Get<QComboBox>("cbbKind")->setCurrentIndex(1);
    for (int d = 1; d <= 7; ++d) Get<QCheckBox>(qPrintable(QStringLiteral("chkDay%1").arg(d)))->setChecked(false);
    QTest::mouseClick(Get<QPushButton>("btnAdd"), Qt::LeftButton);
    EXPECT_EQ(Get<QLabel>("lblMsg")->text(), QStringLiteral("提示: 请至少选择一天"));
    EXPECT_EQ(Stored(), before);
}

// What a newcomer types first, and what a second click does: nothing
// crashes, each refusal is said, and no line is added twice.
TEST_F(BatchAddTest, EveryInputOfTheDialogIsAnsweredAsATable)
{
    QString thousand;
    // Line i gets hour 6 + i/360, minute i/6 mod 60 and second (i mod 6)·10, so all 1000 times
    // differ: i = 7 gives 6:01:10 and i = 999 gives 8:46:30. The one-digit hour also exercises
    // padding, and the index keeps every name unique.
    for (int i = 0; i < 1000; ++i)
        thousand += QStringLiteral("%1:%2:%3 铃%4\n").arg(6 + i / 360).arg(i / 6 % 60, 2, 10, QLatin1Char('0')).arg(i % 6 * 10, 2, 10, QLatin1Char('0')).arg(i);
    const struct {
        QString kind;
        QString lines;
        const char* button;
        QString message;
        int added;  // rows of the kind's list afterwards
    } cases[] = {
        {Kind::Week, QString(), "btnPreview", QStringLiteral("提示: 请输入计划，每行一个：时间 名称"), 0},
        {Kind::Week, QString(), "btnAdd", QStringLiteral("提示: 请输入计划，每行一个：时间 名称"), 0},
        {Kind::Day, QStringLiteral("\n  \n\t\n"), "btnAdd", QStringLiteral("提示: 请输入计划，每行一个：时间 名称"), 0},
        {Kind::Day, QStringLiteral("08:00 上课\n第2节"), "btnAdd", QStringLiteral("提示: 有 1 行有误（见“问题”一列），改正后再添加。"), 0},
        {Kind::Day, QStringLiteral("08:00 上课"), "btnPreview", QStringLiteral("提示: 共 1 个计划，确认无误后点“添加”。"), 0},
        {Kind::Day, thousand, "btnAdd", QStringLiteral("提示: 已添加 1000 个计划。"), 1000},
        {Kind::Week, QStringLiteral("08:00 上课\n08:45 下课"), "btnAdd", QStringLiteral("提示: 已添加 2 个计划。"), 2},
    };
    for (const auto& c : cases) {
        // Each case builds its own database, models, control and dialog, so row counts and stored
        // names never carry over from the case before.
        TestDatabase fresh;
        RowTableModel d{true}, w{true}, h{true};
        for (RowTableModel* t : {&d, &w}) DefinePlanColumns(*t);
        PlanLists freshLists{fresh.store, h};
        EditsControl freshControl{fresh.store, freshLists, {{Kind::Day, &d}, {Kind::Week, &w}}};
        TfrmBatchAdd box{freshControl.Source()};
        // The fixture's FixedMusic is shared; it holds no state.
        box.SetMusicCheck(&music);
        box.OpenFor(c.kind);
        box.findChild<QLineEdit*>(QStringLiteral("edtMusic"))->setText(QStringLiteral("/m/铃.mp3"));
        // The length is set after the music, so the derived 10 s is overridden with 5.
        box.findChild<QSpinBox*>(QStringLiteral("spnLength"))->setValue(5);
        box.findChild<QPlainTextEdit*>(QStringLiteral("edtLines"))->setPlainText(c.lines);
        QTest::mouseClick(box.findChild<QPushButton*>(QLatin1String(c.button)), Qt::LeftButton);
        auto* message = box.findChild<QLabel*>(QStringLiteral("lblMsg"));
        EXPECT_EQ(message->text(), c.message) << c.kind.toStdString() << " " << c.button << " " << c.lines.left(40).toStdString();
        // The row count is read from the model of the kind the case opened.
        RowTableModel& list = c.kind == Kind::Week ? w : d;
        EXPECT_EQ(list.RowCount(), c.added) << c.lines.left(40).toStdString();
        // Only 添加 cases get the second click; a preview writes nothing that could be repeated.
        if (QLatin1String(c.button) != QLatin1String("btnAdd")) continue;
        // A second 添加 right after: the same lines are not added again.
        QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("btnAdd")), Qt::LeftButton);
        EXPECT_EQ(list.RowCount(), c.added) << "second click on " << c.lines.left(40).toStdString();
        // After a successful add the lines are empty, so the second click answers with the
        // empty-input prompt. A refused case keeps its lines, and only its unchanged count is
        // checked.
        if (c.added) {
            EXPECT_EQ(message->text(), QStringLiteral("提示: 请输入计划，每行一个：时间 名称"));
        }
    }
}

}  // namespace
