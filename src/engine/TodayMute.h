#pragma once

#include "ChangeRecorder.h"

#include <QDate>
#include <QDateTime>
#include <QObject>

class Clock;
class FailureNotices;
class IniHelper;
class NextBellFinder;
class PlanTrigger;

// 今日静音: the rest of today's daily, weekly and monthly bells are not
// played (the trigger logs each "已静音" at its second) and the next-bell
// line leaves them out. Kept in the settings file ([Main] MutedDate), so a
// restart today keeps the silence; it ends at midnight.
class TodayMute : public QObject {
    Q_OBJECT
public:
    TodayMute(const Clock& clock, IniHelper& ini, FailureNotices& notices, PlanTrigger& trigger, NextBellFinder& nextBell,
              ChangeRecorder& changes, QObject* parent = nullptr);

    // At start: a day silenced before a restart stays silent; another day's mark is old.
    void Restore();
    // Silences today; false when the settings file could not keep it (the
    // silence holds in this run).
    bool Mute(const ChangeActor& by);
    // 恢复: today's bells still to come ring again.
    bool Unmute(const ChangeActor& by);
    // Another engine's mute, shown here (next bell, week), nothing written.
    void Mirror(bool muted);
    bool Muted() const;
    // Now while today is silenced; invalid otherwise (for the week's list).
    QDateTime MutedFrom() const;
    // Once a second: a silenced day is over at midnight.
    void EverySecond();

signals:
    void Changed(bool muted);
    // Which bells ring, and so the next bell, changed.
    void Silenced();

private:
    void Silence(const QDate& date);

    const Clock& clock_;
    IniHelper& ini_;
    FailureNotices& notices_;
    PlanTrigger& trigger_;
    NextBellFinder& nextBell_;
    ChangeRecorder& changes_;
};
