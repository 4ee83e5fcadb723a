#pragma once

#include "PlanRow.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <deque>
#include <optional>

class FailureNotices;
class SqliteHelper;

// How one plan run ended.
struct RunOutcome {
    PlanRow plan;
    QString outcome;                    // a status word: 成功完成, 用户终止播放, 播放失败, 已错过
    QDateTime endedAt;                  // the run log's CreateTime
    std::optional<qint64> startDelayMs;  // ms from the plan's second to its sound; none when it never sounded
    QString note;                       // why, for failures and missed plans
};

// Writes each ended run: its run-log row and, for a once plan, its final
// status, in one transaction. Writing never holds up the scheduler: a run is
// taken at once and written just after the handler that ended it returns.
// When the store fails (locked, read-only, away for a moment) the run and
// every later one stay pending, in order, and are retried every second until
// each has landed exactly once.
class RunRecorder : public QObject {
    Q_OBJECT
public:
    RunRecorder(SqliteHelper& store, FailureNotices& notices);

    void Record(RunOutcome run);
    // Writes the pending runs in order; false when one failed (it and the
    // rest stay pending and a retry is scheduled).
    bool Flush();
    std::size_t PendingCount() const { return pending_.size(); }

    static constexpr int kRetryMs = 1000;
    static constexpr int kSettleMs = 50;

signals:
    // A run is in the database, with its log row ID.
    void Recorded(const RunOutcome& run, qint64 logId);

private:
    SqliteHelper& store_;
    FailureNotices& notices_;
    std::deque<RunOutcome> pending_;
    QTimer flush_;
    bool failing_ = false;
};
