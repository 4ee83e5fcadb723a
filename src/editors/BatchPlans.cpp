/*
 * Turns a batch request into one row per non-blank line, each row holding the shared plan values
 * plus that line's name and times. Problems are checked in a fixed order: the line's own parse,
 * the name check, whether the plan ends within the day, then the plan rule for a few fields. Only
 * the first problem becomes the line's error. SharedProblem covers what all lines share, and
 * PreviewText gives the status line for the preview.
 */
#include "BatchPlans.h"

#include "DateTimeText.h"
#include "PlanRule.h"
#include "PlanWriter.h"
#include "PlayDate.h"
#include "Words.h"

#include <variant>

namespace BatchPlans {

std::vector<BatchRow> Rows(const BatchInput& input)
{
    PlanValues common;
    // When Weekly gives no value the date stays empty; SharedProblem reports that as no day
    // chosen.
    common.playDate = input.weekly ? PlayDate::Weekly(input.days).value_or(QString()) : PlayDate::Daily;
    common.musicUrl = input.music.trimmed();
    common.output = input.output;
    common.scheme = input.scheme.trimmed();
    // "每周" is stored as an empty rotation, the same as no rotation.
    common.rotation = input.rotation.trimmed() == QStringLiteral("每周") ? QString() : input.rotation.trimmed();
    common.limitBeginDate = common.limitEndDate = kNoLimit;
    std::vector<BatchRow> rows;
    for (const BatchLine& line : ReadBatchLines(input.lines)) {
        BatchRow row{line, common};
        if (row.line.error.isEmpty()) {
            if (const auto name = PlanWriter::CheckName(line.name); std::holds_alternative<CheckFailure>(name)) {
                QString message = std::get<CheckFailure>(name).message;
                // The status-line prefix and exclamation mark are stripped so the text fits the
                // problem column.
                row.line.error = message.remove(QStringLiteral("提示: ")).remove(QStringLiteral("！"));
            } else {
                row.values.planName = std::get<QString>(name);
            }
        }
        // The plan must end by 23:59:59. With 30 seconds, begin 23:59:29 leaves exactly 30 and
        // passes; begin 23:59:40 leaves 19 and fails.
        if (row.line.error.isEmpty() && line.begin.secsTo(QTime(23, 59, 59)) < input.lengthSeconds)
            row.line.error = QStringLiteral("结束时间超过 23:59:59");
        if (row.line.error.isEmpty()) {
            row.values.beginTime = DateTimeText::TimeText(line.begin);
            // The check above keeps addSecs from wrapping past midnight.
            row.values.endTime = DateTimeText::TimeText(line.begin.addSecs(input.lengthSeconds));
            // The rule every plan is saved by (the shared music is told once).
            const std::vector<PlanRule::Broken> broken = PlanRule::Check(RowOf(row.values));
            // Only these fields are reported per line; the shared music is left to SharedProblem
            // so it is not repeated on every row.
            if (const PlanRule::Broken* first = PlanRule::First(broken, {PlanRule::Field::Times, PlanRule::Field::Limit,
                                                                         PlanRule::Field::Fade, PlanRule::Field::Chime,
                                                                         PlanRule::Field::Output}))
                row.line.error = first->text;
        }
        rows.push_back(row);
    }
    return rows;
}

QString SharedProblem(const BatchInput& input, const std::vector<BatchRow>& rows)
{
    if (rows.empty()) return QStringLiteral("请输入计划，每行一个：时间 名称");
    // Every row shares the same play date, so the first row speaks for all of them.
    if (input.weekly && rows.front().values.playDate.isEmpty()) return QStringLiteral("请至少选择一天");
    if (input.music.trimmed().isEmpty()) return QStringLiteral("请选择音乐文件");
    return {};
}

QString PreviewText(int wrong, int count)
{
    // A nonzero `wrong` shows the count of faulty lines; otherwise the total number of plans.
    return wrong ? QStringLiteral("提示: 有 %1 行有误（见“问题”一列），改正后再添加。").arg(wrong)
                 : QStringLiteral("提示: 共 %1 个计划，确认无误后点“添加”。").arg(count);
}

}  // namespace BatchPlans
