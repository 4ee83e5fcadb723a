/*
 * Checks make-up workdays and passes them to a SideWriter set up for tb_Workday, refusing a date
 * that another row already holds.
 */
#include "WorkdayWriter.h"
#include "RowId.h"
#include "PlayDate.h"

#include "DateTimeText.h"
#include "PlanLists.h"
#include "SqliteHelper.h"

WorkdayWriter::WorkdayWriter(SqliteHelper& store, PlanLists& lists)
    : store_(store),
      rows_(store, lists,
            {QStringLiteral("tb_Workday"), QStringLiteral("调休上班日"), QStringLiteral("WorkdayName"), {QStringLiteral("WorkDate"), QStringLiteral("FollowWeekday")}})
{
}

QString WorkdayWriter::DateTakenMessage(const QString& date) { return QStringLiteral("提示: 此日期已有调休上班日: ") + date; }

std::optional<QString> WorkdayWriter::ValidateWorkdayFields(const QString& name, const QDate& date, const QString& follow,
                                                            WorkdayValues& values)
{
    // Checks run in order and the first failure is returned: an empty name after trimming, an
    // invalid date, then a weekday that PlayDate::WeekdayOf maps to 0; `values` is written only
    // when all pass.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("提示: 请填写调休上班日名称！");
    if (!date.isValid()) return QStringLiteral("提示: 请选择日期！");
    if (PlayDate::WeekdayOf(follow) == 0) return QStringLiteral("提示: 请选择按星期几上课！");
    values = {trimmed, DateTimeText::DateText(date), follow};
    return std::nullopt;
}

bool WorkdayWriter::DateTaken(const QString& date, const QString& exceptId)
{
    // An empty or unparsable exceptId is bound as -1, which is how an add checks the date against
    // the stored rows.
    return store_.QueryHasRows(SqlLines({QStringLiteral(" select WorkDate "), QStringLiteral(" from tb_Workday"),
                                         QStringLiteral(" where WorkDate = ? and ID <> ?")}),
                               kDatabasePath, {date, RowId(exceptId).value_or(-1)});
}

QString WorkdayWriter::AddWorkday(const WorkdayValues& v, bool* added)
{
    *added = false;
    // `added` was cleared first, so a taken date leaves it false without reaching the writer.
    if (DateTaken(v.date)) return DateTakenMessage(v.date);
    return rows_.Add({v.name, v.date, v.followWeekday}, added);
}

QString WorkdayWriter::UpdateWorkday(const QString& id, const WorkdayValues& v)
{
    // Passing the row's own ID lets an update keep its current date without tripping the duplicate
    // check.
    if (DateTaken(v.date, id)) return DateTakenMessage(v.date);
    return rows_.Update(id, {v.name, v.date, v.followWeekday});
}
