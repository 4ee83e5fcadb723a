// The play-date word, read and written in one place.
#include "PlayDate.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayDate, WeeklyAndMonthlyWordsGoBothWays)
{
    // The array is Monday first, from 周一 at index 0 to 周日 at index 6; several days share one 周,
    // joined by 、.
    EXPECT_EQ(PlayDate::Weekly({true, false, true, false, true, false, false}), QStringLiteral("周一、三、五"));
    EXPECT_EQ(PlayDate::Weekly({false, false, false, false, false, false, true}), QStringLiteral("周日"));
    // No day chosen gives no word at all.
    EXPECT_EQ(PlayDate::Weekly({}), std::nullopt);
    const std::array<bool, 7> weekend{false, false, false, false, false, true, true};
    EXPECT_EQ(PlayDate::WeekdaysOf(*PlayDate::Weekly(weekend)), weekend);
    EXPECT_EQ(PlayDate::Monthly(QStringLiteral("15")), QStringLiteral("每月 15 号"));
    EXPECT_EQ(PlayDate::MonthDayOf(QStringLiteral("每月 15 号")), QStringLiteral("15"));
    // Without the closing 号 the word is not read, and an empty string comes back.
    EXPECT_EQ(PlayDate::MonthDayOf(QStringLiteral("每月 15")), QString());
    for (int d = 1; d <= 7; ++d) EXPECT_EQ(PlayDate::WeekdayOf(PlayDate::WeekdayWord(d)), d);
    EXPECT_EQ(PlayDate::WeekdayWord(1), QStringLiteral("周一"));
    // Words outside 周一 to 周日 read as 0, and 0 gives an empty word.
    EXPECT_EQ(PlayDate::WeekdayOf(QStringLiteral("星期一")), 0);
    EXPECT_EQ(PlayDate::WeekdayWord(0), QString());
}

}  // namespace
