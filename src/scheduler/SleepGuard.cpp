/*
 * Once per tick, works out whether the sleep lock is needed (a bell due within the horizon, or a
 * plan playing) and holds or releases it through the inhibitor, spacing repeated requests by
 * monotonic time.
 */
#include "SleepGuard.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "SleepInhibitor.h"
#include "WeekSchedule.h"

SleepGuard::SleepGuard(SleepInhibitor& inhibitor, NextBellFinder& bells, const Clock& clock, std::function<bool()> playing)
    : inhibitor_(inhibitor), bells_(bells), clock_(clock), playing_(std::move(playing))
{
}

void SleepGuard::Tick()
{
    const QDateTime now = clock_.Now();
    const auto next = bells_.After(now);
    const bool due = next && now.msecsTo(next->at) <= kHorizonMs;
    const bool playing = playing_ && playing_();
    if (!due && !playing) {
        if (inhibitor_.Held()) inhibitor_.Release();
        // Clearing the last request time lets the next need ask at once.
        lastAskMs_ = -1;
        return;
    }
    if (inhibitor_.Held()) return;
    const qint64 monotonic = clock_.MonotonicMs();
    // A request the inhibitor did not grant is asked for again only after kRetryMs.
    if (lastAskMs_ >= 0 && monotonic - lastAskMs_ < kRetryMs) return;
    lastAskMs_ = monotonic;
    inhibitor_.Hold(due ? QStringLiteral("计划“%1”将在 %2 播放").arg(next->name, DateTimeText::TimeText(next->at.time()))
                        : QStringLiteral("正在播放计划"));
}
