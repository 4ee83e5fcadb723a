#include "CommandRunner.h"

#include <QProcess>
#include <QStandardPaths>

QString ProcessCommandRunner::Locate(const QString& program)
{
    const QString onPath = QStandardPaths::findExecutable(program);
    if (!onPath.isEmpty()) return onPath;
    return QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

void ProcessCommandRunner::Run(const QString& program, const QStringList& arguments, Done done)
{
    const QString path = Locate(program);
    if (path.isEmpty()) {
        if (done) done(QStringLiteral("找不到程序 %1").arg(program));
        return;
    }
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto finish = std::make_shared<Done>(std::move(done));
    connect(process, &QProcess::finished, this, [process, finish, path](int code, QProcess::ExitStatus status) {
        const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
        process->deleteLater();
        if (!*finish) return;
        if (status == QProcess::NormalExit && code == 0)
            (*finish)(QString());
        else
            (*finish)(QStringLiteral("%1 失败（退出码 %2）%3").arg(path).arg(code).arg(output));
    });
    connect(process, &QProcess::errorOccurred, this, [process, finish, path](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        if (*finish) (*finish)(QStringLiteral("无法启动 %1：%2").arg(path, process->errorString()));
    });
    process->start(path, arguments);
}
