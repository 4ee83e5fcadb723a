#pragma once

#include "PlanRow.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class CalendarRules;
class Clock;
class TVirtualTreeAdapter;

// The tables the scheduler works from.
struct SchedulerTables {
    TVirtualTreeAdapter& once;
    TVirtualTreeAdapter& day;
    TVirtualTreeAdapter& week;
    TVirtualTreeAdapter& month;
    TVirtualTreeAdapter& holidays;
    TVirtualTreeAdapter& queue;
};

// Decides, three times a second, which plans fire and appends them to the
// playing queue: each plan whose begin second has come and that the
// calendar rules let play on that date.
//
// Each check covers every second since the previous one, so no begin second
// is skipped when the program stalls or the clock is stepped forward; a plan
// whose second passed at most kLateLimitMs ago still plays (late), an older
// one is reported as missed and not played. A plan fires at most once per
// date and begin time, so a clock stepped back replays nothing.
class PlanTrigger : public QObject {
    Q_OBJECT
public:
    PlanTrigger(const Clock& clock, SchedulerTables tables, const CalendarRules& rules, PlanRow& currentPlan);

    // One plan check: it looks up only the rows due, so it never needs to
    // let other events run part-way. Returns how many plans it queued.
    int Tick();
    // The one-off plans the last checks queued, for their "等待播放" status
    // to be written off the timing path (by the run recorder, in order with
    // their runs), so a slow or failing store never delays a bell.
    std::vector<PlanRow> TakeQueuedOncePlans();

    // Appends CurrentPlan to the queue as waiting, for its begin second
    // `second`, unless a row of the same kind and name is there.
    bool EnqueuePlan(const QDateTime& second);

    // Plans are queued this long before their begin second, so that their
    // sound can be made ready (pre-roll); 0 queues them on the second.
    void SetLeadMs(qint64 leadMs) { leadMs_ = leadMs; }

    // Where the first check begins: the second after `lastAlive` (the last
    // second a previous run had checked), else `startedAt` (when this
    // process started), so a bell whose second passed while the program was
    // off or starting is played late or reported missed, never skipped.
    // One-off plans still enabled are looked for a day back whatever
    // `lastAlive` says: one that fired then was stored, so one enabled never
    // sounded and was never logged.
    void ResumeFrom(const QDateTime& startedAt, const std::optional<QDateTime>& lastAlive);
    // A second before the process started: the program was not running.
    bool WasOffAt(const QDateTime& second) const { return startedAt_.isValid() && second < startedAt_; }
    // The last second a check has covered (plans queued ahead included).
    std::optional<QDateTime> CheckedUpTo() const { return lastSecond_; }

    static constexpr qint64 kLateLimitMs = 10000;
    // How far back a check looks after a long stall or a step forward.
    static constexpr qint64 kLookBackMs = 24 * 3600 * 1000;

    // A plan whose begin second was skipped by more than kLateLimitMs.
    using MissedHandler = std::function<void(const PlanRow& plan, const QDateTime& second, qint64 lateMs)>;
    void OnMissed(MissedHandler missed) { missed_ = std::move(missed); }

signals:
    // A stored date that cannot be read; sent once per bad value. The row
    // concerned is skipped.
    void BadValue(const QString& message);

private:
    // The seconds one date contributes to a check: begin times in [from, to].
    struct Span {
        QDate date;
        QString dateText;
        QString from;
        QString to;
    };
    // A table's rows by begin time, so that a check looks up only the
    // seconds due instead of walking every plan. Rebuilt on the next check
    // after the table changed.
    struct TimeIndex {
        std::vector<std::pair<QString, int>> entries;  // begin time, row
        bool dirty = true;
    };
    void Watch(TVirtualTreeAdapter& table, TimeIndex& index);
    // The rows whose begin time falls in the span, in row order.
    std::vector<int> RowsDue(TVirtualTreeAdapter& table, TimeIndex& index, const Span& span);
    // The spans from the previous check to `moment` plus the lead.
    std::vector<Span> Window(const QDateTime& moment);
    // The spans of the seconds [from, to].
    static std::vector<Span> Spans(const QDateTime& from, const QDateTime& to);
    void CheckTable(TVirtualTreeAdapter& table, TimeIndex& index, const Span& span);
    // CurrentPlan is due at its begin time on the span's date: queues it, or
    // reports it missed; each plan once per date and begin time.
    void Fire(const Span& span);
    void LoadPlanRow(const TVirtualTreeAdapter& table, int row);
    void ReportBadValue(const QString& message);

    const Clock& clock_;
    SchedulerTables tables_;
    const CalendarRules& rules_;
    PlanRow& currentPlan_;
    MissedHandler missed_;
    int queuedThisTick_ = 0;
    qint64 leadMs_ = 0;
    QDateTime now_;                      // this check's second
    std::optional<QDateTime> lastSecond_;  // the previous check's second
    QDateTime startedAt_;
    std::optional<QDateTime> onceFrom_;  // the first check's start for one-off plans
    QHash<QString, QDate> fired_;        // kind, ID, name, date, begin -> date
    std::vector<PlanRow> onceQueued_;    // once plans queued, not yet handed on
    QSet<QString> reported_;
    TimeIndex onceIndex_, dayIndex_, weekIndex_, monthIndex_;
};
