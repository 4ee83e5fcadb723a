#pragma once

#include "AmplifierSettings.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>

class Clock;
class CommandRunner;
class FailureNotices;
class NextBellFinder;

// Powers each output's amplifier for its bells: the output's "on" command
// runs SecondsBefore its next bell's sound (the pre-roll and the output's
// delay counted), or at once when something starts on it unplanned (立即播放,
// 紧急广播); its "off" command runs once the output has been silent for
// OffAfterSeconds with no bell of its own that close ahead, so a run of
// bells keeps the amplifier on. Commands never hold up a bell: they run
// beside it, each with the timeout, and a failure is told in the status line
// (and a box, later) without changing what rings.
class AmplifierSwitch : public QObject {
    Q_OBJECT
public:
    // The outputs (sink names, "" the default one) that something plays on
    // or waits for.
    using BusyOutputs = std::function<QSet<QString>()>;
    AmplifierSwitch(const Clock& clock, NextBellFinder& bells, CommandRunner& commands, FailureNotices& notices,
                    BusyOutputs busy);

    void SetSettings(AmplifierSettings settings);
    // How long before a bell's second its sound starts (the pre-roll and
    // the slowest output's delay).
    void SetLeadMs(qint64 leadMs) { leadMs_ = leadMs; }
    // Once a second, and when something starts playing.
    void Tick();
    // Whether the output's amplifier was last switched on.
    bool IsOn(const QString& sink) const { return states_.value(sink).on; }

signals:
    // A command was started for the output.
    void Switched(const QString& sink, bool on);

private:
    struct State {
        bool on = false;  // not known at start: switched on before the first bell
        QDateTime lastActive;
    };
    void Switch(const AmplifierSettings::Output& output, bool on);

    const Clock& clock_;
    NextBellFinder& bells_;
    CommandRunner& commands_;
    FailureNotices& notices_;
    BusyOutputs busy_;
    AmplifierSettings settings_;
    qint64 leadMs_ = 0;
    QHash<QString, State> states_;  // by sink
};
