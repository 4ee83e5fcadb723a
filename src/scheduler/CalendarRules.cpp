/*
 * Answers, per plan and date, whether the plan plays, using the enabled holiday and make-up
 * workday rows and the timetable calendar. Rebuild reads the two tables again only when a row or
 * timetable change has marked them stale. Cached then builds one Day per date and keeps it until
 * the next change. Decide runs a plan through holiday, timetable, rotation, limit and day rules in
 * that order, and stops at the first rule that silences it.
 */
#include "CalendarRules.h"

#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "PlanRecord.h"
#include "PlayDate.h"
#include "WeekRotation.h"
#include "Words.h"
#include "RowTableModel.h"

CalendarRules::CalendarRules(const RowTableModel& holidays, const RowTableModel& workdays)
    : holidays_(holidays), workdays_(workdays)
{
    Watch(holidays_);
    Watch(workdays_);
}

void CalendarRules::Watch(const RowTableModel& table)
{
    // A row change only marks the data stale; the tables are read again at the next date lookup,
    // so a burst of edits costs one rebuild.
    connect(&table, &RowTableModel::RowsChanged, this, [this] {
        dirty_ = true;
        emit Changed();
    });
}

void CalendarRules::SetSchemes(SchemeCalendar schemes)
{
    schemes_ = std::move(schemes);
    schemeNames_.clear();
    // Decide uses these names to tell a plan whose timetable no longer exists from one whose
    // timetable does not apply that day.
    for (const SchemeCalendar::Scheme& scheme : schemes_.schemes) schemeNames_.insert(scheme.name);
    dirty_ = true;
    emit Changed();
}

int CalendarRules::TermWeekOf(const QDate& date) const
{
    return Cached(date).week;
}

void CalendarRules::Rebuild() const
{
    periods_.clear();
    makeUps_.clear();
    badValues_.clear();
    days_.clear();
    for (int row = 0; row < holidays_.RowCount(); ++row) {
        if (holidays_.GetCell(HolidayColumn::Status, row) != Status::Enabled) continue;
        const QString name = holidays_.GetCell(HolidayColumn::HolidayName, row);
        const QString beginText = holidays_.GetCell(HolidayColumn::BeginDate, row);
        const QString endText = holidays_.GetCell(HolidayColumn::EndDate, row);
        const auto begin = DateTimeText::ParseDate(beginText);
        const auto end = DateTimeText::ParseDate(endText);
        if (!begin || !end) {
            badValues_ << QStringLiteral("节假日“%1”的%2“%3”不是有效的日期（应为 yyyy-MM-dd），该节假日已跳过。")
                              .arg(name, begin ? QStringLiteral("结束日期") : QStringLiteral("开始日期"),
                                   begin ? endText : beginText);
            continue;
        }
        periods_.push_back({*begin, *end, name});
    }
    for (int row = 0; row < workdays_.RowCount(); ++row) {
        if (workdays_.GetCell(WorkdayColumn::Status, row) != Status::Enabled) continue;
        const QString name = workdays_.GetCell(WorkdayColumn::WorkdayName, row);
        const QString dateText = workdays_.GetCell(WorkdayColumn::WorkDate, row);
        const QString followText = workdays_.GetCell(WorkdayColumn::FollowWeekday, row);
        const auto date = DateTimeText::ParseDate(dateText);
        const int follow = PlayDate::WeekdayOf(followText);
        // A follow weekday of 0 counts as unreadable, like a bad date, so the row is skipped and
        // reported.
        if (!date || follow == 0) {
            badValues_ << QStringLiteral("调休上班日“%1”的%2“%3”无法识别，该调休上班日已跳过。")
                              .arg(name, date ? QStringLiteral("上课星期") : QStringLiteral("日期"),
                                   date ? followText : dateText);
            continue;
        }
        const qint64 id = workdays_.GetCell(WorkdayColumn::ID, row).toLongLong();
        // The week to ring as comes from the timetable calendar by row ID, and is 0 when none was
        // chosen. If two enabled rows share a date, the later row stays, because insert replaces.
        makeUps_.insert(*date, {name, follow, schemes_.makeUpWeeks.value(id, 0)});
    }
    dirty_ = false;
}

CalendarRules::Day CalendarRules::DayOf(const QDate& date) const { return Cached(date); }

const CalendarRules::Day& CalendarRules::Cached(const QDate& date) const
{
    if (dirty_) Rebuild();
    if (const auto known = days_.constFind(date); known != days_.cend()) return *known;
    Day day;
    day.weekday = date.dayOfWeek();
    // Every day carries all the unreadable values of the tables and timetables, not only those
    // touching it, so any decision can report them.
    day.badValues = badValues_ + schemes_.badValues;
    day.scheme = schemes_.SchemeOf(date);
    day.rotationDate = date;
    for (const Period& period : periods_) {
        // The first enabled holiday in table order that covers the date names it, with both ends
        // counted.
        if (date >= period.begin && date <= period.end) {
            day.holiday = period.name;
            break;
        }
    }
    // A make-up day takes the chosen weekday. With a chosen week and a school anchor, its rotation
    // date moves by whole weeks: a day in week 5 chosen to ring as week 3 moves by 7 × (3 − 5) =
    // −14 days and keeps its weekday.
    if (const auto makeUp = makeUps_.constFind(date); makeUp != makeUps_.cend()) {
        day.makeUp = makeUp->name;
        day.weekday = makeUp->weekday;
        // Rings as that week of the term: the same weekday of the chosen week.
        if (makeUp->week != 0 && schemes_.anchor.isValid())
            day.rotationDate = date.addDays(7 * static_cast<qint64>(makeUp->week - WeekRotation::WeekOf(schemes_.anchor, date)));
    }
    if (schemes_.anchor.isValid()) day.week = WeekRotation::WeekOf(schemes_.anchor, day.rotationDate);
    day.otherScheme = day.scheme.scheme.isEmpty() ? QStringLiteral("当日没有适用的作息方案") : QStringLiteral("当日为") + day.scheme.scheme;
    return *days_.insert(date, day);
}

CalendarRules::Decision CalendarRules::Decide(const PlanRecord& plan, const QDate& date) const
{
    Decision decision;
    // One-off plans ignore holidays, timetables, rotation and limits, use the real weekday and
    // carry no unreadable values.
    if (plan.kind == PlanKind::Once) {
        decision.plays = plan.NamesDay(date, date.dayOfWeek());
        if (!decision.plays) decision.reason = QStringLiteral("不是播放日期");
        return decision;
    }
    const Day& day = Cached(date);
    decision.badValues = day.badValues;
    // A plan of a timetable that does not apply is left out of the week
    // view; one of the timetable a switch replaced that day shows, silent.
    const bool schemeExists = plan.scheme.isEmpty() || schemeNames_.contains(plan.scheme);
    const bool schemeApplies = plan.scheme.isEmpty() || day.scheme.scheme == plan.scheme;
    // If a switch timetable replaces base B on a day, plans of B show silent with otherScheme, and
    // plans of other existing timetables are hidden. A plan naming a missing timetable stays shown
    // so its reason can be seen.
    decision.shown = !schemeExists || schemeApplies || day.scheme.base == plan.scheme;
    // Holidays come first, so the holiday reason wins over any timetable or rotation reason.
    if (!day.holiday.isEmpty()) {
        decision.reason = QStringLiteral("节假日：") + day.holiday;
        return decision;
    }
    if (!schemeExists) {
        decision.reason = QStringLiteral("作息方案“%1”不存在").arg(plan.scheme);
        return decision;
    }
    if (!schemeApplies) {
        decision.reason = day.otherScheme;
        return decision;
    }
    if (plan.cycleWeeks > 1) {
        const QDate anchor = plan.anchor.isValid() ? plan.anchor : schemes_.anchor;
        if (!anchor.isValid()) {
            decision.reason = QStringLiteral("未设置轮换起始日期");
            return decision;
        }
        // A plan's own anchor counts weeks from the rotation date; otherwise the day's term week
        // is used, already shifted for make-up days.
        const int week = plan.anchor.isValid() ? WeekRotation::WeekOf(anchor, day.rotationDate) : day.week;
        if (WeekRotation::PlaceInCycle(week, plan.cycleWeeks) != plan.cycleWeek) {
            decision.reason = QStringLiteral("不在本周轮换");
            return decision;
        }
    }
    // An unreadable limit silences the plan outright, and its problems join the decision's
    // unreadable values.
    if (plan.badLimit) {
        decision.badValues << plan.problems;
        decision.reason = QStringLiteral("限制日期无法识别");
        return decision;
    }
    if (plan.limited && date >= plan.limitBegin && date <= plan.limitEnd) {
        decision.reason = QStringLiteral("限制日期内不播放");
        return decision;
    }
    decision.plays = plan.NamesDay(date, day.weekday);
    // On a make-up day a weekly plan gets the followed-weekday note as its reason, whether or not
    // it plays.
    if (plan.kind == PlanKind::Week && !day.makeUp.isEmpty())
        decision.reason = QStringLiteral("调休：按%1上课").arg(PlayDate::WeekdayWord(day.weekday));
    else if (!decision.plays)
        decision.reason = QStringLiteral("不是播放日期");
    return decision;
}
