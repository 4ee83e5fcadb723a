#include "ColumnLayouts.h"
#include "FakeMusicPlayer.h"
#include "FormatDuration.h"
#include "ManualClock.h"
#include "PlanRow.h"
#include "PlaybackControl.h"
#include "QtPrinters.h"
#include "VolumeSliders.h"
#include "RowTableModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PlaybackTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeMusicPlayer player;
    PlanRow current;
    ManualClock clock;
    PlaybackControl control{player, current, clock};
    QString a, b;

    void SetUp() override
    {
        a = MakeFile(QStringLiteral("a.mp3"), 61000);
        b = MakeFile(QStringLiteral("b.mp3"), 3600000);
    }

    QString MakeFile(const QString& name, qint64 length)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        player.lengths[path] = length;
        return path;
    }

    // "play pause stop timer" as 1/0, then the three displays.
    QString Shown() const
    {
        const PlaybackState& s = control.State();
        return QStringLiteral("%1%2%3 %4 %5 %6 %7")
            .arg(int(s.playEnabled))
            .arg(int(s.pauseEnabled))
            .arg(int(s.stopEnabled))
            .arg(int(s.musicTimerEnabled))
            .arg(s.PlanEndText(), s.LengthText(), s.RemainingText());
    }
};

TEST_F(PlaybackTest, PlayPauseResumeStopFollowTheStateTable)
{
    EXPECT_EQ(Shown(), QStringLiteral("000 0 00:00:00 00:00:00 00:00:00"));  // idle
    current.MusicUrl = a;
    control.MutableState().planEnd = QTime(8, 5);
    control.PlayCurrentMusic();
    EXPECT_EQ(Shown(), QStringLiteral("011 1 08:05:00 00:01:01 00:01:01"));  // playing
    EXPECT_EQ(player.calls, QStringList({QStringLiteral("open a.mp3"), QStringLiteral("play")}));

    control.MutableState().remainingMs = 40000;
    control.PauseMusic();
    EXPECT_EQ(Shown(), QStringLiteral("100 0 08:05:00 00:01:01 00:00:40"));  // paused

    // Play while paused resumes the paused file, even when MusicUrl names another.
    current.MusicUrl = b;
    player.calls.clear();
    control.PlayCurrentMusic();
    EXPECT_EQ(Shown(), QStringLiteral("011 1 08:05:00 00:01:01 00:00:40"));
    EXPECT_EQ(player.calls, QStringList({QStringLiteral("resume"), QStringLiteral("play")}));
    EXPECT_EQ(player.openFile, a);

    control.StopMusic();
    EXPECT_EQ(Shown(), QStringLiteral("100 0 00:00:00 00:00:00 00:00:00"));  // stopped
    EXPECT_EQ(player.mode, PlayerMode::NotReady);

    // Play after stop opens whatever MusicUrl names now.
    player.calls.clear();
    control.PlayCurrentMusic();
    EXPECT_EQ(player.calls, QStringList({QStringLiteral("open b.mp3"), QStringLiteral("play")}));
    EXPECT_EQ(Shown(), QStringLiteral("011 1 00:00:00 01:00:00 01:00:00"));
}

TEST_F(PlaybackTest, AMissingFileChangesNothingNotEvenAPausedFileResumes)
{
    current.MusicUrl = a;
    control.PlayCurrentMusic();
    control.PauseMusic();
    const QString before = Shown();
    player.calls.clear();
    for (const QString& missing : {QString(), dir.filePath(QStringLiteral("gone.mp3")), dir.path()}) {
        current.MusicUrl = missing;
        control.PlayCurrentMusic();
        EXPECT_EQ(Shown(), before);
        EXPECT_TRUE(player.calls.isEmpty());
        EXPECT_EQ(player.mode, PlayerMode::Paused);
    }
}

TEST_F(PlaybackTest, AFileThatCannotBeOpenedThrowsWithTheTimerOnAndTheDisplaysAsBefore)
{
    current.MusicUrl = a;
    control.PlayCurrentMusic();
    control.StopMusic();
    player.failing << b;
    current.MusicUrl = b;
    int announced = 0;
    QObject::connect(&control, &PlaybackControl::Changed, [&] { ++announced; });
    EXPECT_THROW(control.PlayCurrentMusic(), PlayerError);
    EXPECT_EQ(Shown(), QStringLiteral("100 1 00:00:00 00:00:00 00:00:00"));
    EXPECT_EQ(announced, 1);
}

TEST_F(PlaybackTest, PlayWhilePlayingOpensAfreshButAFinishedFilePlaysAgainWithItsDisplays)
{
    current.MusicUrl = a;
    control.PlayCurrentMusic();
    current.MusicUrl = b;
    control.PlayCurrentMusic();
    EXPECT_EQ(player.openFile, b);
    EXPECT_EQ(control.State().LengthText(), QStringLiteral("01:00:00"));

    player.Finish();
    current.MusicUrl = a;
    player.calls.clear();
    control.PlayCurrentMusic();
    EXPECT_EQ(player.openFile, b);
    EXPECT_EQ(player.calls, QStringList({QStringLiteral("resume"), QStringLiteral("play")}));
    EXPECT_EQ(control.State().LengthText(), QStringLiteral("01:00:00"));
}

TEST_F(PlaybackTest, TestListenPlaysTheFocusedRowsMusic)
{
    RowTableModel table(true);
    DefinePlanColumns(table);
    table.AddRows(2);
    table.SetCell(PlanColumn::MusicUrl, 0, a);
    table.SetCell(PlanColumn::MusicUrl, 1, b);
    current.PlanName = QStringLiteral("kept");

    control.TestListen(table);  // no focused row
    EXPECT_TRUE(player.calls.isEmpty());
    EXPECT_EQ(current.MusicUrl, QString());

    table.SetFocusedRow(1);
    control.TestListen(table);
    EXPECT_EQ(player.openFile, b);
    EXPECT_EQ(current.MusicUrl, b);
    EXPECT_EQ(current.PlanName, QStringLiteral("kept"));

    // 试听 always plays the row chosen: another row's paused or finished
    // music does not go on in its place; the same row's paused music does.
    control.PauseMusic();
    table.SetFocusedRow(0);
    control.TestListen(table);
    EXPECT_EQ(player.openFile, a);
    EXPECT_EQ(player.mode, PlayerMode::Playing);
    player.Finish();
    table.SetFocusedRow(1);
    control.TestListen(table);
    EXPECT_EQ(player.openFile, b);
    control.PauseMusic();
    player.calls.clear();
    control.TestListen(table);
    EXPECT_EQ(player.calls, QStringList({QStringLiteral("resume"), QStringLiteral("play")}));

    // The play button goes on with paused music whatever CurrentPlan names
    // now (the scheduler rewrites it three times a second).
    control.PauseMusic();
    current.MusicUrl.clear();
    EXPECT_TRUE(control.PlayButton());
    EXPECT_EQ(player.mode, PlayerMode::Playing);
    EXPECT_EQ(player.openFile, b);
}

TEST_F(PlaybackTest, PauseWithNothingOpenFailsWithTheTimerOffAndTheButtonsAsTheyWere)
{
    EXPECT_THROW(control.PauseMusic(), PlayerError);
    EXPECT_EQ(Shown(), QStringLiteral("000 0 00:00:00 00:00:00 00:00:00"));
}

TEST(FormatDuration, DropsFractionsAndPadsToTwoDigits)
{
    const std::pair<qint64, const char*> cases[] = {{0, "00:00:00"},       {999, "00:00:00"},
                                                    {59999, "00:00:59"},   {61000, "00:01:01"},
                                                    {3600000, "01:00:00"}, {86399000, "23:59:59"},
                                                    {360000000, "100:00:00"}};
    for (const auto& [ms, text] : cases) EXPECT_EQ(FormatDuration(ms), QString::fromLatin1(text)) << ms;
}

TEST(VolumeSliders, PositionsAreHighBytesAndAChangeWritesItsChannelOnly)
{
    FakeVolume volume;
    volume.value = 0x80FF1234;  // right 0x80FF, left 0x1234
    VolumeSliders sliders(volume);
    const auto positions = sliders.InitVolumeSliders();
    EXPECT_EQ(positions.left, 0x12);
    EXPECT_EQ(positions.right, 0x80);

    sliders.LeftChanged(255);
    EXPECT_EQ(volume.value, 0x80FFFF00u);
    sliders.RightChanged(0);
    EXPECT_EQ(volume.value, 0x0000FF00u);
    sliders.RightChanged(1);
    EXPECT_EQ(volume.value, 0x0100FF00u);

    FakeVolume none;
    none.readable = false;
    VolumeSliders quiet(none);
    EXPECT_EQ(quiet.InitVolumeSliders().left, 0);
    quiet.LeftChanged(200);
    EXPECT_TRUE(none.writes.empty());
}

}  // namespace
