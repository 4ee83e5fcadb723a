/*
 * Implements jiyinctl's timetable commands. Import, Add and Holidays each read and check their
 * input in this process and print one preview line per row. Only when no row is wrong and no
 * --dry-run was given do they send the whole batch to the engine as a single JSON text argument
 * through CallEngine. Send unpacks the engine's EditResult into printed problems and an exit code.
 * Export works the other way: it asks the engine for the CSV text and writes it to standard output
 * or to a file. Holidays calls the engine twice: first to preview and mark entries, then to import
 * that marked plan.
 */
#include "CtlLists.h"

#include "BatchPlans.h"
#include "CalendarImport.h"
#include "CtlCommon.h"
#include "EditJson.h"
#include "PlanCsv.h"
#include "PlayDate.h"
#include "Words.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <cstdio>

namespace CtlLists {

namespace {

using namespace Ctl;

// Takes `flag` out of `args`; whether it was there.
bool TakeFlag(QStringList& args, const QString& flag) { return args.removeAll(flag) > 0; }

// Takes "--name VALUE" out of `args`; false (told) when the value is missing.
bool TakeOption(QStringList& args, const QString& name, QString* value)
{
    // A missing option returns true and leaves `value` alone, so a caller's default stands (for
    // example the days default "1,2,3,4,5" in Add).
    const qsizetype at = args.indexOf(name);
    if (at < 0) return true;
    // A flag given as the last word has no value: for ["--kind"], `at` is 0 and size is 1, so the
    // function fails.
    if (at + 1 >= args.size()) {
        Err(QStringLiteral("“%1”后面缺少值。").arg(name));
        return false;
    }
    *value = args.at(at + 1);
    // The flag and its value are removed together, so any word left in `args` afterwards can be
    // treated as unexpected.
    args.remove(at, 2);
    return true;
}

// Sends a change; prints the engine's answer and gives the exit code.
int Send(const QString& method, const QList<QVariant>& args, const QString& doneText = QString())
{
    // Any exit code other than kOk from the call is returned unchanged, so a missing or
    // unreachable engine keeps its own code.
    const Call call = CallEngine(method, args, kEditTimeoutMs);
    if (call.exit != kOk) return call.exit;
    // The engine's first reply argument is JSON text that is decoded into done, text, failure and
    // per-row problems.
    const EditResult result = EditJson::ResultOf(EditJson::ObjectOf(call.reply.arguments().value(0).toString()));
    if (!result.done) {
        for (qsizetype i = 0; i < result.problems.size(); ++i)
            if (!result.problems[i].isEmpty()) Err(QStringLiteral("第 %1 个：%2").arg(i + 1).arg(result.problems[i]));
        // The engine's failure reason is preferred and its text is used only when failure is
        // empty. The "提示: " prefix is stripped in both cases.
        QString why = result.failure.isEmpty() ? result.text : result.failure;
        Err(QStringLiteral("未写入任何内容：") + why.remove(QStringLiteral("提示: ")));
        return kError;
    }
    // A non-empty doneText replaces the engine's own success text. Holidays uses this to print its
    // locally counted summary.
    Out(doneText.isEmpty() ? QString(result.text).remove(QStringLiteral("提示: ")) : doneText);
    return kOk;
}

// On an open failure this returns empty bytes and sets `error`. An empty but readable file also
// returns empty bytes, so callers must test `error`, not the bytes.
QByteArray ReadFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString());
        return {};
    }
    return file.readAll();
}

}  // namespace

int Import(const QStringList& given)
{
    QStringList args = given;
    // --dry-run may appear anywhere in the arguments. After it is removed, exactly one word, the
    // file path, must remain.
    const bool dryRun = TakeFlag(args, QStringLiteral("--dry-run"));
    if (args.size() != 1) {
        Err(QStringLiteral("用法：jiyinctl import 文件.csv [--dry-run]"));
        return kError;
    }
    QString error;
    const QByteArray bytes = ReadFile(args.first(), &error);
    if (!error.isEmpty()) {
        Err(error);
        return kError;
    }
    // Problems with the whole file come back in fileError and stop at once. Problems in single
    // rows come back in each row's error field.
    const PlanCsv::Parsed parsed = PlanCsv::Read(bytes);
    if (!parsed.fileError.isEmpty()) {
        Err(parsed.fileError);
        return kError;
    }
    // The preview: a line a plan, with its problem.
    int wrong = 0;
    // Every row is converted, including rows with errors. The array is sent only when `wrong`
    // stays zero.
    QJsonArray plans;
    for (const PlanCsv::Row& row : parsed.rows) {
        const PlanRow& p = row.plan;
        Out(QStringLiteral("第 %1 行\t%2\t%3\t%4\t%5-%6\t%7").arg(row.line).arg(p.PlanType, p.Status, p.PlanName, p.BeginTime, p.EndTime,
                                                                  row.error.isEmpty() ? QStringLiteral("可以导入") : row.error));
        if (!row.error.isEmpty()) ++wrong;
        plans.append(EditJson::OfPlan(p));
    }
    // An empty file prints no preview lines and is refused here, after the loop.
    if (parsed.rows.empty()) {
        Err(QStringLiteral("文件中没有计划。"));
        return kError;
    }
    // All or nothing: one bad row stops the import before anything reaches the engine.
    if (wrong) {
        Err(QStringLiteral("有 %1 行有误，改正文件后再导入；未写入任何内容。").arg(wrong));
        return kError;
    }
    if (dryRun) {
        Out(QStringLiteral("共 %1 个计划可以导入（--dry-run：未写入）。").arg(parsed.rows.size()));
        return kOk;
    }
    // All plans travel as one JSON text argument, so the engine receives the whole batch in a
    // single call.
    return Send(QStringLiteral("ImportPlans"), {EditJson::Text(plans)});
}

int Export(const QStringList& args)
{
    if (args.size() > 1) {
        Err(QStringLiteral("用法：jiyinctl export [文件.csv]"));
        return kError;
    }
    // Export needs no arguments from the engine. A failed call's exit code is passed through.
    const Call call = CallEngine(QStringLiteral("ExportPlans"), {}, kEditTimeoutMs);
    if (call.exit != kOk) return call.exit;
    const EditResult result = EditJson::ResultOf(EditJson::ObjectOf(call.reply.arguments().value(0).toString()));
    if (!result.done) {
        Err(QStringLiteral("无法读取计划：") + result.failure);
        return kError;
    }
    // The file as 导出计划 writes it, its byte-order mark (which a text
    // read drops) put back for the spreadsheets that need it.
    QByteArray csv = result.text.toUtf8();
    if (!csv.startsWith("\xEF\xBB\xBF")) csv.prepend("\xEF\xBB\xBF");
    if (args.isEmpty()) {
        // fwrite writes the raw bytes, so the mark and the UTF-8 text reach standard output
        // unchanged.
        fwrite(csv.constData(), 1, static_cast<size_t>(csv.size()), stdout);
        return kOk;
    }
    QSaveFile file(args.first());
    // QSaveFile replaces the target only on commit, so a failed open, a short write or a failed
    // commit leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
        Err(QStringLiteral("无法写入文件 %1：%2").arg(args.first(), file.errorString()));
        return kError;
    }
    Out(QStringLiteral("已导出计划到：%1").arg(args.first()));
    return kOk;
}

int Add(const QStringList& given)
{
    QStringList args = given;
    const QString usage = QStringLiteral(
        "用法：jiyinctl add --kind 每天|每周 --music 文件 [--days 1,2,3,4,5] [--length 秒] [--output 输出] [--dry-run]"
        "（计划从标准输入读取，每行一个：时间 名称）");
    // All options are taken before the kind is checked, so any word still in `args` afterwards is
    // unknown and gets the usage text.
    const bool dryRun = TakeFlag(args, QStringLiteral("--dry-run"));
    QString kindWord, days = QStringLiteral("1,2,3,4,5"), length = QStringLiteral("30");
    BatchInput input;
    if (!TakeOption(args, QStringLiteral("--kind"), &kindWord) || !TakeOption(args, QStringLiteral("--music"), &input.music) ||
        !TakeOption(args, QStringLiteral("--days"), &days) || !TakeOption(args, QStringLiteral("--length"), &length) ||
        !TakeOption(args, QStringLiteral("--output"), &input.output))
        return kError;
    // The kind may be the Chinese word or the Kind constant itself. Any other value, including a
    // missing --kind, gives an empty kind and the usage text.
    const QString kind = kindWord == QStringLiteral("每天") || kindWord == Kind::Day   ? Kind::Day
                         : kindWord == QStringLiteral("每周") || kindWord == Kind::Week ? Kind::Week
                                                                                        : QString();
    if (!args.isEmpty() || kind.isEmpty()) {
        Err(usage);
        return kError;
    }
    input.weekly = kind == Kind::Week;
    // Days are numbered from Monday = 1. Empty pieces such as the gap in "1,,3" are skipped. "3"
    // sets days[2]. A value such as 8 or "x" rejects the whole command.
    for (const QString& day : days.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int d = day.trimmed().toInt(&ok);
        if (!ok || d < 1 || d > 7) {
            Err(QStringLiteral("“--days”应为 1 到 7 的数字，用逗号分开（周一为 1）。"));
            return kError;
        }
        input.days[static_cast<std::size_t>(d - 1)] = true;
    }
    bool ok = false;
    // The allowed range is 1 to 86399 seconds, one second short of a day. Non-numeric text fails
    // through `ok`.
    input.lengthSeconds = length.toInt(&ok);
    if (!ok || input.lengthSeconds < 1 || input.lengthSeconds > 24 * 3600 - 1) {
        Err(QStringLiteral("播放时长应为 1 到 86399 秒。"));
        return kError;
    }
    // A relative music path is resolved against this shell's working directory before it is
    // checked and sent.
    if (!input.music.isEmpty()) input.music = QFileInfo(input.music).absoluteFilePath();
    // The plan lines, one "time name" per line, come from standard input.
    input.lines = ReadAllInput();
    const std::vector<BatchRow> rows = BatchPlans::Rows(input);
    int wrong = 0;
    for (const BatchRow& row : rows) {
        Out(QStringLiteral("第 %1 行\t%2-%3\t%4\t%5").arg(row.line.number).arg(row.values.beginTime, row.values.endTime, row.line.name,
                                                                           row.line.error.isEmpty() ? QStringLiteral("可以添加") : row.line.error));
        if (!row.line.error.isEmpty()) ++wrong;
    }
    // A problem shared by all rows wins over everything else. The music file's existence is
    // checked only when there is no shared problem.
    QString shared = BatchPlans::SharedProblem(input, rows);
    if (shared.isEmpty() && !QFileInfo(input.music).isFile()) shared = QStringLiteral("音乐文件不存在：%1").arg(input.music);
    // Without a shared problem, the message is PreviewText's summary of wrong rows out of all
    // rows. Either way the "提示: " prefix is stripped.
    if (!shared.isEmpty() || wrong) {
        Err(QString(shared.isEmpty() ? BatchPlans::PreviewText(wrong, static_cast<int>(rows.size())) : shared)
                .remove(QStringLiteral("提示: ")) +
            QStringLiteral("（未写入任何内容）"));
        return kError;
    }
    if (dryRun) {
        Out(QStringLiteral("共 %1 个计划可以添加（--dry-run：未写入）。").arg(rows.size()));
        return kOk;
    }
    QJsonArray plans;
    for (const BatchRow& row : rows) plans.append(EditJson::OfValues(row.values));
    // The kind goes as its own argument next to the plan array.
    return Send(QStringLiteral("AddPlans"), {kind, EditJson::Text(plans)});
}

int Holidays(const QStringList& given)
{
    QStringList args = given;
    const bool dryRun = TakeFlag(args, QStringLiteral("--dry-run"));
    // Exactly "import FILE" must remain after --dry-run is taken out.
    if (args.size() != 2 || args.first() != QLatin1String("import")) {
        Err(QStringLiteral("用法：jiyinctl holidays import 文件.ics [--dry-run]"));
        return kError;
    }
    // The reader gets today's date and returns either an error string or the calendar entries.
    auto read = ReadCalendarFile(args.at(1), QDate::currentDate());
    if (const QString* error = std::get_if<QString>(&read)) {
        Err(*error);
        return kError;
    }
    CalendarImportPlan file;
    file.entries = std::get<std::vector<CalendarEntry>>(std::move(read));
    // The engine marks what its lists have already.
    const Call call = CallEngine(QStringLiteral("PreviewCalendar"), {EditJson::Text(EditJson::OfCalendar(file))}, kEditTimeoutMs);
    if (call.exit != kOk) return call.exit;
    const EditResult marked = EditJson::ResultOf(EditJson::ObjectOf(call.reply.arguments().value(0).toString()));
    if (!marked.done) {
        Err(QStringLiteral("无法读取节假日：") + marked.failure);
        return kError;
    }
    // The engine's marked entries, sent back as JSON array text, replace the local ones. From here
    // on, skip and why come from the engine.
    const CalendarImportPlan plan = EditJson::CalendarOf(EditJson::ArrayOf(marked.text));
    for (const CalendarEntry& e : plan.entries) {
        const bool holiday = e.kind == CalendarEntry::Kind::Holiday;
        // Each line shows the kind, the name, and the ISO date range. Make-up working days also
        // show the weekday they follow. The last column is add, or skip with its reason.
        Out(QStringLiteral("%1\t%2\t%3 至 %4%5\t%6")
                .arg(holiday ? QStringLiteral("节假日") : QStringLiteral("调休上班日"), e.name, e.begin.toString(Qt::ISODate),
                     e.end.toString(Qt::ISODate),
                     holiday ? QString() : QStringLiteral("（按%1上课）").arg(PlayDate::WeekdayWord(e.followWeekday)),
                     e.skip ? QStringLiteral("跳过：") + e.why : QStringLiteral("添加")));
    }
    // When there is nothing to add, the command succeeds without a second engine call, even
    // without --dry-run.
    if (plan.ToAdd() == 0) {
        Out(QStringLiteral("没有要添加的条目（跳过 %1 条）。").arg(plan.ToSkip()));
        return kOk;
    }
    // The summary is built from the local plan's counts and passed to Send as doneText.
    const QString told = QStringLiteral("导入完成：添加 %1 条，跳过 %2 条。").arg(plan.ToAdd()).arg(plan.ToSkip());
    if (dryRun) {
        Out(QStringLiteral("将添加 %1 条，跳过 %2 条（--dry-run：未写入）。").arg(plan.ToAdd()).arg(plan.ToSkip()));
        return kOk;
    }
    // The engine-marked plan is sent back, not the file as it was read, so the engine's skip marks
    // travel with it.
    return Send(QStringLiteral("ImportCalendar"), {EditJson::Text(EditJson::OfCalendar(plan))}, told);
}

}  // namespace CtlLists
