/*
 * Loads the plan, holiday and make-up day lists from SQLite and runs their context-menu commands.
 * Reloads hand plan rows to the book before filling a table, and fill tables only while a view is
 * shown. Each command first reads the stored row to describe it, returning false through Gone when
 * it is missing. It then writes through Write, which uses the change recorder when there is one
 * and keeps the store's error text in lastFailure_. Holidays and make-up days share one code path,
 * set by a SideTable.
 */
#include "PlanLists.h"
#include "RowId.h"

#include "ColumnLayouts.h"
#include "MessageBoxes.h"
#include "PlanBook.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "TableFill.h"
#include "Words.h"
#include "RowTableModel.h"

// fields lists the columns in table order; entries from index 2 on are what StoredSideText reads
// to describe a row, and orderBy picks the list's sort column.
const PlanLists::SideTable PlanLists::kHolidays = {
    QStringLiteral("tb_Holiday"), HolidayColumn::ID, {"ID", "Status", "HolidayName", "BeginDate", "EndDate"},
    QStringLiteral("BeginDate"), PlanLists::DeleteAllHolidaysQuestion()};
const PlanLists::SideTable PlanLists::kWorkdays = {
    QStringLiteral("tb_Workday"), WorkdayColumn::ID, {"ID", "Status", "WorkdayName", "WorkDate", "FollowWeekday"},
    QStringLiteral("WorkDate"), PlanLists::DeleteAllWorkdaysQuestion()};

PlanLists::PlanLists(SqliteHelper& store, RowTableModel& holidayTable,
                     RowTableModel* workdayTable, PlanBook* book, ChangeRecorder* changes)
    : store_(store), holidayTable_(holidayTable), workdayTable_(workdayTable), book_(book), changes_(changes)
{
}

bool PlanLists::Write(const std::vector<SqlStatement>& statements, const Change& change, std::vector<int>* changed,
                      std::vector<qint64>* ids)
{
    // Cleared first so LastFailure only ever describes this call.
    lastFailure_.clear();
    try {
        // With a recorder, the statements and the change record are written by it under actor_.
        // Without one, the statements run as a plain transaction and nothing is recorded.
        std::vector<qint64> inserted = changes_ ? changes_->Execute(statements, actor_, change, changed)
                                                : store_.ExecuteTransaction(kDatabasePath, statements, changed);
        if (ids) *ids = std::move(inserted);
        return true;
    } catch (const std::exception& error) {
        // Any exception from either path becomes text and a false result; nothing is thrown on.
        lastFailure_ = SqliteError::TextOf(error);
        return false;
    }
}

QString PlanLists::Describe(const PlanRow& p)
{
    // Speech text stands in for the music path whenever SpeechRepeat is set. Empty parts are
    // removed, so a plan with no play date loses that entry, but the time range always stays since
    // it holds the dash.
    QStringList parts{p.PlanType, p.PlayDate, p.BeginTime + QLatin1Char('-') + p.EndTime,
                      p.SpeechRepeat.isEmpty() ? p.MusicUrl : p.SpeechText};
    parts.removeAll(QString());
    return p.PlanName + QStringLiteral("（") + parts.join(QStringLiteral("，")) + QStringLiteral("）");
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

void PlanLists::ReloadPlanTable(RowTableModel& table, const QString& kind)
{
    // Only enabled and disabled plans are listed; rows with run statuses stay out of the table.
    ResultTable result = QueryPlans(store_,
                                    SqlLines({QStringLiteral(" where p.PlanType = ?"),
                                              QStringLiteral(" and p.Status in('已启用','已禁用')"),
                                              QStringLiteral(" order by p.BeginTime asc, p.ID asc ")}),
                                    {kind});
    Show(table, kind, PlanRowsOf(result));
}

void PlanLists::ReloadPlan(RowTableModel& table, const QString& kind, const QString& id)
{
    const auto number = RowId(id);
    // Without a book, or with an ID that is not a number, the whole kind is read again instead.
    if (!book_ || !number) return ReloadPlanTable(table, kind);
    ResultTable result = QueryPlans(store_,
                                    SqlLines({QStringLiteral(" where p.ID = ? and p.PlanType = ?"),
                                              QStringLiteral(" and p.Status in('已启用','已禁用')")}),
                                    {*number, kind});
    // No row means the plan was deleted, changed kind or left the enabled and disabled statuses,
    // so the book drops it.
    book_->Put(PlanKindOf(kind), id, result.Eof() ? std::nullopt : std::optional<PlanRow>(PlanRowOf(result)));
    if (!viewed_) return;
    std::vector<PlanRow> rows;
    // The table is refilled from every record of the kind in the book, not only the one plan.
    for (const PlanRecord& plan : book_->Records(PlanKindOf(kind))) rows.push_back(plan.row);
    FillPlanTable(table, rows);
}

void PlanLists::ReloadPlanTables(const std::vector<std::pair<QString, RowTableModel*>>& tables)
{
    // One pass over tb_Plan, in the order each kind's own reload gives.
    ResultTable result = QueryPlans(store_,
                                    SqlLines({QStringLiteral(" where p.Status in('已启用','已禁用')"),
                                              QStringLiteral(" order by p.BeginTime asc, p.ID asc ")}),
                                    {});
    const std::vector<PlanRow> plans = PlanRowsOf(result);
    for (const auto& [kind, table] : tables) {
        std::vector<PlanRow> ofKind;
        // Filtering keeps the begin time, then ID, order of the single query, so each table
        // matches what ReloadPlanTable gives. A kind with no plans gets an empty list.
        for (const PlanRow& plan : plans)
            if (plan.PlanType == kind) ofKind.push_back(plan);
        Show(*table, kind, ofKind);
    }
}

void PlanLists::Show(RowTableModel& table, const QString& kind, const std::vector<PlanRow>& plans)
{
    // The records first: the list's listeners may look the plans up.
    if (book_) book_->Load(PlanKindOf(kind), plans);
    if (viewed_) FillPlanTable(table, plans);
}

QStringList PlanLists::UnlistedPlans(int limit)
{
    const QStringList kinds{Kind::Once, Kind::Day, Kind::Week, Kind::Month};
    const QStringList statuses{Status::Enabled, Status::Disabled, Status::Waiting, Status::Playing, Status::Done,
                               Status::UserStopped, Status::PlayFailed, Status::Missed, Status::Muted};
    SqlParams params;
    // Parameters are bound in the order of the placeholders: all kinds, then all statuses.
    for (const QString& word : kinds + statuses) params << word;
    // One ? per word, joined by commas; four kinds give ?,?,?,?.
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
        // Rows past the limit are still counted but not described.
        if (count >= limit) continue;
        const QString type = result.FieldAsString(QStringLiteral("PlanType"));
        const QString status = result.FieldAsString(QStringLiteral("Status"));
        // When the kind is unknown only the kind is named, even if the status is wrong too.
        const QString what = !kinds.contains(type) ? QStringLiteral("类型“%1”").arg(type) : QStringLiteral("状态“%1”").arg(status);
        problems << QStringLiteral("计划“%1”（ID %2）的%3无法识别，未列出，也不会播放")
                        .arg(result.FieldAsString(QStringLiteral("PlanName")), result.FieldAsString(QStringLiteral("ID")), what);
    }
    // For example, seven unknown rows with limit 5 give five lines and a sixth saying there are
    // two more.
    if (count > limit) problems << QStringLiteral("另有 %1 个计划同样无法识别").arg(count - limit);
    return problems;
}

void PlanLists::ReloadHolidayTable() { ReloadSide(kHolidays, holidayTable_); }

void PlanLists::ReloadWorkdayTable()
{
    if (workdayTable_) ReloadSide(kWorkdays, *workdayTable_);
}

void PlanLists::ReloadSide(const SideTable& side, RowTableModel& table)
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
        // The workday list is emptied rather than left with stale rows.
        table.ClearRows();
    }
}

bool PlanLists::Gone(const QString& noun, const QString& id)
{
    // The reason goes into lastFailure_ so the caller can show it as it shows a store error.
    lastFailure_ = QStringLiteral("此%1已不存在（ID %2）").arg(noun, id);
    return false;
}

QString PlanLists::StoredPlanText(qint64 id, const QString& kind)
{
    // No status filter applies here, so a plan of any status can be described, but it must still
    // be of the given kind.
    ResultTable stored = QueryPlans(store_, QStringLiteral(" where p.ID = ? and p.PlanType = ?"), {id, kind});
    return stored.Eof() ? QString() : Describe(PlanRowOf(stored));
}

qint64 PlanLists::CountOf(const QString& table, const QString& kind)
{
    // The table's name is the program's own word; the kind is bound.
    const QString sql = QStringLiteral("select count(*) from ") + table + (kind.isEmpty() ? QString() : QStringLiteral(" where PlanType = ?"));
    ResultTable result = store_.QueryTable(sql, kDatabasePath, kind.isEmpty() ? SqlParams{} : SqlParams{kind});
    // An empty result counts as zero.
    return result.Eof() ? 0 : result.FieldAsString(0).toLongLong();
}

bool PlanLists::DeletePlans(const QString& kind, const QString& id)
{
    bool deleted = false;
    if (id.isEmpty()) {
        // The count is read before the delete so the record can say how many were removed.
        const qint64 count = CountOf(QStringLiteral("tb_Plan"), kind);
        deleted = Write({{SqlLines({QStringLiteral(" delete from tb_Plan "), QStringLiteral(" where PlanType = ?")}), {kind}}},
                        {QStringLiteral("删除全部计划"), QStringLiteral("【%1】%2 个").arg(kind).arg(count), QString()});
    } else {
        const auto number = RowId(id);
        const QString before = number ? StoredPlanText(*number, kind) : QString();
        // An ID that is not a number, or one with no stored plan of this kind, is reported as gone
        // and nothing is written.
        if (before.isEmpty()) return Gone(QStringLiteral("计划"), id);
        deleted = Write({{SqlLines({QStringLiteral(" delete from tb_Plan "), QStringLiteral(" where ID = ?")}), {*number}}},
                        {QStringLiteral("删除计划"), before, QString()});
    }
    // Side rows are cleared only after a delete that succeeded.
    if (deleted) DeleteOrphanOutputs();
    return deleted;
}

std::vector<PlanRow> PlanLists::AllPlans()
{
    // Unlike the list reloads, no kind or status filter applies.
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
        // Each side table is cleaned in its own transaction, so a failure in one does not stop the
        // others.
        store_.ExecuteTransaction(kDatabasePath, {{QStringLiteral("delete from tb_PlanOutput where PlanID not in (select ID from tb_Plan)"), {}}});
    } catch (const std::exception&) {
    }
    try {
        store_.ExecuteTransaction(kDatabasePath, {{QStringLiteral("delete from tb_PlanSpeech where PlanID not in (select ID from tb_Plan)"), {}}});
    } catch (const std::exception&) {
    }
    try {
        store_.ExecuteTransaction(kDatabasePath, {{QStringLiteral("delete from tb_PlanScheme where PlanID not in (select ID from tb_Plan)"), {}}});
    } catch (const std::exception&) {
    }
}

QString PlanLists::StoredSideText(const SideTable& side, qint64 id)
{
    // Name, then its dates (or its date and the weekday it follows).
    QStringList names;
    // For holidays this reads HolidayName, BeginDate and EndDate, joined by spaces.
    for (std::size_t i = 2; i < side.fields.size(); ++i) names << QLatin1String(side.fields[i]);
    ResultTable stored = store_.QueryTable(QStringLiteral("select %1 from %2 where ID = ?").arg(names.join(QStringLiteral(", ")), side.table),
                                           kDatabasePath, {id});
    if (stored.Eof()) return QString();
    QStringList cells;
    for (int column = 0; column < names.size(); ++column) cells << stored.FieldAsString(column);
    return cells.join(QLatin1Char(' '));
}

bool PlanLists::DeleteSide(const SideTable& side, const QString& id)
{
    // The noun comes from comparing table names, so any table other than the holiday table is
    // called a make-up day.
    const QString noun = side.table == kHolidays.table ? QStringLiteral("节假日") : QStringLiteral("调休上班日");
    if (id.isEmpty()) {
        // Deleting all removes the whole side table's rows; there is no kind to filter on.
        const qint64 count = CountOf(side.table);
        return Write({{SqlLines({QStringLiteral(" delete from ") + side.table + QLatin1Char(' ')}), {}}},
                     {QStringLiteral("删除全部") + noun, QStringLiteral("%1 个").arg(count), QString()});
    }
    const auto number = RowId(id);
    const QString before = number ? StoredSideText(side, *number) : QString();
    if (before.isEmpty()) return Gone(noun, id);
    return Write({{SqlLines({QStringLiteral(" delete from ") + side.table + QLatin1Char(' '), QStringLiteral(" where ID = ?")}), {*number}}},
                 {QStringLiteral("删除") + noun, before, QString()});
}

bool PlanLists::SetPlanStatus(const QString& kind, const QString& id, const QString& status)
{
    // Only the enabled status word is worded as enabling in the record; any other status is worded
    // as disabling.
    const bool enable = status == Status::Enabled;
    if (id.isEmpty())
        return Write({{SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral(" Status= ?"),
                                 QStringLiteral(" where Status in('已禁用','已启用') "), QStringLiteral(" and PlanType = ?")}),
                       {status, kind}}},
                     {enable ? QStringLiteral("启用全部计划") : QStringLiteral("禁用全部计划"), QStringLiteral("【%1】").arg(kind), status});
    const auto number = RowId(id);
    // The single-plan update matches by ID alone; the kind is checked beforehand through
    // StoredPlanText.
    const QString name = number ? StoredPlanText(*number, kind) : QString();
    if (name.isEmpty()) return Gone(QStringLiteral("计划"), id);
    return Write({{SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral(" Status= ?"), QStringLiteral(" where ID = ?")}),
                   {status, *number}}},
                 {enable ? QStringLiteral("启用计划") : QStringLiteral("禁用计划"), name, status});
}

bool PlanLists::SetSideStatus(const SideTable& side, const QString& id, bool enable)
{
    const QString status = enable ? Status::Enabled : Status::Disabled;
    const QString noun = side.table == kHolidays.table ? QStringLiteral("节假日") : QStringLiteral("调休上班日");
    const QString what = (enable ? QStringLiteral("启用") : QStringLiteral("禁用")) + (id.isEmpty() ? QStringLiteral("全部") + noun : noun);
    if (id.isEmpty())
        return Write({{SqlLines({QStringLiteral(" update ") + side.table + QStringLiteral(" set "), QStringLiteral(" Status= ?")}), {status}}},
                     {what, QString(), status});
    const auto number = RowId(id);
    const QString before = number ? StoredSideText(side, *number) : QString();
    if (before.isEmpty()) return Gone(noun, id);
    return Write({{SqlLines({QStringLiteral(" update ") + side.table + QStringLiteral(" set "), QStringLiteral(" Status= ?"),
                             QStringLiteral(" where ID = ?")}),
                   {status, *number}}},
                 {what, before, status});
}
