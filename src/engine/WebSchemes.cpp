#include "WebSchemes.h"

#include "EditJson.h"
#include "Engine.h"
#include "EngineReport.h"

#include <QJsonDocument>

WebSchemes::WebSchemes(Engine& engine) : engine_(engine) {}

std::vector<WebRoute> WebSchemes::Routes()
{
    const int view = WebAccounts::Rank(WebAccounts::kViewer);
    return {{QStringLiteral("/api/schemes"), {QStringLiteral("GET"), QStringLiteral("POST")}, view,
             [this](const WebCall& c, const WebRespond& r) {
                 if (c.request.method == QLatin1String("GET"))
                     return r(WebAnswer::Json(QJsonDocument(EngineReport::Schemes(engine_))));
                 Edit(c, r);
             }}};
}

void WebSchemes::Edit(const WebCall& call, const WebRespond& respond)
{
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    if (!body) return respond(WebAnswer::Error(400, QStringLiteral("请求内容应为 JSON：{\"do\": …}。")));
    const auto parsed = EditJson::SchemeEditOf(*body);
    if (const QString* problem = std::get_if<QString>(&parsed)) return respond(WebAnswer::Error(400, *problem));
    const SchemeEdit edit = engine_.Dated(std::get<SchemeEdit>(parsed));
    // 值班 may declare today a rainy day (and take it back); the timetables are the 管理员's.
    const bool daySwitch = edit.op == SchemeEdit::Op::SwitchDay || edit.op == SchemeEdit::Op::ClearDay;
    const int needed = WebAccounts::Rank(daySwitch ? WebAccounts::kDuty : WebAccounts::kManager);
    if (WebAccounts::Rank(call.account.role) < needed) return respond(WebAnswer::Forbidden(call.account));
    const ChangeActor by = call.Actor();
    engine_.Edits().Later(
        &home_, [edit, by](ListCommands& edits) { return edits.EditScheme(edit, by); },
        [respond](const EditResult& result) { respond(WebAnswer::Edited(result)); });
}
