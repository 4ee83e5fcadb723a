#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class IniHelper;

// How long before a plan's begin second its sound starts, with silence, so
// that an output which sleeps when idle (HDMI, USB and Bluetooth speakers,
// amplifiers with auto-standby, the sound server's own suspend) is awake when
// the music begins: Config.ini [Main] PreRollMs, in ms; 0 turns it off.
inline constexpr qint64 kDefaultPreRollMs = 1500;
inline constexpr qint64 kMaxPreRollMs = 10000;

// The setting; the default when it is missing or not a whole number, and at
// most kMaxPreRollMs. A value that is not taken as written is named in
// `problems` (when given).
qint64 LoadPreRollMs(const IniHelper& ini, QStringList* problems = nullptr);

// What each output adds before its sound is heard (a network speaker's
// buffer), so that its plans start that much earlier: Config.ini section
// [OutputDelay], one key per sink name, in ms (0 to kMaxPreRollMs; others
// are ignored).
QHash<QString, qint64> LoadOutputDelays(const IniHelper& ini, QStringList* problems = nullptr);
