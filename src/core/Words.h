#pragma once

#include <QString>

// The words stored in the database and shown in the lists.
namespace Kind {
inline const QString Once = QStringLiteral("一次性定时播放");
inline const QString Day = QStringLiteral("每天定时播放");
inline const QString Week = QStringLiteral("每周定时播放");
inline const QString Month = QStringLiteral("每月定时播放");
}  // namespace Kind

namespace Status {
inline const QString Enabled = QStringLiteral("已启用");
inline const QString Disabled = QStringLiteral("已禁用");
inline const QString Waiting = QStringLiteral("等待播放");
inline const QString Playing = QStringLiteral("正在播放");
inline const QString Done = QStringLiteral("成功完成");
inline const QString UserStopped = QStringLiteral("用户终止播放");
// A plan whose music could not be played: it ends at once with this word.
inline const QString PlayFailed = QStringLiteral("播放失败");
// A plan whose second was skipped (the clock was stepped forward, or the
// program stalled) by more than it may start late: logged, not played.
inline const QString Missed = QStringLiteral("已错过");
// A recurring plan's bell on a day silenced from the web page (今日静音):
// logged at its second, not played.
inline const QString Muted = QStringLiteral("已静音");
}  // namespace Status

// Which channels of its output a plan plays on: both, or the music mixed to
// mono on one of them and silence on the other.
namespace Channel {
inline const QString Both = QStringLiteral("双声道");
inline const QString Left = QStringLiteral("左声道");
inline const QString Right = QStringLiteral("右声道");
}  // namespace Channel

// "默认输出": a plan without an output of its own plays on the default one.
inline const QString kDefaultOutput = QStringLiteral("默认输出");

// "不限制": a plan without a date range.
inline const QString kNoLimit = QStringLiteral("不限制");
