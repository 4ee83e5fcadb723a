#include "SchemaUpgrade.h"

#include "SqliteError.h"
#include "SqliteHelper.h"

QStringList UpgradeSchema(SqliteHelper& store)
{
    const QString statements[] = {
        QStringLiteral("create table if not exists tb_LogStart (LogID integer primary key, StartDelayMs integer, Note text)"),
        QStringLiteral("create table if not exists tb_Workday (ID integer primary key autoincrement, WorkdayName text, "
                       "Status text, WorkDate text, FollowWeekday text)"),
        QStringLiteral("create table if not exists tb_PlanOutput (PlanID integer primary key, Output text, Channel text, "
                       "FadeOutSeconds text, Chime text)"),
        QStringLiteral("create index if not exists ix_tb_Log_CreateTime on tb_Log (CreateTime)"),
    };
    QStringList failures;
    for (const QString& sql : statements) {
        try {
            store.ExecuteTransaction(kDatabasePath, {{sql, {}}});
        } catch (const std::exception& error) {
            failures << SqliteError::TextOf(error);
        }
    }
    return failures;
}
