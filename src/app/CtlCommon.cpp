/*
 * Gives the jiyinctl commands their shared pieces: messages on stdout and stderr, a line read from
 * standard input with echo off on a terminal, the settings file of the Data folder, and calls over
 * the session bus to the engine that serves that folder. The folder is resolved from the program's
 * own directory, and the engine's service name is derived from it, so a command reaches only the
 * engine of its own folder. CallEngine checks the bus first, then whether the service is
 * registered, and only then makes the call, turning each failure into an exit code with a message
 * on stderr.
 */
#include "CtlCommon.h"

#include "DataLocation.h"
#include "EngineBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace Ctl {

namespace {

// The terminal as it was before a prompt turned its echo off; put back by
// Ctrl-C (and SIGTERM) at the prompt too.
termios savedTerminal{};
// Set only while echo is off, so a signal arriving outside a prompt does not write back a terminal
// state that was never saved.
volatile sig_atomic_t echoOff = 0;

// After restoring the terminal, the handler resets the signal to its default and raises it again,
// so the process still ends as that signal would end it.
void RestoreTerminal(int signalNumber)
{
    if (echoOff) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

QString Folder() { return DataLocation::Resolve(QCoreApplication::applicationDirPath()).dataDir; }

}  // namespace

IniHelper Settings()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return IniHelper(programDir, DataLocation::Resolve(programDir).dataDir);
}

QString FileOf(const IniHelper& ini) { return QDir::toNativeSeparators(ini.FilePath(IniHelper::kConfigFile)); }

void Err(const QString& text) { fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }
void Out(const QString& text) { fprintf(stdout, "%s\n", text.toLocal8Bit().constData()); }

QString ReadSecretLine(const char* prompt)
{
    const bool terminal = isatty(STDIN_FILENO) == 1;
    // A reference to the file-level copy, so the signal handler restores the same state the prompt
    // saved.
    termios& saved = savedTerminal;
    if (terminal) {
        fputs(prompt, stderr);
        fflush(stderr);
        // The state is saved and the handlers installed before echo is turned off, so an interrupt
        // at any point of the prompt finds a valid state to put back.
        tcgetattr(STDIN_FILENO, &saved);
        signal(SIGINT, RestoreTerminal);
        signal(SIGTERM, RestoreTerminal);
        signal(SIGHUP, RestoreTerminal);
        echoOff = 1;
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH drops input typed before the prompt, so it is not taken as part of the secret.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    // When stdin is not a terminal, the line is read with no prompt and no terminal changes, which
    // lets a secret be piped in.
    QString line = in.readLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        echoOff = 0;
        fputs("\n", stderr);
    }
    // Drops a trailing carriage return left by CRLF input.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return line;
}

QString ReadAllInput()
{
    QFile in;
    // Returns an empty string when stdin cannot be opened.
    if (!in.open(stdin, QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(in.readAll());
}

Call CallEngine(const QString& method, const QList<QVariant>& args, int timeoutMs)
{
    Call call;
    const QString dataDir = Folder();
    const QString folder = QDir::toNativeSeparators(dataDir);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Err(QStringLiteral("会话总线不可用，无法连接数据目录 %1 的引擎：%2").arg(folder, bus.lastError().message()));
        call.exit = kNoEngine;
        return call;
    }
    const QString service = EngineBus::ServiceName(dataDir);
    // An invalid reply to the registration check counts as no engine.
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
    if (!registered.isValid() || !registered.value()) {
        Err(QStringLiteral("数据目录 %1 上没有运行的引擎（jiyind 或 jiyin 窗口）。").arg(folder));
        call.exit = kNoEngine;
        return call;
    }
    QDBusInterface engine(service, EngineBus::kPath, EngineBus::kInterface, bus);
    engine.setTimeout(timeoutMs);
    // Blocks for at most timeoutMs; a normal reply is returned with exit left at kOk.
    call.reply = engine.callWithArgumentList(QDBus::Block, method, args);
    if (call.reply.type() != QDBusMessage::ErrorMessage) return call;
    // The engine left between the look and the call.
    if (call.reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
        Err(QStringLiteral("数据目录 %1 上没有运行的引擎（jiyind 或 jiyin 窗口）。").arg(folder));
        call.exit = kNoEngine;
        return call;
    }
    // A timeout is reported in whole seconds, for example 30 for kEditTimeoutMs; any other error
    // prints the engine's own message.
    if (call.reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        Err(QStringLiteral("引擎在 %1 秒内没有应答。").arg(timeoutMs / 1000));
    else
        Err(call.reply.errorMessage());
    call.exit = kError;
    return call;
}

void TellSettingsSaved(const QString& what, const QString& before, const QString& after)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface engine(EngineBus::ServiceName(Folder()), EngineBus::kPath, EngineBus::kInterface, bus);
    engine.setTimeout(kCallTimeoutMs);
    // Unlike CallEngine, there is no registration check: with no engine the interface is not valid
    // and nothing is sent, and the call's reply is ignored.
    if (engine.isValid()) engine.call(QStringLiteral("SettingsSaved"), what, before, after);
}

}  // namespace Ctl

#include "WebPassword.h"

namespace Ctl {

// The password is checked against the rules before any confirmation. The second entry is asked
// only on a terminal, so piped input needs just one line.
QString ReadNewPassword(const char* prompt)
{
    const QString password = ReadSecretLine(prompt);
    if (const QString refusal = WebPassword::Refusal(password); !refusal.isEmpty()) {
        Err(refusal);
        return {};
    }
    if (isatty(STDIN_FILENO) == 1 && ReadSecretLine("再输入一次：") != password) {
        Err(QStringLiteral("两次输入的密码不一致，未设置。"));
        return {};
    }
    return password;
}

}  // namespace Ctl
