#pragma once

#include "Clock.h"

// A clock that tests set by hand. Advance lets time pass (both clocks move);
// Set and Step move the wall clock only, as a clock correction does.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0))) : now_(std::move(now)) {}
    QDateTime Now() const override { return now_; }
    qint64 MonotonicMs() const override { return monotonicMs_; }
    void Set(const QDateTime& now) { now_ = now; }
    void Step(qint64 ms) { now_ = now_.addMSecs(ms); }
    void Advance(qint64 ms)
    {
        now_ = now_.addMSecs(ms);
        monotonicMs_ += ms;
    }

private:
    QDateTime now_;
    qint64 monotonicMs_ = 1000000;
};
