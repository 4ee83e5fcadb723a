#include "CtlSchemes.h"

#include "CtlCommon.h"
#include "EditJson.h"

#include <QJsonDocument>
#include <cstdio>

namespace CtlSchemes {

namespace {

using namespace Ctl;

constexpr int kEditTimeoutMs = 30000;

const QString kUsage = QStringLiteral(
    "用法：jiyinctl scheme list | today 方案 [--date 日期] | clear [--date 日期] | add 方案 [--note 备注] |\n"
    "       rename 原名 新名 | copy 原方案 新方案 | remove 方案 | default 方案|--none | range 方案 开始日期 结束日期 |\n"
    "       unrange ID | anchor 日期|--none | shift 方案 分钟 [--plans ID,ID] [--dry-run]");

int Usage()
{
    Err(kUsage);
    return kError;
}

// Takes "--name VALUE" out of `args`; false when the value is missing.
bool TakeOption(QStringList& args, const QString& name, QString* value)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0) return true;
    if (at + 1 >= args.size()) return false;
    *value = args.at(at + 1);
    args.remove(at, 2);
    return true;
}

int Send(const QJsonObject& edit)
{
    const Call call = CallEngine(QStringLiteral("EditScheme"), {EditJson::Text(edit)}, kEditTimeoutMs);
    if (call.exit != kOk) return call.exit;
    const EditResult result = EditJson::ResultOf(EditJson::ObjectOf(call.reply.arguments().value(0).toString()));
    // A shift lists each plan's move, applied, previewed or refused.
    for (const QString& line : result.problems) Out(line);
    if (!result.done && edit.value(QStringLiteral("apply")).toBool(true)) {
        Err(QStringLiteral("未写入任何内容：") + (result.failure.isEmpty() ? result.text : result.failure));
        return kError;
    }
    Out(result.text);
    return kOk;
}

}  // namespace

int Scheme(const QStringList& given)
{
    QStringList args = given;
    if (args.isEmpty()) return Usage();
    const QString sub = args.takeFirst();
    if (sub == QLatin1String("list")) {
        if (!args.isEmpty()) return Usage();
        const Call call = CallEngine(QStringLiteral("Schemes"));
        if (call.exit != kOk) return call.exit;
        const QJsonDocument doc = QJsonDocument::fromJson(call.reply.arguments().value(0).toString().toUtf8());
        fputs(doc.toJson(QJsonDocument::Indented).constData(), stdout);
        return kOk;
    }
    QString date, note, plans;
    if (!TakeOption(args, QStringLiteral("--date"), &date) || !TakeOption(args, QStringLiteral("--note"), &note) ||
        !TakeOption(args, QStringLiteral("--plans"), &plans))
        return Usage();
    const bool none = args.removeAll(QStringLiteral("--none")) > 0;
    const bool dryRun = args.removeAll(QStringLiteral("--dry-run")) > 0;
    for (const QString& arg : args)
        if (arg.startsWith(QLatin1String("--"))) return Usage();
    const auto wants = [&args](qsizetype count) { return args.size() == count; };
    QJsonObject edit;
    if (sub == QLatin1String("today") && wants(1))
        edit = {{QStringLiteral("do"), QStringLiteral("switch")}, {QStringLiteral("scheme"), args[0]}, {QStringLiteral("begin"), date}};
    else if (sub == QLatin1String("clear") && wants(0))
        edit = {{QStringLiteral("do"), QStringLiteral("unswitch")}, {QStringLiteral("begin"), date}};
    else if (sub == QLatin1String("add") && wants(1))
        edit = {{QStringLiteral("do"), QStringLiteral("add")}, {QStringLiteral("name"), args[0]}, {QStringLiteral("note"), note}};
    else if ((sub == QLatin1String("rename") || sub == QLatin1String("copy")) && wants(2))
        edit = {{QStringLiteral("do"), sub}, {QStringLiteral("scheme"), args[0]}, {QStringLiteral("name"), args[1]}};
    else if (sub == QLatin1String("remove") && wants(1))
        edit = {{QStringLiteral("do"), QStringLiteral("delete")}, {QStringLiteral("scheme"), args[0]}};
    else if (sub == QLatin1String("default") && (none ? wants(0) : wants(1)))
        edit = {{QStringLiteral("do"), QStringLiteral("default")}, {QStringLiteral("scheme"), none ? QString() : args[0]}};
    else if (sub == QLatin1String("range") && wants(3))
        edit = {{QStringLiteral("do"), QStringLiteral("range")}, {QStringLiteral("scheme"), args[0]},
                {QStringLiteral("begin"), args[1]}, {QStringLiteral("end"), args[2]}};
    else if (sub == QLatin1String("unrange") && wants(1))
        edit = {{QStringLiteral("do"), QStringLiteral("unrange")}, {QStringLiteral("id"), args[0]}};
    else if (sub == QLatin1String("anchor") && (none ? wants(0) : wants(1)))
        edit = {{QStringLiteral("do"), QStringLiteral("anchor")}, {QStringLiteral("begin"), none ? QString() : args[0]}};
    else if (sub == QLatin1String("shift") && wants(2)) {
        bool number = false;
        const int minutes = args[1].toInt(&number);
        if (!number) {
            Err(QStringLiteral("分钟数“%1”无效，应为整数（负数为提前）。").arg(args[1]));
            return kError;
        }
        QJsonArray ids;
        for (const QString& id : plans.split(QLatin1Char(','), Qt::SkipEmptyParts)) ids.append(id.trimmed());
        edit = {{QStringLiteral("do"), QStringLiteral("shift")}, {QStringLiteral("scheme"), args[0]}, {QStringLiteral("minutes"), minutes},
                {QStringLiteral("plans"), ids}, {QStringLiteral("apply"), !dryRun}};
    } else {
        return Usage();
    }
    return Send(edit);
}

}  // namespace CtlSchemes
