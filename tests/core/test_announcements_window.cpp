// Spoken plans and the emergency broadcast through the real main window.
#include "ColumnLayouts.h"
#include "FailureNotices.h"
#include "MainWindowHarness.h"
#include "PlayingQueue.h"
#include "RunLog.h"
#include "TestDatabase.h"
#include "ufrmEmergency.h"
#include "RowTableModel.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AnnouncementsWindowTest : public MainWindowHarness {
protected:
    QStringList LogRows()
    {
        QStringList rows;
        RowTableModel& log = engine.LogTable();
        for (int r = 0; r < log.RowCount(); ++r)
            rows << log.GetCell(LogColumn::PlanName, r) + QLatin1Char(':') + log.GetCell(LogColumn::Status, r);
        rows.sort();
        return rows;
    }
};

// A spoken plan written with the stock shell is rendered well ahead of its
// second and said at it; 紧急广播 from its button, once confirmed, cuts the
// plan that plays and is logged as its own run; the spoken bell after it
// still rings.
TEST_F(AnnouncementsWindowTest, ASpokenBellRingsAndTheEmergencyButtonCutsThePlayingOne)
{
    QTemporaryDir dir;
    const QString music = dir.filePath(QStringLiteral("早读.mp3"));
    QFile(music).open(QIODevice::WriteOnly);
    player.lengths[music] = 60000;
    TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "insert into tb_Plan (ID, PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values "
        "(1, '每天定时播放', '已启用', '早读', '每天', '00:00:05', '00:10:00', '%1', '不限制', '不限制'),"
        "(2, '每天定时播放', '已启用', '报时', '每天', '00:00:40', '00:05:00', '（播报文字）', '不限制', '不限制');"
        "insert into tb_PlanSpeech (PlanID, Text, Repeat) values (2, '现在是{星期}{时间}', 2);").arg(music));
    window.show();

    Drive(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 2)));
    EXPECT_EQ(speech.Rendered(), QStringList{QStringLiteral("现在是星期二00:00×2")}) << "rendered ahead of its second";
    Drive(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 8)));
    ASSERT_EQ(player.openFile, music);

    // Asked first: No leaves everything as it is.
    Find<QPushButton>("btnEmergency")->click();
    auto* dialog = window.findChild<TfrmEmergency*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    // Chinese comes from an input method, not from key codes.
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("edtText"))->insertPlainText(QStringLiteral("请全体师生到操场集合"));
    auto* start = dialog->findChild<QPushButton*>(QStringLiteral("btnStart"));
    db.boxes.answers.push_back(false);
    start->click();
    ASSERT_FALSE(db.boxes.shown.empty());
    EXPECT_EQ(db.boxes.shown.back().kind, QStringLiteral("ask"));
    EXPECT_EQ(db.boxes.shown.back().text, TfrmEmergency::kQuestion);
    EXPECT_EQ(player.openFile, music) << "not confirmed";
    db.boxes.answers.push_back(true);
    start->click();
    EXPECT_FALSE(dialog->isVisible());
    Drive(300);
    EXPECT_NE(player.openFile, music);
    EXPECT_TRUE(player.openFile.startsWith(speechFolder.path())) << player.openFile.toStdString();
    EXPECT_TRUE(speech.Rendered().contains(QStringLiteral("请全体师生到操场集合×1")));
    Drive(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 20)));  // 10 characters: 2.5 s, then logged
    EXPECT_EQ(LogRows(), QStringList({QStringLiteral("早读:用户终止播放"), QStringLiteral("紧急广播:成功完成")}));

    // 12 characters twice and a pause: 7 s from 00:00:40.
    Drive(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 45)));
    EXPECT_EQ(engine.Queue().Count(), 1);
    Drive(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 55)));
    EXPECT_EQ(LogRows(), QStringList({QStringLiteral("报时:成功完成"), QStringLiteral("早读:用户终止播放"),
                                      QStringLiteral("紧急广播:成功完成")}));
}

// A spoken bell that the voice cannot say is warned of ahead of its second,
// in the status line and once on the desktop; once the voice is back, the
// render is tried again within a minute, the warning goes, and the bell is
// said at its second.
TEST_F(AnnouncementsWindowTest, ASpokenBellThatCannotBeSaidIsWarnedAheadUntilTheVoiceIsBack)
{
    TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "insert into tb_Plan (ID, PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values "
        "(1, '每天定时播放', '已启用', '报时', '每天', '00:03:00', '00:05:00', '（播报文字）', '不限制', '不限制');"
        "insert into tb_PlanSpeech (PlanID, Text, Repeat) values (1, '现在是{时间}', 1);"));
    speech.SetNoVoice(true);
    window.show();
    const QString warning = QStringLiteral("⚠ 00:03:00 报时 将无法播报：语音合成无法启动：没有找到 cmn 语音");
    Drive(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 5)));
    EXPECT_EQ(engine.Notices().StatusText(), warning);
    const auto warned = [&] { return notifier.sent.filter(QStringLiteral("将无法播报")).size(); };
    EXPECT_EQ(warned(), 1);
    Drive(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 30)));
    EXPECT_EQ(warned(), 1) << "told once, not every second";
    const auto renders = speech.Rendered().size();
    EXPECT_LE(renders, 2) << "a failed render is not tried every second";

    speech.SetNoVoice(false);
    Drive(QDateTime(QDate(2026, 12, 15), QTime(0, 1, 40)));
    EXPECT_FALSE(engine.Notices().StatusText().contains(QStringLiteral("将无法播报"))) << engine.Notices().StatusText().toStdString();
    EXPECT_EQ(speech.Rendered().size(), renders + 1) << "tried again once";
    Drive(QDateTime(QDate(2026, 12, 15), QTime(0, 3, 15)));
    EXPECT_EQ(LogRows(), QStringList{QStringLiteral("报时:成功完成")});
}

}  // namespace
