#pragma once

#include "BusWorker.h"
#include "TimeStateSource.h"

// org.freedesktop.timedate1 (systemd-timedated) on the system bus: its
// NTPSynchronized and Timezone properties, asked on the bus thread with
// the bus worker's timeout, so a missing or hung bus never holds up a bell.
class TimedateState final : public TimeStateSource {
public:
    explicit TimedateState(BusWorker& bus) : bus_(bus) {}
    void Ask(std::function<void(const TimeState&)> done) override;

private:
    BusWorker& bus_;
};
