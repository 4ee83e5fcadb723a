#include "RunRecorder.h"

#include <algorithm>
#include "RowId.h"

#include "DateTimeText.h"
#include "FailureNotices.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "Words.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>
#include <QVariant>

namespace {

// How much of a run a write carries: all of it; the log row and the once
// plan's status without the start note; the once plan's status alone.
enum class Shape { Full, WithoutNote, StatusOnly };

// The statements of a run, and which of them inserts its log row (-1: none).
struct RunStatements {
    std::vector<SqlStatement> statements;
    int logInsert = -1;
};

// Whether the run is one occurrence of a plan's bell (not one rung by hand
// nor a broadcast): such a run is logged once, however often it is written
// (a start after a kill finds the same missed second again).
bool IsOccurrence(const RunOutcome& run)
{
    return !run.statusOnly && !run.keepPlanStatus && run.second.isValid() && !run.plan.ID.isEmpty();
}

RunStatements Statements(const RunOutcome& run, Shape shape = Shape::Full)
{
    const PlanRow& p = run.plan;
    RunStatements out;
    std::vector<SqlStatement>& statements = out.statements;
    const bool once = shape == Shape::Full && IsOccurrence(run);
    if (once) {
        statements.push_back({QStringLiteral("insert or ignore into tb_LogOccurrence (PlanID, PlanType, PlanName, Second) "
                                             "values (?, ?, ?, ?)"),
                              {p.ID, p.PlanType, p.PlanName, DateTimeText::MomentText(run.second)}});
    }
    // Each statement after the first of an occurrence runs only when the one
    // before it changed a row: a second written before adds nothing.
    const QString onlyNew = once ? QStringLiteral(" where changes() = 1") : QString();
    if (shape != Shape::StatusOnly) {
        out.logInsert = static_cast<int>(statements.size());
        statements.push_back({SqlLines({QStringLiteral(" insert into tb_Log (CreateTime, "), QStringLiteral(" PlanType, Status,"),
                                        QStringLiteral(" PlanName, PlayDate, "), QStringLiteral(" BeginTime, EndTime, "),
                                        QStringLiteral(" MusicUrl, "), QStringLiteral(" LimitBeginDate, LimitEndDate ) "),
                                        QStringLiteral(" select ?,"), QStringLiteral("?,?,"), QStringLiteral("?,?,"),
                                        QStringLiteral("?,?,"), QStringLiteral("?,"), QStringLiteral("?,?") + onlyNew}),
                              {DateTimeText::MomentText(run.endedAt), p.PlanType, run.outcome, p.PlanName, p.PlayDate,
                               p.BeginTime, p.EndTime, p.MusicUrl, p.LimitBeginDate, p.LimitEndDate}});
    }
    if (shape == Shape::Full) {
        // A note left behind by a log row deleted elsewhere gives way to this run's.
        statements.push_back({QStringLiteral("insert or replace into tb_LogStart (LogID, StartDelayMs, Note) "
                                             "select last_insert_rowid(), ?, ? where changes() = 1"),
                              {run.startDelayMs ? QVariant(*run.startDelayMs) : QVariant(), run.note}});
    }
    if (const auto id = RowId(p.ID); p.PlanType == Kind::Once && id && !run.keepPlanStatus)
        statements.push_back({SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral(" Status= ?"),
                                        QStringLiteral(" where ID = ?") + (once ? QStringLiteral(" and changes() = 1") : QString())}),
                              {run.outcome, *id}});
    return out;
}

// Writes a run. A failure that may pass (a lock, a full disk, a read-only
// folder) leaves it to be tried again; one that fails the same way every
// time (a missing or changed table) writes what still can be written: the
// log row without its note, else the once plan's status, so the log never
// jams behind one run.
RunRecorder::Attempt WriteRun(SqliteHelper& store, const RunOutcome& run)
{
    RunRecorder::Attempt attempt;
    QStringList lost;
    const std::vector<Shape> shapes =
        run.statusOnly ? std::vector<Shape>{Shape::StatusOnly} : std::vector<Shape>{Shape::Full, Shape::WithoutNote, Shape::StatusOnly};
    for (const Shape shape : shapes) {
        const RunStatements made = Statements(run, shape);
        if (made.statements.empty()) break;
        try {
            const std::vector<qint64> ids = store.ExecuteTransaction(kDatabasePath, made.statements);
            attempt.logId = made.logInsert >= 0 ? ids.at(static_cast<std::size_t>(made.logInsert)) : 0;
            attempt.ok = true;
            attempt.landed = true;
            attempt.error = lost.join(QLatin1Char('\n'));
            return attempt;
        } catch (const std::exception& failure) {
            attempt.error = SqliteError::TextOf(failure);
            if (SqliteError::IsTransient(failure)) return attempt;
            lost << attempt.error;
        }
    }
    // Nothing of it can be written: it is told and let go.
    attempt.ok = true;
    attempt.error = lost.join(QLatin1Char('\n'));
    return attempt;
}

// Writes the first runs of `runs` (up to kBatch) in one transaction, so a
// slow disk's commit is waited for once, not once a run. An occurrence
// written before is counted as landed and not logged again. When the store
// refuses the batch for good, the first run alone is written the careful
// way. Empty when the store failed for a while: all are to be tried again.
std::vector<RunRecorder::Attempt> WriteRuns(SqliteHelper& store, const std::deque<RunOutcome>& runs, QString* error,
                                            std::size_t from = 0)
{
    const std::size_t count = std::min(runs.size() - from, RunRecorder::kBatch);
    std::vector<SqlStatement> statements;
    std::vector<int> logInserts;
    for (std::size_t n = from; n < from + count; ++n) {
        RunStatements made = Statements(runs[n], runs[n].statusOnly ? Shape::StatusOnly : Shape::Full);
        logInserts.push_back(made.logInsert < 0 ? -1 : made.logInsert + static_cast<int>(statements.size()));
        for (SqlStatement& statement : made.statements) statements.push_back(std::move(statement));
    }
    std::vector<RunRecorder::Attempt> attempts;
    try {
        std::vector<int> changed;
        const std::vector<qint64> ids = store.ExecuteTransaction(kDatabasePath, statements, &changed);
        for (const int logInsert : logInserts) {
            RunRecorder::Attempt attempt;
            attempt.ok = true;
            attempt.landed = true;
            if (logInsert >= 0) {
                const auto at = static_cast<std::size_t>(logInsert);
                attempt.repeated = changed.at(at) == 0;
                attempt.logId = attempt.repeated ? 0 : ids.at(at);
            }
            attempts.push_back(attempt);
        }
        return attempts;
    } catch (const std::exception& failure) {
        *error = SqliteError::TextOf(failure);
        if (SqliteError::IsTransient(failure)) return attempts;
    }
    RunRecorder::Attempt first = WriteRun(store, runs[from]);
    if (first.ok)
        attempts.push_back(first);
    else
        *error = first.error;
    return attempts;
}

}  // namespace

RunOutcome MissedRun(const PlanRow& plan, const QDateTime& second, qint64 lateMs, const QDateTime& now, bool programOff)
{
    RunOutcome run;
    run.plan = plan;
    run.outcome = Status::Missed;
    run.endedAt = now;
    run.second = second;
    run.note = programOff ? NotRunningNote(second)
                          : QStringLiteral("计划时间 %1 已过 %2 秒（时钟跳变或程序停顿），未播放")
                                .arg(DateTimeText::MomentText(second))
                                .arg(lateMs / 1000);
    return run;
}

RunOutcome MutedRun(const PlanRow& plan, const QDateTime& second, const QDateTime& now)
{
    RunOutcome run;
    run.plan = plan;
    run.outcome = Status::Muted;
    run.endedAt = std::max(second, now);
    run.second = second;
    run.note = QStringLiteral("今日静音");
    return run;
}

RunOutcome QueuedOncePlan(const PlanRow& plan, const QDateTime& now)
{
    RunOutcome run;
    run.plan = plan;
    run.outcome = Status::Waiting;
    run.endedAt = now;
    run.statusOnly = true;
    return run;
}

QString NotRunningNote(const QDateTime& second)
{
    return QStringLiteral("程序未运行：计划时间 %1 未播放").arg(DateTimeText::MomentText(second));
}

RunRecorder::RunRecorder(SqliteHelper& store, FailureNotices& notices) : store_(store), notices_(notices)
{
    flush_.setObjectName(QStringLiteral("tmrRecordRuns"));
    flush_.setSingleShot(true);
    connect(&flush_, &QTimer::timeout, this, &RunRecorder::WriteNext);
    thread_.setObjectName(QStringLiteral("RunWriter"));
    writer_ = new QObject;
    writer_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, writer_, &QObject::deleteLater);
    thread_.start();
}

RunRecorder::~RunRecorder()
{
    // Nobody listens any more; what is left is written before the program
    // ends, after the run in flight (written or not) is accounted for.
    disconnect(this, &RunRecorder::Recorded, nullptr, nullptr);
    thread_.quit();
    thread_.wait();
    if (writing_ && inFlight_) {
        const QMutexLocker lock(&inFlight_->mutex);
        if (inFlight_->done)
            for (std::size_t n = 0; n < inFlight_->attempts.size() && !pending_.empty(); ++n) pending_.pop_front();
    }
    writing_ = false;
    Flush();
}

void RunRecorder::Record(RunOutcome run)
{
    pending_.push_back(std::move(run));
    // Written once the handler that ended the run has returned and the next
    // plan has started; a failing store is retried on its own schedule.
    if (!failing_ && !writing_ && !flush_.isActive()) flush_.start(kSettleMs);
}

void RunRecorder::WriteNext()
{
    if (writing_ || pending_.empty()) return;
    writing_ = true;
    inFlight_ = std::make_shared<InFlight>();
    std::deque<RunOutcome> batch(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(std::min(pending_.size(), kBatch)));
    QMetaObject::invokeMethod(
        writer_,
        [this, store = &store_, batch = std::move(batch), inFlight = inFlight_] {
            QString error;
            std::vector<Attempt> attempts = WriteRuns(*store, batch, &error);
            {
                const QMutexLocker lock(&inFlight->mutex);
                inFlight->done = true;
                inFlight->attempts = std::move(attempts);
                inFlight->error = error;
            }
            QMetaObject::invokeMethod(this, [this] { Written(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void RunRecorder::Written()
{
    if (!writing_ || !inFlight_) return;
    std::vector<Attempt> attempts;
    QString error;
    {
        const QMutexLocker lock(&inFlight_->mutex);
        attempts = std::move(inFlight_->attempts);
        error = inFlight_->error;
    }
    writing_ = false;
    inFlight_.reset();
    for (const Attempt& attempt : attempts) Landed(attempt);
    if (attempts.empty()) {
        Failed(error);
        return;
    }
    if (!pending_.empty()) WriteNext();  // the next batch on the next turn of the event loop
}

void RunRecorder::Landed(const Attempt& attempt)
{
    RunOutcome written = std::move(pending_.front());
    pending_.pop_front();
    if (failing_ || pending_.empty()) {
        failing_ = false;
        notices_.Clear(QStringLiteral("run-log"));
    }
    // Written only in part: said once, and the log goes on.
    if (attempt.error.isEmpty())
        notices_.Clear(QStringLiteral("run-log-part"));
    else
        notices_.Report(QStringLiteral("run-log-part"), QStringLiteral("运行日志未能完整保存：") + attempt.error);
    if (!attempt.repeated) emit Recorded(written, attempt.logId, attempt.landed);
}

void RunRecorder::Failed(const QString& error)
{
    failing_ = true;
    notices_.Report(QStringLiteral("run-log"), QStringLiteral("运行日志写入失败，稍后自动重试：") + error);
    flush_.start(kRetryMs);
}

namespace {

const char* const kPlanFields[] = {"ID", "PlanType", "Status", "PlanName", "PlayDate", "BeginTime", "EndTime",
                                   "MusicUrl", "LimitBeginDate", "LimitEndDate", "Output", "Channel", "FadeOutSeconds", "Chime",
                                   "SpeechText", "SpeechRepeat"};

QString* PlanField(PlanRow& p, int n)
{
    QString* fields[] = {&p.ID, &p.PlanType, &p.Status, &p.PlanName, &p.PlayDate, &p.BeginTime, &p.EndTime,
                         &p.MusicUrl, &p.LimitBeginDate, &p.LimitEndDate, &p.Output, &p.Channel, &p.FadeOutSeconds, &p.Chime,
                         &p.SpeechText, &p.SpeechRepeat};
    return fields[n];
}

constexpr int kPlanFieldCount = static_cast<int>(std::size(kPlanFields));

}  // namespace

std::optional<QDateTime> RunRecorder::EarliestPendingSecond() const
{
    std::optional<QDateTime> earliest;
    for (const RunOutcome& run : pending_)
        if (run.second.isValid() && (!earliest || run.second < *earliest)) earliest = run.second;
    return earliest;
}

bool RunRecorder::Finish(qint64 waitMs, const QString& keepPath)
{
    QElapsedTimer waited;
    waited.start();
    // Whatever is not written by the deadline goes to the file: a supervisor
    // that kills a few seconds after SIGTERM loses nothing.
    while (!WriteAll(&waited, waitMs)) {
        if (waited.elapsed() >= waitMs) break;
        QThread::msleep(std::min<qint64>(200, waitMs - waited.elapsed()));
    }
    if (pending_.empty()) return true;
    // After what an earlier run kept, should it still be there.
    std::vector<RunOutcome> all = ReadKept(keepPath);
    all.insert(all.end(), pending_.begin(), pending_.end());
    QJsonArray runs;
    for (const RunOutcome& run : all) {
        QJsonObject plan;
        PlanRow row = run.plan;
        for (int n = 0; n < kPlanFieldCount; ++n) plan.insert(QLatin1String(kPlanFields[n]), *PlanField(row, n));
        QJsonObject kept{{QStringLiteral("plan"), plan},
                         {QStringLiteral("outcome"), run.outcome},
                         {QStringLiteral("endedAt"), DateTimeText::MomentText(run.endedAt)},
                         {QStringLiteral("note"), run.note},
                         {QStringLiteral("second"), run.second.isValid() ? DateTimeText::MomentText(run.second) : QString()},
                         {QStringLiteral("statusOnly"), run.statusOnly},
                         {QStringLiteral("keepPlanStatus"), run.keepPlanStatus}};
        if (run.startDelayMs) kept.insert(QStringLiteral("startDelayMs"), static_cast<double>(*run.startDelayMs));
        runs.append(kept);
    }
    QSaveFile file(keepPath);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(runs).toJson());
    if (file.commit()) pending_.clear();
    return false;
}

std::vector<RunOutcome> RunRecorder::TakeKept(const QString& keepPath)
{
    std::vector<RunOutcome> runs = ReadKept(keepPath);
    QFile::remove(keepPath);
    return runs;
}

std::vector<RunOutcome> RunRecorder::ReadKept(const QString& keepPath)
{
    std::vector<RunOutcome> runs;
    QFile file(keepPath);
    if (!file.open(QIODevice::ReadOnly)) return runs;
    const QJsonArray kept = QJsonDocument::fromJson(file.readAll()).array();
    file.close();
    for (const QJsonValue& value : kept) {
        const QJsonObject object = value.toObject();
        RunOutcome run;
        const QJsonObject plan = object.value(QStringLiteral("plan")).toObject();
        for (int n = 0; n < kPlanFieldCount; ++n) *PlanField(run.plan, n) = plan.value(QLatin1String(kPlanFields[n])).toString();
        run.outcome = object.value(QStringLiteral("outcome")).toString();
        run.endedAt = DateTimeText::ParseMoment(object.value(QStringLiteral("endedAt")).toString());
        run.note = object.value(QStringLiteral("note")).toString();
        run.second = DateTimeText::ParseMoment(object.value(QStringLiteral("second")).toString());
        run.statusOnly = object.value(QStringLiteral("statusOnly")).toBool();
        run.keepPlanStatus = object.value(QStringLiteral("keepPlanStatus")).toBool();
        if (object.contains(QStringLiteral("startDelayMs")))
            run.startDelayMs = static_cast<qint64>(object.value(QStringLiteral("startDelayMs")).toDouble());
        if (!run.outcome.isEmpty() && run.endedAt.isValid()) runs.push_back(std::move(run));
    }
    return runs;
}

bool RunRecorder::Flush() { return WriteAll(); }

bool RunRecorder::WriteAll(const QElapsedTimer* clock, qint64 deadline)
{
    // The batch in flight first; with a deadline, not beyond it (its runs
    // are still pending here, and a commit that lands later is not logged
    // twice: an occurrence is logged once).
    while (writing_) {
        if (clock && clock->elapsed() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    while (!pending_.empty()) {
        if (clock && clock->elapsed() >= deadline) return false;
        QString error;
        const std::vector<Attempt> attempts = WriteRuns(store_, pending_, &error);
        for (const Attempt& attempt : attempts) Landed(attempt);
        if (attempts.empty()) {
            Failed(error);
            return false;
        }
    }
    return true;
}

void RunRecorder::ForgetOccurrencesBefore(SqliteHelper& store, const QDateTime& before)
{
    store.ExecuteTransaction(kDatabasePath, {{QStringLiteral("delete from tb_LogOccurrence where Second < ?"),
                                              {DateTimeText::MomentText(before)}}});
}
