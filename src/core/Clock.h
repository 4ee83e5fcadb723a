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
    // Milliseconds on a clock that is never stepped.
    virtual qint64 MonotonicMs() const = 0;
};

class SystemClock final : public Clock {
public:
    SystemClock() { monotonic_.start(); }
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    qint64 MonotonicMs() const override { return monotonic_.elapsed(); }

private:
    QElapsedTimer monotonic_;
};
