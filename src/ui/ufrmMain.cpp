/*
 * Builds the main window over an Engine. A vertical splitter holds the six plan and calendar lists
 * on tabs, the playing queue and the run log, and beside it sits a fixed-width column with the
 * clock, playback buttons, volume sliders, time displays and command buttons. Commands go through
 * control_, which is the window's own EngineControl unless SetControl supplies another
 * BellControl; the tables, queue, log and status line always come from engine_. Each menu command
 * runs inside Guarded, so a thrown failure ends in a message box and the window keeps running. The
 * editors are handed in through SetEditors and SetBatchAdd, while the side windows are made on
 * first use and kept.
 */
#include "ufrmMain.h"

#include "AccessibleControls.h"

#include "Engine.h"
#include "SinkList.h"
#include "ColumnLayouts.h"
#include "EngineControl.h"
#include "PlayingQueue.h"
#include "FailureNotices.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "Failure.h"
#include "MessageBoxes.h"
#include "ListMenus.h"
#include "ufrmEditHoliday.h"
#include "ufrmEditWorkday.h"
#include "ufrmEditMaster.h"
#include "PlanBook.h"
#include "PlanLists.h"
#include "PlaybackControl.h"
#include "RunLog.h"
#include "VolumeSliders.h"
#include "Words.h"
#include "RowListView.h"
#include "RowTableModel.h"
#include "ListDialogs.h"
#include "ufrmBatchAdd.h"
#include "ufrmChanges.h"
#include "ufrmSchemes.h"
#include "CalendarRules.h"
#include "ufrmEmergency.h"
#include "ufrmWeekSchedule.h"
#include "WeekSchedule.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QHash>
#include <memory>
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

// The right column's fixed width; the splitter beside it takes every other pixel.
constexpr int kRightColumnWidth = 185;
// The starting height of the playing-queue and run-log panes; the plan panel takes the rest.
constexpr int kPanelHeight = 150;
constexpr int kSplitterWidth = 8;

// setPixelSize fixes the height in device pixels rather than points, so these fonts do not follow
// the point size of the base font.
QFont PixelFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The name is optional: only a label that other code reads later, such as the log caption, gets
// one.
QLabel* PanelLabel(const QString& text, const char* name = nullptr)
{
    auto* label = new QLabel(text);
    if (name) label->setObjectName(QLatin1String(name));
    label->setFont(PixelFont(QStringLiteral("Tahoma"), 15, true));
    label->setStyleSheet(QStringLiteral("color: black;"));
    return label;
}

// Shows a time display's text and gives it to screen readers as the label's name.
void ShowTime(QLabel* label, const QString& text)
{
    // A label whose text has not changed is not set again, so the one-second clock tick does not
    // reset its accessible name every time.
    if (label->text() == text) return;
    label->setText(text);
    label->setAccessibleName(text);
}

// The label is returned through the reference so the caller keeps it for later updates. It starts
// at 00:00:00, with that text as its accessible name and the caption as its description.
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

// The cell of the list's focused row; empty without one.
QString FocusedCell(const RowTableModel& table, int column)
{
    // No focused row is given as -1. The empty string returned then is what callers test to do
    // nothing.
    return table.FocusedRow() < 0 ? QString() : table.GetCell(column, table.FocusedRow());
}

}  // namespace

// control_ starts as ownControl_'s pointer, so ownControl_ must be constructed before control_
// reads it.
TfrmMain::TfrmMain(Engine& engine, QWidget* parent)
    : QMainWindow(parent), engine_(engine), ownControl_(std::make_unique<EngineControl>(engine)), control_(ownControl_.get())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Caption());
    setWindowIcon(QIcon(QStringLiteral(":/jiyin.svg")));
    QFont base = font();
    base.setPixelSize(13);
    setFont(base);
    // The clock timer runs every second and drives ShowClock, which refreshes both the clock and
    // the next-bell line.
    auto* clockTimer = new QTimer(this);
    clockTimer->setObjectName(QStringLiteral("tmrDateTime"));
    clockTimer->setInterval(1000);
    connect(clockTimer, &QTimer::timeout, this, &TfrmMain::ShowClock);
    clockTimer->start();

    // BuildLayout creates the lists and buttons that BuildMenus and WirePlayback then connect, so
    // it must run first or those members would still be null.
    BuildLayout();
    BuildMenus();
    WirePlayback();
    resize(914, 602);
    // One immediate tick, so the clock does not show an empty label until the first second has
    // passed.
    ShowClock();
}

TfrmMain::~TfrmMain() = default;

QString TfrmMain::NextBellLine() const { return engine_.NextBellLine(); }

QString TfrmMain::Caption() { return Engine::Title(); }

QString TfrmMain::QuitQuestion()
{
    return QStringLiteral("是否要关闭软件？\r\r选择【是】关闭软件，选择【否】取消操作");
}

// Builds the context menus, keys and commands of the four plan lists, then the holiday and workday
// lists, then the playing queue and the run log.
void TfrmMain::BuildMenus()
{
    struct PlanList {
        QString kind;
        RowTableModel* table;
        RowListView* list;
        QString suffix;
        QString addName;
        // A pointer to an Editors member, so the editor is looked up when an action fires; the
        // editors arrive later through SetEditors and may be null.
        TfrmEditMaster* Editors::*editor;
    };
    // The vst list pointers were filled by BuildPlanPanel, which BuildLayout ran before this.
    const PlanList planLists[] = {
        {Kind::Once, &engine_.OnceTable(), vstOnce_, QStringLiteral("Once"), QStringLiteral("mniNAddOnce"), &Editors::once},
        {Kind::Day, &engine_.DayTable(), vstDay_, QStringLiteral("Day"), QStringLiteral("mniAddDay"), &Editors::day},
        {Kind::Week, &engine_.WeekTable(), vstWeek_, QStringLiteral("Week"), QStringLiteral("mniAddWeek"), &Editors::week},
        {Kind::Month, &engine_.MonthTable(), vstMonth_, QStringLiteral("Month"), QStringLiteral("mniAddMonth"), &Editors::month},
    };
    PlanLists* lists = &engine_.Lists();
    // One pass per kind: the same set of menu entries, each bound to that kind's table and editor.
    for (const PlanList& p : planLists) {
        const ListMenu menu = BuildListMenu(this, p.suffix, p.addName, true);
        AttachMenu(p.list, menu.menu, {menu.test, menu.edit, menu.copy, menu.remove, menu.enable, menu.disable});
        const QString kind = p.kind;
        RowTableModel* table = p.table;
        // The refresh key reloads this kind's table from the engine.
        AttachKeys(p.list, menu.edit, menu.remove, [=, this] { Guarded([=, this] { engine_.ReloadKind(kind); }); });
        connect(menu.test, &QAction::triggered, this, [=, this] {
            Guarded([=, this] {
                // Preview listening works on the focused plan's ID; with no focused row, nothing
                // happens.
                if (table->FocusedRow() >= 0) control_->TestListen(table->GetCell(PlanColumn::ID, table->FocusedRow()));
            });
        });
        const auto editor = p.editor;
        connect(menu.add, &QAction::triggered, this, [this, editor] {
            // With no editor set for the kind, 添加 does nothing.
            if (TfrmEditMaster* e = editors_.*editor) e->OpenForAdd();
        });
        // The editors open from the plan's record, as the engine loaded it.
        const auto focusedPlan = [this, table]() -> std::optional<PlanRow> {
            if (table->FocusedRow() < 0) return std::nullopt;
            const auto plan = engine_.Plans().Find(table->GetCell(PlanColumn::ID, table->FocusedRow()));
            return plan ? std::optional<PlanRow>(plan->row) : std::nullopt;
        };
        // 修改, a double-click and 复制 all share this lookup; each does nothing without both an
        // editor and a plan.
        const auto edit = [this, editor, focusedPlan] {
            TfrmEditMaster* e = editors_.*editor;
            if (const auto plan = focusedPlan(); e && plan) e->OpenForChange(*plan);
        };
        connect(menu.edit, &QAction::triggered, this, edit);
        // 批量添加, for the daily and weekly lists.
        if (kind == Kind::Day || kind == Kind::Week) {
            // Placed just before 修改 in the menu; the batch window is opened for this kind when one
            // has been set.
            auto* batch = new QAction(QStringLiteral("批量添加…"), menu.menu);
            batch->setObjectName(QStringLiteral("mniBatch") + p.suffix);
            menu.menu->insertAction(menu.edit, batch);
            connect(batch, &QAction::triggered, this, [this, kind] {
                if (batchAdd_) batchAdd_->OpenFor(kind);
            });
        }
        // The plans of all four lists to and from a CSV file.
        auto* exportPlans = new QAction(QStringLiteral("导出计划…"), menu.menu);
        exportPlans->setObjectName(QStringLiteral("mniExportPlans") + p.suffix);
        auto* importPlans = new QAction(QStringLiteral("导入计划…"), menu.menu);
        importPlans->setObjectName(QStringLiteral("mniImportPlans") + p.suffix);
        menu.menu->addSeparator();
        menu.menu->addAction(importPlans);
        menu.menu->addAction(exportPlans);
        connect(exportPlans, &QAction::triggered, this, [this] { Guarded([this] { ExportPlans(); }); });
        connect(importPlans, &QAction::triggered, this, [this] { Guarded([this] { ImportPlans(); }); });
        // 复制: a new plan from the chosen one's values.
        connect(menu.copy, &QAction::triggered, this, [this, editor, focusedPlan] {
            TfrmEditMaster* e = editors_.*editor;
            if (const auto plan = focusedPlan(); e && plan) e->OpenForCopy(*plan);
        });
        connect(p.list, &QAbstractItemView::doubleClicked, this, edit);
        // Wraps an action's command in Guarded, so a failing command shows its message instead of
        // ending the program.
        const auto command = [this](QAction* action, std::function<void()> run) {
            connect(action, &QAction::triggered, this, [this, run] { Guarded(run); });
        };
        // The focused plan's commands act on its ID; those of the whole list
        // on every plan of the kind (删除全部 after a Yes).
        const auto focused = [table](std::function<void(const QString& id)> run) {
            return [table, run] {
                if (const QString id = FocusedCell(*table, PlanColumn::ID); !id.isEmpty()) run(id);
            };
        };
        // An empty ID in DeletePlans and SetPlanStatus means every plan of the kind; a single plan
        // always passes its own ID.
        command(menu.remove, focused([=, this](const QString& id) { control_->DeletePlans(kind, id, Told()); }));
        command(menu.removeAll, [=, this] {
            // 删除全部 sends nothing unless the user answers Yes.
            if (engine_.Edges().boxes.AskYesNo(PlanLists::DeleteAllPlansQuestion(kind))) control_->DeletePlans(kind, QString(), Told());
        });
        command(menu.enable, focused([=, this](const QString& id) { control_->SetPlanStatus(kind, id, Status::Enabled, Told()); }));
        command(menu.disable, focused([=, this](const QString& id) { control_->SetPlanStatus(kind, id, Status::Disabled, Told()); }));
        command(menu.enableAll, [=, this] { control_->SetPlanStatus(kind, QString(), Status::Enabled, Told()); });
        command(menu.disableAll, [=, this] { control_->SetPlanStatus(kind, QString(), Status::Disabled, Told()); });
    }

    // The holiday and make-up workday lists: the same menu, keys and commands.
    struct SideList {
        QString suffix;
        RowListView* list;
        RowTableModel* table;
        QString word;  // the list's word for the engine
        int idColumn;
        QString deleteAllQuestion;
        std::function<void()> reload;
        std::function<void()> openForAdd;
        std::function<void(const RowCells&)> openForChange;
    };
    // Each side list reloads through PlanLists; the add and change hooks test the editor first,
    // because it may not have been set yet.
    const SideList sideLists[] = {
        {QStringLiteral("Holiday"), vstHoliday_, &engine_.HolidayTable(), Engine::kHolidayList, HolidayColumn::ID,
         PlanLists::DeleteAllHolidaysQuestion(), [=] { lists->ReloadHolidayTable(); },
         [this] { if (editors_.holiday) editors_.holiday->OpenForAdd(); },
         [this](const RowCells& row) { if (editors_.holiday) editors_.holiday->OpenForChange(row); }},
        {QStringLiteral("Workday"), vstWorkday_, &engine_.WorkdayTable(), Engine::kWorkdayList, WorkdayColumn::ID,
         PlanLists::DeleteAllWorkdaysQuestion(), [=] { lists->ReloadWorkdayTable(); },
         [this] { if (editors_.workday) editors_.workday->OpenForAdd(); },
         [this](const RowCells& row) { if (editors_.workday) editors_.workday->OpenForChange(row); }},
    };
    for (const SideList& side : sideLists) {
        // The add action is named mniAdd plus the suffix, for example mniAddHoliday.
        const ListMenu menu = BuildListMenu(this, side.suffix, QStringLiteral("mniAdd") + side.suffix, false);
        AttachMenu(side.list, menu.menu, {menu.edit, menu.remove, menu.enable, menu.disable});
        const auto reload = side.reload;
        AttachKeys(side.list, menu.edit, menu.remove, [=, this] { Guarded(reload); });
        connect(menu.add, &QAction::triggered, this, side.openForAdd);
        RowTableModel* table = side.table;
        const auto openForChange = side.openForChange;
        const auto edit = [table, openForChange] {
            // The row's cells are passed only when RowNode returns a row for the focused index.
            if (const RowCells* row = table->RowNode(table->FocusedRow())) openForChange(*row);
        };
        connect(menu.edit, &QAction::triggered, this, edit);
        connect(side.list, &QAbstractItemView::doubleClicked, this, edit);
        const QString word = side.word;
        const int idColumn = side.idColumn;
        const QString question = side.deleteAllQuestion;
        // Takes its ID from the list's own ID column, which differs between holidays and workdays.
        const auto focused = [table, idColumn](std::function<void(const QString& id)> run) {
            return [table, idColumn, run] {
                if (const QString id = FocusedCell(*table, idColumn); !id.isEmpty()) run(id);
            };
        };
        // Builds the 启用 or 停用 command for the focused row; an empty ID in the all-rows commands
        // means every row of the list.
        const auto setStatus = [=, this](bool enable) {
            return focused([=, this](const QString& id) { control_->SetSideStatus(word, id, enable, Told()); });
        };
        const std::pair<QAction*, std::function<void()>> commands[] = {
            {menu.remove, focused([=, this](const QString& id) { control_->DeleteSide(word, id, Told()); })},
            {menu.removeAll, [=, this] {
                 if (engine_.Edges().boxes.AskYesNo(question)) control_->DeleteSide(word, QString(), Told());
             }},
            {menu.enable, setStatus(true)},
            {menu.disable, setStatus(false)},
            {menu.enableAll, [=, this] { control_->SetSideStatus(word, QString(), true, Told()); }},
            {menu.disableAll, [=, this] { control_->SetSideStatus(word, QString(), false, Told()); }},
        };
        // Each command is connected to its action and runs inside Guarded.
        for (const auto& [action, run] : commands) connect(action, &QAction::triggered, this, [this, run] { Guarded(run); });
        menu.menu->addSeparator();
        // Both side menus offer the same calendar import, which may add holidays and make-up
        // workdays alike.
        QAction* import = menu.menu->addAction(QStringLiteral("从日历文件导入…"));
        import->setObjectName(QStringLiteral("mniImport") + side.suffix);
        connect(import, &QAction::triggered, this, [this] { Guarded([this] { ImportCalendar(); }); });
    }

    auto* pmPlaying = new QMenu(this);
    pmPlaying->setObjectName(QStringLiteral("pmPlaying"));
    QAction* stopThisPlan = pmPlaying->addAction(style()->standardIcon(QStyle::SP_MediaStop), QStringLiteral("停止所选计划"));
    stopThisPlan->setObjectName(QStringLiteral("mniStopThisPlan"));
    AttachMenu(vstPlaying_, pmPlaying, {stopThisPlan});
    connect(stopThisPlan, &QAction::triggered, this, [this] {
        Guarded([this] {
            // Without a focused queue entry, nothing is stopped. The stop names the plan's ID
            // together with firedFor, the firing that entry was queued for.
            const int index = engine_.Queue().FocusedIndex();
            if (index < 0) return;
            const QueueEntry& entry = engine_.Queue().At(index);
            control_->StopEntry(entry.plan.row.ID, entry.firedFor);
        });
    });

    const LogMenu log = BuildLogMenu(this);
    AttachMenu(vstLog_, log.menu);
    RunLog* runLog = &engine_.Log();
    // The refresh key keeps the current filter: today's log when the caption is today's, otherwise
    // the whole log.
    AttachKeys(vstLog_, nullptr, nullptr,
               [=, this] { Guarded([=] { runLog->LoadRunLog(runLog->Caption() == RunLog::TodayCaption()); }); });
    connect(log.showToday, &QAction::triggered, this, [=, this] { Guarded([=] { runLog->LoadRunLog(true); }); });
    connect(log.showAll, &QAction::triggered, this, [=, this] { Guarded([=] { runLog->LoadRunLog(false); }); });
    // Clearing the log runs outside Guarded; a failure the engine reports comes back through Told.
    connect(log.removeAll, &QAction::triggered, this, [this] { control_->ClearLog(Told()); });
    log.menu->addSeparator();
    QAction* exportLog = log.menu->addAction(QStringLiteral("导出运行日志…"));
    exportLog->setObjectName(QStringLiteral("mniExportLog"));
    connect(exportLog, &QAction::triggered, this, [this] { Guarded([this] { ExportRunLog(); }); });
    QAction* changes = log.menu->addAction(QStringLiteral("变更记录…"));
    changes->setObjectName(QStringLiteral("mniChanges"));
    connect(changes, &QAction::triggered, this, [this] { ChangesWindow()->OpenAndFill(); });
    // The label above the log follows the run log's caption, for example when the filter switches
    // between today and all.
    connect(runLog, &RunLog::CaptionChanged, lblLogTip_, &QLabel::setText);
}

// Every menu command and button passes through here.
void TfrmMain::Guarded(const std::function<void()>& command)
{
    // A failing command ends here, with its message; the program runs on.
    RunReported(engine_.Edges().boxes, command);
}

RowListView* TfrmMain::MakeList(RowTableModel& table, const char* name, const QString& accessibleName)
{
    auto* list = new RowListView(table);
    list->setObjectName(QLatin1String(name));
    list->setAccessibleName(accessibleName);
    return list;
}



void TfrmMain::BuildLayout()
{
    // Everything sits in one widget, so the whole window can scroll as a unit.
    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(5, 0, 5, 5);
    row->setSpacing(5);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(kSplitterWidth);
    // No pane can be dragged to nothing.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(BuildPlanPanel());

    auto* playing = new QWidget;
    auto* playingLayout = new QVBoxLayout(playing);
    playingLayout->setContentsMargins(0, 0, 0, 0);
    playingLayout->setSpacing(2);
    playingLayout->addWidget(PanelLabel(QStringLiteral("↓ 正在执行的计划 (停止: 请在列表框中点击鼠标右键)")));
    vstPlaying_ = MakeList(engine_.PlayingQueue(), "vstPlaying", QStringLiteral("正在执行的计划"));
    playingLayout->addWidget(vstPlaying_);
    splitter->addWidget(playing);

    auto* log = new QWidget;
    auto* logLayout = new QVBoxLayout(log);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(2);
    lblLogTip_ = PanelLabel(QStringLiteral("↓ 今天运行日志 (筛选: 请在列表框中点击鼠标右键)"), "lblLogTip");
    logLayout->addWidget(lblLogTip_);
    vstLog_ = MakeList(engine_.LogTable(), "vstLog", QStringLiteral("运行日志"));
    logLayout->addWidget(vstLog_);
    splitter->addWidget(log);

    // Extra height goes to the plan panel alone; the queue and the log keep their starting height
    // until the user moves the splitter.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({400, kPanelHeight, kPanelHeight});

    row->addWidget(splitter, 1);
    row->addWidget(BuildRightColumn());
    // On a screen smaller than the controls need, the window still fits the
    // screen (a Wayland compositor rejects a maximised window larger than it
    // offered) and the controls scroll.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("scrMain"));
    // The content follows the scroller's size down to its own minimum; below that, scroll bars
    // appear.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: it follows the focused control.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setAccessibleName(QStringLiteral("主窗口"));
    scroller->setWidget(central);
    setCentralWidget(scroller);

    // The status line shows the engine's failure notices in bold red; its accessible name carries
    // the same text.
    lblStatus_ = new QLabel;
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    statusBar()->addWidget(lblStatus_, 1);
    const auto showStatus = [this](const QString& text) {
        lblStatus_->setText(text);
        lblStatus_->setAccessibleName(text);
    };
    // What the engine said before this window was made is shown too.
    showStatus(engine_.Notices().StatusText());
    // Later changes follow from the notice list's signal.
    connect(&engine_.Notices(), &FailureNotices::StatusChanged, this, showStatus);
}

// The tabs, in order: one-off, daily, weekly, monthly, holidays and make-up workdays. Index 0, the
// one-off list, is what FormShow selects.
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
        RowTableModel* table;
        const char* listName;
        RowListView** list;
    };
    // Each entry writes the list it makes through its pointer into the matching vst member, which
    // BuildMenus reads afterwards.
    const Tab tabs[] = {
        {"tbshtOnce", QStringLiteral("★一次性定时播放（不排除节假日）"), &engine_.OnceTable(), "vstOnce", &vstOnce_},
        {"tbshtDay", QStringLiteral("★每天定时播放"), &engine_.DayTable(), "vstDay", &vstDay_},
        {"tbshtWeek", QStringLiteral("★每周定时播放"), &engine_.WeekTable(), "vstWeek", &vstWeek_},
        {"tbshtMonth", QStringLiteral("★每月定时播放"), &engine_.MonthTable(), "vstMonth", &vstMonth_},
        {"tbshtHoliday", QStringLiteral("☆排除节假日"), &engine_.HolidayTable(), "vstHoliday", &vstHoliday_},
        {"tbshtWorkday", QStringLiteral("☆调休上班日"), &engine_.WorkdayTable(), "vstWorkday", &vstWorkday_},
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
    // The daily tab's list keeps at least 85 px; a QTabWidget sizes its pages together, so this
    // sets a floor for all six.
    vstDay_->setMinimumHeight(85);
    pgcPlan_->setCurrentIndex(0);
    layout->addWidget(pgcPlan_, 1);
    return panel;
}

// The fixed-width column: clock, playback, the three time displays, the next bell line and the
// command buttons, top to bottom.
QWidget* TfrmMain::BuildRightColumn()
{
    auto* column = new QWidget;
    column->setFixedWidth(kRightColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* clockGroup = new QGroupBox(QStringLiteral("北京时间"));
    clockGroup->setObjectName(QStringLiteral("gbClock"));
    clockGroup->setFixedHeight(87);
    // A system clock in another time zone says so: the caption names what
    // it shows (the service's clock, for a window attached to it).
    connect(&engine_, &Engine::ClockCaptionChanged, clockGroup, &QGroupBox::setTitle);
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
        // The buttons start disabled; ShowPlaybackState enables them as the engine's playback
        // state allows.
        button->setEnabled(false);
        buttons->addWidget(button, 1);
        *b.button = button;
    }
    playLayout->addLayout(buttons);
    struct Slider {
        const char* name;
        QString caption;
        QString hint;
        QString spoken;
        QSlider** slider;
    };
    const Slider sliders[] = {
        {"trckbrLeft", QStringLiteral("左"), QStringLiteral("调整左声道"), QStringLiteral("左声道音量"), &trckbrLeft_},
        {"trckbrRight", QStringLiteral("右"), QStringLiteral("调整右声道"), QStringLiteral("右声道音量"), &trckbrRight_},
    };
    for (const Slider& s : sliders) {
        auto* caption = new QLabel(s.caption);
        caption->setAlignment(Qt::AlignCenter);
        auto* slider = new VolumeSlider;
        slider->setObjectName(QLatin1String(s.name));
        slider->setAccessibleName(s.spoken);
        slider->setToolTip(s.hint);
        // Slider positions run from 0 to 255.
        slider->setRange(0, 255);
        // Each caption is tied to its slider as a buddy label.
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

    // Replaced each second by ShowClock and on mute changes by ShowMute.
    lblNextPlan_ = new QLabel(QStringLiteral("下一个计划：无"));
    lblNextPlan_->setObjectName(QStringLiteral("lblNextPlan"));
    lblNextPlan_->setWordWrap(true);
    // Two lines at least, more for a long name: the whole line is always
    // shown. The countdown keeps its width, so the column is laid out again
    // only when the bell changes.
    lblNextPlan_->setMinimumHeight(2 * lblNextPlan_->fontMetrics().lineSpacing() + 4);
    // The label may grow taller than its minimum but not shrink below it.
    lblNextPlan_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    lblNextPlan_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblNextPlan_->setAccessibleName(lblNextPlan_->text());
    layout->addWidget(lblNextPlan_);
    btnWeekSchedule_ = new QPushButton(QStringLiteral("本周播放安排"));
    btnWeekSchedule_->setObjectName(QStringLiteral("btnWeekSchedule"));
    btnWeekSchedule_->setFixedHeight(30);
    layout->addWidget(btnWeekSchedule_);
    btnSchemes_ = new QPushButton(QStringLiteral("作息方案"));
    btnSchemes_->setObjectName(QStringLiteral("btnSchemes"));
    btnSchemes_->setFixedHeight(30);
    layout->addWidget(btnSchemes_);
    btnMuteToday_ = new QPushButton(QStringLiteral("今日静音"));
    btnMuteToday_->setObjectName(QStringLiteral("btnMuteToday"));
    btnMuteToday_->setFixedHeight(30);
    layout->addWidget(btnMuteToday_);
    btnEmergency_ = new QPushButton(QStringLiteral("紧急广播"));
    btnEmergency_->setObjectName(QStringLiteral("btnEmergency"));
    btnEmergency_->setFixedHeight(30);
    btnEmergency_->setStyleSheet(QStringLiteral("QPushButton { color: #b00020; font-weight: bold; }"));
    layout->addWidget(btnEmergency_);
    layout->addSpacing(5);

    btnSetting_ = new QPushButton(QStringLiteral("系统设置"));
    btnSetting_->setObjectName(QStringLiteral("btnSetting"));
    btnSetting_->setFixedHeight(35);
    layout->addWidget(btnSetting_);
    return column;
}

// Connects the playback buttons, side-window buttons, mute and settings buttons, and the volume
// sliders to the engine and control_.
void TfrmMain::WirePlayback()
{
    PlaybackControl* playback = &engine_.Playback();
    // Each change of the engine's playback state refreshes the three time displays and the button
    // states.
    connect(playback, &PlaybackControl::Changed, this, &TfrmMain::ShowPlaybackState);
    // Attached to the service, the buttons command the engine that rings.
    connect(btnPlay_, &QPushButton::clicked, this, [this] { Guarded([this] { control_->Play(); }); });
    connect(btnPause_, &QPushButton::clicked, this, [this] { Guarded([this] { control_->Pause(); }); });
    connect(btnStop_, &QPushButton::clicked, this, [this] { Guarded([this] { control_->Stop(); }); });
    connect(btnWeekSchedule_, &QPushButton::clicked, this, [this] { Guarded([this] { WeekScheduleWindow()->OpenAndFill(); }); });
    connect(btnSchemes_, &QPushButton::clicked, this, [this] { Guarded([this] { SchemesWindow()->OpenAndFill(); }); });
    // What any client changes in the timetables shows here.
    connect(&engine_, &Engine::ListReloaded, this, [this](const QString& list) {
        // The timetable window refills only while it is open, and only when the reloaded list is
        // the timetable list or one of the plan tables.
        if (schemes_ && schemes_->isVisible() && (list == ListCommands::kSchemeList || engine_.PlanTable(list))) schemes_->Fill();
    });
    connect(btnEmergency_, &QPushButton::clicked, this, &TfrmMain::OpenEmergency);
    connect(btnMuteToday_, &QPushButton::clicked, this, [this] { Guarded([this] { MuteTodayClicked(); }); });
    // 今日静音 from any client (the web page, jiyinctl, the service) shows here.
    connect(&engine_, &Engine::MuteChanged, this, &TfrmMain::ShowMute);
    // The button shows the current mute state from the start, not only after the first change.
    ShowMute(engine_.MutedToday());
    connect(btnSetting_, &QPushButton::clicked, this, [this] {
        // With no settings dialog set, the button does nothing; otherwise it shows that dialog and
        // brings it to the front.
        if (!settingsDialog_) return;
        settingsDialog_->show();
        settingsDialog_->raise();
        settingsDialog_->activateWindow();
    });

    // Every change of position writes its channel, the first one included.
    VolumeSliders* sliders = &engine_.Volume();
    connect(trckbrLeft_, &QSlider::valueChanged, this, [=](int position) { sliders->LeftChanged(position); });
    connect(trckbrRight_, &QSlider::valueChanged, this, [=](int position) { sliders->RightChanged(position); });
    // The stored positions; the connections above are already in place, so setting them writes
    // both channels once.
    const VolumeSliders::Positions positions = sliders->InitVolumeSliders();
    trckbrLeft_->setValue(positions.left);
    trckbrRight_->setValue(positions.right);
    // A volume change made elsewhere moves the sliders through FollowVolume.
    connect(&engine_, &Engine::VolumeChanged, this, &TfrmMain::FollowVolume);
}

void TfrmMain::FollowVolume()
{
    // A change made elsewhere moves the sliders without writing it back; a
    // slider the user is dragging is left alone.
    const auto positions = engine_.Volume().CurrentPositions();
    // With no positions known, the sliders stay where they are.
    if (!positions) return;
    // Each slider is handled on its own: if the left one is being dragged, it is skipped while the
    // right one still moves.
    for (auto [slider, position] : {std::pair{trckbrLeft_, positions->left}, {trckbrRight_, positions->right}}) {
        if (slider->isSliderDown() || slider->value() == position) continue;
        // Blocking valueChanged for this one set keeps the move from being written back through
        // LeftChanged or RightChanged.
        const QSignalBlocker quiet(slider);
        slider->setValue(position);
    }
}

// Runs on every Changed from PlaybackControl: three time texts and the enabled state of the three
// buttons.
void TfrmMain::ShowPlaybackState()
{
    const PlaybackState& state = engine_.Playback().State();
    ShowTime(lblRemainingPlan_, state.PlanEndText());
    ShowTime(lblAllTime_, state.LengthText());
    ShowTime(lblRemainingTime_, state.RemainingText());
    btnPlay_->setEnabled(state.playEnabled);
    btnPause_->setEnabled(state.pauseEnabled);
    btnStop_->setEnabled(state.stopEnabled);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // shown_ makes FormShow run on the first show only; hiding and showing the window again
    // neither restarts the engine nor resets the tab.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

// The answer to commands sent through control_: a failure with text is shown in a plain box, while
// success and a failure without text stay silent.
BellControl::Done TfrmMain::Told()
{
    return [this](const EditResult& result) {
        if (!result.done && !result.failure.isEmpty()) engine_.Edges().boxes.ShowPlain(result.failure);
    };
}

// A null control returns the window to its own EngineControl.
void TfrmMain::SetControl(BellControl* control) { control_ = control ? control : ownControl_.get(); }

void TfrmMain::FormShow()
{
    // A window that follows the service shows its bells and rings none.
    if (control_ == ownControl_.get()) engine_.Start();
    // The one-off tab is selected on first show.
    pgcPlan_->setCurrentIndex(0);
}

void TfrmMain::ImportCalendar()
{
    // Today's date, taken from the engine's clock, is passed along with the store, the message
    // boxes and control_.
    ImportCalendarFile(this, engine_.Edges().store, engine_.Edges().boxes, *control_, engine_.Edges().clock.Now().date());
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Closing needs a Yes. Closed is emitted only then; No ignores the event and the window stays.
    if (engine_.Edges().boxes.AskYesNo(QuitQuestion())) {
        event->accept();
        emit Closed();
    } else {
        event->ignore();
    }
}

// Runs each second from tmrDateTime. The next-bell line is refreshed here as well, so its
// countdown moves with the clock.
void TfrmMain::ShowClock()
{
    const QDateTime now = engine_.Edges().clock.Now();
    ShowTime(pnlTime_, DateTimeText::ClockText(now));
    // Guarded because lblNextPlan_ is set only in BuildRightColumn.
    if (lblNextPlan_) ShowTime(lblNextPlan_, engine_.NextBellLine());
}

void TfrmMain::ExportPlans()
{
    // All of them, the one-off plans that have played too.
    ExportPlansFile(this, engine_.Lists().AllPlans(), engine_.Edges().boxes);
}

// The import goes through control_, so a window attached to the service writes to the engine that
// rings.
void TfrmMain::ImportPlans()
{
    // The engine that rings writes them and reads its lists again.
    ImportPlansFile(this, *control_, engine_.Edges().boxes);
}

void TfrmMain::OpenEmergency()
{
    // The dialog is made once and then shown again with its fields as they were left.
    if (!emergency_) {
        // Attached to the service, the service broadcasts; its refusals
        // reach the status line.
        emergency_ = new TfrmEmergency(
            engine_.Edges().boxes,
            [this](const QString& text, const QString& file, int times) {
                QString refusal;
                // The refusal is captured by reference from inside Guarded and then handed back to
                // the dialog.
                Guarded([&] { refusal = control_->Emergency(text, file, times); });
                return refusal;
            },
            this);
    }
    emergency_->show();
    emergency_->raise();
    emergency_->activateWindow();
}

// Makes the output column of the four plan tables and the queue show each output's description
// instead of its name.
void TfrmMain::SetOutputs(SinkList& sinks)
{
    // Read once per change of the server's outputs, not for every cell
    // painted; shared with the tables, which outlive the window.
    auto descriptions = std::make_shared<QHash<QString, QString>>();
    const std::vector<RowTableModel*> tables{&engine_.OnceTable(), &engine_.DayTable(), &engine_.WeekTable(),
                                                   &engine_.MonthTable(), &engine_.PlayingQueue()};
    // Rebuilds the map from the server's current outputs, keeping only those with a description,
    // then tells every table to repaint its shown texts.
    const auto read = [descriptions, &sinks, tables] {
        descriptions->clear();
        for (const SinkInfo& sink : sinks.Sinks())
            if (!sink.description.isEmpty()) descriptions->insert(sink.name, sink.description);
        for (RowTableModel* table : tables) table->ShownTextsChanged();
    };
    for (RowTableModel* table : tables) {
        // An output named out1 with the description Hall shows as Hall with its channel; a name
        // the server no longer lists shows as out1 itself.
        table->SetShownText(PlanColumn::OutputText, [table, descriptions](int row) {
            const QString output = table->GetCell(PlanColumn::Output, row);
            return OutputText(descriptions->value(output, output), table->GetCell(PlanColumn::Channel, row));
        });
    }
    // Read once now, then again on each Changed from the sink list.
    read();
    connect(&sinks, &SinkList::Changed, this, read);
}

QString TfrmMain::MuteQuestion()
{
    return QStringLiteral("确定今日静音吗？\r\r今天余下的每天、每周、每月定时播放都不播放（一次性定时播放照常），"
                          "明天起照常打铃；可随时点【恢复】。");
}

void TfrmMain::MuteTodayClicked()
{
    // The button toggles: it mutes today when not muted and restores otherwise. Only muting asks
    // first; restoring needs no answer.
    const bool mute = !engine_.MutedToday();
    if (mute && !engine_.Edges().boxes.AskYesNo(MuteQuestion())) return;
    control_->MuteToday(mute);
}

void TfrmMain::ShowMute(bool muted)
{
    // The button's text, tooltip and accessible name follow the engine's mute state, whichever
    // client changed it.
    btnMuteToday_->setText(muted ? QStringLiteral("恢复") : QStringLiteral("今日静音"));
    btnMuteToday_->setToolTip(muted ? QStringLiteral("今天余下的铃声恢复播放") : QStringLiteral("今天余下的每天、每周、每月定时播放不播放"));
    btnMuteToday_->setAccessibleName(btnMuteToday_->text());
    // The next bell and an open week schedule change with the mute state, so both are refreshed
    // here.
    if (lblNextPlan_) ShowTime(lblNextPlan_, engine_.NextBellLine());
    if (weekSchedule_ && weekSchedule_->isVisible()) weekSchedule_->OpenAndFill();
}

TfrmWeekSchedule* TfrmMain::WeekScheduleWindow()
{
    // Made on first use and kept. Its schedule covers seven days from the clock's today, with the
    // engine's mute date taken into account.
    if (!weekSchedule_) {
        weekSchedule_ = new TfrmWeekSchedule(
            [this] {
                return BuildWeekSchedule(engine_.Rules(), engine_.Plans(), engine_.Edges().clock.Now().date(), 7,
                                         engine_.MutedFrom());
            },
            [this] { return engine_.Edges().clock.Now(); }, this);
        weekSchedule_->SetDayNote([this](const QDate& date) {
            // The note is the day's timetable name followed by the term week. For example, scheme
            // 夏季 in week 3 gives 夏季，第 3 周; no scheme gives 第 3 周 alone; week 0 adds no week.
            QString note = engine_.Rules().DayOf(date).scheme.scheme;
            if (const int week = engine_.Rules().TermWeekOf(date); week != 0)
                note += (note.isEmpty() ? QString() : QStringLiteral("，")) + QStringLiteral("第 %1 周").arg(week);
            return note;
        });
    }
    return weekSchedule_;
}

QStringList TfrmMain::SchemeNames() const
{
    QStringList names;
    // The names come in the calendar's order.
    for (const SchemeCalendar::Scheme& scheme : engine_.Rules().Schemes().schemes) names << scheme.name;
    return names;
}

void TfrmMain::SetEditors(const Editors& editors)
{
    editors_ = editors;
    // The editors call SchemeNames each time they need the list, so a timetable added later
    // appears without calling SetEditors again.
    for (TfrmEditMaster* editor : {editors.once, editors.day, editors.week, editors.month})
        if (editor) editor->SetSchemeNames([this] { return SchemeNames(); });
}

void TfrmMain::SetBatchAdd(TfrmBatchAdd* batch)
{
    batchAdd_ = batch;
    // The batch window reads the same list of timetable names as the plan editors.
    if (batch) batch->SetSchemeNames([this] { return SchemeNames(); });
}

TfrmSchemes* TfrmMain::SchemesWindow()
{
    if (!schemes_) {
        // Every source function reads the engine when it is called, so the window reflects the
        // engine as it is at that moment.
        TfrmSchemes::Source source;
        source.calendar = [this]() -> const SchemeCalendar& { return engine_.Rules().Schemes(); };
        source.planCounts = [this] { return engine_.Plans().PlansPerScheme(); };
        source.today = [this] { return engine_.Edges().clock.Now().date(); };
        source.todayLine = [this] {
            const QDate today = engine_.Edges().clock.Now().date();
            const CalendarRules::Day day = engine_.Rules().DayOf(today);
            // For example, 今天：夏季（原因） with 第 3 周 appended in term week 3; with no timetable, the
            // 没有适用 line is used instead.
            QString line = day.scheme.scheme.isEmpty() ? QStringLiteral("今天：没有适用的作息方案")
                                                       : QStringLiteral("今天：%1（%2）").arg(day.scheme.scheme, day.scheme.why);
            if (const int week = engine_.Rules().TermWeekOf(today); week != 0) line += QStringLiteral("，第 %1 周").arg(week);
            return line;
        };
        source.makeUpDays = [this] {
            std::vector<std::pair<qint64, QString>> days;
            const RowTableModel& table = engine_.WorkdayTable();
            // Each make-up day is given as its numeric ID together with its name and date joined
            // by a space.
            for (int row = 0; row < table.RowCount(); ++row)
                days.emplace_back(table.GetCell(WorkdayColumn::ID, row).toLongLong(),
                                  table.GetCell(WorkdayColumn::WorkdayName, row) + QLatin1Char(' ') + table.GetCell(WorkdayColumn::WorkDate, row));
            return days;
        };
        source.readTimetable = [](const QString& path, const CsesImport::Choice& choice,
                                  QStringList* warnings) -> std::variant<std::vector<PlanRow>, QString> {
            QFile file(path);
            // A file that cannot be opened gives a message naming its path instead of plans.
            if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("无法读取文件：%1").arg(path);
            // At most 4 MiB of the file are read and parsed.
            const auto read = CsesImport::Read(file.read(4 * 1024 * 1024));
            // A parse problem is returned as the message; otherwise the warnings are handed back
            // and the timetable becomes plans under the user's choice.
            if (const QString* problem = std::get_if<QString>(&read)) return *problem;
            *warnings = std::get<CsesImport::Timetable>(read).warnings;
            return CsesImport::Plans(std::get<CsesImport::Timetable>(read), choice);
        };
        // The control is fetched through a function at each use, so a later SetControl reaches
        // this window too.
        schemes_ = new TfrmSchemes(std::move(source), [this]() -> BellControl& { return *control_; }, engine_.Edges().boxes, this);
    }
    return schemes_;
}

TfrmChanges* TfrmMain::ChangesWindow()
{
    if (!changes_) {
        // Made on first use; it lists the engine's changes for the day it is asked about, starting
        // at the clock's today.
        changes_ = new TfrmChanges([this](const QDate& day) { return engine_.Changes().OfDay(day); },
                                   [this] { return engine_.Edges().clock.Now().date(); }, this);
    }
    return changes_;
}

// Exports the engine's run log through a file dialog owned by this window, reporting through the
// engine's message boxes.
void TfrmMain::ExportRunLog() { ExportRunLogFile(this, engine_.Log(), engine_.Edges().boxes); }







