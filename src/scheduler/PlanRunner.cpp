#include "PlanRunner.h"

#include "Clock.h"
#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "MusicPlayer.h"
#include "PlanRow.h"
#include "PlaybackControl.h"
#include "RunRecorder.h"
#include "SqliteHelper.h"
#include "TableFill.h"
#include "Words.h"
#include "uVirtualTreeHelper.h"

#include <algorithm>
#include <cstdlib>

PlanRunner::PlanRunner(const Clock& clock, TVirtualTreeAdapter& queue, PlanRow& currentPlan, PlaybackControl& playback,
                       RunRecorder& recorder, SqliteHelper& store)
    : clock_(clock), queue_(queue), currentPlan_(currentPlan), playback_(playback), recorder_(recorder), store_(store)
{
}

void PlanRunner::LoadPlayingQueue()
{
    ResultTable result = store_.QueryTable(PlanSelectWithOutput() +
                                               SqlLines({QStringLiteral(" where p.PlanType = ?"),
                                                         QStringLiteral(" and p.Status in('等待播放','正在播放')"),
                                                         QStringLiteral(" order by p.BeginTime asc ")}),
                                           kDatabasePath, {Kind::Once});
    queue_.BeginUpdate();
    FillTable(queue_, result, PlanFields());
    FillOutputTexts(queue_);
    queue_.EndUpdate();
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

bool PlanRunner::HasStartedPlan() const { return !startedKey_.isEmpty(); }

bool PlanRunner::HeadIsStarted() const
{
    return !startedKey_.isEmpty() && RowKey(0) == startedKey_ && queue_.GetCell(PlanColumn::Status, 0) == Status::Playing;
}

std::optional<QDateTime> PlanRunner::BeginSecond(int row) const
{
    // A recurring plan's PlayDate is its rule, not a date: it was queued for
    // the occurrence of its begin time nearest to now (yesterday's just
    // after midnight, tomorrow's when queued ahead just before it).
    const auto begin = DateTimeText::ParseTime(queue_.GetCell(PlanColumn::BeginTime, row));
    if (!begin) return std::nullopt;
    const QDateTime now = clock_.Now();
    const auto date = DateTimeText::ParseDate(queue_.GetCell(PlanColumn::PlayDate, row));
    if (date) return QDateTime(*date, *begin);
    QDateTime nearest(now.date(), *begin);
    for (int days : {-1, 1}) {
        const QDateTime other = QDateTime(now.date().addDays(days), *begin);
        if (std::llabs(other.msecsTo(now)) < std::llabs(nearest.msecsTo(now))) nearest = other;
    }
    return nearest;
}

std::optional<QDateTime> PlanRunner::EndSecond(int row) const
{
    // An end time before the begin time is on the next day.
    const auto begin = BeginSecond(row);
    const auto end = DateTimeText::ParseTime(queue_.GetCell(PlanColumn::EndTime, row));
    if (!begin || !end) return std::nullopt;
    QDateTime second(begin->date(), *end);
    if (second < *begin) second = second.addDays(1);
    return second;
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
        startDelayMs_.reset();
        playback_.MutableState().remainingPlan = currentPlan_.EndTime;
        playback_.NotifyChanged();
        playback_.ClosePlayer();
        bool playing = false;
        QString why;
        // A plan queued ahead of its begin second is heard from that second:
        // its sound starts now, with silence until then.
        const auto second = BeginSecond(0);
        const qint64 leadMs = second ? std::max<qint64>(0, clock_.Now().msecsTo(*second)) : 0;
        try {
            playing = playback_.PlayCurrentMusic(leadMs);
            if (!playing) why = QStringLiteral("音乐文件不存在：") + currentPlan_.MusicUrl;
        } catch (const PlayerError& error) {
            why = QString::fromStdString(error.what());  // told by the run log and the status line, never a box
        }
        if (playing) {
            if (second) startDelayMs_ = std::max<qint64>(0, second->msecsTo(clock_.Now()));
            return;
        }
        EndRow(0, Status::PlayFailed, why);
        playback_.StopMusic();
    }
}

void PlanRunner::MusicTick()
{
    PlaybackState& state = playback_.MutableState();
    if (HeadIsStarted()) {
        const auto end = EndSecond(0);
        // The tick runs just after each second begins; a plan that started
        // late in its second keeps playing until its music has played out.
        const bool musicOver = state.remainingTime == PlaybackState::kZero && playback_.MusicPlayedOut();
        const bool finished = musicOver || (end && clock_.Now() >= *end);
        if (finished) {
            EndRow(0, Status::Done);
            playback_.StopMusic();
            CheckPlaying();
            return;
        }
    }
    if (!state.musicTimerEnabled) return;  // paused: the countdown waits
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

void PlanRunner::StopButton()
{
    if (!HeadIsStarted()) {
        playback_.StopMusic();
        return;
    }
    EndRow(0, Status::UserStopped);
    playback_.StopMusic();
    CheckPlaying();
}

bool PlanRunner::PlaybackFailed(const QString& message)
{
    if (!HeadIsStarted()) return false;
    EndRow(0, Status::PlayFailed, message);
    playback_.StopMusic();
    CheckPlaying();
    return true;
}

void PlanRunner::EndRow(int row, const QString& outcome, const QString& note)
{
    RunOutcome run;
    run.plan = PlanRowAt(queue_, row);
    if (outcome == Status::PlayFailed && playFailed_)
        playFailed_(QStringLiteral("计划“%1”播放失败：%2").arg(run.plan.PlanName, note));
    run.outcome = outcome;
    run.endedAt = clock_.Now();
    run.note = note;
    if (RowKey(row) == startedKey_) {
        startedKey_.clear();
        run.startDelayMs = startDelayMs_;  // none when its sound never started
        startDelayMs_.reset();
    }
    currentPlan_ = run.plan;
    queue_.DeleteRow(row);
    recorder_.Record(std::move(run));
}
