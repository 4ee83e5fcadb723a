#include "PlanTrigger.h"

#include "Clock.h"
#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "PlanLists.h"
#include "PlanRow.h"
#include "TextBetween.h"
#include "Words.h"
#include "uVirtualTreeHelper.h"

#include <vector>

namespace {

const QString kWeekdays[] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                             QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};

QString Key(const QString& kind, const QString& name) { return kind + QChar(0x1F) + name; }

}  // namespace

PlanTrigger::PlanTrigger(const Clock& clock, SchedulerTables tables, PlanRow& currentPlan, PlanLists& lists,
                         std::function<bool()> yield)
    : clock_(clock), tables_(tables), currentPlan_(currentPlan), lists_(lists), yield_(std::move(yield))
{
}

int PlanTrigger::Tick()
{
    if (checking_) return 0;
    checking_ = true;
    queuedThisTick_ = 0;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{checking_};

    CheckOncePlans();
    if (!IsHolidayToday()) {
        CheckDailyPlans();
        CheckWeeklyPlans();
        CheckMonthlyPlans();
    }
    return queuedThisTick_;
}

void PlanTrigger::LoadPlanRow(const TVirtualTreeAdapter& table, int row) { currentPlan_ = PlanRowAt(table, row); }

// Each walk over a table reads the clock once, and again whenever other
// events ran: a walk takes well under a millisecond and every second is
// checked three times, so no plan's second can slip between two readings.
void PlanTrigger::ReadClock()
{
    const QDateTime now = clock_.Now();
    today_ = now.date();
    todayText_ = DateTimeText::DateText(today_);
    timeText_ = DateTimeText::TimeText(now.time());
}

void PlanTrigger::ReportBadValue(const QString& message)
{
    if (reported_.contains(message)) return;
    reported_.insert(message);
    emit BadValue(message);
}

PlanTrigger::Limit PlanTrigger::DateLimit()
{
    if (currentPlan_.LimitBeginDate == kNoLimit) return Limit::Outside;
    const QDate& today = today_;
    const auto bad = [&](const QString& field, const QString& text) {
        ReportBadValue(QStringLiteral("计划“%1”的%2“%3”不是有效的日期（应为 yyyy-MM-dd），该计划已跳过。")
                           .arg(currentPlan_.PlanName, field, text));
        return Limit::Unreadable;
    };
    const auto begin = DateTimeText::ParseDate(currentPlan_.LimitBeginDate);
    if (!begin) return bad(QStringLiteral("开始限制日期"), currentPlan_.LimitBeginDate);
    if (today < *begin) return Limit::Outside;
    const auto end = DateTimeText::ParseDate(currentPlan_.LimitEndDate);
    if (!end) return bad(QStringLiteral("结束限制日期"), currentPlan_.LimitEndDate);
    if (today > *end) return Limit::Outside;
    return Limit::Inside;
}

bool PlanTrigger::IsHolidayToday()
{
    const TVirtualTreeAdapter& holidays = tables_.holidays;
    ReadClock();
    const QDate& today = today_;
    for (int row = 0; row < holidays.RowCount(); ++row) {
        if (holidays.GetCell(HolidayColumn::Status, row) != Status::Enabled) continue;
        const QString name = holidays.GetCell(HolidayColumn::HolidayName, row);
        const QString beginText = holidays.GetCell(HolidayColumn::BeginDate, row);
        const QString endText = holidays.GetCell(HolidayColumn::EndDate, row);
        const auto begin = DateTimeText::ParseDate(beginText);
        const auto end = DateTimeText::ParseDate(endText);
        if (!begin || !end) {
            ReportBadValue(QStringLiteral("节假日“%1”的%2“%3”不是有效的日期（应为 yyyy-MM-dd），该节假日已跳过。")
                               .arg(name, begin ? QStringLiteral("结束日期") : QStringLiteral("开始日期"),
                                    begin ? endText : beginText));
            continue;
        }
        if (today < *begin || today > *end) continue;
        return true;
    }
    return false;
}

void PlanTrigger::CheckOncePlans()
{
    // Firing reloads the once table; the due rows are taken first, so that
    // every plan due in this second fires in this check.
    TVirtualTreeAdapter& once = tables_.once;
    std::vector<PlanRow> due;
    ReadClock();
    for (int row = 0; row < once.RowCount(); ++row) {
        LoadPlanRow(once, row);
        if (currentPlan_.Status != Status::Enabled) continue;
        if (currentPlan_.PlayDate != todayText_) continue;
        if (currentPlan_.BeginTime != timeText_) continue;
        due.push_back(currentPlan_);
    }
    for (const PlanRow& plan : due) {
        currentPlan_ = plan;
        lists_.SetPlanStatus(Kind::Once, once, plan.ID, Status::Waiting);
        currentPlan_ = plan;
        EnqueuePlan();
        lists_.ReloadPlanTable(once, Kind::Once);
    }
}

void PlanTrigger::CheckDailyPlans()
{
    TVirtualTreeAdapter& day = tables_.day;
    ReadClock();
    for (int row = 0; row < day.RowCount(); ++row) {
        if (yield_ && yield_()) ReadClock();
        LoadPlanRow(day, row);
        if (currentPlan_.Status != Status::Enabled) continue;
        if (DateLimit() != Limit::Outside) continue;
        if (currentPlan_.BeginTime != timeText_) continue;
        EnqueuePlan();
    }
}

void PlanTrigger::CheckWeeklyPlans()
{
    TVirtualTreeAdapter& week = tables_.week;
    ReadClock();
    const QString& weekday = kWeekdays[today_.dayOfWeek() - 1];
    for (int row = 0; row < week.RowCount(); ++row) {
        LoadPlanRow(week, row);
        if (currentPlan_.Status != Status::Enabled) continue;
        if (DateLimit() != Limit::Outside) continue;
        if (!currentPlan_.PlayDate.contains(weekday)) continue;
        if (currentPlan_.BeginTime != timeText_) continue;
        EnqueuePlan();
    }
}

void PlanTrigger::CheckMonthlyPlans()
{
    TVirtualTreeAdapter& month = tables_.month;
    ReadClock();
    const QString dayOfMonth = QString::number(today_.day());
    for (int row = 0; row < month.RowCount(); ++row) {
        LoadPlanRow(month, row);
        if (currentPlan_.Status != Status::Enabled) continue;
        if (DateLimit() != Limit::Outside) continue;
        const QString day = TextBetween(currentPlan_.PlayDate, QStringLiteral("每月"), QStringLiteral("号")).trimmed();
        if (day != dayOfMonth || currentPlan_.BeginTime != timeText_) continue;
        EnqueuePlan();
    }
}

bool PlanTrigger::EnqueuePlan()
{
    TVirtualTreeAdapter& queue = tables_.queue;
    for (int row = 0; row < queue.RowCount(); ++row) {
        if (queue.GetCell(PlanColumn::PlanType, row) == currentPlan_.PlanType &&
            queue.GetCell(PlanColumn::PlanName, row) == currentPlan_.PlanName)
            return false;
    }
    // A plan that already ended within its begin second (its music could not
    // be played) must not be queued again by the next check of that second.
    const QString second = todayText_ + QLatin1Char(' ') + timeText_;
    if (second != second_) {
        second_ = second;
        queuedInSecond_.clear();
    }
    const QString key = Key(currentPlan_.PlanType, currentPlan_.PlanName);
    if (queuedInSecond_.contains(key)) return false;
    queuedInSecond_.insert(key);

    const PlanRow& p = currentPlan_;
    queue.BeginUpdate();
    queue.AddRows(1);
    const int row = queue.RowCount() - 1;
    const QString cells[] = {QString::number(queue.RowCount()),
                             p.ID,
                             p.PlanType,
                             Status::Waiting,
                             p.PlanName,
                             p.PlayDate,
                             p.BeginTime,
                             p.EndTime,
                             p.MusicUrl,
                             p.LimitBeginDate,
                             p.LimitEndDate};
    int column = 0;
    for (const QString& cell : cells) queue.SetCell(column++, row, cell);
    queue.EndUpdate();
    ++queuedThisTick_;
    return true;
}
