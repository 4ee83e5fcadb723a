/*
 * Builds the day-by-day list of plan entries for the week view and, from the same per-plan
 * decisions, a kept list of today's and tomorrow's playing bells for finding the next one.
 * AppendEntries asks the calendar rules about each enabled plan on each day. BuildWeekSchedule
 * collects all four plan kinds and applies today's mute. NextBellFinder rebuilds only the kinds
 * marked dirty by change signals or a new date, and merges their shares into one time-ordered
 * list. Lookups binary-search that list and skip bells of the muted date.
 */
#include "WeekSchedule.h"

#include "CalendarRules.h"
#include "DateTimeText.h"
#include "PlanBook.h"
#include "Words.h"

#include <algorithm>
#include <iterator>

namespace {

// Times are compared as text, which matches clock order only while they all share one fixed-width
// format.
bool Sooner(const ScheduleEntry& a, const ScheduleEntry& b) { return a.date != b.date ? a.date < b.date : a.time < b.time; }

// The entries of one kind's enabled plans, in row order, each day in turn.
void AppendEntries(const CalendarRules& rules, const std::vector<PlanRecord>& plans, const QDate& from, int days,
                   std::vector<ScheduleEntry>& entries)
{
    for (const PlanRecord& plan : plans) {
        if (!plan.enabled) continue;
        for (int d = 0; d < days; ++d) {
            const QDate date = from.addDays(d);
            const CalendarRules::Decision decision = rules.Decide(plan, date);
            // A plan shows on the days it plays, and, greyed, on the days its
            // own rule names but the calendar silences.
            if (!decision.plays && (!decision.shown || !plan.NamesDay(date, date.dayOfWeek()))) continue;
            entries.push_back({date, plan.row.BeginTime, plan.row.PlanType, plan.row.PlanName, plan.row.MusicUrl,
                               decision.plays, decision.reason, plan.row.Output, plan.row.ID, plan.spoken,
                               plan.scheme, plan.row.Rotation});
        }
    }
}

}  // namespace

std::vector<ScheduleEntry> BuildWeekSchedule(const CalendarRules& rules, PlanBook& plans, const QDate& from,
                                             int days, const QDateTime& mutedFrom)
{
    std::vector<ScheduleEntry> entries;
    for (PlanKind kind : PlanBook::kKinds) AppendEntries(rules, plans.Records(kind), from, days, entries);
    if (mutedFrom.isValid()) {
        const QString fromTime = DateTimeText::TimeText(mutedFrom.time());
        for (ScheduleEntry& e : entries) {
            // Only entries on the muted date at or after its time of day are silenced; one-off
            // plans still play, and entries already silent keep their own reason. E.g. muted from
            // 10:00:00, a daily 09:55:00 entry still plays and a 10:00:00 one does not.
            if (e.date != mutedFrom.date() || e.kind == Kind::Once || !e.plays || e.time < fromTime) continue;
            e.plays = false;
            e.reason = kMutedReason;
        }
    }
    // The sort is stable, so entries of one moment stay in kind order and then in row order.
    std::stable_sort(entries.begin(), entries.end(), Sooner);
    return entries;
}

NextBellFinder::NextBellFinder(const CalendarRules& rules, PlanBook& plans) : rules_(rules), plans_(plans)
{
    // A rules change can alter every table's share; a plan change alters only its own kind's.
    connect(&rules_, &CalendarRules::Changed, this, [this] { dirty_.fill(true); });
    connect(&plans_, &PlanBook::Changed, this, [this](PlanKind kind) { dirty_[PlanBook::IndexOf(kind)] = true; });
}

void NextBellFinder::Build(const QDateTime& now)
{
    // A new date shifts the two-day window, so every share is stale.
    if (built_ != now.date()) dirty_.fill(true);
    if (std::find(dirty_.begin(), dirty_.end(), true) == dirty_.end()) return;
    // The holidays and make-up days change rarely; they are read afresh
    // through the rules each time a share is built.
    for (std::size_t i = 0; i < 4; ++i) {
        if (!dirty_[i]) continue;
        std::vector<ScheduleEntry> entries;
        AppendEntries(rules_, plans_.Records(PlanBook::kKinds[i]), now.date(), 2, entries);
        std::stable_sort(entries.begin(), entries.end(), Sooner);
        std::vector<Bell>& share = shares_[i];
        share.clear();
        for (const ScheduleEntry& e : entries) {
            const auto time = DateTimeText::ParseTime(e.time);
            // Only playing entries whose time text parses become bells; greyed entries and
            // unreadable times are dropped.
            if (e.plays && time) share.push_back({QDateTime(e.date, *time), e.name, e.music, e.output, e.planId, e.kind, e.spoken});
        }
        dirty_[i] = false;
    }
    // The shares in time order; at one moment in table order (one-off,
    // daily, weekly, monthly), as one list built at once would have them.
    bells_.clear();
    for (const std::vector<Bell>& share : shares_) {
        // Each share is already sorted, so appending it and merging in place keeps bells_ sorted.
        // Because the merge is stable, bells at the same moment keep the earlier shares first.
        const auto middle = bells_.insert(bells_.end(), share.begin(), share.end());
        std::inplace_merge(bells_.begin(), middle, bells_.end(),
                           [](const Bell& a, const Bell& b) { return a.at < b.at; });
    }
    built_ = now.date();
}

std::vector<NextBellFinder::Bell> NextBellFinder::Between(const QDateTime& now, const QDateTime& after,
                                                          const QDateTime& upTo)
{
    Build(now);
    const auto byTime = [](const QDateTime& moment, const Bell& bell) { return moment < bell.at; };
    // The first search finds the first bell strictly after `after`, and the second finds the first
    // one past upTo, giving (after, upTo].
    const auto first = std::upper_bound(bells_.begin(), bells_.end(), after, byTime);
    const auto last = std::upper_bound(first, bells_.end(), upTo, byTime);
    std::vector<Bell> bells;
    std::copy_if(first, last, std::back_inserter(bells), [this](const Bell& bell) { return !Silenced(bell); });
    return bells;
}

bool NextBellFinder::Silenced(const Bell& bell) const
{
    // One-off plans still ring on a muted date.
    return mutedDate_.isValid() && bell.at.date() == mutedDate_ && bell.kind != Kind::Once;
}

std::optional<NextBellFinder::Bell> NextBellFinder::After(const QDateTime& now)
{
    Build(now);
    auto next = std::upper_bound(bells_.begin(), bells_.end(), now,
                                 [](const QDateTime& moment, const Bell& bell) { return moment < bell.at; });
    while (next != bells_.end() && Silenced(*next)) ++next;
    if (next == bells_.end()) return std::nullopt;
    return *next;
}

QString NextBellFinder::Line(const QDateTime& now)
{
    const auto bell = After(now);
    if (!bell) return QStringLiteral("下一个计划：无");
    // E.g. 3725 seconds left reads 01:02:05. Hours do not wrap, so a bell more than a day away
    // reads above 24.
    const qint64 seconds = now.secsTo(bell->at);
    const QString left = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const qint64 days = now.date().daysTo(bell->at.date());
    const QString day = days == 0   ? QStringLiteral("今天")
                        : days == 1 ? QStringLiteral("明天")
                                    : DateTimeText::DateText(bell->at.date());
    QString line = QStringLiteral("下一个计划：%1 %2 %3（还有 %4）").arg(day, DateTimeText::TimeText(bell->at.time()), bell->name, left);
    // A school with timetables reads which one that day rings.
    if (!rules_.Schemes().schemes.empty()) {
        const QString scheme = rules_.DayOf(bell->at.date()).scheme.scheme;
        if (!scheme.isEmpty()) line += QStringLiteral("，按") + scheme;
    }
    return line;
}
