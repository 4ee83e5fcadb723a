/*
 * Checks that files made by ProvisionDatabase and upgraded by UpgradeSchema stay readable by the
 * sqlcipher shell given only the key. It also checks that rows pass both ways between that shell
 * and the SqliteHelper store. Provisioning skips an existing file and leaves nothing behind when
 * the schema fails. The upgrade case builds a file holding only the tables defined before
 * tb_LogStart, upgrades it twice, and compares the shell's column lists before and after.
 */
#include "FakeMessageBoxes.h"
#include "Provision.h"
#include "SchemaUpgrade.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// "name:type,..." of a table, as the stock shell reports its columns.
QString Columns(const QString& file, const char* table)
{
    const QString out = TestDatabase::SqlcipherShell(file, QStringLiteral("PRAGMA table_info(%1);").arg(QLatin1String(table)));
    QStringList columns;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('|'));  // cid|name|type|notnull|default|pk
        if (fields.size() >= 3) columns << fields[1] + QLatin1Char(':') + fields[2];
    }
    return columns.join(QLatin1Char(','));
}

TEST(Provision, TheStockShellReadsTheFileWithTheKeyAloneAndFindsItsTables)
{
    TestDatabase db;
    const QString tables = TestDatabase::SqlcipherShell(
        db.DataFile(), QStringLiteral("select name from sqlite_master where type = 'table' and name like 'tb%' order by name;"));
    // All 19 tables a freshly provisioned file must hold, in name order.
    EXPECT_EQ(tables.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({QStringLiteral("tb_BundleVersion"), QStringLiteral("tb_Change"), QStringLiteral("tb_FollowState"), QStringLiteral("tb_Holiday"), QStringLiteral("tb_Log"), QStringLiteral("tb_LogOccurrence"), QStringLiteral("tb_LogStart"),
                           QStringLiteral("tb_Plan"), QStringLiteral("tb_PlanGroup"), QStringLiteral("tb_PlanOutput"), QStringLiteral("tb_PlanScheme"), QStringLiteral("tb_PlanSpeech"),
                           QStringLiteral("tb_Scheme"), QStringLiteral("tb_SchemeDay"), QStringLiteral("tb_SchemeRange"),
                           QStringLiteral("tb_SchemeSetting"), QStringLiteral("tb_Secret"), QStringLiteral("tb_Workday"), QStringLiteral("tb_WorkdayWeek")}));
    EXPECT_EQ(Columns(db.DataFile(), "tb_Plan"),
              QStringLiteral("ID:integer,PlanType:text,Status:text,PlanName:text,PlayDate:text,"
                             "BeginTime:text,EndTime:text,MusicUrl:text,LimitBeginDate:text,LimitEndDate:text"));
    EXPECT_EQ(Columns(db.DataFile(), "tb_Holiday"),
              QStringLiteral("ID:integer,HolidayName:text,Status:text,BeginDate:text,EndDate:text"));
    EXPECT_EQ(Columns(db.DataFile(), "tb_Log"),
              QStringLiteral("ID:integer,CreateTime:text,PlanType:text,Status:text,PlanName:text,"
                             "PlayDate:text,BeginTime:text,EndTime:text,MusicUrl:text,LimitBeginDate:text,"
                             "LimitEndDate:text"));
}

TEST(Provision, RowsWrittenByTheStockShellReadBackThroughTheStore)
{
    TestDatabase db;
    // The row goes in through the shell, bypassing the store, and must then read back through
    // QueryTable.
    TestDatabase::SqlcipherShell(db.DataFile(),
                                 QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) "
                                                "values ('国庆节', '已启用', '2026-10-01', '2026-10-07');"));
    ResultTable table = db.store.QueryTable(QStringLiteral("select * from tb_Holiday"), kDatabasePath);
    ASSERT_EQ(table.RowCount(), 1u);
    EXPECT_EQ(table.FieldAsString(QStringLiteral("HolidayName")), QStringLiteral("国庆节"));
    EXPECT_EQ(table.FieldAsString(QStringLiteral("EndDate")), QStringLiteral("2026-10-07"));
}

TEST(Provision, AnExistingFileIsNeverTouched)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Data/Data.dll");
    ASSERT_TRUE(ProvisionDatabase(path, SchemaText(), "mpo&tkw").isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // The invalid SQL still returns success and the bytes are unchanged, so an existing file is
    // skipped before any schema is run.
    EXPECT_TRUE(ProvisionDatabase(path, "this is not SQL", "mpo&tkw").isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(Provision, ABadSchemaLeavesNoFileBehind)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Data.dll");
    const QString error = ProvisionDatabase(path, "create tabel oops;", "mpo&tkw");
    // A failed schema returns the SQLite error text.
    EXPECT_TRUE(error.contains(QStringLiteral("syntax error"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    // Neither the target nor its .partial working file may remain.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".partial")));
}

}  // namespace

TEST(Provision, AFileOfTheThreeOriginalTablesGetsTheNewTableAndIndexAndKeepsItsRows)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Data/Data.dll"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Data"))));
    // The three tables exactly as delivered, made by the stock shell.
    QString original = QString::fromUtf8(SchemaText());
    // Cutting the schema at the first tb_LogStart definition leaves only the tables defined before
    // it.
    original.truncate(original.indexOf(QStringLiteral("CREATE TABLE IF NOT EXISTS tb_LogStart")));
    ASSERT_TRUE(original.contains(QStringLiteral("CREATE TABLE tb_Log")));
    TestDatabase::SqlcipherShell(file, original + QStringLiteral(
        "insert into tb_Log (CreateTime, Status, PlanName) values ('2026-12-14 08:00:00', '成功完成', 'old');"));
    const QString before = Columns(file, "tb_Plan") + Columns(file, "tb_Holiday") + Columns(file, "tb_Log");

    FakeMessageBoxes boxes;
    SqliteHelper store(dir.path(), QByteArrayLiteral("mpo&tkw"), boxes);
    // Both passes must succeed, and the second must leave everything as the first did.
    for (int start = 0; start < 2; ++start) {  // a second start changes nothing
        EXPECT_TRUE(UpgradeSchema(store).isEmpty());
        EXPECT_NO_THROW(BuildLogIndex(store));
    }

    // The original columns are unchanged, the new tables appear with exactly these columns, the
    // CreateTime index exists, the old row survives and no box was shown.
    EXPECT_EQ(Columns(file, "tb_Plan") + Columns(file, "tb_Holiday") + Columns(file, "tb_Log"), before);
    EXPECT_EQ(Columns(file, "tb_LogStart"), QStringLiteral("LogID:integer,StartDelayMs:integer,Note:text"));
    EXPECT_EQ(Columns(file, "tb_Workday"),
              QStringLiteral("ID:integer,WorkdayName:text,Status:text,WorkDate:text,FollowWeekday:text"));
    EXPECT_EQ(Columns(file, "tb_PlanOutput"),
              QStringLiteral("PlanID:integer,Output:text,Channel:text,FadeOutSeconds:text,Chime:text"));
    EXPECT_EQ(Columns(file, "tb_PlanSpeech"), QStringLiteral("PlanID:integer,Text:text,Repeat:integer"));
    EXPECT_EQ(TestDatabase::SqlcipherShell(file, QStringLiteral("select name from sqlite_master where type = 'index' and tbl_name = 'tb_Log';")),
              QStringLiteral("ix_tb_Log_CreateTime\n"));
    EXPECT_EQ(TestDatabase::SqlcipherShell(file, QStringLiteral("select PlanName from tb_Log;")), QStringLiteral("old\n"));
    EXPECT_TRUE(boxes.shown.empty());
}
