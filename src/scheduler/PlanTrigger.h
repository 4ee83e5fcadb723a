#pragma once

#include "PlanRecord.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class CalendarRules;
class Clock;
class PlanBook;
class PlayingQueue;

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
    PlanTrigger(const Clock& clock, PlanBook& plans, PlayingQueue& queue, const CalendarRules& rules);

    // One plan check: it looks up only the rows due, so it never needs to
    // let other events run part-way. Returns how many plans it queued.
    int Tick();
    // The one-off plans the last checks queued, for their "等待播放" status
    // to be written off the timing path (by the run recorder, in order with
    // their runs), so a slow or failing store never delays a bell.
    std::vector<PlanRow> TakeQueuedOncePlans();

    // Appends the plan to the queue as waiting, for its begin second
    // `second`, unless an entry of the same kind and name is there.
    bool EnqueuePlan(const PlanRecord& plan, const QDateTime& second);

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
    // An occurrence whose run is accounted for already (one the last exit
    // kept for this start): it neither fires nor counts as missed again.
    void Settle(const PlanRow& plan, const QDateTime& second);
    // A second before the process started: the program was not running.
    bool WasOffAt(const QDateTime& second) const { return startedAt_.isValid() && second < startedAt_; }
    // The last second a check has covered (plans queued ahead included).
    std::optional<QDateTime> CheckedUpTo() const { return lastSecond_; }
    // The whole second the last check ran in.
    QDateTime CheckedAt() const { return nowSecond_; }

    static constexpr qint64 kLateLimitMs = 10000;
    // How far back a check looks after a long stall or a step forward.
    static constexpr qint64 kLookBackMs = 24 * 3600 * 1000;

    // A plan whose begin second was skipped by more than kLateLimitMs.
    using MissedHandler = std::function<void(const PlanRow& plan, const QDateTime& second, qint64 lateMs)>;
    void OnMissed(MissedHandler missed) { missed_ = std::move(missed); }
    // The daily, weekly and monthly bells of `date` are silenced: each is
    // told to `muted` at its second instead of being queued (one-off plans
    // still ring). An invalid date silences nothing.
    using MutedHandler = std::function<void(const PlanRow& plan, const QDateTime& second)>;
    void SetMutedDate(const QDate& date) { mutedDate_ = date; }
    QDate MutedDate() const { return mutedDate_; }
    void OnMuted(MutedHandler muted) { muted_ = std::move(muted); }

signals:
    // A holiday or make-up day that cannot be read; sent once per bad
    // value. It is skipped. (A plan's own bad values are told by the plan
    // book as its table is read.)
    void BadValue(const QString& message);

private:
    // The seconds one date contributes to a check: begin times in [from, to],
    // as seconds into the day.
    struct Span {
        QDate date;
        int from = 0;
        int to = 0;
    };
    // The spans from the previous check to `nowMs` plus the lead.
    std::vector<Span> Window(qint64 nowMs);
    // The local second starting at `secondMs`. A check asks for the same
    // seconds again and again; each is turned into local time once.
    QDateTime LocalSecond(qint64 secondMs);
    // The spans of the seconds [from, to].
    static std::vector<Span> Spans(const QDateTime& from, const QDateTime& to);
    void CheckKind(PlanKind kind, const Span& span);
    // The plan is due at its begin time on the span's date: queues it, or
    // reports it missed; each plan once per date and begin time.
    void Fire(const PlanRecord& plan, const Span& span);
    void ReportBadValue(const QString& message);

    // A plan's one firing: its kind, ID, name, date and begin second.
    struct Firing {
        PlanKind kind;
        QString id;
        QString name;
        QDate date;
        int second;
        bool operator==(const Firing& other) const
        {
            return kind == other.kind && id == other.id && name == other.name && date == other.date &&
                   second == other.second;
        }
    };
    friend size_t qHash(const Firing& firing, size_t seed)
    {
        return qHashMulti(seed, static_cast<int>(firing.kind), firing.id, firing.name, firing.date, firing.second);
    }

    const Clock& clock_;
    PlanBook& plans_;
    PlayingQueue& queue_;
    const CalendarRules& rules_;
    MissedHandler missed_;
    MutedHandler muted_;
    QDate mutedDate_;
    int queuedThisTick_ = 0;
    qint64 leadMs_ = 0;
    qint64 nowMs_ = 0;                     // this check's second, ms since the epoch
    QDateTime nowSecond_;                  // the same in local time
    std::optional<QDateTime> lastSecond_;  // the previous check's second
    qint64 lastSecondMs_ = 0;              // the same as ms since the epoch
    std::array<std::pair<qint64, QDateTime>, 3> seconds_{};  // the seconds lately turned into local time
    QDate keptFrom_;                       // fired plans before this date are forgotten
    QDateTime startedAt_;
    std::optional<QDateTime> onceFrom_;  // the first check's start for one-off plans
    QSet<Firing> fired_;
    std::vector<PlanRow> onceQueued_;    // once plans queued, not yet handed on
    QSet<QString> reported_;
};
