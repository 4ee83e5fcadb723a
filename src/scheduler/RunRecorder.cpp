#include "RunRecorder.h"

#include "DateTimeText.h"
#include "FailureNotices.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "Words.h"

#include <QCoreApplication>
#include <QVariant>

namespace {

std::vector<SqlStatement> Statements(const RunOutcome& run)
{
    const PlanRow& p = run.plan;
    std::vector<SqlStatement> statements;
    // The side table of start delays comes with this version; a file made
    // before it, or one whose table was lost, gets it here.
    statements.push_back({QStringLiteral("create table if not exists tb_LogStart (LogID integer primary key, "
                                         "StartDelayMs integer, Note text)"),
                          {}});
    statements.push_back({SqlLines({QStringLiteral(" insert into tb_Log (CreateTime, "), QStringLiteral(" PlanType, Status,"),
                                    QStringLiteral(" PlanName, PlayDate, "), QStringLiteral(" BeginTime, EndTime, "),
                                    QStringLiteral(" MusicUrl, "), QStringLiteral(" LimitBeginDate, LimitEndDate ) "),
                                    QStringLiteral(" values(?,"), QStringLiteral("?,?,"), QStringLiteral("?,?,"),
                                    QStringLiteral("?,?,"), QStringLiteral("?,"), QStringLiteral("?,?)")}),
                          {DateTimeText::MomentText(run.endedAt), p.PlanType, run.outcome, p.PlanName, p.PlayDate,
                           p.BeginTime, p.EndTime, p.MusicUrl, p.LimitBeginDate, p.LimitEndDate}});
    statements.push_back({QStringLiteral("insert into tb_LogStart (LogID, StartDelayMs, Note) values (last_insert_rowid(), ?, ?)"),
                          {run.startDelayMs ? QVariant(*run.startDelayMs) : QVariant(), run.note}});
    bool isNumber = false;
    const qint64 id = p.ID.toLongLong(&isNumber);
    if (p.PlanType == Kind::Once && isNumber)
        statements.push_back({SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral(" Status= ?"),
                                        QStringLiteral(" where ID = ?")}),
                              {run.outcome, id}});
    return statements;
}

RunRecorder::Attempt WriteRun(SqliteHelper& store, const std::vector<SqlStatement>& statements)
{
    RunRecorder::Attempt attempt;
    try {
        attempt.logId = store.ExecuteTransaction(kDatabasePath, statements).at(1);  // the tb_Log insert
        attempt.ok = true;
    } catch (const std::exception& failure) {
        attempt.error = SqliteError::TextOf(failure);
    }
    return attempt;
}

}  // namespace

RunOutcome MissedRun(const PlanRow& plan, const QDateTime& second, qint64 lateMs, const QDateTime& now)
{
    RunOutcome run;
    run.plan = plan;
    run.outcome = Status::Missed;
    run.endedAt = now;
    run.note = QStringLiteral("计划时间 %1 已过 %2 秒（时钟跳变或程序停顿），未播放")
                   .arg(DateTimeText::MomentText(second))
                   .arg(lateMs / 1000);
    return run;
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
        if (inFlight_->done && inFlight_->attempt.ok) pending_.pop_front();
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
    QMetaObject::invokeMethod(
        writer_,
        [this, store = &store_, statements = Statements(pending_.front()), inFlight = inFlight_] {
            const Attempt attempt = WriteRun(*store, statements);
            {
                const QMutexLocker lock(&inFlight->mutex);
                inFlight->done = true;
                inFlight->attempt = attempt;
            }
            QMetaObject::invokeMethod(this, [this] { Written(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void RunRecorder::Written()
{
    if (!writing_ || !inFlight_) return;
    Attempt attempt;
    {
        const QMutexLocker lock(&inFlight_->mutex);
        attempt = inFlight_->attempt;
    }
    writing_ = false;
    inFlight_.reset();
    if (!attempt.ok) {
        Failed(attempt.error);
        return;
    }
    Landed(attempt.logId);
    if (!pending_.empty()) WriteNext();  // the next one on the next turn of the event loop
}

void RunRecorder::Landed(qint64 logId)
{
    RunOutcome written = std::move(pending_.front());
    pending_.pop_front();
    if (failing_ || pending_.empty()) {
        failing_ = false;
        notices_.Clear(QStringLiteral("run-log"));
    }
    emit Recorded(written, logId);
}

void RunRecorder::Failed(const QString& error)
{
    failing_ = true;
    notices_.Report(QStringLiteral("run-log"), QStringLiteral("运行日志写入失败，稍后自动重试：") + error);
    flush_.start(kRetryMs);
}

bool RunRecorder::Flush()
{
    while (writing_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    while (!pending_.empty()) {
        const Attempt attempt = WriteRun(store_, Statements(pending_.front()));
        if (!attempt.ok) {
            Failed(attempt.error);
            return false;
        }
        Landed(attempt.logId);
    }
    return true;
}
