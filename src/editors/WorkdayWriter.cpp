#include "WorkdayWriter.h"

#include "CalendarRules.h"
#include "DateTimeText.h"
#include "MessageBoxes.h"
#include "PlanLists.h"
#include "SqliteHelper.h"
#include "Words.h"

WorkdayWriter::WorkdayWriter(SqliteHelper& store, MessageBoxes& boxes, PlanLists& lists)
    : store_(store), boxes_(boxes), lists_(lists)
{
}

QString WorkdayWriter::DateTakenMessage(const QString& date) { return QStringLiteral("提示: 此日期已有调休上班日: ") + date; }

std::optional<QString> WorkdayWriter::ValidateWorkdayFields(const QString& name, const QDate& date, const QString& follow,
                                                            WorkdayValues& values)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("提示: 请填写调休上班日名称！");
    if (!date.isValid()) return QStringLiteral("提示: 请选择日期！");
    if (CalendarRules::WeekdayOf(follow) == 0) return QStringLiteral("提示: 请选择按星期几上课！");
    values = {trimmed, DateTimeText::DateText(date), follow};
    return std::nullopt;
}

bool WorkdayWriter::DateTaken(const QString& date, const QString& exceptId)
{
    bool isNumber = false;
    const qint64 except = exceptId.toLongLong(&isNumber);
    return store_.QueryHasRows(SqlLines({QStringLiteral(" select WorkDate "), QStringLiteral(" from tb_Workday"),
                                         QStringLiteral(" where WorkDate = ? and ID <> ?")}),
                               kDatabasePath, {date, isNumber ? except : -1});
}

QString WorkdayWriter::AddWorkday(const WorkdayValues& v, bool* added)
{
    *added = false;
    if (DateTaken(v.date)) return DateTakenMessage(v.date);
    const bool ok = store_.ExecuteSql(SqlLines({QStringLiteral(" insert into tb_Workday"),
                                                QStringLiteral("(WorkdayName, Status, WorkDate, FollowWeekday )"),
                                                QStringLiteral(" values(?,"), QStringLiteral("?,?,?)")}),
                                      kDatabasePath, {v.name, Status::Enabled, v.date, v.followWeekday});
    if (!ok) return QStringLiteral("添加失败！");
    *added = true;
    lists_.ReloadWorkdayTable();
    return QStringLiteral("添加成功！");
}

QString WorkdayWriter::UpdateWorkday(const QString& id, const WorkdayValues& v)
{
    if (DateTaken(v.date, id)) return DateTakenMessage(v.date);
    bool isNumber = false;
    const qint64 number = id.toLongLong(&isNumber);
    int changed = 0;
    const bool ok = isNumber &&
                    store_.ExecuteSql(SqlLines({QStringLiteral(" update tb_Workday set "), QStringLiteral(" WorkdayName = ?"),
                                                QStringLiteral(",WorkDate = ?"), QStringLiteral(",FollowWeekday = ?"),
                                                QStringLiteral(" where ID = ?")}),
                                      kDatabasePath, {v.name, v.date, v.followWeekday, number}, &changed);
    if (!ok || changed == 0) {
        boxes_.ShowInfo(QStringLiteral("修改失败！"));
        return QStringLiteral("修改失败！");
    }
    boxes_.ShowInfo(QStringLiteral("修改成功！"));
    lists_.ReloadWorkdayTable();
    return QString();
}
