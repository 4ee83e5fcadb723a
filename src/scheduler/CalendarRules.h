#pragma once

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class RowTableModel;
struct PlanRecord;

// The one place that says whether an enabled plan plays on a date. The
// scheduler asks it for every plan due, and the week view for every plan and
// day, so what the week view shows is what rings.
//
// Rules: a one-off plan plays on its date, whatever else. A daily, weekly or
// monthly plan is silent on a date inside an enabled holiday, and on the
// dates of its own limit range. On an enabled make-up workday (调休上班日)
// weekly plans follow the chosen weekday instead of the real one; an enabled
// holiday covering the same date still wins. Monthly plans go by the real
// day of the month.
class CalendarRules : public QObject {
    Q_OBJECT
public:
    CalendarRules(const RowTableModel& holidays, const RowTableModel& workdays);

    struct Day {
        QString holiday;        // the enabled holiday covering the date; empty for none
        QString makeUp;         // the enabled make-up workday on it; empty for none
        int weekday = 0;        // 1 (Monday) .. 7: whose weekly plans play
        QStringList badValues;  // stored dates that could not be read on the way
    };
    Day DayOf(const QDate& date) const;

    struct Decision {
        bool plays = false;
        QString reason;         // why not; or, for a plan playing by a followed weekday, the note
        QStringList badValues;  // as above, and the plan's own unreadable limit dates
    };
    // Whether the plan (taken as enabled) plays on the date; its time aside.
    Decision Decide(const PlanRecord& plan, const QDate& date) const;

signals:
    // A holiday or make-up workday list changed.
    void Changed();

private:
    struct Period {
        QDate begin, end;
        QString name;
    };
    struct MakeUp {
        QString name;
        int weekday = 1;
    };
    void Watch(const RowTableModel& table);
    void Rebuild() const;

    const RowTableModel& holidays_;
    const RowTableModel& workdays_;
    mutable bool dirty_ = true;
    mutable std::vector<Period> periods_;
    mutable QHash<QDate, MakeUp> makeUps_;
    mutable QStringList badValues_;
    mutable QHash<QDate, Day> days_;  // days asked since the tables changed
};
