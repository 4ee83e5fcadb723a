#pragma once

#include "WebMessage.h"
#include "WebSessions.h"
#include "WebWork.h"

#include <QMetaObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class Engine;
class FollowCentre;
class IniHelper;
class MusicCheck;
class WebLists;
class WebMusic;
class WebSchemes;

// The web page and its JSON API over the engine. No sockets here: the
// server hands each request in and sends back what comes out.
//   POST /api/login {"user": …, "password": …} → {"token": …} and an HttpOnly
//        cookie ("user" left out: admin)
//   POST /api/logout;  GET /api/me (the account and its role)
//   GET  /api/status, /api/today, /api/week, /api/log?date=yyyy-MM-dd,
//        /api/log.csv?date=…, /api/changes?date=…
//   POST /api/plans/<ID>/ring, /api/stop;  POST, DELETE /api/today/mute
//   POST, DELETE /api/emergency ({"text"} or {"file"} of the music WebMusic allows)
//   GET  /api/followers (the followers and how they are);
//   POST, DELETE /api/followers/emergency ({"text", "repeat", "groups"})
//   and the lists (WebLists) and the music (WebMusic). The followers'
//   own addresses (FollowCentre) take their tokens, not a sign-in.
// Every call but the sign-in needs "Authorization: Bearer <token>", or the
// cookie with an X-Jiyin-CSRF header (which a page of another site cannot
// send without our consent, and we give none). Each address needs a role:
// 查看 reads, 值班 also rings, stops, mutes and broadcasts, 管理员 changes
// the lists; a lesser role gets 403. The page's own files are compiled in;
// any other path is 404.
class WebApi {
public:
    WebApi(Engine& engine, const IniHelper& ini, QString dataFolder);
    ~WebApi();
    WebApi(const WebApi&) = delete;
    WebApi& operator=(const WebApi&) = delete;

    // Answers the request through `respond`, at once or (a change of the
    // lists, a read of them) once it is done off the engine's thread.
    void Handle(const WebRequest& request, const WebRespond& respond);

    // A sign-in, in two steps so that the slow password check runs off the
    // engine's thread: BeginLogin answers at once (a blocked address, a bad
    // body, no such account) or gives the check to make; EndLogin answers
    // with its result.
    struct SignIn {
        QString account;
        QString password;
        QString hash;
        QString remote;
    };
    static bool IsLogin(const WebRequest& request);
    std::optional<WebReply> BeginLogin(const WebRequest& request, SignIn* check);
    WebReply EndLogin(const SignIn& check, bool matched);
    // The checks every request passes before it is handled (its Host, its
    // body's type); an answer when it fails them.
    std::optional<WebReply> Refusal(const WebRequest& request) const;
    // Host names the page answers to beside IP addresses, localhost and this
    // computer's name ([Web] Hosts).
    void SetHosts(const QStringList& hosts) { hosts_ = hosts; }
    WebSessions& Sessions() { return sessions_; }
    // What plans' music and uploads are checked with (a decoder).
    void SetMusicCheck(MusicCheck* check);
    // What followers of this centre take, and what they report.
    FollowCentre& Centre() { return *centre_; }
    // Served over HTTPS: the session cookie is marked Secure.
    void SetHttps(bool https) { https_ = https; }

    static constexpr qsizetype kMaxBody = 64 * 1024;
    // The largest body of the addresses that take files (imports).
    static constexpr qsizetype kMaxFileBody = 4 * 1024 * 1024;
    // The largest body `path` takes.
    static qsizetype MaxBodyOf(const QString& path);
    static inline const QByteArray kCookie = QByteArrayLiteral("jiyin_token");
    static inline const QByteArray kCsrfHeader = QByteArrayLiteral("x-jiyin-csrf");

    // Replies the server also makes itself (a body too large to read).
    static WebReply Error(int status, const QString& message) { return WebAnswer::Error(status, message); }

    using Route = WebRoute;

private:
    void AddRoutes();
    // The route of a path, and the ID it names; null for none.
    const Route* Find(const QString& path, QString* id) const;

    WebReply Logout(const WebCall& call);
    WebReply Me(const WebCall& call);
    WebReply StatusReply();
    WebReply TodayReply();
    // The run log and the record of changes are read off the engine's thread.
    void LogReply(const WebCall& call, bool csv, const WebRespond& respond);
    void ChangesReply(const WebCall& call, const WebRespond& respond);
    WebReply Ring(const WebCall& call);
    WebReply Stop(const WebCall& call);
    WebReply Mute(const WebCall& call);
    // POST: 紧急广播 of {"text", "repeat"}; DELETE: it ends.
    WebReply Emergency(const WebCall& call);
    // 紧急广播 for the followers of this centre.
    WebReply FollowersEmergency(const WebCall& call);
    WebReply Page(const QString& path) const;
    // The account the request is signed in as and may act as; none when it
    // is not (no token, an ended one, an account removed or given a new
    // password since).
    std::optional<WebAccount> Authorized(const WebRequest& request, QString* token = nullptr);
    // Today's bells as JSON. Many pages poll them: the text is made once per
    // second of the clock and again only when the engine changed meanwhile.
    QByteArray TodayJson();

    Engine& engine_;
    const IniHelper& ini_;
    QString dataFolder_;
    WebSessions sessions_;
    WebAccountCache accounts_;
    bool https_ = false;
    QStringList hosts_;
    QByteArray todayJson_;
    qint64 todaySecond_ = -1;  // -1: to be made again
    QList<QMetaObject::Connection> watches_;
    std::vector<Route> routes_;
    std::unique_ptr<WebLists> lists_;
    std::unique_ptr<WebMusic> music_;
    std::unique_ptr<WebSchemes> schemes_;
    std::unique_ptr<FollowCentre> centre_;
    WebWork work_;
};
