#pragma once

#include <QDate>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class Clock;
class PlanLists;
class TVirtualTreeAdapter;
struct PlanRow;

// The tables the scheduler works from.
struct SchedulerTables {
    TVirtualTreeAdapter& once;
    TVirtualTreeAdapter& day;
    TVirtualTreeAdapter& week;
    TVirtualTreeAdapter& month;
    TVirtualTreeAdapter& holidays;
    TVirtualTreeAdapter& queue;
};

// Decides, three times a second, which plans fire now and appends them to
// the playing queue: once plans on their date, recurring plans on their day
// rule outside enabled holidays and outside their limit range; all of them
// at the exact second of their begin time.
class PlanTrigger : public QObject {
    Q_OBJECT
public:
    // `yield` is offered before each daily row; it may let pending events
    // run and says whether it did.
    PlanTrigger(const Clock& clock, SchedulerTables tables, PlanRow& currentPlan, PlanLists& lists,
                std::function<bool()> yield);

    // One plan check. A check that starts while another is yielding does
    // nothing. Returns how many plans it queued.
    int Tick();

    bool IsHolidayToday();
    void CheckOncePlans();
    void CheckDailyPlans();
    void CheckWeeklyPlans();
    void CheckMonthlyPlans();
    // Copies cells 1..10 of a row into CurrentPlan; empty texts when absent.
    void LoadPlanRow(const TVirtualTreeAdapter& table, int row);
    // Appends CurrentPlan to the queue as waiting, unless a row of the same
    // kind and name is there or it was queued in this same second already.
    bool EnqueuePlan();

signals:
    // A stored date that cannot be read; sent once per bad value. The row
    // concerned is skipped.
    void BadValue(const QString& message);

private:
    enum class Limit { Outside, Inside, Unreadable };
    Limit DateLimit();
    // Reads the clock: today, its text, the time of day as text.
    void ReadClock();
    void ReportBadValue(const QString& message);

    const Clock& clock_;
    SchedulerTables tables_;
    PlanRow& currentPlan_;
    PlanLists& lists_;
    std::function<bool()> yield_;
    QDate today_;
    QString todayText_;
    QString timeText_;
    bool checking_ = false;
    int queuedThisTick_ = 0;
    QString second_;           // the moment of the check under way, "yyyy-MM-dd HH:mm:ss"
    QSet<QString> queuedInSecond_;  // kind + name of plans queued in that second
    QSet<QString> reported_;
};
