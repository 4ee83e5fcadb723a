#pragma once

#include "CipherKey.h"
#include "MessageBoxes.h"
#include "Provision.h"
#include "SqliteHelper.h"

#include <QFile>
#include <QTemporaryDir>

// Boxes that never wait; a failed statement ends the benchmark.
class SilentBoxes final : public MessageBoxes {
public:
    void ShowInfo(const QString&) override {}
    void ShowError(const QString& text) override { qFatal("error: %s", qPrintable(text)); }
    bool AskYesNo(const QString&) override { return false; }
    void ShowPlain(const QString& text) override { qFatal("statement failed: %s", qPrintable(text)); }
};

// A provisioned database with the real key in a temporary program directory.
struct BenchDatabase {
    QTemporaryDir dir;
    SilentBoxes boxes;
    SqliteHelper store{dir.path(), DatabaseKeyFromEnvironment(), boxes};

    BenchDatabase()
    {
        QFile schema(QStringLiteral(JIYIN_SCHEMA_FILE));
        if (!schema.open(QIODevice::ReadOnly)) qFatal("cannot read the schema");
        const QString error =
            ProvisionDatabase(store.AppRelativePath(kDatabasePath), schema.readAll(), DatabaseKeyFromEnvironment());
        if (!error.isEmpty()) qFatal("%s", qPrintable(error));
    }
};

// A run log of `rows` rows ending yesterday, a minute apart.
inline void FillRunLog(SqliteHelper& store, int rows)
{
    store.ExecuteTransaction(
        kDatabasePath,
        {{QStringLiteral("insert into tb_Log (CreateTime, PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                         "LimitBeginDate, LimitEndDate) "
                         "with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                         "select strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime', '-1 day', '-' || (i * 60) || ' seconds'), "
                         "'每天定时播放', '成功完成', '第 ' || (i % 60) || ' 节铃声', '每天', '08:00:00', '08:00:30', "
                         "'/home/school/音乐/bell.mp3', '不限制', '不限制' from n"),
          {rows}}});
}
