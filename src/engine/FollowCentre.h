#pragma once

#include "FollowBundle.h"
#include "FollowerTokens.h"
#include "WebMessage.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <map>
#include <memory>
#include <vector>

class Engine;
class IniHelper;
class QTimer;

// The centre's side of following: each group's bundle (FollowBundle) as the
// followers of that group take it, their reports, and the broadcasts they
// are to play. A follower proves who it is with its token (FollowerTokens),
// which names its group; it reads nothing else, and changes nothing here.
//   POST /api/follow/poll?wait=S  (If-None-Match: the bundle it rings)
//        body {"report": {...}, "emergencySeen": N}. Answered at once with
//        the bundle when it has another, or a broadcast it has not seen;
//        else held up to S seconds (a change answers it then) and 304.
//   GET  /api/follow/music/<SHA-256>  a file its group's bundle names.
// A follower's first poll is answered at once. Every answer carries
// X-Jiyin-Centre (this centre's identity), X-Jiyin-Time (the centre's clock, ms since the
// epoch) and X-Jiyin-Held-Ms (how long it was held), so a follower can tell
// its clock's offset from the round trip.
// Bundles are built, versioned and serialized on a thread of their own; the
// engine's thread only routes and remembers.
class FollowCentre : public QObject {
    Q_OBJECT
public:
    FollowCentre(Engine& engine, const IniHelper& ini, QObject* parent = nullptr);
    ~FollowCentre() override;

    static bool Takes(const QString& path) { return path.startsWith(QLatin1String("/api/follow/")); }
    void Handle(const WebRequest& request, const WebRespond& respond);

    // The followers as the centre's page lists them.
    QJsonArray Followers() const;
    // 紧急广播 for the followers of `groups` (every group when empty);
    // why not (empty when sent).
    QString Broadcast(const QString& text, int times, const QStringList& groups, const ChangeActor& by);
    // Ends the broadcast on the followers.
    void EndBroadcast(const ChangeActor& by);

    // A follower is 离线 after this many polls' time without a report.
    static constexpr int kOfflineAfterPolls = 3;
    // A follower's clock further off than this is told.
    static constexpr qint64 kClockToleranceMs = 1000;
    // A broadcast older than this is not started by a follower that comes late.
    static constexpr qint64 kBroadcastFreshMs = 60000;
    static inline const QByteArray kTimeHeader = QByteArrayLiteral("X-Jiyin-Time");
    static inline const QByteArray kHeldHeader = QByteArrayLiteral("X-Jiyin-Held-Ms");
    // Which centre answers: a follower takes nothing from another.
    static inline const QByteArray kCentreHeader = QByteArrayLiteral("X-Jiyin-Centre");

signals:
    // A group's bundle was published (built anew), for tests and benchmarks.
    void Published(const QString& group, int version);

private:
    struct Bundle {
        QByteArray etag;
        QByteArray body;  // the wrapped bundle as JSON
        int version = 0;
        QString published;
        QHash<QString, QString> files;
        QStringList problems;
        QString centre;
    };
    struct Waiting {
        QString follower;
        QString group;
        QByteArray etag;
        qint64 emergencySeen = -1;
        qint64 heldFromMs = 0;  // monotonic
        WebRespond respond;
        QTimer* timer = nullptr;
    };
    struct Health {
        QString group;
        QString remote;
        QJsonObject report;
        qint64 lastMs = 0;      // wall clock of the last report
        int waitSeconds = 0;
        QString takenVersion;   // the bundle it said it rings, last time
    };

    void Poll(const Follower& follower, const WebRequest& request, const WebRespond& respond);
    void Music(const Follower& follower, const QString& sha, const WebRespond& respond);
    // The group's bundle (re)built on the worker, then the polls waiting on it answered.
    void Build(const QString& group);
    void Built(const QString& group, const Bundle& bundle);
    // The lists changed: every group's bundle is built again.
    void Invalidate();
    // Answers the waiting polls that have something new; `timedOut` the one whose time is up.
    void Answer(const std::shared_ptr<Waiting>& waiting, bool timedOut);
    void AnswerAllThatCan();
    bool HasNews(const Waiting& waiting) const;
    WebReply Reply(const Waiting& waiting) const;
    void Record(const QString& follower, const Health& health, const QJsonObject& report);
    const std::vector<Follower>& KnownFollowers() const;

    Engine& engine_;
    const IniHelper& ini_;
    QThreadPool builder_;
    QThreadPool files_;
    std::shared_ptr<FollowBundle::HashCache> hashes_;
    std::map<QString, Bundle> bundles_;
    QSet<QString> building_;
    QSet<QString> stale_;
    QTimer* debounce_;
    std::vector<std::shared_ptr<Waiting>> waiting_;
    QHash<QString, Health> health_;
    mutable std::vector<Follower> followers_;
    mutable QDateTime followersRead_;
    mutable qint64 followersCheckedMs_ = -1;
    qint64 emergencySeq_ = 0;
    QString centreId_;  // this centre's identity, once a bundle was built
    QJsonObject emergency_;  // the last broadcast: seq, text, times, groups, atMs, end
    QList<QMetaObject::Connection> watches_;
};
