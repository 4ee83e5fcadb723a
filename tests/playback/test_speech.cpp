// Speech from libespeak-ng, rendered to WAV files the way spoken plans use
// it, and the placeholders of a spoken plan's text.
#include "AudioTestKit.h"
#include "EspeakSynth.h"
#include "SpeechText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SpeechText, PlaceholdersAreFilledForThePlansSecond)
{
    const QDateTime second(QDate(2026, 12, 14), QTime(8, 0, 30));
    const struct {
        const char* text;
        const char* said;
    } cases[] = {{"今天是{日期}，{星期}，现在是{时间}。", "今天是2026年12月14日，星期一，现在是08:00。"},
                 {"{时间}{时间}", "08:0008:00"},
                 {"请各班班主任到会议室开会", "请各班班主任到会议室开会"},
                 {"{日期 }{星期几}{}", "{日期 }{星期几}{}"}};
    for (const auto& c : cases)
        EXPECT_EQ(SpeechText::Fill(QString::fromUtf8(c.text), second), QString::fromUtf8(c.said)) << c.text;
    EXPECT_EQ(SpeechText::Fill(QStringLiteral("{星期}"), QDateTime(QDate(2026, 12, 20), QTime(9, 0))), QStringLiteral("星期日"));
}

// A sentence comes out as a WAV file whose length fits the text; the same
// text again is the same file at once; bad texts are refused with why.
TEST(EspeakSynth, RendersMandarinOnceAndRefusesWhatItCannotSay)
{
    QTemporaryDir cache;
    EspeakSynth synth(cache.filePath(QStringLiteral("speech")));
    const QString shortPath = synth.Render(QStringLiteral("考试结束"));
    const QString longPath = synth.Render(QStringLiteral("考试结束，请停笔。请监考老师收齐试卷，同学们在座位上等候。"));
    ASSERT_TRUE(QFileInfo(shortPath).isFile());
    const double shortMs = SoundEndMs(shortPath, 0.02), longMs = SoundEndMs(longPath, 0.02);
    EXPECT_GT(shortMs, 400) << "four syllables";
    EXPECT_LT(shortMs, 4000);
    EXPECT_GT(longMs, 3 * shortMs) << "seven times the text, far longer speech";
    EXPECT_GT(RmsLevel(longPath), 0.01) << "it is not silence";
    // The words start at once: a bell's speech is heard from its second.
    for (const QString& path : {shortPath, longPath}) {
        const std::vector<double> onsets = SoundOnsetsMs(path, 0.005);
        ASSERT_FALSE(onsets.empty());
        EXPECT_LT(onsets.front(), 5) << path.toStdString();
    }

    QElapsedTimer again;
    again.start();
    EXPECT_EQ(synth.Render(QStringLiteral("  考试结束  ")), shortPath) << "the same text, trimmed";
    EXPECT_LT(again.elapsed(), 1000) << "from the cache";

    // Three times: the same speech thrice, a second of silence between.
    const QString thrice = synth.Render(QStringLiteral("考试结束"), 3);
    EXPECT_NE(thrice, shortPath);
    QFile onceFile(shortPath), thriceFile(thrice);
    ASSERT_TRUE(onceFile.open(QIODevice::ReadOnly) && thriceFile.open(QIODevice::ReadOnly));
    const QByteArray header = onceFile.read(44);
    const qint64 rate = qFromLittleEndian<quint32>(header.constData() + 24);
    // The voice may end a render a few ms differently; the pauses are whole seconds.
    const double onceMs = (onceFile.size() - 44) / 2.0 / rate * 1000;
    EXPECT_NEAR((thriceFile.size() - 44) / 2.0 / rate * 1000, 3 * onceMs + 2 * SpeechSynth::kRepeatPauseMs, 60);
    EXPECT_NEAR(SoundEndMs(thrice, 0.02), 2 * onceMs + 2 * SpeechSynth::kRepeatPauseMs + shortMs, 80);
    // What an editor's end time follows: the file's length from its header.
    EXPECT_NEAR(static_cast<double>(synth.LengthMs(shortPath)), onceMs, 1);
    EXPECT_NEAR(static_cast<double>(synth.LengthMs(thrice)), 3 * onceMs + 2 * SpeechSynth::kRepeatPauseMs, 60);
    EXPECT_EQ(synth.LengthMs(cache.filePath(QStringLiteral("none.wav"))), -1);

    for (const QString& bad : {QString(), QStringLiteral("   \n"), QString(EspeakSynth::kMaxChars + 1, QLatin1Char('a'))}) {
        try {
            synth.Render(bad);
            ADD_FAILURE() << "rendered " << bad.left(20).toStdString();
        } catch (const SpeechError& error) {
            EXPECT_FALSE(QString::fromUtf8(error.what()).isEmpty());
        }
    }
    // The cache holds every announcement: its folder and files are the
    // user's alone, also a folder an earlier version made open.
    EXPECT_EQ(QFileInfo(cache.filePath(QStringLiteral("speech"))).permissions() & 0x0077, 0) << "the folder is private";
    EXPECT_EQ(QFileInfo(thrice).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0) << "the file is private";
    QFile::setPermissions(cache.filePath(QStringLiteral("speech")), QFileDevice::Permissions(0x7755));
    synth.Render(QStringLiteral("请安静"));
    EXPECT_EQ(QFileInfo(cache.filePath(QStringLiteral("speech"))).permissions() & 0x0077, 0) << "made private again";
    // A render longer than half an hour is refused, not made (a 2,000-character
    // text 99 times would be gigabytes).
    try {
        synth.Render(QString(200, QChar(0x94C3)), 99);
        ADD_FAILURE() << "an hours-long render was made";
    } catch (const SpeechError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("播报过长"))) << error.what();
    }

    // A voice that is not installed is told, not crashed on.
    EspeakSynth missing(cache.filePath(QStringLiteral("other")), QStringLiteral("no-such-voice"));
    EXPECT_THROW(missing.Render(QStringLiteral("你好")), SpeechError);
}

}  // namespace
