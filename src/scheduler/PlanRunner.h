#pragma once

#include <QString>

class Clock;
class PlanLists;
class PlaybackControl;
class RunLog;
class SqliteHelper;
class TVirtualTreeAdapter;
struct PlanRow;

// Carries queued plans from waiting to playing to their end: starts the head
// of the queue, ends it when its music has run out or its end time came,
// lets the user stop any queued plan, logs every run and stores the final
// status of once plans.
class PlanRunner {
public:
    PlanRunner(const Clock& clock, TVirtualTreeAdapter& queue, TVirtualTreeAdapter& onceTable, PlanRow& currentPlan,
               PlaybackControl& playback, RunLog& log, PlanLists& lists, SqliteHelper& store);

    // Brings back once plans that an earlier run left queued, as waiting.
    void LoadPlayingQueue();
    // Starts the head of the queue when it waits. A head whose music cannot
    // be played ends at once ("播放失败") and the next one is tried.
    void CheckPlaying();
    // The one-second music tick: counts down, and ends the started plan when
    // its music has run out or its end time has come.
    void MusicTick();
    // Ends the queue's focused row as stopped by the user.
    void StopFocusedPlan();

private:
    QString RowKey(int row) const;
    // Logs the row with the outcome, stores it for a once plan, removes it.
    void EndRow(int row, const QString& outcome);

    const Clock& clock_;
    TVirtualTreeAdapter& queue_;
    TVirtualTreeAdapter& onceTable_;
    PlanRow& currentPlan_;
    PlaybackControl& playback_;
    RunLog& log_;
    PlanLists& lists_;
    SqliteHelper& store_;
    // The plan that the playing check started and that has not ended.
    QString startedKey_;
};
