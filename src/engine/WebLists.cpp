/*
 * Serves the page's lists of plans, holidays and make-up workdays as JSON routes, plus CSV export
 * and import, batch adding and calendar import. Routes builds the table of paths, methods and the
 * lowest role rank allowed, and each handler checks the request before any work is queued. Reads
 * and checks run through work_.Run, which answers with the first stage's reply or continues in a
 * second stage. Every change goes through engine_.Edits().Later, where the row is read again and
 * its version compared, so a change made meanwhile by someone else gives 409 with the current row,
 * and a deleted row gives 404. Imports, batches and calendars answer with a preview unless the
 * body says "add": true and the preview was ready.
 */
#include "WebLists.h"

#include "BatchPlans.h"
#include "CalendarImport.h"
#include "Clock.h"
#include "ColumnLayouts.h"
#include "EditJson.h"
#include "FolderPlaylist.h"
#include "Engine.h"
#include "MusicCheck.h"
#include "PlanCsv.h"
#include "PlanBook.h"
#include "PlanLists.h"
#include "PlanRecord.h"
#include "PlayDate.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "Words.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>
#include <memory>
#include <variant>

using WebAnswer::Error;
using WebAnswer::Json;

// One of the two side lists. The list, save, delete and status handlers are shared and differ only
// by these values, so each route captures a pointer to one of the two static Sides.
struct WebLists::Side {
    QString list;      // "节假日" or "调休上班日", as ListCommands names it
    QString path;      // "/api/holidays"
    QString table;
    QString noun;      // "节假日", as a conflict names the row
    QStringList columns;   // the captions after 序号 and 状态, as the window shows them
    QStringList fields;    // the stored columns the captions show, and a row's values
    QString orderBy;
};

namespace {

// The plan kinds a page may list or add; ListPlans and ValuesFrom refuse any other text, including
// an empty kind.
const QStringList kKinds{Kind::Once, Kind::Day, Kind::Week, Kind::Month};

// The 409 text; noun names the row, e.g. "计划" for plans.
QString Conflict(const QString& noun) { return QStringLiteral("该%1已被他人修改，以下是现在的内容；请在此基础上重新修改后再保存。").arg(noun); }

// An outcome as the page gets it: done, or refused with the window's words
// (400), or not stored by the file (503).
// The plan's cells as the window's list shows them, 序号 left out.
QJsonArray PlanCellsOf(const PlanRow& plan)
{
    // The cells are looked up by each field's cell index.
    const QStringList cells = PlanCells(plan, 0);
    QJsonArray shown;
    // Only shown fields are kept, in PlanFieldTable order, so the cells line up with the captions
    // ListPlans sends after 序号.
    for (const PlanField& field : PlanFieldTable())
        if (field.shown) shown.append(cells.value(field.cell));
    return shown;
}

// One list row for the page: id, version, status, the shown cells and the editor's values.
QJsonObject PlanJson(const PlanRow& plan)
{
    QJsonObject values = EditJson::OfPlan(plan);
    // Weekdays are sent as 1 to 7, Monday being 1; e.g. days[0] and days[4] set give [1, 5].
    const std::array<bool, 7> days = PlayDate::WeekdaysOf(plan.PlayDate);
    QJsonArray weekdays;
    for (int d = 0; d < 7; ++d)
        if (days[static_cast<std::size_t>(d)]) weekdays.append(d + 1);
    // Only a weekly plan carries Weekdays and only a monthly one MonthDay, matching what
    // ValuesFrom reads back for those kinds.
    if (plan.PlanType == Kind::Week) values.insert(QStringLiteral("Weekdays"), weekdays);
    if (plan.PlanType == Kind::Month) values.insert(QStringLiteral("MonthDay"), PlayDate::MonthDayOf(plan.PlayDate));
    return {{QStringLiteral("id"), plan.ID.toLongLong()},
            {QStringLiteral("version"), WebLists::VersionOf(plan)},
            {QStringLiteral("status"), plan.Status},
            {QStringLiteral("cells"), PlanCellsOf(plan)},
            {QStringLiteral("plan"), values}};
}

// The plan of that ID as stored now (of any kind), listed or not.
std::optional<PlanRow> StoredPlan(SqliteHelper& store, const QString& id)
{
    // The ID is bound as a number; text that is not a number reads as 0 through toLongLong.
    ResultTable result = QueryPlans(store, QStringLiteral(" where p.ID = ?"), {id.toLongLong()});
    // No row means the plan was deleted; callers turn this into 404.
    if (result.Eof()) return std::nullopt;
    return PlanRowOf(result);
}

// The values a page sent for a plan of `kind`, checked as an imported plan
// is (what cannot be read, then the plan rule); or why they cannot be saved.
std::variant<PlanValues, QString> ValuesFrom(const QJsonValue& sent, const QString& kind)
{
    // An absent "plan" key is refused here too.
    if (!sent.isObject()) return QStringLiteral("请求内容应为 JSON：{\"plan\": {…}}。");
    const QJsonObject o = sent.toObject();
    // Type check before any value is read: Weekdays must be an array, SpeechRepeat and MonthDay
    // may be strings or numbers, and every other key must be a string. The key is cut to 40
    // characters in the message.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const bool number = it.key() == QLatin1String("SpeechRepeat") || it.key() == QLatin1String("MonthDay");
        if (it.key() == QLatin1String("Weekdays")) {
            if (!it->isArray()) return QStringLiteral("“Weekdays”应为 1 到 7 的数组（周一为 1）。");
            continue;
        }
        if (!it->isString() && !(number && it->isDouble()))
            return QStringLiteral("“%1”应为文字。").arg(it.key().left(40));
    }
    PlanValues v = EditJson::ValuesOf(o);
    v.planName = v.planName.trimmed();
    // A SpeechRepeat sent as text is read with toInt here; text that is not a number gives 0.
    if (o.value(QStringLiteral("SpeechRepeat")).isString())
        v.speechRepeat = o.value(QStringLiteral("SpeechRepeat")).toString().toInt();
    // Weekdays count only for a weekly plan; without the key, the play date from ValuesOf stands.
    // E.g. [1, 3] sets days[0] and days[2]; a repeated day sets the same flag again; 8, 0 or a
    // non-number (read as 0) is refused.
    if (kind == Kind::Week && o.contains(QStringLiteral("Weekdays"))) {
        std::array<bool, 7> days{};
        for (const QJsonValue& day : o.value(QStringLiteral("Weekdays")).toArray()) {
            const int d = day.toInt(0);
            if (d < 1 || d > 7) return QStringLiteral("“Weekdays”应为 1 到 7 的数组（周一为 1）。");
            days[static_cast<std::size_t>(d - 1)] = true;
        }
        // An empty array leaves no day set, and the plan is refused.
        const std::optional<QString> date = PlayDate::Weekly(days);
        if (!date) return QStringLiteral("请至少选择一天");
        v.playDate = *date;
    }
    if (kind == Kind::Month && o.contains(QStringLiteral("MonthDay"))) {
        const QJsonValue day = o.value(QStringLiteral("MonthDay"));
        // A number or a text is both accepted; 15 and "15" give the same play date.
        v.playDate = PlayDate::Monthly(day.isDouble() ? QString::number(day.toInt()) : day.toString().trimmed());
    }
    // A daily plan's play date is always Daily, whatever was sent.
    if (kind == Kind::Day) v.playDate = PlayDate::Daily;
    v.speechText = v.speechText.trimmed();
    // With speech text, the music field holds the speech marker; without it, the repeat count is
    // forced to 1 so a leftover count does not stay with plain music.
    if (!v.speechText.isEmpty()) {
        v.musicUrl = SpeechMarker(v.speechText);
    } else {
        v.speechRepeat = 1;
        v.musicUrl = v.musicUrl.trimmed();
    }
    // Empty limits, channel and fade-out get the same defaults an imported plan would.
    if (v.limitBeginDate.trimmed().isEmpty()) v.limitBeginDate = kNoLimit;
    if (v.limitEndDate.trimmed().isEmpty()) v.limitEndDate = kNoLimit;
    if (v.channel.isEmpty()) v.channel = Channel::Both;
    if (v.fadeOutSeconds.trimmed().isEmpty()) v.fadeOutSeconds = QStringLiteral("0");
    // The row exists only to be checked; the values v are what gets saved.
    PlanRow row = RowOf(v);
    row.PlanType = kind;
    row.Status = Status::Enabled;
    // The kind is checked after the row is built, so a plan added with no "kind" in its body is
    // refused here.
    if (!kKinds.contains(kind)) return QStringLiteral("计划类型“%1”无法识别").arg(kind.left(40));
    if (const QString problem = PlanCsv::Check(row); !problem.isEmpty()) return problem;
    return v;
}

// Cells start with the status, then the fields in the Side's order, matching ListSide's columns
// after 序号.
QJsonObject SideJson(const QStringList& fields, ResultTable& result)
{
    QJsonArray cells{result.FieldAsString(QStringLiteral("Status"))};
    QJsonObject values;
    QStringList all{result.FieldAsString(QStringLiteral("Status"))};
    for (const QString& field : fields) {
        const QString value = result.FieldAsString(field);
        cells.append(value);
        values.insert(field, value);
        all << value;
    }
    // The version hashes the status and then the fields, so enabling or disabling a row changes
    // its version as much as editing it.
    return {{QStringLiteral("id"), result.FieldAsString(QStringLiteral("ID")).toLongLong()},
            {QStringLiteral("version"), WebLists::VersionOf(all)},
            {QStringLiteral("status"), result.FieldAsString(QStringLiteral("Status"))},
            {QStringLiteral("cells"), cells},
            {QStringLiteral("values"), values}};
}

// Why the music of a plan would not play here: a file that does not decode,
// or a folder with a file that does not; empty when it plays.
QString MusicProblem(MusicCheck& check, const QString& music)
{
    // A folder is checked file by file through the same MusicCheck.
    if (!FolderPlaylist::IsFolder(music)) return check.Check(music).problem;
    return FolderPlaylist::FolderProblem(music, [&check](const QString& file) { return check.Check(file).problem; });
}

// A body's "add": true to change, absent or false for a preview.
bool Adding(const QJsonObject& body) { return body.value(QStringLiteral("add")).toBool(false); }

}  // namespace

// Being static, each Side has one fixed address; SaveSide tells holidays from workdays by
// comparing addresses.
const WebLists::Side& WebLists::Holidays()
{
    static const Side side{QStringLiteral("节假日"),
                           QStringLiteral("/api/holidays"),
                           QStringLiteral("tb_Holiday"),
                           QStringLiteral("节假日"),
                           {QStringLiteral("节假日名称"), QStringLiteral("开始日期"), QStringLiteral("结束日期")},
                           {QStringLiteral("HolidayName"), QStringLiteral("BeginDate"), QStringLiteral("EndDate")},
                           QStringLiteral("BeginDate")};
    return side;
}

const WebLists::Side& WebLists::Workdays()
{
    static const Side side{QStringLiteral("调休上班日"),
                           QStringLiteral("/api/workdays"),
                           QStringLiteral("tb_Workday"),
                           QStringLiteral("调休上班日"),
                           {QStringLiteral("名称"), QStringLiteral("日期"), QStringLiteral("按…上课")},
                           {QStringLiteral("WorkdayName"), QStringLiteral("WorkDate"), QStringLiteral("FollowWeekday")},
                           QStringLiteral("WorkDate")};
    return side;
}

WebLists::WebLists(Engine& engine) : engine_(engine) {}

// The paths whose requests carry a whole file's text, e.g. the CSV and the calendar file sent as
// JSON strings to ImportPlans and Calendar.
bool WebLists::TakesFiles(const QString& path)
{
    return path == QLatin1String("/api/plans/import") || path == QLatin1String("/api/calendar") ||
           path == QLatin1String("/api/schemes/cses");
}

QString WebLists::VersionOf(const QStringList& values)
{
    // Values are joined with the unit separator 0x1f so ["ab","c"] and ["a","bc"] hash
    // differently; the first 16 hex digits (64 bits) of the SHA-256 are kept as the version text.
    return QString::fromLatin1(
        QCryptographicHash::hash(values.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

QString WebLists::VersionOf(const PlanRow& plan)
{
    QStringList values;
    // Only fields with a member pointer, in table order; a stored field left out here would not
    // change the version.
    for (const PlanField& field : PlanFieldTable())
        if (field.member) values << plan.*field.member;
    return VersionOf(values);
}

std::vector<WebRoute> WebLists::Routes()
{
    // Access is compared by rank: a route's rank is the least needed, and a handler may ask more,
    // as the POST branches below do.
    const int view = WebAccounts::Rank(WebAccounts::kViewer), manage = WebAccounts::Rank(WebAccounts::kManager);
    const QStringList get{QStringLiteral("GET")}, post{QStringLiteral("POST")};
    const QStringList putDelete{QStringLiteral("PUT"), QStringLiteral("DELETE")};
    const QStringList getPost{QStringLiteral("GET"), QStringLiteral("POST")};
        // Each route is path, methods, lowest rank and handler; "<ID>" is the path part the
        // handler reads as call.id.
        std::vector<WebRoute> routes{
        {QStringLiteral("/api/plans"), getPost, view,
         [this, manage](const WebCall& c, const WebRespond& r) {
             // Reading needs 查看, adding 管理员.
             if (c.request.method == QLatin1String("GET")) return ListPlans(c, r);
             // GET and POST share the path with viewer rank, so adding checks the manager rank
             // here.
             if (WebAccounts::Rank(c.account.role) < manage)
                 return r(WebAnswer::Forbidden(c.account));
             SavePlan(c, r);
         }},
        {QStringLiteral("/api/plans/<ID>"), putDelete, manage,
         [this](const WebCall& c, const WebRespond& r) {
             if (c.request.method == QLatin1String("PUT")) return SavePlan(c, r);
             DeletePlan(c, r);
         }},
        {QStringLiteral("/api/plans/<ID>/status"), post, manage, [this](const WebCall& c, const WebRespond& r) { PlanStatus(c, r); }},
        // {"groups": ["教学楼", …]} (empty: every group of followers).
        {QStringLiteral("/api/plans/<ID>/groups"), QStringList{QStringLiteral("PUT")}, manage,
         [this](const WebCall& c, const WebRespond& r) {
             const std::optional<QJsonObject> body = WebAnswer::BodyObject(c.request);
             if (!body || !body->value(QStringLiteral("groups")).isArray())
                 return r(Error(400, QStringLiteral("请求内容应为 JSON：{\"groups\": [\"教学楼\"]}（空列表为全部分机）。")));
             // Non-array groups were refused above; an empty list means every group of followers.
             const QStringList groups = body->value(QStringLiteral("groups")).toVariant().toStringList();
             // Captured by value, since the change runs later on the writer.
             Change([id = c.id, groups, by = c.Actor()](ListCommands& edits) { return edits.SetPlanGroups(id, groups, by); }, r);
         }},
        {QStringLiteral("/api/plans/batch"), post, manage, [this](const WebCall& c, const WebRespond& r) { Batch(c, r); }},
        {QStringLiteral("/api/plans.csv"), get, view, [this](const WebCall& c, const WebRespond& r) { ExportPlans(c, r); }},
        {QStringLiteral("/api/plans/import"), post, manage, [this](const WebCall& c, const WebRespond& r) { ImportPlans(c, r); }},
        {QStringLiteral("/api/calendar"), post, manage, [this](const WebCall& c, const WebRespond& r) { Calendar(c, r); }},
    };
    // Each side list gets the same three routes: list or add, change or delete by ID, and status.
    for (const Side* side : {&Holidays(), &Workdays()}) {
        routes.push_back({side->path, getPost, view, [this, side, manage](const WebCall& c, const WebRespond& r) {
                              if (c.request.method == QLatin1String("GET")) return ListSide(*side, r);
                              if (WebAccounts::Rank(c.account.role) < manage)
                                  return r(WebAnswer::Forbidden(c.account));
                              SaveSide(*side, c, r);
                          }});
        routes.push_back({side->path + QStringLiteral("/<ID>"), putDelete, manage,
                          [this, side](const WebCall& c, const WebRespond& r) {
                              if (c.request.method == QLatin1String("PUT")) return SaveSide(*side, c, r);
                              DeleteSide(*side, c, r);
                          }});
        routes.push_back({side->path + QStringLiteral("/<ID>/status"), post, manage,
                          [this, side](const WebCall& c, const WebRespond& r) { SideStatus(*side, c, r); }});
    }
    return routes;
}

void WebLists::Change(std::function<EditResult(ListCommands& edits)> change, const WebRespond& respond)
{
    // The change runs on the writer; its result is turned into the page's answer by
    // WebAnswer::Edited.
    engine_.Edits().Later(work_.Home(), std::move(change), [respond](const EditResult& result) { respond(WebAnswer::Edited(result)); });
}

void WebLists::ListPlans(const WebCall& call, const WebRespond& respond)
{
    const QString kind = call.Query(QStringLiteral("kind"));
    // Kind is required; without it the query text is empty and is refused.
    if (!kKinds.contains(kind)) return respond(Error(400, QStringLiteral("计划类型“%1”无法识别。").arg(kind.left(40))));
    SqliteHelper& store = engine_.Edges().store;
    work_.Run(
        [&store, kind]() -> WebReply {
            // Only enabled and disabled plans are listed, by begin time and then ID, so plans at
            // the same time keep a fixed order.
            ResultTable result = QueryPlans(store,
                                            SqlLines({QStringLiteral(" where p.PlanType = ?"),
                                                      QStringLiteral(" and p.Status in('已启用','已禁用')"),
                                                      QStringLiteral(" order by p.BeginTime asc, p.ID asc ")}),
                                            {kind});
            // 序号 first, then the captions of the shown fields, the same fields PlanCellsOf keeps.
            QJsonArray columns{QStringLiteral("序号")};
            for (const PlanField& field : PlanFieldTable())
                if (field.shown) columns.append(field.caption.trimmed());
            QJsonArray rows;
            for (const PlanRow& plan : PlanRowsOf(result)) rows.append(PlanJson(plan));
            return Json(QJsonObject{{QStringLiteral("kind"), kind}, {QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}});
        },
        respond);
}

void WebLists::SavePlan(const WebCall& call, const WebRespond& respond)
{
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    if (!body) return respond(Error(400, QStringLiteral("请求内容应为 JSON：{\"kind\": \"…\", \"plan\": {…}}。")));
    const QString id = call.id;
    const QString version = body->value(QStringLiteral("version")).toString();
    // Adding has no ID and needs no version; a change without one would overwrite blindly, so it
    // is refused.
    if (!id.isEmpty() && version.isEmpty()) return respond(Error(400, QStringLiteral("修改计划需要它的版本（version）。")));
    const ChangeActor by = call.Actor();
    SqliteHelper& store = engine_.Edges().store;
    // The kind: the stored plan's when it is changed, the body's when added.
    auto kind = std::make_shared<QString>(body->value(QStringLiteral("kind")).toString());
    // Starts as an empty problem; a 404 or 503 leaves it so, but conflict is looked at first.
    auto checked = std::make_shared<std::variant<PlanValues, QString>>(QString());
    auto conflict = std::make_shared<std::optional<WebReply>>();
    const QJsonValue sent = body->value(QStringLiteral("plan"));
    MusicCheck* music = musicCheck_;
    // Read, checked and the music looked at off the engine's thread; then
    // written on the writer's, where no other change can come between the
    // version compared and the row written.
    work_.Run(
        [&store, id, kind, sent, checked, music, conflict] {
            try {
                if (!id.isEmpty()) {
                    // When changing, the stored kind wins and any "kind" in the body is ignored,
                    // so a change cannot move a plan to another kind.
                    const std::optional<PlanRow> stored = StoredPlan(store, id);
                    if (!stored) {
                        *conflict = Error(404, QStringLiteral("没有 ID 为 %1 的计划（可能已被他人删除）。").arg(id));
                        return;
                    }
                    *kind = stored->PlanType;
                }
                *checked = ValuesFrom(sent, *kind);
                const PlanValues* values = std::get_if<PlanValues>(checked.get());
                // What the window's editor looks at on this computer: the music
                // (each file of a folder) decodes, the chime is there.
                if (values && music && values->speechText.isEmpty()) {
                    if (const QString problem = MusicProblem(*music, values->musicUrl); !problem.isEmpty()) *checked = problem;
                }
                // A chime must name an existing file; an empty chime means none.
                if (values && !values->chime.isEmpty() && !QFileInfo(values->chime).isFile()) *checked = PlanRule::kChimeText;
            } catch (const std::exception& error) {
                *conflict = Error(503, SqliteError::TextOf(error));
            }
        },
        [this, id, version, kind, checked, conflict, by, respond, &store] {
            // Order matters: 404 or 503 first, then the check's problem as 400, and only then the
            // write.
            if (*conflict) return respond(**conflict);
            if (const QString* problem = std::get_if<QString>(checked.get())) return respond(Error(400, *problem));
            const PlanValues values = std::get<PlanValues>(*checked);
            // The writer stage's refusal, read by the answering stage.
            auto refused = std::make_shared<std::optional<WebReply>>();
            engine_.Edits().Later(
                work_.Home(),
                [&store, id, version, kind, values, by, refused](ListCommands& edits) {
                    // The version is compared again on the writer: another change could have
                    // landed after the first stage read the plan.
                    if (!id.isEmpty()) {
                        const std::optional<PlanRow> now = StoredPlan(store, id);
                        if (!now) {
                            *refused = Error(404, QStringLiteral("没有 ID 为 %1 的计划（可能已被他人删除）。").arg(id));
                            return EditResult{};
                        }
                        // The 409 carries the plan as stored now, so the page can show it and redo
                        // the change on top of it.
                        if (VersionOf(*now) != version) {
                            *refused = Json(QJsonObject{{QStringLiteral("error"), Conflict(QStringLiteral("计划"))},
                                                        {QStringLiteral("current"), PlanJson(*now)}},
                                            409);
                            return EditResult{};
                        }
                    }
                    // An empty id adds a plan; a non-empty one changes that plan.
                    return edits.SavePlan(*kind, id, values, by);
                },
                [this, id, respond, refused](const EditResult& result) {
                    if (*refused) return respond(**refused);
                    WebReply answer = WebAnswer::Edited(result);
                    // A changed plan's new version, as the engine read it again, for the next change.
                    const std::optional<PlanRecord> now = id.isEmpty() || !result.done ? std::nullopt : engine_.Plans().Find(id);
                    if (now) {
                        // The Edited answer is parsed back to insert the version, keeping its
                        // other keys.
                        QJsonObject body = QJsonDocument::fromJson(answer.body).object();
                        body.insert(QStringLiteral("version"), VersionOf(now->row));
                        answer = Json(body);
                    }
                    respond(answer);
                });
        });
}

namespace {

// The version a request names, when it names one, compared with the plan as
// stored now: 404 when it is gone, 409 when it changed; none when it may go on.
std::optional<WebReply> PlanMoved(SqliteHelper& store, const QString& id, const QString& version)
{
    // Used by delete and status changes, which run on the writer.
    const std::optional<PlanRow> now = StoredPlan(store, id);
    if (!now) return Error(404, QStringLiteral("没有 ID 为 %1 的计划（可能已被他人删除）。").arg(id));
    // Unlike SavePlan, an empty version skips the comparison, so a request without one still goes
    // on if the plan exists.
    if (!version.isEmpty() && WebLists::VersionOf(*now) != version)
        return Json(QJsonObject{{QStringLiteral("error"), Conflict(QStringLiteral("计划"))}, {QStringLiteral("current"), PlanJson(*now)}}, 409);
    return std::nullopt;
}

}  // namespace

void WebLists::DeletePlan(const WebCall& call, const WebRespond& respond)
{
    // The version comes from the query, e.g. ?version=…, since a DELETE has no body here.
    const QString id = call.id, version = call.Query(QStringLiteral("version"));
    const ChangeActor by = call.Actor();
    SqliteHelper& store = engine_.Edges().store;
    auto refused = std::make_shared<std::optional<WebReply>>();
    engine_.Edits().Later(
        work_.Home(),
        [&store, id, version, by, refused](ListCommands& edits) {
            *refused = PlanMoved(store, id, version);
            if (*refused) return EditResult{};
            // Read again in the same writer step, right after PlanMoved found the plan, to pass
            // its kind.
            return edits.DeletePlans(StoredPlan(store, id)->PlanType, id, by);
        },
        [respond, refused](const EditResult& result) { respond(*refused ? **refused : WebAnswer::Edited(result)); });
}

void WebLists::PlanStatus(const WebCall& call, const WebRespond& respond)
{
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    const QString status = body ? body->value(QStringLiteral("status")).toString() : QString();
    // A missing body gives an empty status and is refused here, so body is present below.
    if (status != Status::Enabled && status != Status::Disabled)
        return respond(Error(400, QStringLiteral("请求内容应为 JSON：{\"status\": \"已启用\" 或 \"已禁用\", \"version\": \"…\"}。")));
    const QString id = call.id, version = body->value(QStringLiteral("version")).toString();
    const ChangeActor by = call.Actor();
    SqliteHelper& store = engine_.Edges().store;
    auto refused = std::make_shared<std::optional<WebReply>>();
    engine_.Edits().Later(
        work_.Home(),
        [&store, id, version, status, by, refused](ListCommands& edits) {
            *refused = PlanMoved(store, id, version);
            if (*refused) return EditResult{};
            return edits.SetPlanStatus(StoredPlan(store, id)->PlanType, id, status, by);
        },
        [respond, refused](const EditResult& result) { respond(*refused ? **refused : WebAnswer::Edited(result)); });
}

void WebLists::Batch(const WebCall& call, const WebRespond& respond)
{
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    if (!body) return respond(Error(400, QStringLiteral("请求内容应为 JSON：{\"kind\", \"days\", \"music\", \"length\", \"lines\"}。")));
    const QString kind = body->value(QStringLiteral("kind")).toString();
    // Only daily and weekly plans can be added in a batch.
    if (kind != Kind::Day && kind != Kind::Week)
        return respond(Error(400, QStringLiteral("批量添加只用于每天定时播放和每周定时播放。")));
    BatchInput input;
    input.weekly = kind == Kind::Week;
    // Days outside 1 to 7 are skipped without a message; repeated days set the same flag.
    for (const QJsonValue& day : body->value(QStringLiteral("days")).toArray()) {
        const int d = day.toInt(0);
        if (d >= 1 && d <= 7) input.days[static_cast<std::size_t>(d - 1)] = true;
    }
    input.music = body->value(QStringLiteral("music")).toString();
    input.output = body->value(QStringLiteral("output")).toString();
    input.scheme = body->value(QStringLiteral("scheme")).toString();
    input.rotation = body->value(QStringLiteral("rotation")).toString();
    // A missing length is 30 seconds; the range ends one second short of a day.
    input.lengthSeconds = body->value(QStringLiteral("length")).toInt(30);
    if (input.lengthSeconds < 1 || input.lengthSeconds > 24 * 3600 - 1)
        return respond(Error(400, QStringLiteral("播放时长应为 1 到 86399 秒。")));
    input.lines = body->value(QStringLiteral("lines")).toString();
    const bool add = Adding(*body);
    const ChangeActor by = call.Actor();
    MusicCheck* music = musicCheck_;
    auto preview = std::make_shared<QJsonObject>();
    auto plans = std::make_shared<std::vector<PlanValues>>();
    work_.Run(
        [input, music, preview, plans] {
            const std::vector<BatchRow> rows = BatchPlans::Rows(input);
            QJsonArray lines;
            int wrong = 0;
            // Every parsed line is shown and kept, wrong or not; a wrong line makes ready false,
            // so those values are never added.
            for (const BatchRow& row : rows) {
                lines.append(QJsonObject{{QStringLiteral("line"), row.line.number},
                                         {QStringLiteral("begin"), row.values.beginTime},
                                         {QStringLiteral("end"), row.values.endTime},
                                         {QStringLiteral("name"), row.line.name},
                                         {QStringLiteral("problem"), row.line.error}});
                if (!row.line.error.isEmpty()) ++wrong;
                plans->push_back(row.values);
            }
            QString shared = BatchPlans::SharedProblem(input, rows);
            // The music is checked only when the batch has no shared problem, so one message is
            // shown.
            if (shared.isEmpty() && music) shared = MusicProblem(*music, input.music.trimmed());
            const bool ready = shared.isEmpty() && wrong == 0;
            *preview = {{QStringLiteral("rows"), lines},
                        {QStringLiteral("ready"), ready},
                        {QStringLiteral("text"), shared.isEmpty() ? BatchPlans::PreviewText(wrong, static_cast<int>(rows.size()))
                                                                  : QStringLiteral("提示: ") + shared}};
        },
        [this, add, kind, by, preview, plans, respond] {
            // Without "add" the preview is the answer, whether ready or not.
            if (!add) return respond(Json(*preview));
            if (!preview->value(QStringLiteral("ready")).toBool()) {
                QJsonObject refused = *preview;
                // The refusal repeats the preview and adds its text, without the "提示: " prefix, as
                // the error.
                refused.insert(QStringLiteral("error"), preview->value(QStringLiteral("text")).toString().remove(QStringLiteral("提示: ")));
                return respond(Json(refused, 400));
            }
            // Copied out of the shared pointer into the change, which runs later.
            const std::vector<PlanValues> values = *plans;
            Change([kind, values, by](ListCommands& edits) { return edits.AddPlans(kind, values, by); }, respond);
        });
}

void WebLists::ExportPlans(const WebCall&, const WebRespond& respond)
{
    PlanLists& lists = engine_.Lists();
    // All of them, the one-off plans that have played too, as 导出计划 writes them.
    work_.Run([&lists] { return WebAnswer::Download(PlanCsv::Write(lists.AllPlans()), "text/csv; charset=utf-8", QStringLiteral("播放计划.csv")); },
              respond);
}

void WebLists::ImportPlans(const WebCall& call, const WebRespond& respond)
{
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    if (!body || !body->value(QStringLiteral("csv")).isString())
        return respond(Error(400, QStringLiteral("请求内容应为 JSON：{\"csv\": \"文件内容\", \"add\": false}。")));
    // The file's text arrives as a JSON string and is read again as UTF-8 bytes.
    const QByteArray bytes = body->value(QStringLiteral("csv")).toString().toUtf8();
    const bool add = Adding(*body);
    const ChangeActor by = call.Actor();
    auto preview = std::make_shared<QJsonObject>();
    auto plans = std::make_shared<std::vector<PlanRow>>();
    work_.Run(
        [bytes, preview, plans] {
            const PlanCsv::Parsed parsed = PlanCsv::Read(bytes);
            QJsonArray rows;
            int wrong = 0;
            for (const PlanCsv::Row& row : parsed.rows) {
                QJsonObject shown = EditJson::OfPlan(row.plan);
                shown.insert(QStringLiteral("line"), row.line);
                shown.insert(QStringLiteral("problem"), row.error);
                rows.append(shown);
                if (!row.error.isEmpty()) ++wrong;
                plans->push_back(row.plan);
            }
            QString text = parsed.fileError;
            // A file that reads but has no plans is not ready either.
            if (text.isEmpty() && parsed.rows.empty()) text = QStringLiteral("文件中没有计划。");
            if (text.isEmpty())
                text = wrong ? QStringLiteral("有 %1 行有误（见“问题”一列），改正文件后再导入。").arg(wrong)
                             : QStringLiteral("共 %1 个计划，确认无误后点“导入”。").arg(parsed.rows.size());
            *preview = {{QStringLiteral("rows"), rows},
                        {QStringLiteral("ready"), parsed.fileError.isEmpty() && !parsed.rows.empty() && wrong == 0},
                        {QStringLiteral("text"), text}};
        },
        [this, add, by, preview, plans, respond] {
            if (!add) return respond(Json(*preview));
            if (!preview->value(QStringLiteral("ready")).toBool()) {
                QJsonObject refused = *preview;
                // Here the error text is the preview's text as it stands.
                refused.insert(QStringLiteral("error"), preview->value(QStringLiteral("text")).toString());
                return respond(Json(refused, 400));
            }
            const std::vector<PlanRow> rows = *plans;
            Change([rows, by](ListCommands& edits) { return edits.ImportPlans(rows, by); }, respond);
        });
}

void WebLists::ListSide(const Side& side, const WebRespond& respond)
{
    SqliteHelper& store = engine_.Edges().store;
    work_.Run(
        [&store, &side]() -> WebReply {
            // 序号 and 状态 first, then the side's captions, matching SideJson's status-first cells.
            QJsonArray columns{QStringLiteral("序号"), QStringLiteral("状态")};
            for (const QString& caption : side.columns) columns.append(caption);
            QJsonArray rows;
            try {
                // The table and column names are the program's own words, never input.
                ResultTable result =
                    store.QueryTable(QStringLiteral("select * from %1 order by %2 asc, ID asc").arg(side.table, side.orderBy), kDatabasePath);
                for (; !result.Eof(); result.Next()) rows.append(SideJson(side.fields, result));
            } catch (const std::exception& error) {
                // A file made before make-up days has none.
                if (!SqliteError::IsMissingTable(error, side.table)) throw;
            }
            return Json(QJsonObject{{QStringLiteral("list"), side.list}, {QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}});
        },
        respond);
}

namespace {

// The side row of that ID as stored now: 404 when it is gone, 409 when the
// version named differs; none when the change may go on.
std::optional<WebReply> SideMoved(SqliteHelper& store, const QString& table, const QString& noun, const QStringList& fields,
                                  const QString& id, const QString& version)
{
    // Reads the row by numeric ID in the side's table and hashes it as SideJson does, so the
    // version compared is the one ListSide sent.
    ResultTable result = store.QueryTable(QStringLiteral("select * from %1 where ID = ?").arg(table), kDatabasePath, {id.toLongLong()});
    if (result.Eof()) return Error(404, QStringLiteral("没有 ID 为 %1 的%2（可能已被他人删除）。").arg(id, noun));
    const QJsonObject now = SideJson(fields, result);
    // As in PlanMoved, an empty version skips the comparison.
    if (!version.isEmpty() && now.value(QStringLiteral("version")).toString() != version)
        return Json(QJsonObject{{QStringLiteral("error"), Conflict(noun)}, {QStringLiteral("current"), now}}, 409);
    return std::nullopt;
}

}  // namespace

void WebLists::SaveSide(const Side& side, const WebCall& call, const WebRespond& respond)
{
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    const QJsonObject values = body ? body->value(QStringLiteral("values")).toObject() : QJsonObject();
    // Every field must be sent as text; a missing body gives empty values and fails here, since
    // both Sides have fields, so body is present below.
    for (const QString& field : side.fields)
        if (!values.value(field).isString())
            return respond(Error(400, QStringLiteral("请求内容应为 JSON：{\"values\": {%1}, \"version\": \"…\"}。")
                                          .arg(QStringLiteral("\"") + side.fields.join(QStringLiteral("\", \"")) + QStringLiteral("\""))));
    const QString id = call.id, version = body->value(QStringLiteral("version")).toString();
    // As for plans, a change needs the version the page last saw.
    if (!id.isEmpty() && version.isEmpty()) return respond(Error(400, QStringLiteral("修改需要它的版本（version）。")));
    const ChangeActor by = call.Actor();
    SqliteHelper& store = engine_.Edges().store;
    // Address comparison: only the static Holidays side counts as holidays.
    const bool holiday = &side == &Holidays();
    auto refused = std::make_shared<std::optional<WebReply>>();
    engine_.Edits().Later(
        work_.Home(),
        [&store, &side, id, version, values, by, holiday, refused](ListCommands& edits) {
            // Only a change is compared with the stored row; adding has nothing to compare.
            if (!id.isEmpty()) {
                *refused = SideMoved(store, side.table, side.noun, side.fields, id, version);
                if (*refused) return EditResult{};
            }
            if (holiday) return edits.SaveHoliday(id, EditJson::HolidayOf(values), by);
            return edits.SaveWorkday(id, EditJson::WorkdayOf(values), by);
        },
        [respond, refused](const EditResult& result) { respond(*refused ? **refused : WebAnswer::Edited(result)); });
}

void WebLists::DeleteSide(const Side& side, const WebCall& call, const WebRespond& respond)
{
    const QString id = call.id, version = call.Query(QStringLiteral("version"));
    const ChangeActor by = call.Actor();
    SqliteHelper& store = engine_.Edges().store;
    auto refused = std::make_shared<std::optional<WebReply>>();
    engine_.Edits().Later(
        work_.Home(),
        [&store, &side, id, version, by, refused](ListCommands& edits) {
            *refused = SideMoved(store, side.table, side.noun, side.fields, id, version);
            if (*refused) return EditResult{};
            // The side is named by its list words, as ListCommands names it.
            return edits.DeleteSide(side.list, id, by);
        },
        [respond, refused](const EditResult& result) { respond(*refused ? **refused : WebAnswer::Edited(result)); });
}

void WebLists::SideStatus(const Side& side, const WebCall& call, const WebRespond& respond)
{
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    const QString status = body ? body->value(QStringLiteral("status")).toString() : QString();
    if (status != Status::Enabled && status != Status::Disabled)
        return respond(Error(400, QStringLiteral("请求内容应为 JSON：{\"status\": \"已启用\" 或 \"已禁用\", \"version\": \"…\"}。")));
    const QString id = call.id, version = body->value(QStringLiteral("version")).toString();
    const ChangeActor by = call.Actor();
    SqliteHelper& store = engine_.Edges().store;
    auto refused = std::make_shared<std::optional<WebReply>>();
    engine_.Edits().Later(
        work_.Home(),
        [&store, &side, id, version, status, by, refused](ListCommands& edits) {
            *refused = SideMoved(store, side.table, side.noun, side.fields, id, version);
            if (*refused) return EditResult{};
            // The status text becomes a flag: true for enabled, false for disabled.
            return edits.SetSideStatus(side.list, id, status == Status::Enabled, by);
        },
        [respond, refused](const EditResult& result) { respond(*refused ? **refused : WebAnswer::Edited(result)); });
}

void WebLists::Calendar(const WebCall& call, const WebRespond& respond)
{
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    if (!body || !body->value(QStringLiteral("ics")).isString())
        return respond(Error(400, QStringLiteral("请求内容应为 JSON：{\"ics\": \"日历文件内容\", \"add\": false}。")));
    const QByteArray bytes = body->value(QStringLiteral("ics")).toString().toUtf8();
    const bool add = Adding(*body);
    const ChangeActor by = call.Actor();
    // Today's date from the engine's clock is what the calendar reader is given.
    const QDate today = engine_.Edges().clock.Now().date();
    SqliteHelper& store = engine_.Edges().store;
    auto plan = std::make_shared<CalendarImportPlan>();
    auto problem = std::make_shared<QString>();
    work_.Run(
        [&store, bytes, today, plan, problem] {
            // The reader takes a file: the text, kept where only this user reads it.
            QTemporaryFile file;
            // A short write or failed flush would give the reader part of the file, so it stops
            // here.
            if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
                *problem = QStringLiteral("无法暂存日历文件：%1").arg(file.errorString());
                return;
            }
            try {
                // The reader returns either an error text or the entries.
                auto read = ReadCalendarFile(file.fileName(), today);
                if (const QString* error = std::get_if<QString>(&read))
                    *problem = *error;
                else
                    *plan = PlanCalendarImport(store, std::get<std::vector<CalendarEntry>>(std::move(read)));
            } catch (const std::exception& error) {
                *problem = SqliteError::TextOf(error);
            }
        },
        [this, add, by, plan, problem, respond] {
            // Any problem, the file's or the store's, is answered as 400.
            if (!problem->isEmpty()) return respond(Error(400, *problem));
            if (add) {
                const CalendarImportPlan entries = *plan;
                // The counts come from the plan made in the first stage, e.g. 3 to add and 1 to
                // skip, and replace the result's text only when the import is done.
                const QString told = QStringLiteral("导入完成：添加 %1 条，跳过 %2 条。").arg(entries.ToAdd()).arg(entries.ToSkip());
                return engine_.Edits().Later(
                    work_.Home(), [entries, by](ListCommands& edits) { return edits.ImportCalendar(entries, by); },
                    [respond, told](const EditResult& result) {
                        EditResult shown = result;
                        if (shown.done) shown.text = told;
                        respond(WebAnswer::Edited(shown));
                    });
            }
            // Each entry is shown with why it would be skipped; a holiday has no weekday to
            // follow.
            QJsonArray entries;
            for (const CalendarEntry& e : plan->entries) {
                const bool holiday = e.kind == CalendarEntry::Kind::Holiday;
                entries.append(QJsonObject{{QStringLiteral("kind"), holiday ? QStringLiteral("节假日") : QStringLiteral("调休上班日")},
                                           {QStringLiteral("name"), e.name},
                                           {QStringLiteral("begin"), e.begin.toString(Qt::ISODate)},
                                           {QStringLiteral("end"), e.end.toString(Qt::ISODate)},
                                           {QStringLiteral("follow"), holiday ? QString() : PlayDate::WeekdayWord(e.followWeekday)},
                                           {QStringLiteral("skip"), e.skip},
                                           {QStringLiteral("why"), e.why}});
            }
            respond(Json(QJsonObject{{QStringLiteral("entries"), entries},
                                     {QStringLiteral("toAdd"), plan->ToAdd()},
                                     {QStringLiteral("toSkip"), plan->ToSkip()},
                                     {QStringLiteral("ready"), plan->ToAdd() > 0}}));
        });
}
