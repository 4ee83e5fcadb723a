#pragma once

#include "TimeStateSource.h"

#include <QObject>
#include <QString>
#include <optional>

class Clock;
class FailureNotices;
class IniHelper;

// Whether the computer's clock can be trusted to ring on time: the system's
// time state asked every kAskEveryMs (synchronised with network time, the
// time zone against the school's, [Clock] TimeZone, default Asia/Shanghai),
// each problem a warning of its own in the status line until it is gone;
// and a step of the wall clock against the monotonic one of more than
// kStepMs, told with its size.
class ClockWatch : public QObject {
    Q_OBJECT
public:
    ClockWatch(const Clock& clock, TimeStateSource& source, const IniHelper& ini, FailureNotices& notices);

    // Once a second.
    void Tick();
    // The latest answer; none before the first.
    const std::optional<TimeState>& State() const { return state_; }
    // The school's time zone.
    QString ExpectedZone() const;
    // What the clock panel is captioned: "北京时间" for Asia/Shanghai, else
    // "本机时间（Europe/Berlin）"; "北京时间" until the system has answered.
    QString Caption() const;

    static constexpr qint64 kAskEveryMs = 60000;
    static constexpr qint64 kStepMs = 2000;
    static inline const QString kDefaultZone = QStringLiteral("Asia/Shanghai");

signals:
    // A new answer that differs from the last.
    void Changed();
    // The wall clock stepped by `ms` (positive: forward).
    void Stepped(qint64 ms);

private:
    void Ask();
    void Answered(const TimeState& state);

    const Clock& clock_;
    TimeStateSource& source_;
    const IniHelper& ini_;
    FailureNotices& notices_;
    std::optional<TimeState> state_;
    qint64 askedAtMonotonic_ = -1;
    bool asking_ = false;
    qint64 lastWallMs_ = 0, lastMonotonicMs_ = -1;
};
