#pragma once

#include "PlanRow.h"
#include "Services.h"

#include <QHash>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class TVirtualStringTree;
class TVirtualTreeAdapter;
class CalendarRules;
class FailureNotices;
class PlanLists;
class PlanRunner;
class RunRecorder;
class Heartbeat;
class PowerCheck;
class ReadinessCheck;
class SleepGuard;
class TfrmEditHoliday;
class TfrmEditWorkday;
class TfrmWeekSchedule;
class NextBellFinder;
class TfrmEditMaster;
class PlanTrigger;
class PlaybackControl;
class RunLog;
class SecondPhasedTimer;
class VolumeSliders;

// The main window: owns the seven row tables, CurrentPlan, the timers and the
// subsystem objects, and wires them. Its handlers call into subsystem code.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(Services services, QWidget* parent = nullptr);
    ~TfrmMain() override;

    static QString Caption();
    // "下一个计划：…", as the line above the week view shows it.
    QString NextBellLine() const;
    static QString QuitQuestion();

    TVirtualTreeAdapter& OnceTable() { return *onceTable_; }
    TVirtualTreeAdapter& DayTable() { return *dayTable_; }
    TVirtualTreeAdapter& WeekTable() { return *weekTable_; }
    TVirtualTreeAdapter& MonthTable() { return *monthTable_; }
    TVirtualTreeAdapter& HolidayTable() { return *holidayTable_; }
    TVirtualTreeAdapter& WorkdayTable() { return *workdayTable_; }
    const CalendarRules& Rules() const { return *rules_; }
    TVirtualTreeAdapter& PlayingQueue() { return *playingQueue_; }
    TVirtualTreeAdapter& LogTable() { return *logTable_; }
    PlanRow& CurrentPlan() { return currentPlan_; }
    PlanLists& Lists() { return *lists_; }
    RunLog& Log() { return *runLog_; }
    PlaybackControl& Playback() { return *playback_; }
    PlanTrigger& Trigger() { return *trigger_; }
    PlanRunner& Runner() { return *runner_; }
    RunRecorder& Recorder() { return *recorder_; }
    // The end of the program (a quit, SIGTERM): the heartbeat and the runs
    // still pending are written, waiting up to kFinishWaitMs for a busy
    // store; what cannot be written is kept for the next start. True when
    // every run landed.
    bool Finish();
    static constexpr qint64 kFinishWaitMs = 5000;
    ::Heartbeat& Beats() { return *heartbeat_; }
    FailureNotices& Notices() { return *notices_; }

    // The show step: loads the lists; a failing load ends it there.
    void FormShow();
    // Reads the shutdown and restart slots and the pre-roll from the settings file.
    void LoadPowerSettings();
    PowerCheck& Power() { return *power_; }
    // The settings dialog that "系统设置" shows.
    void SetSettingsDialog(QWidget* dialog) { settingsDialog_ = dialog; }
    // The editors that "添加", "修改" and a double click open.
    struct Editors {
        TfrmEditMaster* once = nullptr;
        TfrmEditMaster* day = nullptr;
        TfrmEditMaster* week = nullptr;
        TfrmEditMaster* month = nullptr;
        TfrmEditHoliday* holiday = nullptr;
        TfrmEditWorkday* workday = nullptr;
    };
    void SetEditors(const Editors& editors) { editors_ = editors; }

public slots:
    void tmrDateTimeTimer();
    void tmrCheckPlanTimer();
    void tmrCheckPlayingTimer();
    void tmrMusicPlayTimeTimer();
    void tmrShutdownTimer();

signals:
    // The user answered "是" to the quit question: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void BuildLayout();
    void BuildMenus();
    void WirePlayback();
    // The sleep lock while bells are due, when the program has an inhibitor.
    void WireSleepGuard();
    void ShowPlaybackState();
    // Runs the music tick while any output's plan has started.
    void FollowMusicTick();
    void FollowVolume();
    // Runs a user command, showing a failure's message instead of passing it on.
    void Guarded(const std::function<void()>& command);
    // Runs a timer's or the scheduler's work: a failure goes to the status
    // line and a box queued for later, never a box inside the handler.
    void Quietly(const std::function<void()>& work);
    // A desktop notification, when the program has a notifier.
    void Notify(const QString& text);
    void RunRecorded(const struct RunOutcome& run, qint64 logId);
public:
    // "从日历文件导入…": Qt's own file dialog, the preview, then one write.
    void ImportCalendar();
    // "导出运行日志…": the rows of the log as it is shown (today or all) to CSV.
    void ExportRunLog();
    TfrmWeekSchedule* WeekScheduleWindow();

private:
    QWidget* BuildPlanPanel();
    QWidget* BuildRightColumn();
    QTimer* MakeTimer(const char* name, int interval, bool active, void (TfrmMain::*handler)());
    SecondPhasedTimer* MakePhasedTimer(const char* name, std::vector<int> offsetsMs, bool active,
                                       void (TfrmMain::*handler)());
    TVirtualStringTree* MakeList(TVirtualTreeAdapter& table, const char* name, const QString& accessibleName);

    Services services_;
    PlanRow currentPlan_;
    bool shown_ = false;
    void KeepHeartbeat();
    bool resumed_ = false;  // the first check starts where the last run left off

    std::unique_ptr<TVirtualTreeAdapter> onceTable_, dayTable_, weekTable_, monthTable_, holidayTable_, workdayTable_,
        playingQueue_, logTable_;
    std::unique_ptr<CalendarRules> rules_;
    std::unique_ptr<NextBellFinder> nextBell_;
    TfrmWeekSchedule* weekSchedule_ = nullptr;
    std::unique_ptr<PlanLists> lists_;
    std::unique_ptr<RunLog> runLog_;
    std::unique_ptr<PlaybackControl> playback_;
    std::unique_ptr<VolumeSliders> volumeSliders_;
    std::unique_ptr<PlanTrigger> trigger_;
    std::unique_ptr<FailureNotices> notices_;
    std::unique_ptr<RunRecorder> recorder_;
    std::unique_ptr<Heartbeat> heartbeat_;
    std::unique_ptr<PlanRunner> runner_;
    std::unique_ptr<PowerCheck> power_;
    std::unique_ptr<ReadinessCheck> readiness_;
    std::unique_ptr<SleepGuard> sleepGuard_;
    QHash<QString, qint64> outputDelays_;  // by sink name
    QWidget* settingsDialog_ = nullptr;
    Editors editors_;
    SecondPhasedTimer* tmrCheckPlan_ = nullptr;
    SecondPhasedTimer* tmrMusicPlayTime_ = nullptr;

    QTabWidget* pgcPlan_ = nullptr;
    TVirtualStringTree* vstOnce_ = nullptr;
    TVirtualStringTree* vstDay_ = nullptr;
    TVirtualStringTree* vstWeek_ = nullptr;
    TVirtualStringTree* vstMonth_ = nullptr;
    TVirtualStringTree* vstHoliday_ = nullptr;
    TVirtualStringTree* vstWorkday_ = nullptr;
    TVirtualStringTree* vstPlaying_ = nullptr;
    TVirtualStringTree* vstLog_ = nullptr;
    QLabel* lblLogTip_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QLabel* pnlTime_ = nullptr;
    QPushButton* btnPlay_ = nullptr;
    QPushButton* btnPause_ = nullptr;
    QPushButton* btnStop_ = nullptr;
    QSlider* trckbrLeft_ = nullptr;
    QSlider* trckbrRight_ = nullptr;
    QLabel* lblRemainingPlan_ = nullptr;
    QLabel* lblAllTime_ = nullptr;
    QLabel* lblRemainingTime_ = nullptr;
    QPushButton* btnSetting_ = nullptr;
    QPushButton* btnWeekSchedule_ = nullptr;
    QLabel* lblNextPlan_ = nullptr;
};
