/*
 * Builds and reads play-date words from one table of weekday characters, index 0 being Monday. The
 * weekly form is 周 followed by the ticked characters joined by 、, so WeekdaysOf only checks which
 * characters appear anywhere in the text.
 */
#include "PlayDate.h"

#include "TextBetween.h"

#include <QStringList>

namespace {

const QString kWeekdayChars[7] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                                  QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
const QString kWeek = QStringLiteral("周");

}  // namespace

namespace PlayDate {

QString WeekdayWord(int weekday)
{
    return weekday >= 1 && weekday <= 7 ? kWeek + kWeekdayChars[weekday - 1] : QString();
}

int WeekdayOf(const QString& word)
{
    for (int d = 1; d <= 7; ++d) {
        // Whole words only: "周一、三" gives 0.
        if (word == WeekdayWord(d)) return d;
    }
    return 0;
}

std::optional<QString> Weekly(const std::array<bool, 7>& mondayFirst)
{
    QStringList days;
    for (int d = 0; d < 7; ++d) {
        if (mondayFirst[static_cast<std::size_t>(d)]) days << kWeekdayChars[d];
    }
    if (days.isEmpty()) return std::nullopt;
    return kWeek + days.join(QStringLiteral("、"));
}

std::array<bool, 7> WeekdaysOf(const QString& playDate)
{
    std::array<bool, 7> ticked{};
    // "周一、三、五" ticks Monday, Wednesday and Friday; "每天" ticks none.
    for (int d = 0; d < 7; ++d) ticked[static_cast<std::size_t>(d)] = playDate.contains(kWeekdayChars[d]);
    return ticked;
}

QString Monthly(const QString& day) { return QStringLiteral("每月 ") + day + QStringLiteral(" 号"); }

QString MonthDayOf(const QString& playDate)
{
    // trimmed drops the spaces that Monthly puts around the day.
    return TextBetween(playDate, QStringLiteral("每月"), QStringLiteral("号")).trimmed();
}

}  // namespace PlayDate
