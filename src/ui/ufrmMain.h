#pragma once

#include "BellControl.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class BellControl;
class Engine;
class EngineControl;
class RowListView;
class RowTableModel;
class TfrmEditHoliday;
class TfrmEmergency;
class TfrmBatchAdd;
class TfrmEditWorkday;
class TfrmWeekSchedule;
class TfrmChanges;
class TfrmSchemes;
class TfrmEditMaster;

// The main window: a view of the engine. It shows the engine's tables,
// queue, log, time displays and status text, and its handlers call the
// engine; no scheduling decision is made here.
class SinkList;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(Engine& engine, QWidget* parent = nullptr);
    ~TfrmMain() override;

    static QString Caption();
    // "下一个计划：…", as the line above the week view shows it.
    QString NextBellLine() const;
    static QString QuitQuestion();

    // The show step: starts the engine (once) and shows the first tab.
    void FormShow();
    // Where the window's commands go: the engine that rings (the service,
    // through its link), or null for the window's own engine, which then
    // rings the bells itself.
    void SetControl(BellControl* control);
    BellControl& Control() const { return *control_; }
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
    // The plan editors also get the timetables' names.
    void SetEditors(const Editors& editors);
    // 批量添加, offered in the daily and weekly lists' menus.
    void SetBatchAdd(TfrmBatchAdd* batch);
    // The plan lists and the queue show each output by the sound server's
    // description of it ("教学楼"), not its name; a name the server does
    // not have is shown as it is stored.
    void SetOutputs(SinkList& sinks);

    // "从日历文件导入…": Qt's own file dialog, the preview, then one write.
    void ImportCalendar();
    // "导出运行日志…": the rows of the log as it is shown (today or all) to CSV.
    void ExportRunLog();
    TfrmWeekSchedule* WeekScheduleWindow();
    // 作息方案, made when first opened.
    TfrmSchemes* SchemesWindow();
    QStringList SchemeNames() const;
    // "变更记录…" in the run log's menu: the record of changes, by day.
    TfrmChanges* ChangesWindow();
    // 紧急广播: its dialog, which asks before it starts.
    void OpenEmergency();
    // 今日静音 (asking first) or 恢复, on the engine that rings.
    void MuteTodayClicked();
    static QString MuteQuestion();
    // 导出计划 / 导入计划: all four lists' plans as CSV.
    void ExportPlans();
    void ImportPlans();

public slots:
    // The mute button's caption, the next-bell line and an open week view
    // follow 今日静音 wherever it was set.
    void ShowMute(bool muted);
    // Once a second: the clock display and the next-bell line.
    void ShowClock();

signals:
    // The user answered "是" to the quit question: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    void BuildMenus();
    void WirePlayback();
    void ShowPlaybackState();
    void FollowVolume();
    // Runs a user command, showing a failure's message instead of passing it on.
    void Guarded(const std::function<void()>& command);
    // The outcome of a change from a menu: a refusal in a plain box.
    BellControl::Done Told();
    QWidget* BuildPlanPanel();
    QWidget* BuildRightColumn();
    RowListView* MakeList(RowTableModel& table, const char* name, const QString& accessibleName);

    Engine& engine_;
    std::unique_ptr<EngineControl> ownControl_;
    BellControl* control_ = nullptr;
    bool shown_ = false;
    TfrmWeekSchedule* weekSchedule_ = nullptr;
    TfrmChanges* changes_ = nullptr;
    TfrmSchemes* schemes_ = nullptr;
    TfrmEmergency* emergency_ = nullptr;
    TfrmBatchAdd* batchAdd_ = nullptr;
    QWidget* settingsDialog_ = nullptr;
    Editors editors_;

    QTabWidget* pgcPlan_ = nullptr;
    RowListView* vstOnce_ = nullptr;
    RowListView* vstDay_ = nullptr;
    RowListView* vstWeek_ = nullptr;
    RowListView* vstMonth_ = nullptr;
    RowListView* vstHoliday_ = nullptr;
    RowListView* vstWorkday_ = nullptr;
    RowListView* vstPlaying_ = nullptr;
    RowListView* vstLog_ = nullptr;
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
    QPushButton* btnSchemes_ = nullptr;
    QPushButton* btnEmergency_ = nullptr;
    QPushButton* btnMuteToday_ = nullptr;
    QLabel* lblNextPlan_ = nullptr;
};
