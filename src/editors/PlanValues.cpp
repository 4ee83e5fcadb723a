#include "PlanValues.h"

#include "DateTimeText.h"
#include "FormatDuration.h"
#include "TextBetween.h"

namespace {
const QString kWeekdays[7] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                              QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
}

std::optional<QString> PlayDateText::Weekly(const std::array<bool, 7>& mondayFirst)
{
    QStringList days;
    for (int d = 0; d < 7; ++d) {
        if (mondayFirst[static_cast<std::size_t>(d)]) days << kWeekdays[d];
    }
    if (days.isEmpty()) return std::nullopt;
    return QStringLiteral("周") + days.join(QStringLiteral("、"));
}

std::array<bool, 7> PlayDateText::WeekdaysOf(const QString& playDate)
{
    std::array<bool, 7> ticked{};
    for (int d = 0; d < 7; ++d) ticked[static_cast<std::size_t>(d)] = playDate.contains(kWeekdays[d]);
    return ticked;
}

QString PlayDateText::Monthly(const QString& day) { return QStringLiteral("每月 ") + day + QStringLiteral(" 号"); }

QString PlayDateText::MonthDayOf(const QString& playDate)
{
    return TextBetween(playDate, QStringLiteral("每月"), QStringLiteral("号")).trimmed();
}

QString PlanDurationText(const QString& beginTime, const QString& endTime)
{
    const auto begin = DateTimeText::ParseTime(beginTime);
    const auto end = DateTimeText::ParseTime(endTime);
    if (begin && end && *end > *begin) return QStringLiteral("持续时长: ") + FormatDuration(begin->msecsTo(*end));
    return QStringLiteral("持续时长:【结束时间】必须大于【开始时间】！");
}

QString TakeDroppedMusic(const QStringList& paths, QString& musicUrl)
{
    for (const QString& path : paths) {
        if (!path.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive)) return QStringLiteral("提示: 只能选择mp3！");
        musicUrl = path;
    }
    return QString();
}
