#pragma once

#include "CommandRunner.h"

// Records each command as "program arg arg".
class FakeCommandRunner final : public CommandRunner {
public:
    void Run(const QString& program, const QStringList& arguments) override
    {
        commands << (QStringList{program} + arguments).join(QLatin1Char(' '));
    }
    QStringList commands;
};
