/*
 * Turns the clock into plan firings: each Tick takes the current whole second and builds the
 * window of seconds from where the last check stopped to now plus the lead. It splits that window
 * into per-date spans and asks the plan book for each kind's plans due in each span. A due plan
 * that is enabled and allowed by the calendar rules goes to Fire, which reports it missed, reports
 * it muted, or appends it to the queue, then records its Firing so no later check fires it again.
 * ResumeFrom, called before the first Tick, sets where the window begins; Settle can add firings
 * ahead of time.
 */
#include "PlanTrigger.h"

#include "CalendarRules.h"
#include "Clock.h"
#include "DateTimeText.h"
#include "PlanBook.h"
#include "PlayingQueue.h"

#include <algorithm>

using DateTimeText::WholeSecond;

PlanTrigger::PlanTrigger(const Clock& clock, PlanBook& plans, PlayingQueue& queue, const CalendarRules& rules)
    : clock_(clock), plans_(plans), queue_(queue), rules_(rules)
{
}

namespace {

// The start of the second holding `ms`, also before the epoch.
qint64 FloorSecond(qint64 ms) { return ms - ((ms % 1000) + 1000) % 1000; }

}  // namespace

void PlanTrigger::ResumeFrom(const QDateTime& startedAt, const std::optional<QDateTime>& lastAlive)
{
    startedAt_ = WholeSecond(startedAt);
    QDateTime from = startedAt_;
    // A stored second ahead of the start (a clock set back since) says nothing.
    if (lastAlive && lastAlive->isValid() && *lastAlive < startedAt_) from = lastAlive->addSecs(1);
    // lastSecond_ is set here to the first second not yet checked; after Window it holds the last
    // second checked, which the next window covers again.
    lastSecond_ = from;
    lastSecondMs_ = from.toMSecsSinceEpoch();
    // This is a day before the start: the first Tick checks one-off plans from here up to just
    // before the resumed window.
    onceFrom_ = startedAt_.addMSecs(-kLookBackMs);
}

void PlanTrigger::Settle(const PlanRow& plan, const QDateTime& second)
{
    if (!second.isValid()) return;
    // Builds the same key Fire builds, so Fire returns at once for this plan on that date and
    // second.
    fired_.insert(Firing{PlanKindOf(plan.PlanType), plan.ID, plan.PlanName, second.date(), second.time().msecsSinceStartOfDay() / 1000});
}

QDateTime PlanTrigger::LocalSecond(qint64 secondMs)
{
    for (const auto& [ms, local] : seconds_)
        if (ms == secondMs && local.isValid()) return local;
    // On a miss, a right rotation moves the oldest entry to the front, where it is overwritten.
    // The isValid test keeps the zeroed initial entries from matching second 0.
    std::rotate(seconds_.rbegin(), seconds_.rbegin() + 1, seconds_.rend());
    seconds_[0] = {secondMs, QDateTime::fromMSecsSinceEpoch(secondMs)};
    return seconds_[0].second;
}

std::vector<PlanTrigger::Span> PlanTrigger::Window(qint64 nowMs)
{
    // From the previous check's last second (checked again: the tables may
    // have changed since) to the second the lead reaches. A clock set back
    // starts afresh at now.
    const qint64 nowSecond = FloorSecond(nowMs);
    // FloorSecond rounds down for negative ms too: -1500 gives -2000. Example: a lead of 2000 with
    // now at 10:00:00.400 gives to = 10:00:02.
    const qint64 to = FloorSecond(nowMs + leadMs_);
    qint64 from = nowSecond;
    // When the previous end lies past to (the clock was set back), from stays at now; a longer
    // stall is cut to kLookBackMs back.
    if (lastSecond_ && lastSecondMs_ <= to) from = std::max(lastSecondMs_, nowSecond - kLookBackMs);
    const QDateTime fromSecond = LocalSecond(from);
    lastSecond_ = LocalSecond(to);
    lastSecondMs_ = to;
    return Spans(fromSecond, *lastSecond_);
}

std::vector<PlanTrigger::Span> PlanTrigger::Spans(const QDateTime& from, const QDateTime& now)
{
    std::vector<Span> spans;
    const auto secondOf = [](const QTime& time) { return time.msecsSinceStartOfDay() / 1000; };
    // Example: 23:59:58 Monday to 00:00:01 Tuesday gives Monday [86398, 86399] and Tuesday [0, 1].
    for (QDate date = from.date(); date <= now.date(); date = date.addDays(1)) {
        Span span;
        span.date = date;
        span.from = date == from.date() ? secondOf(from.time()) : 0;
        span.to = date == now.date() ? secondOf(now.time()) : 24 * 3600 - 1;
        spans.push_back(span);
    }
    return spans;
}

int PlanTrigger::Tick()
{
    queuedThisTick_ = 0;

    const qint64 moment = clock_.NowMs();
    nowMs_ = FloorSecond(moment);
    nowSecond_ = LocalSecond(nowMs_);
    // This is true only on the first Tick after ResumeFrom, since onceFrom_ is reset right after.
    if (onceFrom_ && lastSecond_ && *onceFrom_ < *lastSecond_) {
        // The first check after a start: the one-off plans of the day before
        // the resumed window.
        for (const Span& span : Spans(*onceFrom_, lastSecond_->addSecs(-1))) CheckKind(PlanKind::Once, span);
    }
    onceFrom_.reset();
    for (const Span& span : Window(moment))
        for (PlanKind kind : PlanBook::kKinds) CheckKind(kind, span);
    // Plans of days long gone cannot fire again: forget them, once a day.
    const QDate keepFrom = nowSecond_.date().addDays(-2);
    // keptFrom_ starts invalid, so the first Tick prunes; later ticks prune only when the date
    // changes, keeping the day the look back can reach.
    if (keepFrom != keptFrom_) {
        for (auto it = fired_.begin(); it != fired_.end();) it = it->date < keepFrom ? fired_.erase(it) : std::next(it);
        keptFrom_ = keepFrom;
    }
    return queuedThisTick_;
}

void PlanTrigger::ReportBadValue(const QString& message)
{
    // Each distinct message is sent once for the object's lifetime.
    if (reported_.contains(message)) return;
    reported_.insert(message);
    emit BadValue(message);
}

void PlanTrigger::CheckKind(PlanKind kind, const Span& span)
{
    for (const PlanRecord& plan : plans_.Due(kind, span.from, span.to)) {
        if (!plan.enabled || !plan.CanRing()) continue;
        const CalendarRules::Decision decision = rules_.Decide(plan, span.date);
        for (const QString& bad : decision.badValues) ReportBadValue(bad);
        if (decision.plays) Fire(plan, span);
    }
}

void PlanTrigger::Fire(const PlanRecord& plan, const Span& span)
{
    const Firing firing{plan.kind, plan.row.ID, plan.row.PlanName, span.date, plan.BeginSecondOfDay()};
    // Repeats come from each window re-checking the previous last second, and from Settle.
    if (fired_.contains(firing)) return;
    const QDateTime second(span.date, plan.begin);
    // lateMs is negative for plans queued ahead by the lead. Example: a begin of 08:00:00 checked
    // at 08:00:12 gives 12000, which is over the limit, so the plan is missed.
    const qint64 lateMs = nowMs_ - second.toMSecsSinceEpoch();
    if (lateMs > kLateLimitMs) {
        fired_.insert(firing);
        if (missed_) missed_(plan.row, second, lateMs);
        return;
    }
    // This is tested after lateness, so a too-late bell on the muted date is reported missed, not
    // muted.
    if (plan.kind != PlanKind::Once && span.date == mutedDate_ && mutedDate_.isValid()) {
        fired_.insert(firing);
        if (muted_) muted_(plan.row, second);
        return;
    }
    if (!EnqueuePlan(plan, second)) return;  // the same plan still waits or plays: it fires when it is gone
    fired_.insert(firing);
    if (plan.kind == PlanKind::Once) onceQueued_.push_back(plan.row);
}

std::vector<PlanRow> PlanTrigger::TakeQueuedOncePlans()
{
    std::vector<PlanRow> queued = std::move(onceQueued_);
    // A moved-from vector is not guaranteed empty; clear makes later appends start afresh.
    onceQueued_.clear();
    return queued;
}

bool PlanTrigger::EnqueuePlan(const PlanRecord& plan, const QDateTime& second)
{
    // The match is by type and name only, so any queued entry of the plan refuses it, whatever
    // second that entry fired for.
    if (queue_.HasPlan(plan.row.PlanType, plan.row.PlanName)) return false;
    QueueEntry entry;
    entry.plan = plan;
    entry.firedFor = second;
    queue_.Append(std::move(entry));
    ++queuedThisTick_;
    return true;
}
