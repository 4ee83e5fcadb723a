#include "HolidayWriter.h"

#include "DateTimeText.h"
#include "MessageBoxes.h"
#include "PlanLists.h"
#include "SqliteHelper.h"
#include "Words.h"

HolidayWriter::HolidayWriter(SqliteHelper& store, MessageBoxes& boxes, PlanLists& lists)
    : store_(store), boxes_(boxes), lists_(lists)
{
}

std::optional<QString> HolidayWriter::ValidateHolidayFields(const QString& name, const QDate& begin, const QDate& end,
                                                            HolidayValues& values)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("提示: 请填写节假日名称！");
    if (!begin.isValid() || !end.isValid() || end < begin) return QStringLiteral("提示: 【结束日期】不能小于【开始日期】！");
    values = {trimmed, DateTimeText::DateText(begin), DateTimeText::DateText(end)};
    return std::nullopt;
}

bool HolidayWriter::HolidayNameExists(const QString& name)
{
    return store_.QueryHasRows(SqlLines({QStringLiteral(" select HolidayName "), QStringLiteral(" from tb_Holiday"),
                                         QStringLiteral(" where HolidayName = ?")}),
                               kDatabasePath, {name});
}

QString HolidayWriter::AddHoliday(const HolidayValues& v, bool* added)
{
    *added = false;
    if (HolidayNameExists(v.name)) return QStringLiteral("此节假日名称已存在: ") + QString(v.name).remove(QLatin1Char('\''));
    const bool ok = store_.ExecuteSql(SqlLines({QStringLiteral(" insert into tb_Holiday"),
                                                QStringLiteral("(HolidayName, Status, BeginDate, EndDate )"),
                                                QStringLiteral(" values(?,"), QStringLiteral("?,?,?)")}),
                                      kDatabasePath, {v.name, Status::Enabled, v.beginDate, v.endDate});
    if (!ok) return QStringLiteral("添加失败！");
    *added = true;
    lists_.ReloadHolidayTable();
    return QStringLiteral("添加成功！");
}

bool HolidayWriter::UpdateHoliday(const QString& id, const HolidayValues& v)
{
    bool isNumber = false;
    const qint64 number = id.toLongLong(&isNumber);
    int changed = 0;
    const bool ok = isNumber &&
                    store_.ExecuteSql(SqlLines({QStringLiteral(" update tb_Holiday set "), QStringLiteral(" HolidayName = ?"),
                                                QStringLiteral(",BeginDate   = ?"), QStringLiteral(",EndDate= ?"),
                                                QStringLiteral(" where ID = ?")}),
                                      kDatabasePath, {v.name, v.beginDate, v.endDate, number}, &changed);
    if (!ok || changed == 0) {
        boxes_.ShowInfo(QStringLiteral("修改失败！"));
        return false;
    }
    boxes_.ShowInfo(QStringLiteral("修改成功！"));
    lists_.ReloadHolidayTable();
    return true;
}
