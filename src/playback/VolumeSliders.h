#pragma once

#include <optional>

class VolumeControl;

// The left and right sliders (0..255) over the output volume: position p
// sets its channel to p * 256 and writes the other channel back as read.
class VolumeSliders {
public:
    explicit VolumeSliders(VolumeControl& volume) : volume_(volume) {}

    struct Positions {
        int left = 0;
        int right = 0;
    };
    // The slider positions for the current volume; 0 and 0 when unreadable.
    Positions InitVolumeSliders();
    // The positions for the current volume; nullopt when unreadable.
    std::optional<Positions> CurrentPositions();
    void LeftChanged(int position);
    void RightChanged(int position);

private:
    VolumeControl& volume_;
};
