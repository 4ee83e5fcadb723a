/*
 * Runs this computer as a follower of a centre. Start reads [Follow] and, when following, marks
 * the lists as managed, reads from tb_FollowState which bundle the lists hold, and makes a
 * FollowerLink whose handlers call Arrived, Reached and Broadcast here. Arrived keeps the newest
 * bundle as pending_. TryTake switches to it only when no bell is queued, playing or close, and
 * otherwise retries on the retake_ timer. The bundle's statements, the state rows and the bell
 * settings all go through one ListCommands::Later call. Report gives the link what the next poll
 * tells the centre, and is refreshed on each bell and each change of problems.
 */
#include "Following.h"

#include "Clock.h"
#include "Engine.h"
#include "FailureNotices.h"
#include "IniHelper.h"
#include "ListCommands.h"
#include "PlanRunner.h"
#include "PlayingQueue.h"
#include "SqliteHelper.h"
#include "WeekSchedule.h"

#include <QJsonArray>
#include <QTimer>
#include <memory>

namespace {

// Paired by position with the values built in TryTake, so both lists must keep the same length and
// order; Centre is written but ReadTaken never reads it back.
const QStringList kStateNames{QStringLiteral("Centre"), QStringLiteral("Group"), QStringLiteral("Version"),
                              QStringLiteral("Published"), QStringLiteral("Hash")};

}  // namespace

Following::Following(Engine& engine, QString folder, QObject* parent)
    : QObject(parent), engine_(engine), folder_(std::move(folder)), retake_(new QTimer(this))
{
    // A bundle waiting for a quiet moment is looked at four times a second.
    retake_->setInterval(250);
    connect(retake_, &QTimer::timeout, this, &Following::TryTake);
}

Following::~Following() = default;

// Shown wherever the lists refuse edits, and returned by State as "managed".
QString Following::ManagedText(const QString& url)
{
    return QStringLiteral("由中心管理：本机的计划、节假日和作息方案来自中心（%1），请在中心修改。").arg(url);
}

QString Following::OfflineText(const QString& published)
{
    return QStringLiteral("离线：按 %1 的方案打铃").arg(published);
}

// Called again whenever the follow settings change; the engine connections are made only on the
// first call, so a restart does not connect them twice.
void Following::Start()
{
    if (!watching_) {
        watching_ = true;
        // Set to follow another centre, or none (jiyinctl follow): begun again.
        connect(&engine_, &Engine::SettingsReloaded, this, [this] {
            const FollowSettings now = FollowSettings::Read(engine_.Edges().ini);
            // A token of "*" counts as no change: only another real token, a new URL or a new
            // group makes a new link.
            const bool tokenChanged = now.token != settings_.token && now.token != QLatin1String("*");
            if (now.url == settings_.url && now.group == settings_.group && !tokenChanged) return;
            // The old link is destroyed before Start makes a new one, and a bundle from the old
            // centre that is still waiting is dropped.
            link_.reset();
            pending_.reset();
            reached_ = false;
            engine_.Notices().Clear(kTopic);
            Start();
        });
        connect(&engine_, &Engine::BellStarted, this, [this](const PlanRow& plan, std::optional<qint64> delayMs) {
            // The last bell rung here, sent with the next poll: its plan name, the local time it
            // started and, when the engine gave one, its delay.
            lastBell_ = QJsonObject{{QStringLiteral("name"), plan.PlanName},
                                    {QStringLiteral("time"), engine_.Edges().clock.Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
            if (delayMs) lastBell_.insert(QStringLiteral("delayMs"), *delayMs);
            Report();
        });
        connect(&engine_, &Engine::ProblemsChanged, this, &Following::Report);
    }
    settings_ = FollowSettings::Read(engine_.Edges().ini);
    // Problems in the [Follow] settings are shown whether or not following goes ahead.
    if (!settings_.problems.isEmpty()) engine_.Notices().Warn(kTopic, settings_.problems.join(QStringLiteral("；")));
    // Not following: the lists may be edited here again and link_ stays null, so Active is false
    // and State and Report give nothing.
    if (!settings_.Following()) {
        engine_.Edits().SetManagedBy(QString());
        return;
    }
    engine_.Edits().SetManagedBy(ManagedText(settings_.url));
    ReadTaken();
    FollowerLink::Handlers handlers;
    handlers.take = [this](const FollowTake& take) { Arrived(take); };
    handlers.state = [this](bool online, const QString& problem) { Reached(online, problem); };
    handlers.emergency = [this](const QJsonObject& emergency) { Broadcast(emergency); };
    link_ = std::make_unique<FollowerLink>(settings_, engine_.Edges().ini, engine_.Edges().store, engine_.Edges().clock,
                                           engine_.Edges().store.AppRelativePath(QStringLiteral("Data\\follow")), this,
                                           std::move(handlers));
    // Set before the link starts, so its first poll already carries the version read from
    // tb_FollowState.
    Report();
    if (version_ == 0) engine_.Notices().Warn(kTopic, QStringLiteral("尚未取得中心的方案，正在连接 ") + settings_.url);
    link_->Start();
}

void Following::ReadTaken()
{
    try {
        ResultTable rows = engine_.Edges().store.QueryTable(QStringLiteral("select Name, Value from tb_FollowState"), kDatabasePath);
        while (!rows.Eof()) {
            const QString name = rows.FieldAsString(QStringLiteral("Name")), value = rows.FieldAsString(QStringLiteral("Value"));
            // A value that is no number gives 0, which counts as nothing taken.
            if (name == QLatin1String("Version")) version_ = value.toInt();
            else if (name == QLatin1String("Published")) published_ = value;
            else if (name == QLatin1String("Hash")) hash_ = value.toLatin1();
            else if (name == QLatin1String("Group")) group_ = value;
            rows.Next();
        }
    } catch (const std::exception&) {
        // A file without the table: nothing taken yet.
    }
}

void Following::Arrived(const FollowTake& take)
{
    // A bundle equal to the one held needs no switch, and an older waiting bundle is dropped.
    // While a take is under way an equal bundle is still kept, because once the take lands the
    // lists no longer match this hash.
    if (take.hash == hash_ && !taking_) {
        pending_.reset();
        return;
    }
    // Only the newest bundle waits: a later one replaces an earlier one not yet taken.
    pending_ = take;
    TryTake();
}

void Following::TryTake()
{
    if (!pending_ || taking_) {
        if (!pending_) retake_->stop();
        return;
    }
    // Never in the middle of a bell, nor just before one.
    const QDateTime now = engine_.Edges().clock.Now();
    const auto next = engine_.NextBell().After(now);
    // Example: with LeadMs 2000 and kQuietBeforeMs 3000, a bell 4.9 s away counts as soon and the
    // switch waits; a bell 5.1 s away does not.
    const bool soon = next && now.msecsTo(next->at) <= engine_.LeadMs() + kQuietBeforeMs;
    // The retake_ timer calls this again until the queue is empty, no output is busy and the next
    // bell is far enough off.
    if (engine_.Queue().Count() > 0 || !engine_.Runner().BusyOutputs().isEmpty() || soon) {
        retake_->start();
        return;
    }
    retake_->stop();
    // Stays true until the done callback below, so no second take starts and Arrived keeps
    // duplicates meanwhile.
    taking_ = true;
    FollowTake take = std::move(*pending_);
    pending_.reset();
    std::vector<SqlStatement> statements = take.statements;
    // The state rows are appended to the bundle's statements, so ApplyBundle writes the lists and
    // what they are in the same call.
    const QStringList values{take.centre, take.group, QString::number(take.version), take.published, QString::fromLatin1(take.hash)};
    for (int n = 0; n < kStateNames.size(); ++n)
        statements.push_back({QStringLiteral("insert or replace into tb_FollowState (Name, Value) values (?, ?)"),
                              {kStateNames[n], values[n]}});
    // For the change log: the old version and date (empty before any take), then the new group,
    // version and date.
    const Change change{QStringLiteral("采用中心方案"),
                        version_ ? QStringLiteral("版本 %1（%2）").arg(version_).arg(published_) : QString(),
                        QStringLiteral("%1 版本 %2（%3）").arg(take.group).arg(take.version).arg(take.published)};
    const ChangeActor by{QStringLiteral("中心"), settings_.url};
    // The settings that belong to bells, as the centre has them.
    IniHelper& ini = engine_.Edges().ini;
    const QJsonObject settings = take.settings;
    // Whether the bells' settings differed and were written: only then are
    // they read again.
    auto settingsWritten = std::make_shared<bool>(false);
    engine_.Edits().Later(
        this,
        [statements, change, by, settings, &ini, settingsWritten](ListCommands& edits) {
            EditResult result = edits.ApplyBundle(statements, change, by);
            // A bundle that failed leaves the settings file untouched.
            if (!result.done) return result;
            const auto write = [&](const QString& section, const QString& key, const QString& value) {
                ini.IniWriteString(section, key, value);
                *settingsWritten = true;
            };
            // A PreRollMs that is missing, or is a number rather than a text, reads as empty and
            // is written as empty.
            const QString preRoll = settings.value(QStringLiteral("PreRollMs")).toString();
            if (ini.IniReadString(QStringLiteral("Main"), QStringLiteral("PreRollMs"), QString()) != preRoll)
                write(QStringLiteral("Main"), QStringLiteral("PreRollMs"), preRoll);
            const QJsonObject delays = settings.value(QStringLiteral("OutputDelay")).toObject();
            const QHash<QString, QString> kept = ini.IniReadSection(QStringLiteral("OutputDelay"));
            for (auto it = delays.begin(); it != delays.end(); ++it)
                if (kept.value(it.key()) != it.value().toString())
                    write(QStringLiteral("OutputDelay"), it.key(), it.value().toString());
            // An output that the file has a delay for but the centre does not name is written
            // empty, not removed; one already empty is left alone.
            for (auto it = kept.begin(); it != kept.end(); ++it)
                if (!delays.contains(it.key()) && !it.value().isEmpty())
                    write(QStringLiteral("OutputDelay"), it.key(), QString());
            return result;
        },
        [this, take, settingsWritten](const EditResult& result) {
            taking_ = false;
            // On failure the lists stay as they were, and the bundle is put back unless a newer
            // one arrived meanwhile; it is tried again after 5 s.
            if (!result.done) {
                engine_.Notices().Report(kTopic, QStringLiteral("中心的方案无法写入，仍按原方案打铃：") +
                                                     (result.failure.isEmpty() ? result.text : result.failure));
                if (!pending_) pending_ = take;
                retake_->start(5000);
                return;
            }
            version_ = take.version;
            published_ = take.published;
            hash_ = take.hash;
            group_ = take.group;
            // The settings are read again only when a bell setting was actually written.
            if (*settingsWritten) engine_.ReloadSettings();
            // The notice is stated again now that a version is held, replacing any "not yet taken"
            // warning.
            if (reached_) Reached(online_, problem_);
            else engine_.Notices().Tell(kTopic, QStringLiteral("正在连接中心 ") + settings_.url);
            Report();
            emit Taken(version_);
            // A bundle that arrived during the take is tried at once.
            if (pending_) TryTake();
        });
}

void Following::Reached(bool online, const QString& problem)
{
    reached_ = true;
    online_ = online;
    problem_ = problem;
    FailureNotices& notices = engine_.Notices();
    // Checked in order: no bundle yet, offline (naming the date of the bundle rung), online with a
    // problem, all well. Example: version 3, offline, problem "timeout" gives the offline text
    // followed by （timeout）.
    if (version_ == 0)
        notices.Warn(kTopic, QStringLiteral("尚未取得中心的方案：") + (problem.isEmpty() ? QStringLiteral("正在下载") : problem));
    else if (!online)
        notices.Warn(kTopic, OfflineText(published_) + (problem.isEmpty() ? QString() : QStringLiteral("（") + problem + QStringLiteral("）")));
    else if (!problem.isEmpty())
        notices.Warn(kTopic, problem);
    else
        notices.Clear(kTopic);
}

void Following::Broadcast(const QJsonObject& emergency)
{
    const ChangeActor by{QStringLiteral("中心"), settings_.url};
    if (emergency.value(QStringLiteral("end")).toBool()) {
        // Playing is stopped only when an emergency is queued, so an ordinary bell that is playing
        // is not cut off.
        if (engine_.EmergencyQueued()) engine_.StopPlaying(by);
        return;
    }
    // A "times" that is missing or not a number counts as 1.
    const QString refusal = engine_.Emergency(emergency.value(QStringLiteral("text")).toString(), QString(),
                                              emergency.value(QStringLiteral("times")).toInt(1), by);
    if (!refusal.isEmpty()) engine_.Notices().Report(kTopic, QStringLiteral("中心的紧急广播无法播放：") + refusal);
}

void Following::Report()
{
    if (!link_) return;
    // A version of 0 is sent as null; the status line's text, when there is any, is the only
    // problem sent.
    QJsonObject report{{QStringLiteral("version"), version_ ? QJsonValue(version_) : QJsonValue()},
                       {QStringLiteral("published"), published_},
                       {QStringLiteral("hash"), QString::fromLatin1(hash_)},
                       {QStringLiteral("lastBell"), lastBell_}};
    QJsonArray problems;
    const QString status = engine_.Notices().StatusText();
    if (!status.isEmpty()) problems.append(status);
    report.insert(QStringLiteral("problems"), problems);
    link_->SetReport(report);
}

QJsonObject Following::State() const
{
    if (!link_) return {};
    // The group is the one from the bundle taken, or the configured one before any bundle has been
    // taken.
    return QJsonObject{{QStringLiteral("centre"), settings_.url},
                       {QStringLiteral("group"), group_.isEmpty() ? settings_.group : group_},
                       {QStringLiteral("version"), version_},
                       {QStringLiteral("published"), published_},
                       {QStringLiteral("online"), online_},
                       {QStringLiteral("problem"), problem_},
                       {QStringLiteral("managed"), ManagedText(settings_.url)}};
}
