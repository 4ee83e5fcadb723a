#include "PlanBook.h"

#include "ColumnLayouts.h"
#include "uVirtualTreeHelper.h"

#include <algorithm>

std::size_t PlanBook::IndexOf(PlanKind kind)
{
    const auto at = std::find(kKinds.begin(), kKinds.end(), kind);
    return at == kKinds.end() ? 0 : static_cast<std::size_t>(at - kKinds.begin());
}

PlanBook::PlanBook(PlanTables tables)
{
    const TVirtualTreeAdapter* watched[] = {&tables.once, &tables.day, &tables.week, &tables.month};
    for (std::size_t i = 0; i < shares_.size(); ++i) {
        shares_[i].table = watched[i];
        const PlanKind kind = kKinds[i];
        connect(watched[i], &TVirtualTreeAdapter::RowsChanged, this, [this, i, kind] {
            shares_[i].dirty = true;
            emit Changed(kind);
        });
    }
}

PlanBook::Share& PlanBook::Read(PlanKind kind)
{
    Share& share = shares_[IndexOf(kind)];
    if (!share.dirty) return share;
    const TVirtualTreeAdapter& table = *share.table;
    share.records.clear();
    share.byTime.clear();
    share.records.reserve(static_cast<std::size_t>(table.RowCount()));
    for (int row = 0; row < table.RowCount(); ++row) {
        PlanRecord plan = ReadPlan(PlanRowAt(table, row));
        // A table holds one kind: a row read from it is of that kind.
        if (plan.kind == PlanKind::Unknown) plan.kind = kind;
        if (plan.enabled && plan.begin.isValid())
            share.byTime.emplace_back(plan.BeginSecondOfDay(), static_cast<int>(share.records.size()));
        share.records.push_back(std::move(plan));
    }
    std::sort(share.byTime.begin(), share.byTime.end());
    share.dirty = false;
    // Told after the share is whole: a listener may read the book again.
    for (const PlanRecord& plan : share.records) {
        if (!plan.enabled) continue;
        for (const QString& problem : plan.problems) {
            if (told_.contains(problem)) continue;
            told_.insert(problem);
            emit BadValue(problem);
        }
    }
    return share;
}

const std::vector<PlanRecord>& PlanBook::Records(PlanKind kind) { return Read(kind).records; }

std::optional<PlanRecord> PlanBook::Find(const QString& id)
{
    for (PlanKind kind : kKinds)
        for (const PlanRecord& plan : Records(kind))
            if (plan.row.ID == id) return plan;
    return std::nullopt;
}

std::vector<PlanRecord> PlanBook::Due(PlanKind kind, int fromSecond, int toSecond)
{
    const Share& share = Read(kind);
    std::vector<int> due;
    for (auto it = std::lower_bound(share.byTime.begin(), share.byTime.end(), std::make_pair(fromSecond, -1));
         it != share.byTime.end() && it->first <= toSecond; ++it)
        due.push_back(it->second);
    std::sort(due.begin(), due.end());
    std::vector<PlanRecord> plans;
    plans.reserve(due.size());
    for (int index : due) plans.push_back(share.records[static_cast<std::size_t>(index)]);
    return plans;
}
