#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

// The output volume as one 32-bit value: the low 16 bits the left channel,
// the high 16 bits the right channel, each 0 (silence) to 65535 (full).
class VolumeControl {
public:
    virtual ~VolumeControl() = default;
    // The current volume; nullopt when it cannot be read.
    virtual std::optional<quint32> Read() = 0;
    // Sets the volume; quietly does nothing when it cannot be written.
    virtual void Write(quint32 volume) = 0;
    // `changed` runs on the UI thread whenever the volume may have changed
    // from elsewhere (another program, the desktop's mixer).
    virtual void OnChange(std::function<void()> changed) { (void)changed; }
};
