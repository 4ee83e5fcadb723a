/*
 * Serves followers over HTTP. Each authenticated follower long-polls for its group's bundle and
 * for emergency broadcasts, and fetches the music files that bundle names. Bundles are built on a
 * one-thread pool from the store and the settings, then posted back to this object. They are kept
 * per group, with an ETag equal to their hash. The engine's list and settings reloads mark groups
 * stale, and after a short debounce those groups are rebuilt. Polls with nothing new are held with
 * a timer, and are answered when a new bundle or broadcast arrives or when their wait ends.
 * Follower health gathered from the polls feeds Followers().
 */
#include "FollowCentre.h"

#include "Clock.h"
#include "Engine.h"
#include "FailureNotices.h"
#include "IniHelper.h"
#include "SqliteError.h"
#include "SqliteHelper.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Topic under which bundle failures are warned in the engine's notices and cleared again.
const QString kTopic = QStringLiteral("follow-centre");
const QString kCentreIdSecret = QStringLiteral("CentreId");
// Poll waits, in seconds. kDefaultWait applies when the query has no usable wait; kMaxWait is the
// ceiling any asked wait is clamped to.
constexpr int kDefaultWait = 25, kMaxWait = 55;

WebReply Json(const QJsonObject& object, int status = 200) { return WebAnswer::Json(object, status); }

// Turns an If-None-Match value into the bare tag a bundle stores. A weak prefix W/ and one pair of
// surrounding quotes are removed, so W/"ab" and "ab" both become ab.
QByteArray Unquoted(QByteArray etag)
{
    etag = etag.trimmed();
    if (etag.startsWith("W/")) etag = etag.mid(2);
    if (etag.size() >= 2 && etag.startsWith('"') && etag.endsWith('"')) etag = etag.mid(1, etag.size() - 2);
    return etag;
}

// The centre's identity, made once: a follower takes bundles of one centre only.
QString CentreId(SqliteHelper& store)
{
    ResultTable row = store.QueryTable(QStringLiteral("select Value from tb_Secret where Name = ?"), kDatabasePath,
                                       {kCentreIdSecret});
    if (!row.Eof() && !row.FieldAsString(QStringLiteral("Value")).isEmpty()) return row.FieldAsString(QStringLiteral("Value"));
    // No stored value, or an empty one. Sixteen random bytes, filled as four 32-bit words, become
    // a 32-character hex id.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QString id = QString::fromLatin1(bytes.toHex());
    // "insert or ignore" keeps whichever id was stored first. The read that follows returns the
    // stored id, not necessarily the one made here.
    store.ExecuteTransaction(kDatabasePath, {{QStringLiteral("insert or ignore into tb_Secret (Name, Value) values (?, ?)"),
                                              {kCentreIdSecret, id}}});
    return CentreId(store);
}

}  // namespace

FollowCentre::FollowCentre(Engine& engine, const IniHelper& ini, QObject* parent)
    : QObject(parent),
      engine_(engine),
      ini_(ini),
      hashes_(std::make_shared<FollowBundle::HashCache>()),
      debounce_(new QTimer(this))
{
    // With one builder thread, bundle builds never run at the same time. File reads get two
    // threads of their own, so a music download does not wait for a build.
    builder_.setMaxThreadCount(1);
    files_.setMaxThreadCount(2);
    // One change often reads several lists again: one build for them all.
    debounce_->setSingleShot(true);
    debounce_->setInterval(200);
    connect(debounce_, &QTimer::timeout, this, [this] {
        // Iterates over a copy, because Build removes groups from stale_.
        for (const QString& group : QSet<QString>(stale_)) Build(group);
    });
    // The connections are kept so that the destructor can cut them before it waits on the pools.
    watches_ << connect(&engine_, &Engine::ListReloaded, this, &FollowCentre::Invalidate)
             << connect(&engine_, &Engine::SettingsReloaded, this, &FollowCentre::Invalidate);
}

FollowCentre::~FollowCentre()
{
    // Disconnects first so that no further reload schedules a build, then waits for both pools to
    // finish their running tasks.
    for (const QMetaObject::Connection& watch : std::as_const(watches_)) disconnect(watch);
    builder_.waitForDone();
    files_.waitForDone();
}

const std::vector<Follower>& FollowCentre::KnownFollowers() const
{
    // Followers are added and revoked by jiyinctl in the settings file:
    // looked at again at most every two seconds.
    const qint64 now = engine_.Edges().clock.MonotonicMs();
    // A negative check time forces a check. The file is read again only when its modification time
    // changed, or when no followers are loaded, so an empty list is retried at every check.
    if (followersCheckedMs_ < 0 || now - followersCheckedMs_ >= 2000) {
        followersCheckedMs_ = now;
        const QDateTime changed = QFileInfo(ini_.FilePath(IniHelper::kConfigFile)).lastModified();
        if (changed != followersRead_ || followers_.empty()) {
            followersRead_ = changed;
            followers_ = FollowerTokens::Read(ini_);
        }
    }
    return followers_;
}

void FollowCentre::Handle(const WebRequest& request, const WebRespond& respond)
{
    const QByteArray authorization = request.headers.value(QByteArrayLiteral("authorization"));
    // Only a header that begins exactly with "Bearer " yields a token. Anything else is verified
    // as an empty token.
    const QString token = authorization.startsWith("Bearer ") ? QString::fromLatin1(authorization.mid(7).trimmed()) : QString();
    const std::optional<Follower> follower = FollowerTokens::Verify(KnownFollowers(), token);
    if (!follower) {
        // A follower added a moment ago: the file read again, at most twice
        // a second however many unknown tokens arrive.
        const qint64 now = engine_.Edges().clock.MonotonicMs();
        // An unknown token within 500 ms of the last check is refused without reading the file
        // again.
        if (now - followersCheckedMs_ < 500) return respond(WebAnswer::Error(401, QStringLiteral("分机令牌无效或已被撤销。")));
        // -1 makes KnownFollowers read the file at once. It also restamps the check time, which is
        // what limits the next retry.
        followersCheckedMs_ = -1;
        const std::optional<Follower> again = FollowerTokens::Verify(KnownFollowers(), token);
        if (!again) return respond(WebAnswer::Error(401, QStringLiteral("分机令牌无效或已被撤销。")));
        // Verification passed on the reread list, so the second pass through Handle succeeds at
        // the first Verify.
        return Handle(request, respond);
    }
    // A music path must end in exactly 64 lowercase hex characters; anything else falls through to
    // 404.
    static const QRegularExpression music(QStringLiteral("^/api/follow/music/([0-9a-f]{64})$"));
    if (request.path == QLatin1String("/api/follow/poll")) {
        if (request.method != QLatin1String("POST")) return respond(WebAnswer::Error(405, QStringLiteral("不支持的请求方法。")));
        return Poll(*follower, request, respond);
    }
    if (const auto match = music.match(request.path); match.hasMatch()) {
        if (request.method != QLatin1String("GET")) return respond(WebAnswer::Error(405, QStringLiteral("不支持的请求方法。")));
        return Music(*follower, match.captured(1), respond);
    }
    respond(WebAnswer::Error(404, QStringLiteral("没有这个地址。")));
}

void FollowCentre::Poll(const Follower& follower, const WebRequest& request, const WebRespond& respond)
{
    const QString asked = QString::fromUtf8(request.headers.value(QByteArrayLiteral("x-jiyin-group")));
    // An empty group header means the follower's own group. A different group is refused with 403.
    if (!asked.isEmpty() && asked != follower.group)
        return respond(WebAnswer::Error(
            403, QStringLiteral("分机“%1”属于“%2”，不能读取“%3”的方案。").arg(follower.name, follower.group, asked)));
    QJsonObject body;
    // An empty or whitespace-only body counts as an empty report. JSON that is not an object is
    // rejected with 400.
    if (!request.body.trimmed().isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (!document.isObject()) return respond(WebAnswer::Error(400, QStringLiteral("报告不是 JSON 对象。")));
        body = document.object();
    }
    bool ok = false;
    // The wait is taken from the query, in seconds. A missing or non-numeric value gets
    // kDefaultWait, and the result is clamped, so 120 becomes 55 and -3 becomes 0.
    int wait = request.query.queryItemValue(QStringLiteral("wait")).toInt(&ok);
    if (!ok) wait = kDefaultWait;
    wait = std::clamp(wait, 0, kMaxWait);

    Health& health = health_[follower.name];
    health.group = follower.group;
    health.remote = request.remote;
    health.lastMs = engine_.Edges().clock.NowMs();
    health.waitSeconds = wait;
    const QJsonObject report = body.value(QStringLiteral("report")).toObject();
    // Record runs before health.report is replaced. It compares the report against takenVersion,
    // which is kept from earlier polls.
    Record(follower.name, health, report);
    health.report = report;

    auto waiting = std::make_shared<Waiting>();
    waiting->follower = follower.name;
    waiting->group = follower.group;
    waiting->etag = Unquoted(request.headers.value(QByteArrayLiteral("if-none-match")));
    // -1 when the body has no emergencySeen; such a poll is treated as a first poll.
    waiting->emergencySeen = body.value(QStringLiteral("emergencySeen")).toInteger(-1);
    waiting->heldFromMs = engine_.Edges().clock.MonotonicMs();
    waiting->respond = respond;
    // With no bundle yet for this group, a build starts. This poll may be answered before the
    // build completes.
    if (!bundles_.count(follower.group)) Build(follower.group);
    // A follower's first poll is answered at once: it learns it is heard,
    // and from which broadcast on it is to play.
    if (HasNews(*waiting) || wait == 0 || waiting->emergencySeen < 0) return respond(Reply(*waiting));
    // Otherwise the poll is held. The timer answers it when the wait runs out, unless a new bundle
    // or broadcast answers it first through AnswerAllThatCan.
    waiting->timer = new QTimer(this);
    waiting->timer->setSingleShot(true);
    connect(waiting->timer, &QTimer::timeout, this, [this, waiting] { Answer(waiting, true); });
    waiting->timer->start(wait * 1000);
    waiting_.push_back(waiting);
}

void FollowCentre::Record(const QString& follower, const Health& health, const QJsonObject& report)
{
    const QString version = report.value(QStringLiteral("version")).toVariant().toString();
    // Nothing is noted for an empty version, or for the version already taken. takenVersion starts
    // empty, so each follower's first reported version is noted once.
    if (version.isEmpty() || version == health.takenVersion) return;
    const QString taken = QStringLiteral("%1 版本 %2（%3）")
                              .arg(health.group, version, report.value(QStringLiteral("published")).toString());
    // Said once per version it takes (and once after the centre starts).
    engine_.Changes().Note(ChangeActor{follower, QStringLiteral("分机 ") + health.remote},
                           {QStringLiteral("分机采用方案"), QString(), taken});
    health_[follower].takenVersion = version;
}

bool FollowCentre::HasNews(const Waiting& waiting) const
{
    const auto bundle = bundles_.find(waiting.group);
    // A bundle tag that differs from the one the follower sent is news. The follower never had it.
    if (bundle != bundles_.end() && bundle->second.etag != waiting.etag) return true;
    // A first poll (emergencySeen below 0) never counts a broadcast as news. Otherwise the
    // broadcast must have a sequence beyond the one already seen; for example, seen 3 with
    // emergencySeq_ 4 qualifies.
    if (waiting.emergencySeen < 0 || emergencySeq_ <= waiting.emergencySeen) return false;
    const QStringList groups = emergency_.value(QStringLiteral("groups")).toVariant().toStringList();
    const qint64 age = engine_.Edges().clock.NowMs() - emergency_.value(QStringLiteral("atMs")).toInteger();
    // An empty group list addresses every group. A broadcast older than kBroadcastFreshMs is no
    // longer news.
    return (groups.isEmpty() || groups.contains(waiting.group)) && age < kBroadcastFreshMs;
}

WebReply FollowCentre::Reply(const Waiting& waiting) const
{
    // How long the poll was held, sent back in a header so the follower can account for it.
    const qint64 held = engine_.Edges().clock.MonotonicMs() - waiting.heldFromMs;
    const auto bundle = bundles_.find(waiting.group);
    const bool newBundle = bundle != bundles_.end() && bundle->second.etag != waiting.etag;
    WebReply reply;
    if (!HasNews(waiting)) {
        // No news gives 304 with no body. The ETag and timing headers below are still added.
        reply.status = 304;
        reply.contentType = WebAnswer::kJsonType;
    } else {
        // The bundle's text is put in as it was made, never parsed here again.
        QJsonObject head{{QStringLiteral("emergencySeq"), emergencySeq_}};
        // The broadcast itself is attached only for a non-first poll that has not seen its
        // sequence. Everyone still gets emergencySeq.
        if (waiting.emergencySeen >= 0 && emergencySeq_ > waiting.emergencySeen) head.insert(QStringLiteral("emergency"), emergency_);
        QByteArray body = QJsonDocument(head).toJson(QJsonDocument::Compact);
        if (newBundle) {
            // The compact head loses its closing brace, and the stored bundle text is appended as
            // a member. For example, {"emergencySeq":4} becomes {"emergencySeq":4,"bundle":{...}}.
            body.chop(1);
            body += ",\"bundle\":" + bundle->second.body + '}';
        }
        // Json supplies the status and content type; its body is then replaced with the assembled
        // text.
        reply = Json(QJsonObject());
        reply.body = body;
    }
    if (bundle != bundles_.end()) reply.headers.append({QByteArrayLiteral("ETag"), '"' + bundle->second.etag + '"'});
    if (!centreId_.isEmpty()) reply.headers.append({kCentreHeader, centreId_.toLatin1()});
    reply.headers.append({kTimeHeader, QByteArray::number(engine_.Edges().clock.NowMs())});
    reply.headers.append({kHeldHeader, QByteArray::number(held)});
    reply.headers.append({QByteArrayLiteral("X-Jiyin-Emergency-Seq"), QByteArray::number(emergencySeq_)});
    return reply;
}

void FollowCentre::Answer(const std::shared_ptr<Waiting>& waiting, bool timedOut)
{
    // A held poll without news stays held unless its timer fired.
    if (!timedOut && !HasNews(*waiting)) return;
    const auto at = std::find(waiting_.begin(), waiting_.end(), waiting);
    // A poll already answered and removed from waiting_ is not answered a second time.
    if (at == waiting_.end()) return;
    waiting_.erase(at);
    // deleteLater, because Answer may be running inside this very timer's timeout.
    if (waiting->timer) waiting->timer->deleteLater();
    waiting->respond(Reply(*waiting));
}

void FollowCentre::AnswerAllThatCan()
{
    // Works on a copy, because Answer erases entries from waiting_.
    const std::vector<std::shared_ptr<Waiting>> all = waiting_;
    for (const auto& waiting : all) Answer(waiting, false);
}

void FollowCentre::Music(const Follower& follower, const QString& sha, const WebRespond& respond)
{
    const auto bundle = bundles_.find(follower.group);
    // The hash must be one of the files named by the follower's own group's bundle. A hash from
    // another group, or no bundle at all, gives 404.
    const QString path = bundle == bundles_.end() ? QString() : bundle->second.files.value(sha);
    // Only what its own group's bundle names.
    if (path.isEmpty()) return respond(WebAnswer::Error(404, QStringLiteral("方案中没有这个音乐文件。")));
    // Read off the engine's thread; the answer is posted back to this object
    // (its end waits for the reads, and drops what they post after it).
    files_.start([this, path, respond] {
        QFile file(path);
        // A file that cannot be opened gives 404 with the file's error text. A readable one is
        // sent whole as octet-stream.
        WebReply reply = file.open(QIODevice::ReadOnly)
                             ? WebReply{200, QByteArrayLiteral("application/octet-stream"), file.readAll(), {}}
                             : WebAnswer::Error(404, QStringLiteral("音乐文件无法读取：") + file.errorString());
        QMetaObject::invokeMethod(this, [reply, respond] { respond(reply); }, Qt::QueuedConnection);
    });
}

void FollowCentre::Invalidate()
{
    // Every group that has a bundle or a held poll is marked stale. Restarting the single-shot
    // timer on each call means a burst of reloads yields one build per group.
    for (const auto& [group, bundle] : bundles_) stale_.insert(group);
    for (const auto& waiting : waiting_) stale_.insert(waiting->group);
    if (!stale_.isEmpty()) debounce_->start();
}

void FollowCentre::Build(const QString& group)
{
    // The group is marked stale first. If a build is already running, it stays stale and that
    // build's callback starts another; otherwise it is unmarked and built now.
    stale_.insert(group);
    if (building_.contains(group)) return;  // built again once this build is done
    building_.insert(group);
    stale_.remove(group);
    SqliteHelper& store = engine_.Edges().store;
    const Clock& clock = engine_.Edges().clock;
    QJsonObject delays;
    // Settings are read here on this object's thread and handed to the builder by value.
    const QHash<QString, QString> delayKeys = ini_.IniReadSection(QStringLiteral("OutputDelay"));
    for (auto it = delayKeys.begin(); it != delayKeys.end(); ++it) delays.insert(it.key(), it.value());
    const QJsonObject settings{
        {QStringLiteral("PreRollMs"), ini_.IniReadString(QStringLiteral("Main"), QStringLiteral("PreRollMs"), QString())},
        {QStringLiteral("OutputDelay"), delays}};
    auto hashes = hashes_;
    builder_.start([this, &store, &clock, group, settings, hashes] {
        Bundle bundle;
        QString failure;
        try {
            const FollowBundle::Built built = FollowBundle::Build(store, group, settings, *hashes);
            const QString centre = CentreId(store);
            ResultTable last = store.QueryTable(
                QStringLiteral("select Hash, Version, Published from tb_BundleVersion where GroupName = ?"), kDatabasePath, {group});
            // A hash equal to the stored one keeps the stored version and publication time.
            const bool same = !last.Eof() && last.FieldAsString(QStringLiteral("Hash")).toLatin1() == built.hash;
            // A new hash bumps the version by one, so stored 3 with a different hash gives 4. No
            // stored row gives 1.
            bundle.version = last.Eof() ? 1 : last.FieldAsString(QStringLiteral("Version")).toInt() + (same ? 0 : 1);
            bundle.published = same ? last.FieldAsString(QStringLiteral("Published"))
                                    : clock.Now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            // Only a changed hash is written back, so rebuilding unchanged content leaves the row
            // alone.
            if (!same)
                store.ExecuteTransaction(kDatabasePath,
                                         {{QStringLiteral("insert or replace into tb_BundleVersion (GroupName, Hash, Version, "
                                                          "Published) values (?, ?, ?, ?)"),
                                           {group, QString::fromLatin1(built.hash), bundle.version, bundle.published}}});
            bundle.etag = built.hash;
            bundle.centre = centre;
            bundle.files = built.files;
            bundle.problems = built.problems;
            bundle.body = QJsonDocument(QJsonObject{{QStringLiteral("centre"), centre},
                                                    {QStringLiteral("group"), group},
                                                    {QStringLiteral("version"), bundle.version},
                                                    {QStringLiteral("published"), bundle.published},
                                                    {QStringLiteral("hash"), QString::fromLatin1(built.hash)},
                                                    {QStringLiteral("content"), built.content}})
                              .toJson(QJsonDocument::Compact);
        } catch (const std::exception& error) {
            failure = SqliteError::TextOf(error);
        }
        // The result is handled on this object's thread. If the group went stale during the build,
        // it is rebuilt at once.
        QMetaObject::invokeMethod(this, [this, group, bundle, failure] {
            building_.remove(group);
            if (failure.isEmpty()) Built(group, bundle);
            else engine_.Notices().Warn(kTopic, QStringLiteral("分机方案“%1”无法生成：%2").arg(group, failure));
            if (stale_.contains(group)) Build(group);
        }, Qt::QueuedConnection);
    });
}

void FollowCentre::Built(const QString& group, const Bundle& bundle)
{
    // Published is emitted only for a first or changed tag. Held polls are offered the bundle
    // either way.
    const bool changed = !bundles_.count(group) || bundles_[group].etag != bundle.etag;
    bundles_[group] = bundle;
    centreId_ = bundle.centre;
    if (bundle.problems.isEmpty()) engine_.Notices().Clear(kTopic);
    else engine_.Notices().Warn(kTopic, QStringLiteral("分机方案“%1”中有音乐无法读取：%2").arg(group, bundle.problems.first()));
    if (changed) emit Published(group, bundle.version);
    AnswerAllThatCan();
}

QString FollowCentre::Broadcast(const QString& text, int times, const QStringList& groups, const ChangeActor& by)
{
    if (text.trimmed().isEmpty()) return QStringLiteral("请输入广播内容");
    // The play count must lie between 1 and 10; nothing is broadcast or recorded otherwise.
    if (times < 1 || times > 10) return QStringLiteral("播放次数应为 1 到 10");
    // Each broadcast takes the next sequence number. Every poll whose emergencySeen is below it,
    // and whose group is addressed, receives it as news.
    emergency_ = QJsonObject{{QStringLiteral("seq"), ++emergencySeq_},
                             {QStringLiteral("text"), text.trimmed()},
                             {QStringLiteral("times"), times},
                             {QStringLiteral("groups"), QJsonArray::fromStringList(groups)},
                             {QStringLiteral("atMs"), engine_.Edges().clock.NowMs()}};
    engine_.Changes().Note(by, {QStringLiteral("分机紧急广播"), QString(),
                                text.trimmed() + QStringLiteral("（%1）").arg(groups.isEmpty() ? QStringLiteral("全部分机")
                                                                                                : groups.join(QLatin1Char(',')))});
    AnswerAllThatCan();
    return {};
}

void FollowCentre::EndBroadcast(const ChangeActor& by)
{
    // Ending is itself a broadcast, with a new sequence and the end flag, sent to the same groups
    // as the broadcast before it.
    emergency_ = QJsonObject{{QStringLiteral("seq"), ++emergencySeq_},
                             {QStringLiteral("end"), true},
                             {QStringLiteral("groups"), emergency_.value(QStringLiteral("groups"))},
                             {QStringLiteral("atMs"), engine_.Edges().clock.NowMs()}};
    engine_.Changes().Note(by, {QStringLiteral("结束分机紧急广播"), QString(), QString()});
    AnswerAllThatCan();
}

QJsonArray FollowCentre::Followers() const
{
    QJsonArray list;
    const qint64 now = engine_.Edges().clock.NowMs();
    for (const Follower& follower : KnownFollowers()) {
        const auto found = health_.constFind(follower.name);
        QJsonObject row{{QStringLiteral("name"), follower.name}, {QStringLiteral("group"), follower.group}};
        if (found == health_.cend()) {
            row.insert(QStringLiteral("state"), QStringLiteral("未连接"));
            list.append(row);
            continue;
        }
        const Health& health = *found;
        // A follower whose poll is being held right now counts as online whatever its last time.
        const bool held = std::any_of(waiting_.begin(), waiting_.end(), [&](const auto& w) { return w->follower == follower.name; });
        // One poll period is the follower's wait plus five seconds; a wait of 25 gives 30000 ms.
        // It stays online for kOfflineAfterPolls such periods after its last poll.
        const qint64 pollMs = (health.waitSeconds + 5) * 1000LL;
        const bool online = held || now - health.lastMs <= kOfflineAfterPolls * pollMs;
        const QJsonObject& report = health.report;
        const auto bundle = bundles_.find(follower.group);
        const QString rings = report.value(QStringLiteral("hash")).toString();
        // Stale means the hash the follower reports differs from the current bundle's tag. Without
        // a bundle, no follower is stale.
        const bool stale = bundle != bundles_.end() && rings != QString::fromLatin1(bundle->second.etag);
        const qint64 offset = report.value(QStringLiteral("clockOffsetMs")).toInteger();
        row.insert(QStringLiteral("state"), online ? QStringLiteral("在线") : QStringLiteral("离线"));
        row.insert(QStringLiteral("address"), health.remote);
        row.insert(QStringLiteral("lastReport"), QDateTime::fromMSecsSinceEpoch(health.lastMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        row.insert(QStringLiteral("version"), report.value(QStringLiteral("version")));
        row.insert(QStringLiteral("published"), report.value(QStringLiteral("published")));
        row.insert(QStringLiteral("currentVersion"), bundle == bundles_.end() ? QJsonValue() : QJsonValue(bundle->second.version));
        row.insert(QStringLiteral("stale"), stale);
        row.insert(QStringLiteral("clockOffsetMs"), offset);
        // The clock counts as off only when the report actually has an offset, and its size
        // exceeds kClockToleranceMs.
        row.insert(QStringLiteral("clockOff"), report.contains(QStringLiteral("clockOffsetMs")) && std::llabs(offset) > kClockToleranceMs);
        row.insert(QStringLiteral("lastBell"), report.value(QStringLiteral("lastBell")));
        row.insert(QStringLiteral("problems"), report.value(QStringLiteral("problems")));
        QStringList flags;
        if (!online) flags << QStringLiteral("离线");
        // The offset is shown in seconds with one decimal; 2500 ms shows as 2.5.
        if (row.value(QStringLiteral("clockOff")).toBool()) flags << QStringLiteral("时钟偏差 %1 秒").arg(offset / 1000.0, 0, 'f', 1);
        if (stale) flags << QStringLiteral("方案过期");
        row.insert(QStringLiteral("flags"), QJsonArray::fromStringList(flags));
        list.append(row);
    }
    return list;
}
