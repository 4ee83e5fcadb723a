/*
 * Keeps the queued entries in entries_ and mirrors them into the borrowed RowTableModel, row n
 * showing entry n, so every change updates both together. Show fills one row with the plan's
 * cells, puts the entry's status in the status column and adds the fired-for second as a last
 * column. Append and Reset number rows from 1; Remove leaves later serials unchanged until
 * Renumber is called.
 */
#include "PlayingQueue.h"

#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "RowTableModel.h"

#include <algorithm>

PlayingQueue::PlayingQueue(RowTableModel& view) : view_(view) {}

int PlayingQueue::IndexOf(const QueueEntry::Key& key) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Identity() == key) return static_cast<int>(i);
    return -1;
}

bool PlayingQueue::HasPlan(const QString& kind, const QString& name) const
{
    for (const QueueEntry& entry : entries_)
        if (entry.plan.row.PlanType == kind && entry.plan.row.PlanName == name) return true;
    return false;
}

int PlayingQueue::FocusedIndex() const
{
    const int row = view_.FocusedRow();
    // The view's focused row can lie past the last entry, and such a row counts as no focus.
    return row >= 0 && row < Count() ? row : -1;
}

void PlayingQueue::Show(int row, const QueueEntry& entry, int serial)
{
    // The plan's cells with the entry's status, then the second it fired for.
    QStringList cells = PlanCells(entry.plan.row, serial);
    cells[PlanColumn::Status] = entry.status;
    cells << (entry.firedFor.isValid() ? DateTimeText::MomentText(entry.firedFor) : QString());
    int column = 0;
    for (const QString& cell : cells) view_.SetCell(column++, row, cell);
}

void PlayingQueue::Append(QueueEntry entry)
{
    entries_.push_back(std::move(entry));
    view_.BeginUpdate();
    view_.AddRows(1);
    // After AddRows(1) the row count equals the entry count, so the serial is the new last row's
    // number, for example 4 for the fourth entry.
    Show(view_.RowCount() - 1, entries_.back(), view_.RowCount());
    view_.EndUpdate();
}

void PlayingQueue::SetStatus(int index, const QString& status)
{
    entries_.at(static_cast<std::size_t>(index)).status = status;
    view_.SetCell(PlanColumn::Status, index, status);
}

void PlayingQueue::Remove(int index)
{
    entries_.erase(entries_.begin() + index);
    view_.DeleteRow(index);
}

void PlayingQueue::Insert(int index, QueueEntry entry)
{
    std::vector<QueueEntry> entries = entries_;
    // Out-of-range indexes are clamped: with 3 entries, 7 goes to the end and -2 to the front.
    // Reset then rebuilds the whole view, so every later serial moves up by one.
    entries.insert(entries.begin() + std::clamp<std::ptrdiff_t>(index, 0, Count()), std::move(entry));
    Reset(std::move(entries));
}

void PlayingQueue::Reset(std::vector<QueueEntry> entries)
{
    entries_ = std::move(entries);
    view_.BeginUpdate();
    view_.ClearRows();
    view_.AddRows(Count());
    for (int row = 0; row < Count(); ++row) Show(row, entries_[static_cast<std::size_t>(row)], row + 1);
    view_.EndUpdate();
}

void PlayingQueue::Renumber()
{
    view_.BeginUpdate();
    for (int row = 0; row < Count(); ++row) view_.SetCell(PlanColumn::Serial, row, QString::number(row + 1));
    view_.EndUpdate();
}
