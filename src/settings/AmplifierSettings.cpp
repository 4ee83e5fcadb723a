/*
 * Reads the amplifier switching commands and their timings from the settings file. Each
 * [AmplifierOn] and [AmplifierOff] key becomes one output's program-and-arguments list, and every
 * value not taken as written is collected in problems. Load first merges both sections into one
 * output per sink, then reads the three second counts through SecondsOf, which falls back to the
 * default rather than clamping.
 */
#include "AmplifierSettings.h"

#include "IniHelper.h"

#include <QProcess>

#include <map>

namespace {

// Reads one [Amplifier] key as whole seconds within least..most. A missing key reads as the
// fallback's own text and so passes. For example, SecondsBefore=900 is above 600, so a problem is
// logged and 5 is returned.
int SecondsOf(const IniHelper& ini, const QString& key, int fallback, int least, int most, QStringList& problems)
{
    const QString text = ini.IniReadString(QStringLiteral("Amplifier"), key, QString::number(fallback)).trimmed();
    bool number = false;
    const int seconds = text.toInt(&number);
    if (number && seconds >= least && seconds <= most) return seconds;
    problems << QStringLiteral("[Amplifier] %1=%2 无效（应为 %3 到 %4 秒），按 %5 秒").arg(key, text.left(40)).arg(least).arg(most).arg(fallback);
    return fallback;
}

}  // namespace

QString AmplifierSettings::OutputName(const QString& sink)
{
    return sink.isEmpty() ? QStringLiteral("默认输出") : sink;
}

AmplifierSettings AmplifierSettings::Load(const IniHelper& ini)
{
    AmplifierSettings settings;
    // Both sections write into the same entry per sink, so an output with only an on command keeps
    // an empty off list.
    std::map<QString, Output> bySink;  // in sink order, for a steady order of commands
    const auto take = [&](const QString& section, QStringList Output::*field) {
        const QHash<QString, QString> keys = ini.IniReadSection(section);
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            // The 默认 key maps to the empty sink, which OutputName shows as 默认输出.
            const QString sink = it.key() == kDefaultOutput ? QString() : it.key();
            // splitCommand honours double quotes, so a path with spaces stays one argument; a
            // blank value gives an empty list and is skipped with a problem.
            const QStringList command = QProcess::splitCommand(it.value().trimmed());
            if (command.isEmpty()) {
                settings.problems << QStringLiteral("[%1] %2 没有命令，已忽略").arg(section, it.key());
                continue;
            }
            Output& output = bySink[sink];
            output.sink = sink;
            output.*field = command;
        }
    };
    take(QStringLiteral("AmplifierOn"), &Output::on);
    take(QStringLiteral("AmplifierOff"), &Output::off);
    // The std::map hands outputs over sorted by sink, the empty default first.
    for (auto& [sink, output] : bySink) settings.outputs.push_back(std::move(output));
    settings.secondsBefore = SecondsOf(ini, QStringLiteral("SecondsBefore"), 5, 0, 600, settings.problems);
    settings.offAfterSeconds = SecondsOf(ini, QStringLiteral("OffAfterSeconds"), 60, 0, 86400, settings.problems);
    // Never left running for ever.
    settings.timeoutSeconds = SecondsOf(ini, QStringLiteral("TimeoutSeconds"), 10, 1, 600, settings.problems);
    return settings;
}
