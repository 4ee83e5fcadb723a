// The real player and volume against a private PulseAudio null sink, on
// MP3s made at test time.
#include "AudioTestKit.h"
#include "EspeakSynth.h"
#include "Mpg123MusicCheck.h"
#include "Mpg123PulsePlayer.h"
#include "PulseConnection.h"
#include "PulseReadinessProbe.h"
#include "PulseSinkList.h"
#include "PulseVolume.h"
#include "QtPrinters.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A recording counts as silent below kSilence and as sound above kSound; a level between the two,
// such as 0.01, passes neither check, so a half-faded or leaking channel fails both ways.
constexpr double kSilence = 0.001;
constexpr double kSound = 0.05;  // a sine at half scale has an RMS of about 0.35

// Runs the call and returns the text of the PlayerError it throws, or the "<no error>" placeholder
// when it returns normally. A call that wrongly succeeds therefore fails the callers' contains
// checks. Exceptions of other types are not caught here.
QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const PlayerError& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

class AudioTest : public ::testing::Test {
protected:
    // One server serves every AudioTest, started before the first and deleted after the last, so
    // what one test changes on it, such as a sink volume or an added sink, is still there for
    // later tests.
    static void SetUpTestSuite() { server = new PulseTestServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // ASSERT ends the test at once when the server is down, so it does not go on to report
    // misleading level failures.
    void SetUp() override { ASSERT_TRUE(server->Running()); }

    // Starts recording the sink, runs `action`, records `milliseconds`
    // more; the recording's level on `channel` (0: all channels mixed).
    double LevelWhile(const std::function<void()>& action, int milliseconds, int channel = 0)
    {
        // The counter gives each recording its own file: rec-0.wav, rec-1.wav and so on. This lets
        // a test reopen the latest one as rec-(recordings - 1).
        const QString wav = dir.filePath(QStringLiteral("rec-%1.wav").arg(recordings++));
        {
            // The recording lives only for this block, so it covers the action and the wait and is
            // over before RmsLevel reads the file.
            MonitorRecording recording(*server, wav);
            action();
            // The condition never holds, so WaitFor always spends the full span; this is how the
            // tests wait for a fixed time.
            WaitFor([] { return false; }, milliseconds);
        }
        const double level = RmsLevel(wav, channel);
        // A negative level marks a recording RmsLevel could not use. EXPECT rather than ASSERT
        // still returns the value, so the caller's own comparison fails as well.
        EXPECT_GE(level, 0.0) << "no usable recording";
        return level;
    }
    // Records with nothing done, which measures what the sink is playing already.
    double RecordedLevel(int milliseconds) { return LevelWhile([] {}, milliseconds); }

    static PulseTestServer* server;
    // Each test gets a fresh temporary directory, removed with the fixture, for its generated MP3s
    // and recordings.
    QTemporaryDir dir;
    int recordings = 0;
};

PulseTestServer* AudioTest::server = nullptr;

// Length must equal the generated duration to the millisecond, e.g. 2.5 s gives 2500 ms, whatever
// the channel count, the rate or the tags.
TEST_F(AudioTest, LengthIsExactForMonoStereoRatesAndTaggedFiles)
{
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    struct Case {
        const char* name;
        double seconds;
        int rate, channels;
        bool tagged;
        qint64 ms;
    } cases[] = {{"mono44.mp3", 2.5, 44100, 1, false, 2500},
                 {"stereo48.mp3", 3.2, 48000, 2, false, 3200},
                 {"tagged.mp3", 1.75, 44100, 2, true, 1750},
                 {"five-minutes.mp3", 300, 44100, 2, true, 300000}};
    // One player is reused. Each SetFileName and Open replaces the previous file without a Close,
    // and Open leaves the player Stopped, not Playing.
    for (const Case& c : cases) {
        player.SetFileName(MakeMp3(dir, QString::fromLatin1(c.name), c.seconds, c.rate, c.channels, c.tagged));
        player.Open();
        EXPECT_EQ(player.Length(), c.ms) << c.name;
        EXPECT_EQ(player.Mode(), PlayerMode::Stopped) << c.name;
    }
    // After Close the player holds no file: NotReady with a length of 0.
    player.Close();
    EXPECT_EQ(player.Mode(), PlayerMode::NotReady);
    EXPECT_EQ(player.Length(), 0);
}

TEST_F(AudioTest, SoundArrivesPauseSilencesResumeGoesOnCloseEndsIt)
{
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    // A 20 s tone outlasts every phase below, so the music never ends on its own during the test.
    player.SetFileName(MakeMp3(dir, QStringLiteral("tone.mp3"), 20, 48000, 2, true));
    player.Open();
    // Play is issued inside the recording, so the start of the sound is captured within the 800
    // ms.
    EXPECT_GT(LevelWhile([&] { player.Play(); }, 800), kSound);
    EXPECT_EQ(player.Mode(), PlayerMode::Playing);

    player.Pause();
    EXPECT_EQ(player.Mode(), PlayerMode::Paused);
    QThread::msleep(400);  // what was already in the sink's buffer plays out
    // Silence is judged strictly (below kSilence, not merely under kSound).
    EXPECT_LT(RecordedLevel(600), kSilence);

    EXPECT_GT(LevelWhile([&] { player.Resume(); }, 600), kSound);
    EXPECT_EQ(player.Mode(), PlayerMode::Playing);

    player.Close();
    // Gives sound buffered before the Close time to play out, as after the Pause above.
    QThread::msleep(300);
    EXPECT_LT(RecordedLevel(600), kSilence);
    EXPECT_EQ(player.Mode(), PlayerMode::NotReady);
}

TEST_F(AudioTest, AFileThatPlayedToItsEndIsStoppedAndPlaysAgainFromItsStart)
{
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    int finished = 0;
    // Counts Finished so the test can check that it fires exactly once per play-through.
    QObject::connect(&player, &Mpg123PulsePlayer::Finished, [&] { ++finished; });
    player.SetFileName(MakeMp3(dir, QStringLiteral("short.mp3"), 1.5, 44100, 1, false));
    player.Open();
    player.Play();
    // The file's own streams on the server (the kit's keepers are others).
    const auto streams = [] { return server->Pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).count(QStringLiteral("\"jiyin music\"")); };
    // While the file plays, exactly one stream of the player's is on the server.
    EXPECT_TRUE(WaitFor([&] { return streams() == 1; }, 2000));
    // 6000 ms for a 1.5 s file leaves room for start-up and buffering.
    ASSERT_TRUE(WaitFor([&] { return player.Mode() == PlayerMode::Stopped; }, 6000));
    EXPECT_TRUE(WaitFor([&] { return finished == 1; }, 1000));
    EXPECT_EQ(player.Length(), 1500);
    // Played out, the file holds no stream open (a test-listen neither).
    EXPECT_TRUE(WaitFor([&] { return streams() == 0; }, 2000)) << "a drained stream stays open";

    // Sound within 800 ms shows the replay starts from the beginning; a player left at the file's
    // end would stay quiet.
    EXPECT_GT(LevelWhile([&] { player.Play(); }, 800), kSound);
    EXPECT_EQ(player.Mode(), PlayerMode::Playing);
    ASSERT_TRUE(WaitFor([&] { return player.Mode() == PlayerMode::Stopped; }, 6000));
}

TEST_F(AudioTest, PlayAfterKeepsTheStreamSilentUntilTheMusicIsHeardOnTime)
{
    // Two players started together, one to be heard 1,000 ms from now, one
    // 2,000 ms from now: their music must come out of the sink 1,000 ms
    // apart, whatever the stream's start-up and buffering take (on this
    // null sink a stream is first heard some 800 ms after it is opened).
    const QString tone = MakeMp3(dir, QStringLiteral("beep.mp3"), 0.3, 44100, 2, false);
    PulseConnection pulse;
    // Both players share one connection.
    Mpg123PulsePlayer early(pulse), late(pulse);
    for (Mpg123PulsePlayer* player : {&early, &late}) {
        player->SetFileName(tone);
        player->Open();
    }
    const QString wav = dir.filePath(QStringLiteral("pre-roll.wav"));
    {
        MonitorRecording recording(*server, wav);
        early.PlayAfter(1000);
        late.PlayAfter(2000);
        // A player waiting out its delay already reports Playing, although nothing is heard yet.
        EXPECT_EQ(late.Mode(), PlayerMode::Playing);
        EXPECT_TRUE(WaitFor([&] { return late.Mode() == PlayerMode::Stopped; }, 5000)) << "the music after the silence did not end";
        // The extra 200 ms keeps the tail of the second beep in the recording.
        WaitFor([] { return false; }, 200);
    }
    const std::vector<double> onsets = SoundOnsetsMs(wav);
    ASSERT_EQ(onsets.size(), 2u) << "two separate bells expected";
    // E.g. onsets at 1010 ms and 2005 ms give 995 ms, within the 25 ms allowed; a fixed start-up
    // delay cancels out of the difference.
    EXPECT_NEAR(onsets[1] - onsets[0], 1000.0, 25.0);
}

TEST_F(AudioTest, TheReadinessProbeFindsWhatABellWouldMiss)
{
    PulseReadinessProbe probe;
    // An empty string means no problem was found.
    EXPECT_EQ(probe.OutputProblem(), QString());
    EXPECT_EQ(probe.MusicProblem(MakeMp3(dir, QStringLiteral("ok.mp3"), 0.5, 44100, 2, true)), QString());
    EXPECT_EQ(probe.MusicProblem(dir.filePath(QStringLiteral("moved.mp3"))), QStringLiteral("音乐文件不存在"));
    // A moved file and an empty path both give the same missing-file message.
    EXPECT_EQ(probe.MusicProblem(QString()), QStringLiteral("音乐文件不存在"));
    QFile text(dir.filePath(QStringLiteral("notes.mp3")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' under an .mp3 name exist but are not music, so the probe answers with a
    // different message from the missing-file one.
    text.write(QByteArray(4096, 'x'));
    text.close();
    const QString bad = probe.MusicProblem(text.fileName());
    EXPECT_TRUE(bad.startsWith(QStringLiteral("无法"))) << bad.toStdString();

    // What an editor checks at save: the same answers, and the length.
    Mpg123MusicCheck check;
    // The check measures length with 60 ms of tolerance, unlike the exact Length of the player.
    const MusicCheck::Result good = check.Check(MakeMp3(dir, QStringLiteral("long.mp3"), 2.5, 44100, 2, true));
    EXPECT_EQ(good.problem, QString());
    EXPECT_NEAR(static_cast<double>(good.lengthMs), 2500, 60);
    EXPECT_TRUE(check.Check(dir.filePath(QStringLiteral("moved.mp3"))).problem.startsWith(QStringLiteral("音乐文件不存在")));
    EXPECT_TRUE(check.Check(text.fileName()).problem.startsWith(QStringLiteral("无法")));

    // The server's default output gone: a sink that no longer exists.
    const QString module = server->Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                          QStringLiteral("sink_name=brief")}).trimmed();
    server->Pactl({QStringLiteral("set-default-sink"), QStringLiteral("brief")});
    EXPECT_EQ(probe.OutputProblem(), QString());
    server->Pactl({QStringLiteral("unload-module"), module});
    // Asked while the default still names the unloaded sink.
    const QString gone = probe.OutputProblem();
    // Puts the default back on the suite's sink for the later tests sharing this server.
    server->Pactl({QStringLiteral("set-default-sink"), PulseTestServer::Sink()});
    // PulseAudio falls back to the remaining sink at once: no false alarm.
    EXPECT_EQ(gone, QString());

    // A plan's own output, by its sink name.
    EXPECT_EQ(probe.SinkProblem(PulseTestServer::Sink()), QString());
    // With the module unloaded, the named sink is reported as absent, with its name in the
    // message.
    EXPECT_EQ(probe.SinkProblem(QStringLiteral("brief")), QStringLiteral("音频输出“brief”不存在"));
}

// The cases run in order on one player. The first plays to zone_b and hears it there; the second
// plays to zone_b again but listens on the default sink, which must stay silent. The last two use
// an empty sink name, i.e. the default sink, with one channel each.
TEST_F(AudioTest, AnOutputTakesTheNamedSinkAndOneChannelGetsTheMusicInMono)
{
    server->AddSink(QStringLiteral("zone_b"));
    const QString tone = MakeMp3(dir, QStringLiteral("stereo.mp3"), 1.0, 44100, 2, false);
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    player.SetFileName(tone);

    struct Case {
        const char* what;
        PlayOutput output;
        QString recorded;  // the sink listened to
        double left, right;  // expected levels: sound (1) or silence (0)
    } cases[] = {
        {"the named sink, both channels", {QStringLiteral("zone_b"), OutputChannels::Both, {}}, QStringLiteral("zone_b"), 1, 1},
        {"nothing on the default sink then", {QStringLiteral("zone_b"), OutputChannels::Both, {}}, PulseTestServer::Sink(), 0, 0},
        {"left only", {QString(), OutputChannels::Left, {}}, PulseTestServer::Sink(), 1, 0},
        {"right only", {QString(), OutputChannels::Right, {}}, PulseTestServer::Sink(), 0, 1},
    };
    for (const Case& c : cases) {
        player.SetOutput(c.output);
        // Each case opens with its own output and closes at the end of the case.
        player.Open();
        const QString wav = dir.filePath(QStringLiteral("zone-%1.wav").arg(recordings++));
        {
            MonitorRecording recording(*server, wav, c.recorded);
            player.Play();
            WaitFor([] { return false; }, 700);
        }
        player.Close();
        // Channel 1 is left and channel 2 is right (0 would mix both).
        const double left = RmsLevel(wav, 1), right = RmsLevel(wav, 2);
        // Sound is expected exactly when the case marks that side 1.
        EXPECT_EQ(left > kSound, c.left > 0) << c.what << ": left " << left;
        EXPECT_EQ(right > kSound, c.right > 0) << c.what << ": right " << right;
        // A side marked 0 must be truly silent, not just below kSound.
        if (c.left == 0) {
            EXPECT_LT(left, kSilence) << c.what;
        }
        if (c.right == 0) {
            EXPECT_LT(right, kSilence) << c.what;
        }
    }
}

TEST_F(AudioTest, TheSinkListFollowsTheServersOutputs)
{
    PulseSinkList sinks;
    const auto names = [&] {
        QStringList list;
        for (const SinkInfo& sink : sinks.Sinks()) list << sink.name;
        return list;
    };
    // The list fills asynchronously, so the suite's sink may take up to 5 s to appear.
    EXPECT_TRUE(WaitFor([&] { return names().contains(PulseTestServer::Sink()); }, 5000)) << names().join(QLatin1Char(',')).toStdString();
    int changes = 0;
    // Connected after the first fill, so changes counts only what follows the load below.
    QObject::connect(&sinks, &SinkList::Changed, [&] { ++changes; });
    const QString module = server->Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                          QStringLiteral("sink_name=zone_c"),
                                          QStringLiteral("sink_properties=device.description=操场")}).trimmed();
    // Both the list and at least one Changed signal must arrive.
    EXPECT_TRUE(WaitFor([&] { return names().contains(QStringLiteral("zone_c")) && changes > 0; }, 5000))
        << "the list or its Changed signal did not come";
    QString description;
    for (const SinkInfo& sink : sinks.Sinks())
        if (sink.name == QLatin1String("zone_c")) description = sink.description;
    // The description set at load, non-ASCII text included, is read back unchanged.
    EXPECT_EQ(description, QStringLiteral("操场"));
    // A burst of changes (a sink and its monitor come together) lists each sink once.
    WaitFor([] { return false; }, 300);
    QStringList once = names();
    once.removeDuplicates();
    // A list equals its de-duplicated copy only if no name appears twice.
    EXPECT_EQ(names(), once);
    server->Pactl({QStringLiteral("unload-module"), module});
    EXPECT_TRUE(WaitFor([&] { return !names().contains(QStringLiteral("zone_c")); }, 5000));
}

TEST_F(AudioTest, AMissingSinkFailsThePlayWithItsName)
{
    struct Case {
        const char* sink;
        const char* failure;
    } cases[] = {{"dormitory", "音频输出“dormitory”不存在"},
                 {"教学楼 A", "音频输出名称无效：“教学楼 A”（Invalid argument）"}};
    // The first sink does not exist; the second is a name the server rejects as invalid. Each case
    // gets its own connection and player.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sink);
        PulseConnection pulse;
        Mpg123PulsePlayer player(pulse);
        QString failure;
        player.OnFailure([&](const QString& message) { failure = message; });
        player.SetFileName(MakeMp3(dir, QStringLiteral("a.mp3"), 0.5, 44100, 2, false));
        player.SetOutput({QString::fromUtf8(c.sink), OutputChannels::Both, {}});
        player.Open();
        // The failure may come either as a PlayerError from Play or later through OnFailure; the
        // test accepts both and waits up to 5 s.
        try {
            player.Play();
        } catch (const PlayerError& error) {
            failure = QString::fromUtf8(error.what());  // refused at once, as the server may
        }
        EXPECT_TRUE(WaitFor([&] { return !failure.isEmpty(); }, 5000));
        EXPECT_TRUE(failure.startsWith(QString::fromUtf8(c.failure))) << failure.toStdString();
        // A failed Play leaves the player Stopped, not NotReady; the file stays open.
        EXPECT_EQ(player.Mode(), PlayerMode::Stopped);
    }
}

TEST_F(AudioTest, TheChimeLeadsIntoTheMusicWithoutAGapAndAFadeEndsItOnTime)
{
    // A mono chime at another rate before stereo music: one sound, as long
    // as both, with no silence between.
    const QString chime = MakeMp3(dir, QStringLiteral("chime.mp3"), 0.4, 22050, 1, false);
    const QString music = MakeMp3(dir, QStringLiteral("music.mp3"), 0.8, 44100, 2, false);
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    player.SetFileName(music);
    player.SetOutput({QString(), OutputChannels::Both, chime});
    player.Open();
    // Length includes the chime: 400 ms + 800 ms = 1200 ms.
    EXPECT_NEAR(static_cast<double>(player.Length()), 1200.0, 100.0);  // with the encoder's padding
    const QString joined = dir.filePath(QStringLiteral("chime.wav"));
    {
        MonitorRecording recording(*server, joined);
        player.Play();
        EXPECT_TRUE(WaitFor([&] { return player.Mode() == PlayerMode::Stopped; }, 5000));
        WaitFor([] { return false; }, 200);
    }
    const std::vector<double> onsets = SoundOnsetsMs(joined, 0.05, 30);
    // A single onset across the chime and the music means no silence split them.
    ASSERT_EQ(onsets.size(), 1u) << "a gap between the chime and the music";
    EXPECT_NEAR(SoundEndMs(joined) - onsets[0], 1200.0, 100.0);

    // 2 s of music with a 0.8 s fade ending 1 s after it starts: the sound
    // is gone by then (below 5 % of full scale in its last 10 %).
    player.SetOutput({});
    player.SetFileName(MakeMp3(dir, QStringLiteral("long.mp3"), 2.0, 44100, 2, false));
    player.Open();
    const QString faded = dir.filePath(QStringLiteral("fade.wav"));
    {
        MonitorRecording recording(*server, faded);
        player.PlayAfter(300);
        // FadeOut's first argument counts from now: the music starts at 300 ms and the fade ends
        // at 1300 ms, i.e. 1000 ms into the music, so it fades from 500 ms to 1000 ms. The heard
        // span must be 850–1000 ms.
        player.FadeOut(1300, 800);
        WaitFor([] { return false; }, 2500);
    }
    const std::vector<double> fadeOnsets = SoundOnsetsMs(faded);
    ASSERT_EQ(fadeOnsets.size(), 1u);
    const double heard = SoundEndMs(faded) - fadeOnsets[0];
    EXPECT_GT(heard, 850.0);
    EXPECT_LT(heard, 1000.0);

    // A fade ten minutes long on the same second of sound starts at full
    // volume all the same: it is cut to what is heard.
    const QString longFade = dir.filePath(QStringLiteral("longfade.wav"));
    {
        MonitorRecording recording(*server, longFade);
        player.PlayAfter(300);
        player.FadeOut(1300, 600000);
        WaitFor([] { return false; }, 2500);
    }
    // A threshold of 0.3, near the roughly 0.35 RMS of a half-scale sine, is only passed at close
    // to full volume, so a single onset shows the long fade did not start the sound quiet.
    const std::vector<double> longOnsets = SoundOnsetsMs(longFade, 0.3);
    ASSERT_EQ(longOnsets.size(), 1u) << "the bell starts at full volume";
    EXPECT_GT(SoundEndMs(longFade) - longOnsets[0], 500.0);
}

TEST_F(AudioTest, BadFilesGiveClearErrors)
{
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    const QString empty = dir.filePath(QStringLiteral("empty.mp3"));
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString text = dir.filePath(QStringLiteral("notes.mp3"));
    {
        QFile file(text);
        file.open(QIODevice::WriteOnly);
        for (int i = 0; i < 200; ++i) file.write("This is a text file, not music. 这不是音乐。\n");
    }
    struct Case {
        QString path;
        const char* says;
    } cases[] = {{empty, "不是有效的 MP3 文件"},
                 {text, "不是有效的 MP3 文件"},
                 {dir.filePath(QStringLiteral("missing.mp3")), "音乐文件不存在"}};
    for (const Case& c : cases) {
        player.SetFileName(c.path);
        const QString error = ErrorOf([&] { player.Open(); });
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
        // The error names both the reason and the file's path.
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
        // A failed Open leaves the player NotReady.
        EXPECT_EQ(player.Mode(), PlayerMode::NotReady);
    }
    // With no file open, Play reports that no music file is open.
    EXPECT_TRUE(ErrorOf([&] { player.Play(); }).contains(QStringLiteral("没有打开的音乐文件")));
}

TEST_F(AudioTest, LeftAndRightVolumeSetTheSinkAndTheChannelLevels)
{
    PulseConnection pulse;
    PulseVolume volume(pulse);
    // The low 16 bits hold the left level and the high 16 bits the right one; 0xFFFF is full.
    volume.Write(0x0000FFFF);  // left full, right silent
    const auto read = volume.Read();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, 0x0000FFFFu);
    // The sink itself shows the right channel at 0.
    EXPECT_TRUE(server->Pactl({QStringLiteral("get-sink-volume"), PulseTestServer::Sink()})
                    .contains(QStringLiteral("front-right: 0 /")));

    Mpg123PulsePlayer player(pulse);
    player.SetFileName(MakeMp3(dir, QStringLiteral("both.mp3"), 10, 44100, 2, false));
    player.Open();
    // The level is measured on channel 1 (left) only.
    EXPECT_GT(LevelWhile([&] { player.Play(); }, 800, 1), kSound);
    // Reopens the recording LevelWhile just made: it already advanced the counter, hence
    // recordings - 1.
    const double right = RmsLevel(dir.filePath(QStringLiteral("rec-%1.wav").arg(recordings - 1)), 2);
    EXPECT_GE(right, 0.0);
    EXPECT_LT(right, kSilence);

    volume.Write(0xFF00FF00);
    // 0xFF00 on each side reads back exactly.
    EXPECT_EQ(volume.Read(), std::optional<quint32>(0xFF00FF00));
    player.Close();
}

TEST_F(AudioTest, AChangeMadeElsewhereIsReported)
{
    PulseConnection pulse;
    PulseVolume volume(pulse);
    int changes = 0;
    volume.OnChange([&] { ++changes; });
    WaitFor([&] { return changes > 0; }, 2000);  // the first report comes with the connection
    changes = 0;
    // Left 50% and right 25% should read back as about 32768 in the low half and 16384 in the high
    // half, within 2.
    server->Pactl({QStringLiteral("set-sink-volume"), PulseTestServer::Sink(), QStringLiteral("50%"), QStringLiteral("25%")});
    EXPECT_TRUE(WaitFor([&] { return changes > 0; }, 3000));
    const auto read = volume.Read();
    ASSERT_TRUE(read.has_value());
    EXPECT_NEAR(static_cast<double>(*read & 0xFFFF), 32768.0, 2.0);
    EXPECT_NEAR(static_cast<double>(*read >> 16), 16384.0, 2.0);
}

TEST(AudioWithoutServer, PlayFailsClearlyAndTheVolumeIsQuiet)
{
    QTemporaryDir dir;
    // Points the client at a socket path in an empty temporary directory, where no server listens.
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + dir.filePath(QStringLiteral("nobody"))).toUtf8());
    {
        // The block destroys the connection, the volume and the player before the variable is
        // unset, so later tests reach the real server again.
        PulseConnection pulse;
        PulseVolume volume(pulse);
        // With no server, Read returns nothing and Write must not throw.
        EXPECT_EQ(volume.Read(), std::nullopt);
        volume.Write(0x12345678);

        Mpg123PulsePlayer player(pulse);
        player.SetFileName(MakeMp3(dir, QStringLiteral("a.mp3"), 0.5, 44100, 1, false));
        player.Open();
        const QString error = ErrorOf([&] { player.Play(); });
        EXPECT_TRUE(error.startsWith(QStringLiteral("声音服务器未运行"))) << error.toStdString();

        PulseReadinessProbe probe;
        const QString output = probe.OutputProblem();
        EXPECT_TRUE(output.startsWith(QStringLiteral("声音服务器不可用："))) << output.toStdString();
    }
    qunsetenv("PULSE_SERVER");
}

TEST(AudioServerLost, ASoundServerThatDiesMidPlayFailsThePlayAndOneThatComesBackIsUsed)
{
    QTemporaryDir dir;
    const QString music = MakeMp3(dir, QStringLiteral("long.mp3"), 20, 44100, 2, false);
    // Uses its own servers, not the suite's, so it can stop one mid-play.
    auto first = std::make_unique<PulseTestServer>();
    ASSERT_TRUE(first->Running());
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    QStringList failures;
    player.OnFailure([&](const QString& message) { failures << message; });
    player.SetFileName(music);
    player.Open();
    player.Play();
    WaitFor([] { return false; }, 500);
    ASSERT_EQ(player.Mode(), PlayerMode::Playing);

    first.reset();  // the sound server goes away while the music plays
    // Up to 10 s for the loss to be noticed; it must be reported exactly once, and the player must
    // end Stopped.
    EXPECT_TRUE(WaitFor([&] { return !failures.isEmpty(); }, 10000));
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(player.Mode(), PlayerMode::Stopped);

    PulseTestServer second;  // and comes back
    ASSERT_TRUE(second.Running());
    // The same connection and player must reach the new server with no new setup.
    player.Open();
    player.Play();
    const QString wav = dir.filePath(QStringLiteral("back.wav"));
    {
        MonitorRecording recording(second, wav);
        WaitFor([] { return false; }, 1500);
    }
    EXPECT_EQ(player.Mode(), PlayerMode::Playing);
    EXPECT_GT(RmsLevel(wav), kSound);
    player.Close();
}

}  // namespace

namespace {

// Rendered speech (a 16-bit mono WAV at espeak's rate) plays through the
// same player as music: after a chime, heard as long as it is; a file named
// .wav that is not one is refused clearly.
TEST_F(AudioTest, RenderedSpeechPlaysAfterItsChimeForAsLongAsItIs)
{
    // Renders speech into a WAV file inside the test's directory.
    EspeakSynth synth(dir.filePath(QStringLiteral("speech")));
    const QString speech = synth.Render(QStringLiteral("请各班班主任到会议室开会"));
    const QString chime = MakeMp3(dir, QStringLiteral("chime.mp3"), 0.4, 44100, 2, false);
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    player.SetFileName(speech);
    player.SetOutput({QString(), OutputChannels::Both, chime});
    player.Open();
    // Measures the speech inside the rendered file: own.front() is its leading quiet part and
    // spoken runs from the first sound to the end.
    const std::vector<double> own = SoundOnsetsMs(speech, 0.02, 2000);
    ASSERT_FALSE(own.empty());
    const double spoken = SoundEndMs(speech, 0.02) - own.front();
    EXPECT_GT(spoken, 1000.0);
    // Length is the 400 ms chime plus the WAV's own length.
    EXPECT_NEAR(static_cast<double>(player.Length()), 400.0 + static_cast<double>(OpenWav(speech).lengthMs), 60.0);

    const QString heard = dir.filePath(QStringLiteral("speech-heard.wav"));
    {
        MonitorRecording recording(*server, heard);
        player.Play();
        EXPECT_TRUE(WaitFor([&] { return player.Mode() == PlayerMode::Stopped; }, 15000));
        WaitFor([] { return false; }, 300);
    }
    const std::vector<double> onsets = SoundOnsetsMs(heard, 0.02, 2000);
    ASSERT_FALSE(onsets.empty());
    // The chime's 0.4 s, then the speech as long as it is in its file.
    EXPECT_NEAR(SoundEndMs(heard, 0.02) - onsets.front(), 400.0 + own.front() + spoken, 150.0);

    QFile notWav(dir.filePath(QStringLiteral("text.wav")));
    ASSERT_TRUE(notWav.open(QIODevice::WriteOnly));
    // A RIFF/WAVE header followed by junk, which is not 16-bit PCM, so Open must reject it with
    // that message.
    notWav.write("RIFF....WAVEjunk");
    notWav.close();
    player.SetFileName(notWav.fileName());
    EXPECT_TRUE(ErrorOf([&] { player.Open(); }).contains(QStringLiteral("不是 16 位 PCM 的 WAV 文件")));
}

}  // namespace
