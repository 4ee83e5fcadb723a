#pragma once

#include <QString>
#include <functional>

// The system's own account of its clock: whether it is synchronised with
// network time (NTP) and the time zone it shows. `known` is false when it
// could not be asked (no timedated, a bus that does not answer); `error`
// then says why.
struct TimeState {
    bool known = false;
    bool synchronized = false;
    QString timeZone;
    QString error;
};

// Where the engine asks it: systemd-timedated on the system bus, or a
// test's fake. The answer comes later, on the asker's thread.
class TimeStateSource {
public:
    virtual ~TimeStateSource() = default;
    virtual void Ask(std::function<void(const TimeState&)> done) = 0;
};
