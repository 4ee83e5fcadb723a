#include "SchemaUpgrade.h"

#include "SqliteHelper.h"

void UpgradeSchema(SqliteHelper& store)
{
    store.ExecuteTransaction(
        kDatabasePath,
        {{QStringLiteral("create table if not exists tb_LogStart (LogID integer primary key, StartDelayMs integer, Note text)"), {}},
         {QStringLiteral("create table if not exists tb_Workday (ID integer primary key autoincrement, WorkdayName text, "
                         "Status text, WorkDate text, FollowWeekday text)"),
          {}},
         {QStringLiteral("create index if not exists ix_tb_Log_CreateTime on tb_Log (CreateTime)"), {}},
         {QStringLiteral("create table if not exists tb_PlanOutput (PlanID integer primary key, Output text, Channel text, "
                         "FadeOutSeconds text, Chime text)"),
          {}}});
}
