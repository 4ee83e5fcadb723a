#pragma once

#include "PlayingQueue.h"

#include <QDateTime>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class Clock;
class FailureNotices;
class FolderPlaylist;
class MusicPlayer;
class PlaybackControl;
class RunRecorder;
class SpeechPrep;
class SqliteHelper;
struct PlanRow;

// Carries queued plans from waiting to playing to their end: starts the
// first waiting plan of each output, ends it when its music has run out or
// its end time came, lets the user stop any queued plan, and hands every
// ended run to the recorder. Plans on different outputs play at the same
// time, each output with a player of its own; plans on one output play one
// at a time, in queue order. Ending a plan never waits for the store: the
// row leaves the queue and the next plan starts first; the log is written
// afterwards.
class PlanRunner {
public:
    // Makes a player for another output than the default one; without it
    // every plan plays on the default player, one at a time.
    using PlayerFactory = std::function<std::unique_ptr<MusicPlayer>()>;
    // The delay (ms) an output adds before its sound is heard (a network
    // speaker's buffer): its plans start that much earlier.
    using OutputDelay = std::function<qint64(const QString& sink)>;

    PlanRunner(const Clock& clock, PlayingQueue& queue, PlaybackControl& playback,
               RunRecorder& recorder, SqliteHelper& store, PlayerFactory makePlayer = {}, OutputDelay outputDelay = {});
    ~PlanRunner();

    // Brings back once plans that an earlier run left queued, as waiting,
    // except those whose run is `settled` (by ID) and those whose end time
    // has passed (logged missed).
    void LoadPlayingQueue(const QSet<QString>& settled = {});
    // Starts the first waiting plan of every output that plays nothing. A
    // plan whose music cannot be played ends at once ("播放失败") and the
    // next one is tried.
    void CheckPlaying();
    // The one-second music tick: counts the music down while it plays, and
    // ends each started plan when its music has run out or its end time has
    // come (also while paused).
    void MusicTick();
    // 立即播放: queues the plan for now, for as long as its own window
    // (begin to end time), and starts it when its output is free. Its run is
    // logged as a run of that plan, noted kRungNote.
    void PlayNow(const PlanRecord& plan);
    static inline const QString kRungNote = QStringLiteral("立即播放");
    // Ends every started plan, on every output, as stopped by the user, and
    // the next plans run. False when none was playing.
    bool StopPlaying();
    // Ends that queued entry (any entry of the plan, without a second) as
    // stopped by the user. False when it is not queued.
    bool StopEntry(const QueueEntry::Key& key);
    // The stop button: the started plan of the default output ends as
    // stopped by the user and the next plan runs; otherwise the music just
    // stops.
    void StopButton();
    // The sound of the default output's started plan was lost: it ends as
    // failed at once. False when no started plan was playing there (a
    // test-listen lost its sound).
    bool PlaybackFailed(const QString& message);
    // The earliest begin second among the plans still waiting or playing
    // (not yet logged); none when there are none.
    std::optional<QDateTime> EarliestWaitingSecond() const;
    // Whether a plan that the playing check started is still in the queue.
    bool HasStartedPlan() const;
    // The outputs (sink names, "" the default one) of every queued entry,
    // waiting or playing.
    QSet<QString> BusyOutputs() const;
    // Told of every plan that could not play, with why, as it happens.
    void OnPlayFailed(std::function<void(const QString& message)> failed) { playFailed_ = std::move(failed); }
    // Told of every plan whose sound started, with the ms from its begin
    // second to its sound (none when it has no begin second).
    using StartedHandler = std::function<void(const PlanRow& plan, std::optional<qint64> delayMs)>;
    void OnStarted(StartedHandler started) { started_ = std::move(started); }
    // Where a plan whose music is a folder takes its files from; without
    // one, such a plan fails.
    void SetFolderPlaylist(FolderPlaylist* folders) { folders_ = folders; }
    // Where spoken plans take their rendered speech from; without it, such
    // a plan fails. A plan whose speech is still rendering waits for it: the
    // owner runs the playing check again when a render ends.
    void SetSpeech(SpeechPrep* speech) { speech_ = speech; }
    static inline const QString kNoSpeech = QStringLiteral("语音合成不可用");

    // 紧急广播: the text spoken or the file played, `times` times, on each
    // of `outputs` (the default one when none is given).
    struct Broadcast {
        QString text;  // empty: `file` plays
        QString file;
        int times = 1;
        QStringList outputs;
    };
    // Every plan that plays ends at once (logged stopped by the user, noted
    // kEmergency), as does an earlier broadcast; the broadcast goes before
    // every waiting plan and is logged as a run of its own. Once it is over,
    // the plans it held up play if their second is at most kLateAfterBroadcastSeconds
    // old; older ones are logged missed, noted kEmergency.
    void StartBroadcast(const Broadcast& broadcast);
    // Whether a broadcast waits or plays.
    bool BroadcastQueued() const;
    // What the play button plays when no music is open: the music of the
    // queue's head, else of the plan that ended last.
    QString LatestMusic() const;
    static inline const QString kEmergency = QStringLiteral("紧急广播");
    static constexpr qint64 kLateAfterBroadcastSeconds = 10;

private:
    struct Lane;
    QString LaneKeyOf(int index) const;
    Lane& LaneFor(const QString& key);
    // The index of the entry the lane started; -1 when none is queued.
    int StartedIndex(const Lane& lane) const;
    // Starts the entry on its lane; false when it failed and was ended.
    bool Start(Lane& lane, int index);
    bool LaneFailed(Lane& lane, const QString& message);
    // Ends the lane's started plan when its music is over (or its end time
    // came); a folder's next file or a broadcast's next time plays instead
    // when one is due. True when the plan ended.
    bool EndIfOver(Lane& lane, bool musicOver);
    // The lane's stream drained.
    void LanePlayedOut(Lane& lane);
    // The entry's sound could not be made ready ahead of its second: it waits
    // for the next playing check.
    void WaitAgain(Lane& lane, int index);
    // Ends the entry at `index` as stopped by the user; the next plan runs.
    void StopAt(int index);
    // Hands the entry's run to the recorder and removes it from the queue.
    void EndEntry(int index, const QString& outcome, const QString& note = QString());
    // The plan's begin second on the day it was queued.
    std::optional<QDateTime> BeginSecond(const QueueEntry& entry) const;
    // When the plan must end: its end time after its begin second.
    std::optional<QDateTime> EndSecond(const QueueEntry& entry) const;
    // A folder plan whose file has played out before its end time goes on
    // with the folder's next file; false when there is none to play.
    bool PlayNextOfFolder(Lane& lane, int index);
    // A broadcast's file has played out and is to play again: it does after
    // the pause; false when it cannot.
    bool PlayAgain(Lane& lane, int index);
    // Ends every entry of a broadcast, as stopped by the user; false when none was queued.
    bool EndBroadcast(const QString& note = QString());
    // After a broadcast: the plans it held up too long are missed.
    void MissHeldUp();
    // The fade of the entry's end time, for the sound that starts now.
    void FadeToEnd(PlaybackControl& playback, const QueueEntry& entry, qint64 outputDelay, qint64 leadMs) const;

    const Clock& clock_;
    PlayingQueue& queue_;
    QString lastMusic_;  // of the plan that ended last
    PlaybackControl& playback_;
    RunRecorder& recorder_;
    SqliteHelper& store_;
    PlayerFactory makePlayer_;
    OutputDelay outputDelay_;
    std::map<QString, std::unique_ptr<Lane>> lanes_;  // by sink name; "" the default output
    std::function<void(const QString&)> playFailed_;
    StartedHandler started_;
    FolderPlaylist* folders_ = nullptr;
    SpeechPrep* speech_ = nullptr;
    bool broadcastOver_ = false;
    QMetaObject::Connection defaultPlayedOut_;  // the last broadcast entry left; MissHeldUp is due
};
