// The real main window attached to jiyind on a private session bus: a plan
// added with the window's own editor rings from the service, with no restart
// of either.
#include "AudioTestKit.h"
#include "AutostartEntry.h"
#include "SettingsStore.h"
#include "ufrmSetting.h"
#include "Engine.h"
#include "PlanBook.h"
#include "EngineBus.h"
#include "EngineLink.h"
#include "FakeCommandRunner.h"
#include "FakeDesktop.h"
#include "FakeMessageBoxes.h"
#include "FakeMusicPlayer.h"
#include "IniHelper.h"
#include "MainWindowHarness.h"
#include "ManualClock.h"
#include "ProgramKit.h"
#include "SqliteHelper.h"
#include "RowListView.h"
#include "RowTableModel.h"
#include "ufrmEditKinds.h"
#include "ufrmMain.h"
#include "WeekSchedule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTimeEdit>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The window as main() builds it when the service holds the folder: its
// engine loaded for view only, tied to the service over the bus.
struct AttachedWindow {
    AttachedWindow(const Installed& app, const SessionBus& bus, const QTime& at, const QString& connection)
        : store(app.Dir().path(), QByteArrayLiteral("mpo&tkw"), boxes),
          clock{QDateTime(QDate(2026, 12, 14), at)},
          ini{app.Dir().path()},
          link(engine, app.DataDir(), QDBusConnection::connectToBus(bus.Address(), connection))
    {
        engine.LoadForView();
        link.Attach();
        window.SetControl(&link);
    }
    FakeMessageBoxes boxes;
    SqliteHelper store;
    ManualClock clock;
    FakeMusicPlayer player;
    FakeVolume volume;
    IniHelper ini;
    FakeCommandRunner commands;
    FakeReadinessProbe readiness;
    FakeNotifier notifier;
    FakeInhibitor inhibitor;
    Engine engine{Services{clock, boxes, store, player, volume, ini, commands, &readiness, &notifier, &inhibitor,
                           [] { return std::unique_ptr<MusicPlayer>(std::make_unique<FakeMusicPlayer>()); }}};
    EngineLink link;
    TfrmMain window{engine};
};

TEST(WindowAttached, APlanAddedInTheWindowRingsFromTheService)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    const QString music = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), 0.5, 44100, 2, true);
    // The service's clock runs on from here; the bell is 12 s ahead.
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 07:59:48"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();

    AttachedWindow attached(app, bus, QTime(7, 59, 48), QStringLiteral("attached"));
    FakeMessageBoxes& boxes = attached.boxes;
    ManualClock& clock = attached.clock;
    FakeMusicPlayer& player = attached.player;
    Engine& engine = attached.engine;
    TfrmMain& window = attached.window;
    TfrmEditDay editDay([&window]() -> BellControl& { return window.Control(); }, boxes, clock, &window);
    window.SetEditors({nullptr, &editDay});
    window.show();
    auto* status = window.findChild<QLabel*>(QStringLiteral("lblStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(WaitFor([&] { return status->text().startsWith(EngineLink::kConnected); }, 5000)) << status->text().toStdString();

    // 添加 from the day list's menu, the dialog filled and its button clicked.
    window.findChild<QTabWidget*>(QStringLiteral("pgcPlan"))->setCurrentIndex(1);
    auto* dayList = window.findChild<RowListView*>(QStringLiteral("vstDay"));
    ASSERT_NE(dayList, nullptr);
    UserInput::RightClick(dayList, -1);
    ASSERT_TRUE(UserInput::ChooseFromMenu(QStringLiteral("添加")));
    ASSERT_TRUE(editDay.isVisible());
    editDay.findChild<QLineEdit*>(QStringLiteral("edtPlanName"))->setText(QStringLiteral("早读"));
    editDay.findChild<QLineEdit*>(QStringLiteral("edtMusicUrl"))->setText(music);
    const std::pair<const char*, const char*> times[] = {{"cbbBeginHour", "08"}, {"cbbBeginMinute", "00"}, {"cbbBeginSecond", "00"},
                                                         {"cbbEndHour", "08"},   {"cbbEndMinute", "00"},   {"cbbEndSecond", "30"}};
    for (const auto& [combo, value] : times)
        editDay.findChild<QComboBox*>(QLatin1String(combo))->setCurrentText(QLatin1String(value));
    const QString heard = app.Dir().filePath(QStringLiteral("heard.wav"));
    {
        MonitorRecording recording(server, heard);
        QTest::mouseClick(editDay.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        auto* message = editDay.findChild<QLabel*>(QStringLiteral("lblMsg"));
        EXPECT_TRUE(WaitFor([&] { return message->text() == QStringLiteral("提示: 添加成功！"); }, 5000)) << message->text().toStdString();
        EXPECT_EQ(engine.DayTable().RowCount(), 1);
        // The service wrote it and its record, as a client of the bus: the
        // window wrote nothing into the service's file.
        EXPECT_EQ(Shell(app, QStringLiteral("select Origin, What from tb_Change;")), QStringLiteral("D-Bus|添加计划\n"));

        // The service reads the list again and rings the plan at its second;
        // the window shows the run in its log as the service logged it.
        const auto logged = [&] { return Shell(app, QStringLiteral("select PlanName, Status from tb_Log;")); };
        EXPECT_TRUE(WaitFor([&] { return logged() == QStringLiteral("早读|成功完成\n"); }, 20000))
            << logged().toStdString() << service.Said().toStdString();
        EXPECT_TRUE(WaitFor([&] { return engine.LogTable().RowCount() == 1; }, 5000));
    }
    EXPECT_EQ(SoundOnsetsMs(heard).size(), 1u);

    // Changed in the window (修改 from the menu): the service rings it at its new second.
    const auto logged = [&] { return Shell(app, QStringLiteral("select PlanName, BeginTime, Status from tb_Log order by ID;")); };
    const auto change = [&](const char* second) {
        UserInput::RightClick(dayList, 0);
        ASSERT_TRUE(UserInput::ChooseFromMenu(QStringLiteral("修改")));
        ASSERT_TRUE(editDay.isVisible());
        editDay.findChild<QComboBox*>(QStringLiteral("cbbBeginSecond"))->setCurrentText(QLatin1String(second));
        editDay.findChild<QComboBox*>(QStringLiteral("cbbEndSecond"))->setCurrentText(QStringLiteral("59"));
        boxes.shown.clear();
        QTest::mouseClick(editDay.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !boxes.shown.empty(); }, 5000));
        EXPECT_EQ(boxes.shown.back().text, QStringLiteral("修改成功！"));
        EXPECT_FALSE(editDay.isVisible());
    };
    // One change is read once here (and once in the service), when the service says so.
    int windowReads = 0;
    QObject::connect(&engine.Plans(), &PlanBook::Changed, &window, [&] { ++windowReads; });
    change("20");
    EXPECT_EQ(windowReads, 1);
    EXPECT_TRUE(WaitFor([&] { return logged().count(QStringLiteral("成功完成")) == 2; }, 30000))
        << logged().toStdString() << service.Said().toStdString();
    EXPECT_TRUE(logged().contains(QStringLiteral("早读|08:00:20|成功完成"))) << logged().toStdString();

    // Moved on once more, then deleted (删除 from the menu): it rings no more.
    change("45");
    UserInput::RightClick(dayList, 0);
    ASSERT_TRUE(UserInput::ChooseFromMenu(QStringLiteral("删除")));
    EXPECT_TRUE(WaitFor([&] { return engine.DayTable().RowCount() == 0; }, 5000));
    EXPECT_EQ(Shell(app, QStringLiteral("select count(*) from tb_Plan;")), QStringLiteral("0\n"));
    EXPECT_TRUE(WaitFor([&] { return Shell(app, QStringLiteral("select count(*) from tb_Change where What = '删除计划';")) == QStringLiteral("1\n"); }, 5000));
    // Past 08:00:45 by the service's clock: still two runs.
    const auto serviceNow = [&] {
        return QJsonDocument::fromJson(service.Ctl({QStringLiteral("status")}).out.toUtf8()).object().value(QStringLiteral("now")).toString();
    };
    EXPECT_TRUE(WaitFor([&] { return serviceNow() >= QStringLiteral("2026-12-14 08:00:48"); }, 30000));
    EXPECT_EQ(logged().count(QStringLiteral("成功完成")), 2) << logged().toStdString();
    // The window's own engine rang nothing.
    EXPECT_TRUE(player.calls.empty());
}

// 今日静音 set by another client (the web page, here straight on the bus)
// shows in the attached window: its button, next-bell line, status line and
// week view; the window's 恢复 undoes it on the service.
TEST(WindowAttached, AMuteFromAnotherClientShowsInTheWindowWhichCanUndoIt)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    const QString music = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), 0.5, 44100, 2, true);
    Shell(app, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("午休"), QStringLiteral("每天"),
                      QStringLiteral("12:00:00"), QStringLiteral("12:00:30"), music));
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 08:00:00"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();

    AttachedWindow attached(app, bus, QTime(8, 0, 0), QStringLiteral("attached-mute"));
    FakeMessageBoxes& boxes = attached.boxes;
    ManualClock& clock = attached.clock;
    Engine& engine = attached.engine;
    TfrmMain& window = attached.window;
    window.show();
    auto* status = window.findChild<QLabel*>(QStringLiteral("lblStatus"));
    auto* next = window.findChild<QLabel*>(QStringLiteral("lblNextPlan"));
    auto* mute = window.findChild<QPushButton*>(QStringLiteral("btnMuteToday"));
    ASSERT_TRUE(status && next && mute);
    EXPECT_TRUE(WaitFor([&] { return next->text().contains(QStringLiteral("今天 12:00:00 午休")); }, 5000)) << next->text().toStdString();
    EXPECT_EQ(mute->text(), QStringLiteral("今日静音"));

    // Another client silences today.
    QDBusInterface other(EngineBus::ServiceName(app.DataDir()), EngineBus::kPath, EngineBus::kInterface,
                         QDBusConnection::connectToBus(bus.Address(), QStringLiteral("other-client")));
    const QDBusReply<bool> kept = other.call(QStringLiteral("MuteToday"), true);
    ASSERT_TRUE(kept.isValid()) << kept.error().message().toStdString();
    EXPECT_TRUE(WaitFor([&] { return mute->text() == QStringLiteral("恢复"); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return next->text().contains(QStringLiteral("明天 12:00:00 午休")); }, 5000)) << next->text().toStdString();
    EXPECT_TRUE(WaitFor([&] { return status->text().contains(QStringLiteral("今日静音")); }, 5000)) << status->text().toStdString();
    const auto todays = [&] {
        QStringList rows;
        for (const ScheduleEntry& e : BuildWeekSchedule(engine.Rules(), engine.Plans(), clock.Now().date(), 1, engine.MutedFrom()))
            rows << e.name + QLatin1Char(' ') + (e.plays ? QStringLiteral("播放") : e.reason);
        return rows;
    };
    EXPECT_EQ(todays(), QStringList{QStringLiteral("午休 不播放：今日静音")});

    // The window's 恢复: no question, the service rings today again.
    QTest::mouseClick(mute, Qt::LeftButton);
    const auto serviceMuted = [&] {
        return QJsonDocument::fromJson(service.Ctl({QStringLiteral("status")}).out.toUtf8()).object().value(QStringLiteral("mutedToday")).toBool(true);
    };
    EXPECT_TRUE(WaitFor([&] { return !serviceMuted(); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return mute->text() == QStringLiteral("今日静音"); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return next->text().contains(QStringLiteral("今天 12:00:00 午休")); }, 5000)) << next->text().toStdString();
    EXPECT_FALSE(status->text().contains(QStringLiteral("今日静音"))) << status->text().toStdString();
    EXPECT_TRUE(boxes.shown.empty()) << "恢复 asks nothing";
}

// A day switched to another timetable from jiyinctl: the attached window's
// next-bell line follows at once, and back again.
TEST(WindowAttached, ADaySwitchedFromAShellShowsInTheWindow)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    const QString music = MakeMp3(app.Dir(), QStringLiteral("bell.mp3"), 0.5, 44100, 2, true);
    Shell(app, Insert(QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("午休"), QStringLiteral("每天"),
                      QStringLiteral("12:00:00"), QStringLiteral("12:00:30"), music) +
                   QStringLiteral("insert into tb_Scheme (SchemeName, Note, IsDefault) values ('冬季作息', '', '是'), ('雨天作息', '', '');"
                                  "insert into tb_PlanScheme (PlanID, SchemeName, Rotation, AnchorDate) select ID, '冬季作息', '', '' from tb_Plan;"));
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 08:00:00"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();
    AttachedWindow attached(app, bus, QTime(8, 0, 0), QStringLiteral("attached-scheme"));
    attached.window.show();
    auto* next = attached.window.findChild<QLabel*>(QStringLiteral("lblNextPlan"));
    ASSERT_TRUE(next);
    EXPECT_TRUE(WaitFor([&] { return next->text().contains(QStringLiteral("今天 12:00:00 午休（还有")) &&
                                     next->text().endsWith(QStringLiteral("，按冬季作息")); }, 5000))
        << next->text().toStdString();
    const Ran switched = service.Ctl({QStringLiteral("scheme"), QStringLiteral("today"), QStringLiteral("雨天作息")});
    EXPECT_EQ(switched.exitCode, 0) << switched.err.toStdString();
    EXPECT_TRUE(WaitFor([&] { return next->text().contains(QStringLiteral("明天 12:00:00 午休")); }, 5000)) << next->text().toStdString();
    EXPECT_EQ(service.Ctl({QStringLiteral("scheme"), QStringLiteral("clear")}).exitCode, 0);
    EXPECT_TRUE(WaitFor([&] { return next->text().contains(QStringLiteral("今天 12:00:00 午休")); }, 5000)) << next->text().toStdString();
}

// The service's clock in another time zone, not synchronised (python3-
// dbusmock's timedated on its system bus): the attached window's clock
// caption names the zone, and its status line carries the warning.
TEST(WindowAttached, TheServicesClockWarningsShowInTheWindow)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    ASSERT_TRUE(bus.MockTimedated(QStringLiteral("Europe/Berlin"), false));
    Installed app;
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 08:00:00"));
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();
    AttachedWindow attached(app, bus, QTime(8, 0, 0), QStringLiteral("attached-clock"));
    attached.window.show();
    auto* clock = attached.window.findChild<QGroupBox*>(QStringLiteral("gbClock"));
    auto* status = attached.window.findChild<QLabel*>(QStringLiteral("lblStatus"));
    ASSERT_TRUE(clock && status);
    EXPECT_TRUE(WaitFor([&] { return clock->title() == QStringLiteral("本机时间（Europe/Berlin）"); }, 15000)) << clock->title().toStdString();
    EXPECT_TRUE(WaitFor([&] { return status->text().contains(QStringLiteral("系统时区为 Europe/Berlin，不是学校设置的 Asia/Shanghai")); }, 15000))
        << status->text().toStdString();
}

}  // namespace

// A shutdown slot saved in the attached window's settings dialog is kept by
// the service at once: it runs the command on that second, with no restart.
TEST(WindowAttached, AShutdownSlotSavedInTheWindowTakesEffectInTheServiceAtOnce)
{
    PulseTestServer server;
    ASSERT_TRUE(server.Running());
    SessionBus bus;
    ASSERT_TRUE(bus.Running());
    Installed app;
    const FakeShutdown shutdown(app.Dir());
    const QString bin = shutdown.Bin();
    const auto logged = [&] { return shutdown.Logged(); };
    // The service's clock runs on from here; the slot is 15 s ahead.
    RunningService service(app, bus, server, QStringLiteral("2026-12-14 07:59:50"), bin);
    ASSERT_TRUE(service.Started()) << service.Said().toStdString();

    AttachedWindow attached(app, bus, QTime(7, 59, 50), QStringLiteral("attached-settings"));
    TfrmMain& window = attached.window;
    AutostartEntry registry(app.Dir().filePath(QStringLiteral("config")));
    SettingsStore settings(attached.ini, registry, attached.boxes, attached.clock, app.Service(),
                           [&window](const Change& change) { window.Control().SettingsSaved(change); });
    TfrmSetting dialog(settings, &window);
    window.show();
    auto* status = window.findChild<QLabel*>(QStringLiteral("lblStatus"));
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(WaitFor([&] { return status->text().startsWith(EngineLink::kConnected); }, 5000)) << status->text().toStdString();

    dialog.show();
    dialog.findChild<QCheckBox*>(QStringLiteral("chkShutdown1"))->setChecked(true);
    dialog.findChild<QTimeEdit*>(QStringLiteral("tpShutdown1"))->setTime(QTime(8, 0, 5));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnSave")), Qt::LeftButton);
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("lblMsg"))->text().contains(QStringLiteral("设置保存成功")));
    EXPECT_TRUE(WaitFor([&] { return logged().contains(QStringLiteral("-P +1")); }, 25000))
        << logged().toStdString() << service.Said().toStdString();
    EXPECT_TRUE(attached.commands.commands.isEmpty()) << "the window's own engine runs nothing";
    // The service recorded the change, as a client of the bus asked it.
    EXPECT_TRUE(WaitFor([&] { return Shell(app, QStringLiteral("select Origin, What from tb_Change;")) == QStringLiteral("D-Bus|修改设置\n"); }, 5000))
        << Shell(app, QStringLiteral("select Origin, What from tb_Change;")).toStdString();
}
