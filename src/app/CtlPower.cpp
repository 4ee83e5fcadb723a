/*
 * Implements the alert and wake commands. alert forwards a test send, or a password read from
 * standard input, to the engine through CallEngine. wake install writes four systemd units and
 * then writes the drop-in produced from the wake-times file. It checks everything with
 * systemd-analyze verify, and only after that reloads systemd and enables the timer and path unit.
 * wake apply rewrites that drop-in from a given times file and restarts the timer, but only when
 * the text changed. wake remove disables and deletes the units. --root redirects every path into
 * another tree and lifts the root check. --no-enable skips all systemctl calls.
 */
#include "CtlPower.h"

#include "CommandRunner.h"
#include "CtlCommon.h"
#include "DataLocation.h"
#include "EngineBus.h"
#include "PcWakeFile.h"
#include "WakeUnits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <pwd.h>
#include <unistd.h>

using namespace Ctl;

namespace CtlPower {

namespace {

const QString kAlertUsage = QStringLiteral(
    "用法：jiyinctl alert test | alert password\n"
    "  test      向 Config.ini [Alert] 中设置的邮箱和网络回调发送一条测试消息\n"
    "  password  从标准输入读取发信邮箱（SMTP）的密码，保存在加密的数据库中（空行为清除）");

const QString kWakeUsage = QStringLiteral(
    "用法：sudo jiyinctl wake install [--data 数据目录] | sudo jiyinctl wake remove\n"
    "  install   写入并启用系统定时器 jiyin-wake.timer（WakeSystem=true）：每天第一个铃声前\n"
    "            [Wake] PcMinutesBefore 分钟（默认 10）由主板时钟唤醒电脑；引擎改变时间时自动更新\n"
    "            （数据目录默认为 sudo 前用户的 ~/.local/share/jiyin/Data）\n"
    "  remove    停用并删除这些系统单元\n"
    "检查：systemctl list-timers jiyin-wake.timer");

// A system command; false (told) when it failed.
bool Run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    // The program is looked up through ProcessCommandRunner. When it cannot be found, the user is
    // told and nothing is started.
    const QString path = ProcessCommandRunner::Locate(program);
    if (path.isEmpty()) {
        Err(QStringLiteral("找不到程序 %1。").arg(program));
        return false;
    }
    QProcess process;
    // Standard output and standard error are merged, so a failure message includes whatever the
    // command printed to standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    // The wait is up to 60 seconds. A command still running after that counts as a failure.
    const bool ran = process.waitForFinished(60000);
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (output) *output = said;
    // Success needs all three: the process finished, exited normally, and returned code 0.
    if (ran && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return true;
    Err(QStringLiteral("%1 %2 失败：%3").arg(program, arguments.join(QLatin1Char(' ')), said));
    return false;
}

bool Write(const QString& path, const QString& text)
{
    // Missing parent folders are created first, for example the drop-in folder on the first apply.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Without the direct-write fallback, a file that cannot be written through a temporary fails
    // instead of being overwritten in place. The unit file is therefore either the old one or the
    // new one in full.
    file.setDirectWriteFallback(false);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit()) return true;
    Err(QStringLiteral("无法写入 %1：%2").arg(path, file.errorString()));
    return false;
}

// The options after the verb: --root, --data, --no-enable; false (told) on another.
struct WakeOptions {
    // An empty root means the running system itself.
    QString root;  // "" the system itself
    // Empty unless --data was given. In that case DataFolderOf chooses the folder.
    QString data;
    bool enable = true;
    // Words that are not options, such as the times file that apply takes.
    QStringList rest;
};
bool ParseWake(const QStringList& args, WakeOptions& options)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // A --root or --data given as the last word has no value. It falls through to the "--"
        // branch and prints the usage text. Both values are made absolute.
        if ((arg == QLatin1String("--root") || arg == QLatin1String("--data")) && i + 1 < args.size()) {
            (arg == QLatin1String("--root") ? options.root : options.data) = QFileInfo(args.at(++i)).absoluteFilePath();
        } else if (arg == QLatin1String("--no-enable")) {
            options.enable = false;
        } else if (arg.startsWith(QLatin1String("--"))) {
            Err(kWakeUsage);
            return false;
        } else {
            options.rest << arg;
        }
    }
    // Root is required only when writing to the real system. With --root, the units go into
    // another tree and no root is needed.
    if (options.root.isEmpty() && geteuid() != 0) {
        Err(QStringLiteral("写入系统定时器需要管理员权限：请用 sudo 运行 jiyinctl wake。"));
        return false;
    }
    return true;
}

// The Data folder of the user who ran sudo, unless one is given.
QString DataFolderOf(const WakeOptions& options)
{
    // An explicit --data always wins.
    if (!options.data.isEmpty()) return options.data;
    const QByteArray user = qgetenv("SUDO_USER");
    // Under sudo, the invoking user's home is used, unless JIYIN_DATA_DIR is set. In that case
    // DataLocation resolves the folder instead.
    if (!user.isEmpty() && !qEnvironmentVariableIsSet("JIYIN_DATA_DIR")) {
        if (const passwd* account = getpwnam(user.constData()))
            return QString::fromLocal8Bit(account->pw_dir) + QStringLiteral("/.local/share/jiyin/Data");
    }
    // Fallback: the folder resolved from this program's own directory.
    return DataLocation::Resolve(QCoreApplication::applicationDirPath()).dataDir;
}

int Apply(const QString& timesFile, const WakeOptions& options)
{
    QFile file(timesFile);
    QString text;
    // A missing or unreadable times file leaves `text` empty, and it is parsed as such. At most 64
    // KiB is read.
    if (file.open(QIODevice::ReadOnly)) text = QString::fromUtf8(file.read(64 * 1024));
    const QString dropIn = WakeUnits::DropInText(PcWakeFile::Parse(text), QDateTime::currentDateTime());
    const QString path = WakeUnits::DropInFile(options.root);
    QFile old(path);
    const QString was = old.open(QIODevice::ReadOnly) ? QString::fromUtf8(old.readAll()) : QString();
    // Identical text means no write and no systemctl call. When the drop-in is empty and no file
    // exists, both sides are empty and this returns here.
    if (dropIn == was) return kOk;
    // An empty drop-in removes the file; otherwise the new text is written. Write reports its own
    // failures, so only a failed removal is reported here.
    if (dropIn.isEmpty() ? !QFile::remove(path) : !Write(path, dropIn)) {
        if (dropIn.isEmpty()) Err(QStringLiteral("无法删除 %1").arg(path));
        return kError;
    }
    // systemd must reload before the restart will pick up the new drop-in.
    if (options.enable && !(Run(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")}) &&
                            Run(QStringLiteral("systemctl"), {QStringLiteral("restart"), WakeUnits::kTimer})))
        return kError;
    return kOk;
}

int Install(const WakeOptions& options)
{
    const QString data = DataFolderOf(options);
    const QString times = data + QLatin1Char('/') + PcWakeFile::kFileName;
    // The path is written into line-based unit files, so a newline in it is refused.
    if (times.contains(QLatin1Char('\n'))) {
        Err(QStringLiteral("数据目录的路径不能含换行。"));
        return kError;
    }
    const QString folder = WakeUnits::UnitFolder(options.root);
    // This program's own path is handed to the apply service's text.
    const QString ctl = QCoreApplication::applicationFilePath();
    const QList<std::pair<QString, QString>> units{
        {WakeUnits::kTimer, WakeUnits::TimerText()},
        {WakeUnits::kService, WakeUnits::ServiceText()},
        {WakeUnits::kApplyPath, WakeUnits::ApplyPathText(times)},
        {WakeUnits::kApplyService, WakeUnits::ApplyServiceText(ctl, times, options.root)},
    };
    QStringList paths;
    // The written paths are kept so the verify step can check them and, on failure, delete them.
    for (const auto& [name, text] : units) {
        if (!Write(folder + QLatin1Char('/') + name, text)) return kError;
        paths << folder + QLatin1Char('/') + name;
    }
    // The drop-in is written before the verify step, but enable is off so no systemctl call runs
    // yet.
    WakeOptions applyOnly = options;
    applyOnly.enable = false;
    if (Apply(times, applyOnly) != kOk) return kError;
    // Nothing is enabled that systemd would refuse.
    QString said;
    // verify receives all four unit paths at once. On failure, the unit files and the drop-in are
    // deleted again.
    if (!Run(QStringLiteral("systemd-analyze"), QStringList{QStringLiteral("verify")} + paths, &said)) {
        for (const QString& path : paths) QFile::remove(path);
        QFile::remove(WakeUnits::DropInFile(options.root));
        Err(QStringLiteral("systemd-analyze verify 未通过，已删除写入的单元。"));
        return kError;
    }
    // "enable --now" also starts the timer and the path unit immediately.
    if (options.enable && !(Run(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")}) &&
                            Run(QStringLiteral("systemctl"), {QStringLiteral("enable"), QStringLiteral("--now"), WakeUnits::kTimer, WakeUnits::kApplyPath})))
        return kError;
    Out(QStringLiteral("已写入 %1 下的 %2、%3、%4、%5（systemd-analyze verify 通过）。").arg(folder, WakeUnits::kTimer, WakeUnits::kService,
                                                                                      WakeUnits::kApplyPath, WakeUnits::kApplyService));
    Out(QStringLiteral("唤醒时间来自 %1，引擎改变它时定时器随之更新。检查：systemctl list-timers %2").arg(times, WakeUnits::kTimer));
    return kOk;
}

int Remove(const WakeOptions& options)
{
    // A failed disable is reported by Run but does not stop the removal. The files are deleted
    // whether or not they exist.
    if (options.enable)
        Run(QStringLiteral("systemctl"), {QStringLiteral("disable"), QStringLiteral("--now"), WakeUnits::kTimer, WakeUnits::kApplyPath});
    const QString folder = WakeUnits::UnitFolder(options.root);
    for (const QString& name : {WakeUnits::kTimer, WakeUnits::kService, WakeUnits::kApplyPath, WakeUnits::kApplyService})
        QFile::remove(folder + QLatin1Char('/') + name);
    QFile::remove(WakeUnits::DropInFile(options.root));
    // rmdir removes the drop-in folder only if it is empty.
    QDir().rmdir(QFileInfo(WakeUnits::DropInFile(options.root)).absolutePath());
    if (options.enable) Run(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
    Out(QStringLiteral("已删除唤醒定时器。"));
    return kOk;
}

}  // namespace

int Wake(const QStringList& args)
{
    WakeOptions options;
    // Options are parsed from the words after the verb. The root check therefore runs before the
    // verb is looked at, even for an unknown verb.
    if (!ParseWake(args.mid(1), options)) return kError;
    const QString verb = args.value(0);
    if (verb == QLatin1String("install") && options.rest.isEmpty()) return Install(options);
    // apply takes exactly one non-option word, the times file, made absolute.
    if (verb == QLatin1String("apply") && options.rest.size() == 1) return Apply(QFileInfo(options.rest.first()).absoluteFilePath(), options);
    if (verb == QLatin1String("remove") && options.rest.isEmpty()) return Remove(options);
    Err(kWakeUsage);
    return kError;
}

int Alert(const QStringList& args)
{
    const QString verb = args.value(0);
    if (args.size() == 1 && verb == QLatin1String("test")) {
        // The client waits the engine's own send timeout plus 5 seconds, so the engine's answer
        // can arrive before the client gives up.
        const Call call = CallEngine(QStringLiteral("SendTestAlert"), {}, EngineBus::kSendTestAlertTimeoutMs + 5000);
        if (call.exit != kOk) return call.exit;
        // An empty reply string means the message was sent.
        const QString error = call.reply.arguments().value(0).toString();
        if (!error.isEmpty()) {
            Err(QStringLiteral("测试消息发送失败：") + error);
            return kError;
        }
        Out(QStringLiteral("测试消息已发送。"));
        return kOk;
    }
    if (args.size() == 1 && verb == QLatin1String("password")) {
        // An empty line is sent as an empty password, which clears the stored one.
        const QString password = ReadSecretLine("发信邮箱的密码：");
        const Call call = CallEngine(QStringLiteral("SetAlertPassword"), {password});
        if (call.exit != kOk) return call.exit;
        if (const QString failure = call.reply.arguments().value(0).toString(); !failure.isEmpty()) {
            Err(QStringLiteral("密码未保存：") + failure);
            return kError;
        }
        Out(password.isEmpty() ? QStringLiteral("发信邮箱的密码已清除。") : QStringLiteral("发信邮箱的密码已保存（在加密的数据库中）。"));
        return kOk;
    }
    Err(kAlertUsage);
    return kError;
}

}  // namespace CtlPower
