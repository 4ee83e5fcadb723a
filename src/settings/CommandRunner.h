#pragma once

#include <QString>
#include <QStringList>

// Starts system commands: a program found on PATH with an argument list,
// never through a shell, not waited for.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual void Run(const QString& program, const QStringList& arguments) = 0;
};

class DetachedCommandRunner final : public CommandRunner {
public:
    // A program not found, or one that cannot start, is not reported.
    void Run(const QString& program, const QStringList& arguments) override;
};
