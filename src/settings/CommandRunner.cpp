/*
 * Runs a located program in a QProcess owned by the runner and reports the outcome once through
 * done: empty text on exit code 0, otherwise a message. The shared finish and timedOut values let
 * the timeout, finished and errorOccurred handlers agree on which of them reports.
 */
#include "CommandRunner.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

QString ProcessCommandRunner::Locate(const QString& program)
{
    // PATH is searched first; the sbin folders only when that finds nothing.
    const QString onPath = QStandardPaths::findExecutable(program);
    if (!onPath.isEmpty()) return onPath;
    return QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

void ProcessCommandRunner::Run(const QString& program, const QStringList& arguments, Done done, int timeoutMs)
{
    const QString path = Locate(program);
    if (path.isEmpty()) {
        // With no program found, done is called at once, before Run returns.
        if (done) done(QStringLiteral("找不到程序 %1").arg(program));
        return;
    }
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Told once: the timeout's kill ends in `finished` too.
    auto finish = std::make_shared<Done>(std::move(done));
    auto timedOut = std::make_shared<bool>(false);
    if (timeoutMs > 0) {
        // The timer is the process's child, so it is deleted with the process and cannot fire
        // after it.
        auto* timer = new QTimer(process);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, process, [process, finish, timedOut, path, timeoutMs] {
            *timedOut = true;
            process->kill();
            // The timeout reports itself; the finished signal that follows the kill then sees
            // timedOut and stays silent.
            if (*finish) (*finish)(QStringLiteral("%1 超时（%2 秒未结束），已终止").arg(path).arg(timeoutMs / 1000.0));
        });
        timer->start(timeoutMs);
    }
    connect(process, &QProcess::finished, this, [process, finish, timedOut, path](int code, QProcess::ExitStatus status) {
        // With merged channels this is stdout and stderr together, appended to the failure
        // message.
        const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
        process->deleteLater();
        if (!*finish || *timedOut) return;
        if (status == QProcess::NormalExit && code == 0)
            (*finish)(QString());
        else
            (*finish)(QStringLiteral("%1 失败（退出码 %2）%3").arg(path).arg(code).arg(output));
    });
    connect(process, &QProcess::errorOccurred, this, [process, finish, path](QProcess::ProcessError error) {
        // Other errors, such as a crash, still end in finished, which reports them.
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        if (*finish) (*finish)(QStringLiteral("无法启动 %1：%2").arg(path, process->errorString()));
    });
    process->start(path, arguments);
}
