#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class Clock;
class FailureNotices;
class PlaybackControl;
class RunRecorder;
class SqliteHelper;
class TVirtualTreeAdapter;
struct PlanRow;

// Carries queued plans from waiting to playing to their end: starts the head
// of the queue, ends it when its music has run out or its end time came,
// lets the user stop any queued plan, and hands every ended run to the
// recorder. Ending a plan never waits for the store: the row leaves the queue
// and the next plan starts first; the log is written afterwards.
class PlanRunner {
public:
    PlanRunner(const Clock& clock, TVirtualTreeAdapter& queue, PlanRow& currentPlan, PlaybackControl& playback,
               RunRecorder& recorder, SqliteHelper& store);

    // Brings back once plans that an earlier run left queued, as waiting.
    void LoadPlayingQueue();
    // Starts the head of the queue when it waits. A head whose music cannot
    // be played ends at once ("播放失败") and the next one is tried.
    void CheckPlaying();
    // The one-second music tick: counts the music down while it plays, and
    // ends the started plan when its music has run out or its end time has
    // come (also while paused).
    void MusicTick();
    // Ends the queue's focused row as stopped by the user.
    void StopFocusedPlan();
    // The stop button: a started plan ends as stopped by the user and the
    // next plan runs; otherwise the music just stops.
    void StopButton();
    // The sound of the started plan was lost: it ends as failed at once.
    // False when no started plan was playing (a test-listen lost its sound).
    bool PlaybackFailed(const QString& message);
    // Whether a plan that the playing check started is still in the queue.
    bool HasStartedPlan() const;
    // Told of every plan that could not play, with why, as it happens.
    void OnPlayFailed(std::function<void(const QString& message)> failed) { playFailed_ = std::move(failed); }

private:
    QString RowKey(int row) const;
    bool HeadIsStarted() const;
    // Hands the row's run to the recorder and removes it from the queue.
    void EndRow(int row, const QString& outcome, const QString& note = QString());
    // The plan's begin second on the day it was queued.
    std::optional<QDateTime> BeginSecond(int row) const;
    // When the plan must end: its end time after its begin second.
    std::optional<QDateTime> EndSecond(int row) const;

    const Clock& clock_;
    TVirtualTreeAdapter& queue_;
    PlanRow& currentPlan_;
    PlaybackControl& playback_;
    RunRecorder& recorder_;
    SqliteHelper& store_;
    // The plan that the playing check started and that has not ended, and
    // how many ms after its begin second its sound started.
    QString startedKey_;
    std::optional<qint64> startDelayMs_;
    std::function<void(const QString&)> playFailed_;
};
