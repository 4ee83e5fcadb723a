#pragma once

#include "VolumeControl.h"

class PulseConnection;

// The default sink's front-left and front-right volumes, 0..PA_VOLUME_NORM
// scaled to 0..65535. Without a sound server it reads nothing and writes
// nothing.
class PulseVolume final : public VolumeControl {
public:
    explicit PulseVolume(PulseConnection& pulse) : pulse_(pulse) {}
    std::optional<quint32> Read() override;
    void Write(quint32 volume) override;

private:
    PulseConnection& pulse_;
};
