#pragma once

#include "PlanRecord.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <vector>

class TVirtualTreeAdapter;

// The plan tables the views read.
struct PlanTables {
    const TVirtualTreeAdapter& once;
    const TVirtualTreeAdapter& day;
    const TVirtualTreeAdapter& week;
    const TVirtualTreeAdapter& month;
};

// The plans of the four plan tables as records, for the scheduler, the
// next-bell line and the week view alike. A table is read again, once,
// after it changed (a load, an edit, a one-off plan's new status); the
// unreadable values of its enabled plans are told then, each once.
class PlanBook : public QObject {
    Q_OBJECT
public:
    explicit PlanBook(PlanTables tables);

    // The four kinds in table order: one-off, daily, weekly, monthly.
    static constexpr std::array<PlanKind, 4> kKinds{PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month};
    // The place of a kind in kKinds (0 for an unknown one).
    static std::size_t IndexOf(PlanKind kind);

    // The records of a kind's table, in row order.
    const std::vector<PlanRecord>& Records(PlanKind kind);
    // The records of the kind whose begin time lies in [fromSecond,
    // toSecond] (seconds into the day), in row order: copies, which stay
    // whole whatever a listener does to the lists while they are fired.
    std::vector<PlanRecord> Due(PlanKind kind, int fromSecond, int toSecond);
    // The plan of that ID, of whichever kind; none when no table has it.
    std::optional<PlanRecord> Find(const QString& id);

signals:
    // A kind's table changed; its records are read again when next asked for.
    void Changed(PlanKind kind);
    // An enabled plan has a value that cannot be read; told once per value.
    void BadValue(const QString& message);

private:
    struct Share {
        const TVirtualTreeAdapter* table = nullptr;
        std::vector<PlanRecord> records;
        std::vector<std::pair<int, int>> byTime;  // begin second of the day, record
        bool dirty = true;
    };
    Share& Read(PlanKind kind);

    std::array<Share, 4> shares_;
    QSet<QString> told_;
};
