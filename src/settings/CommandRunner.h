#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Starts system commands: a program found on PATH (then in /usr/sbin and
// /sbin, where Debian keeps `shutdown`, off an ordinary user's PATH) with an
// argument list, never through a shell. The caller never waits: `done`, when
// given, is called later with an empty text when the command succeeded, or
// with what went wrong. With `timeoutMs` above 0, a command still running
// after that long is killed and told as a failure.
class CommandRunner {
public:
    using Done = std::function<void(const QString& error)>;
    virtual ~CommandRunner() = default;
    virtual void Run(const QString& program, const QStringList& arguments, Done done = {}, int timeoutMs = 0) = 0;
};

class ProcessCommandRunner final : public QObject, public CommandRunner {
public:
    void Run(const QString& program, const QStringList& arguments, Done done = {}, int timeoutMs = 0) override;
    // Where the program is: PATH first, then the system folders; empty when
    // it is nowhere.
    static QString Locate(const QString& program);
};
