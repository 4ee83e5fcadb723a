// What root's `jiyinctl wake apply` takes from the user's wake.times: well
// formed moments only, the coming ones, a bounded number; and paths quoted
// for the units.
#include "PcWakeFile.h"
#include "WakeUnits.h"

#include <gtest/gtest.h>

namespace {

TEST(WakeUnits, OnlyWellFormedComingMomentsReachTheTimerAsATable)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(22, 0));
    struct Case {
        const char* what;
        QString file;
        QString dropIn;  // its OnCalendar lines after the reset; empty: no drop-in
    } cases[] = {
        {"two moments and a comment", QStringLiteral("# 注释\n2026-12-15 07:50:00\n2026-12-16 07:50:00\n"),
         QStringLiteral("OnCalendar=2026-12-15 07:50:00\nOnCalendar=2026-12-16 07:50:00\n")},
        {"a past moment left out", QStringLiteral("2026-12-14 07:50:00\n2026-12-15 07:50:00\n"), QStringLiteral("OnCalendar=2026-12-15 07:50:00\n")},
        {"nothing else of a line is taken",
         QStringLiteral("2026-12-15 07:50:00\nExecStart=/bin/sh\n[Service]\n2026-12-16 07:50:00; rm -rf /\n2026-13-01 07:00:00\n 2026-12-17 07:50:00 \n"),
         QStringLiteral("OnCalendar=2026-12-15 07:50:00\nOnCalendar=2026-12-17 07:50:00\n")},
        {"no moment: no drop-in", QStringLiteral("garbage\n"), QString()},
    };
    for (const Case& c : cases) {
        // Only whole-line moments after now are kept: the past date, month 13 and the line with
        // trailing text drop out, while surrounding spaces are trimmed.
        const QString dropIn = WakeUnits::DropInText(PcWakeFile::Parse(c.file), now);
        if (c.dropIn.isEmpty())
            EXPECT_TRUE(dropIn.isEmpty()) << c.what;
        else
            EXPECT_TRUE(dropIn.endsWith(QStringLiteral("[Timer]\nOnCalendar=\n") + c.dropIn)) << c.what << dropIn.toStdString();
    }
    QString many;
    // Each line uses day % 31 + 1, so day 30 gives 31, day 31 wraps to 01, and later dates repeat;
    // exactly kMostMoments timers must remain.
    for (int day = 1; day <= 40; ++day) many += QStringLiteral("2027-01-%1 07:50:00\n").arg(day % 31 + 1, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(WakeUnits::DropInText(PcWakeFile::Parse(many), now).count(QStringLiteral("OnCalendar=2027")), WakeUnits::kMostMoments);
}

TEST(WakeUnits, PathsAreOneQuotedWordWithSpecifiersEscaped)
{
    // Quoted wraps the path in double quotes, backslash-escapes inner quotes and doubles %;
    // ApplyPathText only doubles %.
    EXPECT_EQ(WakeUnits::Quoted(QStringLiteral("/home/张老师/my \"bells\"/100%")), QStringLiteral("\"/home/张老师/my \\\"bells\\\"/100%%\""));
    EXPECT_TRUE(WakeUnits::ApplyPathText(QStringLiteral("/d/50%/wake.times")).contains(QStringLiteral("PathModified=/d/50%%/wake.times\n")));
}

}  // namespace
