// The play-date word, read and written in one place.
#include "PlayDate.h"
#include "Words.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayDate, WeeklyAndMonthlyWordsGoBothWays)
{
    EXPECT_EQ(PlayDate::Weekly({true, false, true, false, true, false, false}), QStringLiteral("周一、三、五"));
    EXPECT_EQ(PlayDate::Weekly({false, false, false, false, false, false, true}), QStringLiteral("周日"));
    EXPECT_EQ(PlayDate::Weekly({}), std::nullopt);
    const std::array<bool, 7> weekend{false, false, false, false, false, true, true};
    EXPECT_EQ(PlayDate::WeekdaysOf(*PlayDate::Weekly(weekend)), weekend);
    EXPECT_EQ(PlayDate::Monthly(QStringLiteral("15")), QStringLiteral("每月 15 号"));
    EXPECT_EQ(PlayDate::MonthDayOf(QStringLiteral("每月 15 号")), QStringLiteral("15"));
    EXPECT_EQ(PlayDate::MonthDayOf(QStringLiteral("每月 15")), QString());
    for (int d = 1; d <= 7; ++d) EXPECT_EQ(PlayDate::WeekdayOf(PlayDate::WeekdayWord(d)), d);
    EXPECT_EQ(PlayDate::WeekdayWord(1), QStringLiteral("周一"));
    EXPECT_EQ(PlayDate::WeekdayOf(QStringLiteral("星期一")), 0);
    EXPECT_EQ(PlayDate::WeekdayWord(0), QString());
}

TEST(PlayDate, EachKindNamesItsDays)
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
        {QStringLiteral("别的"), "每天", monday, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayDate::Names(c.kind, QString::fromUtf8(c.playDate), c.date, c.weekday), c.names) << c.playDate;
}

}  // namespace
