/*
 * Tests PlaybackControl against a FakeMusicPlayer and a ManualClock. Each test drives PlayMusic,
 * PauseMusic, StopMusic, PlayFile or PlayButton. It then compares the player's recorded calls,
 * open file and mode with the compact string that Shown() builds from the button flags and the
 * three displays. The fixture registers a length with the fake player for each file it creates,
 * and the expected length displays match those registered lengths. Two standalone tests check
 * FormatDuration's hour:minute:second text and how VolumeSliders splits one 32-bit volume value
 * into a left and a right slider.
 */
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
    QString current;  // the music the next PlayMusic plays
    ManualClock clock;
    // Declared after player and clock, so both are constructed before control and destroyed after
    // it, since members initialize in declaration order.
    PlaybackControl control{player, clock};
    QString a, b;

    void SetUp() override
    {
        // 61000 ms shows as 00:01:01 and 3600000 ms as 01:00:00, which the expected display
        // strings below depend on.
        a = MakeFile(QStringLiteral("a.mp3"), 61000);
        b = MakeFile(QStringLiteral("b.mp3"), 3600000);
    }

    // The empty file only has to exist on disk; the length the tests expect comes from the entry
    // put in player.lengths.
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
        // For example, while playing this gives 011 1 08:05:00 00:01:01 00:01:01: play off, pause
        // and stop on, timer on, then plan end, length and remaining.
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
    current = a;
    // The plan end is set directly so the first display is not zero, and the stop below resets it
    // to 00:00:00.
    control.MutableState().planEnd = QTime(8, 5);
    control.PlayMusic(current);
    EXPECT_EQ(Shown(), QStringLiteral("011 1 08:05:00 00:01:01 00:01:01"));  // playing
    EXPECT_EQ(player.calls, QStringList({QStringLiteral("open a.mp3"), QStringLiteral("play")}));

    // No tick runs here, so remaining is set by hand; pausing then shows 00:00:40 instead of the
    // length.
    control.MutableState().remainingMs = 40000;
    control.PauseMusic();
    EXPECT_EQ(Shown(), QStringLiteral("100 0 08:05:00 00:01:01 00:00:40"));  // paused

    // Play while paused resumes the paused file, even when MusicUrl names another.
    current = b;
    player.calls.clear();
    control.PlayMusic(current);
    EXPECT_EQ(Shown(), QStringLiteral("011 1 08:05:00 00:01:01 00:00:40"));
    EXPECT_EQ(player.calls, QStringList({QStringLiteral("resume"), QStringLiteral("play")}));
    // The player still holds a.mp3: the resume went on with the paused file and did not open b.
    EXPECT_EQ(player.openFile, a);

    control.StopMusic();
    EXPECT_EQ(Shown(), QStringLiteral("100 0 00:00:00 00:00:00 00:00:00"));  // stopped
    EXPECT_EQ(player.mode, PlayerMode::NotReady);

    // Play after stop opens whatever MusicUrl names now.
    player.calls.clear();
    control.PlayMusic(current);
    EXPECT_EQ(player.calls, QStringList({QStringLiteral("open b.mp3"), QStringLiteral("play")}));
    // After a stop the plan end stays 00:00:00, while length and remaining both take b's 3600000
    // ms.
    EXPECT_EQ(Shown(), QStringLiteral("011 1 00:00:00 01:00:00 01:00:00"));
}

TEST_F(PlaybackTest, AMissingFileChangesNothingNotEvenAPausedFileResumes)
{
    current = a;
    control.PlayMusic(current);
    control.PauseMusic();
    const QString before = Shown();
    player.calls.clear();
    // Three unusable paths: empty, a file that does not exist, and a directory. Each must leave
    // the displays, calls and paused mode as they were.
    for (const QString& missing : {QString(), dir.filePath(QStringLiteral("gone.mp3")), dir.path()}) {
        current = missing;
        control.PlayMusic(current);
        EXPECT_EQ(Shown(), before);
        EXPECT_TRUE(player.calls.isEmpty());
        EXPECT_EQ(player.mode, PlayerMode::Paused);
    }
}

TEST_F(PlaybackTest, AFileThatCannotBeOpenedThrowsWithTheTimerOnAndTheDisplaysAsBefore)
{
    current = a;
    control.PlayMusic(current);
    control.StopMusic();
    player.failing << b;
    current = b;
    int announced = 0;
    QObject::connect(&control, &PlaybackControl::Changed, [&] { ++announced; });
    // After the throw the buttons read as stopped but the timer flag is on, and Changed fired
    // exactly once.
    EXPECT_THROW(control.PlayMusic(current), PlayerError);
    EXPECT_EQ(Shown(), QStringLiteral("100 1 00:00:00 00:00:00 00:00:00"));
    EXPECT_EQ(announced, 1);
}

TEST_F(PlaybackTest, PlayWhilePlayingOpensAfreshButAFinishedFilePlaysAgainWithItsDisplays)
{
    current = a;
    control.PlayMusic(current);
    current = b;
    control.PlayMusic(current);
    EXPECT_EQ(player.openFile, b);
    EXPECT_EQ(control.State().LengthText(), QStringLiteral("01:00:00"));

    // Finish leaves b loaded, so the next PlayMusic resumes b even though current names a.
    player.Finish();
    current = a;
    player.calls.clear();
    control.PlayMusic(current);
    EXPECT_EQ(player.openFile, b);
    EXPECT_EQ(player.calls, QStringList({QStringLiteral("resume"), QStringLiteral("play")}));
    EXPECT_EQ(control.State().LengthText(), QStringLiteral("01:00:00"));
}

TEST_F(PlaybackTest, AFilePlayedAsItselfAndThePlayButtonGoesOnWithPausedMusic)
{
    // 试听 always plays the file chosen: another file's paused or finished
    // music does not go on in its place; the same file's paused music does.
    control.PlayFile(b);
    control.PauseMusic();
    control.PlayFile(a);
    EXPECT_EQ(player.openFile, a);
    EXPECT_EQ(player.mode, PlayerMode::Playing);
    player.Finish();
    control.PlayFile(b);
    EXPECT_EQ(player.openFile, b);
    control.PauseMusic();
    player.calls.clear();
    control.PlayFile(b);
    EXPECT_EQ(player.calls, QStringList({QStringLiteral("resume"), QStringLiteral("play")}));

    // The play button goes on with paused music whatever the queue plays
    // now; with nothing open it plays the queue's music.
    control.PauseMusic();
    EXPECT_TRUE(control.PlayButton(a));
    EXPECT_EQ(player.mode, PlayerMode::Playing);
    EXPECT_EQ(player.openFile, b);
    control.StopMusic();
    EXPECT_TRUE(control.PlayButton(a));
    EXPECT_EQ(player.openFile, a);
}

TEST_F(PlaybackTest, PauseWithNothingOpenFailsWithTheTimerOffAndTheButtonsAsTheyWere)
{
    EXPECT_THROW(control.PauseMusic(), PlayerError);
    EXPECT_EQ(Shown(), QStringLiteral("000 0 00:00:00 00:00:00 00:00:00"));
}

TEST(FormatDuration, DropsFractionsAndPadsToTwoDigits)
{
    // 999 ms shows 00:00:00 because fractions are dropped. 360000000 ms shows 100:00:00, so hours
    // are not capped at two digits.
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
    // Each slider position is the high byte of its 16-bit channel: 0x1234 gives 0x12 and 0x80FF
    // gives 0x80.
    EXPECT_EQ(positions.left, 0x12);
    EXPECT_EQ(positions.right, 0x80);

    sliders.LeftChanged(255);
    // Left 255 becomes 0xFF00 in the low half, while the right half 0x80FF is left unchanged.
    EXPECT_EQ(volume.value, 0x80FFFF00u);
    sliders.RightChanged(0);
    EXPECT_EQ(volume.value, 0x0000FF00u);
    sliders.RightChanged(1);
    // Right 1 is written as 0x0100: the position goes into the high byte and the low byte is zero.
    EXPECT_EQ(volume.value, 0x0100FF00u);

    FakeVolume none;
    // An unreadable volume gives position 0, and a later change writes nothing.
    none.readable = false;
    VolumeSliders quiet(none);
    EXPECT_EQ(quiet.InitVolumeSliders().left, 0);
    quiet.LeftChanged(200);
    EXPECT_TRUE(none.writes.empty());
}

}  // namespace
