#pragma once

#include "FollowSettings.h"
#include "SqliteHelper.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class Clock;
class IniHelper;
class QNetworkAccessManager;
class QNetworkReply;
class QThread;
class QTimer;

// A centre's bundle ready to be rung here: the statements that make the
// lists as it has them (music read from this computer's copies), and what
// it is.
struct FollowTake {
    std::vector<SqlStatement> statements;
    QString centre;
    QString group;
    int version = 0;
    QString published;  // yyyy-MM-dd HH:mm, on the centre
    QByteArray hash;
    QJsonObject settings;  // PreRollMs, OutputDelay
};

// The follower's side of the link to its centre, on a thread of its own: it
// long-polls the centre over HTTPS (its certificate pinned by SHA-256 when
// first seen, or checked against [Follow] CaFile), reporting this
// computer's health with each poll; fetches the music a new bundle names
// that it lacks, checking each file's size and SHA-256; keeps the last good
// bundle in <Data>/follow/bundle.json; and hands each bundle, checked and
// made into statements, to the engine's thread. Nothing here blocks the
// bells: the network, hashing and parsing all run on this thread.
class FollowerLink {
public:
    struct Handlers {
        std::function<void(const FollowTake&)> take;
        // Reached the centre (or not, and why).
        std::function<void(bool online, const QString& problem)> state;
        // A broadcast from the centre: {"text", "times"} or {"end": true}.
        std::function<void(const QJsonObject&)> emergency;
    };
    // `home`: the object on the engine's thread the handlers are called on.
    FollowerLink(FollowSettings settings, const IniHelper& ini, SqliteHelper& store, const Clock& clock,
                 QString folder, QObject* home, Handlers handlers);
    ~FollowerLink();
    FollowerLink(const FollowerLink&) = delete;
    FollowerLink& operator=(const FollowerLink&) = delete;

    void Start();
    // What the next poll reports (the engine's thread keeps it current).
    void SetReport(const QJsonObject& report);

    // Where the copies and the last bundle are kept, under the Data folder.
    static QString MusicFolder(const QString& folder) { return folder + QStringLiteral("/music"); }
    static QString BundleFile(const QString& folder) { return folder + QStringLiteral("/bundle.json"); }
    static inline const QString kTokenSecret = QStringLiteral("FollowToken");
    static constexpr int kRetryMs = 5000;

private:
    class Worker;
    QThread* thread_;
    Worker* worker_;
};
