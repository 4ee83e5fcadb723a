/*
 * Offers the window the same commands as EngineControl when the engine runs as a separate service
 * for the same Data folder, reached on the session bus under EngineBus::ServiceName. Each command
 * becomes an asynchronous D-Bus call, and failures come back as notices or through `done`. The
 * local Engine (local_) serves only as the views' model: its queue, playback state, mute and lists
 * are kept in step from the service's Status reply and its signals. Attach must run before any
 * command succeeds; Detach undoes it. A watcher on the bus name flips attached_ and emits Lost and
 * Back, and a one-second poll refreshes the countdown.
 */
#include "EngineLink.h"

#include "DateTimeText.h"
#include "Engine.h"
#include "EditJson.h"
#include "EngineBus.h"
#include "FailureNotices.h"
#include "PlanBook.h"
#include "PlaybackControl.h"
#include "PlayingQueue.h"
#include "Words.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

// Every notice of this link uses this topic, so that Detach can clear all of them at once.
const QString kTopic = QStringLiteral("service");

// A text that ParseTime reads as 00:03:25 gives 205000; text it cannot read gives 0.
qint64 MsOf(const QString& text)
{
    const auto time = DateTimeText::ParseTime(text);
    return time ? time->msecsSinceStartOfDay() : 0;
}

}  // namespace

// The service name is derived once from the folder, so a link always talks to that folder's
// engine.
EngineLink::EngineLink(Engine& local, QString dataFolder, QDBusConnection bus, QObject* parent)
    : QObject(parent), local_(local), service_(EngineBus::ServiceName(dataFolder)), bus_(std::move(bus))
{
    // The poll runs only while attached: Attach starts it, while Detach and the loss of the
    // service stop it.
    poll_ = new QTimer(this);
    poll_->setInterval(1000);  // the countdown of what plays
    connect(poll_, &QTimer::timeout, this, &EngineLink::FetchStatus);
}

EngineLink::~EngineLink() = default;

// Blocks for at most kAskMs on NameHasOwner. It gives false when the bus is not connected, when
// the call fails or times out, or when nobody holds the name.
bool EngineLink::EngineRunsOn(const QString& dataFolder, const QDBusConnection& bus)
{
    if (!bus.isConnected()) return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << EngineBus::ServiceName(dataFolder);
    const QDBusMessage reply = bus.call(ask, QDBus::Block, kAskMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

void EngineLink::Attach()
{
    // Only the first Attach builds the interface, the watcher and the signal subscriptions; a
    // later Attach, after the service comes back, reuses them so that no signal is delivered
    // twice.
    if (!remote_) {
        remote_ = new QDBusInterface(service_, EngineBus::kPath, EngineBus::kInterface, bus_, this);
        // This 5 s timeout covers the calls made through remote_; SendTestAlert sets a longer one
        // of its own.
        remote_->setTimeout(5000);
        watcher_ = new QDBusServiceWatcher(service_, bus_,
                                           QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
        connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            // The attached_ guard makes a lost service warn and emit Lost only once per
            // attachment.
            if (!attached_) return;
            attached_ = false;
            poll_->stop();
            local_.Notices().Warn(kTopic, kLost);
            emit Lost();
        });
        connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            // Reattaching reloads the views and restarts the poll before Back is emitted.
            if (attached_ || !remote_) return;
            Attach();
            emit Back();
        });
        // Subscriptions use string slot signatures, so the argument types here must match the
        // EngineBus signals exactly, or the connection does not deliver them.
        const auto follow = [this](const char* signal, const char* slot) {
            bus_.connect(service_, EngineBus::kPath, EngineBus::kInterface, QLatin1String(signal), this, slot);
        };
        // Queue, playback and mute changes all lead to a fresh Status, which FetchStatus merges
        // into a single call.
        follow("QueueChanged", SLOT(FetchStatusSlot()));
        follow("PlaybackChanged", SLOT(FetchStatusSlot()));
        follow("ProblemsChanged", SLOT(ProblemsSlot(QString)));
        follow("PlanStatusChanged", SLOT(PlanStatusSlot(qlonglong,QString)));
        follow("RunLogged", SLOT(RunLoggedSlot(qlonglong,QString,QString,QString)));
        follow("ListReloaded", SLOT(ListReloadedSlot(QString)));
        follow("MuteChanged", SLOT(FetchStatusSlot()));
    }
    // Set before FetchStatus, which does nothing while detached.
    attached_ = true;
    // What changed while nobody followed.
    local_.LoadForView();
    ShowConnected();
    FetchStatus();
    poll_->start();
}

void EngineLink::Detach()
{
    // The watcher is deleted before the interface; with remote_ null, the watcher's lambdas and
    // every command refuse to act.
    attached_ = false;
    poll_->stop();
    delete watcher_;
    watcher_ = nullptr;
    if (remote_) {
        bus_.disconnect(service_, EngineBus::kPath, EngineBus::kInterface, QString(), this, nullptr);
        delete remote_;
        remote_ = nullptr;
    }
    local_.Notices().Clear(kTopic);
}

void EngineLink::ShowConnected()
{
    // The service's problems are appended after a full-width semicolon; with none, the plain
    // connected text is shown.
    local_.Notices().Tell(kTopic, problems_.isEmpty() ? kConnected : kConnected + QStringLiteral("；") + problems_);
}

void EngineLink::Call(const QString& method, const QList<QVariant>& arguments)
{
    // A command given while detached is reported and dropped, never queued for later.
    if (!remote_ || !attached_) {
        local_.Notices().Report(kTopic, kLost + QStringLiteral("，命令未执行"));
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(remote_->asyncCallWithArgumentList(method, arguments), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Errors are shown only while still attached, since a lost service has already been
        // reported by the watcher.
        if (watcher->isError() && attached_)
            local_.Notices().Report(kTopic, QStringLiteral("后台服务未执行命令：") + watcher->error().message());
    });
}

void EngineLink::Play() { Call(QStringLiteral("Play")); }
void EngineLink::Pause() { Call(QStringLiteral("Pause")); }
void EngineLink::Stop() { Call(QStringLiteral("Stop")); }
void EngineLink::MuteToday(bool muted) { Call(QStringLiteral("MuteToday"), {muted}); }

QString EngineLink::Emergency(const QString& text, const QString& file, int times)
{
    // A relative path is made absolute against this process's working directory, as EngineBus
    // requires; an empty file stays empty, so the rule of exactly one of text and file still
    // holds.
    Call(QStringLiteral("Emergency"), {text, file.isEmpty() ? file : QFileInfo(file).absoluteFilePath(), times});
    // Failures come back later as notices, so there is no text to return here.
    return {};
}

void EngineLink::StopEntry(const QString& planId, const QDateTime& firedFor)
{
    // The text ID is sent as an integer (non-numeric text becomes 0), and an invalid moment is
    // sent as an empty text.
    Call(QStringLiteral("StopEntry"),
         {planId.toLongLong(), firedFor.isValid() ? DateTimeText::MomentText(firedFor) : QString()});
}

void EngineLink::TestListen(const QString& planId) { Call(QStringLiteral("TestListen"), {planId.toLongLong()}); }
void EngineLink::Ring(const QString& planId) { Call(QStringLiteral("Ring"), {planId.toLongLong()}); }
void EngineLink::SettingsSaved(const ::Change& change)
{
    Call(QStringLiteral("SettingsSaved"), {change.what, change.before, change.after});
}

void EngineLink::SendTestAlert(std::function<void(const QString&)> sent)
{
    if (!remote_ || !attached_) {
        if (sent) sent(kLost + QStringLiteral("，命令未执行"));
        return;
    }
    // Mail and the webhook may each take their whole timeout.
    auto* watcher = new QDBusPendingCallWatcher(
        remote_->connection().asyncCall(QDBusMessage::createMethodCall(remote_->service(), remote_->path(), remote_->interface(),
                                                                       QStringLiteral("SendTestAlert")),
                                        EngineBus::kSendTestAlertTimeoutMs),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, sent = std::move(sent)] {
        watcher->deleteLater();
        const QDBusPendingReply<QString> reply = *watcher;
        // An empty reply value means the alert was sent; a bus error becomes the text of why it
        // failed.
        if (sent) sent(reply.isError() ? QStringLiteral("后台服务未执行命令：") + reply.error().message() : reply.value());
    });
}

// The shared path for every list change: while detached, `done` runs at once with a failure;
// otherwise it runs when the reply arrives, with the JSON answer decoded by EditJson into an
// EditResult.
void EngineLink::Change(const QString& method, const QList<QVariant>& arguments, Done done)
{
    if (!remote_ || !attached_) {
        // The fields follow the answer's order: done, text, failure, problems.
        done({false, QString(), kLost + QStringLiteral("，未保存"), {}});
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(remote_->asyncCallWithArgumentList(method, arguments), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        const QDBusPendingReply<QString> reply = *watcher;
        if (reply.isError())
            done({false, QString(), QStringLiteral("后台服务未保存：") + reply.error().message(), {}});
        else
            done(EditJson::ResultOf(EditJson::ObjectOf(reply.value())));
    });
}

void EngineLink::SavePlan(const QString& kind, const QString& id, const PlanValues& values, Done done)
{
    // Values travel as JSON text built by EditJson, the form EngineBus takes them in.
    Change(QStringLiteral("SavePlan"), {kind, id, EditJson::Text(EditJson::OfValues(values))}, std::move(done));
}

void EngineLink::AddPlans(const QString& kind, const std::vector<PlanValues>& plans, Done done)
{
    QJsonArray array;
    for (const PlanValues& values : plans) array.append(EditJson::OfValues(values));
    Change(QStringLiteral("AddPlans"), {kind, EditJson::Text(array)}, std::move(done));
}

void EngineLink::ImportPlans(const std::vector<PlanRow>& plans, Done done)
{
    QJsonArray array;
    for (const PlanRow& plan : plans) array.append(EditJson::OfPlan(plan));
    Change(QStringLiteral("ImportPlans"), {EditJson::Text(array)}, std::move(done));
}

void EngineLink::DeletePlans(const QString& kind, const QString& id, Done done)
{
    Change(QStringLiteral("DeletePlans"), {kind, id}, std::move(done));
}

void EngineLink::SetPlanStatus(const QString& kind, const QString& id, const QString& status, Done done)
{
    Change(QStringLiteral("SetPlanStatus"), {kind, id, status}, std::move(done));
}

void EngineLink::SaveHoliday(const QString& id, const HolidayValues& values, Done done)
{
    Change(QStringLiteral("SaveHoliday"), {id, EditJson::Text(EditJson::OfHoliday(values))}, std::move(done));
}

void EngineLink::SaveWorkday(const QString& id, const WorkdayValues& values, Done done)
{
    Change(QStringLiteral("SaveWorkday"), {id, EditJson::Text(EditJson::OfWorkday(values))}, std::move(done));
}

void EngineLink::DeleteSide(const QString& list, const QString& id, Done done)
{
    Change(QStringLiteral("DeleteSide"), {list, id}, std::move(done));
}

void EngineLink::SetSideStatus(const QString& list, const QString& id, bool enable, Done done)
{
    Change(QStringLiteral("SetSideStatus"), {list, id, enable}, std::move(done));
}

void EngineLink::ImportCalendar(const CalendarImportPlan& plan, Done done)
{
    Change(QStringLiteral("ImportCalendar"), {EditJson::Text(EditJson::OfCalendar(plan))}, std::move(done));
}

void EngineLink::ClearLog(Done done) { Change(QStringLiteral("ClearLog"), {}, std::move(done)); }

void EngineLink::ImportTimetable(const QString& scheme, const std::vector<PlanRow>& plans, Done done)
{
    QJsonArray rows;
    for (const PlanRow& plan : plans) rows.append(EditJson::OfPlan(plan));
    Change(QStringLiteral("ImportTimetable"), {scheme, EditJson::Text(rows)}, std::move(done));
}

void EngineLink::EditScheme(const SchemeEdit& edit, Done done)
{
    Change(QStringLiteral("EditScheme"), {EditJson::Text(EditJson::OfSchemeEdit(edit))}, std::move(done));
}

void EngineLink::FetchStatusSlot() { FetchStatus(); }

// At most one Status call is in flight. Requests that come in meanwhile only set fetchAgain_, so a
// poll tick, a QueueChanged and a PlaybackChanged during one call lead to exactly one further
// fetch.
void EngineLink::FetchStatus()
{
    if (!remote_ || !attached_) return;
    if (fetching_) {
        fetchAgain_ = true;
        return;
    }
    fetching_ = true;
    auto* watcher = new QDBusPendingCallWatcher(remote_->asyncCall(QStringLiteral("Status")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        fetching_ = false;
        const QDBusPendingReply<QString> reply = *watcher;
        // A reply that comes after Detach, or an invalid one, is dropped; text that is not JSON
        // gives an empty object.
        if (attached_ && reply.isValid()) ApplyStatus(QJsonDocument::fromJson(reply.value().toUtf8()).object());
        if (std::exchange(fetchAgain_, false)) FetchStatus();
    });
}

void EngineLink::ApplyStatus(const QJsonObject& status)
{
    // The queue as the engine has it, shown with this window's records;
    // the list is filled again only when it changed.
    const QJsonArray queue = status.value(QStringLiteral("queue")).toArray();
    // The raw arrays are compared so that the one-second poll does not rebuild an unchanged queue.
    if (queue != shownQueue_) {
        shownQueue_ = queue;
        std::vector<QueueEntry> entries;
        for (const QJsonValue& value : queue) {
            const QJsonObject item = value.toObject();
            // The service sends plan IDs as integers; the local PlanBook is searched by their
            // decimal text.
            const QString id = QString::number(item.value(QStringLiteral("planId")).toInteger());
            QueueEntry entry;
            if (const auto plan = local_.Plans().Find(id)) {
                entry.plan = *plan;
            } else {
                entry.plan.row.ID = id;
                entry.plan.row.PlanName = item.value(QStringLiteral("name")).toString();
                entry.plan.row.PlanType = item.value(QStringLiteral("kind")).toString();
            }
            entry.firedFor = DateTimeText::ParseMoment(item.value(QStringLiteral("for")).toString());
            entry.status = item.value(QStringLiteral("status")).toString();
            entry.byHand = item.value(QStringLiteral("byHand")).toBool();
            entries.push_back(std::move(entry));
        }
        local_.Queue().Reset(std::move(entries));
    }
    ApplyControls(status);
    // Today silenced there is silenced in the views here: the next bell, the week.
    local_.MirrorMute(status.value(QStringLiteral("mutedToday")).toBool());
    local_.MirrorClockCaption(status.value(QStringLiteral("clock")).toObject().value(QStringLiteral("caption")).toString());
    const QString problems = status.value(QStringLiteral("problems")).toString();
    // The notice is redrawn only when the problems' text changed, not on every poll.
    if (problems != problems_) {
        problems_ = problems;
        ShowConnected();
    }
}

void EngineLink::ApplyControls(const QJsonObject& status)
{
    const QJsonObject controls = status.value(QStringLiteral("playback")).toObject();
    PlaybackState& state = local_.Playback().MutableState();
    const QString planEnd = controls.value(QStringLiteral("planEnd")).toString();
    // "00:00:00" means there is no end, so it gives a null time, as does unreadable text.
    state.planEnd = planEnd == QLatin1String("00:00:00") ? QTime() : DateTimeText::ParseTime(planEnd).value_or(QTime());
    state.lengthMs = MsOf(controls.value(QStringLiteral("length")).toString());
    state.remainingMs = MsOf(controls.value(QStringLiteral("remaining")).toString());
    state.playEnabled = controls.value(QStringLiteral("canPlay")).toBool();
    state.pauseEnabled = controls.value(QStringLiteral("canPause")).toBool();
    state.stopEnabled = controls.value(QStringLiteral("canStop")).toBool();
    // Notified once, after every field has been set, so the views never see a half-updated state.
    local_.Playback().NotifyChanged();
}

void EngineLink::ProblemsSlot(const QString& text)
{
    // The signal's text replaces problems_ without waiting for the next Status.
    problems_ = text;
    ShowConnected();
}

void EngineLink::PlanStatusSlot(qlonglong, const QString&)
{
    // The signal's arguments are unused: any change of status reloads the whole Kind::Once list.
    local_.Quietly([this] { local_.ReloadKind(Kind::Once); });
}

void EngineLink::RunLoggedSlot(qlonglong, const QString&, const QString&, const QString&)
{
    local_.Quietly([this] { local_.ReloadLog(); });
}

void EngineLink::ListReloadedSlot(const QString& list)
{
    // Holidays, workdays, the log and the timetables have their own reloads; any other list name
    // is taken as a plan kind.
    local_.Quietly([&] {
        if (list == Engine::kHolidayList)
            local_.ReloadHolidays();
        else if (list == Engine::kWorkdayList)
            local_.ReloadWorkdays();
        else if (list == ListCommands::kLogList)
            local_.ReloadLog();
        else if (list == ListCommands::kSchemeList)
            local_.ReloadSchemes();
        else
            local_.ReloadKind(list);
    });
}
