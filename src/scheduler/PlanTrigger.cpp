#include "PlanTrigger.h"

#include "CalendarRules.h"
#include "Clock.h"
#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "PlanRow.h"
#include "Words.h"
#include "uVirtualTreeHelper.h"

#include <algorithm>

using DateTimeText::WholeSecond;

PlanTrigger::PlanTrigger(const Clock& clock, SchedulerTables tables, const CalendarRules& rules, PlanRow& currentPlan)
    : clock_(clock), tables_(tables), rules_(rules), currentPlan_(currentPlan)
{
    Watch(tables_.once, onceIndex_);
    Watch(tables_.day, dayIndex_);
    Watch(tables_.week, weekIndex_);
    Watch(tables_.month, monthIndex_);
}

void PlanTrigger::Watch(TVirtualTreeAdapter& table, TimeIndex& index)
{
    connect(&table, &TVirtualTreeAdapter::RowsChanged, this, [&index] { index.dirty = true; });
}

std::vector<int> PlanTrigger::RowsDue(TVirtualTreeAdapter& table, TimeIndex& index, const Span& span)
{
    if (index.dirty) {
        index.entries.clear();
        index.entries.reserve(static_cast<std::size_t>(table.RowCount()));
        for (int row = 0; row < table.RowCount(); ++row)
            index.entries.emplace_back(table.GetCell(PlanColumn::BeginTime, row), row);
        std::sort(index.entries.begin(), index.entries.end());
        index.dirty = false;
    }
    std::vector<int> rows;
    const auto byTime = [](const std::pair<QString, int>& entry, const QString& time) { return entry.first < time; };
    for (auto it = std::lower_bound(index.entries.begin(), index.entries.end(), span.from, byTime);
         it != index.entries.end() && it->first <= span.to; ++it)
        rows.push_back(it->second);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PlanTrigger::ResumeFrom(const QDateTime& startedAt, const std::optional<QDateTime>& lastAlive)
{
    startedAt_ = WholeSecond(startedAt);
    QDateTime from = startedAt_;
    // A stored second ahead of the start (a clock set back since) says nothing.
    if (lastAlive && lastAlive->isValid() && *lastAlive < startedAt_) from = lastAlive->addSecs(1);
    lastSecond_ = from;
    onceFrom_ = startedAt_.addMSecs(-kLookBackMs);
}

std::vector<PlanTrigger::Span> PlanTrigger::Window(const QDateTime& moment)
{
    const QDateTime nowSecond = WholeSecond(moment);
    // From the previous check's last second (checked again: the tables may
    // have changed since) to the second the lead reaches. A clock set back
    // starts afresh at now.
    const QDateTime now = WholeSecond(moment.addMSecs(leadMs_));
    QDateTime from = nowSecond;
    if (lastSecond_ && *lastSecond_ <= now) from = std::max(*lastSecond_, nowSecond.addMSecs(-kLookBackMs));
    lastSecond_ = now;
    return Spans(from, now);
}

std::vector<PlanTrigger::Span> PlanTrigger::Spans(const QDateTime& from, const QDateTime& now)
{
    std::vector<Span> spans;
    for (QDate date = from.date(); date <= now.date(); date = date.addDays(1)) {
        Span span;
        span.date = date;
        span.dateText = DateTimeText::DateText(date);
        span.from = date == from.date() ? DateTimeText::TimeText(from.time()) : QStringLiteral("00:00:00");
        span.to = date == now.date() ? DateTimeText::TimeText(now.time()) : QStringLiteral("23:59:59");
        spans.push_back(span);
    }
    return spans;
}

int PlanTrigger::Tick()
{
    queuedThisTick_ = 0;

    const QDateTime moment = clock_.Now();
    now_ = WholeSecond(moment);
    if (onceFrom_ && lastSecond_ && *onceFrom_ < *lastSecond_) {
        // The first check after a start: the one-off plans of the day before
        // the resumed window.
        for (const Span& span : Spans(*onceFrom_, lastSecond_->addSecs(-1))) CheckTable(tables_.once, onceIndex_, span);
    }
    onceFrom_.reset();
    for (const Span& span : Window(moment)) {
        CheckTable(tables_.once, onceIndex_, span);
        CheckTable(tables_.day, dayIndex_, span);
        CheckTable(tables_.week, weekIndex_, span);
        CheckTable(tables_.month, monthIndex_, span);
    }
    // Plans of days long gone cannot fire again: forget them.
    const QDate keepFrom = now_.date().addDays(-2);
    for (auto it = fired_.begin(); it != fired_.end();) it = it.value() < keepFrom ? fired_.erase(it) : std::next(it);
    return queuedThisTick_;
}

void PlanTrigger::LoadPlanRow(const TVirtualTreeAdapter& table, int row) { currentPlan_ = PlanRowAt(table, row); }

void PlanTrigger::ReportBadValue(const QString& message)
{
    if (reported_.contains(message)) return;
    reported_.insert(message);
    emit BadValue(message);
}

void PlanTrigger::CheckTable(TVirtualTreeAdapter& table, TimeIndex& index, const Span& span)
{
    for (int row : RowsDue(table, index, span)) {
        LoadPlanRow(table, row);
        if (currentPlan_.Status != Status::Enabled) continue;
        const CalendarRules::Decision decision = rules_.Decide(currentPlan_, span.date);
        for (const QString& bad : decision.badValues) ReportBadValue(bad);
        if (decision.plays) Fire(span);
    }
}

void PlanTrigger::Fire(const Span& span)
{
    const PlanRow plan = currentPlan_;
    const QString key = plan.PlanType + QChar(0x1F) + plan.ID + QChar(0x1F) + plan.PlanName + QChar(0x1F) +
                        span.dateText + QChar(0x1F) + plan.BeginTime;
    if (fired_.contains(key)) return;
    const auto begin = DateTimeText::ParseTime(plan.BeginTime);
    if (!begin) return;
    const QDateTime second(span.date, *begin);
    const qint64 lateMs = second.msecsTo(now_);
    if (lateMs > kLateLimitMs) {
        fired_.insert(key, span.date);
        if (missed_) missed_(plan, second, lateMs);
        return;
    }
    if (!EnqueuePlan(second)) return;  // the same plan still waits or plays: it fires when it is gone
    fired_.insert(key, span.date);
    if (plan.PlanType == Kind::Once) onceQueued_.push_back(plan);
}

std::vector<PlanRow> PlanTrigger::TakeQueuedOncePlans()
{
    std::vector<PlanRow> queued = std::move(onceQueued_);
    onceQueued_.clear();
    return queued;
}

bool PlanTrigger::EnqueuePlan(const QDateTime& second)
{
    TVirtualTreeAdapter& queue = tables_.queue;
    for (int row = 0; row < queue.RowCount(); ++row) {
        if (queue.GetCell(PlanColumn::PlanType, row) == currentPlan_.PlanType &&
            queue.GetCell(PlanColumn::PlanName, row) == currentPlan_.PlanName)
            return false;
    }
    const PlanRow& p = currentPlan_;
    queue.BeginUpdate();
    queue.AddRows(1);
    const int row = queue.RowCount() - 1;
    const QString cells[] = {QString::number(queue.RowCount()),
                             p.ID,
                             p.PlanType,
                             Status::Waiting,
                             p.PlanName,
                             p.PlayDate,
                             p.BeginTime,
                             p.EndTime,
                             p.MusicUrl,
                             OutputText(p.Output, p.Channel),
                             p.LimitBeginDate,
                             p.LimitEndDate,
                             p.Output,
                             p.Channel,
                             p.FadeOutSeconds,
                             p.Chime,
                             DateTimeText::MomentText(second)};
    int column = 0;
    for (const QString& cell : cells) queue.SetCell(column++, row, cell);
    queue.EndUpdate();
    ++queuedThisTick_;
    return true;
}
