#include "BusWorker.h"
#include "AutostartEntry.h"
#include "ProgramStart.h"
#include "CommandRunner.h"
#include "DesktopNotifier.h"
#include "Engine.h"
#include "EngineBus.h"
#include "EngineEdges.h"
#include "EngineLink.h"
#include "FailureNotices.h"
#include "LogindInhibitor.h"
#include "OutputPreview.h"
#include "PulseReadinessProbe.h"
#include "PulseSinkList.h"
#include "TrayIcon.h"
#include "IniHelper.h"
#include "Clock.h"
#include "Mpg123MusicCheck.h"
#include "ufrmBatchAdd.h"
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
#include "ufrmEditHoliday.h"
#include "ufrmEditWorkday.h"
#include "ufrmEditKinds.h"
#include "ufrmSetting.h"
#include "WebServer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>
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
    const ProgramStart start = ProgramStart::Prepare();
    if (!start.error.isEmpty()) {
        fprintf(stderr, "%s\n", qPrintable(start.error));
        QMessageBox::critical(nullptr, QStringLiteral("错误"), start.error);
        return 1;
    }
    // One copy per Data folder: a second start shows the first copy's window
    // and leaves, touching nothing.
    const QString& dataDir = start.location.dataDir;
    SingleInstance instance(dataDir);
    // A folder held by the service: the window follows that engine (its
    // bells, queue and log) instead of ringing them itself.
    bool follow = false;
    if (!instance.Acquire()) {
        follow = instance.Holder() == SingleInstance::Role::Service &&
                 EngineLink::EngineRunsOn(dataDir, QDBusConnection::sessionBus());
        if (!follow) {
            const QString text = SingleInstance::AlreadyRunningText(dataDir, instance.Holder());
            fprintf(stderr, "%s\n", qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
            // Handed over: the running window comes to the front, which says
            // it all. Anything else is told in a box that closes by itself.
            if (instance.Holder() == SingleInstance::Role::Window) return 0;
            QMessageBox box(QMessageBox::Information, Engine::Title(), QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                            QMessageBox::NoButton);
            box.setObjectName(QStringLiteral("alreadyRunningBox"));
            box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
            QTimer::singleShot(8000, &box, &QMessageBox::accept);  // nobody may be there to answer
            box.exec();
            return 0;
        }
    }
    EngineEdges edges(start, boxes);
    // An autostarted program must find the same Data folder.
    QList<QPair<QString, QString>> autostartEnvironment;
    if (start.location.kind == DataLocation::Kind::FromEnvironment)
        autostartEnvironment.append({QStringLiteral("JIYIN_DATA_DIR"), dataDir});
    AutostartEntry registry(QString(), autostartEnvironment);
    DesktopNotifier notifier(edges.bus);

    Engine engine(edges.For(clock, boxes, &notifier, startedAt));
    edges.Tell(engine);
    // The engine on the session bus, for jiyinctl, once this window rings.
    EngineBus engineBus(engine, dataDir);
    // The web page, served by the engine that rings (never by a window that
    // follows the service: the service serves it).
    Mpg123MusicCheck webMusicCheck;  // outlives the page, whose work may use it
    WebServer web(engine, edges.ini, dataDir, [](const QString& line) { fprintf(stderr, "%s\n", qPrintable(line)); });
    web.SetMusicCheck(&webMusicCheck);
    const auto ringHere = [&] {
        engine.Start();
        engineBus.Publish([](const QString& problem) {
            if (!problem.isEmpty()) fprintf(stderr, "%s\n", qPrintable(problem));
        });
        web.Apply();
    };
    // Only a window that follows the service talks to the bus here: a bus
    // that never answers must not hold up a window that rings the bells.
    std::unique_ptr<EngineLink> link;
    if (follow) {
        link = std::make_unique<EngineLink>(engine, dataDir, QDBusConnection::sessionBus());
        link->Attach();
        fprintf(stderr, "%s\n", qPrintable(EngineLink::kConnected));
    } else {
        ringHere();
    }
    TfrmMain window(engine);
    // The window's commands go to the engine that rings.
    window.SetControl(link.get());
    // The web page follows the settings wherever this window's engine rings.
    QObject::connect(&engine, &Engine::SettingsReloaded, &web, [&] {
        if (engine.Started()) web.Follow();
    });
    TrayIcon tray(window, [&window] { return window.NextBellLine(); });
    notifier.SetTray(&tray.Icon());
    edges.bus.Call(BusWorker::Bus::Session,
             QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
             [&tray](const QDBusMessage& reply) {
                 if (reply.errorName() != BusWorker::kNoAnswer) tray.Show();
             });
    // The service stopped: the window says so at once and offers to ring
    // the bells itself; the one-copy guard decides who rings, and a service
    // that comes back first is followed again.
    QMessageBox takeOver(QMessageBox::Question, Engine::Title(),
                         EngineLink::kLost + QStringLiteral("。\n是否由本窗口运行打铃？"), QMessageBox::Yes | QMessageBox::No, &window);
    takeOver.setObjectName(QStringLiteral("takeOverBox"));
    if (link) {
        QObject::connect(link.get(), &EngineLink::Lost, &window, [&] {
            fprintf(stderr, "%s\n", qPrintable(EngineLink::kLost));
            takeOver.open();
        });
        QObject::connect(link.get(), &EngineLink::Back, &window, [&] {
            takeOver.hide();
            fprintf(stderr, "%s\n", qPrintable(EngineLink::kConnected));
        });
        QObject::connect(&takeOver, &QMessageBox::finished, &window, [&](int answer) {
            if (answer != QMessageBox::Yes || link->Attached()) return;
            if (!instance.Acquire()) {
                boxes.ShowInfo(SingleInstance::AlreadyRunningText(dataDir, instance.Holder()));
                return;
            }
            link->Detach();
            window.SetControl(nullptr);
            ringHere();
            fprintf(stderr, "%s\n", "本窗口已接管打铃");
        });
    }
    // The editors' changes go where the window's commands go: to the engine
    // that rings, which writes them.
    const ControlSource control = [&window]() -> BellControl& { return window.Control(); };
    TfrmEditOnce editOnce(control, boxes, clock, &window);
    TfrmEditDay editDay(control, boxes, clock, &window);
    TfrmEditWeek editWeek(control, boxes, clock, &window);
    TfrmEditMonth editMonth(control, boxes, clock, &window);
    TfrmEditHoliday editHoliday(control, boxes, clock, &window);
    TfrmEditWorkday editWorkday(control, boxes, clock, &window);
    window.SetEditors({&editOnce, &editDay, &editWeek, &editMonth, &editHoliday, &editWorkday});
    // The outputs a plan may name, and 试听 through one of them.
    PulseSinkList sinks;
    Mpg123MusicCheck musicCheck;
    Mpg123PulsePlayer previewPlayer(edges.pulse);
    OutputPreview preview(previewPlayer, boxes);
    for (TfrmEditMaster* editor : std::initializer_list<TfrmEditMaster*>{&editOnce, &editDay, &editWeek, &editMonth})
    {
        editor->SetOutputs(&sinks, [&preview](const QString& music, const PlayOutput& output) { preview.Toggle(music, output); });
        editor->SetSpeech(&edges.speech);
        editor->SetMusicCheck(&musicCheck);
    }
    TfrmBatchAdd batchAdd(control, &window);
    batchAdd.SetMusicCheck(&musicCheck);
    batchAdd.SetOutputs(&sinks);
    window.SetBatchAdd(&batchAdd);
    window.SetOutputs(sinks);
    // A change saved in the dialog reaches the engine that rings at once:
    // power slots, pre-roll, output delays, the web page; it records the change.
    SettingsStore settings(edges.ini, registry, boxes, clock, QCoreApplication::applicationFilePath(),
                           [&window](const Change& change) { window.Control().SettingsSaved(change); });
    TfrmSetting settingsDialog(settings, &window);
    settingsDialog.SetDataFolder(dataDir);
    settingsDialog.SetTestAlert([&window](std::function<void(const QString&)> sent) { window.Control().SendTestAlert(std::move(sent)); });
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
    if (engine.Started()) engine.Finish();
    return code;
}
