#include "WebApi.h"
#include "PlanRule.h"

#include "Clock.h"
#include "Engine.h"
#include "EngineReport.h"
#include "IniHelper.h"
#include "PlanRecord.h"
#include "WebPassword.h"
#include "WebSettings.h"

#include <QDate>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <exception>

namespace {

const QByteArray kJsonType = QByteArrayLiteral("application/json; charset=utf-8");

QByteArray JsonBytes(const QJsonDocument& document) { return document.toJson(QJsonDocument::Compact); }

WebReply JsonReply(const QJsonDocument& document, int status = 200)
{
    WebReply reply;
    reply.status = status;
    reply.contentType = kJsonType;
    reply.body = JsonBytes(document);
    reply.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    return reply;
}

// The token in the request's cookie, if any.
QString CookieToken(const WebRequest& request)
{
    for (const QByteArray& part : request.headers.value(QByteArrayLiteral("cookie")).split(';')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith(WebApi::kCookie + '=')) return QString::fromLatin1(item.mid(WebApi::kCookie.size() + 1));
    }
    return {};
}

QByteArray CookieHeader(const QString& token, qint64 maxAgeSeconds, bool https)
{
    return WebApi::kCookie + '=' + token.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
           QByteArray::number(maxAgeSeconds) + (https ? "; Secure" : "");
}

// A date from the query's "date" (yyyy-MM-dd), today when none is given;
// invalid for a text that is no date.
QDate QueryDate(const WebRequest& request, const QDate& today, QString* text)
{
    *text = request.query.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded);
    return text->isEmpty() ? today : QDate::fromString(*text, QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// The API: each address, the methods it takes, whether it answers before a
// sign-in, and its handler, which gets the number the address names (a
// plan's ID) when it has one. "<ID>" in a path stands for 1 to 18 digits.
const std::vector<WebApi::Route>& WebApi::Routes()
{
    static const std::vector<Route> routes{
        {QStringLiteral("/api/login"), {QStringLiteral("POST")}, true, &WebApi::Login},
        {QStringLiteral("/api/logout"), {QStringLiteral("POST")}, false, &WebApi::Logout},
        {QStringLiteral("/api/status"), {QStringLiteral("GET")}, false, &WebApi::StatusReply},
        {QStringLiteral("/api/today"), {QStringLiteral("GET")}, false, &WebApi::TodayReply},
        {QStringLiteral("/api/week"), {QStringLiteral("GET")}, false, &WebApi::WeekReply},
        {QStringLiteral("/api/log"), {QStringLiteral("GET")}, false, &WebApi::LogReply},
        {QStringLiteral("/api/changes"), {QStringLiteral("GET")}, false, &WebApi::ChangesReply},
        {QStringLiteral("/api/plans/<ID>/ring"), {QStringLiteral("POST")}, false, &WebApi::Ring},
        {QStringLiteral("/api/stop"), {QStringLiteral("POST")}, false, &WebApi::Stop},
        {QStringLiteral("/api/emergency"), {QStringLiteral("POST"), QStringLiteral("DELETE")}, false, &WebApi::Emergency},
        {QStringLiteral("/api/today/mute"), {QStringLiteral("POST"), QStringLiteral("DELETE")}, false, &WebApi::Mute},
    };
    return routes;
}

const WebApi::Route* WebApi::Find(const QString& path, QString* id)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,18}$"));
    for (const Route& route : Routes()) {
        const qsizetype at = route.path.indexOf(QLatin1String("<ID>"));
        if (at < 0) {
            if (route.path == path) return &route;
            continue;
        }
        const QString head = route.path.left(at);
        const QString tail = route.path.mid(at + 4);
        if (path.size() <= head.size() + tail.size() || !path.startsWith(head) || !path.endsWith(tail)) continue;
        const QString digits = path.mid(head.size(), path.size() - head.size() - tail.size());
        if (!number.match(digits).hasMatch()) continue;
        *id = digits;
        return &route;
    }
    return nullptr;
}

WebApi::WebApi(Engine& engine, const IniHelper& ini, QString dataFolder)
    : engine_(engine), ini_(ini), dataFolder_(std::move(dataFolder)), sessions_(engine.Edges().clock)
{
    // Whatever today's list shows may have changed.
    const auto changed = [this] { todaySecond_ = -1; };
    watches_ << QObject::connect(&engine, &Engine::QueueChanged, changed)
             << QObject::connect(&engine, &Engine::RunLogged, changed)
             << QObject::connect(&engine, &Engine::PlanStatusChanged, changed)
             << QObject::connect(&engine, &Engine::NextBellChanged, changed)
             << QObject::connect(&engine, &Engine::ListReloaded, changed)
             << QObject::connect(&engine, &Engine::MuteChanged, changed);
}

WebApi::~WebApi()
{
    for (const QMetaObject::Connection& watch : std::as_const(watches_)) QObject::disconnect(watch);
}

QByteArray WebApi::TodayJson()
{
    const qint64 second = engine_.Edges().clock.NowMs() / 1000;
    if (second != todaySecond_) {
        todayJson_ = QJsonDocument(EngineReport::Today(engine_)).toJson(QJsonDocument::Compact);
        todaySecond_ = second;
    }
    return todayJson_;
}

WebReply WebApi::Error(int status, const QString& message)
{
    return JsonReply(QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}), status);
}

WebReply WebApi::Json(const QJsonObject& object, int status) { return JsonReply(QJsonDocument(object), status); }

WebReply WebApi::Handle(const WebRequest& request)
{
    if (request.body.size() > kMaxBody) return Error(413, QStringLiteral("请求内容过大（上限 64 KiB）。"));
    if (auto refused = Refusal(request)) return *refused;
    const QString& path = request.path;
    if (!path.startsWith(QLatin1String("/api/"))) {
        if (request.method != QLatin1String("GET") && request.method != QLatin1String("HEAD")) {
            WebReply reply = Error(405, QStringLiteral("不支持的请求方法。"));
            reply.headers.append({QByteArrayLiteral("Allow"), QByteArrayLiteral("GET")});
            return reply;
        }
        return Page(path);
    }

    QString id;
    const Route* route = Find(path, &id);
    if (!route) return Error(404, QStringLiteral("没有这个地址。"));
    if (!route->methods.contains(request.method)) {
        WebReply reply = Error(405, QStringLiteral("不支持的请求方法。"));
        reply.headers.append({QByteArrayLiteral("Allow"), route->methods.join(QStringLiteral(", ")).toLatin1()});
        return reply;
    }
    if (!route->open && Authorized(request).isEmpty()) return Error(401, QStringLiteral("未登录或登录已过期，请重新登录。"));
    try {
        return (this->*route->handle)(request, id);
    } catch (const std::exception& error) {
        return Error(500, QString::fromUtf8(error.what()));
    }
}

WebReply WebApi::StatusReply(const WebRequest&, const QString&) { return Json(EngineReport::Status(engine_, dataFolder_)); }

WebReply WebApi::TodayReply(const WebRequest&, const QString&)
{
    WebReply reply = JsonReply(QJsonDocument());
    reply.body = TodayJson();
    return reply;
}

WebReply WebApi::WeekReply(const WebRequest&, const QString&) { return JsonReply(QJsonDocument(EngineReport::Week(engine_))); }

WebReply WebApi::LogReply(const WebRequest& request, const QString&)
{
    QString text;
    const QDate date = QueryDate(request, engine_.Edges().clock.Now().date(), &text);
    if (!date.isValid()) return Error(400, EngineReport::BadDateText(text));
    return JsonReply(QJsonDocument(EngineReport::Log(engine_.Edges().store, date)));
}

WebReply WebApi::ChangesReply(const WebRequest& request, const QString&)
{
    QString text;
    const QDate date = QueryDate(request, engine_.Edges().clock.Now().date(), &text);
    if (!date.isValid()) return Error(400, EngineReport::BadDateText(text));
    return JsonReply(QJsonDocument(EngineReport::Changes(engine_.Changes(), date)));
}

WebReply WebApi::Ring(const WebRequest& request, const QString& id)
{
    if (!engine_.RingPlan(id, ChangeActor::Web(request.remote))) return Error(404, EngineReport::NoSuchPlanText(id));
    return Json({{QStringLiteral("ringing"), true}, {QStringLiteral("planId"), id.toLongLong()}});
}

WebReply WebApi::Stop(const WebRequest& request, const QString&)
{
    return Json({{QStringLiteral("stopped"), engine_.StopPlaying(ChangeActor::Web(request.remote))}});
}

WebReply WebApi::Mute(const WebRequest& request, const QString&)
{
    const ChangeActor by = ChangeActor::Web(request.remote);
    const bool mute = request.method == QLatin1String("POST");
    const bool kept = mute ? engine_.MuteToday(by) : engine_.UnmuteToday(by);
    QJsonObject answer{{QStringLiteral("mutedToday"), engine_.MutedToday()}};
    if (!kept) answer.insert(QStringLiteral("warning"), QStringLiteral("已生效，但无法写入设置文件，程序重新启动后不再保持。"));
    return Json(answer);
}

WebReply WebApi::Emergency(const WebRequest& request, const QString&)
{
    if (request.method == QLatin1String("DELETE")) {
        const bool queued = engine_.EmergencyQueued();
        if (queued) engine_.StopPlaying(ChangeActor::Web(request.remote));
        return Json({{QStringLiteral("stopped"), queued}});
    }
    // Text only: a page names no file on this computer.
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    const QJsonObject body = document.object();
    const QJsonValue repeat = body.value(QStringLiteral("repeat"));
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !body.value(QStringLiteral("text")).isString() ||
        !(repeat.isUndefined() || repeat.isDouble()))
        return Error(400, QStringLiteral("请求内容应为 JSON：{\"text\": \"…\", \"repeat\": 1}。"));
    const double times = repeat.isUndefined() ? 1 : repeat.toDouble();
    if (times != std::floor(times) || times < 1 || times > PlanRule::kMaxSpeechRepeat)
        return Error(400, QStringLiteral("播放次数应为 1 到 %1").arg(PlanRule::kMaxSpeechRepeat));
    const QString refusal = engine_.Emergency(body.value(QStringLiteral("text")).toString(), QString(), static_cast<int>(times),
                                              ChangeActor::Web(request.remote));
    if (!refusal.isEmpty()) return Error(400, refusal);
    return Json({{QStringLiteral("broadcasting"), true}});
}

bool WebApi::IsLogin(const WebRequest& request)
{
    return request.path == QLatin1String("/api/login") && request.method == QLatin1String("POST");
}

std::optional<WebReply> WebApi::Refusal(const WebRequest& request) const
{
    // A page of another site, its name pointed at this computer (DNS
    // rebinding), names its own host: it gets nothing.
    const QByteArray host = request.headers.value(QByteArrayLiteral("host")).trimmed().toLower();
    QString name = QString::fromLatin1(host);
    if (name.startsWith(QLatin1Char('['))) {
        name = name.mid(1, name.indexOf(QLatin1Char(']')) - 1);
    } else if (name.count(QLatin1Char(':')) == 1) {
        name = name.left(name.indexOf(QLatin1Char(':')));
    }
    const QString self = QHostInfo::localHostName().toLower();
    const bool known = !QHostAddress(name).isNull() || name == QLatin1String("localhost") || (!self.isEmpty() && name == self) ||
                       (!self.isEmpty() && name.startsWith(self + QLatin1Char('.'))) || hosts_.contains(name);
    if (!known) {
        return Error(421, QStringLiteral("不接受主机名“%1”：请用 IP 地址或本机名访问，或把它加入设置文件的 [Web] Hosts。")
                              .arg(QString::fromLatin1(host)));
    }
    // What the API reads is JSON, said so: a form another site posts is not.
    if (request.path.startsWith(QLatin1String("/api/")) && (request.method == QLatin1String("POST") || !request.body.isEmpty())) {
        const QByteArray type = request.headers.value(QByteArrayLiteral("content-type")).trimmed().toLower();
        const bool json = type == "application/json" || type.startsWith("application/json;");
        if (!json && (!request.body.isEmpty() || IsLogin(request)))
            return Error(415, QStringLiteral("请求内容应为 JSON（Content-Type: application/json）。"));
    }
    return std::nullopt;
}

std::optional<WebReply> WebApi::BeginLogin(const WebRequest& request, SignIn* check)
{
    if (sessions_.Blocked(request.remote))
        return Error(429, QStringLiteral("登录失败次数过多，请 %1 秒后再试。").arg(sessions_.BlockedForSeconds(request.remote)));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QStringLiteral("password")).isString())
        return Error(400, QStringLiteral("请求内容应为 JSON：{\"password\": \"…\"}。"));
    const QString hash = CurrentHash();
    if (hash.isEmpty()) return Error(503, QStringLiteral("尚未设置网页管理密码。"));
    *check = {document.object().value(QStringLiteral("password")).toString(), hash, request.remote};
    return std::nullopt;
}

WebReply WebApi::Login(const WebRequest& request, const QString&)
{
    SignIn check;
    if (auto answer = BeginLogin(request, &check)) return *answer;
    return EndLogin(check, WebPassword::Matches(check.password, check.hash));
}

WebReply WebApi::EndLogin(const SignIn& check, bool matched)
{
    // The password changed while it was checked: the old one opens nothing.
    if (matched && CurrentHash() != check.hash) matched = false;
    if (!matched) {
        sessions_.Failed(check.remote);
        return Error(401, QStringLiteral("密码错误。"));
    }
    sessions_.Succeeded(check.remote);
    const QString token = sessions_.Open();
    constexpr qint64 lifetime = WebSessions::kLifetimeMs / 1000;
    WebReply reply = Json({{QStringLiteral("token"), token}, {QStringLiteral("expiresIn"), lifetime}});
    reply.headers.append({QByteArrayLiteral("Set-Cookie"), CookieHeader(token, lifetime, https_)});
    return reply;
}

WebReply WebApi::Logout(const WebRequest& request, const QString&)
{
    sessions_.Close(Authorized(request));
    WebReply reply = Json({{QStringLiteral("signedOut"), true}});
    reply.headers.append({QByteArrayLiteral("Set-Cookie"), CookieHeader(QString(), 0, https_)});
    return reply;
}

QString WebApi::CurrentHash()
{
    const QString hash = WebSettings::Read(ini_).passwordHash;
    if (hash != sessionsHash_) {
        sessions_.CloseAll();
        sessionsHash_ = hash;
    }
    return hash;
}

QString WebApi::Authorized(const WebRequest& request)
{
    if (CurrentHash().isEmpty()) return {};
    const QByteArray authorization = request.headers.value(QByteArrayLiteral("authorization"));
    if (authorization.startsWith("Bearer ")) {
        const QString token = QString::fromLatin1(authorization.mid(7).trimmed());
        return sessions_.Valid(token) ? token : QString();
    }
    // A cookie goes with any request the browser makes, a cross-site one
    // too: it counts only with the header, which only our page sends.
    const QString token = CookieToken(request);
    if (request.headers.value(kCsrfHeader).trimmed().isEmpty()) return {};
    return sessions_.Valid(token) ? token : QString();
}

WebReply WebApi::Page(const QString& path) const
{
    static const QHash<QString, QPair<QString, QByteArray>> files{
        {QStringLiteral("/"), {QStringLiteral(":/web/index.html"), QByteArrayLiteral("text/html; charset=utf-8")}},
        {QStringLiteral("/index.html"), {QStringLiteral(":/web/index.html"), QByteArrayLiteral("text/html; charset=utf-8")}},
        {QStringLiteral("/app.js"), {QStringLiteral(":/web/app.js"), QByteArrayLiteral("text/javascript; charset=utf-8")}},
        {QStringLiteral("/app.css"), {QStringLiteral(":/web/app.css"), QByteArrayLiteral("text/css; charset=utf-8")}}};
    const auto found = files.constFind(path);
    if (found == files.constEnd()) return Error(404, QStringLiteral("没有这个地址。"));
    QFile file(found->first);
    if (!file.open(QIODevice::ReadOnly)) return Error(500, QStringLiteral("网页文件缺失。"));
    WebReply reply;
    reply.contentType = found->second;
    reply.body = file.readAll();
    reply.headers.append({QByteArrayLiteral("Content-Security-Policy"),
                          QByteArrayLiteral("default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'")});
    reply.headers.append({QByteArrayLiteral("X-Frame-Options"), QByteArrayLiteral("DENY")});
    reply.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache")});
    return reply;
}
