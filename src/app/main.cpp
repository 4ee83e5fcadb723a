#include "BusWorker.h"
#include "CURegHelper.h"
#include "CipherKey.h"
#include "CommandRunner.h"
#include "DataLocation.h"
#include "DesktopNotifier.h"
#include "Engine.h"
#include "FailureNotices.h"
#include "LogindInhibitor.h"
#include "OutputPreview.h"
#include "PulseReadinessProbe.h"
#include "PulseSinkList.h"
#include "TrayIcon.h"
#include "IniHelper.h"
#include "Clock.h"
#include "Mpg123PulsePlayer.h"
#include "PulseConnection.h"
#include "PulseVolume.h"
#include "QtMessageBoxes.h"
#include "QtTranslations.h"
#include "SettingsStore.h"
#include "SignalExit.h"
#include "SingleInstance.h"
#include "SqliteHelper.h"
#include "ufrmMain.h"
#include "HolidayWriter.h"
#include "PlanWriter.h"
#include "WorkdayWriter.h"
#include "ufrmEditHoliday.h"
#include "ufrmEditWorkday.h"
#include "ufrmEditKinds.h"
#include "ufrmSetting.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <QStyleFactory>

// The one place where the edges of the system are created.
int main(int argc, char** argv)
{
    // The first plan check covers every second from here on.
    SystemClock clock;
    const QDateTime startedAt = clock.Now();
    // No exception crosses Qt: every handler catches at its own boundary.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("jiyin"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InstallQtTranslations(app);

    QtMessageBoxes boxes;
    const QString programDir = QCoreApplication::applicationDirPath();

    const DataLocation location = DataLocation::Resolve(programDir);
    const QString dataDir = location.dataDir;
    const QByteArray databaseKey = DatabaseKeyFromEnvironment();

    // One copy per Data folder: a second start shows the first copy's window
    // and leaves, touching nothing.
    bool madeDatabase = false;
    if (const QString error = location.Prepare(databaseKey, &madeDatabase); !error.isEmpty()) {
        fprintf(stderr, "%s\n", qPrintable(error));
        QMessageBox::critical(nullptr, QStringLiteral("错误"), error);
        return 1;
    }
    SingleInstance instance(dataDir);
    if (!instance.Acquire()) {
        const QString text = SingleInstance::AlreadyRunningText(dataDir, instance.Holder());
        fprintf(stderr, "%s\n", qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
        QMessageBox box(QMessageBox::Information, QStringLiteral("完成"), QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        QTimer::singleShot(8000, &box, &QMessageBox::accept);  // nobody may be there to answer
        box.exec();
        return 0;
    }
    SqliteHelper store(programDir, databaseKey, boxes, dataDir);
    IniHelper ini(programDir, dataDir);
    // An autostarted program must find the same Data folder.
    QList<QPair<QString, QString>> autostartEnvironment;
    if (location.kind == DataLocation::Kind::FromEnvironment)
        autostartEnvironment.append({QStringLiteral("JIYIN_DATA_DIR"), dataDir});
    CURegHelper registry(QString(), autostartEnvironment);
    ProcessCommandRunner commands;

    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    PulseVolume volume(pulse);

    PulseReadinessProbe readiness;
    BusWorker bus;
    DesktopNotifier notifier(bus);
    LogindInhibitor inhibitor(bus);

    Engine engine(Services{clock, boxes, store, player, volume, ini, commands, &readiness, &notifier, &inhibitor,
                           [&pulse] { return std::unique_ptr<MusicPlayer>(std::make_unique<Mpg123PulsePlayer>(pulse)); },
                           startedAt});
    if (madeDatabase)
        engine.Notices().Tell(QStringLiteral("data"),
                              QStringLiteral("数据目录中没有数据库，已新建空数据库：") + QDir::toNativeSeparators(location.DatabaseFile()));
    engine.Start();
    TfrmMain window(engine);
    TrayIcon tray(window, [&window] { return window.NextBellLine(); });
    notifier.SetTray(&tray.Icon());
    // A bus that does not answer is named in the status line; the bells go on.
    FailureNotices& notices = engine.Notices();
    QObject::connect(&bus, &BusWorker::Unresponsive, &notices,
                     [&notices](const QString& text) { notices.Warn(QStringLiteral("bus"), text); });
    QObject::connect(&bus, &BusWorker::Responsive, &notices, [&notices] { notices.Clear(QStringLiteral("bus")); });
    bus.Call(BusWorker::Bus::Session,
             QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
             [&tray](const QDBusMessage& reply) {
                 if (reply.errorName() != BusWorker::kNoAnswer) tray.Show();
             });
    PlanWriter planWriter(store, boxes, engine.Lists());
    HolidayWriter holidayWriter(store, boxes, engine.Lists());
    TfrmEditOnce editOnce(engine.OnceTable(), planWriter, boxes, clock, &window);
    TfrmEditDay editDay(engine.DayTable(), planWriter, boxes, clock, &window);
    TfrmEditWeek editWeek(engine.WeekTable(), planWriter, boxes, clock, &window);
    TfrmEditMonth editMonth(engine.MonthTable(), planWriter, boxes, clock, &window);
    TfrmEditHoliday editHoliday(holidayWriter, boxes, clock, &window);
    WorkdayWriter workdayWriter(store, boxes, engine.Lists());
    TfrmEditWorkday editWorkday(workdayWriter, boxes, clock, &window);
    window.SetEditors({&editOnce, &editDay, &editWeek, &editMonth, &editHoliday, &editWorkday});
    // The outputs a plan may name, and 试听 through one of them.
    PulseSinkList sinks;
    Mpg123PulsePlayer previewPlayer(pulse);
    OutputPreview preview(previewPlayer, boxes);
    for (TfrmEditMaster* editor : std::initializer_list<TfrmEditMaster*>{&editOnce, &editDay, &editWeek, &editMonth})
        editor->SetOutputs(&sinks, [&preview](const QString& music, const PlayOutput& output) { preview.Toggle(music, output); });
    SettingsStore settings(ini, registry, boxes, clock, QCoreApplication::applicationFilePath(),
                           [&engine] { engine.LoadPowerSettings(); });
    TfrmSetting settingsDialog(settings, &window);
    window.SetSettingsDialog(&settingsDialog);
    QObject::connect(&instance, &SingleInstance::ShowRequested, &tray, &TrayIcon::ShowWindow);
    // Hidden in the tray, the window is not the last one open: the program
    // ends only when the quit question is answered "是".
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &TfrmMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // SIGTERM and SIGINT end the program as a quit does, without the question.
    SignalExit signalExit;
    // (exit, not quit: QApplication::quit would first ask each window to close.)
    QObject::connect(&signalExit, &SignalExit::Requested, &app, [] { QCoreApplication::exit(0); });
    window.showMaximized();
    const int code = app.exec();
    engine.Finish();
    return code;
}
