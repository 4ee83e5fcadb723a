#include "CommandRunner.h"

#include <QProcess>
#include <QStandardPaths>

void DetachedCommandRunner::Run(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return;
    QProcess::startDetached(path, arguments);
}
