/*
 * Watches the system clock through Tick, called once a second. Each tick compares the wall-clock
 * advance with the monotonic advance since the previous tick to spot a step. At most once per
 * kAskEveryMs, and only with no question outstanding, it asks the TimeStateSource for the sync
 * state and time zone. Answered stores the reply, raises or clears the clock-sync and clock-zone
 * warnings, and emits Changed only when the reply differs from the last.
 */
#include "ClockWatch.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "FailureNotices.h"
#include "IniHelper.h"

#include <QPointer>
#include <cstdlib>

ClockWatch::ClockWatch(const Clock& clock, TimeStateSource& source, const IniHelper& ini, FailureNotices& notices)
    : clock_(clock), source_(source), ini_(ini), notices_(notices)
{
}

QString ClockWatch::ExpectedZone() const
{
    // An empty or blank TimeZone falls back to Asia/Shanghai, as a missing one does.
    const QString zone = ini_.IniReadString(QStringLiteral("Clock"), QStringLiteral("TimeZone"), kDefaultZone).trimmed();
    return zone.isEmpty() ? kDefaultZone : zone;
}

QString ClockWatch::Caption() const
{
    if (!state_ || !state_->known || state_->timeZone == kDefaultZone) return QStringLiteral("北京时间");
    return QStringLiteral("本机时间（%1）").arg(state_->timeZone);
}

void ClockWatch::Tick()
{
    const qint64 wall = clock_.NowMs();
    const qint64 monotonic = clock_.MonotonicMs();
    // The first tick only records both clocks, since lastMonotonicMs_ starts at -1.
    if (lastMonotonicMs_ >= 0) {
        // A normal second moves both clocks alike and gives 0. If the wall clock moved 5000 ms
        // while the monotonic one moved 1000, step is 4000, told as 向前跳 4.0 秒.
        const qint64 step = (wall - lastWallMs_) - (monotonic - lastMonotonicMs_);
        if (std::llabs(step) > kStepMs) {
            const QString size = QString::number(static_cast<double>(std::llabs(step)) / 1000.0, 'f', 1);
            // The "from" moment is where the wall clock would be without the step: the last wall
            // reading plus the monotonic time since.
            notices_.Tell(QStringLiteral("clock-step"),
                          QStringLiteral("系统时间%1了 %2 秒（%3 → %4）")
                              .arg(step > 0 ? QStringLiteral("向前跳") : QStringLiteral("向后退"), size,
                                   DateTimeText::MomentText(QDateTime::fromMSecsSinceEpoch(lastWallMs_ + (monotonic - lastMonotonicMs_))),
                                   DateTimeText::MomentText(QDateTime::fromMSecsSinceEpoch(wall))));
            emit Stepped(step);
        }
    }
    lastWallMs_ = wall;
    lastMonotonicMs_ = monotonic;
    // asking_ keeps a slow source from being asked again before it answers; the first tick asks at
    // once because askedAtMonotonic_ starts at -1.
    if (!asking_ && (askedAtMonotonic_ < 0 || monotonic - askedAtMonotonic_ >= kAskEveryMs)) Ask();
}

void ClockWatch::Ask()
{
    asking_ = true;
    askedAtMonotonic_ = clock_.MonotonicMs();
    // The QPointer makes an answer that arrives after this watch is destroyed do nothing.
    QPointer<ClockWatch> self(this);
    source_.Ask([self](const TimeState& state) {
        if (self) self->Answered(state);
    });
}

void ClockWatch::Answered(const TimeState& state)
{
    asking_ = false;
    // Compared before state_ is replaced; the first answer always counts as a change.
    const bool changed = !state_ || state_->known != state.known || state_->synchronized != state.synchronized ||
                         state_->timeZone != state.timeZone;
    state_ = state;
    // Not knowing is no warning: a computer without timedated rings as before.
    if (state.known && !state.synchronized)
        notices_.Warn(QStringLiteral("clock-sync"), QStringLiteral("系统时钟未与网络时间同步（NTP），铃声可能不准：请检查网络时间设置"));
    else
        notices_.Clear(QStringLiteral("clock-sync"));
    const QString expected = ExpectedZone();
    // An unknown state clears the zone warning, just as it clears the sync one.
    if (state.known && state.timeZone != expected)
        notices_.Warn(QStringLiteral("clock-zone"), QStringLiteral("系统时区为 %1，不是学校设置的 %2：铃声按 %1 的时间播放")
                                                         .arg(state.timeZone, expected));
    else
        notices_.Clear(QStringLiteral("clock-zone"));
    if (changed) emit Changed();
}
