#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdio>

class Clock;
class Engine;

// The service's account of what happens, one line per event on a stream
// (stderr, which the journal keeps): a bell started, with how late its
// sound was; a run ended, with its outcome; a problem shown or cleared.
// Each line starts with the time of the engine's clock.
class EventLines : public QObject {
    Q_OBJECT
public:
    EventLines(Engine& engine, const Clock& clock, std::FILE* out = stderr);

    void Write(const QString& text);
    // How near its second a start is stamped with that second.
    static constexpr qint64 kSecondNearMs = 60000;
    void WriteAt(const QDateTime& moment, const QString& text);

private:
    const Clock& clock_;
    std::FILE* out_;
    QString lastProblem_;
};
