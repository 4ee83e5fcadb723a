/*
 * Switches amplifiers on ahead of bells on their output and off once they fall quiet, by running
 * the configured commands. Each Tick asks NextBellFinder for bells in a window reaching the lead
 * time plus the off delay past now. An output counts as active when one of its bells is within the
 * lead time or the busy callback lists it. It is switched on when it becomes active. It is
 * switched off when it is inactive, has no bell in the window, and has been inactive for the off
 * delay. Per-sink state lives in states_, which SetSettings prunes.
 */
#include "AmplifierSwitch.h"

#include "Clock.h"
#include "CommandRunner.h"
#include "FailureNotices.h"
#include "WeekSchedule.h"

#include <QPointer>
#include <QtDebug>

AmplifierSwitch::AmplifierSwitch(const Clock& clock, NextBellFinder& bells, CommandRunner& commands,
                                 FailureNotices& notices, BusyOutputs busy)
    : clock_(clock), bells_(bells), commands_(commands), notices_(notices), busy_(std::move(busy))
{
}

void AmplifierSwitch::SetSettings(AmplifierSettings settings)
{
    settings_ = std::move(settings);
    // An output no longer listed is forgotten, with its problems.
    QSet<QString> listed;
    for (const AmplifierSettings::Output& output : settings_.outputs) listed.insert(output.sink);
    for (auto it = states_.begin(); it != states_.end();) {
        if (listed.contains(it.key())) {
            ++it;
        } else {
            notices_.Clear(QStringLiteral("amplifier:") + it.key());
            it = states_.erase(it);
        }
    }
}

void AmplifierSwitch::Tick()
{
    if (settings_.outputs.empty()) return;
    const QDateTime now = clock_.Now();
    // With secondsBefore 5 and offAfterSeconds 60, the window reaches 5000 + leadMs_ + 60000 ms
    // past now.
    const qint64 aheadMs = settings_.secondsBefore * 1000LL + leadMs_;
    const qint64 offAfterMs = settings_.offAfterSeconds * 1000LL;
    // The bells close enough to count, the same list the next-bell line uses.
    const std::vector<NextBellFinder::Bell> coming = bells_.Between(now, now, now.addMSecs(aheadMs + offAfterMs));
    const QSet<QString> busy = busy_ ? busy_() : QSet<QString>();
    for (const AmplifierSettings::Output& output : settings_.outputs) {
        // operator[] creates a default-constructed state the first time a sink is seen.
        State& state = states_[output.sink];
        bool due = false, near = false;
        for (const NextBellFinder::Bell& bell : coming) {
            if (bell.output != output.sink) continue;
            near = true;
            // A bell anywhere in the window makes the output near, which blocks switching off.
            // Only a bell within aheadMs makes it due, which switches it on.
            if (now.msecsTo(bell.at) <= aheadMs) due = true;
        }
        const bool active = due || busy.contains(output.sink);
        if (active) state.lastActive = now;
        if (active && !state.on) {
            Switch(output, true);
        } else if (!active && state.on && !near &&
                   (!state.lastActive.isValid() || state.lastActive.msecsTo(now) >= offAfterMs)) {
            Switch(output, false);
        }
    }
}

void AmplifierSwitch::Switch(const AmplifierSettings::Output& output, bool on)
{
    // The state changes before the command check. A side with no command still counts as switched,
    // but emits no Switched signal and runs nothing.
    states_[output.sink].on = on;
    const QStringList& command = on ? output.on : output.off;
    if (command.isEmpty()) return;
    const QString sink = output.sink;
    const QString what = (on ? QStringLiteral("功放开启命令（%1）") : QStringLiteral("功放关闭命令（%1）"))
                             .arg(AmplifierSettings::OutputName(sink));
    emit Switched(sink, on);
    // The runner answers later, maybe after this object has gone.
    QPointer<AmplifierSwitch> self(this);
    // The first word is the program and the rest are its arguments. The timeout is passed in
    // milliseconds.
    commands_.Run(command.first(), command.mid(1), [self, sink, what](const QString& error) {
        if (!self) return;
        const QString topic = QStringLiteral("amplifier:") + sink;
        if (error.isEmpty()) {
            qInfo().noquote() << what + QStringLiteral("已执行");
            self->notices_.Clear(topic);
        } else {
            self->notices_.Report(topic, what + QStringLiteral("失败：") + error);
        }
    }, settings_.timeoutSeconds * 1000);
}
