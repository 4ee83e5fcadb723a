#pragma once

#include <QDateTime>
#include <QElapsedTimer>

// The one source of time. Production code reads the time only through this
// interface; tests give a manual clock. The wall clock may be stepped (by
// NTP or by hand); the monotonic clock only ever runs forward, and measures
// how long things took.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
    // Now as milliseconds since the epoch: no local-time conversion, for
    // checks that run several times a second.
    virtual qint64 NowMs() const { return Now().toMSecsSinceEpoch(); }
    // Milliseconds on a clock that is never stepped.
    virtual qint64 MonotonicMs() const = 0;
    // How far into its second the wall clock is (0..999): for timers that
    // run at set points of every second.
    virtual int MsIntoSecond() const { return Now().time().msec(); }
};

class SystemClock final : public Clock {
public:
    SystemClock() { monotonic_.start(); }
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    qint64 NowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 MonotonicMs() const override { return monotonic_.elapsed(); }
    // Without the local time: every zone's offset is whole seconds.
    int MsIntoSecond() const override { return static_cast<int>(QDateTime::currentMSecsSinceEpoch() % 1000); }

private:
    QElapsedTimer monotonic_;
};
