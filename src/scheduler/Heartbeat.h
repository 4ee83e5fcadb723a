#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QFile>
#include <QThread>
#include <optional>

// The last second the scheduler had checked, kept in a small file beside the
// database, so that the next start can account for every bell whose second
// passed while the program was not running. Written on a thread of its own:
// a slow disk never holds up a check.
class Heartbeat {
public:
    explicit Heartbeat(QString path);
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // The second stored by the previous run; none when there was none or it
    // cannot be read.
    std::optional<QDateTime> Last() const;
    // Keeps `second`; a write still under way is followed by one of the
    // latest second only.
    void Beat(const QDateTime& second);
    // Waits for the write under way, then writes the latest second: for the
    // end of the program and for tests.
    void Flush();

    static QString Text(const QDateTime& second);

    // The last second whose bells have all been handled: checked, not
    // queued ahead (`checked` may run ahead of `now` by the lead) or still
    // waiting to start, and logged, so that a plan fired but never started
    // or never logged when the program is killed is counted again at the
    // next start.
    static QDateTime HandledUpTo(const QDateTime& now, const QDateTime& checked, const std::optional<QDateTime>& firstWaiting,
                                 const std::optional<QDateTime>& firstUnwritten);

private:
    void WriteLatest();

    const QString path_;
    QThread thread_;
    QObject* writer_ = nullptr;
    QMutex mutex_;
    QMutex writing_;
    QDateTime latest_;
    QDateTime written_;
    bool queued_ = false;
    std::unique_ptr<QFile> file_;  // kept open by the writer
    qint64 fileSize_ = 0;
};
