/*
 * Checks that DateTimeText writes and reads only fixed, zero-padded forms. Dates are written as
 * year-month-day with dashes and times as hours:minutes:seconds. A moment is a date and a time
 * joined by one space, and the clock text puts the date, with its Chinese year, month and day
 * marks, on one line and the time on the next. Each parser accepts only its exact form and returns
 * an empty optional, or an invalid QDateTime for moments, on anything else.
 */
#include "DateTimeText.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTimeText, MakesAndReadsTheFixedForms)
{
    const QDateTime moment(QDate(2026, 3, 8), QTime(7, 5, 9));
    EXPECT_EQ(DateTimeText::DateText(moment.date()), QStringLiteral("2026-03-08"));
    EXPECT_EQ(DateTimeText::TimeText(moment.time()), QStringLiteral("07:05:09"));
    EXPECT_EQ(DateTimeText::MomentText(QDateTime(QDate(2026, 3, 8), QTime(23, 5, 9))),
              QStringLiteral("2026-03-08 23:05:09"));
    // The clock form breaks with a newline between date and time, so a label can show it on two
    // lines.
    EXPECT_EQ(DateTimeText::ClockText(moment), QStringLiteral("2026年03月08日\n07:05:09"));

    EXPECT_EQ(DateTimeText::ParseDate(QStringLiteral("2026-02-28")), QDate(2026, 2, 28));
    EXPECT_EQ(DateTimeText::ParseTime(QStringLiteral("23:59:59")), QTime(23, 59, 59));
    // Rejected dates cover an impossible day, another separator, empty or placeholder text, short
    // or overlong fields, a sign, full-width digits and a trailing space, so the check is strict
    // and not lenient parsing.
    for (const char* bad : {"2026-02-30", "2026/02/28", "", "不限制", "26-2-8", "2026-2-280", "+026-02-28", "２０２６-02-28",
                            "2026-02-28 "})
        EXPECT_FALSE(DateTimeText::ParseDate(QString::fromUtf8(bad)).has_value()) << bad;
    // Times must have all three two-digit fields; 24:00:00 and minute or second 60 are out of
    // range.
    for (const char* bad : {"24:00:00", "8:05", "08:05", "", "08:60:00", " 8:05:00", "08:05:0x", "08-05-00", "08:05:60"})
        EXPECT_FALSE(DateTimeText::ParseTime(QString::fromUtf8(bad)).has_value()) << bad;
    EXPECT_EQ(DateTimeText::ParseMoment(QStringLiteral("2026-12-31 23:59:59")), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
    // A moment needs the space separator and seconds; an invalid date or time inside it also
    // fails.
    for (const char* bad : {"2026-12-31T23:59:59", "2026-12-31 24:00:00", "2026-02-30 08:00:00", "2026-12-31 23:59", ""})
        EXPECT_FALSE(DateTimeText::ParseMoment(QString::fromUtf8(bad)).isValid()) << bad;
}

}  // namespace
