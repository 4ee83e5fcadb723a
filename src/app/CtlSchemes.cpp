/*
 * Implements jiyinctl scheme. Each subcommand except list and import-cses becomes one JSON edit
 * object whose "do" names the change, and Send passes it to the engine's EditScheme. list prints
 * the engine's scheme JSON, re-indented. import-cses reads a CSES YAML file here, turns it into
 * plans, prints a preview, and sends the plans to ImportTimetable. Options are taken out before
 * the positional words are counted, so options may appear anywhere after the subcommand.
 */
#include "CtlSchemes.h"

#include "CtlCommon.h"
#include "CsesImport.h"
#include "EditJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <QJsonDocument>
#include <cstdio>

namespace CtlSchemes {

namespace {

using namespace Ctl;

const QString kUsage = QStringLiteral(
    "用法：jiyinctl scheme list | today 方案 [--date 日期] | clear [--date 日期] | add 方案 [--note 备注] |\n"
    "       rename 原名 新名 | copy 原方案 新方案 | remove 方案 | default 方案|--none | range 方案 开始日期 结束日期 |\n"
    "       unrange ID | anchor 日期|--none | makeup 调休上班日ID 周次(0 为所在的一周) | shift 方案 分钟 [--plans ID,ID] [--dry-run] |\n"
    "       import-cses 课程表.yaml --scheme 方案 --start-music 上课铃.mp3 [--end-music 下课铃.mp3] [--length 秒] [--dry-run]");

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
    // No message is printed here. Callers answer a missing value with the usage text.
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
    // A shift with --dry-run sends apply false, so a result that is not done is only its preview
    // and counts as success. Other edits carry no "apply" key, and toBool(true) treats them as
    // applying.
    if (!result.done && edit.value(QStringLiteral("apply")).toBool(true)) {
        Err(QStringLiteral("未写入任何内容：") + (result.failure.isEmpty() ? result.text : result.failure));
        return kError;
    }
    Out(result.text);
    return kOk;
}

}  // namespace

// A CSES file's bells into a timetable: each plan listed, then sent unless a dry run.
int ImportCses(QStringList args)
{
    // The default bell length is 10 seconds.
    QString scheme, start, end, length = QStringLiteral("10");
    if (!TakeOption(args, QStringLiteral("--scheme"), &scheme) || !TakeOption(args, QStringLiteral("--start-music"), &start) ||
        !TakeOption(args, QStringLiteral("--end-music"), &end) || !TakeOption(args, QStringLiteral("--length"), &length))
        return Usage();
    const bool dryRun = args.removeAll(QStringLiteral("--dry-run")) > 0;
    // The scheme and the start music are required. The end music is optional.
    if (args.size() != 1 || scheme.isEmpty() || start.isEmpty()) return Usage();
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        Err(QStringLiteral("无法读取文件：%1").arg(args[0]));
        return kError;
    }
    bool number = false;
    const int seconds = length.toInt(&number);
    // Accepted lengths are 1 to 3600 seconds. For example, "0" and "abc" are both refused.
    if (!number || seconds < 1 || seconds > 3600) {
        Err(QStringLiteral("时长“%1”无效，应为 1 到 3600 秒。").arg(length));
        return kError;
    }
    // At most 4 MiB of the file is read. The reader returns either a problem string or a
    // timetable.
    const auto read = CsesImport::Read(file.read(4 * 1024 * 1024));
    if (const QString* problem = std::get_if<QString>(&read)) {
        Err(*problem);
        return kError;
    }
    const CsesImport::Timetable& timetable = std::get<CsesImport::Timetable>(read);
    // Warnings are printed but do not stop the import.
    for (const QString& warning : timetable.warnings) Err(warning);
    const std::vector<PlanRow> plans = CsesImport::Plans(
        timetable, {scheme, QFileInfo(start).absoluteFilePath(), end.isEmpty() ? QString() : QFileInfo(end).absoluteFilePath(), seconds});
    QJsonArray rows;
    for (const PlanRow& plan : plans) {
        Out(QStringLiteral("%1\t%2\t%3\t%4\t%5").arg(plan.BeginTime, plan.PlanName, plan.PlayDate,
                                                     plan.Rotation.isEmpty() ? QStringLiteral("每周") : plan.Rotation, plan.MusicUrl));
        rows.append(EditJson::OfPlan(plan));
    }
    if (dryRun) {
        Out(QStringLiteral("共 %1 个计划（未导入）").arg(plans.size()));
        return kOk;
    }
    // The scheme name goes as its own argument next to the plans.
    const Call call = CallEngine(QStringLiteral("ImportTimetable"), {scheme, EditJson::Text(rows)}, kEditTimeoutMs);
    if (call.exit != kOk) return call.exit;
    const EditResult result = EditJson::ResultOf(EditJson::ObjectOf(call.reply.arguments().value(0).toString()));
    if (!result.done) {
        for (qsizetype i = 0; i < result.problems.size(); ++i)
            if (!result.problems[i].isEmpty()) Err(QStringLiteral("%1：%2").arg(plans[static_cast<std::size_t>(i)].PlanName, result.problems[i]));
        // The colon and a reason are added only when the engine gave a failure or text.
        Err(QStringLiteral("未写入任何内容") + (result.text.isEmpty() && result.failure.isEmpty() ? QString() : QStringLiteral("：") + (result.failure.isEmpty() ? result.text : result.failure)));
        return kError;
    }
    Out(result.text);
    return kOk;
}

int Scheme(const QStringList& given)
{
    QStringList args = given;
    if (args.isEmpty()) return Usage();
    // The first word selects the subcommand. The remaining words are its positional arguments and
    // options.
    const QString sub = args.takeFirst();
    if (sub == QLatin1String("import-cses")) return ImportCses(args);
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
    // --none is meaningful only for default and anchor. For other subcommands it is removed and
    // ignored.
    const bool none = args.removeAll(QStringLiteral("--none")) > 0;
    const bool dryRun = args.removeAll(QStringLiteral("--dry-run")) > 0;
    // Any other "--" word left at this point is unknown.
    for (const QString& arg : args)
        if (arg.startsWith(QLatin1String("--"))) return Usage();
    // The count is of positional words only, after all options have been removed.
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
    else if (sub == QLatin1String("makeup") && wants(2))
        edit = {{QStringLiteral("do"), QStringLiteral("makeup")}, {QStringLiteral("id"), args[0]}, {QStringLiteral("week"), args[1]}};
    else if (sub == QLatin1String("unrange") && wants(1))
        edit = {{QStringLiteral("do"), QStringLiteral("unrange")}, {QStringLiteral("id"), args[0]}};
    else if (sub == QLatin1String("anchor") && (none ? wants(0) : wants(1)))
        edit = {{QStringLiteral("do"), QStringLiteral("anchor")}, {QStringLiteral("begin"), none ? QString() : args[0]}};
    else if (sub == QLatin1String("shift") && wants(2)) {
        // Negative minutes move plans earlier. Text that is not an integer is refused before any
        // edit is sent.
        bool number = false;
        const int minutes = args[1].toInt(&number);
        if (!number) {
            Err(QStringLiteral("分钟数“%1”无效，应为整数（负数为提前）。").arg(args[1]));
            return kError;
        }
        QJsonArray ids;
        // Without --plans, the id list is empty.
        for (const QString& id : plans.split(QLatin1Char(','), Qt::SkipEmptyParts)) ids.append(id.trimmed());
        edit = {{QStringLiteral("do"), QStringLiteral("shift")}, {QStringLiteral("scheme"), args[0]}, {QStringLiteral("minutes"), minutes},
                {QStringLiteral("plans"), ids}, {QStringLiteral("apply"), !dryRun}};
    } else {
        // An unknown subcommand, or the wrong number of positional words, gets the usage text.
        return Usage();
    }
    return Send(edit);
}

}  // namespace CtlSchemes
