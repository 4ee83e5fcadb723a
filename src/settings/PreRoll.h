#pragma once

#include <QtGlobal>

class IniHelper;

// How long before a plan's begin second its sound starts, with silence, so
// that an output which sleeps when idle (HDMI, USB and Bluetooth speakers,
// amplifiers with auto-standby, the sound server's own suspend) is awake when
// the music begins: Config.ini [Main] PreRollMs, in ms; 0 turns it off.
inline constexpr qint64 kDefaultPreRollMs = 1500;
inline constexpr qint64 kMaxPreRollMs = 10000;

// The setting; the default when it is missing or not a whole number, and at
// most kMaxPreRollMs.
qint64 LoadPreRollMs(const IniHelper& ini);
