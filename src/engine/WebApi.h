#pragma once

#include "WebSessions.h"

#include <QByteArray>
#include <QHash>
#include <QMetaObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <optional>
#include <vector>

class Engine;
class IniHelper;
class QJsonObject;

// One request as the web server got it: the method word, the path (decoded,
// as the server's URL gives it), the query, the headers (names in lower
// case), the body and the peer's address.
struct WebRequest {
    QString method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
    QString remote;
};

struct WebReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// The web page and its JSON API over the engine. No sockets here: the
// server hands each request in and sends back what comes out.
//   POST /api/login {"password": …} → {"token": …} and an HttpOnly cookie
//   POST /api/logout
//   GET  /api/status, /api/today, /api/week, /api/log?date=yyyy-MM-dd,
//        /api/changes?date=yyyy-MM-dd
//   POST /api/plans/<ID>/ring, /api/stop
//   POST, DELETE /api/today/mute
// Every call but the sign-in needs "Authorization: Bearer <token>", or the
// cookie with an X-Jiyin-CSRF header (which a page of another site cannot
// send without our consent, and we give none). The page's own files are
// compiled in; any other path is 404.
class WebApi {
public:
    WebApi(Engine& engine, const IniHelper& ini, QString dataFolder);
    ~WebApi();
    WebApi(const WebApi&) = delete;
    WebApi& operator=(const WebApi&) = delete;

    WebReply Handle(const WebRequest& request);

    // A sign-in, in two steps so that the slow password check runs off the
    // engine's thread: BeginLogin answers at once (a blocked address, a bad
    // body, no password set) or gives the check to make; EndLogin answers
    // with its result.
    struct SignIn {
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
    // Sessions end when the password changes.
    WebSessions& Sessions() { return sessions_; }
    // Served over HTTPS: the session cookie is marked Secure.
    void SetHttps(bool https) { https_ = https; }

    static constexpr qsizetype kMaxBody = 64 * 1024;
    static inline const QByteArray kCookie = QByteArrayLiteral("jiyin_token");
    static inline const QByteArray kCsrfHeader = QByteArrayLiteral("x-jiyin-csrf");

    // Replies the server also makes itself (a body too large to read).
    static WebReply Error(int status, const QString& message);

private:
    // One address of the API (see Routes()).
    struct Route {
        QString path;
        QStringList methods;
        bool open;  // answered without a sign-in
        WebReply (WebApi::*handle)(const WebRequest& request, const QString& id);
    };
    static const std::vector<Route>& Routes();
    // The route of a path, and the ID it names; null for none.
    static const Route* Find(const QString& path, QString* id);

    WebReply Login(const WebRequest& request, const QString& = {});
    WebReply Logout(const WebRequest& request, const QString& = {});
    WebReply StatusReply(const WebRequest& request, const QString& id);
    WebReply TodayReply(const WebRequest& request, const QString& id);
    WebReply WeekReply(const WebRequest& request, const QString& id);
    WebReply LogReply(const WebRequest& request, const QString& id);
    WebReply ChangesReply(const WebRequest& request, const QString& id);
    WebReply Ring(const WebRequest& request, const QString& id);
    WebReply Stop(const WebRequest& request, const QString& id);
    WebReply Mute(const WebRequest& request, const QString& id);
    // POST: 紧急广播 of {"text", "repeat"}; DELETE: it ends.
    WebReply Emergency(const WebRequest& request, const QString& id);
    WebReply Page(const QString& path) const;
    // The token the request carries and may use; empty when none.
    QString Authorized(const WebRequest& request);
    // The stored hash, read now: a new password takes effect at once and
    // ends every session opened under the old one.
    QString CurrentHash();
    static WebReply Json(const QJsonObject& object, int status = 200);
    // Today's bells as JSON. Many pages poll them: the text is made once per
    // second of the clock and again only when the engine changed meanwhile.
    QByteArray TodayJson();

    Engine& engine_;
    const IniHelper& ini_;
    QString dataFolder_;
    WebSessions sessions_;
    QString sessionsHash_;  // the hash the open sessions signed in with
    bool https_ = false;
    QStringList hosts_;
    QByteArray todayJson_;
    qint64 todaySecond_ = -1;  // -1: to be made again
    QList<QMetaObject::Connection> watches_;
};
