#pragma once

#include <QDateTime>

// The one source of the local date and time. Production code reads the time
// only through this interface; tests give a manual clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};
