#pragma once

#include "PlanRow.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class FailureNotices;
class SqliteHelper;

// How one plan run ended.
struct RunOutcome {
    PlanRow plan;
    QString outcome;                    // a status word: 成功完成, 用户终止播放, 播放失败, 已错过
    QDateTime endedAt;                  // the run log's CreateTime
    std::optional<qint64> startDelayMs;  // ms from the plan's second to its sound; none when it never sounded
    QString note;                       // why, for failures and missed plans
    QDateTime second = {};              // the begin second it ran for; invalid when not known
    bool statusOnly = false;            // a one-off plan's status alone (outcome), no log row
    bool keepPlanStatus = false;        // a run rung by hand: a one-off plan's status stays
};

// A one-off plan just queued: its "等待播放" status, written in order with
// the runs so that its final status always lands after it.
RunOutcome QueuedOncePlan(const PlanRow& plan, const QDateTime& now);

// A plan whose begin second was skipped by too much to play it late (a clock
// step, a stall): logged "已错过" with when it was due and how late the
// check found it.
// `programOff`: the second passed before this process started; the note
// says "程序未运行".
RunOutcome MissedRun(const PlanRow& plan, const QDateTime& second, qint64 lateMs, const QDateTime& now,
                     bool programOff = false);
QString NotRunningNote(const QDateTime& second);
// A bell of a silenced day: logged "已静音" at its second (or now, when that
// is later), not played.
RunOutcome MutedRun(const PlanRow& plan, const QDateTime& second, const QDateTime& now);

// Writes each ended run: its run-log row and, for a once plan, its final
// status, in one transaction. Writing never holds up the scheduler: a run is
// taken at once and written on a writer thread (a commit waits for the disk),
// one at a time and in order. When the store fails for a while (locked,
// read-only, full, away for a moment) the run and every later one stay
// pending and are retried every second until each has landed exactly once;
// when it refuses a run for good (a table missing), what can be written of it
// is written and the failure shown, so the log never jams.
class RunRecorder : public QObject {
    Q_OBJECT
public:
    RunRecorder(SqliteHelper& store, FailureNotices& notices);
    ~RunRecorder() override;

    void Record(RunOutcome run);
    // Writes all pending runs now, on this thread, after the one being
    // written (if any) has landed: for the end of the program and for tests.
    // False when one failed (it and the rest stay pending and a retry is
    // scheduled).
    bool Flush();
    std::size_t PendingCount() const { return pending_.size(); }
    // The earliest begin second among the runs not yet written.
    std::optional<QDateTime> EarliestPendingSecond() const;
    // For the end of the program: writes the pending runs, trying again for
    // up to `waitMs` while the store is busy; what still cannot be written is
    // kept in the file `keepPath` for the next start. True when all landed.
    bool Finish(qint64 waitMs, const QString& keepPath);
    // Takes the runs an earlier run kept (the file goes), to be recorded
    // again: each is written once.
    static std::vector<RunOutcome> TakeKept(const QString& keepPath);
    static std::vector<RunOutcome> ReadKept(const QString& keepPath);

    // Forgets the occurrences logged before `before`: a start looks back one
    // day for missed bells, so older keys can never be met again. Throws
    // what the store throws.
    static void ForgetOccurrencesBefore(SqliteHelper& store, const QDateTime& before);
    // How long an occurrence's key is kept.
    static constexpr int kOccurrenceDays = 3;

    static constexpr int kRetryMs = 1000;
    static constexpr int kSettleMs = 50;

    // One write of a run: done with (ok), or to be tried again. A run
    // written in part, or not at all because the store refuses it for good,
    // is done with and says why in `error`; `logId` is its log row, 0 when
    // it has none.
    struct Attempt {
        bool ok = false;
        qint64 logId = 0;
        QString error;
        bool landed = false;  // some of it is in the database (a once plan's status with it)
        bool repeated = false;  // the occurrence was logged before: nothing new was written
    };
    // Runs written in one transaction at most.
    static constexpr std::size_t kBatch = 256;

signals:
    // A run is in the database, with its log row ID (0: it has no log row,
    // the store refused one); `landed` false when none of it could be
    // written (a once plan's status neither).
    void Recorded(const RunOutcome& run, qint64 logId, bool landed);

private:
    // Starts writing the oldest pending run on the writer thread.
    void WriteNext();
    // The writer thread's answer for the oldest pending run.
    void Written();
    // The oldest pending run is in the database.
    void Landed(const Attempt& attempt);
    // Writes every pending run on this thread, batch by batch, until one
    // fails for a while or `deadline` (ms on `clock`) passes; false then.
    bool WriteAll(const QElapsedTimer* clock = nullptr, qint64 deadline = 0);
    void Failed(const QString& error);

    SqliteHelper& store_;
    FailureNotices& notices_;
    std::deque<RunOutcome> pending_;
    QTimer flush_;
    bool failing_ = false;
    bool writing_ = false;  // the oldest pending run is being written
    // What the writer thread did with it; read on this thread, also after
    // the thread has stopped.
    struct InFlight {
        QMutex mutex;
        bool done = false;
        std::vector<Attempt> attempts;  // for the oldest pending runs, in order; empty: to be tried again
        QString error;
    };
    std::shared_ptr<InFlight> inFlight_;
    QThread thread_;
    QObject* writer_ = nullptr;  // lives on thread_
};
