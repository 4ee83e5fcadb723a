// jiyind: the bells without a window. The same engine on the same Data
// folder as the window program, with no display: events go to stderr, one
// line each.
#include "ProgramStart.h"
#include "Clock.h"
#include "Engine.h"
#include "PlanLists.h"
#include "EngineBus.h"
#include "EngineEdges.h"
#include "EventLines.h"
#include "HeadlessBoxes.h"
#include "SignalExit.h"
#include "SingleInstance.h"
#include "Mpg123MusicCheck.h"
#include "WebServer.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <string>

namespace {

const char kHelp[] =
    "用法：jiyind [--help | --version]\n"
    "无窗口运行霁音定时播放：按计划打铃，写运行日志，在会话总线上为 jiyinctl 和窗口提供服务。\n"
    "事件逐行写到标准错误；SIGTERM 或 SIGINT 结束服务。\n";

}  // namespace

int main(int argc, char** argv)
{
    // --help and --version print and leave, touching nothing (no Data
    // folder made, no bus name taken).
    for (int n = 1; n < argc; ++n) {
        const std::string arg = argv[n];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs("jiyind " JIYIN_VERSION "\n", stdout);
            return 0;
        }
        std::fprintf(stderr, "jiyind：未知参数“%s”\n%s", argv[n], kHelp);
        return 2;
    }
    // The first plan check covers every second from here on.
    SystemClock clock;
    const QDateTime startedAt = clock.Now();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jiyin"));

    HeadlessBoxes boxes;
    const ProgramStart start = ProgramStart::Prepare();
    if (!start.error.isEmpty()) {
        boxes.ShowError(start.error);
        return 1;
    }
    const QString& dataDir = start.location.dataDir;
    // One copy per Data folder, window or service: the second leaves at
    // once, touching nothing.
    SingleInstance instance(dataDir, SingleInstance::Role::Service);
    if (!instance.Acquire()) {
        boxes.ShowError(SingleInstance::AlreadyRunningText(dataDir, instance.Holder(), SingleInstance::Role::Service));
        return 1;
    }
    EngineEdges edges(start, boxes);
    Engine engine(edges.For(clock, boxes, nullptr, startedAt));
    EventLines lines(engine, clock);
    edges.Tell(engine);
    // No view shows its lists: the plans are kept as records alone.
    engine.Lists().SetViewed(false);
    engine.Start();
    // Said once the plans are loaded and checked: the bells are in hand.
    lines.Write(QStringLiteral("jiyind 已启动，数据目录：") + QDir::toNativeSeparators(dataDir));
    // Its clients (the window, jiyinctl) find it on the session bus; the
    // bells ring whether or not the bus is there.
    EngineBus bus(engine, dataDir);
    bus.Publish([&lines, dataDir](const QString& problem) {
        lines.Write(problem.isEmpty() ? QStringLiteral("已在会话总线上提供服务：") + EngineBus::ServiceName(dataDir)
                                      : problem);
    });
    // The web page, when the settings file turns it on.
    Mpg123MusicCheck musicCheck;  // outlives the page, whose work may use it
    WebServer web(engine, edges.ini, dataDir, [&lines](const QString& line) { lines.Write(line); });
    web.SetMusicCheck(&musicCheck);
    web.Apply();
    // A client changed the settings file: the page follows.
    QObject::connect(&engine, &Engine::SettingsReloaded, &web, [&web] { web.Follow(); });

    // SIGTERM and SIGINT end the service as a quit ends the window.
    SignalExit signalExit;
    QObject::connect(&signalExit, &SignalExit::Requested, &app, [] { QCoreApplication::exit(0); });
    const int code = app.exec();
    const bool written = engine.Finish();
    lines.Write(written ? QStringLiteral("jiyind 已退出") : QStringLiteral("jiyind 已退出，未写入的运行日志留待下次启动写入"));
    return code;
}
