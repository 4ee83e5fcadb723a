#include "PlanLists.h"

#include "ColumnLayouts.h"
#include "MessageBoxes.h"
#include "SqliteHelper.h"
#include "TableFill.h"
#include "Words.h"
#include "uVirtualTreeHelper.h"

namespace {

// The ID cell of the focused row as a number to bind; nullopt without one.
std::optional<qint64> FocusedId(const TVirtualTreeAdapter& table, int idColumn)
{
    const int row = table.FocusedRow();
    if (row < 0) return std::nullopt;
    bool ok = false;
    const qint64 id = table.GetCell(idColumn, row).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

}  // namespace

PlanLists::PlanLists(SqliteHelper& store, MessageBoxes& boxes, TVirtualTreeAdapter& holidayTable)
    : store_(store), boxes_(boxes), holidayTable_(holidayTable)
{
}

QString PlanLists::DeleteAllPlansQuestion(const QString& kind)
{
    return QStringLiteral("即将删除【") + kind + QStringLiteral("】的全部计划，删除后不能恢复！\r\r选择【是】继续删除，选择【否】取消操作。");
}

QString PlanLists::DeleteAllHolidaysQuestion()
{
    return QStringLiteral("即将删除【排除节假日】的全部记录，删除后不能恢复！\r\r选择【是】继续删除，选择【否】取消操作。");
}

void PlanLists::ReloadPlanTable(TVirtualTreeAdapter& table, const QString& kind)
{
    ResultTable result = store_.QueryTable(SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Plan "),
                                                     QStringLiteral(" where PlanType = ?"),
                                                     QStringLiteral(" and Status in('已启用','已禁用')"),
                                                     QStringLiteral(" order by BeginTime asc ")}),
                                           kDatabasePath, {kind});
    FillTable(table, result,
         {"ID", "PlanType", "Status", "PlanName", "PlayDate", "BeginTime", "EndTime", "MusicUrl", "LimitBeginDate",
          "LimitEndDate"});
}

void PlanLists::ReloadHolidayTable()
{
    ResultTable result = store_.QueryTable(
        SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Holiday "), QStringLiteral(" order by BeginDate asc ")}),
        kDatabasePath);
    FillTable(holidayTable_, result, {"ID", "Status", "HolidayName", "BeginDate", "EndDate"});
}

void PlanLists::DeletePlans(const QString& kind, TVirtualTreeAdapter& table, bool onlyFocused)
{
    if (!onlyFocused) {
        if (!boxes_.AskYesNo(DeleteAllPlansQuestion(kind))) return;
        store_.ExecuteSql(SqlLines({QStringLiteral(" delete from tb_Plan "), QStringLiteral(" where PlanType = ?")}),
                          kDatabasePath, {kind});
    } else {
        const auto id = FocusedId(table, PlanColumn::ID);
        if (!id) return;
        store_.ExecuteSql(SqlLines({QStringLiteral(" delete from tb_Plan "), QStringLiteral(" where PlanType = ?"),
                                    QStringLiteral(" and ID = ?")}),
                          kDatabasePath, {kind, *id});
    }
    ReloadPlanTable(table, kind);
}

void PlanLists::DeleteHolidays(bool onlyFocused)
{
    if (!onlyFocused) {
        if (!boxes_.AskYesNo(DeleteAllHolidaysQuestion())) return;
        store_.ExecuteSql(SqlLines({QStringLiteral(" delete from tb_Holiday ")}), kDatabasePath);
    } else {
        const auto id = FocusedId(holidayTable_, HolidayColumn::ID);
        if (!id) return;
        store_.ExecuteSql(SqlLines({QStringLiteral(" delete from tb_Holiday "), QStringLiteral(" where ID = ?")}),
                          kDatabasePath, {*id});
    }
    ReloadHolidayTable();
}

void PlanLists::SetFocusedPlanStatus(const QString& kind, TVirtualTreeAdapter& table, const QString& status)
{
    const auto id = FocusedId(table, PlanColumn::ID);
    if (!id) return;
    SetPlanStatus(kind, table, QString::number(*id), status);
}

void PlanLists::SetPlanStatus(const QString& kind, TVirtualTreeAdapter& table, const QString& id, const QString& status)
{
    bool isNumber = false;
    const qint64 number = id.toLongLong(&isNumber);
    if (!isNumber) return;
    if (store_.ExecuteSql(SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral(" Status= ?"),
                                    QStringLiteral(" where ID = ?")}),
                          kDatabasePath, {status, number}))
        ReloadPlanTable(table, kind);
}

void PlanLists::SetAllPlansStatus(const QString& kind, TVirtualTreeAdapter& table, const QString& status)
{
    if (store_.ExecuteSql(SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral(" Status= ?"),
                                    QStringLiteral(" where Status in('已禁用','已启用') "),
                                    QStringLiteral(" and PlanType = ?")}),
                          kDatabasePath, {status, kind}))
        ReloadPlanTable(table, kind);
}

void PlanLists::SetHolidayStatus(bool enable, bool onlyFocused)
{
    const QString status = enable ? Status::Enabled : Status::Disabled;
    bool done = false;
    if (onlyFocused) {
        const auto id = FocusedId(holidayTable_, HolidayColumn::ID);
        if (!id) return;
        done = store_.ExecuteSql(SqlLines({QStringLiteral(" update tb_Holiday set "), QStringLiteral(" Status= ?"),
                                           QStringLiteral(" where ID = ?")}),
                                 kDatabasePath, {status, *id});
    } else {
        done = store_.ExecuteSql(SqlLines({QStringLiteral(" update tb_Holiday set "), QStringLiteral(" Status= ?")}),
                                 kDatabasePath, {status});
    }
    if (done) ReloadHolidayTable();
}
