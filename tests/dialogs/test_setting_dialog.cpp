/*
 * Tests the settings dialog with gtest against a store built on a temporary folder, an ini helper,
 * an autostart entry, fake message boxes and a manual clock. Each test gets a fresh fixture, shows
 * the dialog, finds widgets by object name and drives them with clicks, keys and setters. It then
 * checks the widgets, the ini values, the autostart file and what the store's callback reported.
 * Hiding and showing the dialog is how the tests make it read the stored settings again.
 */
#include "AccessibleNames.h"
#include "AutostartEntry.h"
#include "FakeMessageBoxes.h"
#include "IniHelper.h"
#include "ManualClock.h"
#include "SettingsStore.h"
#include "ufrmSetting.h"
#include "WebPassword.h"
#include "WebSettings.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {

class SettingDialogTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so the directory must come first: ini and registry
    // take its path in their initialisers.
    QTemporaryDir dir;
    IniHelper ini{dir.path()};
    AutostartEntry registry{dir.filePath(QStringLiteral("config"))};
    FakeMessageBoxes boxes;
    // A fixed clock makes the saved-status line predictable: every successful save reads
    // "14:03:22" in the message.
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(14, 3, 22))};
    int reloads = 0;
    QStringList changes;  // what each save said it changed
    // The store calls this once per save, even an unchanged one; change.what is empty when nothing
    // changed.
    SettingsStore store{ini, registry, boxes, clock, QStringLiteral("/opt/jiyin"), [this](const Change& change) {
                            ++reloads;
                            changes << change.what;
                        }};
    // Declared last because it takes the store, and so it is destroyed before the store.
    TfrmSetting dialog{store};

    template <typename T>
    T* Find(const char* name)
    {
        // EXPECT_NE records a missing name as a failure but lets the test continue; the pointer is
        // still returned.
        T* found = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(SettingDialogTest, AFirstShowingHasEverythingOffAndTimeFieldsFollowTheirBoxes)
{
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("系统设置"));
    EXPECT_EQ(UnnamedTabStops(&dialog), QStringList()) << "every control has a name a screen reader says";
    EXPECT_FALSE(Find<QCheckBox>("chkAutorun")->isChecked());
    // All six time edits start at midnight and stay disabled until their own box is ticked.
    for (const char* name : {"tpShutdown1", "tpShutdown2", "tpShutdown3", "tpRestart1", "tpRestart2", "tpRestart3"}) {
        EXPECT_FALSE(Find<QTimeEdit>(name)->isEnabled()) << name;
        EXPECT_EQ(Find<QTimeEdit>(name)->time(), QTime(0, 0)) << name;
    }
    EXPECT_EQ(Find<QTimeEdit>("tpShutdown1")->accessibleName(), QStringLiteral("定时关机1"));
    EXPECT_EQ(Find<QCheckBox>("chkRestart3")->text(), QStringLiteral("定时重启3  (24小时制):"));
    Find<QCheckBox>("chkRestart2")->click();
    EXPECT_TRUE(Find<QTimeEdit>("tpRestart2")->isEnabled());
    EXPECT_EQ(Find<QLabel>("lblMsg")->text(), QStringLiteral("提示: -"));

    // Where to back up from, shown whole and selectable.
    dialog.SetDataFolder(dir.filePath(QStringLiteral("Data")));
    auto* folder = Find<QLabel>("lblDataFolder");
    EXPECT_TRUE(folder->text().endsWith(QLatin1Char('\n') + dir.filePath(QStringLiteral("Data")))) << folder->text().toStdString();
    EXPECT_TRUE(folder->text().startsWith(QStringLiteral("数据目录")));
    EXPECT_TRUE(folder->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCoreApplication::processEvents();
    // A height of at least heightForWidth means the wrapped path fits and is not cut off.
    EXPECT_GE(folder->height(), folder->heightForWidth(folder->width())) << "not cut";
}

TEST_F(SettingDialogTest, SaveStoresReportsAndTheStatusLineSurvivesReopening)
{
    // Removing the file leaves only the two keys written next, so every other setting is at its
    // default.
    QFile::remove(dir.filePath(QStringLiteral("Data/Config.ini")));
    // "1" is read as ticked, but a save writes "-1"; "8:05" is read as 8:05 and is saved back as
    // "22:30:00".
    ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("Shutdown1"), QStringLiteral("1"));
    ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("ShutTime1"), QStringLiteral("8:05"));
    dialog.show();
    EXPECT_TRUE(Find<QCheckBox>("chkShutdown1")->isChecked());
    EXPECT_EQ(Find<QTimeEdit>("tpShutdown1")->time(), QTime(8, 5));
    Find<QTimeEdit>("tpShutdown1")->setTime(QTime(22, 30));
    Find<QPushButton>("btnSave")->click();
    EXPECT_EQ(Find<QLabel>("lblMsg")->text(), QStringLiteral("提示: 14:03:22 设置保存成功！"));
    EXPECT_EQ(ini.IniReadString(QStringLiteral("Main"), QStringLiteral("Shutdown1"), QString()), QStringLiteral("-1"));
    EXPECT_EQ(ini.IniReadString(QStringLiteral("Main"), QStringLiteral("ShutTime1"), QString()), QStringLiteral("22:30:00"));
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(dialog.isVisible());

    // Hiding and showing reloads the settings, yet the last status message stays.
    dialog.hide();
    dialog.show();
    EXPECT_EQ(Find<QLabel>("lblMsg")->text(), QStringLiteral("提示: 14:03:22 设置保存成功！"));
}

// The pre-roll: shown as the file has it (the default without the key),
// written only when changed, and read again by the engine at once.
TEST_F(SettingDialogTest, ThePreRollIsShownSavedWhenChangedAndReadAgain)
{
    dialog.show();
    auto* preRoll = Find<QSpinBox>("spnPreRoll");
    EXPECT_EQ(preRoll->value(), 1500);
    Find<QPushButton>("btnSave")->click();
    // The "absent" default tells a missing key apart from an empty value: an unchanged value
    // writes no key.
    EXPECT_EQ(ini.IniReadString(QStringLiteral("Main"), QStringLiteral("PreRollMs"), QStringLiteral("absent")), QStringLiteral("absent"))
        << "unchanged: the file keeps its default";
    // A save counts as a reload even when nothing was written.
    EXPECT_EQ(reloads, 1);
    preRoll->setValue(3000);
    Find<QPushButton>("btnSave")->click();
    EXPECT_EQ(ini.IniReadString(QStringLiteral("Main"), QStringLiteral("PreRollMs"), QString()), QStringLiteral("3000"));
    EXPECT_EQ(reloads, 2);
    dialog.hide();
    // The file is edited while the dialog is hidden; the next show reads 250 rather than keeping
    // the 3000 it last saved.
    ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("PreRollMs"), QStringLiteral("250"));
    dialog.show();
    EXPECT_EQ(preRoll->value(), 250);
}

TEST_F(SettingDialogTest, EscapeAndCancelDiscardEditsResetThenSaveClearsEveryFlag)
{
    ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("Restart1"), QStringLiteral("-1"));
    ini.IniWriteString(QStringLiteral("Main"), QStringLiteral("RestTime1"), QStringLiteral("06:00:00"));
    dialog.show();
    // Unticking and then pressing Escape closes without saving, so the next show reads the stored
    // "-1" again.
    Find<QCheckBox>("chkRestart1")->click();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    EXPECT_TRUE(Find<QCheckBox>("chkRestart1")->isChecked());

    Find<QCheckBox>("chkRestart1")->click();
    Find<QPushButton>("btnClose")->click();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    EXPECT_TRUE(Find<QCheckBox>("chkRestart1")->isChecked());

    Find<QCheckBox>("chkAutorun")->setChecked(true);
    Find<QPushButton>("btnSave")->click();
    // Saving with autorun ticked creates the autostart entry file; saving with it unticked removes
    // it.
    EXPECT_TRUE(QFile::exists(registry.EntryPath()));
    EXPECT_EQ(Find<QPushButton>("btnReset")->toolTip(), QStringLiteral("取消勾选全部选项（点“保存”后生效）"));
    // Reset only unticks the boxes and disables their times; nothing is written until the save
    // below.
    Find<QPushButton>("btnReset")->click();
    EXPECT_FALSE(Find<QTimeEdit>("tpRestart1")->isEnabled());
    Find<QPushButton>("btnSave")->click();
    EXPECT_FALSE(QFile::exists(registry.EntryPath()));
    // Flags are written as "0", while the stored restart time 06:00:00 is left as it was.
    for (const char* key : {"Autorun", "Shutdown1", "Restart1", "Restart3"})
        EXPECT_EQ(ini.IniReadString(QStringLiteral("Main"), QLatin1String(key), QString()), QStringLiteral("0")) << key;
    EXPECT_EQ(ini.IniReadString(QStringLiteral("Main"), QStringLiteral("RestTime1"), QString()), QStringLiteral("06:00:00"));
}

TEST_F(SettingDialogTest, RestoringFromMinimisedKeepsUnsavedEdits)
{
    dialog.show();
    Find<QCheckBox>("chkShutdown1")->setChecked(true);
    Find<QTimeEdit>("tpShutdown1")->setTime(QTime(17, 30));
    // The window system shows the restored window again: a spontaneous show.
    QShowEvent restored;
    // Marking the event spontaneous makes it look like a window-system restore rather than a
    // show() from the program.
    QSpontaneKeyEvent::setSpontaneous(&restored);
    qApp->notify(&dialog, &restored);  // sendEvent would clear the spontaneous mark
    EXPECT_TRUE(Find<QCheckBox>("chkShutdown1")->isChecked());
    EXPECT_EQ(Find<QTimeEdit>("tpShutdown1")->time(), QTime(17, 30));

    // Shown again by the program, it shows what is stored.
    dialog.hide();
    dialog.show();
    // A show from the program reloads from the store, which drops the tick that was never saved.
    EXPECT_FALSE(Find<QCheckBox>("chkShutdown1")->isChecked());
}

}  // namespace

namespace {

// 网页管理: on, LAN, port and the password, kept as a hash only; the address
// to open follows the boxes; the page is told of each change.
// The dialog is as large as its hints need and the screen allows: the
// password hint is read whole, and the buttons are on the screen however
// large the font (the settings scroll instead).
TEST_F(SettingDialogTest, EveryHintIsWholeAndTheButtonsStayOnTheScreen)
{
    // Web management is on but no password is set, so the address hint carries the no-password
    // notice in both passes.
    ini.IniWriteString(WebSettings::kSection, QStringLiteral("Enabled"), QStringLiteral("1"));
    // Point size 0 skips the font change, so the first pass checks the default font and the second
    // a 30-point font.
    for (const int pointSize : {0, 30}) {
        SCOPED_TRACE(pointSize);
        if (pointSize) {
            QFont large = dialog.font();
            large.setPointSize(pointSize);
            dialog.setFont(large);
            // Hiding first makes the following show lay the dialog out again at the new font size.
            dialog.hide();
        }
        dialog.show();
        QApplication::processEvents();
        auto* address = Find<QLabel>("lblWebAddress");
        EXPECT_TRUE(address->text().contains(QStringLiteral("尚未设置密码")));
        EXPECT_GE(address->height(), address->heightForWidth(address->width())) << "the hint is cut";
        const QRect screen = dialog.screen()->availableGeometry();
        EXPECT_LE(dialog.height(), screen.height());
        for (const char* name : {"btnSave", "btnReset", "btnClose"}) {
            auto* button = Find<QPushButton>(name);
            // The button's rectangle, mapped into dialog coordinates, must fit inside the dialog
            // to be reachable.
            const QRect onDialog(button->mapTo(&dialog, QPoint(0, 0)), button->size());
            EXPECT_TRUE(dialog.rect().contains(onDialog)) << name << " out of reach";
        }
    }
}

TEST_F(SettingDialogTest, TheWebGroupStoresItsSettingsAndOnlyAHashOfThePassword)
{
    dialog.show();
    auto* enabled = Find<QCheckBox>("chkWebEnabled");
    auto* address = Find<QLabel>("lblWebAddress");
    EXPECT_FALSE(enabled->isChecked());
    EXPECT_FALSE(Find<QSpinBox>("spnWebPort")->isEnabled());
    EXPECT_EQ(Find<QSpinBox>("spnWebPort")->value(), WebSettings::kDefaultPort);
    EXPECT_EQ(address->text(), QStringLiteral("网页管理未启用。"));

    // A real mouse click inside the box at its left edge, rather than click(), so the test goes
    // through mouse handling.
    QTest::mouseClick(enabled, Qt::LeftButton, {}, QPoint(5, enabled->height() / 2));
    ASSERT_TRUE(enabled->isChecked());
    Find<QSpinBox>("spnWebPort")->setValue(9000);
    // Once enabled, the hint shows the local address with the chosen port, and it keeps the
    // no-password notice.
    EXPECT_TRUE(address->text().startsWith(QStringLiteral("打开地址：http://127.0.0.1:9000/"))) << address->text().toStdString();
    EXPECT_TRUE(address->text().contains(QStringLiteral("尚未设置密码")));

    struct Case {
        const char* first;
        const char* second;
        const char* message;
    } cases[] = {{"铃声-2026", "铃声-2027", "提示: 两次输入的网页管理密码不一致！"},
                 {"12345", "12345", "提示: 密码至少 6 个字符。"},
                 {"铃声-2026", "铃声-2026", "提示: 14:03:22 设置保存成功！"}};
    for (const Case& c : cases) {
        Find<QLineEdit>("edtWebPassword")->setText(QString::fromUtf8(c.first));
        Find<QLineEdit>("edtWebPassword2")->setText(QString::fromUtf8(c.second));
        Find<QPushButton>("btnSave")->click();
        EXPECT_EQ(Find<QLabel>("lblMsg")->text(), QString::fromUtf8(c.message)) << c.first;
    }
    const WebSettings saved = WebSettings::Read(ini);
    EXPECT_TRUE(saved.enabled);
    EXPECT_EQ(saved.port, 9000);
    EXPECT_EQ(saved.address, WebSettings::kLocalOnly);
    // Only a hash is stored; Matches checks the plain password against it.
    EXPECT_TRUE(WebPassword::Matches(QStringLiteral("铃声-2026"), saved.passwordHash));
    QFile file(dir.filePath(QStringLiteral("Data/Config.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw file bytes must not contain the password text anywhere.
    EXPECT_FALSE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("铃声-2026")));
    // A successful save clears the password field, and the hint drops the no-password notice.
    EXPECT_TRUE(Find<QLineEdit>("edtWebPassword")->text().isEmpty());
    EXPECT_FALSE(address->text().contains(QStringLiteral("尚未设置密码")));
    EXPECT_EQ(changes, QStringList({QStringLiteral("设置网页管理密码"), QStringLiteral("修改设置")}));  // the password, then the settings

    Find<QCheckBox>("chkWebLan")->click();
    Find<QPushButton>("btnSave")->click();
    // Ticking the LAN box changes the stored address from local-only to all addresses, and the
    // hint loses 127.0.0.1.
    EXPECT_EQ(WebSettings::Read(ini).address, WebSettings::kAllAddresses);
    EXPECT_FALSE(address->text().contains(QStringLiteral("127.0.0.1"))) << address->text().toStdString();
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.back(), QStringLiteral("修改设置"));
    Find<QPushButton>("btnSave")->click();  // nothing changed: read again, nothing to record
    EXPECT_EQ(changes.size(), 4);
    // The unchanged save still reaches the callback, with an empty description.
    EXPECT_EQ(changes.back(), QString());
}

}  // namespace

namespace {

// 发送测试消息: the button waits for the answer (greyed meanwhile) and says it.
TEST_F(SettingDialogTest, TheTestMessageButtonWaitsForItsAnswerAndSaysIt)
{
    std::function<void(const QString&)> answer;
    int asked = 0;
    // The stub keeps the reply function instead of calling it, so the test decides when the answer
    // arrives.
    dialog.SetTestAlert([&](std::function<void(const QString&)> sent) {
        ++asked;
        answer = std::move(sent);
    });
    dialog.show();
    auto* button = Find<QPushButton>("btnTestAlert");
    EXPECT_EQ(button->text(), QStringLiteral("发送测试消息"));
    struct Case {
        QString error;
        QString shown;
    } cases[] = {
        {QString(), QStringLiteral("提示: 测试消息已发送")},
        {QStringLiteral("邮件发送失败：Connection refused"), QStringLiteral("提示: 测试消息发送失败：邮件发送失败：Connection refused")},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(button, Qt::LeftButton);
        // Until the reply comes, the status line shows the sending message and the button stays
        // disabled.
        EXPECT_EQ(Find<QLabel>("lblMsg")->text(), QStringLiteral("提示: 正在发送测试消息…"));
        EXPECT_FALSE(button->isEnabled());
        ASSERT_TRUE(answer);
        // std::exchange empties answer before calling it, so the next round's ASSERT_TRUE proves a
        // new request was made; an empty error means success.
        std::exchange(answer, {})(c.error);
        EXPECT_EQ(Find<QLabel>("lblMsg")->text(), c.shown);
        EXPECT_TRUE(button->isEnabled());
    }
    // One request per click, two cases in all.
    EXPECT_EQ(asked, 2);
}

}  // namespace
