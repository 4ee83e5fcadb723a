#pragma once

#include "CipherKey.h"
#include "MessageBoxes.h"
#include "Provision.h"
#include "SqliteHelper.h"

#include <QDate>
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

// `count` enabled plans of every kind that are not due today (the daily ones
// kept off today and tomorrow by their limit range): they are walked by every
// check but never fire.
inline void FillIdlePlans(SqliteHelper& store, int count, const QDate& today)
{
    const char* weekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const QString otherDay = QString::fromUtf8(weekdays[today.dayOfWeek() % 7]);
    const QString otherDate = today.addDays(3).toString(QStringLiteral("yyyy-MM-dd"));
    const QString otherMonthDay = QStringLiteral("每月 %1 号").arg(today.addDays(3).day());
    store.ExecuteTransaction(kDatabasePath, {{QStringLiteral(
        "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, "
        "LimitEndDate) "
        "with recursive n(i) as (select 0 union all select i + 1 from n where i < ? - 1) "
        "select case i % 4 when 0 then '每周定时播放' when 1 then '每月定时播放' when 2 then '一次性定时播放' "
        "else '每天定时播放' end, '已启用', '计划 ' || i, "
        "case i % 4 when 0 then ? when 1 then ? when 2 then ? else '每天' end, "
        "printf('%02d:%02d:%02d', i / 3600 % 24, i / 60 % 60, i % 60), "
        "printf('%02d:%02d:%02d', i / 3600 % 24, i / 60 % 60, i % 60), '/home/school/音乐/bell.mp3', "
        "case i % 4 when 3 then ? else '不限制' end, case i % 4 when 3 then ? else '不限制' end from n"),
            {count, otherDay, otherMonthDay, otherDate, today.toString(QStringLiteral("yyyy-MM-dd")),
             today.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))}}});
}
