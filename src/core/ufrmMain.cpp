/*
 * Builds the main window: six list tabs, the playing queue and the run log in a vertical splitter,
 * and a fixed right-hand column with the clock, playback buttons, channel sliders and countdowns.
 * The constructor makes the timers, then FormCreate builds the tables and scheduling objects,
 * BuildLayout the widgets, and BuildMenus and WirePlayback connect them; the lists load at the
 * first show. The plan check queues due plans through the trigger and starts them through the
 * runner, while the music, playing and shutdown checks follow it. Timer work reports through
 * Quietly to the status line, user commands through Guarded.
 */
#include "ufrmMain.h"

#include "Clock.h"
#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "MessageBoxes.h"
#include "Failure.h"
#include "FailureNotices.h"
#include "Heartbeat.h"
#include "RunRecorder.h"
#include "SchemaUpgrade.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "ListMenus.h"
#include "CalendarRules.h"
#include "ufrmEditHoliday.h"
#include "ufrmEditWorkday.h"
#include "ufrmEditMaster.h"
#include "PlanLists.h"
#include "PlanRunner.h"
#include "PlanTrigger.h"
#include "PreRoll.h"
#include "ReadinessCheck.h"
#include "SleepGuard.h"
#include "Notifier.h"
#include "PowerCheck.h"
#include "PlaybackControl.h"
#include "RunLog.h"
#include "SecondPhasedTimer.h"
#include "VolumeControl.h"
#include "VolumeSliders.h"
#include "Words.h"
#include "TVirtualStringTree.h"
#include "uVirtualTreeHelper.h"
#include "ListDialogs.h"
#include "ufrmWeekSchedule.h"
#include "WeekSchedule.h"

#include <QIcon>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The right-hand column never grows or shrinks with the window.
constexpr int kRightColumnWidth = 185;
// Starting height of the playing queue and the run log panes in the splitter.
constexpr int kPanelHeight = 150;
constexpr int kSplitterWidth = 8;

// Font sized in pixels rather than points.
QFont PixelFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLabel* PanelLabel(const QString& text, const char* name = nullptr)
{
    auto* label = new QLabel(text);
    // Only labels that are looked up by name, such as the log tip, get an object name.
    if (name) label->setObjectName(QLatin1String(name));
    label->setFont(PixelFont(QStringLiteral("Tahoma"), 15, true));
    label->setStyleSheet(QStringLiteral("color: black;"));
    return label;
}

// Shows a time display's text and gives it to screen readers as the label's name.
void ShowTime(QLabel* label, const QString& text)
{
    // The clock calls this every second; an unchanged text returns early, so the label and its
    // accessible name are only set when the shown text differs.
    if (label->text() == text) return;
    label->setText(text);
    label->setAccessibleName(text);
}

// Returns the group box and hands back its time label through `label`. The label starts at
// 00:00:00, with its accessible name matching and the caption as its description.
QGroupBox* TimeGroup(const QString& caption, const char* labelName, QLabel*& label)
{
    auto* group = new QGroupBox(caption);
    group->setFixedHeight(63);
    label = new QLabel(QStringLiteral("00:00:00"));
    label->setObjectName(QLatin1String(labelName));
    label->setAccessibleName(label->text());
    label->setAccessibleDescription(caption);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(PixelFont(QStringLiteral("Times New Roman"), 33, true));
    label->setStyleSheet(QStringLiteral("color: black;"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(2, 0, 2, 2);
    layout->addWidget(label);
    return group;
}

}  // namespace

// The timers started here fire only once the event loop runs, after the constructor has built
// everything their handlers use.
TfrmMain::TfrmMain(Services services, QWidget* parent) : QMainWindow(parent), services_(services)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Caption());
    setWindowIcon(QIcon(QStringLiteral(":/jiyin.svg")));
    QFont base = font();
    base.setPixelSize(13);
    setFont(base);
    // A plain QTimer: it ticks every second from its start, not aligned to the clock's second.
    MakeTimer("tmrDateTime", 1000, true, &TfrmMain::tmrDateTimeTimer);
    // The checks that must see every second of the clock run just after it
    // begins: the music tick first, so that a plan whose music is over ends
    // before the next one fires; then the plan check, three times a second.
    tmrMusicPlayTime_ = MakePhasedTimer("tmrMusicPlayTime", {1}, false, &TfrmMain::tmrMusicPlayTimeTimer);
    // Three offsets give a nominal period of 1000 / 3 = 333 ms. The music tick is created stopped;
    // FollowMusicTick starts it when there is music or a started plan.
    tmrCheckPlan_ = MakePhasedTimer("tmrCheckPlan", {2, 335, 668}, true, &TfrmMain::tmrCheckPlanTimer);
    // Once a second at 3 ms, after the plan check at 2 ms.
    MakePhasedTimer("tmrShutdown", {3}, true, &TfrmMain::tmrShutdownTimer);
    // Not phased: the playing check runs every 333 ms from its start.
    MakeTimer("tmrCheckPlaying", 333, true, &TfrmMain::tmrCheckPlayingTimer);

    FormCreate();
    BuildLayout();
    BuildMenus();
    WirePlayback();
    WireSleepGuard();
    resize(914, 602);
    // Fills the clock and next-bell lines at once instead of a second later; readiness and
    // sleep-guard ticks are skipped because the window is not shown yet.
    tmrDateTimeTimer();
}

TfrmMain::~TfrmMain() = default;

// The next-bell line as it reads at the clock's current time.
QString TfrmMain::NextBellLine() const { return nextBell_->Line(services_.clock.Now()); }

QString TfrmMain::Caption() { return QStringLiteral("霁音定时播放音乐软件 V2.0"); }

QString TfrmMain::QuitQuestion()
{
    return QStringLiteral("是否要关闭软件？\r\r选择【是】关闭软件，选择【否】取消操作");
}

void TfrmMain::FormCreate()
{
    // The seven row tables, all sortable, then their columns.
    onceTable_ = std::make_unique<TVirtualTreeAdapter>(true);
    dayTable_ = std::make_unique<TVirtualTreeAdapter>(true);
    weekTable_ = std::make_unique<TVirtualTreeAdapter>(true);
    monthTable_ = std::make_unique<TVirtualTreeAdapter>(true);
    holidayTable_ = std::make_unique<TVirtualTreeAdapter>(true);
    workdayTable_ = std::make_unique<TVirtualTreeAdapter>(true);
    // The queue's first row is the plan that plays: its order is not the user's to sort.
    playingQueue_ = std::make_unique<TVirtualTreeAdapter>(false);
    logTable_ = std::make_unique<TVirtualTreeAdapter>(true);

    // The four plan tables and the playing queue share one column layout, so a queued row holds
    // the same cells as a plan row.
    for (TVirtualTreeAdapter* table : {onceTable_.get(), dayTable_.get(), weekTable_.get(), monthTable_.get(),
                                       playingQueue_.get()})
        DefinePlanColumns(*table);
    DefineHolidayColumns(*holidayTable_);
    DefineWorkdayColumns(*workdayTable_);
    DefineLogColumns(*logTable_);

    // Only the two status words get a colour; any other text keeps the list's own colour.
    const auto planColors = [](const QString& text) -> std::optional<quint32> {
        if (text == Status::Enabled) return StatusColors::Enabled;
        if (text == Status::Disabled) return StatusColors::Disabled;
        return std::nullopt;
    };
    const auto queueColors = [](const QString& text) -> std::optional<quint32> {
        if (text == Status::Playing) return StatusColors::Playing;
        if (text == Status::Waiting) return StatusColors::Waiting;
        return std::nullopt;
    };
    for (TVirtualTreeAdapter* table : {onceTable_.get(), dayTable_.get(), weekTable_.get(), monthTable_.get(),
                                       holidayTable_.get(), workdayTable_.get()})
        table->SetTextColorRule(planColors);
    // The run log uses the queue's colours, so its 正在播放 and 等待播放 entries look as they do in the
    // queue.
    playingQueue_->SetTextColorRule(queueColors);
    logTable_->SetTextColorRule(queueColors);

    // The plan lists receive the holiday table by reference and the workday table by pointer.
    lists_ = std::make_unique<PlanLists>(services_.store, services_.boxes, *holidayTable_, workdayTable_.get());
    rules_ = std::make_unique<CalendarRules>(*holidayTable_, *workdayTable_);
    // The next-bell finder reads the four plan tables and the holiday and workday rules.
    nextBell_ = std::make_unique<NextBellFinder>(*rules_, PlanTables{*onceTable_, *dayTable_, *weekTable_, *monthTable_});
    // Playback, the run log, the trigger and the runner all share currentPlan_, the one plan
    // record that is playing.
    playback_ = std::make_unique<PlaybackControl>(services_.player, currentPlan_, services_.clock);
    volumeSliders_ = std::make_unique<VolumeSliders>(services_.volume);
    runLog_ = std::make_unique<RunLog>(services_.store, services_.clock, *logTable_, currentPlan_);
    notices_ = std::make_unique<FailureNotices>(services_.clock, services_.boxes);
    recorder_ = std::make_unique<RunRecorder>(services_.store, *notices_);
    trigger_ = std::make_unique<PlanTrigger>(
        services_.clock, SchedulerTables{*onceTable_, *dayTable_, *weekTable_, *monthTable_, *holidayTable_, *playingQueue_},
        *rules_, currentPlan_);
    runner_ = std::make_unique<PlanRunner>(services_.clock, *playingQueue_, currentPlan_, *playback_, *recorder_,
                                           services_.store, services_.makePlayer,
                                           [this](const QString& sink) { return outputDelays_.value(sink, 0); });
    power_ = std::make_unique<PowerCheck>(services_.clock, services_.boxes, services_.commands, *notices_);
    // Failures met by the scheduler go to the status line and a box that
    // opens after the tick, never inside it.
    FailureNotices* notices = notices_.get();
    // A bad value met by the trigger goes to the status line through the failure notices.
    connect(trigger_.get(), &PlanTrigger::BadValue, notices, [notices](const QString& m) { notices->Report(m); });
    // A missed bell is recorded with its second, how late it was, the time of recording and
    // whether the trigger was off at that second.
    trigger_->OnMissed([this](const PlanRow& plan, const QDateTime& second, qint64 lateMs) {
        recorder_->Record(MissedRun(plan, second, lateMs, services_.clock.Now(), trigger_->WasOffAt(second)));
    });
    // The heartbeat file lives under the application's own folder.
    heartbeat_ = std::make_unique<Heartbeat>(services_.store.AppRelativePath(kHeartbeatPath));
    // Every recorded run refreshes the log and, for once plans, their list.
    connect(recorder_.get(), &RunRecorder::Recorded, this, &TfrmMain::RunRecorded);
    connect(runLog_.get(), &RunLog::PageFailed, notices, [notices](const QString& m) { notices->Report(m); });
    // The runner decides whether the failure ended a running plan; if it did not, the failure came
    // from a test-listen and is reported under the "sound" key.
    connect(playback_.get(), &PlaybackControl::Failed, this, [this](const QString& message) {
        bool endedPlan = false;
        Quietly([&] { endedPlan = runner_->PlaybackFailed(message); });
        // A plan that failed is reported by the runner; a test-listen here.
        if (!endedPlan) notices_->Report(QStringLiteral("sound"), QStringLiteral("播放失败：") + message);
    });
    // A plan that could not play is shown in the status line under "sound" and sent as a desktop
    // notification.
    runner_->OnPlayFailed([this, notices](const QString& message) {
        notices->Report(QStringLiteral("sound"), message);
        Notify(message);
    });
    // Problems a bell would meet are told ahead of its second: in the status
    // line and as a desktop notification, never in a box.
    if (services_.readiness) {
        // Made only when a readiness probe was given; without it the readiness check is off.
        readiness_ = std::make_unique<ReadinessCheck>(*services_.readiness, *nextBell_, services_.clock);
        // An empty first problem clears the "readiness" notice; any other text replaces it.
        connect(readiness_.get(), &ReadinessCheck::Changed, notices, [notices](const QString& first) {
            if (first.isEmpty())
                notices->Clear(QStringLiteral("readiness"));
            else
                notices->Warn(QStringLiteral("readiness"), first);
        });
        // Each problem found is also sent as a desktop notification with a warning mark.
        connect(readiness_.get(), &ReadinessCheck::Found, this, [this](const QString& problem) { Notify(QStringLiteral("⚠ ") + problem); });
    }
}

// Without an inhibitor there is no sleep guard, and the date-time tick skips it.
void TfrmMain::WireSleepGuard()
{
    if (!services_.inhibitor) return;
    // The guard asks the runner, each time, whether a plan has started.
    sleepGuard_ = std::make_unique<SleepGuard>(*services_.inhibitor, *nextBell_, services_.clock,
                                               [this] { return runner_->HasStartedPlan(); });
}

// Without a notifier nothing is sent.
void TfrmMain::Notify(const QString& text)
{
    if (services_.notifier) services_.notifier->Notify(Caption(), text);
}

// Builds each list's context menu, keys and commands from small tables, so the four plan lists and
// the two side lists share one loop each.
void TfrmMain::BuildMenus()
{
    struct PlanList {
        QString kind;
        TVirtualTreeAdapter* table;
        TVirtualStringTree* list;
        QString suffix;
        QString addName;
        // A pointer to a member of editors_, read only when the action fires: the editors are set
        // after this runs, and a null editor makes add and edit do nothing.
        TfrmEditMaster* Editors::*editor;
    };
    const PlanList planLists[] = {
        {Kind::Once, onceTable_.get(), vstOnce_, QStringLiteral("Once"), QStringLiteral("mniNAddOnce"), &Editors::once},
        {Kind::Day, dayTable_.get(), vstDay_, QStringLiteral("Day"), QStringLiteral("mniAddDay"), &Editors::day},
        {Kind::Week, weekTable_.get(), vstWeek_, QStringLiteral("Week"), QStringLiteral("mniAddWeek"), &Editors::week},
        {Kind::Month, monthTable_.get(), vstMonth_, QStringLiteral("Month"), QStringLiteral("mniAddMonth"), &Editors::month},
    };
    PlanLists* lists = lists_.get();
    for (const PlanList& p : planLists) {
        const ListMenu menu = BuildListMenu(this, p.suffix, p.addName, true);
        AttachMenu(p.list, menu.menu, {menu.test, menu.edit, menu.remove, menu.enable, menu.disable});
        // Copied out of `p`, because `planLists` is a local array that is gone when the lambdas
        // run.
        const QString kind = p.kind;
        TVirtualTreeAdapter* table = p.table;
        // The reload key rereads this plan table from the store for this kind.
        AttachKeys(p.list, menu.edit, menu.remove, [=, this] { Guarded([=] { lists->ReloadPlanTable(*table, kind); }); });
        PlaybackControl* playback = playback_.get();
        connect(menu.test, &QAction::triggered, this, [=, this] { Guarded([=] { playback->TestListen(*table); }); });
        const auto editor = p.editor;
        connect(menu.add, &QAction::triggered, this, [this, editor] {
            if (TfrmEditMaster* e = editors_.*editor) e->OpenForAdd();
        });
        const auto edit = [this, editor, table] {
            TfrmEditMaster* e = editors_.*editor;
            // Opens the editor only when one is set and the focused row gives a row node.
            if (const TGridData* row = table->RowNode(table->FocusedRow()); e && row) e->OpenForChange(*row);
        };
        connect(menu.edit, &QAction::triggered, this, edit);
        connect(p.list, &QAbstractItemView::doubleClicked, this, edit);
        // Every command is wrapped in Guarded, so a failure is reported and the menu keeps
        // working.
        const auto command = [this](QAction* action, std::function<void()> run) {
            connect(action, &QAction::triggered, this, [this, run] { Guarded(run); });
        };
        // true limits the action to the focused plan; false acts on all plans of the kind.
        command(menu.remove, [=] { lists->DeletePlans(kind, *table, true); });
        command(menu.removeAll, [=] { lists->DeletePlans(kind, *table, false); });
        command(menu.enable, [=] { lists->SetFocusedPlanStatus(kind, *table, Status::Enabled); });
        command(menu.disable, [=] { lists->SetFocusedPlanStatus(kind, *table, Status::Disabled); });
        command(menu.enableAll, [=] { lists->SetAllPlansStatus(kind, *table, Status::Enabled); });
        command(menu.disableAll, [=] { lists->SetAllPlansStatus(kind, *table, Status::Disabled); });
    }

    // The holiday and make-up workday lists: the same menu, keys and commands.
    struct SideList {
        QString suffix;
        TVirtualStringTree* list;
        TVirtualTreeAdapter* table;
        std::function<void()> reload;
        std::function<void(bool onlyFocused)> remove;
        std::function<void(bool enable, bool onlyFocused)> setStatus;
        std::function<void()> openForAdd;
        std::function<void(const TGridData&)> openForChange;
    };
    // Each side list carries its own reload, delete, status and editor calls, so the loop below
    // treats both alike.
    const SideList sideLists[] = {
        {QStringLiteral("Holiday"), vstHoliday_, holidayTable_.get(), [=] { lists->ReloadHolidayTable(); },
         [=](bool only) { lists->DeleteHolidays(only); }, [=](bool enable, bool only) { lists->SetHolidayStatus(enable, only); },
         [this] { if (editors_.holiday) editors_.holiday->OpenForAdd(); },
         [this](const TGridData& row) { if (editors_.holiday) editors_.holiday->OpenForChange(row); }},
        {QStringLiteral("Workday"), vstWorkday_, workdayTable_.get(), [=] { lists->ReloadWorkdayTable(); },
         [=](bool only) { lists->DeleteWorkdays(only); }, [=](bool enable, bool only) { lists->SetWorkdayStatus(enable, only); },
         [this] { if (editors_.workday) editors_.workday->OpenForAdd(); },
         [this](const TGridData& row) { if (editors_.workday) editors_.workday->OpenForChange(row); }},
    };
    // The side lists' menu has no test-listen action, unlike the plan lists' menu.
    for (const SideList& side : sideLists) {
        const ListMenu menu = BuildListMenu(this, side.suffix, QStringLiteral("mniAdd") + side.suffix, false);
        AttachMenu(side.list, menu.menu, {menu.edit, menu.remove, menu.enable, menu.disable});
        const auto reload = side.reload;
        AttachKeys(side.list, menu.edit, menu.remove, [=, this] { Guarded(reload); });
        connect(menu.add, &QAction::triggered, this, side.openForAdd);
        TVirtualTreeAdapter* table = side.table;
        const auto openForChange = side.openForChange;
        const auto edit = [table, openForChange] {
            // Unlike the plan lists, this checks only for a row; the editor checks happen inside
            // openForChange.
            if (const TGridData* row = table->RowNode(table->FocusedRow())) openForChange(*row);
        };
        connect(menu.edit, &QAction::triggered, this, edit);
        connect(side.list, &QAbstractItemView::doubleClicked, this, edit);
        const auto remove = side.remove;
        const auto setStatus = side.setStatus;
        // The first argument of setStatus says enable or disable, the second whether only the
        // focused row changes.
        const std::pair<QAction*, std::function<void()>> commands[] = {
            {menu.remove, [=] { remove(true); }},           {menu.removeAll, [=] { remove(false); }},
            {menu.enable, [=] { setStatus(true, true); }},  {menu.disable, [=] { setStatus(false, true); }},
            {menu.enableAll, [=] { setStatus(true, false); }}, {menu.disableAll, [=] { setStatus(false, false); }},
        };
        for (const auto& [action, run] : commands) connect(action, &QAction::triggered, this, [this, run] { Guarded(run); });
        menu.menu->addSeparator();
        // Both side lists get the same import command, which reads a calendar file into the
        // holiday and workday lists.
        QAction* import = menu.menu->addAction(QStringLiteral("从日历文件导入…"));
        import->setObjectName(QStringLiteral("mniImport") + side.suffix);
        connect(import, &QAction::triggered, this, [this] { Guarded([this] { ImportCalendar(); }); });
    }

    // The playing queue's menu has a single action: stop the plan in the focused row.
    auto* pmPlaying = new QMenu(this);
    pmPlaying->setObjectName(QStringLiteral("pmPlaying"));
    QAction* stopThisPlan = pmPlaying->addAction(style()->standardIcon(QStyle::SP_MediaStop), QStringLiteral("停止所选计划"));
    stopThisPlan->setObjectName(QStringLiteral("mniStopThisPlan"));
    AttachMenu(vstPlaying_, pmPlaying, {stopThisPlan});
    PlanRunner* runner = runner_.get();
    connect(stopThisPlan, &QAction::triggered, this, [=, this] { Guarded([=] { runner->StopFocusedPlan(); }); });

    const LogMenu log = BuildLogMenu(this);
    AttachMenu(vstLog_, log.menu);
    RunLog* runLog = runLog_.get();
    // The log's reload key keeps the current view: today's runs when the caption is today's
    // caption, otherwise all runs.
    AttachKeys(vstLog_, nullptr, nullptr,
               [=, this] { Guarded([=] { runLog->LoadRunLog(runLog->Caption() == RunLog::TodayCaption()); }); });
    connect(log.showToday, &QAction::triggered, this, [=, this] { Guarded([=] { runLog->LoadRunLog(true); }); });
    connect(log.showAll, &QAction::triggered, this, [=, this] { Guarded([=] { runLog->LoadRunLog(false); }); });
    connect(log.removeAll, &QAction::triggered, this, [=, this] { Guarded([=] { runLog->DeleteAllRunLog(); }); });
    log.menu->addSeparator();
    QAction* exportLog = log.menu->addAction(QStringLiteral("导出运行日志…"));
    exportLog->setObjectName(QStringLiteral("mniExportLog"));
    connect(exportLog, &QAction::triggered, this, [this] { Guarded([this] { ExportRunLog(); }); });
    // The label above the log follows the log's caption as its view changes.
    connect(runLog, &RunLog::CaptionChanged, lblLogTip_, &QLabel::setText);
}

// Used for menu and button commands; timer work goes through Quietly instead, which reports to the
// status line.
void TfrmMain::Guarded(const std::function<void()>& command)
{
    // A failing command ends here, with its message; the program runs on.
    RunReported(services_.boxes, command);
}

// The list is created without a parent; adding it to a layout later reparents it.
TVirtualStringTree* TfrmMain::MakeList(TVirtualTreeAdapter& table, const char* name, const QString& accessibleName)
{
    auto* list = new TVirtualStringTree(table);
    list->setObjectName(QLatin1String(name));
    list->setAccessibleName(accessibleName);
    return list;
}

// The name is set before Start, which copies it to the inner timer.
SecondPhasedTimer* TfrmMain::MakePhasedTimer(const char* name, std::vector<int> offsetsMs, bool active,
                                             void (TfrmMain::*handler)())
{
    auto* timer = new SecondPhasedTimer(services_.clock, std::move(offsetsMs), this);
    timer->setObjectName(QLatin1String(name));
    connect(timer, &SecondPhasedTimer::Timeout, this, handler);
    // An inactive timer stays stopped until Start is called.
    if (active) timer->Start();
    return timer;
}

QTimer* TfrmMain::MakeTimer(const char* name, int interval, bool active, void (TfrmMain::*handler)())
{
    auto* timer = new QTimer(this);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, handler);
    if (active) timer->start();
    return timer;
}

// Stacks the plan tabs, the playing queue and the run log in a splitter, puts the fixed right
// column beside it, and wraps everything in a scroll area with a status line below.
void TfrmMain::BuildLayout()
{
    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(5, 0, 5, 5);
    row->setSpacing(5);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(kSplitterWidth);
    // No pane can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(BuildPlanPanel());

    auto* playing = new QWidget;
    auto* playingLayout = new QVBoxLayout(playing);
    playingLayout->setContentsMargins(0, 0, 0, 0);
    playingLayout->setSpacing(2);
    playingLayout->addWidget(PanelLabel(QStringLiteral("↓ 正在执行的计划 (停止: 请在列表框中点击鼠标右键)")));
    vstPlaying_ = MakeList(*playingQueue_, "vstPlaying", QStringLiteral("正在执行的计划"));
    playingLayout->addWidget(vstPlaying_);
    splitter->addWidget(playing);

    auto* log = new QWidget;
    auto* logLayout = new QVBoxLayout(log);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(2);
    lblLogTip_ = PanelLabel(QStringLiteral("↓ 今天运行日志 (筛选: 请在列表框中点击鼠标右键)"), "lblLogTip");
    logLayout->addWidget(lblLogTip_);
    vstLog_ = MakeList(*logTable_, "vstLog", QStringLiteral("运行日志"));
    logLayout->addWidget(vstLog_);
    splitter->addWidget(log);

    // Extra height goes to the plan tabs; the queue and the log keep their size.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setStretchFactor(2, 0);
    // Starting sizes: 400 pixels for the plan tabs, 150 each for the queue and the log.
    splitter->setSizes({400, kPanelHeight, kPanelHeight});

    // The splitter takes all spare width; the right column has a fixed width.
    row->addWidget(splitter, 1);
    row->addWidget(BuildRightColumn());
    // On a screen smaller than the controls need, the window still fits the
    // screen (a Wayland compositor rejects a maximised window larger than it
    // offered) and the controls scroll.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("scrMain"));
    // With enough room the controls fill the window; otherwise they keep their size and scroll.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(central);
    setCentralWidget(scroller);

    lblStatus_ = new QLabel;
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    statusBar()->addWidget(lblStatus_, 1);
    // The status line shows whatever the failure notices say, and gives it to screen readers as
    // the label's name.
    connect(notices_.get(), &FailureNotices::StatusChanged, this, [this](const QString& text) {
        lblStatus_->setText(text);
        lblStatus_->setAccessibleName(text);
    });
}

// Fills vstOnce_ through vstWorkday_ through the pointers in `tabs`; BuildMenus reads those
// members, so the layout is built before the menus.
QWidget* TfrmMain::BuildPlanPanel()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(PanelLabel(QStringLiteral("↓ 播放计划 (编辑: 请在列表框中点击鼠标右键或双击)")));

    pgcPlan_ = new QTabWidget;
    pgcPlan_->setObjectName(QStringLiteral("pgcPlan"));
    struct Tab {
        const char* tabName;
        QString caption;
        TVirtualTreeAdapter* table;
        const char* listName;
        TVirtualStringTree** list;
    };
    const Tab tabs[] = {
        {"tbshtOnce", QStringLiteral("★一次性定时播放（不排除节假日）"), onceTable_.get(), "vstOnce", &vstOnce_},
        {"tbshtDay", QStringLiteral("★每天定时播放"), dayTable_.get(), "vstDay", &vstDay_},
        {"tbshtWeek", QStringLiteral("★每周定时播放"), weekTable_.get(), "vstWeek", &vstWeek_},
        {"tbshtMonth", QStringLiteral("★每月定时播放"), monthTable_.get(), "vstMonth", &vstMonth_},
        {"tbshtHoliday", QStringLiteral("☆排除节假日"), holidayTable_.get(), "vstHoliday", &vstHoliday_},
        {"tbshtWorkday", QStringLiteral("☆调休上班日"), workdayTable_.get(), "vstWorkday", &vstWorkday_},
    };
    for (const Tab& tab : tabs) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(tab.tabName));
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        *tab.list = MakeList(*tab.table, tab.listName, tab.caption);
        pageLayout->addWidget(*tab.list);
        pgcPlan_->addTab(page, tab.caption);
    }
    // The day list never shrinks below 85 pixels.
    vstDay_->setMinimumHeight(85);
    pgcPlan_->setCurrentIndex(0);
    layout->addWidget(pgcPlan_, 1);
    return panel;
}

// Builds the clock, the play controls, the three countdown boxes, the next-bell line and the
// week-schedule and settings buttons, top to bottom.
QWidget* TfrmMain::BuildRightColumn()
{
    auto* column = new QWidget;
    column->setFixedWidth(kRightColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* clockGroup = new QGroupBox(QStringLiteral("北京时间"));
    clockGroup->setFixedHeight(87);
    pnlTime_ = new QLabel;
    pnlTime_->setObjectName(QStringLiteral("pnlTime"));
    pnlTime_->setAccessibleDescription(QStringLiteral("北京时间"));
    pnlTime_->setAlignment(Qt::AlignCenter);
    pnlTime_->setFont(PixelFont(QStringLiteral("Times New Roman"), 21, true));
    auto* clockLayout = new QVBoxLayout(clockGroup);
    clockLayout->setContentsMargins(2, 0, 2, 2);
    clockLayout->addWidget(pnlTime_);
    layout->addWidget(clockGroup);
    layout->addSpacing(20);

    auto* playGroup = new QGroupBox(QStringLiteral("播放控制"));
    playGroup->setObjectName(QStringLiteral("gbPlayControl"));
    playGroup->setFixedHeight(156);
    playGroup->setStyleSheet(QStringLiteral("QGroupBox#gbPlayControl { background-color: #f0f0f0; }"));
    auto* playLayout = new QVBoxLayout(playGroup);
    auto* buttons = new QHBoxLayout;
    struct Button {
        const char* name;
        QStyle::StandardPixmap icon;
        QString accessibleName;
        QPushButton** button;
    };
    const Button buttonList[] = {
        {"btnPlay", QStyle::SP_MediaPlay, QStringLiteral("播放"), &btnPlay_},
        {"btnPause", QStyle::SP_MediaPause, QStringLiteral("暂停"), &btnPause_},
        {"btnStop", QStyle::SP_MediaStop, QStringLiteral("停止"), &btnStop_},
    };
    for (const Button& b : buttonList) {
        auto* button = new QPushButton(style()->standardIcon(b.icon), QString());
        button->setObjectName(QLatin1String(b.name));
        button->setAccessibleName(b.accessibleName);
        button->setToolTip(b.accessibleName);
        // Each button stays disabled until ShowPlaybackState enables it from the playback state.
        button->setEnabled(false);
        buttons->addWidget(button, 1);
        *b.button = button;
    }
    playLayout->addLayout(buttons);
    struct Slider {
        const char* name;
        QString caption;
        QString hint;
        QSlider** slider;
    };
    const Slider sliders[] = {
        {"trckbrLeft", QStringLiteral("左"), QStringLiteral("调整左声道"), &trckbrLeft_},
        {"trckbrRight", QStringLiteral("右"), QStringLiteral("调整右声道"), &trckbrRight_},
    };
    for (const Slider& s : sliders) {
        auto* caption = new QLabel(s.caption);
        caption->setAlignment(Qt::AlignCenter);
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setObjectName(QLatin1String(s.name));
        slider->setAccessibleName(s.caption);
        slider->setToolTip(s.hint);
        // Each channel slider runs from 0 to 255.
        slider->setRange(0, 255);
        // The caption is the slider's buddy, so it is tied to that slider.
        caption->setBuddy(slider);
        playLayout->addWidget(caption);
        playLayout->addWidget(slider);
        *s.slider = slider;
    }
    layout->addWidget(playGroup);
    layout->addSpacing(20);

    layout->addWidget(TimeGroup(QStringLiteral("当前计划－结束时间"), "lblRemainingPlan", lblRemainingPlan_));
    layout->addSpacing(10);
    layout->addWidget(TimeGroup(QStringLiteral("当前音乐－持续时间"), "lblAllTime", lblAllTime_));
    layout->addSpacing(10);
    layout->addWidget(TimeGroup(QStringLiteral("当前音乐－剩余时间"), "lblRemainingTime", lblRemainingTime_));
    layout->addStretch(1);

    lblNextPlan_ = new QLabel(QStringLiteral("下一个计划：无"));
    lblNextPlan_->setObjectName(QStringLiteral("lblNextPlan"));
    lblNextPlan_->setWordWrap(true);
    // Two lines, always: the countdown changes every second and must not
    // lay the column out again each time.
    lblNextPlan_->setFixedHeight(2 * lblNextPlan_->fontMetrics().lineSpacing() + 4);
    lblNextPlan_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblNextPlan_->setAccessibleName(lblNextPlan_->text());
    layout->addWidget(lblNextPlan_);
    btnWeekSchedule_ = new QPushButton(QStringLiteral("本周播放安排"));
    btnWeekSchedule_->setObjectName(QStringLiteral("btnWeekSchedule"));
    btnWeekSchedule_->setFixedHeight(30);
    layout->addWidget(btnWeekSchedule_);
    layout->addSpacing(5);

    btnSetting_ = new QPushButton(QStringLiteral("系统设置"));
    btnSetting_->setObjectName(QStringLiteral("btnSetting"));
    btnSetting_->setFixedHeight(35);
    layout->addWidget(btnSetting_);
    return column;
}

// Connects the buttons to playback and the runner, and the sliders to the channel volumes, then
// sets the sliders to the current volumes.
void TfrmMain::WirePlayback()
{
    PlaybackControl* playback = playback_.get();
    connect(playback, &PlaybackControl::Changed, this, &TfrmMain::ShowPlaybackState);
    PlanRunner* runner = runner_.get();
    connect(btnPlay_, &QPushButton::clicked, this, [=, this] { Guarded([=] { playback->PlayButton(); }); });
    connect(btnPause_, &QPushButton::clicked, this, [=, this] { Guarded([=] { playback->PauseMusic(); }); });
    connect(btnStop_, &QPushButton::clicked, this, [=, this] { Guarded([=] { runner->StopButton(); }); });
    // The week schedule window is made on first use and filled each time it opens.
    connect(btnWeekSchedule_, &QPushButton::clicked, this, [this] { Guarded([this] { WeekScheduleWindow()->OpenAndFill(); }); });
    connect(btnSetting_, &QPushButton::clicked, this, [this] {
        // Nothing happens until main has handed over the settings dialog.
        if (!settingsDialog_) return;
        settingsDialog_->show();
        settingsDialog_->raise();
        settingsDialog_->activateWindow();
    });

    // Every change of position writes its channel, the first one included.
    VolumeSliders* sliders = volumeSliders_.get();
    connect(trckbrLeft_, &QSlider::valueChanged, this, [=](int position) { sliders->LeftChanged(position); });
    connect(trckbrRight_, &QSlider::valueChanged, this, [=](int position) { sliders->RightChanged(position); });
    // The slider signals are connected before these calls, so setting the starting positions
    // writes them to the channels.
    const VolumeSliders::Positions positions = sliders->InitVolumeSliders();
    trckbrLeft_->setValue(positions.left);
    trckbrRight_->setValue(positions.right);
    // Changes of the volume made outside the program move the sliders through FollowVolume.
    services_.volume.OnChange([this] { FollowVolume(); });
}

// Without current positions the sliders stay as they are.
void TfrmMain::FollowVolume()
{
    // A change made elsewhere moves the sliders without writing it back; a
    // slider the user is dragging is left alone.
    const auto positions = volumeSliders_->CurrentPositions();
    if (!positions) return;
    for (auto [slider, position] : {std::pair{trckbrLeft_, positions->left}, {trckbrRight_, positions->right}}) {
        if (slider->isSliderDown() || slider->value() == position) continue;
        // Blocking the slider's signals keeps the new position from being written back to the
        // volume.
        const QSignalBlocker quiet(slider);
        slider->setValue(position);
    }
}

// Copies the playback state into the three time boxes and the three buttons, then lets
// FollowMusicTick start or stop the music tick.
void TfrmMain::ShowPlaybackState()
{
    const PlaybackState& state = playback_->State();
    ShowTime(lblRemainingPlan_, state.remainingPlan);
    ShowTime(lblAllTime_, state.allTime);
    ShowTime(lblRemainingTime_, state.remainingTime);
    btnPlay_->setEnabled(state.playEnabled);
    btnPause_->setEnabled(state.pauseEnabled);
    btnStop_->setEnabled(state.stopEnabled);
    if (state.pauseEnabled) notices_->Clear(QStringLiteral("sound"));  // music plays again
    FollowMusicTick();
}

// Starts or stops the music tick only when its state must change, so a running tick is not
// re-armed.
void TfrmMain::FollowMusicTick()
{
    // The tick also ends a started plan that is paused when its end time
    // comes, and the plans of every other output, whose players this window
    // does not watch.
    const bool tick = playback_->State().musicTimerEnabled || runner_->HasStartedPlan();
    if (tick != tmrMusicPlayTime_->IsActive()) {
        if (tick)
            tmrMusicPlayTime_->Start();
        else
            tmrMusicPlayTime_->Stop();
    }
}

// The lists load on the first show only; a later show changes nothing.
void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

// Loads the settings, writes the runs the last process kept, loads each list and the queue, checks
// readiness, then lets the trigger catch up on the bells it missed.
void TfrmMain::FormShow()
{
    // Each load stands alone: the power settings and the other lists load
    // even when one part of the database cannot be read.
    LoadPowerSettings();
    pgcPlan_->setCurrentIndex(0);
    // Runs the last run could not write before it ended are written first;
    // their once plans are done with, whatever the database still says.
    QSet<QString> settled;
    // The kept runs are taken once per process, before the queue is loaded.
    if (!resumed_) {
        for (RunOutcome& run : RunRecorder::TakeKept(services_.store.AppRelativePath(kKeptRunsPath))) {
            if (run.plan.PlanType == Kind::Once) settled.insert(run.plan.ID);
            recorder_->Record(std::move(run));
        }
    }
    const std::function<void()> loads[] = {
        [this] {
            // The schema is upgraded first, so the reads after it see the upgraded tables; a
            // failure leaves a warning under "schema".
            const QStringList failures = UpgradeSchema(services_.store);
            if (!failures.isEmpty()) notices_->Warn(QStringLiteral("schema"), SchemaFailureText(services_.store, failures.first()));
        },
        [this] {
            lists_->ReloadPlanTable(*onceTable_, Kind::Once);
            lists_->ReloadPlanTable(*dayTable_, Kind::Day);
            lists_->ReloadPlanTable(*weekTable_, Kind::Week);
            lists_->ReloadPlanTable(*monthTable_, Kind::Month);
            lists_->ReloadHolidayTable();
        },
        [this] { lists_->ReloadWorkdayTable(); },
        [this, &settled] { runner_->LoadPlayingQueue(settled); },
        [this] { runLog_->LoadRunLog(true); },
    };
    // Each load runs in its own Quietly call, so one failure is reported and the next load still
    // runs.
    for (const auto& load : loads) Quietly(load);
    // Readiness is checked only after the plan tables have loaded.
    if (readiness_) Quietly([this] { readiness_->CheckAll(); });
    // Bells whose second passed since the last run's last check, or since
    // this process started, are played late or logged missed.
    if (!resumed_) {
        resumed_ = true;

        // Catch-up starts from the process start time when one is known, otherwise from now, and
        // reaches back to the heartbeat's last beat.
        trigger_->ResumeFrom(services_.startedAt.isValid() ? services_.startedAt : services_.clock.Now(), heartbeat_->Last());
    }
}

void TfrmMain::ImportCalendar()
{
    // Imports relative to today's date.
    ImportCalendarFile(this, services_.store, services_.boxes, *lists_, services_.clock.Now().date());
}

// Nothing escapes: a standard exception is reported with the text SqliteError::TextOf makes of it,
// and anything else as 未知错误, so the calling timer keeps running.
void TfrmMain::Quietly(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        notices_->Report(SqliteError::TextOf(error));
    } catch (...) {
        notices_->Report(QStringLiteral("未知错误"));
    }
}

void TfrmMain::RunRecorded(const RunOutcome& run, qint64 logId)
{
    notices_->Clear(QString());  // the store takes writes again
    // The log shows the recorded run under its log ID.
    Quietly([&] { runLog_->ShowRecordedRun(run, logId); });
    // A once plan's list is reloaded, since recording its run changes its row in the store.
    if (run.plan.PlanType == Kind::Once) Quietly([this] { lists_->ReloadPlanTable(*onceTable_, Kind::Once); });
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Closed is emitted only when the user confirms; otherwise the window stays open.
    if (services_.boxes.AskYesNo(QuitQuestion())) {
        event->accept();
        emit Closed();
    } else {
        event->ignore();
    }
}

// Updates the clock and the next-bell line every second, then ticks readiness and the sleep guard.
void TfrmMain::tmrDateTimeTimer()
{
    const QDateTime now = services_.clock.Now();
    ShowTime(pnlTime_, DateTimeText::ClockText(now));
    // The guard matters for the first call, which the constructor makes.
    if (nextBell_ && lblNextPlan_) ShowTime(lblNextPlan_, nextBell_->Line(now));
    // Readiness and the sleep guard tick only after the first show has loaded the lists.
    if (readiness_ && shown_) Quietly([this] { readiness_->Tick(); });
    if (sleepGuard_ && shown_) Quietly([this] { sleepGuard_->Tick(); });
}

TfrmWeekSchedule* TfrmMain::WeekScheduleWindow()
{
    if (!weekSchedule_) {
        // The builder is called at each fill, so the schedule is rebuilt from the tables as they
        // are then, for today's date.
        weekSchedule_ = new TfrmWeekSchedule(
            [this] {
                return BuildWeekSchedule(*rules_, PlanTables{*onceTable_, *dayTable_, *weekTable_, *monthTable_},
                                         services_.clock.Now().date());
            },
            this);
    }
    return weekSchedule_;
}

void TfrmMain::ExportRunLog() { ExportRunLogFile(this, *runLog_, services_.boxes); }

// Queues due plans and starts them at once, keeps the music tick in step, records the once plans
// just queued, then moves the heartbeat.
void TfrmMain::tmrCheckPlanTimer()
{
    Quietly([this] {
        // A plan queued while nothing plays starts now, not at the next
        // playing check; the store hears of it after it has started.
        if (trigger_->Tick() > 0) runner_->CheckPlaying();
    });
    // A plan that started just now needs the music tick.
    FollowMusicTick();
    // Their "等待播放" status goes to the store off this thread.
    for (const PlanRow& plan : trigger_->TakeQueuedOncePlans()) recorder_->Record(QueuedOncePlan(plan, services_.clock.Now()));
    KeepHeartbeat();
}

bool TfrmMain::Finish()
{
    // Waits up to kFinishWaitMs for pending runs to be written; runs still unwritten are kept in a
    // file for the next start.
    const bool written = recorder_->Finish(kFinishWaitMs, services_.store.AppRelativePath(kKeptRunsPath));
    // Runs kept for the next start are handled: the heartbeat moves past them.
    KeepHeartbeat();
    // The heartbeat is written after its last beat.
    heartbeat_->Flush();
    return written;
}

// Nothing is written until the trigger has checked a second. The beat is computed from now, the
// last checked second and the earliest seconds that the runner and the recorder still hold.
void TfrmMain::KeepHeartbeat()
{
    const auto checked = trigger_->CheckedUpTo();
    if (!checked) return;
    heartbeat_->Beat(Heartbeat::HandledUpTo(services_.clock.Now(), *checked, runner_->EarliestWaitingSecond(),
                                            recorder_->EarliestPendingSecond()));
}

// Playing checks run every 333 ms, whatever the plan check does.
void TfrmMain::tmrCheckPlayingTimer()
{
    Quietly([this] { runner_->CheckPlaying(); });
    FollowMusicTick();
}

void TfrmMain::tmrMusicPlayTimeTimer()
{
    // Ends the music and any plan whose end time has come.
    Quietly([this] { runner_->MusicTick(); });
    FollowMusicTick();
}

void TfrmMain::tmrShutdownTimer()
{
    // Runs the power settings' shutdown check once a second.
    Quietly([this] { power_->Tick(); });
}

// Reloads the power settings, the output delays and the pre-roll, and sets how far ahead the
// trigger queues plans. Called at the first show and after the settings are saved.
void TfrmMain::LoadPowerSettings()
{
    power_->SetSettings(::LoadPowerSettings(services_.ini));
    // Plans are queued early enough for the pre-roll and for the slowest
    // output to be heard on their second.
    QStringList problems;
    outputDelays_ = LoadOutputDelays(services_.ini, &problems);
    qint64 slowest = 0;
    // slowest starts at 0, so with no output delays the lead is the pre-roll alone.
    for (const qint64 delay : std::as_const(outputDelays_)) slowest = std::max(slowest, delay);
    // With a pre-roll of 500 ms and outputs delayed 200 and 800 ms, plans are queued 500 + 800 =
    // 1300 ms ahead.
    trigger_->SetLeadMs(LoadPreRollMs(services_.ini, &problems) + slowest);
    // A setting not taken as written is named once, until it is mended.
    if (problems.isEmpty())
        notices_->Clear(QStringLiteral("settings"));
    else
        notices_->Warn(QStringLiteral("settings"), problems.join(QStringLiteral("；")));
}
