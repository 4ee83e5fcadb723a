// jiyinctl: the engine of a Data folder from the command line, for
// administrators and scripts. It asks the engine that runs on the folder
// (in jiyind or in a window) over the session bus and never opens the
// folder's database itself.
//   jiyinctl status | today | ring ID | stop | reload [列表] | changes [日期]
//   jiyinctl emergency --text TEXT | FILE [--repeat N]
//   jiyinctl import | export | add | holidays import   (CtlLists)
//   jiyinctl scheme …   (CtlSchemes)
//   jiyinctl web-password | user …   (CtlUsers: the settings file, engine or none)
//   jiyinctl alert … | wake …   (CtlPower)
//   jiyinctl follower …   (CtlFollowers: the settings file)
// Exit 0 on success, 1 on an error (a message on stderr), 2 when no engine
// runs on the folder.
#include "CtlCommon.h"
#include "CtlFollowers.h"
#include "CtlLists.h"
#include "CtlPower.h"
#include "CtlSchemes.h"
#include "CtlUsers.h"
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

using namespace Ctl;

// Written to stdout for --help or -h, and to stderr when no command is given or the command is
// unknown.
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
    "  import 文件.csv [--dry-run]\n"
    "                导入计划（与窗口“导入计划”同样的文件和检查）；--dry-run 只列出每行及其问题\n"
    "  export [文件.csv]\n"
    "                导出全部计划（不写文件名则输出到标准输出）\n"
    "  add --kind 每天|每周 --music 音乐文件 [--days 1,2,3,4,5] [--length 秒] [--output 输出] [--dry-run]\n"
    "                批量添加：从标准输入读取，每行一个计划“时间 名称”，如“08:00 第1节上课”\n"
    "  holidays import 文件.ics [--dry-run]\n"
    "                从日历文件导入节假日和调休上班日（已有的跳过）\n"
    "  scheme list   作息方案、它们的日期范围和当日切换、轮换起始日期，以及今天按哪个方案（JSON）\n"
    "  scheme today 方案 [--date 日期] | scheme clear [--date 日期]\n"
    "                把今天（或该日期）切换为该作息方案，当天结束后自动恢复 | 取消切换\n"
    "  scheme add 方案 [--note 备注] | rename 原名 新名 | copy 原方案 新方案 | remove 方案\n"
    "  scheme default 方案|--none | range 方案 开始日期 结束日期 | unrange ID | anchor 日期|--none\n"
    "                默认方案、按日期范围使用的方案、轮换的第 1 周（单双周从这一周算起）\n"
    "  scheme makeup 调休上班日ID 周次\n"
    "                该调休上班日按第几周轮换（0 为它所在的一周）\n"
    "  scheme shift 方案 分钟 [--plans ID,ID] [--dry-run]\n"
    "                把该方案的全部（或所列）计划推后（负数为提前）若干分钟；--dry-run 只列出结果\n"
    "  scheme import-cses 课程表.yaml --scheme 方案 --start-music 上课铃.mp3 [--end-music 下课铃.mp3] [--length 秒] [--dry-run]\n"
    "                导入课程表软件导出的 CSES 课程表：每节课的上课、下课铃成为该方案的每周计划，单双周成为轮换\n"
    "  web-password  从标准输入读取新的网页管理密码（admin 账户），只把它的加盐哈希写入设置文件\n"
    "                （引擎不必运行；运行中的引擎立即使用新密码）\n"
    "  user add 账户名 --role 管理员|值班|查看 | user passwd 账户名 | user remove 账户名 | user list\n"
    "                网页管理的账户：管理员可做一切，值班可查看、播放、停止、静音和紧急广播，\n"
    "                查看只能查看；密码从标准输入读取；修改密码或删除账户后其已登录的网页须重新登录\n"
    "  alert test    向 Config.ini [Alert] 中设置的邮箱和网络回调发送一条测试消息\n"
    "  alert password\n"
    "                从标准输入读取发信邮箱（SMTP）的密码，保存在加密的数据库中\n"
    "  wake install [--data 数据目录] | wake remove\n"
    "                （以 sudo 运行）写入并启用系统定时器 jiyin-wake.timer：每天第一个铃声前由主板时钟唤醒电脑\n"
    "  follower add 分机名 --group 组名 | follower remove 分机名 | follower list\n"
    "  follower plan 计划ID 组名,组名|全部\n"
    "                中心的分机（其他楼的打铃电脑）：添加时生成它的令牌，只显示一次，设置文件只存其哈希\n"
    "  follow https://中心:端口/ --group 组名 | follow --stop\n"
    "                本机作为分机跟随中心的方案（令牌从标准输入读取）；本机的计划等改为由中心管理\n"
    "数据目录与 jiyin、jiyind 相同，可用环境变量 JIYIN_DATA_DIR 指定。\n"
    "退出码：0 成功，1 出错，2 该数据目录上没有运行的引擎。\n";

// Pretty JSON of a report the engine gave as compact text.
void PrintJson(const QString& compact)
{
    const QJsonDocument doc = QJsonDocument::fromJson(compact.toUtf8());
    // When the engine's text is not valid JSON, it is printed exactly as received, with no newline
    // added.
    fputs(doc.isNull() ? compact.toUtf8().constData() : doc.toJson(QJsonDocument::Indented).constData(), stdout);
}

// ReadBroadcast sets at most one of text and file. Repeat stays 1 unless --repeat is given.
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
    // Options may come in any order. When --repeat appears twice, the later value wins, provided
    // both are valid.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Both options take the following word as their value. A trailing option with no value
        // gets the usage line.
        if (arg == QLatin1String("--text") || arg == QLatin1String("--repeat")) {
            if (i + 1 >= args.size()) return usage;
            const QString value = args.at(++i);
            if (arg == QLatin1String("--repeat")) {
                bool ok = false;
                broadcast.repeat = value.toInt(&ok);
                if (!ok || broadcast.repeat < 1 || broadcast.repeat > PlanRule::kMaxSpeechRepeat)
                    return QStringLiteral("次数“%1”无效，应为 1 到 %2 的整数。").arg(value).arg(PlanRule::kMaxSpeechRepeat);
            } else {
                // A second --text, or a --text after a file, is refused.
                if (haveText || haveFile) return usage;
                haveText = true;
                broadcast.text = value;
                // The text is stored before this check, but whitespace-only text is refused, so
                // the call is never made with it.
                if (value.trimmed().isEmpty()) return QStringLiteral("播报文字为空。");
            }
        } else if (arg.startsWith(QLatin1String("--")) || haveText || haveFile) {
            return usage;
        } else {
            haveFile = true;
            // The path is resolved against jiyinctl's working folder. Whether the file exists is
            // not checked here.
            broadcast.file = QFileInfo(arg).absoluteFilePath();
        }
    }
    // "emergency --repeat 3" with neither text nor file is refused.
    return haveText || haveFile ? QString() : usage;
}

int Run(const QStringList& args)
{
    // With no arguments the usage is an error (kError). Asking for help is a success (kOk).
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? kError : kOk;
    }
    // Recognised only as the first argument.
    if (args.first() == QLatin1String("--version")) {
        fputs("jiyinctl " JIYIN_VERSION "\n", stdout);
        return kOk;
    }
    const QString command = args.first();
    // These commands are handled elsewhere and receive the remaining arguments. They return their
    // own exit code and skip the argument checks below.
    if (command == QLatin1String("web-password")) return CtlUsers::WebPassword(args.mid(1));
    if (command == QLatin1String("user")) return CtlUsers::User(args.mid(1));
    if (command == QLatin1String("import")) return CtlLists::Import(args.mid(1));
    if (command == QLatin1String("export")) return CtlLists::Export(args.mid(1));
    if (command == QLatin1String("add")) return CtlLists::Add(args.mid(1));
    if (command == QLatin1String("holidays")) return CtlLists::Holidays(args.mid(1));
    if (command == QLatin1String("scheme")) return CtlSchemes::Scheme(args.mid(1));
    if (command == QLatin1String("alert")) return CtlPower::Alert(args.mid(1));
    if (command == QLatin1String("wake")) return CtlPower::Wake(args.mid(1));
    if (command == QLatin1String("follower")) return CtlFollowers::Follower(args.mid(1));
    if (command == QLatin1String("follow")) return CtlFollowers::Follow(args.mid(1));
    // Only these commands are answered here, each by one call to the running engine.
    const QStringList known{QStringLiteral("status"), QStringLiteral("today"), QStringLiteral("ring"), QStringLiteral("stop"),
                            QStringLiteral("reload"), QStringLiteral("emergency"), QStringLiteral("changes")};
    if (!known.contains(command)) {
        Err(QStringLiteral("未知的命令“%1”。").arg(command));
        fputs(kUsage, stderr);
        return kError;
    }
    Broadcast broadcast;
    if (command == QLatin1String("emergency")) {
        // Emergency is parsed on its own and is exempt from the count check that follows.
        if (const QString refusal = ReadBroadcast(args.mid(1), broadcast); !refusal.isEmpty()) {
            Err(refusal);
            return kError;
        }
    }
    // Ring needs exactly one argument, reload and changes take zero or one, and the rest take
    // none. So "reload 每天" passes, while "stop now" gets "命令“stop”不接受参数" and "ring 5 6" gets the
    // ring usage.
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
        // Words that are not numbers fail toLongLong. Zero and negatives, as in "ring -3", are
        // refused as well.
        planId = args.at(1).toLongLong(&ok);
        if (!ok || planId <= 0) {
            Err(QStringLiteral("计划 ID“%1”无效，应为正整数。").arg(args.at(1)));
            return kError;
        }
    }

    // Each command maps to one engine method. Changes defaults to today's local date as
    // yyyy-MM-dd, and Reload sends args.value(1), an empty string when no list is named.
    Call call;
    if (command == QLatin1String("status"))
        call = CallEngine(QStringLiteral("Status"));
    else if (command == QLatin1String("today"))
        call = CallEngine(QStringLiteral("Today"));
    else if (command == QLatin1String("ring"))
        call = CallEngine(QStringLiteral("Ring"), {planId});
    else if (command == QLatin1String("stop"))
        call = CallEngine(QStringLiteral("Stop"));
    else if (command == QLatin1String("emergency"))
        call = CallEngine(QStringLiteral("Emergency"), {broadcast.text, broadcast.file, broadcast.repeat});
    else if (command == QLatin1String("changes"))
        call = CallEngine(QStringLiteral("Changes"),
                          {args.size() == 2 ? args.at(1) : QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))});
    else
        call = CallEngine(QStringLiteral("Reload"), {args.value(1)});
    // A failed call's exit code is passed on unchanged, such as 2 when no engine runs on the
    // folder, as the file's header describes.
    if (call.exit != kOk) return call.exit;
    const QDBusMessage& reply = call.reply;

    // Reports print the reply's first argument. Actions print one confirmation line: for an
    // emergency, the file path, or the trimmed text's character count, plus the repeat count.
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
    // Reached only after the engine answered the call.
    return kOk;
}

}  // namespace

int main(int argc, char** argv)
{
    // Only a core application is created here, with no GUI. Run receives its argument list without
    // the program name.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jiyinctl"));
    return Run(app.arguments().mid(1));
}
