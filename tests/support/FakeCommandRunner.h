#pragma once

#include "CommandRunner.h"

#include <QHash>
#include <QList>
#include <QSet>

// Records each command as "program arg arg" and answers at once: success,
// or the error set for that command line.
class FakeCommandRunner final : public CommandRunner {
public:
    void Run(const QString& program, const QStringList& arguments, Done done = {}, int timeoutMs = 0) override
    {
        const QString line = (QStringList{program} + arguments).join(QLatin1Char(' '));
        commands << line;
        timeouts << timeoutMs;
        if (hanging.contains(line)) {
            held << std::move(done);  // answered by nobody until the test says so
            return;
        }
        if (done) done(errors.value(line));
    }
    QStringList commands;
    QHash<QString, QString> errors;  // by command line
    QList<int> timeouts;             // each run's, in order
    QSet<QString> hanging;           // command lines that never answer by themselves
    QList<Done> held;                // their answers, for the test to give
};
