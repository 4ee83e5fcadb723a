#pragma once

#include <QString>
#include <functional>

class Clock;
class NextBellFinder;
class SleepInhibitor;

// Holds the sleep lock while a bell is due within kHorizonMs or a plan is
// playing, and lets it go otherwise. A refused lock is asked for again after
// kRetryMs.
class SleepGuard {
public:
    SleepGuard(SleepInhibitor& inhibitor, NextBellFinder& bells, const Clock& clock, std::function<bool()> playing);

    // Once a second.
    void Tick();

    static constexpr qint64 kHorizonMs = 3600 * 1000;
    static constexpr qint64 kRetryMs = 60 * 1000;

private:
    SleepInhibitor& inhibitor_;
    NextBellFinder& bells_;
    const Clock& clock_;
    std::function<bool()> playing_;
    qint64 lastAskMs_ = -1;
};
