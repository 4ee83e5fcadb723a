#pragma once

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "SchemeCalendar.h"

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
//
// Then timetables: a plan of a timetable (作息方案) plays only on dates
// that timetable applies on (see SchemeCalendar); a plan of none plays
// whatever applies. Then week rotation: a rotating plan plays only in its
// week of the cycle, counted from its own anchor or the school's first
// week; a make-up workday rings as the week chosen for it, else as the
// week it lies in. Then the plan's limit range and its own day rule.
class CalendarRules : public QObject {
    Q_OBJECT
public:
    CalendarRules(const RowTableModel& holidays, const RowTableModel& workdays);

    struct Day {
        QString holiday;        // the enabled holiday covering the date; empty for none
        QString makeUp;         // the enabled make-up workday on it; empty for none
        int weekday = 0;        // 1 (Monday) .. 7: whose weekly plans play
        QStringList badValues;  // stored dates that could not be read on the way
        SchemeCalendar::Applied scheme;  // the timetable of the date, and why
        QDate rotationDate;     // the date whose week rotating plans ring as
        int week = 0;           // its week from the school's first week; 0 when none is set
        QString otherScheme;    // why a plan of another timetable is silent: "当日为…"
    };
    Day DayOf(const QDate& date) const;

    struct Decision {
        bool plays = false;
        QString reason;         // why not; or, for a plan playing by a followed weekday, the note
        QStringList badValues;  // as above, and the plan's own unreadable limit dates
        // False for a plan of another timetable than the date's (the week
        // view leaves it out); a plan of the timetable a switch replaced
        // that day is shown, silent, with why.
        bool shown = true;
    };
    // Whether the plan (taken as enabled) plays on the date; its time aside.
    Decision Decide(const PlanRecord& plan, const QDate& date) const;

    // The timetables and their calendar, read again after a change.
    void SetSchemes(SchemeCalendar schemes);
    const SchemeCalendar& Schemes() const { return schemes_; }
    // The week (from the school's first week) a date rings as: 0 when no first week is set.
    int TermWeekOf(const QDate& date) const;

signals:
    // A holiday, make-up workday or timetable list changed.
    void Changed();

private:
    struct Period {
        QDate begin, end;
        QString name;
    };
    struct MakeUp {
        QString name;
        int weekday = 1;
        int week = 0;  // the week it rings as; 0: the week it lies in
    };
    void Watch(const RowTableModel& table);
    void Rebuild() const;
    // The day as DayOf gives it, kept until the tables change.
    const Day& Cached(const QDate& date) const;

    const RowTableModel& holidays_;
    const RowTableModel& workdays_;
    mutable bool dirty_ = true;
    mutable std::vector<Period> periods_;
    mutable QHash<QDate, MakeUp> makeUps_;
    mutable QStringList badValues_;
    mutable QHash<QDate, Day> days_;  // days asked since the tables changed
    SchemeCalendar schemes_;
    QSet<QString> schemeNames_;
};
