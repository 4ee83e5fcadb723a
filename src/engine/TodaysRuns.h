#pragma once

#include "WeekSchedule.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

class CalendarRules;
class PlanBook;
class RowTableModel;
struct RunOutcome;

// What today's bells did and will do, as the clients ask for it often:
// the runs seen since yesterday (from the log loaded at start, then each
// run as it is recorded), and today's bells as the week view gives them,
// kept until a list changes or the date turns.
class TodaysRuns {
public:
    // A run: the plan's kind, name and begin time, its outcome and when it ended.
    struct SeenRun {
        QString kind, name, beginTime, outcome;
        QDateTime endedAt;
    };

    // The runs of the log as loaded (today's, newest first in the table).
    void SeeLog(const RowTableModel& log);
    // A run just recorded; runs older than yesterday are let go. A plan
    // rung by hand is not its bell of today, nor a status alone a run.
    void Recorded(const RunOutcome& run, const QDate& today);
    const std::vector<SeenRun>& Seen() const { return seen_; }

    const std::vector<ScheduleEntry>& Schedule(const CalendarRules& rules, PlanBook& plans, const QDate& today);
    // A list or the mute changed: today's bells are built again when next asked for.
    void ScheduleChanged() { scheduleDate_ = {}; }

private:
    std::vector<SeenRun> seen_;
    std::vector<ScheduleEntry> schedule_;
    QDate scheduleDate_;  // invalid: to be built again
};
