#pragma once

#include "CommandRunner.h"

#include <QHash>

// Records each command as "program arg arg" and answers at once: success,
// or the error set for that command line.
class FakeCommandRunner final : public CommandRunner {
public:
    void Run(const QString& program, const QStringList& arguments, Done done = {}) override
    {
        const QString line = (QStringList{program} + arguments).join(QLatin1Char(' '));
        commands << line;
        if (done) done(errors.value(line));
    }
    QStringList commands;
    QHash<QString, QString> errors;  // by command line
};
