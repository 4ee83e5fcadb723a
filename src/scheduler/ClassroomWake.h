#pragma once

#include "WakeSettings.h"

#include <QDate>
#include <QObject>
#include <QSet>

class Clock;
class FailureNotices;
class NextBellFinder;
class QUdpSocket;

// Wakes the classroom computers MinutesBefore the first bell of each day
// that has bells (holidays, make-up days and timetables considered, as the
// next-bell line decides them): one magic packet to each listed network
// card, once per day, told in the status line. A program started after that
// moment but before the bell sends them at once.
class ClassroomWake : public QObject {
    Q_OBJECT
public:
    ClassroomWake(const Clock& clock, NextBellFinder& bells, FailureNotices& notices);
    ~ClassroomWake() override;

    void SetSettings(WakeSettings settings) { settings_ = std::move(settings); }
    // Once a second.
    void Tick();

signals:
    // The packets of a day went out: how many, for the bell at `first`.
    void Sent(int packets, const QDateTime& first);

private:
    void Send(const QDateTime& first, const QString& name);

    const Clock& clock_;
    NextBellFinder& bells_;
    FailureNotices& notices_;
    WakeSettings settings_;
    QSet<QDate> sentFor_;  // the days whose computers were woken
    QUdpSocket* socket_;
};
