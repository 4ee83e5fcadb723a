/*
 * Turns a stored plan row into a PlanRecord once, at load. ReadPlan sets the kind, reads that
 * kind's day rule, the times, the limit range, output, fade, speech and rotation, and adds one
 * message to problems for each value it cannot read, so CanRing and the messages come from one
 * pass. NamesDay then tests a date against the day rule read here.
 */
#include "PlanRecord.h"
#include "PlanRule.h"

#include "DateTimeText.h"
#include "PlayDate.h"
#include "WeekRotation.h"
#include "Words.h"

#include <algorithm>

namespace {

// Builds a problem message from the plan name, which value it is, its stored text and what was
// expected.
QString Skipped(const QString& name, const QString& what, const QString& text, const QString& expected)
{
    return QStringLiteral("计划“%1”的%2“%3”%4，该计划已跳过。").arg(name, what, text, expected);
}

const QString kNotADate = QStringLiteral("不是有效的日期（应为 yyyy-MM-dd）");

}  // namespace

// Only exact matches of the Kind words give a kind; any other word, blank included, is Unknown.
PlanKind PlanKindOf(const QString& word)
{
    if (word == Kind::Once) return PlanKind::Once;
    if (word == Kind::Day) return PlanKind::Day;
    if (word == Kind::Week) return PlanKind::Week;
    if (word == Kind::Month) return PlanKind::Month;
    return PlanKind::Unknown;
}

bool PlanRecord::NamesDay(const QDate& day, int weekday) const
{
    switch (kind) {
    case PlanKind::Once:
        return date.isValid() && date == day;
    case PlanKind::Day:
        return true;
    case PlanKind::Week:
        // weekday is 1 for Monday, so Wednesday (3) reads weekdays[2]; a weekday outside 1 to 7
        // names nothing.
        return weekday >= 1 && weekday <= 7 && weekdays[static_cast<std::size_t>(weekday - 1)];
    case PlanKind::Month:
        // A plan on day 31 names no day of a 30-day month.
        return monthDay == day.day();
    case PlanKind::Unknown:
        break;
    }
    return false;
}

PlanRecord ReadPlan(const PlanRow& row)
{
    PlanRecord plan;
    plan.row = row;
    plan.kind = PlanKindOf(row.PlanType);
    // Only the exact enabled word enables the plan; a disabled plan is still read in full and its
    // problems are kept.
    plan.enabled = row.Status == Status::Enabled;
    const QString& name = row.PlanName;
    const QString dateWord = QStringLiteral("播放日期");
    switch (plan.kind) {
    case PlanKind::Once:
        if (const auto date = DateTimeText::ParseDate(row.PlayDate)) plan.date = *date;
        else plan.problems << Skipped(name, dateWord, row.PlayDate, kNotADate);
        break;
    case PlanKind::Day:
        break;
    case PlanKind::Week:
        plan.weekdays = PlayDate::WeekdaysOf(row.PlayDate);
        if (std::none_of(plan.weekdays.begin(), plan.weekdays.end(), [](bool day) { return day; }))
            plan.problems << Skipped(name, dateWord, row.PlayDate, QStringLiteral("没有选中任何星期"));
        break;
    case PlanKind::Month: {
        bool number = false;
        const int day = PlayDate::MonthDayOf(row.PlayDate).toInt(&number);
        // A day outside 1 to 31 leaves monthDay at 0 and records a problem.
        if (number && day >= 1 && day <= 31) plan.monthDay = day;
        else plan.problems << Skipped(name, dateWord, row.PlayDate, QStringLiteral("无法识别（应为“每月 N 号”）"));
        break;
    }
    case PlanKind::Unknown:
        plan.problems << Skipped(name, QStringLiteral("类型"), row.PlanType, QStringLiteral("无法识别"));
        break;
    }
    if (const auto begin = DateTimeText::ParseTime(row.BeginTime)) plan.begin = *begin;
    else plan.problems << Skipped(name, QStringLiteral("开始时间"), row.BeginTime, QStringLiteral("不是有效的时间（应为 HH:mm:ss）"));
    // An unreadable end time is no problem: end stays invalid and the plan runs with its music.
    if (const auto end = DateTimeText::ParseTime(row.EndTime)) plan.end = *end;
    // A one-off plan plays on its date, whatever its limit range says.
    if (plan.kind != PlanKind::Once && row.LimitBeginDate != kNoLimit) {
        plan.limited = true;
        const auto begin = DateTimeText::ParseDate(row.LimitBeginDate);
        const auto end = DateTimeText::ParseDate(row.LimitEndDate);
        if (begin && end) {
            plan.limitBegin = *begin;
            plan.limitEnd = *end;
        } else {
            plan.badLimit = true;
            // The begin date is tested first, so when both dates are unreadable only the begin
            // date is named.
            plan.problems << Skipped(name, begin ? QStringLiteral("结束限制日期") : QStringLiteral("开始限制日期"),
                                     begin ? row.LimitEndDate : row.LimitBeginDate, kNotADate);
        }
    }
    plan.channels = ChannelsOf(row.Channel);
    // Text that is not a number reads as 0, and the clamp keeps the value from 0 to one day: -5
    // gives 0 and 90000 gives 86400.
    plan.fadeSeconds = static_cast<int>(std::clamp<qint64>(row.FadeOutSeconds.trimmed().toLongLong(), 0, 24 * 3600));
    // A row in tb_PlanSpeech makes the plan spoken, whatever its music says.
    // A text that cannot be spoken fails at its second, with why, in the log.
    if (!row.SpeechRepeat.isEmpty()) {
        plan.spoken = true;
        plan.speech = row.SpeechText;
        // Any non-empty repeat text marks the plan spoken; 0 or unreadable text gives 1, and 150
        // gives 99.
        plan.repeat = static_cast<int>(std::clamp<qint64>(row.SpeechRepeat.trimmed().toLongLong(), 1, PlanRule::kMaxSpeechRepeat));
    }
    plan.scheme = row.Scheme.trimmed();
    if (!WeekRotation::Parse(row.Rotation, &plan.cycleWeeks, &plan.cycleWeek))
        plan.problems << Skipped(name, QStringLiteral("轮换"), row.Rotation, QStringLiteral("无法识别（应为“单周”“双周”或“4周第2周”）"));
    // A blank anchor leaves anchor invalid and is no problem.
    if (!row.RotationAnchor.trimmed().isEmpty()) {
        if (const auto anchor = DateTimeText::ParseDate(row.RotationAnchor.trimmed())) plan.anchor = *anchor;
        else plan.problems << Skipped(name, QStringLiteral("轮换起始日期"), row.RotationAnchor, kNotADate);
    }
    return plan;
}
