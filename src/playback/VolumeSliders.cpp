/*
 * Maps the two 0..255 sliders onto the high byte of each 16-bit channel of the packed volume,
 * reading the volume afresh before each write so the other channel is kept.
 */
#include "VolumeSliders.h"

#include "VolumeControl.h"

VolumeSliders::Positions VolumeSliders::InitVolumeSliders() { return CurrentPositions().value_or(Positions{}); }

std::optional<VolumeSliders::Positions> VolumeSliders::CurrentPositions()
{
    const auto volume = volume_.Read();
    if (!volume) return std::nullopt;
    // E.g. 0x8000FF00 gives left 255 and right 128.
    return Positions{static_cast<int>((*volume >> 8) & 0xFF), static_cast<int>((*volume >> 24) & 0xFF)};
}

void VolumeSliders::LeftChanged(int position)
{
    const auto volume = volume_.Read();
    if (!volume) return;
    volume_.Write((*volume & 0xFFFF0000u) | (static_cast<quint32>(position & 0xFF) << 8));
}

void VolumeSliders::RightChanged(int position)
{
    const auto volume = volume_.Read();
    if (!volume) return;
    volume_.Write((*volume & 0x0000FFFFu) | (static_cast<quint32>(position & 0xFF) << 24));
}
