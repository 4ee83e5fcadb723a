/*
 * Keeps what the clients ask about today: the runs from the loaded log plus each run recorded
 * afterwards, and today's schedule, which is rebuilt only when the date changes or ScheduleChanged
 * clears it.
 */
#include "TodaysRuns.h"

#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "RowTableModel.h"
#include "RunRecorder.h"

void TodaysRuns::SeeLog(const RowTableModel& log)
{
    seen_.clear();
    // Walked from the last row up, so a table listing newest first ends up oldest first, the order
    // Recorded appends in.
    for (int row = log.RowCount() - 1; row >= 0; --row) {
        const auto cell = [&](int column) { return log.GetCell(column, row); };
        seen_.push_back({cell(LogColumn::PlanType), cell(LogColumn::PlanName), cell(LogColumn::BeginTime), cell(LogColumn::Status),
                         DateTimeText::ParseMoment(cell(LogColumn::CreateTime))});
    }
}

void TodaysRuns::Recorded(const RunOutcome& run, const QDate& today)
{
    if (run.statusOnly || run.keepPlanStatus) return;
    // Pruned on each new run: with today the 10th, a run that ended on the 8th goes and one from
    // the 9th stays.
    std::erase_if(seen_, [&](const SeenRun& seen) { return seen.endedAt.date() < today.addDays(-1); });
    seen_.push_back({run.plan.PlanType, run.plan.PlanName, run.plan.BeginTime, run.outcome, run.endedAt});
}

const std::vector<ScheduleEntry>& TodaysRuns::Schedule(const CalendarRules& rules, PlanBook& plans, const QDate& today)
{
    // An invalid scheduleDate_ never equals today, so the schedule is built again.
    if (scheduleDate_ != today) {
        schedule_ = BuildWeekSchedule(rules, plans, today, 1);
        scheduleDate_ = today;
    }
    return schedule_;
}
