#pragma once

#include <QObject>
#include <QTimer>
#include <vector>

class Clock;

// A timer that fires at fixed offsets within every second of the clock, for
// example 2, 335 and 668 ms past each second: a check that must see every
// second of the clock then sees it right after the second begins, with no
// drift, instead of anywhere from 0 to 700 ms late.
class SecondPhasedTimer : public QObject {
    Q_OBJECT
public:
    SecondPhasedTimer(const Clock& clock, std::vector<int> offsetsMs, QObject* parent = nullptr);

    void Start();
    void Stop();
    bool IsActive() const { return timer_.isActive(); }
    // The nominal time between two firings.
    int Period() const { return 1000 / static_cast<int>(offsets_.size()); }
    const std::vector<int>& Offsets() const { return offsets_; }
    // New phases (ms into each second), taking effect at once when running.
    void SetOffsets(std::vector<int> offsetsMs);
    // Milliseconds from a moment `msOfSecond` into a second to the next offset.
    int DelayFrom(int msOfSecond) const;

signals:
    void Timeout();

private:
    void ScheduleNext();

    const Clock& clock_;
    std::vector<int> offsets_;
    QTimer timer_;
};
