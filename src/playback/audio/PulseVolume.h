#pragma once

#include "VolumeControl.h"

#include <QObject>

class PulseConnection;

// The default sink's front-left and front-right volumes, 0..PA_VOLUME_NORM
// scaled to 0..65535. Without a sound server it reads nothing and writes
// nothing.
class PulseVolume final : public VolumeControl {
public:
    explicit PulseVolume(PulseConnection& pulse);
    ~PulseVolume() override;
    std::optional<quint32> Read() override;
    void Write(quint32 volume) override;
    // Sink events arrive on the sound server's thread and are handed to the
    // UI thread through the event queue.
    void OnChange(std::function<void()> changed) override;

private:
    PulseConnection& pulse_;
    QObject relay_;  // lives on the UI thread
    std::function<void()> changed_;
};
