#pragma once

#include "PlanRecord.h"
#include "Words.h"

#include <QDateTime>
#include <QString>
#include <vector>

class RowTableModel;

// A queued plan: what plays, for which second, and how far it got.
struct QueueEntry {
    PlanRecord plan;
    // The begin second it was queued for, however long it waits; invalid
    // for an entry put in without one.
    QDateTime firedFor;
    QString status = Status::Waiting;  // 等待播放 or 正在播放
    // Rung by hand (立即播放), not by its rule: its run is logged, a one-off
    // plan's own status stays as it is.
    bool byHand = false;
    // 紧急广播: it goes before every plan; its run is logged once, by the
    // entry of its first output (`logged`), never as a plan's run.
    bool emergency = false;
    bool logged = true;

    // Its identity in the queue: the plan and the second it fired for.
    struct Key {
        QString planId;
        QDateTime firedFor;
        bool operator==(const Key& other) const { return planId == other.planId && firedFor == other.firedFor; }
    };
    Key Identity() const { return {plan.row.ID, firedFor}; }
};

// The plans fired and not yet ended, in the order they play. The list the
// window shows is a row table filled from these entries, row for entry.
class PlayingQueue {
public:
    explicit PlayingQueue(RowTableModel& view);

    int Count() const { return static_cast<int>(entries_.size()); }
    const QueueEntry& At(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
    // The entry's index; -1 when it is not queued.
    int IndexOf(const QueueEntry::Key& key) const;
    // Whether a plan of that kind and name waits or plays.
    bool HasPlan(const QString& kind, const QString& name) const;
    // The entry the user focused in the list; -1 for none.
    int FocusedIndex() const;

    // Adds the entry at the end, numbered after the last row.
    void Append(QueueEntry entry);
    // Puts the entry before the one at `index` (at the end past the last).
    void Insert(int index, QueueEntry entry);
    void SetStatus(int index, const QString& status);
    void Remove(int index);
    // Replaces every entry, numbered from 1.
    void Reset(std::vector<QueueEntry> entries);
    void Clear() { Reset({}); }
    // Numbers the rows from 1 again.
    void Renumber();

    RowTableModel& View() { return view_; }

private:
    void Show(int row, const QueueEntry& entry, int serial);

    RowTableModel& view_;
    std::vector<QueueEntry> entries_;
};
