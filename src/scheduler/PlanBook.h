#pragma once

#include <QHash>

#include "PlanRecord.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <vector>

// The plans as records, for the scheduler, the next-bell line, the week
// view and the lists alike. Each kind is loaded whole from the store (in
// the store's order: begin time, then ID), and that order alone decides
// which of two plans of one second queues first: a list sorted on screen
// changes nothing here. The unreadable values of enabled plans are told
// at the load, each once.
class PlanBook : public QObject {
    Q_OBJECT
public:
    PlanBook() = default;

    // The four kinds in list order: one-off, daily, weekly, monthly.
    static constexpr std::array<PlanKind, 4> kKinds{PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month};
    // The place of a kind in kKinds (0 for an unknown one).
    static std::size_t IndexOf(PlanKind kind);

    // A kind's plans as stored now, replacing what the book held of it.
    void Load(PlanKind kind, const std::vector<PlanRow>& rows);
    // One plan of a kind as stored now (`row`), or gone from the kind (none):
    // it takes its place in the store's order (begin time, then ID), as a
    // load of the whole kind would give it.
    void Put(PlanKind kind, const QString& id, const std::optional<PlanRow>& row);
    // A one-off plan's new status after a run of it, as written to the
    // store; false when no plan has that ID.
    bool SetStatus(const QString& id, const QString& status);

    // The records of a kind, in load order.
    const std::vector<PlanRecord>& Records(PlanKind kind) const;
    // How many plans each timetable (作息方案) has, by name.
    QHash<QString, int> PlansPerScheme() const;
    // The records of the kind whose begin time lies in [fromSecond,
    // toSecond] (seconds into the day), in load order: copies, which stay
    // whole whatever a listener does to the book while they are fired.
    std::vector<PlanRecord> Due(PlanKind kind, int fromSecond, int toSecond) const;
    // The plan of that ID, of whichever kind; none when no kind has it.
    std::optional<PlanRecord> Find(const QString& id) const;

signals:
    // A kind's plans changed (a load, a new status).
    void Changed(PlanKind kind);
    // An enabled plan has a value that cannot be read; told once per value.
    void BadValue(const QString& message);

private:
    struct Share {
        std::vector<PlanRecord> records;
        std::vector<std::pair<int, int>> byTime;  // begin second of the day, record
    };
    void Index(Share& share);
    void TellProblems(const Share& share);

    std::array<Share, 4> shares_;
    QSet<QString> told_;
};
