#include "PlanLists.h"
#include "RowId.h"

#include "ColumnLayouts.h"
#include "MessageBoxes.h"
#include "PlanBook.h"
#include "SqliteError.h"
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
    return RowId(table.GetCell(idColumn, row));
}

}  // namespace

const PlanLists::SideTable PlanLists::kHolidays = {
    QStringLiteral("tb_Holiday"), HolidayColumn::ID, {"ID", "Status", "HolidayName", "BeginDate", "EndDate"},
    QStringLiteral("BeginDate"), PlanLists::DeleteAllHolidaysQuestion()};
const PlanLists::SideTable PlanLists::kWorkdays = {
    QStringLiteral("tb_Workday"), WorkdayColumn::ID, {"ID", "Status", "WorkdayName", "WorkDate", "FollowWeekday"},
    QStringLiteral("WorkDate"), PlanLists::DeleteAllWorkdaysQuestion()};

PlanLists::PlanLists(SqliteHelper& store, MessageBoxes& boxes, TVirtualTreeAdapter& holidayTable,
                     TVirtualTreeAdapter* workdayTable, PlanBook* book)
    : store_(store), boxes_(boxes), holidayTable_(holidayTable), workdayTable_(workdayTable), book_(book)
{
}

QString PlanLists::DeleteAllWorkdaysQuestion()
{
    return QStringLiteral("即将删除【调休上班日】的全部记录，删除后不能恢复！\r\r选择【是】继续删除，选择【否】取消操作。");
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
    ResultTable result = QueryPlans(store_,
                                    SqlLines({QStringLiteral(" where p.PlanType = ?"),
                                              QStringLiteral(" and p.Status in('已启用','已禁用')"),
                                              QStringLiteral(" order by p.BeginTime asc, p.ID asc ")}),
                                    {kind});
    Show(table, kind, PlanRowsOf(result));
}

void PlanLists::ReloadPlanTables(const std::vector<std::pair<QString, TVirtualTreeAdapter*>>& tables)
{
    // One pass over tb_Plan, in the order each kind's own reload gives.
    ResultTable result = QueryPlans(store_,
                                    SqlLines({QStringLiteral(" where p.Status in('已启用','已禁用')"),
                                              QStringLiteral(" order by p.BeginTime asc, p.ID asc ")}),
                                    {});
    const std::vector<PlanRow> plans = PlanRowsOf(result);
    for (const auto& [kind, table] : tables) {
        std::vector<PlanRow> ofKind;
        for (const PlanRow& plan : plans)
            if (plan.PlanType == kind) ofKind.push_back(plan);
        Show(*table, kind, ofKind);
    }
}

void PlanLists::Show(TVirtualTreeAdapter& table, const QString& kind, const std::vector<PlanRow>& plans)
{
    // The records first: the list's listeners may look the plans up.
    if (book_) book_->Load(PlanKindOf(kind), plans);
    FillPlanTable(table, plans);
}

QStringList PlanLists::UnlistedPlans(int limit)
{
    const QStringList kinds{Kind::Once, Kind::Day, Kind::Week, Kind::Month};
    const QStringList statuses{Status::Enabled, Status::Disabled, Status::Waiting, Status::Playing, Status::Done,
                               Status::UserStopped, Status::PlayFailed, Status::Missed, Status::Muted};
    SqlParams params;
    for (const QString& word : kinds + statuses) params << word;
    const QString kindMarks = QStringList(kinds.size(), QStringLiteral("?")).join(QLatin1Char(','));
    const QString statusMarks = QStringList(statuses.size(), QStringLiteral("?")).join(QLatin1Char(','));
    ResultTable result = store_.QueryTable(
        SqlLines({QStringLiteral(" select ID, PlanType, Status, PlanName from tb_Plan "),
                  QStringLiteral(" where PlanType is null or PlanType not in(%1) or Status is null or Status not in(%2) ")
                      .arg(kindMarks, statusMarks),
                  QStringLiteral(" order by ID ")}),
        kDatabasePath, params);
    QStringList problems;
    int count = 0;
    for (; !result.Eof(); result.Next(), ++count) {
        if (count >= limit) continue;
        const QString type = result.FieldAsString(QStringLiteral("PlanType"));
        const QString status = result.FieldAsString(QStringLiteral("Status"));
        const QString what = !kinds.contains(type) ? QStringLiteral("类型“%1”").arg(type) : QStringLiteral("状态“%1”").arg(status);
        problems << QStringLiteral("计划“%1”（ID %2）的%3无法识别，未列出，也不会播放")
                        .arg(result.FieldAsString(QStringLiteral("PlanName")), result.FieldAsString(QStringLiteral("ID")), what);
    }
    if (count > limit) problems << QStringLiteral("另有 %1 个计划同样无法识别").arg(count - limit);
    return problems;
}

void PlanLists::ReloadHolidayTable() { ReloadSide(kHolidays, holidayTable_); }

void PlanLists::ReloadWorkdayTable()
{
    if (workdayTable_) ReloadSide(kWorkdays, *workdayTable_);
}

void PlanLists::ReloadSide(const SideTable& side, TVirtualTreeAdapter& table)
{
    // The table and column names are the program's own words, never input.
    const QString sql = SqlLines({QStringLiteral(" select * "), QStringLiteral(" from ") + side.table + QLatin1Char(' '),
                                  QStringLiteral(" order by ") + side.orderBy + QStringLiteral(" asc ")});
    try {
        ResultTable result = store_.QueryTable(sql, kDatabasePath);
        FillTable(table, result, side.fields);
    } catch (const std::exception& error) {
        // A side table this file lacks (and its folder cannot take) holds nothing.
        if (side.table == kHolidays.table || !SqliteError::IsMissingTable(error, side.table)) throw;
        table.ClearRows();
    }
}

void PlanLists::DeletePlans(const QString& kind, TVirtualTreeAdapter& table, bool onlyFocused)
{
    if (!onlyFocused) {
        if (!boxes_.AskYesNo(DeleteAllPlansQuestion(kind))) return;
        if (store_.ExecuteSql(SqlLines({QStringLiteral(" delete from tb_Plan "), QStringLiteral(" where PlanType = ?")}),
                              kDatabasePath, {kind}))
            DeleteOrphanOutputs();
    } else {
        const auto id = FocusedId(table, PlanColumn::ID);
        if (!id) return;
        if (store_.ExecuteSql(SqlLines({QStringLiteral(" delete from tb_Plan "), QStringLiteral(" where PlanType = ?"),
                                        QStringLiteral(" and ID = ?")}),
                              kDatabasePath, {kind, *id}))
            DeleteOrphanOutputs();
    }
    ReloadPlanTable(table, kind);
}

std::vector<PlanRow> PlanLists::AllPlans()
{
    std::vector<PlanRow> plans;
    for (ResultTable result = QueryPlans(store_, QStringLiteral(" order by p.ID"), {}); !result.Eof(); result.Next())
        plans.push_back(PlanRowOf(result));
    return plans;
}

void PlanLists::DeleteOrphanOutputs()
{
    // The output rows of deleted plans; a failure leaves rows that no plan
    // reads (IDs are never given again), so it changes nothing shown.
    try {
        store_.ExecuteTransaction(kDatabasePath, {{QStringLiteral("delete from tb_PlanOutput where PlanID not in (select ID from tb_Plan)"), {}}});
    } catch (const std::exception&) {
    }
    try {
        store_.ExecuteTransaction(kDatabasePath, {{QStringLiteral("delete from tb_PlanSpeech where PlanID not in (select ID from tb_Plan)"), {}}});
    } catch (const std::exception&) {
    }
}

void PlanLists::DeleteHolidays(bool onlyFocused) { DeleteSide(kHolidays, holidayTable_, onlyFocused); }

void PlanLists::DeleteWorkdays(bool onlyFocused)
{
    if (workdayTable_) DeleteSide(kWorkdays, *workdayTable_, onlyFocused);
}

void PlanLists::DeleteSide(const SideTable& side, TVirtualTreeAdapter& table, bool onlyFocused)
{
    if (!onlyFocused) {
        if (!boxes_.AskYesNo(side.deleteAllQuestion)) return;
        store_.ExecuteSql(SqlLines({QStringLiteral(" delete from ") + side.table + QLatin1Char(' ')}), kDatabasePath);
    } else {
        const auto id = FocusedId(table, side.idColumn);
        if (!id) return;
        store_.ExecuteSql(SqlLines({QStringLiteral(" delete from ") + side.table + QLatin1Char(' '), QStringLiteral(" where ID = ?")}),
                          kDatabasePath, {*id});
    }
    ReloadSide(side, table);
}

void PlanLists::SetFocusedPlanStatus(const QString& kind, TVirtualTreeAdapter& table, const QString& status)
{
    const auto id = FocusedId(table, PlanColumn::ID);
    if (!id) return;
    SetPlanStatus(kind, table, QString::number(*id), status);
}

void PlanLists::SetPlanStatus(const QString& kind, TVirtualTreeAdapter& table, const QString& id, const QString& status)
{
    const auto number = RowId(id);
    if (!number) return;
    if (store_.ExecuteSql(SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral(" Status= ?"),
                                    QStringLiteral(" where ID = ?")}),
                          kDatabasePath, {status, *number}))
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

void PlanLists::SetHolidayStatus(bool enable, bool onlyFocused) { SetSideStatus(kHolidays, holidayTable_, enable, onlyFocused); }

void PlanLists::SetWorkdayStatus(bool enable, bool onlyFocused)
{
    if (workdayTable_) SetSideStatus(kWorkdays, *workdayTable_, enable, onlyFocused);
}

void PlanLists::SetSideStatus(const SideTable& side, TVirtualTreeAdapter& table, bool enable, bool onlyFocused)
{
    const QString status = enable ? Status::Enabled : Status::Disabled;
    bool done = false;
    if (onlyFocused) {
        const auto id = FocusedId(table, side.idColumn);
        if (!id) return;
        done = store_.ExecuteSql(SqlLines({QStringLiteral(" update ") + side.table + QStringLiteral(" set "),
                                           QStringLiteral(" Status= ?"), QStringLiteral(" where ID = ?")}),
                                 kDatabasePath, {status, *id});
    } else {
        done = store_.ExecuteSql(SqlLines({QStringLiteral(" update ") + side.table + QStringLiteral(" set "),
                                           QStringLiteral(" Status= ?")}),
                                 kDatabasePath, {status});
    }
    if (done) ReloadSide(side, table);
}
