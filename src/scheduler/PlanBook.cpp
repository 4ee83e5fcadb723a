/*
 * Keeps each plan kind's records in one of four shares, in the store's order, with an index of
 * begin seconds beside them. Load, Put and SetStatus change one share and rebuild its index before
 * Changed is emitted, so a listener reads a whole book. Due answers from the index, while Records,
 * Find and PlansPerScheme read the records.
 */
#include "PlanBook.h"

#include <algorithm>

// A kind not in kKinds, such as Unknown, maps to 0, so it reads and writes the one-off share.
std::size_t PlanBook::IndexOf(PlanKind kind)
{
    const auto at = std::find(kKinds.begin(), kKinds.end(), kind);
    return at == kKinds.end() ? 0 : static_cast<std::size_t>(at - kKinds.begin());
}

void PlanBook::Load(PlanKind kind, const std::vector<PlanRow>& rows)
{
    Share& share = shares_[IndexOf(kind)];
    share.records.clear();
    share.records.reserve(rows.size());
    for (const PlanRow& row : rows) {
        PlanRecord plan = ReadPlan(row);
        // A load holds one kind: a row loaded as it is of that kind.
        if (plan.kind == PlanKind::Unknown) plan.kind = kind;
        share.records.push_back(std::move(plan));
    }
    Index(share);
    // Told after the share is whole: a listener may read the book again.
    TellProblems(share);
    emit Changed(kind);
}

void PlanBook::Put(PlanKind kind, const QString& id, const std::optional<PlanRow>& row)
{
    Share& share = shares_[IndexOf(kind)];
    // Every record of this kind with the ID is removed, so an ID found twice is left once, or not
    // at all when row is empty.
    std::erase_if(share.records, [&id](const PlanRecord& plan) { return plan.row.ID == id; });
    if (row) {
        PlanRecord plan = ReadPlan(*row);
        if (plan.kind == PlanKind::Unknown) plan.kind = kind;
        // The store orders by the begin time's text, then the ID's number.
        const auto before = [](const PlanRow& a, const PlanRow& b) {
            if (a.BeginTime != b.BeginTime) return a.BeginTime < b.BeginTime;
            return a.ID.toLongLong() < b.ID.toLongLong();
        };
        // upper_bound puts the plan after equal keys, and the ID compares as a number: ID 12 at
        // 08:00:00 lands after ID 5 at that time, although the text 12 sorts first.
        const auto at = std::upper_bound(share.records.begin(), share.records.end(), plan,
                                         [&](const PlanRecord& a, const PlanRecord& b) { return before(a.row, b.row); });
        share.records.insert(at, std::move(plan));
    }
    Index(share);
    TellProblems(share);
    emit Changed(kind);
}

bool PlanBook::SetStatus(const QString& id, const QString& status)
{
    for (std::size_t i = 0; i < shares_.size(); ++i) {
        Share& share = shares_[i];
        for (PlanRecord& plan : share.records) {
            if (plan.row.ID != id) continue;
            // An unchanged status counts as found but emits nothing.
            if (plan.row.Status == status) return true;
            PlanRow row = plan.row;
            row.Status = status;
            const PlanKind kind = plan.kind;
            // Reading the row again makes enabled follow the new status, and the kind is kept as
            // the load set it; the rebuilt index then drops or adds the plan's second.
            plan = ReadPlan(row);
            plan.kind = kind;
            Index(share);
            emit Changed(kKinds[i]);
            return true;
        }
    }
    return false;
}

void PlanBook::Index(Share& share)
{
    share.byTime.clear();
    for (std::size_t i = 0; i < share.records.size(); ++i) {
        const PlanRecord& plan = share.records[i];
        // Only enabled plans with a readable begin time are indexed. Pairs sort by second, then by
        // record index, so plans sharing a second keep load order.
        if (plan.enabled && plan.begin.isValid()) share.byTime.emplace_back(plan.BeginSecondOfDay(), static_cast<int>(i));
    }
    std::sort(share.byTime.begin(), share.byTime.end());
}

void PlanBook::TellProblems(const Share& share)
{
    for (const PlanRecord& plan : share.records) {
        if (!plan.enabled) continue;
        for (const QString& problem : plan.problems) {
            // told_ is never emptied, so a message told once stays silent through later loads; a
            // changed value gives a new text, which is told.
            if (told_.contains(problem)) continue;
            told_.insert(problem);
            emit BadValue(problem);
        }
    }
}

const std::vector<PlanRecord>& PlanBook::Records(PlanKind kind) const { return shares_[IndexOf(kind)].records; }

std::optional<PlanRecord> PlanBook::Find(const QString& id) const
{
    for (const Share& share : shares_)
        for (const PlanRecord& plan : share.records)
            if (plan.row.ID == id) return plan;
    return std::nullopt;
}

std::vector<PlanRecord> PlanBook::Due(PlanKind kind, int fromSecond, int toSecond) const
{
    const Share& share = shares_[IndexOf(kind)];
    std::vector<int> due;
    // The -1 sorts before every record index, so the search lands on the first pair at fromSecond.
    // For 28800 to 29000, the pairs (28800,4), (28800,7) and (30000,1) give records 4 and 7.
    for (auto it = std::lower_bound(share.byTime.begin(), share.byTime.end(), std::make_pair(fromSecond, -1));
         it != share.byTime.end() && it->first <= toSecond; ++it)
        due.push_back(it->second);
    std::sort(due.begin(), due.end());
    std::vector<PlanRecord> plans;
    plans.reserve(due.size());
    for (int index : due) plans.push_back(share.records[static_cast<std::size_t>(index)]);
    return plans;
}

QHash<QString, int> PlanBook::PlansPerScheme() const
{
    QHash<QString, int> counts;
    for (PlanKind kind : kKinds)
        for (const PlanRecord& plan : Records(kind))
            if (!plan.scheme.isEmpty()) ++counts[plan.scheme];
    return counts;
}
