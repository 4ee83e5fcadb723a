/*
 * Brings an existing database up to the tables this program expects. UpgradeSchema runs a fixed
 * list of create-if-not-exists statements, each in its own transaction, and returns the error
 * texts of those that failed. BuildLogIndex adds the tb_Log time index and lets its error
 * propagate. SchemaFailureText turns a failure into a message that tells a read-only data
 * directory or file apart from other causes.
 */
#include "SchemaUpgrade.h"

#include "SqliteError.h"
#include "SqliteHelper.h"

#include <QFileInfo>

namespace {

QStringList RunEach(SqliteHelper& store, const std::vector<QString>& statements)
{
    QStringList failures;
    for (const QString& sql : statements) {
        try {
            // One transaction per statement, so the remaining statements are still tried after a
            // failure.
            store.ExecuteTransaction(kDatabasePath, {{sql, {}}});
        } catch (const std::exception& error) {
            failures << SqliteError::TextOf(error);
        }
    }
    // Empty when every statement ran.
    return failures;
}

}  // namespace

QStringList UpgradeSchema(SqliteHelper& store)
{
    // Every statement is "if not exists", so running this at each start changes nothing on an
    // up-to-date file. It adds no columns to tables that already exist. The ChangeTime index
    // serves ChangeRecorder's day range.
    return RunEach(store, {
        QStringLiteral("create table if not exists tb_LogStart (LogID integer primary key, StartDelayMs integer, Note text)"),
        QStringLiteral("create table if not exists tb_Workday (ID integer primary key autoincrement, WorkdayName text, "
                       "Status text, WorkDate text, FollowWeekday text)"),
        QStringLiteral("create table if not exists tb_PlanOutput (PlanID integer primary key, Output text, Channel text, "
                       "FadeOutSeconds text, Chime text)"),
        QStringLiteral("create table if not exists tb_PlanSpeech (PlanID integer primary key, Text text, Repeat integer)"),
        QStringLiteral("create table if not exists tb_LogOccurrence (PlanID text, PlanType text, PlanName text, Second text, "
                       "primary key (PlanID, PlanType, PlanName, Second))"),
        QStringLiteral("create table if not exists tb_Change (ID integer primary key autoincrement, ChangeTime text, Who text, "
                       "Origin text, What text, ValueBefore text, ValueAfter text)"),
        QStringLiteral("create index if not exists ix_tb_Change_ChangeTime on tb_Change (ChangeTime)"),
        QStringLiteral("create table if not exists tb_Scheme (ID integer primary key autoincrement, SchemeName text unique, "
                       "Note text, IsDefault text)"),
        QStringLiteral("create table if not exists tb_SchemeRange (ID integer primary key autoincrement, SchemeName text, "
                       "BeginDate text, EndDate text)"),
        QStringLiteral("create table if not exists tb_SchemeDay (SwitchDate text primary key, SchemeName text)"),
        QStringLiteral("create table if not exists tb_PlanScheme (PlanID integer primary key, SchemeName text, Rotation text, "
                       "AnchorDate text)"),
        QStringLiteral("create table if not exists tb_SchemeSetting (Name text primary key, Value text)"),
        QStringLiteral("create table if not exists tb_WorkdayWeek (WorkdayID integer primary key, TermWeek integer)"),
        QStringLiteral("create table if not exists tb_Secret (Name text primary key, Value text)"),
        QStringLiteral("create table if not exists tb_PlanGroup (PlanID integer primary key, Groups text)"),
        QStringLiteral("create table if not exists tb_BundleVersion (GroupName text primary key, Hash text, "
                       "Version integer, Published text)"),
        QStringLiteral("create table if not exists tb_FollowState (Name text primary key, Value text)"),
    });
}

void BuildLogIndex(SqliteHelper& store)
{
    // Unlike UpgradeSchema, this throws. tb_Log is not in UpgradeSchema's list, so this index
    // needs that table to exist already.
    store.ExecuteTransaction(kDatabasePath,
                             {{QStringLiteral("create index if not exists ix_tb_Log_CreateTime on tb_Log (CreateTime)"), {}}});
}

QString SchemaFailureText(const SqliteHelper& store, const QString& failure)
{
    const QFileInfo file(store.AppRelativePath(kDatabasePath));
    // A missing file in a writable directory is not treated as read-only and falls to the second
    // message.
    if (!QFileInfo(file.absolutePath()).isWritable() || (file.exists() && !file.isWritable()))
        return QStringLiteral("数据目录只读：运行日志和计划状态无法保存");
    return QStringLiteral("数据库缺少数据表且无法补建，运行日志和计划状态可能无法保存：") + failure;
}
