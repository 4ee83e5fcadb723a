/*
 * Writes plans to CSV and reads them back. Columns pairs each caption with its plan field, and
 * Write turns each plan into a row of guarded, quoted cells. Read decodes the bytes, splits them
 * with Records, maps columns by header caption and checks every row with Check. Guarded, Field and
 * Unguarded are the two halves of the formula guard, so a written cell reads back unchanged.
 */
#include "PlanCsv.h"
#include "PlanRule.h"

#include "ColumnLayouts.h"
#include "PlanRecord.h"
#include "Words.h"

#include <QHash>
#include <QStringDecoder>
#include <array>

namespace PlanCsv {

namespace {

// Column captions and the plan field each one holds, in the plan fields' order.
struct Column {
    QString caption;
    QString PlanRow::*field;
};
const std::vector<Column>& Columns()
{
    // Built once from PlanFieldTable; fields with no CSV caption are left out of the file.
    static const std::vector<Column> columns = [] {
        std::vector<Column> made;
        for (const PlanField& field : PlanFieldTable())
            if (!field.csvCaption.isEmpty()) made.push_back({field.csvCaption, field.member});
        return made;
    }();
    return columns;
}

bool Guarded(const QString& cell)
{
    static const QString starts = QStringLiteral("=+-@\t\r'");
    // The apostrophe is in the set, so a cell that already starts with one gets a second;
    // Unguarded then takes off only the added one.
    return !cell.isEmpty() && starts.contains(cell.front());
}

QString Field(const QString& cell)
{
    const QString text = Guarded(cell) ? QLatin1Char('\'') + cell : cell;
    static const QString special = QStringLiteral(",\"\r\n");
    for (QChar c : text)
        if (special.contains(c)) return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

// Takes the apostrophe off only when what follows would itself be guarded: '=1 reads as =1 and ''x
// as 'x, while 'x from another tool stays as it is.
QString Unguarded(const QString& cell) { return cell.startsWith(QLatin1Char('\'')) && Guarded(cell.mid(1)) ? cell.mid(1) : cell; }

// The records of the text with the line each begins on; false when a quote is left open.
bool Records(const QString& text, std::vector<std::pair<int, QStringList>>& records)
{
    QStringList fields;
    QString field;
    bool quoted = false, fieldStarted = false;
    int line = 1, recordLine = 1;
    const auto endField = [&] {
        fields << field;
        field.clear();
        fieldStarted = false;
    };
    const auto endRecord = [&] {
        endField();
        // A record that is one empty field is a blank line and is dropped; recordLine moves to
        // where the next record starts.
        if (!(fields.size() == 1 && fields.front().isEmpty())) records.emplace_back(recordLine, fields);
        fields.clear();
        recordLine = line;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote is a literal quote; a single one ends quoting, and
                // any characters after it still join the same field.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n')) ++line;
                field += c;
            }
        } else if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            continue;
        } else if (c == QLatin1Char('\n')) {
            ++line;
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) return false;
    // A last record with no line end is still kept.
    if (!field.isEmpty() || !fields.isEmpty()) endRecord();
    return true;
}

}  // namespace

QString Check(const PlanRow& plan)
{
    static const QStringList statuses{Status::Enabled, Status::Disabled, Status::Done, Status::UserStopped, Status::PlayFailed,
                                      Status::Missed};
    QStringList problems;
    const std::vector<PlanRule::Broken> broken = PlanRule::Check(plan);
    // The name rule comes first, then an unknown status, a bad end time, the scheduler's own
    // problems, and last the remaining rules not already listed.
    if (const PlanRule::Broken* name = PlanRule::First(broken, {PlanRule::Field::Name})) problems << name->text;
    if (!statuses.contains(plan.Status)) problems << QStringLiteral("计划状态“%1”无法识别").arg(plan.Status);
    const PlanRecord read = ReadPlan(plan);
    if (!plan.EndTime.isEmpty() && !read.end.isValid())
        problems << QStringLiteral("结束时间“%1”不是有效的时间（应为 HH:mm:ss）").arg(plan.EndTime);
    for (const QString& problem : read.problems)
        problems << QString(problem).remove(QStringLiteral("，该计划已跳过。")).remove(QStringLiteral("计划“%1”的").arg(plan.PlanName));
    for (const PlanRule::Broken& rule : broken)
        if (rule.field != PlanRule::Field::Name && !problems.contains(rule.text)) problems << rule.text;
    return problems.join(QStringLiteral("；"));
}

const QStringList& Header()
{
    static const QStringList header = [] {
        QStringList captions;
        for (const Column& column : Columns()) captions << column.caption;
        return captions;
    }();
    return header;
}

QByteArray Write(const std::vector<PlanRow>& plans)
{
    QStringList lines;
    QStringList header;
    for (const QString& caption : Header()) header << Field(caption);
    lines << header.join(QLatin1Char(','));
    for (const PlanRow& plan : plans) {
        QStringList cells;
        for (const Column& column : Columns()) {
            QString value = plan.*(column.field);
            // An empty output is written as kDefaultOutput, and Read turns that word back into
            // empty.
            if (column.field == &PlanRow::Output && value.isEmpty()) value = kDefaultOutput;
            cells << Field(value);
        }
        lines << cells.join(QLatin1Char(','));
    }
    // The BOM goes in front, and every line, the last too, ends with CRLF.
    return QByteArrayLiteral("\xEF\xBB\xBF") + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

Parsed Read(const QByteArray& bytes)
{
    Parsed parsed;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        parsed.fileError = QStringLiteral("文件不是 UTF-8 编码（请在表格软件中另存为“CSV UTF-8”）");
        return parsed;
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    std::vector<std::pair<int, QStringList>> records;
    if (!Records(text, records)) {
        parsed.fileError = QStringLiteral("文件末尾有未闭合的引号");
        return parsed;
    }
    if (records.empty()) {
        parsed.fileError = QStringLiteral("文件是空的");
        return parsed;
    }
    // Columns by caption, in any order.
    const QStringList header = records.front().second;
    QHash<QString, qsizetype> at;
    // Captions are trimmed; when one appears twice the later column wins, because insert replaces.
    for (qsizetype i = 0; i < header.size(); ++i) at.insert(header[i].trimmed(), i);
    QStringList missing;
    for (const QString& caption : Header().mid(0, 9))  // the tb_Plan columns must be there
        if (!at.contains(caption)) missing << caption;
    if (!missing.isEmpty()) {
        parsed.fileError = QStringLiteral("第一行缺少列：") + missing.join(QStringLiteral("、"));
        return parsed;
    }
    QHash<QString, int> firstOf;  // kind + name → line
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& [line, fields] = records[r];
        Row row;
        row.line = line;
        for (const Column& column : Columns()) {
            const qsizetype index = at.value(column.caption, -1);
            row.plan.*(column.field) = index >= 0 && index < fields.size() ? Unguarded(fields[index]) : QString();
        }
        if (row.plan.Output == kDefaultOutput) row.plan.Output.clear();
        // Speech text with no repeat count is read as repeated once.
        if (!row.plan.SpeechText.isEmpty() && row.plan.SpeechRepeat.isEmpty()) row.plan.SpeechRepeat = QStringLiteral("1");
        row.error = Check(row.plan);
        // Type, trimmed name and trimmed scheme make the key. The first row with a key is
        // remembered, and every later one gets a duplicate error naming that row's line, after any
        // error it already had.
        const QString key = row.plan.PlanType + QLatin1Char('\n') + row.plan.PlanName.trimmed() + QLatin1Char('\n') + row.plan.Scheme.trimmed();
        if (const auto first = firstOf.constFind(key); first != firstOf.constEnd())
            row.error = (row.error.isEmpty() ? QString() : row.error + QStringLiteral("；")) +
                        QStringLiteral("与第 %1 行重复（同一类型、同一作息方案下名称相同）").arg(*first);
        else
            firstOf.insert(key, line);
        parsed.rows.push_back(row);
    }
    return parsed;
}

}  // namespace PlanCsv
