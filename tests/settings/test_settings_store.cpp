/*
 * Exercises the settings layer, which is built from three parts. IniHelper reads and writes keys
 * of Data/Config.ini under a given folder. AutostartEntry writes and removes a desktop autostart
 * entry under a config folder. SettingsStore combines both with message boxes, a clock and a
 * reload callback to load and save the power settings. Every fixture keeps its files inside a
 * QTemporaryDir, and failures are provoked by putting a file where a folder must be made or a
 * folder where a file must be. Returned texts, written file bytes and shown boxes are all compared
 * literally.
 */
#include "AutostartEntry.h"
#include "FakeMessageBoxes.h"
#include "IniHelper.h"
#include "ManualClock.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Read(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Parent folders are made first, so a test can plant Config.ini under Data/ before IniHelper has
// created that folder.
void Write(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
}

class IniTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, so the temporary folder already exists when IniHelper is built from its
    // path.
    IniHelper ini{dir.path()};
    QString Path() const { return dir.filePath(QStringLiteral("Data/Config.ini")); }
};

TEST_F(IniTest, ReadsValuesAsThePartsForm)
{
    // Shutdown1 and the times are found under [main] when Main is asked for, so section names
    // match without regard to case.
    Write(Path(), QStringLiteral("; hand written\n[Other]\nAutorun=1\n[main]\nautorun = 1\nShutdown1=-1\nShutdown2=0\n"
                                 "Shutdown3=yes\nShutTime1=8:05\nShutTime2=23:59:59\nShutTime3=noon\nRestTime1=7:5:9\n"));
    const QString m = QStringLiteral("Main");
    struct Flag {
        const char* key;
        bool defaultValue, expected;
    } flags[] = {{"Autorun", false, true}, {"Shutdown1", false, true}, {"Shutdown2", true, false},
                 {"Shutdown3", true, false}, {"Restart1", false, false}, {"Restart1", true, true}};
    // Any nonzero number reads as true (Shutdown1=-1), while 0 and text such as "yes" read as
    // false even with a true default; a missing Restart1 returns whichever default is passed.
    for (const Flag& f : flags) EXPECT_EQ(ini.IniReadBool(m, QLatin1String(f.key), f.defaultValue), f.expected) << f.key;

    const QTime fallback(1, 2, 3);
    struct Time {
        const char* key;
        QTime expected;
    } times[] = {{"ShutTime1", QTime(8, 5, 0)}, {"ShutTime2", QTime(23, 59, 59)}, {"ShutTime3", fallback},
                 {"RestTime1", QTime(7, 5, 9)}, {"RestTime2", fallback}};
    // "8:05" gets zero seconds and "7:5:9" becomes 07:05:09, while unparseable "noon" or a missing
    // key gives the fallback.
    for (const Time& t : times) EXPECT_EQ(ini.IniReadTime(m, QLatin1String(t.key), fallback), t.expected) << t.key;

    // String reads return the stored text unnormalised; a missing key or a missing section gives
    // the default.
    EXPECT_EQ(ini.IniReadString(m, QStringLiteral("ShutTime1"), QStringLiteral("x")), QStringLiteral("8:05"));
    EXPECT_EQ(ini.IniReadString(m, QStringLiteral("Missing"), QStringLiteral("00:00:00")), QStringLiteral("00:00:00"));
    EXPECT_EQ(ini.IniReadString(QStringLiteral("Nowhere"), QStringLiteral("Autorun"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST_F(IniTest, AMissingFileGivesDefaultsAndAnUnreadableOneGivesTheFailureValues)
{
    EXPECT_EQ(ini.IniReadBool(QStringLiteral("Main"), QStringLiteral("Autorun"), true), true);
    EXPECT_EQ(ini.IniReadTime(QStringLiteral("Main"), QStringLiteral("ShutTime1"), QTime(9, 0)), QTime(9, 0));
    QDir().mkpath(Path());  // a folder where the file should be: it cannot be read
    // With a folder in the file's place, reads return fixed failure values (empty text, false,
    // 00:00) instead of the defaults.
    EXPECT_EQ(ini.IniReadString(QStringLiteral("Main"), QStringLiteral("A"), QStringLiteral("d")), QString());
    EXPECT_FALSE(ini.IniReadBool(QStringLiteral("Main"), QStringLiteral("A"), true));
    EXPECT_EQ(ini.IniReadTime(QStringLiteral("Main"), QStringLiteral("A"), QTime(9, 0)), QTime(0, 0));
    EXPECT_FALSE(ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("A"), QStringLiteral("1")));
}

TEST_F(IniTest, WritesKeepTheFileAsAPersonWroteIt)
{
    // A new file: keys in the order first written.
    for (const char* key : {"Autorun", "Shutdown1", "ShutTime1"})
        ASSERT_TRUE(ini.IniWriteString(QStringLiteral("Main"), QLatin1String(key), QStringLiteral("0")));
    // A fresh file gets one [Main] header, and its keys appear in first-written order as
    // key=value.
    EXPECT_EQ(Read(Path()), QStringLiteral("[Main]\nAutorun=0\nShutdown1=0\nShutTime1=0\n"));

    Write(Path(), QStringLiteral("# mine\n[Main]\nAutorun=1\nCustom=keep me\n\n[Other]\nx=1\n"));
    // The lowercase key rewrites the existing Autorun line in place, keeping its spelling, the
    // comment, Custom and the blank line.
    ASSERT_TRUE(ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("autorun"), QStringLiteral("-1")));
    ASSERT_TRUE(ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("RestTime1"), QStringLiteral("22:30:00")));
    ASSERT_TRUE(ini.IniWriteString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v")));
    // A new key lands at the end of its own section, before the blank line, and a new section goes
    // to the end of the file.
    EXPECT_EQ(Read(Path()), QStringLiteral("# mine\n[Main]\nAutorun=-1\nCustom=keep me\nRestTime1=22:30:00\n\n[Other]\nx=1\n[New]\nk=v\n"));

    IniHelper other(dir.path());
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.ini"));
    // The optional last argument redirects both reads and writes to another file.
    ASSERT_TRUE(other.IniWriteString(QStringLiteral("Main"), QStringLiteral("k"), QStringLiteral("v"), elsewhere));
    EXPECT_EQ(other.IniReadString(QStringLiteral("Main"), QStringLiteral("k"), QString(), elsewhere), QStringLiteral("v"));
}

TEST(AutostartEntry, TheAutostartEntryIsWrittenQuotedAndRemoved)
{
    QTemporaryDir dir;
    AutostartEntry registry(dir.path());
    const QString program = QStringLiteral("/opt/my apps/jiyin");
    // Write creates the autostart subfolder itself and places the entry inside it.
    ASSERT_TRUE(registry.Write(program));
    const QString entry = dir.filePath(QStringLiteral("autostart/qvorlVoduviDuzeVirar.desktop"));
    EXPECT_EQ(registry.EntryPath(), entry);
    const QString text = Read(entry);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    // The space in the program path is why the Exec value is quoted.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/my apps/jiyin\"\n"))) << text.toStdString();

    EXPECT_TRUE(registry.Remove());
    EXPECT_FALSE(QFile::exists(entry));
    // A second Remove reports false because no entry is left.
    EXPECT_FALSE(registry.Remove());
}

TEST(AutostartEntry, AnEntryCarriesTheDataFolderTheProgramWasToldToUse)
{
    QTemporaryDir dir;
    // Each environment pair is prefixed as env "NAME=value" and quoted here because the value
    // holds a space.
    AutostartEntry registry(dir.path(), {{QStringLiteral("JIYIN_DATA_DIR"), QStringLiteral("/srv/school bells")}});
    ASSERT_TRUE(registry.Write(QStringLiteral("/usr/bin/jiyin")));
    const QString text = Read(registry.EntryPath());
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=env \"JIYIN_DATA_DIR=/srv/school bells\" /usr/bin/jiyin\n")))
        << text.toStdString();
}

TEST(AutostartEntry, FollowsXdgConfigHomeAndFailsOnAFolderItCannotWrite)
{
    QTemporaryDir dir;
    // Without a folder argument, the XDG_CONFIG_HOME value is used as the folder, and
    // EntryPath(name) gives <folder>/autostart/<name>.desktop.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("cfg")).toUtf8());
    AutostartEntry fromEnvironment;
    EXPECT_EQ(fromEnvironment.EntryPath(QStringLiteral("x")), dir.filePath(QStringLiteral("cfg/autostart/x.desktop")));
    qunsetenv("XDG_CONFIG_HOME");

    // A plain file named blocked cannot hold an autostart subfolder, so Write fails.
    Write(dir.filePath(QStringLiteral("blocked")), QStringLiteral("a file, not a folder"));
    AutostartEntry blocked(dir.filePath(QStringLiteral("blocked")));
    EXPECT_FALSE(blocked.Write(QStringLiteral("/bin/jiyin")));
}

TEST(AutostartEntry, ExecValuesAreQuotedAsDesktopEntriesAsk)
{
    // Only values with reserved characters are quoted. A $ inside quotes takes a backslash, which
    // string escaping then doubles. The % sign is doubled even in unquoted values. Non-ASCII text
    // passes unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/jiyin", "/usr/bin/jiyin"},
        {"/opt/a b/jiyin", "\"/opt/a b/jiyin\""},
        {"/opt/$x/jiyin", "\"/opt/\\\\$x/jiyin\""},
        {"/opt/100%/jiyin", "/opt/100%%/jiyin"},
        {"/opt/霁音/jiyin", "/opt/霁音/jiyin"},
    };
    for (const auto& [path, exec] : cases) EXPECT_EQ(AutostartEntry::ExecValue(QString::fromUtf8(path)), QString::fromUtf8(exec)) << path;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    IniHelper ini{dir.path()};
    // The entry lives under dir/config, so a test can block it by making config a file.
    AutostartEntry registry{dir.filePath(QStringLiteral("config"))};
    FakeMessageBoxes boxes;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(14, 3, 22))};
    int reloads = 0;
    // The callback only counts calls, so the tests can see whether Save asked for a reload.
    SettingsStore store{ini, registry, boxes, clock, QStringLiteral("/opt/my apps/jiyin"), [this](const Change&) { ++reloads; }};
    QString Config() const { return Read(dir.filePath(QStringLiteral("Data/Config.ini"))); }
};

TEST_F(SettingsStoreTest, SaveWritesTheThirteenKeysInOrderAndTheEntry)
{
    SettingsValues v = store.LoadSettings();
    EXPECT_FALSE(v.autorun);
    EXPECT_EQ(v.shutTime[2], QTime(0, 0));
    v.autorun = true;
    v.shutdown[0] = true;
    v.shutTime[0] = QTime(22, 30);
    v.restTime[2] = QTime(6, 5, 4);
    // The message embeds the fixed clock's 14:03:22.
    EXPECT_EQ(store.Save(v), QStringLiteral("提示: 14:03:22 设置保存成功！"));
    // All 13 keys (Autorun, then three each of Shutdown, ShutTime, Restart and RestTime) are
    // written in this order, even at their defaults; true is stored as -1 and times as HH:mm:ss.
    EXPECT_EQ(Config(), QStringLiteral("[Main]\nAutorun=-1\nShutdown1=-1\nShutdown2=0\nShutdown3=0\nShutTime1=22:30:00\n"
                                       "ShutTime2=00:00:00\nShutTime3=00:00:00\nRestart1=0\nRestart2=0\nRestart3=0\n"
                                       "RestTime1=00:00:00\nRestTime2=00:00:00\nRestTime3=06:05:04\n"));
    EXPECT_TRUE(QFile::exists(registry.EntryPath()));
    EXPECT_EQ(reloads, 1);

    // Unticked again: the entry goes, quietly.
    v.autorun = false;
    store.Save(v);
    // No box is shown on removal, and both the flag and the RestTime3 value survive a round trip
    // through the file.
    EXPECT_FALSE(QFile::exists(registry.EntryPath()));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(store.LoadSettings().autorun);
    EXPECT_EQ(store.LoadSettings().restTime[2], QTime(6, 5, 4));

    // A restart in the shutdown's minute is saved, and the user is told that
    // only the shutdown will happen then.
    v.restart[2] = true;
    v.restTime[2] = QTime(22, 30, 30);
    // The note names the clashing hour and minute, 22:30 (ShutTime1 22:30:00 against RestTime3
    // 22:30:30), and is appended to the success text.
    EXPECT_EQ(store.Save(v), QStringLiteral("提示: 14:03:22 设置保存成功！22:30 同一分钟内设置了关机和重启，届时只关机"));
    EXPECT_TRUE(store.LoadSettings().restart[2]);
}

TEST_F(SettingsStoreTest, AnAutostartFolderThatCannotBeWrittenUnticksAutorunAndSaveGoesOn)
{
    Write(dir.filePath(QStringLiteral("config")), QStringLiteral("not a folder"));
    SettingsValues v;
    v.autorun = true;
    EXPECT_EQ(store.Save(v), QStringLiteral("提示: 14:03:22 设置保存成功！"));
    // Save takes the values by reference and clears autorun when the entry fails, so the caller
    // sees it unticked.
    EXPECT_FALSE(v.autorun);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("error"));
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("设置【开机自动启动】失败，可能被360、金山等软件阻止！"));
    // Despite the single error box, Autorun=0 is written and the save still reports success.
    EXPECT_TRUE(Config().startsWith(QStringLiteral("[Main]\nAutorun=0\n")));
}

TEST_F(SettingsStoreTest, AFailingWriteIsReportedAndThePowerSettingsAreNotReloaded)
{
    QDir().mkpath(dir.filePath(QStringLiteral("Data/Config.ini")));  // a folder in the file's place
    SettingsValues v;
    // The write failure yields the failure message, and no reload is requested.
    EXPECT_EQ(store.Save(v), QStringLiteral("提示: 14:03:22 设置保存失败！"));
    EXPECT_EQ(reloads, 0);
}

}  // namespace
