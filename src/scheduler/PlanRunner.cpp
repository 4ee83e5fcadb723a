#include "PlanRunner.h"

#include "Clock.h"
#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "FormatDuration.h"
#include "MusicPlayer.h"
#include "PlanRow.h"
#include "PlaybackControl.h"
#include "RunRecorder.h"
#include "SqliteHelper.h"
#include "TableFill.h"
#include "Words.h"
#include "uVirtualTreeHelper.h"

#include <QSet>
#include <algorithm>
#include <cstdlib>

struct PlanRunner::Lane {
    PlaybackControl* playback = nullptr;  // the default output's is the window's
    std::unique_ptr<MusicPlayer> player;  // another output's own
    std::unique_ptr<PlanRow> plan;
    std::unique_ptr<PlaybackControl> own;
    // The plan this lane started and that has not ended, and how many ms
    // after its begin second its sound started.
    QString startedKey;
    std::optional<qint64> startDelayMs;
};

PlanRunner::PlanRunner(const Clock& clock, TVirtualTreeAdapter& queue, PlanRow& currentPlan, PlaybackControl& playback,
                       RunRecorder& recorder, SqliteHelper& store, PlayerFactory makePlayer, OutputDelay outputDelay)
    : clock_(clock),
      queue_(queue),
      currentPlan_(currentPlan),
      playback_(playback),
      recorder_(recorder),
      store_(store),
      makePlayer_(std::move(makePlayer)),
      outputDelay_(std::move(outputDelay))
{
    auto lane = std::make_unique<Lane>();
    lane->playback = &playback_;
    lanes_.emplace(QString(), std::move(lane));
}

PlanRunner::~PlanRunner() = default;

void PlanRunner::LoadPlayingQueue(const QSet<QString>& settled)
{
    ResultTable result = QueryPlans(store_,
                                    SqlLines({QStringLiteral(" where p.PlanType = ?"),
                                              QStringLiteral(" and p.Status in('等待播放','正在播放')"),
                                              QStringLiteral(" order by p.BeginTime asc ")}),
                                    {Kind::Once});
    queue_.BeginUpdate();
    FillTable(queue_, result, PlanFields());
    FillOutputTexts(queue_);
    queue_.EndUpdate();
    // Nothing plays at start-up: a plan stored as playing waits like the rest,
    // for the second of its date and begin time.
    for (int row = 0; row < queue_.RowCount(); ++row) {
        queue_.SetCell(PlanColumn::Status, row, Status::Waiting);
        const auto date = DateTimeText::ParseDate(queue_.GetCell(PlanColumn::PlayDate, row));
        const auto begin = DateTimeText::ParseTime(queue_.GetCell(PlanColumn::BeginTime, row));
        if (date && begin) queue_.SetCell(PlanColumn::FiredFor, row, DateTimeText::MomentText(QDateTime(*date, *begin)));
    }
    for (auto& [key, lane] : lanes_) lane->startedKey.clear();
    // One whose end time passed while the program was off never played.
    const QDateTime now = clock_.Now();
    for (int row = queue_.RowCount() - 1; row >= 0; --row) {
        if (settled.contains(queue_.GetCell(PlanColumn::ID, row))) {
            queue_.DeleteRow(row);
            continue;
        }
        const auto begin = BeginSecond(row);
        const auto end = EndSecond(row);
        if (begin && end && now >= *end) EndRow(row, Status::Missed, NotRunningNote(*begin));
    }
    for (int row = 0; row < queue_.RowCount(); ++row) queue_.SetCell(PlanColumn::Serial, row, QString::number(row + 1));
}

QString PlanRunner::RowKey(int row) const
{
    if (row < 0 || row >= queue_.RowCount()) return {};
    return queue_.GetCell(PlanColumn::ID, row) + QChar(0x1F) + queue_.GetCell(PlanColumn::FiredFor, row);
}

QString PlanRunner::LaneKeyOf(int row) const
{
    // Without players of their own, every output waits for the default one.
    return makePlayer_ ? queue_.GetCell(PlanColumn::Output, row) : QString();
}

PlanRunner::Lane& PlanRunner::LaneFor(const QString& key)
{
    auto found = lanes_.find(key);
    if (found != lanes_.end()) return *found->second;
    auto lane = std::make_unique<Lane>();
    lane->player = makePlayer_();
    lane->plan = std::make_unique<PlanRow>();
    lane->own = std::make_unique<PlaybackControl>(*lane->player, *lane->plan, clock_);
    lane->playback = lane->own.get();
    Lane* raw = lane.get();
    QObject::connect(lane->own.get(), &PlaybackControl::Failed, lane->own.get(), [this, raw](const QString& message) {
        try {
            LaneFailed(*raw, message);
        } catch (const std::exception&) {
            // the run is with the recorder already; the next check starts the next plan
        }
    });
    return *lanes_.emplace(key, std::move(lane)).first->second;
}

int PlanRunner::RowOf(const QString& rowKey) const
{
    if (rowKey.isEmpty()) return -1;
    for (int row = 0; row < queue_.RowCount(); ++row)
        if (RowKey(row) == rowKey) return row;
    return -1;
}

bool PlanRunner::HasStartedPlan() const
{
    for (const auto& [key, lane] : lanes_)
        if (!lane->startedKey.isEmpty()) return true;
    return false;
}

std::optional<QDateTime> PlanRunner::BeginSecond(int row) const
{
    // The second the entry was queued for, however long it waited.
    if (const QDateTime fired = DateTimeText::ParseMoment(queue_.GetCell(PlanColumn::FiredFor, row)); fired.isValid())
        return fired;
    // An entry without it (put in the queue by other means): a recurring
    // plan's PlayDate is its rule, not a date, so the occurrence of its
    // begin time nearest to now.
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

std::optional<QDateTime> PlanRunner::EarliestWaitingSecond() const
{
    std::optional<QDateTime> earliest;
    for (int row = 0; row < queue_.RowCount(); ++row) {
        if (queue_.GetCell(PlanColumn::Status, row) != Status::Waiting) continue;
        const auto second = BeginSecond(row);
        if (second && (!earliest || *second < *earliest)) earliest = second;
    }
    return earliest;
}

void PlanRunner::CheckPlaying()
{
    // The play controls read CurrentPlan: it follows the queue's head.
    if (queue_.RowCount() > 0) {
        currentPlan_.ID = queue_.GetCell(PlanColumn::ID, 0);
        currentPlan_.Status = queue_.GetCell(PlanColumn::Status, 0);
        currentPlan_.BeginTime = queue_.GetCell(PlanColumn::BeginTime, 0);
        currentPlan_.EndTime = queue_.GetCell(PlanColumn::EndTime, 0);
        currentPlan_.MusicUrl = queue_.GetCell(PlanColumn::MusicUrl, 0);
    }
    // The first waiting row of each output starts when that output plays
    // nothing; rows behind it wait their turn.
    QSet<QString> seen;
    for (int row = 0; row < queue_.RowCount();) {
        const QString key = LaneKeyOf(row);
        if (seen.contains(key)) {
            ++row;
            continue;
        }
        seen.insert(key);
        Lane& lane = LaneFor(key);
        if (RowOf(lane.startedKey) >= 0 || queue_.GetCell(PlanColumn::Status, row) != Status::Waiting) {
            ++row;
            continue;
        }
        if (Start(lane, row)) {
            ++row;
            continue;
        }
        seen.remove(key);  // it failed and left the queue: the output's next row may start
    }
}

bool PlanRunner::Start(Lane& lane, int row)
{
    // A plan whose end time passed while it waited (its output busy) is
    // missed: it would end the moment it started, as if it had played.
    if (const auto end = EndSecond(row); end && clock_.Now() >= *end) {
        EndRow(row, Status::Missed, QStringLiteral("结束时间 %1 已过，未播放").arg(DateTimeText::MomentText(*end)));
        return false;
    }
    PlaybackControl& playback = *lane.playback;
    PlanRow& plan = lane.own ? *lane.plan : currentPlan_;
    plan = PlanRowAt(queue_, row);
    queue_.SetCell(PlanColumn::Status, row, Status::Playing);
    plan.Status = Status::Playing;
    lane.startedKey = RowKey(row);
    lane.startDelayMs.reset();
    playback.MutableState().remainingPlan = plan.EndTime;
    playback.NotifyChanged();
    playback.ClosePlayer();

    // A plan queued ahead of its begin second is heard from that second: its
    // sound starts now, with silence until then, earlier by what its output
    // adds before the sound is heard.
    const auto second = BeginSecond(row);
    const qint64 outputDelay = outputDelay_ ? std::max<qint64>(0, outputDelay_(plan.Output)) : 0;
    const QDateTime now = clock_.Now();
    const qint64 leadMs = second ? std::max<qint64>(0, now.msecsTo(*second) - outputDelay) : 0;
    bool playing = false;
    QString why;
    try {
        playing = playback.PlayCurrentMusic(leadMs, PlayOutput{plan.Output, ChannelsOf(plan.Channel), plan.Chime});
        if (!playing) why = QStringLiteral("音乐文件不存在：") + plan.MusicUrl;
    } catch (const PlayerError& error) {
        why = QString::fromStdString(error.what());  // told by the run log and the status line, never a box
        // Refused ahead of the begin second: tried again at the next playing
        // check, until the second comes; then once more without the lead.
        if (leadMs > 0) {
            WaitAgain(lane, row);
            return true;
        }
    }
    if (playing) {
        if (second) lane.startDelayMs = std::max<qint64>(0, second->msecsTo(now) + outputDelay);
        if (started_) started_(plan, lane.startDelayMs);
        // A fade that ends at the end time, where the sound is heard.
        // A stored length beyond the heard window fades the whole window and
        // no more, so the bell starts at full volume.
        const qint64 fadeSeconds = std::clamp<qint64>(plan.FadeOutSeconds.trimmed().toLongLong(), 0, 24 * 3600);
        if (const auto end = EndSecond(row); end && fadeSeconds > 0) {
            const qint64 endsInMs = now.msecsTo(*end) - outputDelay;
            const qint64 heardMs = endsInMs - leadMs;
            if (heardMs > 0) playback.FadeOut(endsInMs, std::min(fadeSeconds * 1000, heardMs));
        }
        return true;
    }
    EndRow(row, Status::PlayFailed, why);
    playback.StopMusic();
    return false;
}

void PlanRunner::MusicTick()
{
    const QDateTime now = clock_.Now();
    std::vector<Lane*> ended;
    for (auto& [key, lane] : lanes_) {
        const int row = RowOf(lane->startedKey);
        if (row < 0 || queue_.GetCell(PlanColumn::Status, row) != Status::Playing) continue;
        const PlaybackState& state = lane->playback->State();
        const auto end = EndSecond(row);
        // The tick runs just after each second begins; a plan that started
        // late in its second keeps playing until its music has played out.
        const bool musicOver = state.remainingTime == PlaybackState::kZero && lane->playback->MusicPlayedOut();
        if (musicOver || (end && now >= *end)) {
            EndRow(row, Status::Done);
            lane->playback->StopMusic();
            ended.push_back(lane.get());
        }
    }
    if (!ended.empty()) CheckPlaying();
    for (auto& [key, lane] : lanes_) {
        if (std::find(ended.begin(), ended.end(), lane.get()) != ended.end()) continue;
        PlaybackState& state = lane->playback->MutableState();
        if (!state.musicTimerEnabled) continue;  // paused: the countdown waits
        // What is left of what is heard: a lead-in silence counts for nothing.
        const qint64 left = std::max<qint64>(0, lane->playback->LengthMs() / 1000 - lane->playback->HeardMs() / 1000);
        const QString text = FormatDuration(left * 1000);
        if (text != state.remainingTime) {
            state.remainingTime = text;
            lane->playback->NotifyChanged();
        }
    }
}

void PlanRunner::StopFocusedPlan()
{
    const int row = queue_.FocusedRow();
    if (row < 0) return;
    const bool wasPlaying = queue_.GetCell(PlanColumn::Status, row) == Status::Playing;
    Lane& lane = LaneFor(LaneKeyOf(row));
    EndRow(row, Status::UserStopped);
    if (wasPlaying) {
        lane.playback->StopMusic();
        CheckPlaying();
    }
}

void PlanRunner::StopButton()
{
    Lane& lane = LaneFor(QString());
    const int row = RowOf(lane.startedKey);
    if (row < 0 || queue_.GetCell(PlanColumn::Status, row) != Status::Playing) {
        playback_.StopMusic();
        return;
    }
    EndRow(row, Status::UserStopped);
    playback_.StopMusic();
    CheckPlaying();
}

bool PlanRunner::PlaybackFailed(const QString& message) { return LaneFailed(LaneFor(QString()), message); }

bool PlanRunner::LaneFailed(Lane& lane, const QString& message)
{
    const int row = RowOf(lane.startedKey);
    if (row < 0 || queue_.GetCell(PlanColumn::Status, row) != Status::Playing) return false;
    // Lost during its lead-in silence (a sound server restarting): it waits
    // again and the playing check tries anew, up to its begin second.
    if (const auto second = BeginSecond(row); second && clock_.Now() < *second) {
        WaitAgain(lane, row);
        return true;
    }
    EndRow(row, Status::PlayFailed, message);
    lane.playback->StopMusic();
    CheckPlaying();
    return true;
}

void PlanRunner::WaitAgain(Lane& lane, int row)
{
    lane.playback->StopMusic();
    lane.startedKey.clear();
    lane.startDelayMs.reset();
    queue_.SetCell(PlanColumn::Status, row, Status::Waiting);
}

void PlanRunner::EndRow(int row, const QString& outcome, const QString& note)
{
    RunOutcome run;
    run.plan = PlanRowAt(queue_, row);
    if (const auto second = BeginSecond(row)) run.second = *second;
    if (outcome == Status::PlayFailed && playFailed_)
        playFailed_(QStringLiteral("计划“%1”播放失败：%2").arg(run.plan.PlanName, note));
    run.outcome = outcome;
    run.endedAt = clock_.Now();
    run.note = note;
    const QString key = RowKey(row);
    for (auto& [laneKey, lane] : lanes_) {
        if (lane->startedKey != key) continue;
        lane->startedKey.clear();
        run.startDelayMs = lane->startDelayMs;  // none when its sound never started
        lane->startDelayMs.reset();
    }
    currentPlan_ = run.plan;
    queue_.DeleteRow(row);
    recorder_.Record(std::move(run));
}
