#include "RunRecorder.h"

#include "DateTimeText.h"
#include "FailureNotices.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "Words.h"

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

}  // namespace

RunRecorder::RunRecorder(SqliteHelper& store, FailureNotices& notices) : store_(store), notices_(notices)
{
    flush_.setObjectName(QStringLiteral("tmrRecordRuns"));
    flush_.setSingleShot(true);
    connect(&flush_, &QTimer::timeout, this, &RunRecorder::Flush);
}

void RunRecorder::Record(RunOutcome run)
{
    pending_.push_back(std::move(run));
    // Written just after the handler that ended the run, once the next plan
    // has started; a failing store is retried on its own schedule.
    if (!failing_ && !flush_.isActive()) flush_.start(kSettleMs);
}

bool RunRecorder::Flush()
{
    while (!pending_.empty()) {
        const RunOutcome& run = pending_.front();
        qint64 logId = 0;
        try {
            logId = store_.ExecuteTransaction(kDatabasePath, Statements(run)).at(1);  // the tb_Log insert
        } catch (const std::exception& error) {
            failing_ = true;
            notices_.Report(QStringLiteral("run-log"),
                            QStringLiteral("运行日志写入失败，稍后自动重试：") + SqliteError::TextOf(error));
            flush_.start(kRetryMs);
            return false;
        }
        RunOutcome written = std::move(pending_.front());
        pending_.pop_front();
        emit Recorded(written, logId);
    }
    failing_ = false;
    notices_.Clear(QStringLiteral("run-log"));
    return true;
}
