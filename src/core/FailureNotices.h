#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class Clock;
class MessageBoxes;

// Failures met where nobody may be asked to answer: in timer handlers and on
// the scheduler's paths. Each is shown at once in the main window's status
// line, and in an error box that opens only after the handler has returned,
// at most once a minute for the same message, so that a bell never waits for
// someone to click OK.
class FailureNotices : public QObject {
    Q_OBJECT
public:
    FailureNotices(const Clock& clock, MessageBoxes& boxes);

    void Report(const QString& message);
    // The trouble is over: the status line empties.
    void Clear();
    const QString& StatusText() const { return status_; }

    static constexpr qint64 kRepeatAfterMs = 60000;

signals:
    void StatusChanged(const QString& text);

private:
    const Clock& clock_;
    MessageBoxes& boxes_;
    QString status_;
    QHash<QString, qint64> lastBox_;  // monotonic ms of each message's last box
    QSet<QString> waiting_;           // boxes queued or open
};
