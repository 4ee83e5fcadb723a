#pragma once

#include "ChangeRecorder.h"
#include "PlanRow.h"
#include "SchemeEdit.h"
#include "Services.h"
#include "TodaysRuns.h"
#include "WeekSchedule.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;
class QTimer;
class CalendarRules;
class ClockWatch;
class AlertCenter;
class PcWakeFile;
class AmplifierSwitch;
class ClassroomWake;
class FailureNotices;
class FolderPlaylist;
class Following;
class Heartbeat;
class NextBellFinder;
class PlanBook;
class PlanLists;
class PlanRunner;
class PlanTrigger;
class PlaybackControl;
class PlayingQueue;
class PowerCheck;
class ReadinessCheck;
class ListCommands;
class RunLog;
class RunRecorder;
class SecondPhasedTimer;
class SleepGuard;
class SpeechAhead;
class SpeechPrep;
class TodayMute;
class RowTableModel;
class VolumeSliders;
struct RunOutcome;

// The bells, for the whole run of the program: the plan, holiday and
// make-up-day tables, the playing queue and the run log, the clock-driven
// timers and the subsystems that fire, play, record and check. It runs the
// same with a window on top of it or with none; failures reach the user
// through the notices (a status text and the message-box edge), never a box
// opened here.
class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(Services services, QObject* parent = nullptr);
    ~Engine() override;

    // The program's name, as window caption and notification title.
    static QString Title();

    // The start-up loads: settings, schema step, lists, the queue an earlier
    // run left, today's log; then the first plan check resumes where the last
    // run left off. Each load stands alone. Once per run.
    void Start();
    bool Started() const { return started_; }
    // The lists and today's log alone, for a window that shows another
    // engine's bells: no timer runs, nothing rings, nothing is written.
    // Start may follow (the window takes the bells over).
    void LoadForView();
    // Waits for the work Start left running beside the bells (the run log's
    // index) and tells its outcome.
    void WaitForStartWork();
    // The end of the program (a quit, SIGTERM): the heartbeat and the runs
    // still pending are written, waiting up to kFinishWaitMs for a busy or
    // slow store; what is not written by then is kept for the next start,
    // in time for a supervisor that kills 5 s after SIGTERM. True when every
    // run landed.
    bool Finish();
    static constexpr qint64 kFinishWaitMs = 3000;
    // Reads the shutdown and restart slots, the pre-roll and the output
    // delays from the settings file.
    void LoadPowerSettings();
    // The settings file changed: those read again, and SettingsReloaded
    // told (the web page follows its settings).
    void ReloadSettings();
    // The settings dialog of a client saved the file: `change` (when it
    // says what) recorded as made by `by`, then the settings read again.
    void SettingsSaved(const Change& change, const ChangeActor& by);

    // How long before a bell's second its sound starts (the pre-roll and the
    // slowest output's delay).
    qint64 LeadMs() const { return leadMs_; }
    // The phases (ms into each second) of the plan check for a lead of `leadMs`.
    static std::vector<int> PlanCheckPhases(qint64 leadMs);

    // "下一个计划：…".
    QString NextBellLine() const;

    // The row tables the views show.
    RowTableModel& OnceTable() { return *onceTable_; }
    RowTableModel& DayTable() { return *dayTable_; }
    RowTableModel& WeekTable() { return *weekTable_; }
    RowTableModel& MonthTable() { return *monthTable_; }
    RowTableModel& HolidayTable() { return *holidayTable_; }
    RowTableModel& WorkdayTable() { return *workdayTable_; }
    // The list of the playing queue; the queue itself is Queue().
    RowTableModel& PlayingQueue() { return *playingQueue_; }
    RowTableModel& LogTable() { return *logTable_; }
    // The plan table of a kind ("一次", "每天", "每周", "每月"); null for another word.
    RowTableModel* PlanTable(const QString& kind);

    const CalendarRules& Rules() const { return *rules_; }
    // The plans as the bells use them, read from the plan tables.
    PlanBook& Plans() { return *plans_; }
    ::PlayingQueue& Queue() { return *queue_; }
    NextBellFinder& NextBell() { return *nextBell_; }
    PlanLists& Lists() { return *lists_; }
    // The record of changes: who changed what, when, from where.
    ChangeRecorder& Changes() { return *changes_; }
    RunLog& Log() { return *runLog_; }
    // Every change of the lists, checked, written with its record and read
    // again here (and so in every view).
    ListCommands& Edits() { return *edits_; }
    PlaybackControl& Playback() { return *playback_; }
    VolumeSliders& Volume() { return *volume_; }
    PlanTrigger& Trigger() { return *trigger_; }
    PlanRunner& Runner() { return *runner_; }
    RunRecorder& Recorder() { return *recorder_; }
    ::Heartbeat& Beats() { return *heartbeat_; }
    FailureNotices& Notices() { return *notices_; }
    PowerCheck& Power() { return *power_; }
    AmplifierSwitch& Amplifiers() { return *amplifiers_; }
    // Who is told, by mail and webhook, when the bells fail.
    AlertCenter& Alerts() { return *alerts_; }
    // This computer as a follower of a central timetable (idle when it follows none).
    ::Following& Follow() { return *following_; }
    // When this computer is to be woken before the coming days' first bells.
    PcWakeFile& PcWake() { return *pcWake_; }
    // 发送测试消息: recorded as `by`'s; `done` gets the outcome (empty: sent).
    void SendTestAlert(const ChangeActor& by, std::function<void(const QString& error)> done = {});
    // The mail server's password, kept in the database, never in the
    // settings file nor the record. `done` gets why it was not kept (empty:
    // kept), once it was written off the bells' thread.
    void SetAlertPassword(const QString& password, const ChangeActor& by, std::function<void(const QString& failure)> done);
    static inline const QString kSmtpPasswordSecret = QStringLiteral("SmtpPassword");
    // The clock's trustworthiness; null without the time-state edge.
    ClockWatch* ClockState() { return clockWatch_.get(); }
    const Services& Edges() const { return services_; }

    // Commands. Each throws what the subsystem throws; the caller tells the user.
    void ReloadKind(const QString& kind);
    void PlayButton();
    void PauseMusic();
    void StopButton();
    // 立即播放: the plan of that ID plays now through the queue, logged as a
    // run of it. False when no plan has that ID.
    // `by`: who asked, for the record of changes (so for the commands below).
    bool RingPlan(const QString& id, const ChangeActor& by = ChangeActor::Window());
    // Ends every plan that plays, on every output, as stopped by the user.
    // False when none played (the music, if any, just stops).
    bool StopPlaying(const ChangeActor& by = ChangeActor::Window());
    // Ends that queued entry as stopped by the user; false when not queued.
    bool StopEntry(const QString& planId, const QDateTime& firedFor, const ChangeActor& by = ChangeActor::Window());
    // 今日静音: the rest of today's daily, weekly and monthly bells are not
    // played; each is logged "已静音" at its second. Kept in the settings
    // file ([Main] MutedDate), so a restart today keeps the silence. False
    // when the file could not be written (the silence holds in this run).
    bool MuteToday(const ChangeActor& by = ChangeActor::Window());
    // 恢复: the bells of today still to come ring again.
    bool UnmuteToday(const ChangeActor& by = ChangeActor::Window());
    bool MutedToday() const;
    // For a view of another engine: its 今日静音 shown here (next bell, week),
    // nothing written.
    void MirrorMute(bool muted);
    // For a view of another engine: its clock caption shown here.
    void MirrorClockCaption(const QString& caption);
    // Now while today is silenced; invalid otherwise (for the week's list).
    QDateTime MutedFrom() const;
    // Plays the music of the plan of that ID, as 试听 does (a spoken plan's
    // text as it is said now, once rendered). False when none has it.
    bool TestListenPlan(const QString& id);
    // 试听 of a music file (the web page's music list), recorded as `by`'s.
    void TestListenFile(const QString& path, const ChangeActor& by);
    // 紧急广播: `text` spoken, or the sound `file` played, `times` times, on
    // every output any plan uses (the default one when none has its own).
    // Whatever plays ends at once; see PlanRunner::StartBroadcast. Gives why
    // it cannot start (empty when it started). 停止 ends it.
    QString Emergency(const QString& text, const QString& file, int times, const ChangeActor& by = ChangeActor::Window());
    // Whether a broadcast waits or plays.
    bool EmergencyQueued() const;
    // Reads the four plan lists, the holidays and the make-up days again
    // (after an edit made elsewhere).
    void ReloadAll();
    // The words that name the calendar lists beside the plan kinds.
    static inline const QString kHolidayList = QStringLiteral("节假日");
    static inline const QString kWorkdayList = QStringLiteral("调休上班日");
    void ReloadHolidays();
    // A list read again by its word: a plan kind (also by its short word,
    // "一次", "每天", "每周", "每月"), "节假日", "调休上班日", or every list
    // for an empty word. False for another word.
    bool ReloadList(const QString& list);
    // Today's run log (or all of it, as it is shown) read again.
    void ReloadLog();
    void ReloadWorkdays();
    // The timetables and their calendar, into the rules.
    void ReloadSchemes();
    // A day's switch (or its end) that names no date is for the engine's today.
    SchemeEdit Dated(SchemeEdit edit) const;

    // A run of today seen by this engine or found in today's log at start:
    // the plan's kind, name and begin time, its outcome and when it ended.
    using SeenRun = TodaysRuns::SeenRun;
    const std::vector<SeenRun>& RunsSeen() const { return today_.Seen(); }
    // Today's bells as the week view gives them, kept until a list changes
    // or the date turns: clients ask for them often, the bells come first.
    const std::vector<ScheduleEntry>& TodaySchedule();
    // When the process started (the first plan check covers every second since).
    QDateTime StartedAt() const { return services_.startedAt; }

    // Runs a timer's or the scheduler's work: a failure goes to the notices
    // (status text, a box queued for later), never out of the handler.
    void Quietly(const std::function<void()>& work);

public slots:
    void CheckPlans();
    void CheckPlaying();
    void MusicTick();
    void CheckPower();
    // Once a second, after the power check: the readiness check and the sleep lock.
    void EverySecond();

signals:
    // A plan's sound started (or its pre-roll did): `delayMs` from its begin
    // second to its sound, none when it has no begin second.
    void BellStarted(const PlanRow& plan, std::optional<qint64> delayMs);
    // A run is in the run log (or, for a status-only entry, in the plan table).
    void RunLogged(const RunOutcome& run, qint64 logId);
    // The volume was changed elsewhere.
    void VolumeChanged();
    // The playing queue changed: an entry came, left or changed its status.
    void QueueChanged();
    // A one-off plan's status changed after a run of it.
    void PlanStatusChanged(const QString& planId, const QString& status);
    // The plans or the calendar changed: the next bell may be another one.
    void NextBellChanged();
    // The problems line changed; empty when no problem is left.
    void ProblemsChanged(const QString& text);
    // The play controls' state changed (time displays, buttons).
    void PlaybackStateChanged();
    // A list was read again: a plan kind's word, "节假日" or "调休上班日".
    void ListReloaded(const QString& list);
    // Today was silenced or its bells restored.
    void MuteChanged(bool muted);
    // The settings were read again.
    void SettingsReloaded();
    // The clock panel's caption: "北京时间", or the zone the clock shows.
    void ClockCaptionChanged(const QString& caption);

private:
    void Build();
    void Wire();
    void WireSleepGuard();
    // Runs the music tick while any output's plan has started.
    void FollowMusicTick();
    // Runs the playing check while the queue has rows.
    void FollowQueue();
    void PlaybackChanged();
    void Notify(const QString& text);
    // The names of what is queued, for the record of a stop.
    QString PlayingNames() const;
    // Rows of tb_Plan no list shows, told in the problems line.
    void TellUnlistedPlans();
    void RunRecorded(const RunOutcome& run, qint64 logId, bool landed);
    void KeepHeartbeat();
    // By 1 December, next year's holidays should be in the list.
    void CheckNextYearsHolidays();
    // The day so far, for the daily summary.
    QString DaySummary() const;
    // The spoken bells ahead are rendered now (see SpeechAhead).
    void PrepareSpeech();
    // A render ended: what waited for it plays.
    void SpeechRendered();
    // The once list's row of that plan shows the status.
    void ShowOnceStatus(const QString& id, const QString& status);
    SecondPhasedTimer* MakePhasedTimer(const char* name, std::vector<int> offsetsMs, bool active,
                                       void (Engine::*handler)());

    Services services_;
    bool started_ = false;

    std::unique_ptr<RowTableModel> onceTable_, dayTable_, weekTable_, monthTable_, holidayTable_, workdayTable_,
        playingQueue_, logTable_;
    std::unique_ptr<ClockWatch> clockWatch_;
    std::unique_ptr<ClassroomWake> wake_;
    std::unique_ptr<AmplifierSwitch> amplifiers_;
    std::unique_ptr<AlertCenter> alerts_;
    std::unique_ptr<PcWakeFile> pcWake_;
    std::unique_ptr<::Following> following_;
    QDate holidaysChecked_;
    QString clockCaption_;
    std::unique_ptr<CalendarRules> rules_;
    std::unique_ptr<PlanBook> plans_;
    std::unique_ptr<ChangeRecorder> changes_;
    std::unique_ptr<::PlayingQueue> queue_;
    std::unique_ptr<NextBellFinder> nextBell_;
    std::unique_ptr<PlanLists> lists_;
    std::unique_ptr<RunLog> runLog_;
    std::unique_ptr<ListCommands> edits_;
    std::unique_ptr<PlaybackControl> playback_;
    std::unique_ptr<VolumeSliders> volume_;
    std::unique_ptr<PlanTrigger> trigger_;
    std::unique_ptr<FailureNotices> notices_;
    std::unique_ptr<RunRecorder> recorder_;
    std::unique_ptr<Heartbeat> heartbeat_;
    std::unique_ptr<FolderPlaylist> folders_;
    std::unique_ptr<SpeechPrep> speech_;
    std::unique_ptr<SpeechAhead> speechAhead_;
    std::unique_ptr<TodayMute> mute_;
    std::unique_ptr<PlanRunner> runner_;
    std::unique_ptr<PowerCheck> power_;
    std::unique_ptr<ReadinessCheck> readiness_;
    std::unique_ptr<SleepGuard> sleepGuard_;
    QHash<QString, qint64> outputDelays_;  // by sink name
    qint64 leadMs_ = 0;
    SecondPhasedTimer* tmrCheckPlan_ = nullptr;
    SecondPhasedTimer* tmrMusicPlayTime_ = nullptr;
    SecondPhasedTimer* tmrShutdown_ = nullptr;
    QTimer* tmrCheckPlaying_ = nullptr;
    void LogIndexBuilt();
    std::unique_ptr<QThread> logIndex_;  // builds the run log's index at start
    // Written by that thread, read once it has finished.
    QString logIndexFailure_;
    bool logIndexTransient_ = false;
    bool logIndexTold_ = false;
    TodaysRuns today_;
};
