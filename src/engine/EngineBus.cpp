/*
 * Exposes one Engine on the session bus under a name derived from its data folder. The constructor
 * relays the engine's signals as bus signals with plain values, and the read methods answer with
 * compact JSON built by EngineReport. Commands run inside Guarded, which turns a std::exception
 * into an error reply. List edits are queued through ListCommands::Later and answered by a delayed
 * reply once they finish. Caller names the asking program for the record of changes. Publish must
 * finish before any client can reach the object.
 */
#include "EngineBus.h"
#include "EditJson.h"

#include <QFile>

#include "DateTimeText.h"
#include "Engine.h"
#include "EngineReport.h"
#include "FailureNotices.h"
#include "PlanCsv.h"
#include "PlanLists.h"
#include "PlaybackControl.h"
#include "PlayingQueue.h"
#include "RunRecorder.h"
#include "SqliteError.h"
#include "VolumeControl.h"
#include "Words.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>

namespace {

// Compact JSON, one line, so a client can read each answer as a single string.
QString Json(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }
QString Json(const QJsonArray& array) { return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)); }

// The bus's own connection of the engine, by this name, made on the thread
// that publishes it.
const QString kConnectionName = QStringLiteral("jiyin-engine");

}  // namespace

// dataFolder_ holds the folder's key, not the text given, so DataFolder and Status report the same
// path that ServiceName hashes.
EngineBus::EngineBus(Engine& engine, QString dataFolder, QObject* parent)
    : QObject(parent), engine_(engine), dataFolder_(FolderKey(dataFolder))
{
    setObjectName(QStringLiteral("engineBus"));
    connect(&engine_, &Engine::QueueChanged, this, &EngineBus::QueueChanged);
    // The bus signal carries the ID as a number; an ID that is not numeric becomes 0 through
    // toLongLong.
    connect(&engine_, &Engine::PlanStatusChanged, this,
            [this](const QString& id, const QString& status) { emit PlanStatusChanged(id.toLongLong(), status); });
    connect(&engine_, &Engine::NextBellChanged, this, &EngineBus::NextBellChanged);
    connect(&engine_, &Engine::ProblemsChanged, this, &EngineBus::ProblemsChanged);
    connect(&engine_, &Engine::PlaybackStateChanged, this, &EngineBus::PlaybackChanged);
    connect(&engine_, &Engine::VolumeChanged, this, &EngineBus::VolumeChanged);
    connect(&engine_, &Engine::MuteChanged, this, &EngineBus::MuteChanged);
    connect(&engine_, &Engine::ListReloaded, this, &EngineBus::ListReloaded);
    // A bus signal cannot carry an optional, so a bell with no begin second is sent with a delay
    // of -1.
    connect(&engine_, &Engine::BellStarted, this, [this](const PlanRow& plan, std::optional<qint64> delayMs) {
        emit BellStarted(plan.ID.toLongLong(), delayMs.value_or(-1));
    });
    // Only the log ID, the plan's kind and name and the outcome are sent on; the rest of
    // RunOutcome stays in the process.
    connect(&engine_, &Engine::RunLogged, this, [this](const RunOutcome& run, qint64 logId) {
        emit RunLogged(logId, run.plan.PlanType, run.plan.PlanName, run.outcome);
    });
}

// canonicalFilePath is empty for a path that does not exist yet. Such a folder falls back to its
// cleaned absolute path, so "data/../data/" and "data" still give one key.
QString EngineBus::FolderKey(const QString& dataFolder)
{
    // The same folder by another path (a link) is the same folder.
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(dataFolder).absolutePath()) : canonical;
}

// The folder's key is hashed with SHA-256 and the first 16 hex digits are kept, giving
// "org.jiyin.Engine.f" followed by 16 characters. Each data folder thus has its own name, and two
// engines on one folder contend for the same name.
QString EngineBus::ServiceName(const QString& dataFolder)
{
    const QString clean = FolderKey(dataFolder);
    const QByteArray digest = QCryptographicHash::hash(clean.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("org.jiyin.Engine.f") + QString::fromLatin1(digest);
}

namespace {

// Runs `work` on a thread of its own, then `then` with its answer on the
// application's thread.
void OffThread(std::function<QString()> work, std::function<void(const QString&)> then)
{
    // The answer is copied into a call queued to the application object, so `then` always runs on
    // the application's thread whatever thread ran `work`.
    QThread* thread = QThread::create([work = std::move(work), then = std::move(then)] {
        const QString answer = work();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [then, answer] { then(answer); }, Qt::QueuedConnection);
    });
    // The thread deletes itself once its work is done; no caller holds or joins it.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}  // namespace

// The steps run in a fixed order: connect off-thread, put the object on the connection here, then
// take the name off-thread. `done` gets an empty text when all three succeed, or the first step's
// problem. It is never called if the EngineBus is destroyed meanwhile.
void EngineBus::Publish(std::function<void(const QString& problem)> done)
{
    // The connection and the name are asked of the bus off this thread; the
    // object is put on the connection here, where it lives, before its name
    // is taken, so that no client finds the name without the object.
    const QString name = ServiceName(dataFolder_);
    QPointer<EngineBus> self(this);
    OffThread(
        [] {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName);
            return bus.isConnected() ? QString()
                                     : QStringLiteral("会话总线不可用，jiyinctl 和窗口无法连接本引擎：") + bus.lastError().message();
        },
        [self, name, done](const QString& problem) {
            // The object may have been deleted while the connection was being made; then nothing
            // is registered and nothing is told.
            if (!self) return;
            if (!problem.isEmpty()) return done(problem);
            QDBusConnection bus(kConnectionName);
            // Only the members marked scriptable are exported, so anything not marked cannot be
            // called from the bus.
            if (!bus.registerObject(kPath, self.data(), QDBusConnection::ExportScriptableContents))
                return done(QStringLiteral("无法在会话总线上登记引擎：") + bus.lastError().message());
            OffThread(
                [name] {
                    QDBusConnection bus(kConnectionName);
                    return bus.registerService(name)
                               ? QString()
                               : QStringLiteral("会话总线上的名称 %1 已被占用：").arg(name) + bus.lastError().message();
                },
                [self, done](const QString& problem) {
                    if (self) done(problem);
                });
        });
}

// A direct call from inside the process has no bus message to answer. The refusal is then dropped
// and the caller sees only the empty or default return value.
void EngineBus::Refuse(const QString& name, const QString& message)
{
    if (calledFromDBus()) sendErrorReply(name, message);
}

// Only std::exception is caught. The command's result variable keeps its initial value, so a
// failed read answers empty and a failed MuteToday answers false.
void EngineBus::Guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& error) {
        Refuse(kFailed, SqliteError::TextOf(error));
    }
}

QString EngineBus::DataFolder() const { return dataFolder_; }

QString EngineBus::Status() { return Json(EngineReport::Status(engine_, dataFolder_)); }

QString EngineBus::Today() { return Json(EngineReport::Today(engine_)); }

QString EngineBus::Queue() { return Json(EngineReport::Queue(engine_)); }

// An unparsable or invalid date is refused as bad arguments before the store is touched.
QString EngineBus::Log(const QString& date)
{
    const auto day = DateTimeText::ParseDate(date);
    if (!day || !day->isValid()) {
        Refuse(kInvalidArgs, EngineReport::BadDateText(date));
        return {};
    }
    QString rows;
    Guarded([&] { rows = Json(EngineReport::Log(engine_.Edges().store, *day)); });
    return rows;
}

QString EngineBus::Changes(const QString& date)
{
    const auto day = DateTimeText::ParseDate(date);
    if (!day || !day->isValid()) {
        Refuse(kInvalidArgs, EngineReport::BadDateText(date));
        return {};
    }
    QString rows;
    Guarded([&] { rows = Json(EngineReport::Changes(engine_.Changes(), *day)); });
    return rows;
}

// The default is ChangeActor::Bus(). It stays that way for a call made inside the process, for a
// failed or timed-out query (kCallerAskMs), and for an unreadable /proc entry. Each call blocks on
// the bus daemon once.
ChangeActor EngineBus::Caller() const
{
    // Which program asked, by its process name: jiyinctl, or the window
    // (jiyin); any other client is named by the bus. One short question to
    // the bus daemon that has just delivered the call, for the commands a
    // user gives now and then.
    ChangeActor actor = ChangeActor::Bus();
    if (!calledFromDBus()) return actor;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetConnectionUnixProcessID"));
    ask << message().service();
    const QDBusMessage reply = connection().call(ask, QDBus::Block, kCallerAskMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return actor;
    // The sender's PID comes from the daemon's reply. Its process name is read from
    // /proc/PID/comm, which exists only on Linux.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(reply.arguments().value(0).toUInt()));
    if (!comm.open(QIODevice::ReadOnly)) return actor;
    const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    // Only these two exact names change the origin. Any other program, such as a web server, keeps
    // the bus's own naming.
    if (name == QLatin1String("jiyinctl"))
        actor.origin = QStringLiteral("jiyinctl");
    else if (name == QLatin1String("jiyin"))
        actor.origin = QStringLiteral("窗口");
    return actor;
}

void EngineBus::Ring(qlonglong planId)
{
    // Caller() is asked inside the guard, while message() still refers to this call.
    Guarded([&] {
        if (!engine_.RingPlan(QString::number(planId), Caller()))
            Refuse(kNoSuchPlan, EngineReport::NoSuchPlanText(QString::number(planId)));
    });
}

void EngineBus::Stop()
{
    Guarded([&] { engine_.StopPlaying(Caller()); });
}

bool EngineBus::MuteToday(bool muted)
{
    bool kept = false;
    // Only one of the two branches runs, so the bus daemon is asked once.
    Guarded([&] { kept = muted ? engine_.MuteToday(Caller()) : engine_.UnmuteToday(Caller()); });
    return kept;
}

void EngineBus::Emergency(const QString& text, const QString& file, int repeat)
{
    Guarded([&] {
        // An empty refusal means the broadcast started; any other text goes back as bad arguments.
        if (const QString refusal = engine_.Emergency(text, file, repeat, Caller()); !refusal.isEmpty())
            Refuse(kInvalidArgs, refusal);
    });
}

void EngineBus::StopEntry(qlonglong planId, const QString& firedFor)
{
    // An empty firedFor passes an invalid QDateTime to Engine::StopEntry. Text that is present but
    // does not parse is refused here instead.
    const QDateTime second = firedFor.isEmpty() ? QDateTime() : DateTimeText::ParseMoment(firedFor);
    if (!firedFor.isEmpty() && !second.isValid()) {
        Refuse(kInvalidArgs, QStringLiteral("时间“%1”无效，应为 yyyy-MM-dd HH:mm:ss。").arg(firedFor));
        return;
    }
    Guarded([&] {
        if (!engine_.StopEntry(QString::number(planId), second, Caller()))
            Refuse(kNoSuchPlan, QStringLiteral("队列中没有 ID 为 %1 的计划。").arg(planId));
    });
}

void EngineBus::Play()
{
    Guarded([&] { engine_.PlayButton(); });
}

void EngineBus::Pause()
{
    Guarded([&] { engine_.PauseMusic(); });
}

void EngineBus::TestListen(qlonglong planId)
{
    Guarded([&] {
        if (!engine_.TestListenPlan(QString::number(planId)))
            Refuse(kNoSuchPlan, EngineReport::NoSuchPlanText(QString::number(planId)));
    });
}

void EngineBus::Reload(const QString& list)
{
    Guarded([&] {
        if (!engine_.ReloadList(list))
            Refuse(kInvalidArgs, QStringLiteral("没有名为“%1”的列表（可用：一次、每天、每周、每月、节假日、调休上班日，或留空表示全部）。").arg(list));
    });
}

void EngineBus::ReloadSettings()
{
    Guarded([&] { engine_.ReloadSettings(); });
}

void EngineBus::SettingsSaved(const QString& what, const QString& before, const QString& after)
{
    Guarded([&] { engine_.SettingsSaved({what, before, after}, Caller()); });
}

// With a delayed reply the return value is discarded. The real answer, the sender's error text
// (empty when sent), goes out through the copied message and connection whenever the callback
// runs.
QString EngineBus::SendTestAlert()
{
    // Answered when the sender is done, not now.
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    // Caller() runs before SendTestAlert starts, while message() is still this call's.
    engine_.SendTestAlert(Caller(), [call, bus](const QString& error) mutable { bus.send(call.createReply(error)); });
    return {};
}

QString EngineBus::SetAlertPassword(const QString& password)
{
    // Answered once it is written.
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    // The password is passed on directly and appears in no refusal text here.
    engine_.SetAlertPassword(password, Caller(), [call, bus](const QString& failure) mutable { bus.send(call.createReply(failure)); });
    return {};
}

// `by` is taken first, while the current message is known. A call made inside the process runs the
// change at once and returns its JSON, or an empty text on an exception. A bus call is queued
// behind the other edits and answered with the same JSON when Later delivers the result.
QString EngineBus::Edit(std::function<EditResult(ListCommands& edits, const ChangeActor& by)> change)
{
    const ChangeActor by = Caller();
    if (!calledFromDBus()) {
        QString answer;
        Guarded([&] { answer = EditJson::Text(EditJson::OfResult(change(engine_.Edits(), by))); });
        return answer;
    }
    setDelayedReply(true);
    const QDBusMessage asked = message();
    QDBusConnection bus = connection();
    // &engine_ is the context object of the queued work.
    engine_.Edits().Later(
        &engine_, [change = std::move(change), by](ListCommands& edits) { return change(edits, by); },
        [asked, bus](const EditResult& result) mutable { bus.send(asked.createReply(EditJson::Text(EditJson::OfResult(result)))); });
    return {};
}

// The values a client sends are read (parsed) on the writer's thread too.
QString EngineBus::SavePlan(const QString& kind, const QString& id, const QString& plan)
{
    return Edit([kind, id, plan](ListCommands& edits, const ChangeActor& by) {
        return edits.SavePlan(kind, id, EditJson::ValuesOf(EditJson::ObjectOf(plan)), by);
    });
}

QString EngineBus::AddPlans(const QString& kind, const QString& plans)
{
    return Edit([kind, plans](ListCommands& edits, const ChangeActor& by) {
        std::vector<PlanValues> values;
        // An array element that is not an object becomes an empty object through toObject and is
        // still passed on as a row.
        for (const QJsonValue& plan : EditJson::ArrayOf(plans)) values.push_back(EditJson::ValuesOf(plan.toObject()));
        return edits.AddPlans(kind, values, by);
    });
}

QString EngineBus::ImportPlans(const QString& plans)
{
    return Edit([plans](ListCommands& edits, const ChangeActor& by) {
        std::vector<PlanRow> rows;
        for (const QJsonValue& plan : EditJson::ArrayOf(plans)) rows.push_back(EditJson::PlanOf(plan.toObject()));
        return edits.ImportPlans(rows, by);
    });
}

QString EngineBus::DeletePlans(const QString& kind, const QString& id)
{
    return Edit([kind, id](ListCommands& edits, const ChangeActor& by) { return edits.DeletePlans(kind, id, by); });
}

QString EngineBus::SetPlanStatus(const QString& kind, const QString& id, const QString& status)
{
    return Edit([kind, id, status](ListCommands& edits, const ChangeActor& by) { return edits.SetPlanStatus(kind, id, status, by); });
}

QString EngineBus::SaveHoliday(const QString& id, const QString& holiday)
{
    return Edit([id, holiday](ListCommands& edits, const ChangeActor& by) {
        return edits.SaveHoliday(id, EditJson::HolidayOf(EditJson::ObjectOf(holiday)), by);
    });
}

QString EngineBus::SaveWorkday(const QString& id, const QString& workday)
{
    return Edit([id, workday](ListCommands& edits, const ChangeActor& by) {
        return edits.SaveWorkday(id, EditJson::WorkdayOf(EditJson::ObjectOf(workday)), by);
    });
}

QString EngineBus::DeleteSide(const QString& list, const QString& id)
{
    return Edit([list, id](ListCommands& edits, const ChangeActor& by) { return edits.DeleteSide(list, id, by); });
}

QString EngineBus::SetSideStatus(const QString& list, const QString& id, bool enable)
{
    return Edit([list, id, enable](ListCommands& edits, const ChangeActor& by) { return edits.SetSideStatus(list, id, enable, by); });
}

QString EngineBus::ImportCalendar(const QString& entries)
{
    return Edit([entries](ListCommands& edits, const ChangeActor& by) {
        return edits.ImportCalendar(EditJson::CalendarOf(EditJson::ArrayOf(entries)), by);
    });
}

// Run through Edit so the CSV is read in turn with the queued edits, never in the middle of one.
// `lists` is captured by reference and must outlive the queued work.
QString EngineBus::ExportPlans()
{
    PlanLists& lists = engine_.Lists();
    return Edit([&lists](ListCommands&, const ChangeActor&) {
        return EditResult{true, QString::fromUtf8(PlanCsv::Write(lists.AllPlans())), {}, {}};
    });
}

// `store` is captured by reference, and the preview's JSON is sent back as a result's text.
QString EngineBus::PreviewCalendar(const QString& entries)
{
    SqliteHelper& store = engine_.Edges().store;
    return Edit([&store, entries](ListCommands&, const ChangeActor&) {
        const CalendarImportPlan sent = EditJson::CalendarOf(EditJson::ArrayOf(entries));
        return EditResult{true, EditJson::Text(EditJson::OfCalendar(PlanCalendarImport(store, sent.entries))), {}, {}};
    });
}

QString EngineBus::ClearLog()
{
    return Edit([](ListCommands& edits, const ChangeActor& by) { return edits.ClearLog(by); });
}

QString EngineBus::ImportTimetable(const QString& scheme, const QString& plans)
{
    return Edit([scheme, plans](ListCommands& edits, const ChangeActor& by) {
        std::vector<PlanRow> rows;
        for (const QJsonValue& plan : EditJson::ArrayOf(plans)) rows.push_back(EditJson::PlanOf(plan.toObject()));
        return edits.ImportTimetable(scheme, rows, by);
    });
}

QString EngineBus::Schemes() { return Json(EngineReport::Schemes(engine_)); }

// A malformed scheme edit is refused before anything is queued. Dated fills in the engine's today
// as of this call, not as of when the edit runs.
QString EngineBus::EditScheme(const QString& edit)
{
    const auto parsed = EditJson::SchemeEditOf(EditJson::ObjectOf(edit));
    if (const QString* problem = std::get_if<QString>(&parsed)) {
        Refuse(kInvalidArgs, *problem);
        return {};
    }
    return Edit([edit = engine_.Dated(std::get<SchemeEdit>(parsed))](ListCommands& edits, const ChangeActor& by) {
        return edits.EditScheme(edit, by);
    });
}

QString EngineBus::SetPlanGroups(const QString& id, const QString& groups)
{
    return Edit([id, groups](ListCommands& edits, const ChangeActor& by) {
        // Empty parts are skipped, so "a,,b," gives ["a","b"] and an empty text gives no groups.
        return edits.SetPlanGroups(id, groups.split(QLatin1Char(','), Qt::SkipEmptyParts), by);
    });
}

// The packed level holds the left channel in the low 16 bits and the right in the high 16, each
// 0–65535.
QList<uint> EngineBus::Volume()
{
    const auto volume = engine_.Edges().volume.Read();
    if (!volume) {
        Refuse(kFailed, QStringLiteral("无法读取输出音量（声音服务未运行？）。"));
        return {};
    }
    // Rounds to the nearest percent: 65535 gives (6553500+32767)/65535 = 100, and 32768 gives 50.
    const auto percent = [](quint32 level) { return static_cast<uint>((level * 100 + 32767) / 65535); };
    return {percent(*volume & 0xFFFF), percent(*volume >> 16)};
}

void EngineBus::SetVolume(uint left, uint right)
{
    // Out-of-range values are refused rather than clamped; nothing is written.
    if (left > 100 || right > 100) {
        Refuse(kInvalidArgs, QStringLiteral("音量应为 0 到 100 之间的整数（百分比）。"));
        return;
    }
    // The reverse rounding: 50 % gives (3276750+50)/100 = 32768, and 100 % gives 65535. The right
    // level is shifted into the high half.
    const auto level = [](uint percent) { return static_cast<quint32>((percent * 65535 + 50) / 100); };
    engine_.Edges().volume.Write(level(left) | (level(right) << 16));
}
