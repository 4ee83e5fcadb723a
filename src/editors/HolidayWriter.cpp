/*
 * Checks holiday names and date ranges and writes them to tb_Holiday. Writes go through a
 * SideWriter set up with the table, its list word, the name column and the two date columns.
 * Adding first refuses a name already stored; updating passes straight to the SideWriter.
 */
#include "HolidayWriter.h"

#include "DateTimeText.h"
#include "PlanLists.h"
#include "SqliteHelper.h"

HolidayWriter::HolidayWriter(SqliteHelper& store, PlanLists& lists)
    : store_(store),
      rows_(store, lists,
            {QStringLiteral("tb_Holiday"), QStringLiteral("节假日"), QStringLiteral("HolidayName"), {QStringLiteral("BeginDate"), QStringLiteral("EndDate")}})
{
}

std::optional<QString> HolidayWriter::ValidateHolidayFields(const QString& name, const QDate& begin, const QDate& end,
                                                            HolidayValues& values)
{
    // The trimmed name is the one both checked and stored.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("提示: 请填写节假日名称！");
    // An unparsed date gets the same message as a reversed range; begin equal to end is allowed,
    // for a one-day holiday.
    if (!begin.isValid() || !end.isValid() || end < begin) return QStringLiteral("提示: 【结束日期】不能小于【开始日期】！");
    // `values` is written only when every check passes.
    values = {trimmed, DateTimeText::DateText(begin), DateTimeText::DateText(end)};
    return std::nullopt;
}

bool HolidayWriter::HolidayNameExists(const QString& name)
{
    // The name is bound as a parameter and matched exactly.
    return store_.QueryHasRows(SqlLines({QStringLiteral(" select HolidayName "), QStringLiteral(" from tb_Holiday"),
                                         QStringLiteral(" where HolidayName = ?")}),
                               kDatabasePath, {name});
}

QString HolidayWriter::AddHoliday(const HolidayValues& v, bool* added)
{
    *added = false;
    // `added` stays false. Quotes are removed only from the shown name.
    if (HolidayNameExists(v.name)) return QStringLiteral("此节假日名称已存在: ") + QString(v.name).remove(QLatin1Char('\''));
    // The SideWriter sets `added` and gives the status text.
    return rows_.Add({v.name, v.beginDate, v.endDate}, added);
}

QString HolidayWriter::UpdateHoliday(const QString& id, const HolidayValues& v)
{
    // Updating does not look for a name already used by another holiday.
    return rows_.Update(id, {v.name, v.beginDate, v.endDate});
}
