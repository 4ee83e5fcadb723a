#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class IniHelper;

// Switching the amplifier of an output on before its bells and off after
// them (a relay or a smart plug), from Config.ini, which only the
// administrator edits:
//   [AmplifierOn]                 one key per output: its sink name, or 默认
//   默认=/usr/local/bin/relay on 1
//   [AmplifierOff]
//   默认=/usr/local/bin/relay off 1
//   [Amplifier]
//   SecondsBefore=5               the command runs this long before the sound
//   OffAfterSeconds=60            the output silent that long, no bell near
//   TimeoutSeconds=10             a command still running then is killed
// A command is a program and its arguments (quoted with "" where they hold
// spaces), run without a shell.
struct AmplifierSettings {
    struct Output {
        QString sink;  // empty: the default output
        QStringList on, off;  // program first; either may be empty
    };
    std::vector<Output> outputs;
    int secondsBefore = 5;
    int offAfterSeconds = 60;
    int timeoutSeconds = 10;
    QStringList problems;  // what was not taken as written

    // The key that stands for the default output.
    static inline const QString kDefaultOutput = QStringLiteral("默认");
    static AmplifierSettings Load(const IniHelper& ini);
    // The output's words for messages: "默认输出" or its sink name.
    static QString OutputName(const QString& sink);
};
