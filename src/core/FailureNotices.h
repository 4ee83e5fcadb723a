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
// someone to click OK. A failure belongs to a topic ("the run log", "the
// sound"); when its topic works again, it leaves the status line.
class FailureNotices : public QObject {
    Q_OBJECT
public:
    FailureNotices(const Clock& clock, MessageBoxes& boxes);

    void Report(const QString& message) { Report(QString(), message); }
    void Report(const QString& topic, const QString& message);
    // A warning ahead of time: "⚠ " and the text in the status line only,
    // never a box.
    void Warn(const QString& topic, const QString& text);
    // News, not a failure: the text alone in the status line, never a box.
    void Tell(const QString& topic, const QString& text);
    // The topic works again.
    void Clear(const QString& topic);
    const QString& StatusText() const { return status_; }

    static constexpr qint64 kRepeatAfterMs = 60000;

signals:
    void StatusChanged(const QString& text);

private:
    void Show(const QString& text);

    const Clock& clock_;
    MessageBoxes& boxes_;
    QString status_;
    QHash<QString, QString> active_;  // topic -> its status text
    QString latest_;                  // the topic shown
    QHash<QString, qint64> lastBox_;  // monotonic ms of each message's last box
    QSet<QString> waiting_;           // boxes queued or open
};
