/*
 * Checks how DataLocation::Resolve chooses a data folder from the program's folder and an
 * environment, and how Prepare then creates that folder and its database. A bin folder counts as
 * an install only with share/jiyin/schema.sql beside it under the same prefix. JIYIN_DATA_DIR
 * beats both the install and the build tree. Environments are built from scratch, so the real
 * user's variables never reach Resolve.
 */
#include "DataLocation.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment Env(std::initializer_list<std::pair<const char*, QString>> values)
{
    // The environment starts empty, and only the given pairs are added.
    QProcessEnvironment env;
    for (const auto& [name, value] : values) env.insert(QLatin1String(name), value);
    return env;
}

// A prefix with bin/ and, when `withSchema`, share/jiyin/schema.sql, as an
// install leaves it.
QString MakePrefix(const QTemporaryDir& dir, bool withSchema)
{
    QDir(dir.path()).mkpath(QStringLiteral("prefix/bin"));
    if (withSchema) {
        QDir(dir.path()).mkpath(QStringLiteral("prefix/share/jiyin"));
        QFile schema(dir.filePath(QStringLiteral("prefix/share/jiyin/schema.sql")));
        schema.open(QIODevice::WriteOnly);
        schema.write(SchemaText());
    }
    // The bin folder is returned because it is what Resolve receives as programDir.
    return dir.filePath(QStringLiteral("prefix/bin"));
}

TEST(DataLocation, EachKindOfStartHasItsFolder)
{
    QTemporaryDir dir;
    const QString installedBin = MakePrefix(dir, true);
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString buildBin = dir.filePath(QStringLiteral("build/bin"));
    QDir().mkpath(buildBin);
    // Installed data goes under XDG_DATA_HOME/jiyin/Data only when that path is absolute,
    // otherwise under HOME/.local/share/jiyin/Data; a trailing slash on the override is dropped.
    struct Case {
        const char* what;
        QString programDir;
        QProcessEnvironment env;
        DataLocation::Kind kind;
        QString dataDir;
    } cases[] = {
        {"build tree", buildBin, Env({{"HOME", home}}), DataLocation::Kind::BesideProgram, buildBin + QStringLiteral("/Data")},
        {"installed, XDG_DATA_HOME", installedBin, Env({{"HOME", home}, {"XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg"))}}),
         DataLocation::Kind::Installed, dir.filePath(QStringLiteral("xdg/jiyin/Data"))},
        {"installed, no XDG_DATA_HOME", installedBin, Env({{"HOME", home}}), DataLocation::Kind::Installed,
         home + QStringLiteral("/.local/share/jiyin/Data")},
        {"installed, relative XDG_DATA_HOME is ignored", installedBin, Env({{"HOME", home}, {"XDG_DATA_HOME", QStringLiteral("rel")}}),
         DataLocation::Kind::Installed, home + QStringLiteral("/.local/share/jiyin/Data")},
        {"override beats install", installedBin, Env({{"HOME", home}, {"JIYIN_DATA_DIR", QStringLiteral("/srv/bells/")}}),
         DataLocation::Kind::FromEnvironment, QStringLiteral("/srv/bells")},
        {"override beats build tree", buildBin, Env({{"JIYIN_DATA_DIR", QStringLiteral("/srv/bells")}}),
         DataLocation::Kind::FromEnvironment, QStringLiteral("/srv/bells")},
    };
    for (const Case& c : cases) {
        const DataLocation location = DataLocation::Resolve(c.programDir, c.env);
        EXPECT_EQ(location.kind, c.kind) << c.what;
        EXPECT_EQ(location.dataDir, c.dataDir) << c.what;
    }
    // A bin folder without an installed schema beside it is not an install.
    QTemporaryDir bare;
    EXPECT_EQ(DataLocation::Resolve(MakePrefix(bare, false), Env({{"HOME", home}})).kind, DataLocation::Kind::BesideProgram);
}

TEST(DataLocation, AnInstalledStartMakesItsDatabaseOnceAndNeverOverwritesIt)
{
    QTemporaryDir dir;
    const QString bin = MakePrefix(dir, true);
    const DataLocation location =
        DataLocation::Resolve(bin, Env({{"HOME", dir.path()}, {"XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg"))}}));
    // An empty string from Prepare means the folder and database file were made.
    ASSERT_EQ(location.Prepare("mpo&tkw"), QString());
    ASSERT_TRUE(QFile::exists(location.DatabaseFile()));

    FakeMessageBoxes boxes;
    SqliteHelper store(bin, "mpo&tkw", boxes, location.dataDir);
    ASSERT_TRUE(store.ExecuteSql(QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) "
                                                "values ('寒假', '已启用', '2027-01-20', '2027-02-20')"),
                                 kDatabasePath));
    // Preparing again must keep the existing file, so the row inserted through the store is still
    // counted.
    ASSERT_EQ(location.Prepare("mpo&tkw"), QString());  // the next start
    EXPECT_EQ(store.QueryTable(QStringLiteral("select * from tb_Holiday"), kDatabasePath).RowCount(), 1);
}

TEST(DataLocation, AFolderThatCannotBeMadeIsReported)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    const DataLocation location =
        DataLocation::Resolve(dir.path(), Env({{"JIYIN_DATA_DIR", dir.filePath(QStringLiteral("file/Data"))}}));
    EXPECT_TRUE(location.Prepare("mpo&tkw").startsWith(QStringLiteral("无法创建数据目录："))) << location.Prepare("k").toStdString();
}

}  // namespace
