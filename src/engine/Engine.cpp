#include "Engine.h"
#include "ListCommands.h"
#include "EmergencyRequest.h"
#include "SpeechAhead.h"
#include "TodayMute.h"
#include "PlanRule.h"

#include "CalendarRules.h"
#include "ClockWatch.h"
#include "AlertCenter.h"
#include "AlertSettings.h"
#include "AmplifierSwitch.h"
#include "PcWakeFile.h"
#include "ClassroomWake.h"
#include "WakeSettings.h"
#include "SchemeLists.h"
#include "DateTimeText.h"
#include "Clock.h"
#include "ColumnLayouts.h"
#include "FailureNotices.h"
#include "FolderPlaylist.h"
#include "Heartbeat.h"
#include "IniHelper.h"
#include "Notifier.h"
#include "PlanBook.h"
#include "PlanLists.h"
#include "PlanRunner.h"
#include "PlanValues.h"
#include "PlanTrigger.h"
#include "PlaybackControl.h"
#include "PlayingQueue.h"
#include "PowerCheck.h"
#include "PreRoll.h"
#include "Following.h"
#include "ReadinessCheck.h"
#include "RunLog.h"
#include "RunRecorder.h"
#include "SchemaUpgrade.h"
#include "SecondPhasedTimer.h"
#include "SleepGuard.h"
#include "SpeechPrep.h"
#include "SpeechText.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "VolumeControl.h"
#include "VolumeSliders.h"
#include "WeekSchedule.h"
#include "Words.h"
#include "RowTableModel.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <QTimer>

Engine::Engine(Services services, QObject* parent) : QObject(parent), services_(services)
{
    setObjectName(QStringLiteral("engine"));
    // The checks that must see every second of the clock run just after it
    // begins: the music tick first, so that a plan whose music is over ends
    // before the next one fires; then the plan check, three times a second.
    tmrMusicPlayTime_ = MakePhasedTimer("tmrMusicPlayTime", {1}, false, &Engine::MusicTick);
    // The plan check and the once-a-second checks run from Start on: an
    // engine that only shows another engine's bells never rings.
    tmrCheckPlan_ = MakePhasedTimer("tmrCheckPlan", PlanCheckPhases(0), false, &Engine::CheckPlans);
    tmrShutdown_ = MakePhasedTimer("tmrShutdown", {3}, false, &Engine::CheckPower);
    tmrCheckPlaying_ = new QTimer(this);
    tmrCheckPlaying_->setObjectName(QStringLiteral("tmrCheckPlaying"));
    tmrCheckPlaying_->setInterval(333);
    connect(tmrCheckPlaying_, &QTimer::timeout, this, &Engine::CheckPlaying);

    Build();
    // The playing check runs while the queue has rows: an idle engine wakes
    // only for the plan check and the once-a-second checks.
    connect(playingQueue_.get(), &RowTableModel::RowsChanged, this, &Engine::FollowQueue);
    Wire();
    WireSleepGuard();
}

Engine::~Engine()
{
    if (logIndex_) logIndex_->wait();
}

std::vector<int> Engine::PlanCheckPhases(qint64 leadMs)
{
    // Three times a second, and once more where the lead ends before a
    // second, so that a plan is queued the configured lead before its
    // second rather than at the next of the three checks after it.
    std::vector<int> phases{2, 335, 668};
    const int leadPhase = static_cast<int>((1000 - leadMs % 1000) % 1000 + 2) % 1000;
    if (std::find(phases.begin(), phases.end(), leadPhase) == phases.end()) phases.push_back(leadPhase);
    return phases;
}

QString Engine::Title() { return QStringLiteral("霁音定时播放音乐软件 V2.0"); }

QString Engine::NextBellLine() const { return nextBell_->Line(services_.clock.Now()); }

RowTableModel* Engine::PlanTable(const QString& kind)
{
    if (kind == Kind::Once) return onceTable_.get();
    if (kind == Kind::Day) return dayTable_.get();
    if (kind == Kind::Week) return weekTable_.get();
    if (kind == Kind::Month) return monthTable_.get();
    return nullptr;
}

void Engine::Build()
{
    // The seven row tables, all sortable, then their columns.
    onceTable_ = std::make_unique<RowTableModel>(true);
    dayTable_ = std::make_unique<RowTableModel>(true);
    weekTable_ = std::make_unique<RowTableModel>(true);
    monthTable_ = std::make_unique<RowTableModel>(true);
    holidayTable_ = std::make_unique<RowTableModel>(true);
    workdayTable_ = std::make_unique<RowTableModel>(true);
    // The queue's first row is the plan that plays: its order is not the user's to sort.
    playingQueue_ = std::make_unique<RowTableModel>(false);
    logTable_ = std::make_unique<RowTableModel>(true);

    for (RowTableModel* table : {onceTable_.get(), dayTable_.get(), weekTable_.get(), monthTable_.get(),
                                       playingQueue_.get()})
        DefinePlanColumns(*table);
    DefineHolidayColumns(*holidayTable_);
    DefineWorkdayColumns(*workdayTable_);
    DefineLogColumns(*logTable_);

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
    for (RowTableModel* table : {onceTable_.get(), dayTable_.get(), weekTable_.get(), monthTable_.get(),
                                       holidayTable_.get(), workdayTable_.get()})
        table->SetTextColorRule(planColors);
    playingQueue_->SetTextColorRule(queueColors);
    logTable_->SetTextColorRule(queueColors);

    plans_ = std::make_unique<PlanBook>();
    changes_ = std::make_unique<ChangeRecorder>(services_.store, services_.clock);
    lists_ = std::make_unique<PlanLists>(services_.store, *holidayTable_, workdayTable_.get(), plans_.get(),
                                         changes_.get());
    rules_ = std::make_unique<CalendarRules>(*holidayTable_, *workdayTable_);
    queue_ = std::make_unique<::PlayingQueue>(*playingQueue_);
    nextBell_ = std::make_unique<NextBellFinder>(*rules_, *plans_);
    playback_ = std::make_unique<PlaybackControl>(services_.player, services_.clock);
    volume_ = std::make_unique<VolumeSliders>(services_.volume);
    runLog_ = std::make_unique<RunLog>(services_.store, services_.clock, *logTable_);
    // After its own change the engine reads only what changed: the plan, or
    // the list (a change of every row, a side list, the log).
    edits_ = std::make_unique<ListCommands>(services_.store, *lists_, runLog_.get(), [this](const QString& list, const QString& planId) {
        if (RowTableModel* table = PlanTable(list); table && !planId.isEmpty()) {
            lists_->ReloadPlan(*table, list, planId);
            emit ListReloaded(list);
        } else if (list == ListCommands::kLogList) {
            ReloadLog();
            emit ListReloaded(list);
        } else {
            ReloadList(list);
        }
    });
    notices_ = std::make_unique<FailureNotices>(services_.clock, services_.boxes);
    recorder_ = std::make_unique<RunRecorder>(services_.store, *notices_);
    trigger_ = std::make_unique<PlanTrigger>(services_.clock, *plans_, *queue_, *rules_);
    runner_ = std::make_unique<PlanRunner>(services_.clock, *queue_, *playback_, *recorder_,
                                           services_.store, services_.makePlayer,
                                           [this](const QString& sink) { return outputDelays_.value(sink, 0); });
    folders_ = std::make_unique<FolderPlaylist>(services_.store.AppRelativePath(kFolderPlaylistsPath));
    runner_->SetFolderPlaylist(folders_.get());
    if (services_.speech) {
        speech_ = std::make_unique<SpeechPrep>(*services_.speech, services_.clock);
        runner_->SetSpeech(speech_.get());
    }
    mute_ = std::make_unique<TodayMute>(services_.clock, services_.ini, *notices_, *trigger_, *nextBell_, *changes_);
    if (speech_)
        speechAhead_ = std::make_unique<SpeechAhead>(*speech_, services_.clock, *nextBell_, *plans_, *notices_, *playback_);
    power_ = std::make_unique<PowerCheck>(services_.clock, services_.boxes, services_.commands, *notices_);
    heartbeat_ = std::make_unique<Heartbeat>(services_.store.AppRelativePath(kHeartbeatPath));
    if (services_.readiness)
        readiness_ = std::make_unique<ReadinessCheck>(*services_.readiness, *nextBell_, services_.clock);
    wake_ = std::make_unique<ClassroomWake>(services_.clock, *nextBell_, *notices_);
    amplifiers_ = std::make_unique<AmplifierSwitch>(services_.clock, *nextBell_, services_.commands, *notices_,
                                                    [this] { return runner_->BusyOutputs(); });
    alerts_ = std::make_unique<AlertCenter>(services_.clock, services_.alerts, *notices_);
    alerts_->SetSummary([this] { return DaySummary(); });
    following_ = std::make_unique<Following>(*this, services_.store.AppRelativePath(QStringLiteral("Data\\follow")));
    pcWake_ = std::make_unique<PcWakeFile>(services_.clock, *rules_, *plans_,
                                           services_.store.AppRelativePath(QStringLiteral("Data\\") + PcWakeFile::kFileName));
    if (services_.timeState)
        clockWatch_ = std::make_unique<ClockWatch>(services_.clock, *services_.timeState, services_.ini, *notices_);
}

void Engine::Wire()
{
    // Failures met by the scheduler go to the notices, never a box inside the tick.
    FailureNotices* notices = notices_.get();
    connect(trigger_.get(), &PlanTrigger::BadValue, notices, [notices](const QString& m) { notices->Report(m); });
    connect(plans_.get(), &PlanBook::BadValue, notices, [notices](const QString& m) { notices->Report(m); });
    connect(changes_.get(), &ChangeRecorder::Failed, notices, [notices](const QString& m) { notices->Report(m); });
    trigger_->OnMissed([this](const PlanRow& plan, const QDateTime& second, qint64 lateMs) {
        recorder_->Record(MissedRun(plan, second, lateMs, services_.clock.Now(), trigger_->WasOffAt(second)));
    });
    trigger_->OnMuted([this](const PlanRow& plan, const QDateTime& second) {
        recorder_->Record(MutedRun(plan, second, services_.clock.Now()));
    });
    connect(recorder_.get(), &RunRecorder::Recorded, this, &Engine::RunRecorded);
    // What the clients follow, told as it changes.
    connect(playingQueue_.get(), &RowTableModel::RowsChanged, this, &Engine::QueueChanged);
    connect(plans_.get(), &PlanBook::Changed, this, &Engine::NextBellChanged);
    connect(rules_.get(), &CalendarRules::Changed, this, &Engine::NextBellChanged);
    connect(this, &Engine::NextBellChanged, this, [this] {
        today_.ScheduleChanged();
        pcWake_->BellsChanged();
    });
    connect(pcWake_.get(), &PcWakeFile::Failed, notices, [notices](const QString& m) { notices->Warn(QStringLiteral("pc-wake"), m); });
    connect(pcWake_.get(), &PcWakeFile::Written, notices, [notices] { notices->Clear(QStringLiteral("pc-wake")); });
    connect(mute_.get(), &TodayMute::Silenced, this, &Engine::NextBellChanged);
    connect(mute_.get(), &TodayMute::Changed, this, &Engine::MuteChanged);
    if (speechAhead_)
        connect(speechAhead_.get(), &SpeechAhead::Warned, this, [this](const QString& problem) { Notify(QStringLiteral("⚠ ") + problem); });
    connect(notices, &FailureNotices::StatusChanged, this, &Engine::ProblemsChanged);
    connect(runLog_.get(), &RunLog::PageFailed, notices, [notices](const QString& m) { notices->Report(m); });
    connect(playback_.get(), &PlaybackControl::Changed, this, &Engine::PlaybackChanged);
    connect(playback_.get(), &PlaybackControl::Failed, this, [this](const QString& message) {
        bool endedPlan = false;
        Quietly([&] { endedPlan = runner_->PlaybackFailed(message); });
        // A plan that failed is reported by the runner; a test-listen here.
        if (!endedPlan) notices_->Report(QStringLiteral("sound"), QStringLiteral("播放失败：") + message);
    });
    runner_->OnPlayFailed([this, notices](const QString& message) {
        notices->Report(QStringLiteral("sound"), message);
        Notify(message);
    });
    runner_->OnStarted([this](const PlanRow& plan, std::optional<qint64> delayMs) { emit BellStarted(plan, delayMs); });
    // Problems a bell would meet are told ahead of its second: in the status
    // text and as a desktop notification, never in a box.
    if (readiness_) {
        connect(readiness_.get(), &ReadinessCheck::Changed, notices, [notices](const QString& first) {
            if (first.isEmpty())
                notices->Clear(QStringLiteral("readiness"));
            else
                notices->Warn(QStringLiteral("readiness"), first);
        });
        connect(readiness_.get(), &ReadinessCheck::Found, this, [this](const QString& problem) { Notify(QStringLiteral("⚠ ") + problem); });
        connect(readiness_.get(), &ReadinessCheck::OutputChanged, this, [this](const QString& problem) { alerts_->Set(QStringLiteral("output"), problem); });
    }
    if (clockWatch_)
        connect(clockWatch_.get(), &ClockWatch::Changed, this, [this] {
            MirrorClockCaption(clockWatch_->Caption());
            const auto& state = clockWatch_->State();
            alerts_->Set(QStringLiteral("clock"), state && state->known && !state->synchronized
                                                      ? QStringLiteral("系统时钟未与网络时间同步（NTP）")
                                                      : QString());
        });
    services_.volume.OnChange([this] { emit VolumeChanged(); });
    if (speech_) connect(speech_.get(), &SpeechPrep::Rendered, this, &Engine::SpeechRendered);
}

void Engine::WireSleepGuard()
{
    if (!services_.inhibitor) return;
    sleepGuard_ = std::make_unique<SleepGuard>(*services_.inhibitor, *nextBell_, services_.clock,
                                               [this] { return runner_->HasStartedPlan(); });
}

SecondPhasedTimer* Engine::MakePhasedTimer(const char* name, std::vector<int> offsetsMs, bool active,
                                           void (Engine::*handler)())
{
    auto* timer = new SecondPhasedTimer(services_.clock, std::move(offsetsMs), this);
    timer->setObjectName(QLatin1String(name));
    connect(timer, &SecondPhasedTimer::Timeout, this, handler);
    if (active) timer->Start();
    return timer;
}

void Engine::Notify(const QString& text)
{
    if (services_.notifier) services_.notifier->Notify(Title(), text);
}

void Engine::LoadForView()
{
    const std::function<void()> loads[] = {
        [this] { ReloadAll(); },
        [this] {
            runLog_->LoadRunLog(true);
            today_.SeeLog(*logTable_);
        },
    };
    for (const auto& load : loads) Quietly(load);
}

void Engine::Start()
{
    if (started_) return;
    started_ = true;
    tmrCheckPlan_->Start();
    tmrShutdown_->Start();
    // Each load stands alone: the power settings and the other lists load
    // even when one part of the database cannot be read.
    LoadPowerSettings();
    mute_->Restore();
    // Runs the last run could not write before it ended are written first;
    // the occurrences they ended are done with, whatever the database still
    // says: neither queued again nor counted missed while off.
    QSet<QString> settled;
    for (RunOutcome& run : RunRecorder::TakeKept(services_.store.AppRelativePath(kKeptRunsPath))) {
        if (!run.statusOnly && !run.keepPlanStatus) {
            if (run.plan.PlanType == Kind::Once) settled.insert(run.plan.ID);
            trigger_->Settle(run.plan, run.second);
        }
        recorder_->Record(std::move(run));
    }
    bool schemaFailed = false;
    const std::function<void()> loads[] = {
        [this, &schemaFailed] {
            const QStringList failures = UpgradeSchema(services_.store);
            schemaFailed = !failures.isEmpty();
            if (schemaFailed) notices_->Warn(QStringLiteral("schema"), SchemaFailureText(services_.store, failures.first()));
        },
        [this] {
            lists_->ReloadPlanTables({{Kind::Once, onceTable_.get()},
                                      {Kind::Day, dayTable_.get()},
                                      {Kind::Week, weekTable_.get()},
                                      {Kind::Month, monthTable_.get()}});
            lists_->ReloadHolidayTable();
            TellUnlistedPlans();
        },
        [this] { lists_->ReloadWorkdayTable(); },
        [this] { rules_->SetSchemes(SchemeLists::Load(services_.store)); },
        [this, &settled] { runner_->LoadPlayingQueue(settled); },
        [this] {
            runLog_->LoadRunLog(true);
            today_.SeeLog(*logTable_);
        },
    };
    for (const auto& load : loads) Quietly(load);
    // A follower takes its lists from its centre from here on.
    Quietly([this] { following_->Start(); });
    FollowQueue();
    PrepareSpeech();
    // Bells whose second passed since the last run's last check, or since
    // this process started, are played late or logged missed.
    trigger_->ResumeFrom(services_.startedAt.isValid() ? services_.startedAt : services_.clock.Now(), heartbeat_->Last());
    // A bell due while the program started is checked now, not at the
    // check's next phase.
    CheckPlans();
    // The look at every bell of today and tomorrow comes after that check.
    if (readiness_) QTimer::singleShot(0, this, [this] { Quietly([this] { readiness_->CheckAll(); }); });
    // The run log's index, new on a file made before it, is built beside the
    // bells: on a long log it takes seconds. Old occurrence keys go there too.
    logIndexTold_ = schemaFailed;  // a failing schema step was told already
    const QDateTime forgetBefore = services_.clock.Now().addDays(-RunRecorder::kOccurrenceDays);
    logIndex_.reset(QThread::create([this, forgetBefore] {
        try {
            BuildLogIndex(services_.store);
        } catch (const std::exception& error) {
            logIndexFailure_ = SqliteError::TextOf(error);
            logIndexTransient_ = SqliteError::IsTransient(error);
        }
        try {
            RunRecorder::ForgetOccurrencesBefore(services_.store, forgetBefore);
        } catch (const std::exception&) {
            // Kept until a start that can write: the keys only take room.
        }
    }));
    connect(logIndex_.get(), &QThread::finished, this, &Engine::LogIndexBuilt);
    logIndex_->start(QThread::LowPriority);
}

void Engine::WaitForStartWork()
{
    if (!logIndex_) return;
    logIndex_->wait();
    LogIndexBuilt();
}

void Engine::LogIndexBuilt()
{
    if (logIndexTold_ || !logIndex_ || !logIndex_->isFinished()) return;
    logIndexTold_ = true;
    // A file busy or away for a moment gets its index at the next start.
    if (logIndexFailure_.isEmpty() || logIndexTransient_) return;
    notices_->Warn(QStringLiteral("schema"), SchemaFailureText(services_.store, logIndexFailure_));
}

bool Engine::Finish()
{
    WaitForStartWork();  // the index's lock on the file is gone before the last writes
    const bool written = recorder_->Finish(kFinishWaitMs, services_.store.AppRelativePath(kKeptRunsPath));
    folders_->WaitForWrites();
    pcWake_->WaitForWrite();
    // Runs kept for the next start are handled: the heartbeat moves past them.
    KeepHeartbeat();
    heartbeat_->Flush();
    return written;
}

void Engine::LoadPowerSettings()
{
    power_->SetSettings(::LoadPowerSettings(services_.ini));
    // Plans are queued early enough for the pre-roll and for the slowest
    // output to be heard on their second.
    QStringList problems;
    WakeSettings wake = WakeSettings::Load(services_.ini);
    problems << wake.problems;
    pcWake_->SetMinutesBefore(wake.pcMinutesBefore);
    wake_->SetSettings(std::move(wake));
    AmplifierSettings amplifiers = AmplifierSettings::Load(services_.ini);
    problems << amplifiers.problems;
    amplifiers_->SetSettings(std::move(amplifiers));
    AlertSettings alerts = AlertSettings::Load(services_.ini);
    problems << alerts.problems;
    try {
        ResultTable secret = services_.store.QueryTable(QStringLiteral("select Value from tb_Secret where Name = ?"), kDatabasePath,
                                                        {kSmtpPasswordSecret});
        if (!secret.Eof()) alerts.smtpPassword = secret.FieldAsString(QStringLiteral("Value"));
    } catch (const std::exception&) {
        // A file without the table (or busy now): mail goes without a login.
    }
    alerts_->SetSettings(std::move(alerts));
    outputDelays_ = LoadOutputDelays(services_.ini, &problems);
    qint64 slowest = 0;
    for (const qint64 delay : std::as_const(outputDelays_)) slowest = std::max(slowest, delay);
    const qint64 leadMs = LoadPreRollMs(services_.ini, &problems) + slowest;
    leadMs_ = leadMs;
    trigger_->SetLeadMs(leadMs);
    amplifiers_->SetLeadMs(leadMs);
    tmrCheckPlan_->SetOffsets(PlanCheckPhases(leadMs));
    // A setting not taken as written is named once, until it is mended.
    if (problems.isEmpty())
        notices_->Clear(QStringLiteral("settings"));
    else
        notices_->Warn(QStringLiteral("settings"), problems.join(QStringLiteral("；")));
}

void Engine::ReloadSettings()
{
    LoadPowerSettings();
    emit SettingsReloaded();
}

void Engine::SettingsSaved(const Change& change, const ChangeActor& by)
{
    if (!change.what.isEmpty()) changes_->Note(by, change);
    ReloadSettings();
}

bool Engine::ReloadList(const QString& given)
{
    static const QHash<QString, QString> kShort{{QStringLiteral("一次"), Kind::Once},
                                                {QStringLiteral("每天"), Kind::Day},
                                                {QStringLiteral("每周"), Kind::Week},
                                                {QStringLiteral("每月"), Kind::Month}};
    const QString list = kShort.value(given, given);
    if (list.isEmpty())
        ReloadAll();
    else if (PlanTable(list))
        ReloadKind(list);
    else if (list == kHolidayList)
        ReloadHolidays();
    else if (list == kWorkdayList)
        ReloadWorkdays();
    else if (list == ListCommands::kSchemeList)
        ReloadSchemes();
    else
        return false;
    return true;
}

void Engine::ReloadKind(const QString& kind)
{
    if (RowTableModel* table = PlanTable(kind)) {
        lists_->ReloadPlanTable(*table, kind);
        emit ListReloaded(kind);
        TellUnlistedPlans();
    }
}

void Engine::TellUnlistedPlans()
{
    // Rows another tool wrote with a kind or status the program does not
    // know are in no list: said in the problems line, not dropped in silence.
    QStringList unlisted;
    Quietly([&] { unlisted = lists_->UnlistedPlans(); });
    if (unlisted.isEmpty())
        notices_->Clear(QStringLiteral("unlisted-plans"));
    else
        notices_->Warn(QStringLiteral("unlisted-plans"), unlisted.join(QStringLiteral("；")));
}

bool Engine::RingPlan(const QString& id, const ChangeActor& by)
{
    const auto plan = plans_->Find(id);
    if (!plan) return false;
    changes_->Note(by, {QStringLiteral("立即播放"), QString(), PlanLists::Describe(plan->row)});
    runner_->PlayNow(*plan);
    FollowMusicTick();
    Quietly([this] { amplifiers_->Tick(); });
    return true;
}

bool Engine::MuteToday(const ChangeActor& by) { return mute_->Mute(by); }
bool Engine::UnmuteToday(const ChangeActor& by) { return mute_->Unmute(by); }
void Engine::MirrorMute(bool muted) { mute_->Mirror(muted); }
bool Engine::MutedToday() const { return mute_->Muted(); }
QDateTime Engine::MutedFrom() const { return mute_->MutedFrom(); }

const std::vector<ScheduleEntry>& Engine::TodaySchedule()
{
    return today_.Schedule(*rules_, *plans_, services_.clock.Now().date());
}

bool Engine::StopPlaying(const ChangeActor& by)
{
    changes_->Note(by, {QStringLiteral("停止播放"), PlayingNames(), QString()});
    const bool stopped = runner_->StopPlaying();
    if (!stopped) playback_->StopMusic();
    FollowMusicTick();
    return stopped;
}

bool Engine::StopEntry(const QString& planId, const QDateTime& firedFor, const ChangeActor& by)
{
    const bool stopped = runner_->StopEntry({planId, firedFor});
    if (stopped) {
        const auto plan = plans_->Find(planId);
        changes_->Note(by, {QStringLiteral("停止计划"), plan ? PlanLists::Describe(plan->row) : planId, QString()});
    }
    FollowMusicTick();
    return stopped;
}

bool Engine::TestListenPlan(const QString& id)
{
    const auto plan = plans_->Find(id);
    if (!plan) return false;
    if (!plan->spoken) {
        playback_->PlayFile(plan->row.MusicUrl);
        return true;
    }
    if (!speech_) {
        notices_->Report(QStringLiteral("sound"), QStringLiteral("播放失败：") + PlanRunner::kNoSpeech);
        return true;
    }
    speechAhead_->Listen(SpeechText::Fill(plan->speech, services_.clock.Now()), plan->repeat);
    return true;
}

void Engine::TestListenFile(const QString& path, const ChangeActor& by)
{
    changes_->Note(by, {QStringLiteral("试听"), QString(), path});
    playback_->PlayFile(path);
}

QString Engine::PlayingNames() const
{
    QStringList names;
    for (int i = 0; i < queue_->Count(); ++i) names << queue_->At(i).plan.row.PlanName;
    return names.join(QStringLiteral("、"));
}

QString Engine::Emergency(const QString& text, const QString& file, int times, const ChangeActor& by)
{
    if (const QString refusal = EmergencyRefusal(text, file, times, speech_ != nullptr); !refusal.isEmpty()) return refusal;
    const QString spoken = text.trimmed();
    const QString sound = spoken.isEmpty() ? QFileInfo(file.trimmed()).absoluteFilePath() : QString();
    changes_->Note(by, {QStringLiteral("紧急广播"), QString(), (spoken.isEmpty() ? sound : spoken) + QStringLiteral("（%1 次）").arg(times)});
    Quietly([&] { runner_->StartBroadcast({spoken, sound, times, BroadcastOutputs(*plans_)}); });
    FollowMusicTick();
    // An unplanned sound's amplifiers go on now, not at the next second.
    Quietly([this] { amplifiers_->Tick(); });
    return {};
}

bool Engine::EmergencyQueued() const { return runner_->BroadcastQueued(); }

void Engine::PrepareSpeech()
{
    if (speechAhead_ && started_) speechAhead_->RenderAhead();
}

void Engine::SpeechRendered()
{
    if (speechAhead_) speechAhead_->RenderEnded();
    if (started_) CheckPlaying();
}

void Engine::ReloadAll()
{
    lists_->ReloadPlanTables({{Kind::Once, onceTable_.get()},
                              {Kind::Day, dayTable_.get()},
                              {Kind::Week, weekTable_.get()},
                              {Kind::Month, monthTable_.get()}});
    for (const QString& kind : {Kind::Once, Kind::Day, Kind::Week, Kind::Month}) emit ListReloaded(kind);
    TellUnlistedPlans();
    ReloadHolidays();
    ReloadWorkdays();
    ReloadSchemes();
}

SchemeEdit Engine::Dated(SchemeEdit edit) const
{
    if (!edit.begin.isValid() && (edit.op == SchemeEdit::Op::SwitchDay || edit.op == SchemeEdit::Op::ClearDay))
        edit.begin = services_.clock.Now().date();
    return edit;
}

void Engine::ReloadSchemes()
{
    rules_->SetSchemes(SchemeLists::Load(services_.store));
    emit ListReloaded(ListCommands::kSchemeList);
}

void Engine::ReloadLog()
{
    runLog_->LoadRunLog(runLog_->TodayOnly());
    today_.SeeLog(*logTable_);
}

void Engine::ReloadHolidays()
{
    lists_->ReloadHolidayTable();
    emit ListReloaded(kHolidayList);
    holidaysChecked_ = {};
}

void Engine::CheckNextYearsHolidays()
{
    const QDate today = services_.clock.Now().date();
    if (holidaysChecked_ == today) return;
    holidaysChecked_ = today;
    const int next = today.year() + 1;
    bool entered = false;
    for (int row = 0; row < holidayTable_->RowCount() && !entered; ++row)
        entered = holidayTable_->GetCell(HolidayColumn::BeginDate, row).startsWith(QString::number(next)) ||
                  holidayTable_->GetCell(HolidayColumn::EndDate, row).startsWith(QString::number(next));
    alerts_->Set(QStringLiteral("holidays"), today.month() == 12 && !entered
                                                 ? QStringLiteral("尚未录入 %1 年的节假日（节假日 → 从日历文件导入…）").arg(next)
                                                 : QString());
}

QString Engine::DaySummary() const
{
    QMap<QString, int> counts;
    const QDate today = services_.clock.Now().date();
    for (const SeenRun& run : today_.Seen())
        if (run.endedAt.date() == today) ++counts[run.outcome];
    QStringList lines{QStringLiteral("%1 的铃声：").arg(DateTimeText::DateText(today))};
    if (counts.isEmpty()) lines << QStringLiteral("  今天没有播放计划");
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) lines << QStringLiteral("  %1：%2 次").arg(it.key()).arg(it.value());
    const QString problems = notices_->StatusText();
    lines << QString() << (problems.isEmpty() ? QStringLiteral("目前没有问题。") : QStringLiteral("目前的问题：") + problems);
    return lines.join(QLatin1Char('\n'));
}

void Engine::MirrorClockCaption(const QString& caption)
{
    if (caption.isEmpty() || caption == clockCaption_) return;
    clockCaption_ = caption;
    emit ClockCaptionChanged(caption);
}

void Engine::SendTestAlert(const ChangeActor& by, std::function<void(const QString&)> done)
{
    changes_->Note(by, {QStringLiteral("发送测试消息"), QString(), QString()});
    alerts_->SendTest(std::move(done));
}

void Engine::SetAlertPassword(const QString& password, const ChangeActor& by, std::function<void(const QString&)> done)
{
    // Written on the list writer's thread, as every change is: a locked
    // file never holds up the bells.
    SqliteHelper& store = services_.store;
    edits_->Later(this, [&store, password](ListCommands&) {
        store.ExecuteTransaction(kDatabasePath,
            {{QStringLiteral("create table if not exists tb_Secret (Name text primary key, Value text)"), {}},
             password.isEmpty() ? SqlStatement{QStringLiteral("delete from tb_Secret where Name = ?"), {kSmtpPasswordSecret}}
                                : SqlStatement{QStringLiteral("insert or replace into tb_Secret (Name, Value) values (?, ?)"),
                                               {kSmtpPasswordSecret, password}}});
        return EditResult{true, QString(), QString(), {}};
    }, [this, cleared = password.isEmpty(), by, done = std::move(done)](const EditResult& result) {
        if (result.done) {
            // Recorded as set, never as itself.
            changes_->Note(by, {cleared ? QStringLiteral("清除报警邮件密码") : QStringLiteral("设置报警邮件密码"), QString(), QString()});
            LoadPowerSettings();
        }
        if (done) done(result.done ? QString() : result.failure);
    });
}

void Engine::ReloadWorkdays()
{
    lists_->ReloadWorkdayTable();
    emit ListReloaded(kWorkdayList);
}

void Engine::PlayButton() { playback_->PlayButton(runner_->LatestMusic()); }
void Engine::PauseMusic() { playback_->PauseMusic(); }
void Engine::StopButton() { runner_->StopButton(); }

void Engine::Quietly(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        notices_->Report(SqliteError::TextOf(error));
    } catch (...) {
        notices_->Report(QStringLiteral("未知错误"));
    }
}

void Engine::PlaybackChanged()
{
    emit PlaybackStateChanged();
    if (playback_->State().pauseEnabled) notices_->Clear(QStringLiteral("sound"));  // music plays again
    FollowMusicTick();
}

void Engine::FollowMusicTick()
{
    // The tick also ends a started plan that is paused when its end time
    // comes, and the plans of every other output, whose players the play
    // controls do not watch.
    const bool tick = playback_->State().musicTimerEnabled || runner_->HasStartedPlan();
    if (tick != tmrMusicPlayTime_->IsActive()) {
        if (tick)
            tmrMusicPlayTime_->Start();
        else
            tmrMusicPlayTime_->Stop();
    }
}

void Engine::RunRecorded(const RunOutcome& run, qint64 logId, bool landed)
{
    today_.Recorded(run, services_.clock.Now().date());
    if (!run.statusOnly)
        alerts_->Ran(DateTimeText::TimeText((run.second.isValid() ? run.second : run.endedAt).time()) + QLatin1Char(' ') +
                         run.plan.PlanName,
                     run.outcome, run.note);
    notices_->Clear(QString());  // the store takes writes again
    Quietly([&] { runLog_->ShowRecordedRun(run, logId); });
    // A one-off plan's list shows the status just written, without reading
    // the store on the bells' thread; one not written is read back as stored.
    if (run.plan.PlanType == Kind::Once && !run.keepPlanStatus) {
        if (landed)
            ShowOnceStatus(run.plan.ID, run.outcome);
        else
            Quietly([this] { lists_->ReloadPlanTable(*onceTable_, Kind::Once); });
    }
    emit RunLogged(run, logId);
}

void Engine::ShowOnceStatus(const QString& id, const QString& status)
{
    emit PlanStatusChanged(id, status);
    plans_->SetStatus(id, status);
    for (int row = 0; row < onceTable_->RowCount(); ++row) {
        if (onceTable_->GetCell(PlanColumn::ID, row) == id) {
            onceTable_->SetCell(PlanColumn::Status, row, status);
            break;
        }
    }
}

void Engine::CheckPlans()
{
    Quietly([this] {
        // A plan queued while nothing plays starts now, not at the next
        // playing check. Its "等待播放" status goes to the store (off this
        // thread) ahead of whatever its start ends in, so a once plan that
        // fails at once is stored with its outcome.
        const int queued = trigger_->Tick();
        for (const PlanRow& plan : trigger_->TakeQueuedOncePlans()) recorder_->Record(QueuedOncePlan(plan, services_.clock.Now()));
        if (queued > 0) runner_->CheckPlaying();
    });
    FollowMusicTick();
    KeepHeartbeat();
}

void Engine::KeepHeartbeat()
{
    const auto checked = trigger_->CheckedUpTo();
    if (!checked) return;
    // The second of the check just made: no second reading of the clock.
    const QDateTime now = trigger_->CheckedAt().isValid() ? trigger_->CheckedAt() : services_.clock.Now();
    heartbeat_->Beat(Heartbeat::HandledUpTo(now, *checked, runner_->EarliestWaitingSecond(),
                                            recorder_->EarliestPendingSecond()));
}

void Engine::CheckPlaying()
{
    Quietly([this] { runner_->CheckPlaying(); });
    FollowMusicTick();
}

void Engine::MusicTick()
{
    Quietly([this] { runner_->MusicTick(); });
    FollowMusicTick();
}

void Engine::CheckPower()
{
    Quietly([this] { power_->Tick(); });
    EverySecond();  // the other once-a-second checks, in the same wake-up
}

void Engine::FollowQueue()
{
    // An engine loaded for view only shows another engine's queue: its own
    // runner never starts those entries.
    if (!started_) return;
    const bool rows = playingQueue_->RowCount() > 0;
    if (rows == tmrCheckPlaying_->isActive()) return;
    if (rows)
        tmrCheckPlaying_->start();
    else
        tmrCheckPlaying_->stop();
}

void Engine::EverySecond()
{
    if (!started_) return;
    mute_->EverySecond();
    PrepareSpeech();
    if (readiness_) Quietly([this] { readiness_->Tick(); });
    if (sleepGuard_) Quietly([this] { sleepGuard_->Tick(); });
    if (clockWatch_) Quietly([this] { clockWatch_->Tick(); });
    Quietly([this] { wake_->Tick(); });
    Quietly([this] { amplifiers_->Tick(); });
    CheckNextYearsHolidays();
    Quietly([this] { pcWake_->Tick(); });
    Quietly([this] { alerts_->Tick(); });
}
