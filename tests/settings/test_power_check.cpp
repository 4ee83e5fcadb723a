/*
 * Checks PowerCheck, which on a ticked slot's second starts shutdown -P +1 or shutdown -r +1
 * first. Only once the event loop runs does it ask whether to go ahead, and a No sends shutdown
 * -c. Each case builds its own ManualClock, FakeMessageBoxes, FakeCommandRunner and FailureNotices
 * and hands them to a fresh PowerCheck with three shutdown and three restart slots. It then ticks
 * and lets queued events run. The tests cover matching, a shutdown and a restart in one minute,
 * late ticks, a failing command, an exit during the question and loading from the file.
 */
#include "FakeCommandRunner.h"
#include "FailureNotices.h"
#include "FakeMessageBoxes.h"
#include "IniHelper.h"
#include "ManualClock.h"
#include "PowerCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One schedule slot: whether it is ticked, and its time as the file would hold it.
struct Slot {
    bool on;
    const char* time;
};

// Copies the time text unchanged, so a malformed time reaches PowerCheck as written.
PowerSettings Settings(std::array<Slot, 3> shut, std::array<Slot, 3> rest)
{
    PowerSettings p;
    for (std::size_t n = 0; n < 3; ++n) {
        p.shutdown[n] = shut[n].on;
        p.shutTime[n] = QLatin1String(shut[n].time);
        p.restart[n] = rest[n].on;
        p.restTime[n] = QLatin1String(rest[n].time);
    }
    return p;
}

// A restart gives way to a ticked shutdown slot in the same clock minute: 12:00:10 against
// 12:00:40 is dropped, while 12:00:59 and 12:01:00 lie in different minutes and both stand. Times
// are compared as HH:mm:ss text, so 8:30:00 never equals 08:30:00.
TEST(PowerCheck, StartsFirstThenAsksAfterTheTickAndCancelsOnNo)
{
    const Slot off{false, "00:00:00"};
    struct Case {
        const char* what;
        PowerSettings settings;
        const char* now;
        // What the fake answers each question in turn: true for Yes, false for No.
        std::deque<bool> answers;
        QStringList commands;
        int questions;
        QString failing = {};  // a command line that fails
        QString error = {};    // the status line it leaves
    } cases[] = {
        {"shutdown missing or refused: an error, no question", Settings({Slot{true, "22:30:00"}, off, off}, {off, off, off}),
         "22:30:00", {}, {QStringLiteral("shutdown -P +1")}, 0, QStringLiteral("shutdown -P +1"),
         QStringLiteral("⚠ 22:30:00 定时关机失败：找不到程序 shutdown")},
        {"shutdown, No cancels", Settings({Slot{true, "22:30:00"}, off, off}, {off, off, off}), "22:30:00", {false},
         {QStringLiteral("shutdown -P +1"), QStringLiteral("shutdown -c")}, 1},
        {"shutdown, Yes does nothing more", Settings({Slot{true, "22:30:00"}, off, off}, {off, off, off}), "22:30:00", {true},
         {QStringLiteral("shutdown -P +1")}, 1},
        {"unticked slot", Settings({Slot{false, "22:30:00"}, off, off}, {off, off, off}), "22:30:00", {}, {}, 0},
        {"another second", Settings({Slot{true, "22:30:00"}, off, off}, {off, off, off}), "22:30:01", {}, {}, 0},
        {"shutdown and restart in one second: only the shutdown", Settings({Slot{true, "12:00:00"}, off, off}, {off, Slot{true, "12:00:00"}, off}),
         "12:00:00", {false}, {QStringLiteral("shutdown -P +1"), QStringLiteral("shutdown -c")}, 1},
        {"a restart later in a shutdown's minute gives way", Settings({Slot{true, "12:00:40"}, off, off}, {Slot{true, "12:00:10"}, off, off}),
         "12:00:10", {}, {}, 0},
        {"a restart a minute apart goes ahead", Settings({Slot{true, "12:01:00"}, off, off}, {Slot{true, "12:00:59"}, off, off}),
         "12:00:59", {true}, {QStringLiteral("shutdown -r +1")}, 1},
        {"an unticked shutdown slot takes nothing away", Settings({Slot{false, "12:00:00"}, off, off}, {Slot{true, "12:00:00"}, off, off}),
         "12:00:00", {true}, {QStringLiteral("shutdown -r +1")}, 1},
        {"two shutdown slots, one command", Settings({Slot{true, "07:00:00"}, off, Slot{true, "07:00:00"}}, {off, off, off}),
         "07:00:00", {true}, {QStringLiteral("shutdown -P +1")}, 1},
        {"midnight", Settings({off, off, off}, {Slot{true, "00:00:00"}, off, off}), "00:00:00", {false},
         {QStringLiteral("shutdown -r +1"), QStringLiteral("shutdown -c")}, 1},
        {"a time without its leading zero never matches", Settings({Slot{true, "8:30:00"}, off, off}, {off, off, off}),
         "08:30:00", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh clock and PowerCheck per case, so nothing from an earlier case counts as already
        // run.
        ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime::fromString(QLatin1String(c.now), QStringLiteral("HH:mm:ss"))));
        FakeMessageBoxes boxes;
        boxes.answers = c.answers;
        FakeCommandRunner commands;
        if (!c.failing.isEmpty()) commands.errors.insert(c.failing, QStringLiteral("找不到程序 shutdown"));
        FailureNotices notices(clock, boxes);
        PowerCheck check(clock, boxes, commands, notices);
        check.SetSettings(c.settings);
        check.Tick();
        EXPECT_TRUE(boxes.shown.empty());  // no question inside the tick
        // Runs the question PowerCheck queued, with the fake's answer; a No adds shutdown -c.
        QCoreApplication::processEvents();
        EXPECT_EQ(commands.commands, c.commands);
        EXPECT_EQ(notices.StatusText(), c.error);
        // A failed command leaves a notice and one error box and no question, so the question
        // checks are skipped.
        if (!c.error.isEmpty()) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("error"));
            continue;
        }
        ASSERT_EQ(static_cast<int>(boxes.shown.size()), c.questions);
        if (c.questions > 0) {
            // The command that ran decides which question text was due.
            const bool shutdownFirst = c.commands.first() == QStringLiteral("shutdown -P +1");
            EXPECT_EQ(boxes.shown[0].text, shutdownFirst ? PowerCheck::ShutdownQuestion() : PowerCheck::RestartQuestion());
        }
    }
    // Both texts are pinned exactly, with their \r breaks and trailing space.
    EXPECT_EQ(PowerCheck::ShutdownQuestion(),
              QStringLiteral("您设置了【定时关机】功能\r\r电脑将在【一分钟内关闭】\r\r如须取消这次关机操作，请选择【否】 "));
    EXPECT_EQ(PowerCheck::RestartQuestion(),
              QStringLiteral("您设置了【定时重启】功能\r\r电脑将在【一分钟内重启】\r\r如须取消这次重启操作，请选择【否】 "));
}

// A question that closes because the program leaves (SIGTERM, a logout) is
// no 否: the planned shutdown or restart stands.
TEST(PowerCheck, AnExitWhileTheQuestionWaitsLeavesThePlannedCommand)
{
    const Slot off{false, "00:00:00"};
    const struct {
        PowerSettings settings;
        const char* command;
    } cases[] = {
        {Settings({Slot{true, "08:00:00"}, off, off}, {off, off, off}), "shutdown -P +1"},
        {Settings({off, off, off}, {off, off, Slot{true, "08:00:00"}}), "shutdown -r +1"},
    };
    for (const auto& c : cases) {
        ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(8, 0)));
        FakeMessageBoxes boxes;
        // The fake's question closes as if the program were leaving, with neither Yes nor No.
        boxes.leaving = true;
        FakeCommandRunner commands;
        FailureNotices notices(clock, boxes);
        PowerCheck check(clock, boxes, commands, notices);
        check.SetSettings(c.settings);
        check.Tick();
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes.shown.size(), 1u) << c.command;
        // Only the planned command: no shutdown -c follows the closed question.
        EXPECT_EQ(commands.commands, QStringList{QLatin1String(c.command)});
    }
}

TEST(PowerCheck, LoadsTheSlotsAsTheFileHoldsThem)
{
    QTemporaryDir dir;
    IniHelper ini(dir.path());
    // A missing file gives unticked slots with 00:00:00 times.
    EXPECT_FALSE(LoadPowerSettings(ini).shutdown[0]);
    EXPECT_EQ(LoadPowerSettings(ini).restTime[2], QStringLiteral("00:00:00"));
    // Keys count from 1, so Shutdown2 and ShutTime2 fill index 1.
    ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("Shutdown2"), QStringLiteral("1"));
    ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("ShutTime2"), QStringLiteral("8:05"));
    const PowerSettings p = LoadPowerSettings(ini);
    EXPECT_TRUE(p.shutdown[1]);
    EXPECT_EQ(p.shutTime[1], QStringLiteral("8:05"));  // raw: it never matches the clock
}

}  // namespace

TEST(CommandRunner, FindsShutdownOutsideAnOrdinaryUsersPath)
{
    // Debian keeps shutdown in /usr/sbin, which an ordinary user's PATH lacks.
    const QByteArray path = qgetenv("PATH");
    // Narrows PATH to an ordinary user's directories, so Locate must look beyond it.
    qputenv("PATH", "/usr/bin:/bin");
    const QString found = ProcessCommandRunner::Locate(QStringLiteral("shutdown"));
    // Restored before any skip or assertion, so later tests see PATH unchanged.
    qputenv("PATH", path);
    if (!QFile::exists(QStringLiteral("/usr/sbin/shutdown")) && !QFile::exists(QStringLiteral("/sbin/shutdown")))
        GTEST_SKIP() << "no shutdown program on this machine";
    EXPECT_TRUE(found == QStringLiteral("/usr/sbin/shutdown") || found == QStringLiteral("/sbin/shutdown")) << found.toStdString();
    // An unknown program gives an empty path.
    EXPECT_TRUE(ProcessCommandRunner::Locate(QStringLiteral("no-such-program-jiyin")).isEmpty());
}

namespace {

// A tick that comes late (the program stalled over the slot's second) still
// runs the slot, once; after a longer gap, or from a first tick, a passed
// slot is not run.
TEST(PowerCheck, ASlotPassedByALateTickRunsOnceAndOnlyAfterAShortGapAsATable)
{
    const Slot off{false, "00:00:00"};
    const struct {
        const char* what;
        std::vector<const char*> ticks;
        int commands;
    } cases[] = {
        {"on its second", {"21:59:59", "22:00:00", "22:00:01"}, 1},
        {"a tick skipped over it", {"21:59:59", "22:00:02", "22:00:03"}, 1},
        {"five seconds late", {"21:59:58", "22:00:03"}, 1},
        {"a longer gap", {"21:59:50", "22:00:10"}, 0},
        {"a first tick after it", {"22:00:01", "22:00:02"}, 0},
    };
    // Worked: 21:59:59 then 22:00:02 (a 3 s gap) and 21:59:58 then 22:00:03 (5 s) each run the
    // slot once; 21:59:50 then 22:00:10 (20 s) runs nothing, and a first tick at 22:00:01 has no
    // earlier tick to pass from. In the on-time case the 22:00:01 tick does not run it again.
    for (const auto& c : cases) {
        ManualClock clock;
        FakeMessageBoxes boxes;
        // Yes to the question, so only the planned command is counted.
        boxes.answers = {true};
        FakeCommandRunner commands;
        FailureNotices notices(clock, boxes);
        PowerCheck check(clock, boxes, commands, notices);
        check.SetSettings(Settings({Slot{true, "22:00:00"}, off, off}, {off, off, off}));
        for (const char* at : c.ticks) {
            clock.Set(QDateTime(QDate(2026, 12, 14), QTime::fromString(QLatin1String(at), QStringLiteral("HH:mm:ss"))));
            check.Tick();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(commands.commands.size(), c.commands) << c.what;
    }
}

}  // namespace
