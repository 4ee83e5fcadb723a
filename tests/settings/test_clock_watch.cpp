// Whether the clock can be trusted: the system's time state against the
// school's time zone, and steps of the wall clock, as the status line
// tells them.
#include "ClockWatch.h"
#include "FailureNotices.h"
#include "FakeMessageBoxes.h"
#include "IniHelper.h"
#include "ManualClock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Answers at once with what it is set to, and counts the questions.
class FakeTimeState final : public TimeStateSource {
public:
    TimeState state;
    int asked = 0;
    // Calls done before returning, so a Tick that asks has the answer within the same call.
    void Ask(std::function<void(const TimeState&)> done) override
    {
        ++asked;
        done(state);
    }
};

// Members in build order: watch takes the clock, source, ini and notices declared above it.
struct ClockWatchTest : ::testing::Test {
    QTemporaryDir dir;
    IniHelper ini{dir.path()};
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(7, 0, 0))};
    FakeMessageBoxes boxes;
    FailureNotices notices{clock, boxes};
    FakeTimeState source;
    ClockWatch watch{clock, source, ini, notices};
};

TEST_F(ClockWatchTest, TheSystemsTimeStateIsWarnedAboutUntilItIsRightAsATable)
{
    struct Case {
        const char* what;
        TimeState state;
        const char* schoolZone;  // [Clock] TimeZone; empty: the default
        QString status;
        QString caption;
    } cases[] = {
        {"synchronised, Beijing", {true, true, QStringLiteral("Asia/Shanghai"), {}}, "", QString(), QStringLiteral("北京时间")},
        {"not synchronised", {true, false, QStringLiteral("Asia/Shanghai"), {}}, "",
         QStringLiteral("⚠ 系统时钟未与网络时间同步（NTP），铃声可能不准：请检查网络时间设置"), QStringLiteral("北京时间")},
        {"another zone", {true, true, QStringLiteral("Europe/Berlin"), {}}, "",
         QStringLiteral("⚠ 系统时区为 Europe/Berlin，不是学校设置的 Asia/Shanghai：铃声按 Europe/Berlin 的时间播放"),
         QStringLiteral("本机时间（Europe/Berlin）")},
        {"the school's own zone", {true, true, QStringLiteral("Asia/Urumqi"), {}}, "Asia/Urumqi", QString(),
         QStringLiteral("本机时间（Asia/Urumqi）")},
        {"no timedated: no warning", {false, false, QString(), QStringLiteral("The name is not activatable")}, "", QString(),
         QStringLiteral("北京时间")},
    };
    for (const Case& c : cases) {
        // An empty zone means the default, which the captions show to be Asia/Shanghai: only that
        // system zone is captioned 北京时间, while a school zone of Asia/Urumqi warns of nothing yet
        // is captioned as local time.
        ini.IniWriteString(QStringLiteral("Clock"), QStringLiteral("TimeZone"), QString::fromUtf8(c.schoolZone));
        source.state = c.state;
        // A full ask interval before each Tick makes every case ask afresh instead of keeping the
        // previous answer.
        clock.Advance(ClockWatch::kAskEveryMs);
        watch.Tick();
        EXPECT_EQ(notices.StatusText(), c.status) << c.what;
        EXPECT_EQ(watch.Caption(), c.caption) << c.what;
    }
    EXPECT_TRUE(boxes.shown.empty()) << "a warning never opens a box";
}

TEST_F(ClockWatchTest, TheStateIsAskedOnceAMinuteAndAChangeIsSignalled)
{
    source.state = {true, true, QStringLiteral("Asia/Shanghai"), {}};
    QSignalSpy changed(&watch, &ClockWatch::Changed);
    for (int second = 0; second < 125; ++second) {
        watch.Tick();
        clock.Advance(1000);
    }
    EXPECT_EQ(source.asked, 3);  // at 0, 60 and 120 s
    // Only the first answer is a change; the two identical answers after it signal nothing.
    EXPECT_EQ(changed.count(), 1);
    // A new answer that differs is signalled again.
    source.state.synchronized = false;
    clock.Advance(ClockWatch::kAskEveryMs);
    watch.Tick();
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ClockWatchTest, AStepOfTheWallClockOverTwoSecondsIsToldWithItsSizeAsATable)
{
    source.state = {true, true, QStringLiteral("Asia/Shanghai"), {}};
    struct Case {
        const char* what;
        qint64 stepMs;
        QString told;  // empty: nothing told
    } cases[] = {
        {"a second late tick, no step", 0, QString()},
        {"1.9 s forward: within the tolerance", 1900, QString()},
        {"5 s forward", 5000, QStringLiteral("系统时间向前跳了 5.0 秒（2026-12-14 07:00:%1 → 2026-12-14 07:00:%2）")},
        {"3 s back", -3000, QStringLiteral("系统时间向后退了 3.0 秒（2026-12-14 07:00:%1 → 2026-12-14 07:00:%2）")},
    };
    QSignalSpy stepped(&watch, &ClockWatch::Stepped);
    for (const Case& c : cases) {
        // The step notice is kept under clock-step; clearing it leaves each case only its own.
        notices.Clear(QStringLiteral("clock-step"));
        watch.Tick();
        // The ordinary second between ticks, which does not count as a step.
        clock.Advance(1000);
        const QDateTime expected = clock.Now();
        // Worked: in the 5 s case the clock is at 07:00:04.9 after the ordinary second, the step
        // takes it to 07:00:09.9, and the notice reads 5.0 s from 07:00:04 to 07:00:09; the 1.9 s
        // step stays within the 2 s tolerance.
        clock.Step(c.stepMs);
        const int before = stepped.count();
        watch.Tick();
        if (c.told.isEmpty()) {
            EXPECT_EQ(stepped.count(), before) << c.what;
            EXPECT_EQ(notices.StatusText(), QString()) << c.what;
        } else {
            ASSERT_EQ(stepped.count(), before + 1) << c.what;
            // The signal carries the signed step in ms, negative for a step back.
            EXPECT_EQ(stepped.last().at(0).toLongLong(), c.stepMs) << c.what;
            EXPECT_EQ(notices.StatusText(), c.told.arg(expected.toString(QStringLiteral("ss")), clock.Now().toString(QStringLiteral("ss"))))
                << c.what;
        }
    }
}

}  // namespace
