/*
 * Keeps a single-shot precise QTimer re-armed so that each firing lands on one of the sorted
 * offsets of the clock's second. Start, every timeout and SetOffsets on a running timer all re-arm
 * it through ScheduleNext, which measures the delay from the clock's current millisecond. Stop
 * only halts the pending shot.
 */
#include "SecondPhasedTimer.h"

#include "Clock.h"

#include <algorithm>

SecondPhasedTimer::SecondPhasedTimer(const Clock& clock, std::vector<int> offsetsMs, QObject* parent)
    : QObject(parent), clock_(clock), offsets_(std::move(offsetsMs))
{
    std::sort(offsets_.begin(), offsets_.end());
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Re-arming before the signal also keeps the next shot measured from the moment this one
        // fired, not from whenever a slow handler returns.
        ScheduleNext();  // first, so a handler that opens a modal box does not stop the timer
        emit Timeout();
    });
}

void SecondPhasedTimer::Start()
{
    timer_.setObjectName(objectName());  // names the shots after the timer they serve
    ScheduleNext();
}

void SecondPhasedTimer::Stop() { timer_.stop(); }

void SecondPhasedTimer::SetOffsets(std::vector<int> offsetsMs)
{
    std::sort(offsetsMs.begin(), offsetsMs.end());
    // Sorted and deduplicated; an empty or unchanged list is ignored, so the old offsets and the
    // pending shot stay as they are.
    offsetsMs.erase(std::unique(offsetsMs.begin(), offsetsMs.end()), offsetsMs.end());
    if (offsetsMs.empty() || offsetsMs == offsets_) return;
    offsets_ = std::move(offsetsMs);
    if (timer_.isActive()) ScheduleNext();
}

int SecondPhasedTimer::DelayFrom(int msOfSecond) const
{
    for (int offset : offsets_) {
        // The test is strict: a shot that lands exactly on 335 waits for 668 (333 ms), so it
        // cannot fire twice on the same offset.
        if (offset > msOfSecond) return offset - msOfSecond;
    }
    // Past the last offset, the rest of the second is added to the first one: with 2, 335 and 668
    // at 700 ms this gives 1000 − 700 + 2 = 302.
    return 1000 - msOfSecond + offsets_.front();
}

void SecondPhasedTimer::ScheduleNext() { timer_.start(DelayFrom(clock_.MsIntoSecond())); }
