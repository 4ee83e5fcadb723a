/*
 * Writes rows straight into the test database with parameterised SQL. A failed write fails the
 * test through ASSERT_TRUE, which returns only from the helper, so the calling test itself keeps
 * running.
 */
#include "Fixtures.h"

#include <QStringList>
#include <gtest/gtest.h>

void InsertPlan(SqliteHelper& store, const QString& kind, const QString& status, const QString& name,
                const QString& beginTime, const QString& playDate)
{
    const QString sql = SqlLines({QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, "
                                                 "EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"),
                                  QStringLiteral("values (?, ?, ?, ?, ?, ?, ?, ?, ?)")});
    // Every plan ends at 23:00:00 and has no date limit, and its music path comes from its name:
    // the name "a" gives /music/a.mp3.
    ASSERT_TRUE(store.ExecuteSql(sql, kDatabasePath,
                                 {kind, status, name, playDate, beginTime, QStringLiteral("23:00:00"),
                                  QStringLiteral("/music/") + name + QStringLiteral(".mp3"), QStringLiteral("不限制"),
                                  QStringLiteral("不限制")}));
}

void InsertHoliday(SqliteHelper& store, const QString& name, const QString& status, const QString& begin,
                   const QString& end)
{
    ASSERT_TRUE(store.ExecuteSql(
        QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) values (?, ?, ?, ?)"),
        kDatabasePath, {name, status, begin, end}));
}

void InsertLog(SqliteHelper& store, const QString& createTime, const QString& name)
{
    // Log rows get a fixed plan type and status; only the time and the name vary.
    ASSERT_TRUE(store.ExecuteSql(
        QStringLiteral("insert into tb_Log (CreateTime, PlanType, Status, PlanName) values (?, '每天定时播放', '成功完成', ?)"),
        kDatabasePath, {createTime, name}));
}

QString RowStates(SqliteHelper& store, const QString& table)
{
    // The table name is pasted into the SQL, so it must be a table that has ID and Status columns.
    // For example, rows 1 and 2 with statuses x and y give "1:x 2:y", and an empty table gives "".
    ResultTable result = store.QueryTable(QStringLiteral("select ID, Status from %1 order by ID").arg(table), kDatabasePath);
    QStringList states;
    for (; !result.Eof(); result.Next())
        states << result.FieldAsString(QStringLiteral("ID")) + QLatin1Char(':') + result.FieldAsString(QStringLiteral("Status"));
    return states.join(QLatin1Char(' '));
}
