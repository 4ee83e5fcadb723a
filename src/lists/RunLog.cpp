#include "RunLog.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "PlanRow.h"
#include "SqliteHelper.h"
#include "TableFill.h"
#include "uVirtualTreeHelper.h"

RunLog::RunLog(SqliteHelper& store, const Clock& clock, TVirtualTreeAdapter& logTable, const PlanRow& currentPlan)
    : store_(store), clock_(clock), logTable_(logTable), currentPlan_(currentPlan)
{
}

QString RunLog::TodayCaption() { return QStringLiteral("↓ 今天运行日志 (筛选: 请在列表框中点击鼠标右键)"); }

QString RunLog::AllCaption() { return QStringLiteral("↓ 全部运行日志 (筛选: 请在列表框中点击鼠标右键)"); }

void RunLog::WriteRunLog(const QString& status)
{
    const PlanRow& plan = currentPlan_;
    store_.ExecuteSql(SqlLines({QStringLiteral(" insert into tb_Log (CreateTime, "), QStringLiteral(" PlanType, Status,"),
                                QStringLiteral(" PlanName, PlayDate, "), QStringLiteral(" BeginTime, EndTime, "),
                                QStringLiteral(" MusicUrl, "), QStringLiteral(" LimitBeginDate, LimitEndDate ) "),
                                QStringLiteral(" values(?,"), QStringLiteral("?,?,"), QStringLiteral("?,?,"),
                                QStringLiteral("?,?,"), QStringLiteral("?,"), QStringLiteral("?,?)")}),
                      kDatabasePath,
                      {DateTimeText::MomentText(clock_.Now()), plan.PlanType, status, plan.PlanName, plan.PlayDate,
                       plan.BeginTime, plan.EndTime, plan.MusicUrl, plan.LimitBeginDate, plan.LimitEndDate});
    LoadRunLog(false);
}

void RunLog::LoadRunLog(bool todayOnly)
{
    caption_ = todayOnly ? TodayCaption() : AllCaption();
    emit CaptionChanged(caption_);

    ResultTable result =
        todayOnly ? store_.QueryTable(SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Log "),
                                                QStringLiteral(" where CreateTime like ?"),
                                                QStringLiteral(" order by CreateTime desc ")}),
                                      kDatabasePath, {DateTimeText::DateText(clock_.Now().date()) + QLatin1Char('%')})
                  : store_.QueryTable(SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Log "),
                                                QStringLiteral(" order by CreateTime desc ")}),
                                      kDatabasePath);

    FillTable(logTable_, result,
              {"ID", "CreateTime", "PlanType", "Status", "PlanName", "PlayDate", "BeginTime", "EndTime", "MusicUrl",
               "LimitBeginDate", "LimitEndDate"});
}

void RunLog::DeleteAllRunLog()
{
    if (store_.ExecuteSql(SqlLines({QStringLiteral(" delete from tb_Log ")}), kDatabasePath)) logTable_.ClearRows();
}
