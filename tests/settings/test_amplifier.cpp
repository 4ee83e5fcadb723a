// Amplifiers powered for their output's bells: the on command SecondsBefore
// the sound, the off command after a run of bells, neither ever waited for;
// and the runner's timeout that ends a command that hangs.
#include "AmplifierSwitch.h"
#include "BellLists.h"
#include "CommandRunner.h"
#include "FailureNotices.h"
#include "FakeCommandRunner.h"
#include "IniHelper.h"
#include "ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Wires an AmplifierSwitch to the bells, a fake runner and failure notices; db, bells and
// AddWeekly come from BellLists. Members are declared in build order, so every reference handed to
// notices and amplifiers points at an object already built.
class AmplifierTest : public ::testing::Test, public BellLists {
protected:
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(0, 0, 0))};
    FailureNotices notices{clock, db.boxes};
    FakeCommandRunner commands;
    // What plays: each bell from its sound's start (1.5 s of pre-roll) for 3 s.
    AmplifierSwitch amplifiers{clock, bells, commands, notices, [this] {
                                   // Outputs whose bell is sounding now: busy from 1.5 s before
                                   // the bell to 3 s after, end excluded, so a bell at 08:00:00
                                   // keeps its output busy for the ticks 07:59:59 to 08:00:02. The
                                   // span asked of Between, 4 s back to 2 s ahead, encloses every
                                   // bell time such an interval can cover.
                                   QSet<QString> busy;
                                   const QDateTime now = clock.Now();
                                   for (const auto& bell : bells.Between(now, now.addSecs(-4), now.addSecs(2)))
                                       if (now >= bell.at.addMSecs(-1500) && now < bell.at.addSecs(3)) busy.insert(bell.output);
                                   return busy;
                               }};
    IniHelper ini{db.ProgramDir()};

    void SetUp() override
    {
        // The 默认 section holds the default output's commands; bells added without an output switch
        // with these.
        ini.IniWriteString(QStringLiteral("AmplifierOn"), QStringLiteral("默认"), QStringLiteral("relay on 1"));
        ini.IniWriteString(QStringLiteral("AmplifierOff"), QStringLiteral("默认"), QStringLiteral("relay off 1"));
        // Double quotes keep a path with a space together: the records show the command without
        // them, while single quotes are not honoured, as the settings test shows.
        ini.IniWriteString(QStringLiteral("AmplifierOn"), QStringLiteral("hall"), QStringLiteral("\"/opt/smart plug\" --on"));
        ini.IniWriteString(QStringLiteral("AmplifierOff"), QStringLiteral("hall"), QStringLiteral("\"/opt/smart plug\" --off"));
        // The same 1.5 s as the busy lambda's pre-roll, so SecondsBefore counts back from the
        // start of that pre-roll.
        amplifiers.SetLeadMs(1500);
        // Two bells two seconds apart, one ten minutes later; the hall's bell between.
        AddWeekly(QStringLiteral("第一节上课"), QStringLiteral("周一"), QStringLiteral("08:00:00"));
        AddWeekly(QStringLiteral("广播"), QStringLiteral("周一"), QStringLiteral("08:00:02"));
        // The hall's only bell ends before the 08:00:02 one, so its on comes a second after the
        // default output's and its off a second before.
        AddWeekly(QStringLiteral("礼堂"), QStringLiteral("周一"), QStringLiteral("08:00:01"), QStringLiteral("hall"));
        // Ten minutes on: beyond a 60 s OffAfterSeconds, within 900 s.
        AddWeekly(QStringLiteral("第二节上课"), QStringLiteral("周一"), QStringLiteral("08:10:00"));
    }
    // Fails the test and names each problem if any setting was not taken as written.
    AmplifierSettings Load()
    {
        AmplifierSettings settings = AmplifierSettings::Load(ini);
        EXPECT_TRUE(settings.problems.isEmpty()) << settings.problems.join(QLatin1Char('\n')).toStdString();
        return settings;
    }
    // Ticks a second at a time through [from, to); each command as "HH:mm:ss command".
    QStringList Run(const QTime& from, const QTime& to)
    {
        QStringList got;
        const QDate monday(2026, 12, 14);
        // Each Run sets the clock itself and excludes the end time, leaving the clock at that end.
        for (clock.Set(QDateTime(monday, from)); clock.Now() < QDateTime(monday, to); clock.Set(clock.Now().addSecs(1))) {
            // commands.commands only grows, so the entries past this count are the ones this tick
            // issued and are stamped with its time.
            const qsizetype before = commands.commands.size();
            amplifiers.Tick();
            for (qsizetype i = before; i < commands.commands.size(); ++i)
                got << clock.Now().time().toString(QStringLiteral("HH:mm:ss ")) + commands.commands.at(i);
        }
        return got;
    }
};

TEST_F(AmplifierTest, EachOutputsAmplifierIsOnBeforeItsBellsAndOffAfterTheRunAsATable)
{
    struct Case {
        const char* what;
        QString offAfter, secondsBefore;
        bool muted;
        QStringList expected;
    } cases[] = {
        {"defaults: on 5 s before the pre-roll, off after 60 s of silence with no bell near",
         QStringLiteral("60"), QStringLiteral("5"), false,
         {QStringLiteral("07:59:54 relay on 1"), QStringLiteral("07:59:55 /opt/smart plug --on"),
          QStringLiteral("08:01:03 /opt/smart plug --off"), QStringLiteral("08:01:04 relay off 1"),
          QStringLiteral("08:09:54 relay on 1"), QStringLiteral("08:11:02 relay off 1")}},
        {"a long OffAfterSeconds keeps it on across the ten minutes",
         QStringLiteral("900"), QStringLiteral("5"), false,
         {QStringLiteral("07:59:54 relay on 1"), QStringLiteral("07:59:55 /opt/smart plug --on"),
          QStringLiteral("08:15:03 /opt/smart plug --off"), QStringLiteral("08:25:02 relay off 1")}},
        {"SecondsBefore 0: on as the pre-roll starts", QStringLiteral("60"), QStringLiteral("0"), false,
         {QStringLiteral("07:59:59 relay on 1"), QStringLiteral("08:00:00 /opt/smart plug --on"),
          QStringLiteral("08:01:03 /opt/smart plug --off"), QStringLiteral("08:01:04 relay off 1"),
          QStringLiteral("08:09:59 relay on 1"), QStringLiteral("08:11:02 relay off 1")}},
        {"今日静音: no bell, no switching", QStringLiteral("60"), QStringLiteral("5"), true, {}},
    };
    // One switch serves every case, so each case must end with both outputs off, as the checks
    // after Run demand, for the next to start from rest.
    for (const Case& c : cases) {
        ini.IniWriteString(QStringLiteral("Amplifier"), QStringLiteral("OffAfterSeconds"), c.offAfter);
        ini.IniWriteString(QStringLiteral("Amplifier"), QStringLiteral("SecondsBefore"), c.secondsBefore);
        bells.SetMutedDate(c.muted ? QDate(2026, 12, 14) : QDate());
        amplifiers.SetSettings(Load());
        // Only this case's commands are compared; timeouts keep accumulating for the final check.
        commands.commands.clear();
        // Worked: with SecondsBefore 5 the default output goes on at 08:00:00 − 1.5 s − 5 s =
        // 07:59:53.5, taken at the tick 07:59:54, and off 60 s after its last busy tick 08:00:04,
        // at 08:01:04. With 900 s the 08:10:00 bell falls inside the wait, so the one off is at
        // 08:10:02 + 900 s = 08:25:02.
        EXPECT_EQ(Run(QTime(7, 59), QTime(8, 30)), c.expected) << c.what;
        // An empty name asks about the default output.
        EXPECT_FALSE(amplifiers.IsOn(QString())) << c.what;
        EXPECT_FALSE(amplifiers.IsOn(QStringLiteral("hall"))) << c.what;
    }
    // Every command is given the timeout.
    EXPECT_EQ(QSet<int>(commands.timeouts.begin(), commands.timeouts.end()), QSet<int>({10000}));
}

TEST_F(AmplifierTest, ACommandThatHangsOrFailsIsToldAndTheNextRunSwitchesAgain)
{
    ini.IniWriteString(QStringLiteral("Amplifier"), QStringLiteral("TimeoutSeconds"), QStringLiteral("3"));
    amplifiers.SetSettings(Load());
    // The fake keeps this command's answer callback in held instead of answering.
    commands.hanging.insert(QStringLiteral("relay on 1"));
    commands.errors.insert(QStringLiteral("/opt/smart plug --on"), QStringLiteral("/opt/smart plug 失败（退出码 2）"));
    // Ends at 08:00:30, before any off is due, and leaves the clock there.
    const QStringList first = Run(QTime(7, 59), QTime(8, 0, 30));
    // Nothing waited for the hanging command: the hall's came a second later.
    EXPECT_EQ(first, QStringList({QStringLiteral("07:59:54 relay on 1"), QStringLiteral("07:59:55 /opt/smart plug --on")}));
    // The configured 3 s reaches the runner as 3000 ms.
    EXPECT_EQ(commands.timeouts.value(0), 3000);
    EXPECT_EQ(notices.StatusText(), QStringLiteral("⚠ 07:59:55 功放开启命令（hall）失败：/opt/smart plug 失败（退出码 2）"));
    // The runner's timeout ends the hanging one.
    ASSERT_EQ(commands.held.size(), 1);
    // Answering the held callback stands in for the runner's timeout: the failure is stamped with
    // the current 08:00:30, not the 07:59:54 start, and replaces the hall's message.
    commands.held.first()(QStringLiteral("relay 超时（3 秒未结束），已终止"));
    EXPECT_EQ(notices.StatusText(), QStringLiteral("⚠ 08:00:30 功放开启命令（默认输出）失败：relay 超时（3 秒未结束），已终止"));
    // Mended before the next run of bells: the next success takes the problem away.
    commands.hanging.clear();
    commands.errors.clear();
    Run(QTime(8, 0, 30), QTime(8, 12));
    EXPECT_EQ(notices.StatusText(), QString());
}

// A real process: a command that hangs is killed at its timeout and told;
// success, an exit code and a missing program each answered once.
TEST(ProcessCommandRunner, EachCommandIsAnsweredOnceWithinItsTimeoutAsATable)
{
    struct Case {
        QString program;
        QStringList arguments;
        int timeoutMs;
        QString answered;  // a part of the answer; empty: success
    } cases[] = {
        {QStringLiteral("true"), {}, 5000, QString()},
        {QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, 5000, QStringLiteral("失败（退出码 3）")},
        {QStringLiteral("sleep"), {QStringLiteral("30")}, 300, QStringLiteral("超时（0.3 秒未结束），已终止")},
        {QStringLiteral("no-such-program-jiyin"), {}, 300, QStringLiteral("找不到程序 no-such-program-jiyin")},
    };
    ProcessCommandRunner runner;
    for (const Case& c : cases) {
        QStringList answers;
        QElapsedTimer took;
        took.start();
        // Run returns before the process ends; the callback gets empty text for success, an error
        // otherwise, and the loop below spins events until it comes or 10 s pass.
        runner.Run(c.program, c.arguments, [&](const QString& error) { answers << error; }, c.timeoutMs);
        while (answers.isEmpty() && took.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // A second answer (the killed process's end) would come now.
        const qint64 answeredAfter = took.elapsed();
        while (took.elapsed() < answeredAfter + 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Exactly one answer: the killed sleep must not be answered again when it finally exits.
        ASSERT_EQ(answers.size(), 1) << c.program.toStdString();
        if (c.answered.isEmpty())
            EXPECT_EQ(answers.first(), QString()) << c.program.toStdString();
        else
            EXPECT_TRUE(answers.first().contains(c.answered)) << answers.first().toStdString();
        // sleep 30 under a 300 ms timeout is killed well before 5 s; the message shows 300 ms as
        // 0.3 s.
        EXPECT_LT(answeredAfter, 5000) << c.program.toStdString();
    }
}

TEST(AmplifierSettings, CommandsAndNumbersNotTakenAsWrittenAreNamed)
{
    TestDatabase db;
    IniHelper ini{db.ProgramDir()};
    // A blank command is dropped with a problem, so 默认 yields no output at all.
    ini.IniWriteString(QStringLiteral("AmplifierOn"), QStringLiteral("默认"), QStringLiteral("  "));
    // An output with only an off command is still kept, with an empty on.
    ini.IniWriteString(QStringLiteral("AmplifierOff"), QStringLiteral("usb"), QStringLiteral("plug 'off now'"));
    ini.IniWriteString(QStringLiteral("Amplifier"), QStringLiteral("SecondsBefore"), QStringLiteral("五"));
    ini.IniWriteString(QStringLiteral("Amplifier"), QStringLiteral("TimeoutSeconds"), QStringLiteral("0"));
    const AmplifierSettings settings = AmplifierSettings::Load(ini);
    ASSERT_EQ(settings.outputs.size(), 1u);
    EXPECT_EQ(settings.outputs.front().sink, QStringLiteral("usb"));
    EXPECT_TRUE(settings.outputs.front().on.isEmpty());
    EXPECT_EQ(settings.outputs.front().off, QStringList({QStringLiteral("plug"), QStringLiteral("'off"), QStringLiteral("now'")}));
    // A value not read as a number, or outside the range named in the problem text (0 to 600 for
    // SecondsBefore, 1 to 600 for TimeoutSeconds), falls back to the default of 5 s or 10 s.
    EXPECT_EQ(settings.secondsBefore, 5);
    EXPECT_EQ(settings.timeoutSeconds, 10);
    EXPECT_EQ(settings.problems, QStringList({QStringLiteral("[AmplifierOn] 默认 没有命令，已忽略"),
                                              QStringLiteral("[Amplifier] SecondsBefore=五 无效（应为 0 到 600 秒），按 5 秒"),
                                              QStringLiteral("[Amplifier] TimeoutSeconds=0 无效（应为 1 到 600 秒），按 10 秒")}));
}

}  // namespace
