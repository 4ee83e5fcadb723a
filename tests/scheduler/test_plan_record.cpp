// A stored plan read into the record the bells fire from.
#include "PlanRecord.h"
#include "Words.h"

#include <gtest/gtest.h>

namespace {

// Builds an enabled plan with fixed 08:00 times and no date limit, then reads it with ReadPlan, so
// each case differs only in kind and play-date text.
PlanRecord Plan(const QString& kind, const char* playDate)
{
    PlanRow row;
    row.PlanType = kind;
    row.Status = Status::Enabled;
    row.PlanName = QStringLiteral("p");
    row.PlayDate = QString::fromUtf8(playDate);
    row.BeginTime = QStringLiteral("08:00:00");
    row.EndTime = QStringLiteral("08:00:10");
    row.LimitBeginDate = row.LimitEndDate = kNoLimit;
    return ReadPlan(row);
}

TEST(PlanRecord, EachKindNamesItsDays)
{
    const QDate monday(2026, 12, 14);
    struct Case {
        const QString& kind;
        const char* playDate;
        QDate date;
        int weekday;
        bool names;
    } cases[] = {
        {Kind::Once, "2026-12-14", monday, 1, true},
        {Kind::Once, "2026-12-15", monday, 1, false},
        {Kind::Day, "每天", monday, 1, true},
        {Kind::Week, "周一、三", monday, 1, true},
        {Kind::Week, "周二、三", monday, 1, false},
        {Kind::Week, "周二", QDate(2026, 12, 13), 2, true},  // a Sunday worked as a Tuesday
        {Kind::Month, "每月 14 号", monday, 1, true},
        {Kind::Month, "每月 4 号", monday, 1, false},
        {Kind::Month, "每月14号", monday, 1, true},
        {Kind::Month, "每月 31 号", QDate(2026, 11, 30), 1, false},
        {QStringLiteral("别的"), "每天", monday, 1, false},
    };
    // The weekday argument is passed apart from the date, and the Sunday case shows that the match
    // follows it rather than the date.
    for (const Case& c : cases) EXPECT_EQ(Plan(c.kind, c.playDate).NamesDay(c.date, c.weekday), c.names) << c.playDate;
}

TEST(PlanRecord, TheStoredTextsBecomeTimesDatesAndNumbers)
{
    PlanRow row;
    row.PlanType = Kind::Week;
    row.Status = Status::Enabled;
    row.PlayDate = QStringLiteral("周一、五");
    row.BeginTime = QStringLiteral("23:59:00");
    // The end is earlier than the begin, across midnight, and is kept as read: 00:01.
    row.EndTime = QStringLiteral("00:01:00");
    row.LimitBeginDate = QStringLiteral("2026-07-01");
    row.LimitEndDate = QStringLiteral("2026-08-31");
    row.Channel = Channel::Right;
    // Surrounding spaces in the fade text are trimmed, giving 5.
    row.FadeOutSeconds = QStringLiteral(" 5 ");
    const PlanRecord plan = ReadPlan(row);
    EXPECT_TRUE(plan.CanRing());
    EXPECT_EQ(plan.kind, PlanKind::Week);
    // The array starts at Monday, so 周一、五 sets index 0 and index 4.
    EXPECT_EQ(plan.weekdays, (std::array<bool, 7>{true, false, false, false, true, false, false}));
    EXPECT_EQ(plan.begin, QTime(23, 59));
    EXPECT_EQ(plan.BeginSecondOfDay(), 23 * 3600 + 59 * 60);
    EXPECT_EQ(plan.end, QTime(0, 1));
    EXPECT_TRUE(plan.limited);
    EXPECT_EQ(plan.limitBegin, QDate(2026, 7, 1));
    EXPECT_EQ(plan.limitEnd, QDate(2026, 8, 31));
    EXPECT_EQ(plan.channels, OutputChannels::Right);
    EXPECT_EQ(plan.fadeSeconds, 5);
    // An unreadable end time does not silence the plan: it ends with its music.
    row.EndTime = QStringLiteral("later");
    EXPECT_TRUE(ReadPlan(row).CanRing());
    EXPECT_FALSE(ReadPlan(row).end.isValid());
}

}  // namespace
