// jiyinctl: the engine of a Data folder from the command line, for
// administrators and scripts. It asks the engine that runs on the folder
// (in jiyind or in a window) over the session bus and never opens the
// folder's files itself.
//   jiyinctl status | today | ring ID | stop | reload [列表]
//   jiyinctl emergency --text TEXT | FILE [--repeat N]
//   jiyinctl web-password   (writes the web page's password hash into the
//                            folder's settings file, engine or none)
// Exit 0 on success, 1 on an error (a message on stderr), 2 when no engine
// runs on the folder.
#include "PlanRule.h"
#include "DataLocation.h"
#include "EngineBus.h"
#include "IniHelper.h"
#include "WebPassword.h"
#include "WebSettings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTextStream>
#include <cstdio>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace {

enum Exit { kOk = 0, kError = 1, kNoEngine = 2 };
constexpr int kCallTimeoutMs = 5000;

const char* const kUsage =
    "用法：jiyinctl 命令\n"
    "  status        引擎状态（JSON）：数据目录、启动时间、正在播放、队列、下一个计划、问题\n"
    "  today         今天的全部计划及其状态（JSON）\n"
    "  ring ID       立即播放该 ID 的计划（经播放队列，记入运行日志）\n"
    "  stop          停止正在播放的计划（也停止紧急广播）\n"
    "  emergency --text 文字 | 声音文件 [--repeat N]\n"
    "                紧急广播：立即停止正在播放的计划，在所有计划用到的输出上播报文字\n"
    "                或播放 MP3/WAV 文件，共 N 次（默认 1 次，最多 99 次）\n"
    "  reload [列表] 重新读取列表（一次、每天、每周、每月、节假日、调休上班日；不写表示全部）\n"
    "  changes [日期] 变更记录（JSON）：何时、何人、从何处（窗口、jiyinctl、网页、D-Bus）改了什么，\n"
    "                改前和改后；日期为 yyyy-MM-dd，不写表示今天\n"
    "  web-password  从标准输入读取新的网页管理密码，只把它的加盐哈希写入设置文件\n"
    "                （引擎不必运行；运行中的引擎立即使用新密码）\n"
    "数据目录与 jiyin、jiyind 相同，可用环境变量 JIYIN_DATA_DIR 指定。\n"
    "退出码：0 成功，1 出错，2 该数据目录上没有运行的引擎。\n";

void Err(const QString& text) { fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

// Pretty JSON of a report the engine gave as compact text.
void PrintJson(const QString& compact)
{
    const QJsonDocument doc = QJsonDocument::fromJson(compact.toUtf8());
    fputs(doc.isNull() ? compact.toUtf8().constData() : doc.toJson(QJsonDocument::Indented).constData(), stdout);
}

// The terminal as it was before a prompt turned its echo off; put back by
// Ctrl-C (and SIGTERM) at the prompt too.
termios savedTerminal{};
volatile sig_atomic_t echoOff = 0;

void RestoreTerminal(int signalNumber)
{
    if (echoOff) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// One line from standard input; on a terminal, asked without echo.
QString ReadSecretLine(const char* prompt)
{
    const bool terminal = isatty(STDIN_FILENO) == 1;
    termios& saved = savedTerminal;
    if (terminal) {
        fputs(prompt, stderr);
        fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        signal(SIGINT, RestoreTerminal);
        signal(SIGTERM, RestoreTerminal);
        signal(SIGHUP, RestoreTerminal);
        echoOff = 1;
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    QString line = in.readLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        echoOff = 0;
        fputs("\n", stderr);
    }
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return line;
}

int SetWebPassword()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const DataLocation location = DataLocation::Resolve(programDir);
    const IniHelper ini(programDir, location.dataDir);
    const QString password = ReadSecretLine("新的网页管理密码：");
    if (const QString refusal = WebPassword::Refusal(password); !refusal.isEmpty()) {
        Err(refusal);
        return kError;
    }
    if (isatty(STDIN_FILENO) == 1 && ReadSecretLine("再输入一次：") != password) {
        Err(QStringLiteral("两次输入的密码不一致，未设置。"));
        return kError;
    }
    const QString file = QDir::toNativeSeparators(ini.FilePath(IniHelper::kConfigFile));
    if (!WebSettings::WritePasswordHash(ini, WebPassword::Hash(password))) {
        Err(QStringLiteral("无法写入设置文件 %1，密码未设置。").arg(file));
        return kError;
    }
    fprintf(stdout, "%s\n", qPrintable(QStringLiteral("网页管理密码已设置（%1）。").arg(file)));
    // The folder's engine, when one runs, records the change (never the
    // password) and its web page takes the new one at once.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusInterface engine(EngineBus::ServiceName(location.dataDir), EngineBus::kPath, EngineBus::kInterface, bus);
        engine.setTimeout(kCallTimeoutMs);
        if (engine.isValid()) engine.call(QStringLiteral("SettingsSaved"), QStringLiteral("设置网页管理密码"), QString(), QString());
    }
    return kOk;
}

struct Broadcast {
    QString text, file;
    int repeat = 1;
};

// `--text TEXT | FILE [--repeat N]`; gives why not, empty when read. A file
// is named to the engine by its absolute path (the engine has its own
// working folder).
QString ReadBroadcast(const QStringList& args, Broadcast& broadcast)
{
    const QString usage = QStringLiteral("用法：jiyinctl emergency --text 文字 | 声音文件 [--repeat N]");
    bool haveText = false, haveFile = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--text") || arg == QLatin1String("--repeat")) {
            if (i + 1 >= args.size()) return usage;
            const QString value = args.at(++i);
            if (arg == QLatin1String("--repeat")) {
                bool ok = false;
                broadcast.repeat = value.toInt(&ok);
                if (!ok || broadcast.repeat < 1 || broadcast.repeat > PlanRule::kMaxSpeechRepeat)
                    return QStringLiteral("次数“%1”无效，应为 1 到 %2 的整数。").arg(value).arg(PlanRule::kMaxSpeechRepeat);
            } else {
                if (haveText || haveFile) return usage;
                haveText = true;
                broadcast.text = value;
                if (value.trimmed().isEmpty()) return QStringLiteral("播报文字为空。");
            }
        } else if (arg.startsWith(QLatin1String("--")) || haveText || haveFile) {
            return usage;
        } else {
            haveFile = true;
            broadcast.file = QFileInfo(arg).absoluteFilePath();
        }
    }
    return haveText || haveFile ? QString() : usage;
}

int Run(const QStringList& args)
{
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? kError : kOk;
    }
    if (args.first() == QLatin1String("--version")) {
        fputs("jiyinctl " JIYIN_VERSION "\n", stdout);
        return kOk;
    }
    const QString command = args.first();
    if (command == QLatin1String("web-password")) {
        if (args.size() != 1) {
            Err(QStringLiteral("命令“%1”不接受参数（密码从标准输入读取）。").arg(command));
            return kError;
        }
        return SetWebPassword();
    }
    const QStringList known{QStringLiteral("status"), QStringLiteral("today"), QStringLiteral("ring"), QStringLiteral("stop"),
                            QStringLiteral("reload"), QStringLiteral("emergency"), QStringLiteral("changes")};
    if (!known.contains(command)) {
        Err(QStringLiteral("未知的命令“%1”。").arg(command));
        fputs(kUsage, stderr);
        return kError;
    }
    Broadcast broadcast;
    if (command == QLatin1String("emergency")) {
        if (const QString refusal = ReadBroadcast(args.mid(1), broadcast); !refusal.isEmpty()) {
            Err(refusal);
            return kError;
        }
    }
    const qsizetype wanted = command == QLatin1String("ring") ? 2 : 1;
    if (command != QLatin1String("emergency") && args.size() != wanted &&
        !((command == QLatin1String("reload") || command == QLatin1String("changes")) && args.size() == 2)) {
        Err(command == QLatin1String("ring") ? QStringLiteral("用法：jiyinctl ring ID")
                                              : QStringLiteral("命令“%1”不接受参数。").arg(command));
        return kError;
    }
    qlonglong planId = 0;
    if (command == QLatin1String("ring")) {
        bool ok = false;
        planId = args.at(1).toLongLong(&ok);
        if (!ok || planId <= 0) {
            Err(QStringLiteral("计划 ID“%1”无效，应为正整数。").arg(args.at(1)));
            return kError;
        }
    }

    const DataLocation location = DataLocation::Resolve(QCoreApplication::applicationDirPath());
    const QString folder = QDir::toNativeSeparators(location.dataDir);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Err(QStringLiteral("会话总线不可用，无法连接数据目录 %1 的引擎：%2").arg(folder, bus.lastError().message()));
        return kNoEngine;
    }
    const QString service = EngineBus::ServiceName(location.dataDir);
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
    if (!registered.isValid() || !registered.value()) {
        Err(QStringLiteral("数据目录 %1 上没有运行的引擎（jiyind 或 jiyin 窗口）。").arg(folder));
        return kNoEngine;
    }
    QDBusInterface engine(service, EngineBus::kPath, EngineBus::kInterface, bus);
    engine.setTimeout(kCallTimeoutMs);

    QDBusMessage reply;
    if (command == QLatin1String("status"))
        reply = engine.call(QStringLiteral("Status"));
    else if (command == QLatin1String("today"))
        reply = engine.call(QStringLiteral("Today"));
    else if (command == QLatin1String("ring"))
        reply = engine.call(QStringLiteral("Ring"), planId);
    else if (command == QLatin1String("stop"))
        reply = engine.call(QStringLiteral("Stop"));
    else if (command == QLatin1String("emergency"))
        reply = engine.call(QStringLiteral("Emergency"), broadcast.text, broadcast.file, broadcast.repeat);
    else if (command == QLatin1String("changes"))
        reply = engine.call(QStringLiteral("Changes"),
                            args.size() == 2 ? args.at(1) : QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    else
        reply = engine.call(QStringLiteral("Reload"), args.value(1));

    if (reply.type() == QDBusMessage::ErrorMessage) {
        // The engine left between the look and the call.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
            Err(QStringLiteral("数据目录 %1 上没有运行的引擎（jiyind 或 jiyin 窗口）。").arg(folder));
            return kNoEngine;
        }
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
            Err(QStringLiteral("引擎在 %1 秒内没有应答。").arg(kCallTimeoutMs / 1000));
        else
            Err(reply.errorMessage());
        return kError;
    }
    if (command == QLatin1String("status") || command == QLatin1String("today") || command == QLatin1String("changes"))
        PrintJson(reply.arguments().value(0).toString());
    // One line of what was started, for the one who typed it.
    else if (command == QLatin1String("ring"))
        fprintf(stdout, "%s\n", qPrintable(QStringLiteral("已开始播放计划 %1。").arg(planId)));
    else if (command == QLatin1String("stop"))
        fprintf(stdout, "%s\n", qPrintable(QStringLiteral("已停止正在播放的计划。")));
    else if (command == QLatin1String("emergency"))
        fprintf(stdout, "%s\n", qPrintable(broadcast.text.isEmpty()
                                                 ? QStringLiteral("紧急广播已开始：%1，%2 次。").arg(broadcast.file).arg(broadcast.repeat)
                                                 : QStringLiteral("紧急广播已开始：%1 个字，%2 次。").arg(broadcast.text.trimmed().size()).arg(broadcast.repeat)));
    return kOk;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jiyinctl"));
    return Run(app.arguments().mid(1));
}
