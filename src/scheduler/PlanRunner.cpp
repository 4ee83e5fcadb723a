#include "PlanRunner.h"
#include "PlanRule.h"

#include "Clock.h"
#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "FolderPlaylist.h"
#include "MusicPlayer.h"
#include "PlanRow.h"
#include "PlaybackControl.h"
#include "RunRecorder.h"
#include "SpeechPrep.h"
#include "SpeechSynth.h"
#include "SpeechText.h"
#include "SqliteHelper.h"
#include "Words.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstdlib>

struct PlanRunner::Lane {
    PlaybackControl* playback = nullptr;  // the default output's is the engine's
    std::unique_ptr<MusicPlayer> player;  // another output's own
    PlanRow plan;  // the plan it plays, as it plays it (a folder's file, a broadcast's sound)
    std::unique_ptr<PlaybackControl> own;
    // The entry this lane started and that has not ended, and how many ms
    // after its begin second its sound started.
    std::optional<QueueEntry::Key> started;
    std::optional<qint64> startDelayMs;
    QString folder;  // the started plan's music folder; empty: a file
    // The file a folder plan's start chose, kept when the start is tried
    // again (the sound refused ahead of its second), so no file is skipped.
    std::optional<std::pair<QueueEntry::Key, QString>> chosen;
    int repeatsLeft = 0;  // a broadcast's file: how many more times it plays
    QString sound;        // the file it plays (rendered speech, a broadcast's file)
};

PlanRunner::PlanRunner(const Clock& clock, PlayingQueue& queue, PlaybackControl& playback,
                       RunRecorder& recorder, SqliteHelper& store, PlayerFactory makePlayer, OutputDelay outputDelay)
    : clock_(clock),
      queue_(queue),
      playback_(playback),
      recorder_(recorder),
      store_(store),
      makePlayer_(std::move(makePlayer)),
      outputDelay_(std::move(outputDelay))
{
    auto lane = std::make_unique<Lane>();
    lane->playback = &playback_;
    Lane* raw = lane.get();
    lanes_.emplace(QString(), std::move(lane));
    defaultPlayedOut_ = QObject::connect(&playback_, &PlaybackControl::PlayedOut, &playback_, [this, raw] { LanePlayedOut(*raw); });
}

PlanRunner::~PlanRunner() { QObject::disconnect(defaultPlayedOut_); }

void PlanRunner::LoadPlayingQueue(const QSet<QString>& settled)
{
    ResultTable result = QueryPlans(store_,
                                    SqlLines({QStringLiteral(" where p.PlanType = ?"),
                                              QStringLiteral(" and p.Status in('等待播放','正在播放')"),
                                              QStringLiteral(" order by p.BeginTime asc ")}),
                                    {Kind::Once});
    // Nothing plays at start-up: a plan stored as playing waits like the rest,
    // for the second of its date and begin time.
    std::vector<QueueEntry> entries;
    for (; !result.Eof(); result.Next()) {
        const PlanRow row = PlanRowOf(result);
        if (settled.contains(row.ID)) continue;
        QueueEntry entry;
        entry.plan = ReadPlan(row);
        if (entry.plan.date.isValid() && entry.plan.begin.isValid())
            entry.firedFor = QDateTime(entry.plan.date, entry.plan.begin);
        entries.push_back(std::move(entry));
    }
    for (auto& [key, lane] : lanes_) lane->started.reset();
    queue_.Reset(std::move(entries));
    // One whose end time passed while the program was off never played; so
    // did one without an end time whose second is long gone (it would ring
    // now, hours or days late).
    const QDateTime now = clock_.Now();
    for (int index = queue_.Count() - 1; index >= 0; --index) {
        const auto begin = BeginSecond(queue_.At(index));
        const auto end = EndSecond(queue_.At(index));
        const bool gone = end ? now >= *end : begin && begin->msecsTo(now) > kLateAfterBroadcastSeconds * 1000;
        if (begin && gone) EndEntry(index, Status::Missed, NotRunningNote(*begin));
    }
    queue_.Renumber();
}

QString PlanRunner::LaneKeyOf(int index) const
{
    // Without players of their own, every output waits for the default one.
    return makePlayer_ ? queue_.At(index).plan.row.Output : QString();
}

PlanRunner::Lane& PlanRunner::LaneFor(const QString& key)
{
    auto found = lanes_.find(key);
    if (found != lanes_.end()) return *found->second;
    auto lane = std::make_unique<Lane>();
    lane->player = makePlayer_();
    lane->own = std::make_unique<PlaybackControl>(*lane->player, clock_);
    lane->playback = lane->own.get();
    Lane* raw = lane.get();
    QObject::connect(lane->own.get(), &PlaybackControl::Failed, lane->own.get(), [this, raw](const QString& message) {
        try {
            LaneFailed(*raw, message);
        } catch (const std::exception&) {
            // the run is with the recorder already; the next check starts the next plan
        }
    });
    QObject::connect(lane->own.get(), &PlaybackControl::PlayedOut, lane->own.get(), [this, raw] { LanePlayedOut(*raw); });
    return *lanes_.emplace(key, std::move(lane)).first->second;
}

int PlanRunner::StartedIndex(const Lane& lane) const { return lane.started ? queue_.IndexOf(*lane.started) : -1; }

bool PlanRunner::HasStartedPlan() const
{
    for (const auto& [key, lane] : lanes_)
        if (lane->started) return true;
    return false;
}

QSet<QString> PlanRunner::BusyOutputs() const
{
    QSet<QString> busy;
    for (int i = 0; i < queue_.Count(); ++i) busy.insert(queue_.At(i).plan.row.Output);
    return busy;
}

std::optional<QDateTime> PlanRunner::BeginSecond(const QueueEntry& entry) const
{
    // The second the entry was queued for, however long it waited.
    if (entry.firedFor.isValid()) return entry.firedFor;
    // An entry without it: a recurring plan's play date is its rule, not a
    // date, so the occurrence of its begin time nearest to now.
    const PlanRecord& plan = entry.plan;
    if (!plan.begin.isValid()) return std::nullopt;
    if (plan.date.isValid()) return QDateTime(plan.date, plan.begin);
    const QDateTime now = clock_.Now();
    QDateTime nearest(now.date(), plan.begin);
    for (int days : {-1, 1}) {
        const QDateTime other = QDateTime(now.date().addDays(days), plan.begin);
        if (std::llabs(other.msecsTo(now)) < std::llabs(nearest.msecsTo(now))) nearest = other;
    }
    return nearest;
}

std::optional<QDateTime> PlanRunner::EndSecond(const QueueEntry& entry) const
{
    // An end time before the begin time is on the next day. One equal to it
    // gives no window at all: the plan plays until its music ends, as one
    // without a readable end time does.
    const auto begin = BeginSecond(entry);
    if (!begin || !entry.plan.end.isValid() || entry.plan.end == begin->time()) return std::nullopt;
    QDateTime second(begin->date(), entry.plan.end);
    if (second < *begin) second = second.addDays(1);
    return second;
}

std::optional<QDateTime> PlanRunner::EarliestWaitingSecond() const
{
    // Waiting or playing: neither is in the log yet. (A broadcast or a
    // plan rung by hand is no bell of a plan's second.)
    std::optional<QDateTime> earliest;
    for (int index = 0; index < queue_.Count(); ++index) {
        const QueueEntry& entry = queue_.At(index);
        if (entry.emergency || entry.byHand) continue;
        if (entry.status != Status::Waiting && entry.status != Status::Playing) continue;
        const auto second = BeginSecond(queue_.At(index));
        if (second && (!earliest || *second < *earliest)) earliest = second;
    }
    return earliest;
}

void PlanRunner::CheckPlaying()
{
    if (broadcastOver_) MissHeldUp();
    // The first waiting entry of each output starts when that output plays
    // nothing; entries behind it wait their turn.
    QSet<QString> seen;
    for (int index = 0; index < queue_.Count();) {
        const QString key = LaneKeyOf(index);
        if (seen.contains(key)) {
            ++index;
            continue;
        }
        seen.insert(key);
        Lane& lane = LaneFor(key);
        if (StartedIndex(lane) >= 0 || queue_.At(index).status != Status::Waiting) {
            ++index;
            continue;
        }
        if (Start(lane, index)) {
            ++index;
            continue;
        }
        seen.remove(key);  // it failed and left the queue: the output's next entry may start
    }
}

bool PlanRunner::Start(Lane& lane, int index)
{
    const QueueEntry entry = queue_.At(index);
    // A plan whose end time passed while it waited (its output busy) is
    // missed: it would end the moment it started, as if it had played.
    if (const auto end = EndSecond(entry); end && clock_.Now() >= *end) {
        EndEntry(index, Status::Missed, QStringLiteral("结束时间 %1 已过，未播放").arg(DateTimeText::MomentText(*end)));
        return false;
    }
    PlaybackControl& playback = *lane.playback;
    PlanRow& plan = lane.plan;
    plan = entry.plan.row;
    queue_.SetStatus(index, Status::Playing);
    plan.Status = Status::Playing;
    lane.started = entry.Identity();
    lane.startDelayMs.reset();
    playback.MutableState().planEnd = entry.plan.end;
    playback.NotifyChanged();
    playback.ClosePlayer();
    // A folder's music: its next file now, the ones after it as each ends.
    lane.folder.clear();
    if (FolderPlaylist::IsFolder(plan.MusicUrl)) {
        lane.folder = plan.MusicUrl;
        QString file;
        if (lane.chosen && lane.chosen->first == entry.Identity() && QFileInfo(lane.chosen->second).isFile())
            file = lane.chosen->second;
        else if (folders_)
            file = folders_->Next(plan.ID, lane.folder);
        lane.chosen.emplace(entry.Identity(), file);
        if (file.isEmpty()) {
            EndEntry(queue_.IndexOf(entry.Identity()), Status::PlayFailed, FolderPlaylist::kEmptyFolder + lane.folder);
            playback.StopMusic();
            return false;
        }
        plan.MusicUrl = file;
    }
    const auto second = BeginSecond(entry);
    // Speech: the text rendered for its second, taken as it is ready. One
    // that still renders waits; the render's end checks again.
    lane.repeatsLeft = 0;
    if (entry.plan.spoken) {
        const QString text = SpeechText::Fill(entry.plan.speech, second.value_or(clock_.Now()));
        // A broadcast's text is rendered once and played again after each
        // pause, however many times it is to be said.
        const int rendered = entry.emergency ? 1 : entry.plan.repeat;
        if (entry.emergency) lane.repeatsLeft = std::max(0, entry.plan.repeat - 1);
        std::optional<SpeechPrep::Sound> sound =
            speech_ ? speech_->Take(text, rendered) : SpeechPrep::Sound{QString(), kNoSpeech};
        if (!sound) {
            WaitAgain(lane, queue_.IndexOf(entry.Identity()));
            return true;
        }
        if (sound->path.isEmpty()) {
            EndEntry(queue_.IndexOf(entry.Identity()), Status::PlayFailed, QStringLiteral("无法播报：") + sound->error);
            playback.StopMusic();
            return false;
        }
        plan.MusicUrl = sound->path;
    } else if (entry.emergency) {
        lane.repeatsLeft = std::max(0, entry.plan.repeat - 1);
    }

    // A plan queued ahead of its begin second is heard from that second: its
    // sound starts now, with silence until then, earlier by what its output
    // adds before the sound is heard.
    const qint64 outputDelay = outputDelay_ ? std::max<qint64>(0, outputDelay_(plan.Output)) : 0;
    const QDateTime now = clock_.Now();
    const qint64 leadMs = second ? std::max<qint64>(0, now.msecsTo(*second) - outputDelay) : 0;
    bool playing = false;
    QString why;
    try {
        playing = playback.PlayMusic(plan.MusicUrl, leadMs, PlayOutput{plan.Output, entry.plan.channels, plan.Chime});
        if (!playing) {
            // Missing ahead of its second: the file may still come; the plan
            // fails at its second, not at the pre-roll.
            if (leadMs > 0) {
                WaitAgain(lane, queue_.IndexOf(entry.Identity()));
                return true;
            }
            why = QStringLiteral("音乐文件不存在：") + plan.MusicUrl;
        }
    } catch (const PlayerError& error) {
        why = QString::fromStdString(error.what());  // told by the run log and the status line, never a box
        // Refused ahead of the begin second: tried again at the next playing
        // check, until the second comes; then once more without the lead.
        if (leadMs > 0) {
            WaitAgain(lane, queue_.IndexOf(entry.Identity()));
            return true;
        }
    }
    if (playing) {
        lane.sound = plan.MusicUrl;
        if (second) lane.startDelayMs = std::max<qint64>(0, second->msecsTo(now) + outputDelay);
        if (started_) started_(plan, lane.startDelayMs);
        FadeToEnd(playback, entry, outputDelay, leadMs);
        return true;
    }
    EndEntry(queue_.IndexOf(entry.Identity()), Status::PlayFailed, why);
    playback.StopMusic();
    return false;
}

void PlanRunner::FadeToEnd(PlaybackControl& playback, const QueueEntry& entry, qint64 outputDelay, qint64 leadMs) const
{
    // A fade that ends at the end time, where the sound is heard. A stored
    // length beyond the heard window fades the whole window and no more, so
    // the bell starts at full volume.
    const qint64 fadeSeconds = entry.plan.fadeSeconds;
    if (const auto end = EndSecond(entry); end && fadeSeconds > 0) {
        const qint64 endsInMs = clock_.Now().msecsTo(*end) - outputDelay;
        const qint64 heardMs = endsInMs - leadMs;
        if (heardMs > 0) playback.FadeOut(endsInMs, std::min(fadeSeconds * 1000, heardMs));
    }
}

bool PlanRunner::PlayNextOfFolder(Lane& lane, int index)
{
    const QueueEntry& entry = queue_.At(index);
    const QString file = folders_ ? folders_->Next(entry.plan.row.ID, lane.folder) : QString();
    if (file.isEmpty()) return false;
    PlanRow& plan = lane.plan;
    plan.MusicUrl = file;
    PlaybackControl& playback = *lane.playback;
    const qint64 outputDelay = outputDelay_ ? std::max<qint64>(0, outputDelay_(plan.Output)) : 0;
    try {
        if (!playback.PlayMusic(plan.MusicUrl, 0, PlayOutput{plan.Output, entry.plan.channels, QString()})) return false;
    } catch (const PlayerError&) {
        return false;  // the plan ends as done: what it could play, it played
    }
    FadeToEnd(playback, entry, outputDelay, 0);
    return true;
}

bool PlanRunner::PlayAgain(Lane& lane, int index)
{
    const QueueEntry& entry = queue_.At(index);
    --lane.repeatsLeft;
    // The file it played (the entry's music is a broadcast's text).
    PlanRow& plan = lane.plan;
    if (!lane.sound.isEmpty()) plan.MusicUrl = lane.sound;
    try {
        return lane.playback->PlayMusic(plan.MusicUrl, SpeechSynth::kRepeatPauseMs,
                                               PlayOutput{plan.Output, entry.plan.channels, QString()});
    } catch (const PlayerError&) {
        return false;  // it ends as done: it played at least once
    }
}

QString PlanRunner::LatestMusic() const { return queue_.Count() > 0 ? queue_.At(0).plan.row.MusicUrl : lastMusic_; }

bool PlanRunner::EndIfOver(Lane& lane, bool musicOver)
{
    const int index = StartedIndex(lane);
    if (index < 0 || queue_.At(index).status != Status::Playing) return false;
    const QDateTime now = clock_.Now();
    const auto end = EndSecond(queue_.At(index));
    if (musicOver && !lane.folder.isEmpty() && end && now < *end && PlayNextOfFolder(lane, index)) return false;
    if (musicOver && lane.repeatsLeft > 0 && (!end || now < *end) && PlayAgain(lane, index)) return false;
    if (!musicOver && !(end && now >= *end)) return false;
    EndEntry(index, Status::Done);
    lane.playback->StopMusic();
    return true;
}

void PlanRunner::LanePlayedOut(Lane& lane)
{
    // The stream drained: the output is free now, not at the next tick, so
    // the next plan on it starts on its own second.
    if (EndIfOver(lane, true)) CheckPlaying();
}

void PlanRunner::MusicTick()
{
    std::vector<Lane*> ended;
    for (auto& [key, lane] : lanes_) {
        // The tick runs just after each second begins; a plan that started
        // late in its second keeps playing until its music has played out.
        // The drain ends a plan as it happens; this is the end time's check,
        // and the end of music whose drain was not told.
        const bool musicOver = lane->playback->State().remainingMs < 1000 && lane->playback->MusicPlayedOut();
        if (EndIfOver(*lane, musicOver)) ended.push_back(lane.get());
    }
    if (!ended.empty()) CheckPlaying();
    for (auto& [key, lane] : lanes_) {
        if (std::find(ended.begin(), ended.end(), lane.get()) != ended.end()) continue;
        PlaybackState& state = lane->playback->MutableState();
        if (!state.musicTimerEnabled) continue;  // paused: the countdown waits
        // What is left of what is heard: a lead-in silence counts for nothing.
        const qint64 left = std::max<qint64>(0, lane->playback->LengthMs() / 1000 - lane->playback->HeardMs() / 1000);
        if (left * 1000 != state.remainingMs) {
            state.remainingMs = left * 1000;
            lane->playback->NotifyChanged();
        }
    }
}

bool PlanRunner::StopEntry(const QueueEntry::Key& key)
{
    int index = -1;
    for (int i = 0; i < queue_.Count() && index < 0; ++i)
        if (queue_.At(i).plan.row.ID == key.planId && (!key.firedFor.isValid() || queue_.At(i).firedFor == key.firedFor))
            index = i;
    if (index < 0) return false;
    StopAt(index);
    return true;
}

void PlanRunner::StopAt(int index)
{
    if (index < 0) return;
    const bool wasPlaying = queue_.At(index).status == Status::Playing;
    Lane& lane = LaneFor(LaneKeyOf(index));
    EndEntry(index, Status::UserStopped);
    if (wasPlaying) {
        lane.playback->StopMusic();
        CheckPlaying();
    }
}

void PlanRunner::PlayNow(const PlanRecord& plan)
{
    const QDateTime now = clock_.Now();
    const QDateTime second = DateTimeText::WholeSecond(now);
    QueueEntry entry;
    entry.plan = plan;
    // Its window moves to now and keeps its length; a plan without a
    // readable end time plays until its music is over.
    if (plan.begin.isValid() && plan.end.isValid() && plan.begin != plan.end) {
        qint64 windowSeconds = plan.begin.secsTo(plan.end);
        if (windowSeconds < 0) windowSeconds += 24 * 3600;
        entry.plan.end = second.addSecs(windowSeconds).time();
    } else {
        entry.plan.end = QTime();
    }
    entry.plan.begin = second.time();
    entry.plan.date = second.date();
    entry.firedFor = second;
    entry.byHand = true;
    queue_.Append(std::move(entry));
    CheckPlaying();
}

bool PlanRunner::StopPlaying()
{
    bool stopped = EndBroadcast();
    for (auto& [key, lane] : lanes_) {
        const int index = StartedIndex(*lane);
        if (index < 0 || queue_.At(index).status != Status::Playing) continue;
        EndEntry(index, Status::UserStopped);
        lane->playback->StopMusic();
        stopped = true;
    }
    if (stopped) CheckPlaying();
    return stopped;
}

void PlanRunner::StopButton()
{
    // A broadcast ends on every output at once.
    if (EndBroadcast()) {
        CheckPlaying();
        return;
    }
    Lane& lane = LaneFor(QString());
    const int index = StartedIndex(lane);
    if (index < 0 || queue_.At(index).status != Status::Playing) {
        playback_.StopMusic();
        return;
    }
    EndEntry(index, Status::UserStopped);
    playback_.StopMusic();
    CheckPlaying();
}

bool PlanRunner::PlaybackFailed(const QString& message) { return LaneFailed(LaneFor(QString()), message); }

bool PlanRunner::LaneFailed(Lane& lane, const QString& message)
{
    const int index = StartedIndex(lane);
    if (index < 0 || queue_.At(index).status != Status::Playing) return false;
    // Lost during its lead-in silence (a sound server restarting): it waits
    // again and the playing check tries anew, up to its begin second.
    if (const auto second = BeginSecond(queue_.At(index)); second && clock_.Now() < *second) {
        WaitAgain(lane, index);
        return true;
    }
    EndEntry(index, Status::PlayFailed, message);
    lane.playback->StopMusic();
    CheckPlaying();
    return true;
}

void PlanRunner::WaitAgain(Lane& lane, int index)
{
    lane.playback->StopMusic();
    lane.started.reset();
    lane.startDelayMs.reset();
    if (index >= 0) queue_.SetStatus(index, Status::Waiting);
}

void PlanRunner::EndEntry(int index, const QString& outcome, const QString& note)
{
    if (index < 0) return;
    const QueueEntry entry = queue_.At(index);
    RunOutcome run;
    run.plan = entry.plan.row;
    run.plan.Status = entry.status;
    if (const auto second = BeginSecond(entry)) run.second = *second;
    if (outcome == Status::PlayFailed && playFailed_)
        playFailed_(QStringLiteral("计划“%1”播放失败：%2").arg(run.plan.PlanName, note));
    run.outcome = outcome;
    run.endedAt = clock_.Now();
    run.note = note;
    if (entry.byHand) {
        run.keepPlanStatus = true;
        run.note = note.isEmpty() ? kRungNote : kRungNote + QStringLiteral("；") + note;
    }
    if (entry.emergency) run.keepPlanStatus = true;
    for (auto& [laneKey, lane] : lanes_) {
        if (lane->started != entry.Identity()) continue;
        lane->started.reset();
        run.startDelayMs = lane->startDelayMs;  // none when its sound never started
        lane->startDelayMs.reset();
    }
    lastMusic_ = run.plan.MusicUrl;
    queue_.Remove(index);
    if (entry.emergency && !BroadcastQueued()) broadcastOver_ = true;
    if (entry.logged) recorder_.Record(std::move(run));
}

bool PlanRunner::BroadcastQueued() const
{
    for (int index = 0; index < queue_.Count(); ++index)
        if (queue_.At(index).emergency) return true;
    return false;
}

bool PlanRunner::EndBroadcast(const QString& note)
{
    bool ended = false;
    for (int index = queue_.Count() - 1; index >= 0; --index) {
        if (!queue_.At(index).emergency) continue;
        const bool playing = queue_.At(index).status == Status::Playing;
        Lane& lane = LaneFor(LaneKeyOf(index));
        EndEntry(index, Status::UserStopped, note);
        if (playing) lane.playback->StopMusic();
        ended = true;
    }
    return ended;
}

void PlanRunner::StartBroadcast(const Broadcast& broadcast)
{
    // What plays ends now; an earlier broadcast gives way to this one.
    EndBroadcast(kEmergency);
    for (int index = queue_.Count() - 1; index >= 0; --index) {
        if (queue_.At(index).status != Status::Playing) continue;
        Lane& lane = LaneFor(LaneKeyOf(index));
        EndEntry(index, Status::UserStopped, kEmergency);
        lane.playback->StopMusic();
    }
    broadcastOver_ = false;

    const QDateTime now = clock_.Now();
    QueueEntry entry;
    entry.plan.kind = PlanKind::Once;
    entry.plan.enabled = true;
    entry.plan.date = now.date();
    entry.plan.begin = now.time();
    entry.plan.spoken = !broadcast.text.isEmpty();
    entry.plan.speech = broadcast.text;
    entry.plan.repeat = std::clamp(broadcast.times, 1, PlanRule::kMaxSpeechRepeat);
    PlanRow& row = entry.plan.row;
    row.PlanType = kEmergency;
    row.Status = Status::Waiting;
    row.PlanName = kEmergency;
    row.PlayDate = DateTimeText::DateText(now.date());
    row.BeginTime = DateTimeText::TimeText(now.time());
    row.MusicUrl = entry.plan.spoken ? broadcast.text : broadcast.file;
    row.LimitBeginDate = kNoLimit;
    row.LimitEndDate = kNoLimit;
    entry.firedFor = now;  // to the millisecond: its start delay is the broadcast's own
    entry.emergency = true;
    // Without players of their own the outputs take turns: it plays once, on the default output.
    QStringList outputs = makePlayer_ ? broadcast.outputs : QStringList();
    if (outputs.isEmpty()) outputs << QString();
    int position = 0;
    for (const QString& output : outputs) {
        QueueEntry one = entry;
        one.plan.row.ID = QStringLiteral("emergency-%1").arg(position);  // no plan's: each output's its own
        one.plan.row.Output = output;
        one.logged = position == 0;
        queue_.Insert(position++, std::move(one));
    }
    CheckPlaying();
}

void PlanRunner::MissHeldUp()
{
    broadcastOver_ = false;
    const QDateTime now = clock_.Now();
    for (int index = queue_.Count() - 1; index >= 0; --index) {
        const QueueEntry& entry = queue_.At(index);
        if (entry.status != Status::Waiting || entry.emergency) continue;
        const auto second = BeginSecond(entry);
        if (second && second->secsTo(now) > kLateAfterBroadcastSeconds) EndEntry(index, Status::Missed, kEmergency);
    }
    queue_.Renumber();
}
