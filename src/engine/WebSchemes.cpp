/*
 * Serves the 作息方案 routes: GET reports the schemes through EngineReport, POST edits one, and
 * /api/schemes/cses imports a CSES timetable. Changes are queued with engine_.Edits().Later
 * against &home_, and the reply is sent from that change's result callback. An import is first
 * read, turned into plans and previewed on work_'s pool; only with "add" are those plans then
 * written. The route ranks are coarse: Edit raises the needed rank depending on the operation.
 */
#include "WebSchemes.h"

#include "CsesImport.h"
#include "EditJson.h"
#include "Engine.h"
#include "EngineReport.h"

#include <QJsonArray>
#include <QJsonDocument>

WebSchemes::WebSchemes(Engine& engine) : engine_(engine) {}

std::vector<WebRoute> WebSchemes::Routes()
{
    const int view = WebAccounts::Rank(WebAccounts::kViewer);
    // The route allows viewers, so a POST edit checks its own rank in Edit.
    return {{QStringLiteral("/api/schemes"), {QStringLiteral("GET"), QStringLiteral("POST")}, view,
             [this](const WebCall& c, const WebRespond& r) {
                 if (c.request.method == QLatin1String("GET"))
                     return r(WebAnswer::Json(QJsonDocument(EngineReport::Schemes(engine_))));
                 Edit(c, r);
             }},
            {QStringLiteral("/api/schemes/cses"), {QStringLiteral("POST")}, WebAccounts::Rank(WebAccounts::kManager),
             [this](const WebCall& c, const WebRespond& r) { ImportCses(c, r); }}};
}

void WebSchemes::ImportCses(const WebCall& call, const WebRespond& respond)
{
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    if (!body) return respond(WebAnswer::Error(400, QStringLiteral("请求内容应为 JSON：{\"yaml\": …, \"scheme\": …}。")));
    // A missing "yaml" gives empty bytes; CsesImport::Read decides what that means.
    const QByteArray yaml = body->value(QStringLiteral("yaml")).toString().toUtf8();
    CsesImport::Choice choice{body->value(QStringLiteral("scheme")).toString().trimmed(),
                              body->value(QStringLiteral("startMusic")).toString().trimmed(),
                              body->value(QStringLiteral("endMusic")).toString().trimmed(),
                              body->value(QStringLiteral("length")).toInt(10)};
    // A scheme name and start music are required, checked in that order; end music may stay empty.
    if (choice.scheme.isEmpty()) return respond(WebAnswer::Error(400, QStringLiteral("请填写作息方案名称")));
    if (choice.startMusic.isEmpty()) return respond(WebAnswer::Error(400, QStringLiteral("请选择上课铃声")));
    if (choice.lengthSeconds < 1 || choice.lengthSeconds > 3600) return respond(WebAnswer::Error(400, QStringLiteral("铃声时长应为 1 到 3600 秒")));
    // Without "add", only the preview is returned and nothing is written.
    const bool add = body->value(QStringLiteral("add")).toBool(false);
    const ChangeActor by = call.Actor();
    // Read on the pool; the preview is answered from there, the import written on the writer's thread.
    // Read, made into plans and the preview drawn on the pool; an import is then written on the writer's thread.
    struct Outcome {
        QString problem;
        std::vector<PlanRow> plans;
        QJsonObject preview;
    };
    auto outcome = std::make_shared<Outcome>();
    work_.Run(
        [yaml, choice, outcome] {
            const auto read = CsesImport::Read(yaml);
            // Read gives either a problem text or a timetable.
            if (const QString* problem = std::get_if<QString>(&read)) {
                outcome->problem = *problem;
                return;
            }
            const CsesImport::Timetable& timetable = std::get<CsesImport::Timetable>(read);
            // An import writes the plans computed in this same call, so they match this call's
            // preview rows.
            outcome->plans = CsesImport::Plans(timetable, choice);
            QJsonArray rows;
            for (const PlanRow& plan : outcome->plans)
                rows.append(QJsonObject{{QStringLiteral("time"), plan.BeginTime},
                                        {QStringLiteral("name"), plan.PlanName},
                                        {QStringLiteral("days"), plan.PlayDate},
                                        {QStringLiteral("rotation"), plan.Rotation},
                                        {QStringLiteral("music"), plan.MusicUrl}});
            outcome->preview = {{QStringLiteral("plans"), rows}, {QStringLiteral("warnings"), QJsonArray::fromStringList(timetable.warnings)}};
        },
        [this, outcome, scheme = choice.scheme, add, by, respond] {
            // A read problem is answered with 400 whether or not "add" was set.
            if (!outcome->problem.isEmpty()) return respond(WebAnswer::Error(400, outcome->problem));
            if (!add) return respond(WebAnswer::Json(outcome->preview));
            engine_.Edits().Later(
                &home_, [scheme, plans = outcome->plans, by](ListCommands& edits) { return edits.ImportTimetable(scheme, plans, by); },
                [respond](const EditResult& result) { respond(WebAnswer::Edited(result)); });
        });
}

void WebSchemes::Edit(const WebCall& call, const WebRespond& respond)
{
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    if (!body) return respond(WebAnswer::Error(400, QStringLiteral("请求内容应为 JSON：{\"do\": …}。")));
    const auto parsed = EditJson::SchemeEditOf(*body);
    // A body that cannot be parsed is answered with 400 before the permission check, so even a
    // viewer gets 400 rather than 403.
    if (const QString* problem = std::get_if<QString>(&parsed)) return respond(WebAnswer::Error(400, *problem));
    const SchemeEdit edit = engine_.Dated(std::get<SchemeEdit>(parsed));
    // 值班 may declare today a rainy day (and take it back); the timetables are the 管理员's.
    const bool daySwitch = edit.op == SchemeEdit::Op::SwitchDay || edit.op == SchemeEdit::Op::ClearDay;
    // Example: SwitchDay from a 值班 account passes; any other operation needs the 管理员 rank.
    const int needed = WebAccounts::Rank(daySwitch ? WebAccounts::kDuty : WebAccounts::kManager);
    if (WebAccounts::Rank(call.account.role) < needed) return respond(WebAnswer::Forbidden(call.account));
    const ChangeActor by = call.Actor();
    engine_.Edits().Later(
        &home_, [edit, by](ListCommands& edits) { return edits.EditScheme(edit, by); },
        [respond](const EditResult& result) { respond(WebAnswer::Edited(result)); });
}
