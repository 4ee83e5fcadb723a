#include "PlanRunner.h"

#include "Clock.h"
#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "MusicPlayer.h"
#include "PlanLists.h"
#include "PlanRow.h"
#include "PlaybackControl.h"
#include "RunLog.h"
#include "SqliteHelper.h"
#include "TableFill.h"
#include "Words.h"
#include "uVirtualTreeHelper.h"

PlanRunner::PlanRunner(const Clock& clock, TVirtualTreeAdapter& queue, TVirtualTreeAdapter& onceTable,
                       PlanRow& currentPlan, PlaybackControl& playback, RunLog& log, PlanLists& lists,
                       SqliteHelper& store)
    : clock_(clock),
      queue_(queue),
      onceTable_(onceTable),
      currentPlan_(currentPlan),
      playback_(playback),
      log_(log),
      lists_(lists),
      store_(store)
{
}

void PlanRunner::LoadPlayingQueue()
{
    ResultTable result = store_.QueryTable(SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Plan "),
                                                     QStringLiteral(" where PlanType = ?"),
                                                     QStringLiteral(" and Status in('等待播放','正在播放')"),
                                                     QStringLiteral(" order by BeginTime asc ")}),
                                           kDatabasePath, {Kind::Once});
    FillTable(queue_, result,
              {"ID", "PlanType", "Status", "PlanName", "PlayDate", "BeginTime", "EndTime", "MusicUrl",
               "LimitBeginDate", "LimitEndDate"});
    // Nothing plays at start-up: a plan stored as playing waits like the rest.
    for (int row = 0; row < queue_.RowCount(); ++row) queue_.SetCell(PlanColumn::Status, row, Status::Waiting);
    startedKey_.clear();
}

QString PlanRunner::RowKey(int row) const
{
    if (row < 0 || row >= queue_.RowCount()) return {};
    return queue_.GetCell(PlanColumn::ID, row) + QChar(0x1F) + queue_.GetCell(PlanColumn::PlanType, row) + QChar(0x1F) +
           queue_.GetCell(PlanColumn::PlanName, row);
}

void PlanRunner::CheckPlaying()
{
    for (;;) {
        currentPlan_.ID = queue_.GetCell(PlanColumn::ID, 0);
        currentPlan_.Status = queue_.GetCell(PlanColumn::Status, 0);
        currentPlan_.BeginTime = queue_.GetCell(PlanColumn::BeginTime, 0);
        currentPlan_.EndTime = queue_.GetCell(PlanColumn::EndTime, 0);
        currentPlan_.MusicUrl = queue_.GetCell(PlanColumn::MusicUrl, 0);
        if (currentPlan_.Status != Status::Waiting) return;

        queue_.SetCell(PlanColumn::Status, 0, Status::Playing);
        startedKey_ = RowKey(0);
        playback_.MutableState().remainingPlan = currentPlan_.EndTime;
        playback_.NotifyChanged();
        playback_.ClosePlayer();
        bool playing = false;
        try {
            playing = playback_.PlayCurrentMusic();
        } catch (const PlayerError&) {
            playing = false;  // told by the run log; nobody may be there to answer a box
        }
        if (playing) return;

        EndRow(0, Status::PlayFailed);
        playback_.StopMusic();
    }
}

void PlanRunner::MusicTick()
{
    PlaybackState& state = playback_.MutableState();
    const bool started = !startedKey_.isEmpty() && RowKey(0) == startedKey_ &&
                         queue_.GetCell(PlanColumn::Status, 0) == Status::Playing;
    if (started) {
        const auto end = DateTimeText::ParseTime(queue_.GetCell(PlanColumn::EndTime, 0));
        // The tick runs just after each second begins; a plan that started
        // late in its second keeps playing until its music has played out.
        const bool musicOver = state.remainingTime == PlaybackState::kZero && playback_.MusicPlayedOut();
        const bool finished = musicOver || (end && clock_.Now().time() >= *end);
        if (finished) {
            EndRow(0, Status::Done);
            playback_.StopMusic();
            CheckPlaying();
            return;
        }
    }
    const auto remaining = DateTimeText::ParseTime(state.remainingTime);
    if (remaining && *remaining > QTime(0, 0)) {
        state.remainingTime = DateTimeText::TimeText(remaining->addSecs(-1));
        playback_.NotifyChanged();
    }
}

void PlanRunner::StopFocusedPlan()
{
    const int row = queue_.FocusedRow();
    if (row < 0) return;
    const bool wasPlaying = queue_.GetCell(PlanColumn::Status, row) == Status::Playing;
    EndRow(row, Status::UserStopped);
    if (wasPlaying) {
        playback_.StopMusic();
        CheckPlaying();
    }
}

void PlanRunner::EndRow(int row, const QString& outcome)
{
    if (RowKey(row) == startedKey_) startedKey_.clear();
    currentPlan_ = PlanRowAt(queue_, row);
    const QString kind = currentPlan_.PlanType;
    const QString id = currentPlan_.ID;
    log_.WriteRunLog(outcome);
    log_.LoadRunLog(true);
    queue_.DeleteRow(row);
    if (kind == Kind::Once) lists_.SetPlanStatus(Kind::Once, onceTable_, id, outcome);
}
