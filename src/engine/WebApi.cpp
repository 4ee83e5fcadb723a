/*
 * Serves the web page and its JSON API. Handle checks the body size, then Refusal (host name and
 * content type), and passes the centre's paths to FollowCentre. Other non-API paths get the page's
 * files. For /api/ paths it finds the route, checks the method, then either signs in or checks the
 * session and the account's rank before calling the handler. Routes are built once, from this
 * file's own and those of WebLists, WebMusic and WebSchemes. Each session check looks the account
 * up again, and today's JSON is cached per second and dropped on engine changes.
 */
#include "WebApi.h"

#include "FollowCentre.h"
#include "PlanRule.h"
#include "WebLists.h"
#include "WebMusic.h"
#include "WebSchemes.h"

#include "Clock.h"
#include "Engine.h"
#include "EngineReport.h"
#include "IniHelper.h"
#include "PlanRecord.h"
#include "CsvCell.h"
#include "SqliteHelper.h"
#include "WebAccounts.h"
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

using WebAnswer::Json;

// The token in the request's cookie, if any.
QString CookieToken(const WebRequest& request)
{
    for (const QByteArray& part : request.headers.value(QByteArrayLiteral("cookie")).split(';')) {
        const QByteArray item = part.trimmed();
        // Matching on the name plus '=' keeps a cookie whose name only begins with kCookie from
        // being taken.
        if (item.startsWith(WebApi::kCookie + '=')) return QString::fromLatin1(item.mid(WebApi::kCookie.size() + 1));
    }
    return {};
}

QByteArray CookieHeader(const QString& token, qint64 maxAgeSeconds, bool https)
{
    // HttpOnly hides the cookie from scripts, SameSite=Strict keeps it off other sites' requests,
    // and Secure is added only over HTTPS; an empty token with Max-Age 0 clears it.
    return WebApi::kCookie + '=' + token.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
           QByteArray::number(maxAgeSeconds) + (https ? "; Secure" : "");
}

// A date from the query's "date" (yyyy-MM-dd), today when none is given;
// invalid for a text that is no date.
QDate QueryDate(const WebRequest& request, const QDate& today, QString* text)
{
    *text = request.query.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded);
    // With no date given it is today; a text such as "tomorrow" gives an invalid date, and the
    // text is handed back for the error.
    return text->isEmpty() ? today : QDate::fromString(*text, QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

void WebApi::AddRoutes()
{
    const QStringList get{QStringLiteral("GET")}, post{QStringLiteral("POST")};
    const QStringList postDelete{QStringLiteral("POST"), QStringLiteral("DELETE")};
    // Compared with the account's rank; rank 0 marks the sign-in route, which Handle treats apart.
    const int view = WebAccounts::Rank(WebAccounts::kViewer), duty = WebAccounts::Rank(WebAccounts::kDuty);
    const int manage = WebAccounts::Rank(WebAccounts::kManager);
    routes_ = {
        {QStringLiteral("/api/login"), post, 0, {}},  // answered by BeginLogin and EndLogin
        {QStringLiteral("/api/logout"), post, view, WebAnswer::Now([this](const WebCall& c) { return Logout(c); })},
        {QStringLiteral("/api/me"), get, view, WebAnswer::Now([this](const WebCall& c) { return Me(c); })},
        {QStringLiteral("/api/status"), get, view, WebAnswer::Now([this](const WebCall&) { return StatusReply(); })},
        {QStringLiteral("/api/today"), get, view, WebAnswer::Now([this](const WebCall&) { return TodayReply(); })},
        {QStringLiteral("/api/week"), get, view,
         WebAnswer::Now([this](const WebCall&) { return Json(QJsonDocument(EngineReport::Week(engine_))); })},
        {QStringLiteral("/api/log"), get, view, [this](const WebCall& c, const WebRespond& r) { LogReply(c, false, r); }},
        {QStringLiteral("/api/log.csv"), get, view, [this](const WebCall& c, const WebRespond& r) { LogReply(c, true, r); }},
        {QStringLiteral("/api/changes"), get, view, [this](const WebCall& c, const WebRespond& r) { ChangesReply(c, r); }},
        {QStringLiteral("/api/plans/<ID>/ring"), post, duty, WebAnswer::Now([this](const WebCall& c) { return Ring(c); })},
        {QStringLiteral("/api/stop"), post, duty, WebAnswer::Now([this](const WebCall& c) { return Stop(c); })},
        {QStringLiteral("/api/emergency"), postDelete, duty, WebAnswer::Now([this](const WebCall& c) { return Emergency(c); })},
        {QStringLiteral("/api/today/mute"), postDelete, duty, WebAnswer::Now([this](const WebCall& c) { return Mute(c); })},
        // Answered once the message went out or failed.
        {QStringLiteral("/api/alerts/test"), post, manage, [this](const WebCall& c, const WebRespond& respond) {
             // Answered asynchronously: respond is called once the sender reports, with an empty
             // error meaning sent.
             engine_.SendTestAlert(c.Actor(), [respond](const QString& error) {
                 respond(Json(QJsonObject{{QStringLiteral("sent"), error.isEmpty()}, {QStringLiteral("error"), error}}));
             });
         }},
    };
    routes_.push_back({QStringLiteral("/api/followers"), get, view, WebAnswer::Now([this](const WebCall&) {
                           return Json(QJsonObject{{QStringLiteral("followers"), centre_->Followers()}});
                       })});
    routes_.push_back({QStringLiteral("/api/followers/emergency"), postDelete, duty,
                       WebAnswer::Now([this](const WebCall& c) { return FollowersEmergency(c); })});
    // The sub-handlers' routes come after these, and Find returns the first route that matches.
    for (Route& route : lists_->Routes()) routes_.push_back(std::move(route));
    for (Route& route : music_->Routes()) routes_.push_back(std::move(route));
    for (Route& route : schemes_->Routes()) routes_.push_back(std::move(route));
}

void WebApi::SetMusicCheck(MusicCheck* check)
{
    lists_->SetMusicCheck(check);
    music_->SetMusicCheck(check);
}

qsizetype WebApi::MaxBodyOf(const QString& path)
{
    // Uploads get the music limit, list routes that take files get the file limit, and all else
    // gets kMaxBody.
    if (WebMusic::TakesUploads(path)) return WebMusic::kMaxUpload;
    return WebLists::TakesFiles(path) ? kMaxFileBody : kMaxBody;
}

const WebApi::Route* WebApi::Find(const QString& path, QString* id) const
{
    // At most 18 digits, so any id fits in a qint64.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,18}$"));
    for (const Route& route : routes_) {
        const qsizetype at = route.path.indexOf(QLatin1String("<ID>"));
        if (at < 0) {
            if (route.path == path) return &route;
            continue;
        }
        const QString head = route.path.left(at);
        const QString tail = route.path.mid(at + 4);
        // Example: for "/api/plans/<ID>/ring" the head is "/api/plans/" and the tail "/ring";
        // "/api/plans/42/ring" gives id "42", while "/api/plans//ring" is too short and skipped.
        if (path.size() <= head.size() + tail.size() || !path.startsWith(head) || !path.endsWith(tail)) continue;
        const QString digits = path.mid(head.size(), path.size() - head.size() - tail.size());
        if (!number.match(digits).hasMatch()) continue;
        *id = digits;
        return &route;
    }
    return nullptr;
}

WebApi::WebApi(Engine& engine, const IniHelper& ini, QString dataFolder)
    : engine_(engine),
      ini_(ini),
      dataFolder_(std::move(dataFolder)),
      sessions_(engine.Edges().clock),
      accounts_(ini),
      lists_(std::make_unique<WebLists>(engine)),
      music_(std::make_unique<WebMusic>(engine, ini)),
      schemes_(std::make_unique<WebSchemes>(engine)),
      centre_(std::make_unique<FollowCentre>(engine, ini))
{
    AddRoutes();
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
    // Disconnected so the lambdas that capture this are not called after it is gone.
    for (const QMetaObject::Connection& watch : std::as_const(watches_)) QObject::disconnect(watch);
}

QByteArray WebApi::TodayJson()
{
    // Built at most once per clock second: requests at 12:00:00.3 and 12:00:00.8 share one build.
    const qint64 second = engine_.Edges().clock.NowMs() / 1000;
    if (second != todaySecond_) {
        todayJson_ = QJsonDocument(EngineReport::Today(engine_)).toJson(QJsonDocument::Compact);
        todaySecond_ = second;
    }
    return todayJson_;
}

void WebApi::Handle(const WebRequest& request, const WebRespond& respond)
{
    // Checked first; the limit is given in KiB, so 1048576 bytes shows as 1024.
    if (request.body.size() > MaxBodyOf(request.path))
        return respond(Error(413, QStringLiteral("请求内容过大（上限 %1 KiB）。").arg(MaxBodyOf(request.path) / 1024)));
    if (auto refused = Refusal(request)) return respond(*refused);
    const QString& path = request.path;
    // The follower paths are answered by FollowCentre without the session check below.
    if (FollowCentre::Takes(path)) return centre_->Handle(request, respond);
    if (!path.startsWith(QLatin1String("/api/"))) {
        if (request.method != QLatin1String("GET") && request.method != QLatin1String("HEAD")) {
            WebReply reply = Error(405, QStringLiteral("不支持的请求方法。"));
            reply.headers.append({QByteArrayLiteral("Allow"), QByteArrayLiteral("GET")});
            return respond(reply);
        }
        return respond(Page(path));
    }

    QString id;
    const Route* route = Find(path, &id);
    if (!route) return respond(Error(404, QStringLiteral("没有这个地址。")));
    if (!route->methods.contains(request.method)) {
        WebReply reply = Error(405, QStringLiteral("不支持的请求方法。"));
        reply.headers.append({QByteArrayLiteral("Allow"), route->methods.join(QStringLiteral(", ")).toLatin1()});
        return respond(reply);
    }
    // Only /api/login has rank 0; here the password is checked on this thread.
    if (route->rank == 0) {
        // The sign-in, when the server did not take it off this thread.
        SignIn check;
        if (auto answer = BeginLogin(request, &check)) return respond(*answer);
        return respond(EndLogin(check, WebPassword::Matches(check.password, check.hash)));
    }
    const std::optional<WebAccount> account = Authorized(request);
    if (!account) return respond(Error(401, QStringLiteral("未登录或登录已过期，请重新登录。")));
    if (WebAccounts::Rank(account->role) < route->rank)
        return respond(WebAnswer::Forbidden(*account));
    // An exception from a handler becomes a 500 carrying its text.
    try {
        route->handle(WebCall{request, id, *account}, respond);
    } catch (const std::exception& error) {
        respond(Error(500, QString::fromUtf8(error.what())));
    }
}

WebReply WebApi::StatusReply() { return Json(EngineReport::Status(engine_, dataFolder_)); }

WebReply WebApi::TodayReply()
{
    // Json sets the type; the body is then swapped for the cached bytes.
    WebReply reply = Json(QJsonDocument());
    reply.body = TodayJson();
    return reply;
}

WebReply WebApi::Me(const WebCall& call)
{
    return Json(QJsonObject{{QStringLiteral("user"), call.account.name}, {QStringLiteral("role"), call.account.role}});
}

void WebApi::LogReply(const WebCall& call, bool csv, const WebRespond& respond)
{
    QString text;
    const QDate date = QueryDate(call.request, engine_.Edges().clock.Now().date(), &text);
    if (!date.isValid()) return respond(Error(400, EngineReport::BadDateText(text)));
    SqliteHelper& store = engine_.Edges().store;
    // The query and the CSV are built in work_, which answers through respond.
    work_.Run(
        [&store, date, csv]() -> WebReply {
            const QJsonArray rows = EngineReport::Log(store, date);
            if (!csv) return Json(QJsonDocument(rows));
            // The day's runs as the page lists them, for a spreadsheet.
            QByteArray out = "\xEF\xBB\xBF时间,计划类型,状态,计划名称,播放日期,开始时间,结束时间,音乐文件,说明\r\n";
            const QStringList keys{QStringLiteral("time"),     QStringLiteral("kind"),      QStringLiteral("status"),
                                   QStringLiteral("name"),     QStringLiteral("playDate"),  QStringLiteral("beginTime"),
                                   QStringLiteral("endTime"),  QStringLiteral("music"),     QStringLiteral("note")};
            for (const QJsonValue& row : rows) {
                QByteArrayList cells;
                // Each cell goes through CsvCell, and a key missing from a row gives an empty
                // cell.
                for (const QString& key : keys) cells << CsvCell(row.toObject().value(key).toString());
                out += cells.join(',') + "\r\n";
            }
            return WebAnswer::Download(out, QByteArrayLiteral("text/csv; charset=utf-8"),
                                       QStringLiteral("运行日志-%1.csv").arg(date.toString(Qt::ISODate)));
        },
        respond);
}

void WebApi::ChangesReply(const WebCall& call, const WebRespond& respond)
{
    QString text;
    const QDate date = QueryDate(call.request, engine_.Edges().clock.Now().date(), &text);
    if (!date.isValid()) return respond(Error(400, EngineReport::BadDateText(text)));
    ChangeRecorder& changes = engine_.Changes();
    work_.Run([&changes, date] { return Json(QJsonDocument(EngineReport::Changes(changes, date))); }, respond);
}

WebReply WebApi::Ring(const WebCall& call)
{
    if (!engine_.RingPlan(call.id, call.Actor())) return Error(404, EngineReport::NoSuchPlanText(call.id));
    return Json(QJsonObject{{QStringLiteral("ringing"), true}, {QStringLiteral("planId"), call.id.toLongLong()}});
}

WebReply WebApi::Stop(const WebCall& call) { return Json(QJsonObject{{QStringLiteral("stopped"), engine_.StopPlaying(call.Actor())}}); }

WebReply WebApi::Mute(const WebCall& call)
{
    // POST mutes and DELETE unmutes; the answer gives the state afterwards, with a warning when
    // the file could not keep it.
    const bool mute = call.request.method == QLatin1String("POST");
    const bool kept = mute ? engine_.MuteToday(call.Actor()) : engine_.UnmuteToday(call.Actor());
    QJsonObject answer{{QStringLiteral("mutedToday"), engine_.MutedToday()}};
    if (!kept) answer.insert(QStringLiteral("warning"), QStringLiteral("已生效，但无法写入设置文件，程序重新启动后不再保持。"));
    return Json(answer);
}

WebReply WebApi::Emergency(const WebCall& call)
{
    // Only a queued emergency is stopped; with none, nothing stops and the answer is false.
    if (call.request.method == QLatin1String("DELETE")) {
        const bool queued = engine_.EmergencyQueued();
        if (queued) engine_.StopPlaying(call.Actor());
        return Json(QJsonObject{{QStringLiteral("stopped"), queued}});
    }
    // A text, or a sound file of the music the page may use: a page names
    // no other file on this computer.
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    const QJsonValue repeat = body ? body->value(QStringLiteral("repeat")) : QJsonValue();
    // Exactly one of text and file must be given; both or neither is a 400.
    const bool text = body && body->value(QStringLiteral("text")).isString() && !body->contains(QStringLiteral("file"));
    const bool file = body && body->value(QStringLiteral("file")).isString() && !body->contains(QStringLiteral("text"));
    if (!(text || file) || !(repeat.isUndefined() || repeat.isDouble()))
        return Error(400, QStringLiteral("请求内容应为 JSON：{\"text\": \"…\", \"repeat\": 1} 或 {\"file\": \"音乐文件\", \"repeat\": 1}。"));
    QString sound;
    if (file) {
        // Only a file inside the allowed music folders can be played; otherwise the name, cut to
        // 200 characters, is echoed in a 404.
        sound = WebMusic::Allowed(WebMusic::Folders(ini_), body->value(QStringLiteral("file")).toString());
        if (sound.isEmpty())
            return Error(404, QStringLiteral("“%1”不在允许的音乐文件夹中，或文件不存在。").arg(body->value(QStringLiteral("file")).toString().left(200)));
    }
    const double times = repeat.isUndefined() ? 1 : repeat.toDouble();
    // Example: repeat 2.5 or 0 is refused, and a missing repeat means 1.
    if (times != std::floor(times) || times < 1 || times > PlanRule::kMaxSpeechRepeat)
        return Error(400, QStringLiteral("播放次数应为 1 到 %1").arg(PlanRule::kMaxSpeechRepeat));
    const QString refusal =
        engine_.Emergency(file ? QString() : body->value(QStringLiteral("text")).toString(), sound, static_cast<int>(times), call.Actor());
    if (!refusal.isEmpty()) return Error(400, refusal);
    return Json(QJsonObject{{QStringLiteral("broadcasting"), true}});
}

WebReply WebApi::FollowersEmergency(const WebCall& call)
{
    if (call.request.method == QLatin1String("DELETE")) {
        centre_->EndBroadcast(call.Actor());
        return Json(QJsonObject{{QStringLiteral("stopped"), true}});
    }
    // A text only: each follower speaks it with its own voice and output.
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    const QJsonValue repeat = body ? body->value(QStringLiteral("repeat")) : QJsonValue();
    const QJsonValue groups = body ? body->value(QStringLiteral("groups")) : QJsonValue();
    if (!body || !body->value(QStringLiteral("text")).isString() || !(repeat.isUndefined() || repeat.isDouble()) ||
        !(groups.isUndefined() || groups.isArray()))
        return Error(400, QStringLiteral("请求内容应为 JSON：{\"text\": \"…\", \"repeat\": 1, \"groups\": [\"教学楼\"]}。"));
    const double times = repeat.isUndefined() ? 1 : repeat.toDouble();
    // A fraction is refused here; 0 and negative values pass this line.
    if (times != std::floor(times)) return Error(400, QStringLiteral("播放次数应为 1 到 10"));
    const QString refusal = centre_->Broadcast(body->value(QStringLiteral("text")).toString(), static_cast<int>(times),
                                               groups.toVariant().toStringList(), call.Actor());
    if (!refusal.isEmpty()) return Error(400, refusal);
    return Json(QJsonObject{{QStringLiteral("broadcasting"), true}});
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
    // Example: "example.org:8080" gives "example.org" and "[::1]:8080" gives "::1"; a bare IPv6
    // address with several colons is left whole.
    QString name = QString::fromLatin1(host);
    if (name.startsWith(QLatin1Char('['))) {
        name = name.mid(1, name.indexOf(QLatin1Char(']')) - 1);
    } else if (name.count(QLatin1Char(':')) == 1) {
        name = name.left(name.indexOf(QLatin1Char(':')));
    }
    const QString self = QHostInfo::localHostName().toLower();
    // Accepted: any IP address, localhost, this computer's name or a name under it, and the names
    // in [Web] Hosts.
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
        // An upload is the file itself, of a type a form of another site cannot send.
        const bool mp3 = WebMusic::TakesUploads(request.path) && (type == "audio/mpeg" || type == "application/octet-stream");
        // A POST with no body and no JSON type passes, except the login, which must declare JSON.
        if (!json && !mp3 && (!request.body.isEmpty() || IsLogin(request)))
            return Error(415, QStringLiteral("请求内容应为 JSON（Content-Type: application/json）。"));
    }
    return std::nullopt;
}

std::optional<WebReply> WebApi::BeginLogin(const WebRequest& request, SignIn* check)
{
    if (sessions_.Blocked(request.remote))
        return Error(429, QStringLiteral("登录失败次数过多，请 %1 秒后再试。").arg(sessions_.BlockedForSeconds(request.remote)));
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(request);
    const QJsonValue user = body ? body->value(QStringLiteral("user")) : QJsonValue();
    if (!body || !body->value(QStringLiteral("password")).isString() || !(user.isUndefined() || user.isString()))
        return Error(400, QStringLiteral("请求内容应为 JSON：{\"user\": \"…\", \"password\": \"…\"}。"));
    // An empty or missing user name signs in as the admin account.
    const QString name = user.toString().trimmed().isEmpty() ? WebAccounts::kAdmin : user.toString().trimmed();
    const std::vector<WebAccount> accounts = accounts_.Get();
    if (accounts.empty()) return Error(503, QStringLiteral("尚未设置网页管理密码。"));
    // An unknown name costs a check as long as a known one's, and fails as a
    // wrong password does: the answer tells no one which names exist.
    QString hash = accounts.front().hash;
    QString found;
    for (const WebAccount& account : accounts) {
        if (account.name.compare(name, Qt::CaseInsensitive) != 0) continue;
        hash = account.hash;
        found = account.name;
    }
    *check = {found, body->value(QStringLiteral("password")).toString(), hash, request.remote};
    return std::nullopt;
}

WebReply WebApi::EndLogin(const SignIn& check, bool matched)
{
    // The password changed while it was checked: the old one opens nothing.
    const std::optional<WebAccount> account = check.account.isEmpty() ? std::nullopt : WebAccounts::FindIn(accounts_.Get(), check.account);
    if (!account || account->hash != check.hash) matched = false;
    if (!matched) {
        sessions_.Failed(check.remote);
        return Error(401, QStringLiteral("账户或密码错误。"));
    }
    sessions_.Succeeded(check.remote);
    const QString token = sessions_.Open(account->name, account->hash);
    // In seconds, used both for expiresIn and for the cookie's Max-Age.
    constexpr qint64 lifetime = WebSessions::kLifetimeMs / 1000;
    WebReply reply = Json(QJsonObject{{QStringLiteral("token"), token},
                           {QStringLiteral("expiresIn"), lifetime},
                           {QStringLiteral("user"), account->name},
                           {QStringLiteral("role"), account->role}});
    reply.headers.append({QByteArrayLiteral("Set-Cookie"), CookieHeader(token, lifetime, https_)});
    return reply;
}

WebReply WebApi::Logout(const WebCall& call)
{
    QString token;
    // The token stays empty when the request has no valid session; the cookie is cleared either
    // way.
    Authorized(call.request, &token);
    sessions_.Close(token);
    WebReply reply = Json(QJsonObject{{QStringLiteral("signedOut"), true}});
    reply.headers.append({QByteArrayLiteral("Set-Cookie"), CookieHeader(QString(), 0, https_)});
    return reply;
}

std::optional<WebAccount> WebApi::Authorized(const WebRequest& request, QString* tokenOut)
{
    QString token;
    const QByteArray authorization = request.headers.value(QByteArrayLiteral("authorization"));
    // A bearer token needs no CSRF header, since a browser never adds an Authorization header to
    // another site's request by itself.
    if (authorization.startsWith("Bearer ")) {
        token = QString::fromLatin1(authorization.mid(7).trimmed());
    } else {
        // A cookie goes with any request the browser makes, a cross-site one
        // too: it counts only with the header, which only our page sends.
        if (request.headers.value(kCsrfHeader).trimmed().isEmpty()) return std::nullopt;
        token = CookieToken(request);
    }
    const WebSessions::Session* session = sessions_.Valid(token);
    if (!session) return std::nullopt;
    // The account as it stands now: removed, or given a new password, it
    // ends every session it had; a new role counts at once.
    const std::optional<WebAccount> account = WebAccounts::FindIn(accounts_.Get(), session->account);
    // The session is closed as well, so the same token fails at once next time.
    if (!account || account->hash != session->hash) {
        sessions_.Close(token);
        return std::nullopt;
    }
    if (tokenOut) *tokenOut = token;
    return account;
}

WebReply WebApi::Page(const QString& path) const
{
    // Only these paths are served, each from the built-in resources; any other path is a 404.
    static const QHash<QString, QPair<QString, QByteArray>> files{
        {QStringLiteral("/"), {QStringLiteral(":/web/index.html"), QByteArrayLiteral("text/html; charset=utf-8")}},
        {QStringLiteral("/index.html"), {QStringLiteral(":/web/index.html"), QByteArrayLiteral("text/html; charset=utf-8")}},
        {QStringLiteral("/app.js"), {QStringLiteral(":/web/app.js"), QByteArrayLiteral("text/javascript; charset=utf-8")}},
        {QStringLiteral("/plans.js"), {QStringLiteral(":/web/plans.js"), QByteArrayLiteral("text/javascript; charset=utf-8")}},
        {QStringLiteral("/calendar.js"), {QStringLiteral(":/web/calendar.js"), QByteArrayLiteral("text/javascript; charset=utf-8")}},
        {QStringLiteral("/music.js"), {QStringLiteral(":/web/music.js"), QByteArrayLiteral("text/javascript; charset=utf-8")}},
        {QStringLiteral("/schemes.js"), {QStringLiteral(":/web/schemes.js"), QByteArrayLiteral("text/javascript; charset=utf-8")}},
        {QStringLiteral("/followers.js"), {QStringLiteral(":/web/followers.js"), QByteArrayLiteral("text/javascript; charset=utf-8")}},
        {QStringLiteral("/app.css"), {QStringLiteral(":/web/app.css"), QByteArrayLiteral("text/css; charset=utf-8")}}};
    const auto found = files.constFind(path);
    if (found == files.constEnd()) return Error(404, QStringLiteral("没有这个地址。"));
    QFile file(found->first);
    if (!file.open(QIODevice::ReadOnly)) return Error(500, QStringLiteral("网页文件缺失。"));
    WebReply reply;
    reply.contentType = found->second;
    reply.body = file.readAll();
    // The page may load only its own scripts and styles, and may not be shown inside a frame.
    reply.headers.append({QByteArrayLiteral("Content-Security-Policy"),
                          QByteArrayLiteral("default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'")});
    reply.headers.append({QByteArrayLiteral("X-Frame-Options"), QByteArrayLiteral("DENY")});
    reply.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache")});
    return reply;
}
