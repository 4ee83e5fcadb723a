#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// The system units that wake this computer by its real-time clock before
// the coming days' first bells, as `sudo jiyinctl wake install` writes them
// under <root>/etc/systemd/system:
//   jiyin-wake.timer          WakeSystem=true; its times in the drop-in
//                             jiyin-wake.timer.d/times.conf
//   jiyin-wake.service        what the timer starts (nothing: waking is the point)
//   jiyin-wake-apply.path     watches the engine's wake.times
//   jiyin-wake-apply.service  `jiyinctl wake apply` (root) puts them in the drop-in
namespace WakeUnits {

inline const QString kTimer = QStringLiteral("jiyin-wake.timer");
inline const QString kService = QStringLiteral("jiyin-wake.service");
inline const QString kApplyPath = QStringLiteral("jiyin-wake-apply.path");
inline const QString kApplyService = QStringLiteral("jiyin-wake-apply.service");
// At most this many moments are taken from the file.
constexpr int kMostMoments = 16;

QString UnitFolder(const QString& root);
QString DropInFile(const QString& root);
// The four units' texts, for the engine's file `timesFile` and the program `ctl`.
QString TimerText();
QString ServiceText();
QString ApplyPathText(const QString& timesFile);
QString ApplyServiceText(const QString& ctl, const QString& timesFile, const QString& root);
// The drop-in for those moments (the ones after `now`, kMostMoments at most);
// empty when none is left (the timer keeps its past placeholder).
QString DropInText(const QList<QDateTime>& moments, const QDateTime& now);
// A path as one quoted word of a unit's command line.
QString Quoted(const QString& path);

}  // namespace WakeUnits
