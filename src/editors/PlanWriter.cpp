/*
 * Turns editor input into checked plan values and writes plans with their side rows (output,
 * speech, timetable) to the SQLite store. Checks go through PlanRule, and every write is a list of
 * statements handed to PlanLists::Write with a Change record, so a plan and its side rows are
 * stored in one transaction. Names must be unique per kind and timetable: ListedNames builds the
 * set of NameKey strings, and the add and import paths check every plan against it before writing
 * anything. Added plans reach their side rows through last_insert_rowid(); updates address them by
 * the plan's ID.
 */
#include "PlanWriter.h"
#include "ColumnLayouts.h"
#include "ResultTable.h"
#include "RowId.h"

#include "SqliteError.h"

#include "DateTimeText.h"
#include "PlanLists.h"
#include "PlanRule.h"
#include "SqliteHelper.h"
#include "Words.h"

#include <algorithm>

PlanWriter::PlanWriter(SqliteHelper& store, PlanLists& lists) : store_(store), lists_(lists)
{
}

std::variant<QString, CheckFailure> PlanWriter::CheckName(const QString& text)
{
    // Only the trimmed name is returned, so stored names never carry outer spaces; a name of only
    // spaces fails with the focus on the name field.
    const QString name = text.trimmed();
    if (name.isEmpty()) return CheckFailure{QStringLiteral("提示: 请填写计划名称！"), CheckFailure::Field::Name};
    return name;
}

std::optional<CheckFailure> PlanWriter::ValidateCommonFields(const PlanInput& input, PlanValues& values)
{
    const bool spoken = input.spoken;
    const QString speech = input.speechText.trimmed();
    // A scratch row holding just the fields checked here; the rule runs once and its broken list
    // is searched field by field, content first, then times, then the limit range, so the first
    // message names the first field to fix.
    PlanRow plan;
    // A spoken plan keeps the speech marker as its music, empty when the text is empty; a music
    // plan keeps its trimmed path.
    plan.MusicUrl = spoken ? (speech.isEmpty() ? QString() : SpeechMarker(speech)) : input.musicUrl.trimmed();
    if (spoken) {
        plan.SpeechText = speech;
        plan.SpeechRepeat = QString::number(input.speechRepeat);
    }
    plan.BeginTime = input.beginTime;
    plan.EndTime = input.endTime;
    // Without a limit both dates hold kNoLimit, not the date pickers' values.
    plan.LimitBeginDate = input.limit ? DateTimeText::DateText(input.limitBegin) : kNoLimit;
    plan.LimitEndDate = input.limit ? DateTimeText::DateText(input.limitEnd) : kNoLimit;
    const std::vector<PlanRule::Broken> broken = PlanRule::Check(plan);
    if (const PlanRule::Broken* content = PlanRule::First(broken, {PlanRule::Field::Content}))
        return CheckFailure{StatusText(*content), CheckFailure::Field::Music};
    // Times the combos cannot make unreadable; the rule orders readable ones.
    if (!DateTimeText::ParseTime(input.beginTime) || !DateTimeText::ParseTime(input.endTime))
        return CheckFailure{QStringLiteral("提示: 【结束时间】必须大于【开始时间】！")};
    if (const PlanRule::Broken* times = PlanRule::First(broken, {PlanRule::Field::Times})) return CheckFailure{StatusText(*times)};
    // An invalid picker date is refused here, before the rule's own limit result is consulted.
    if (input.limit && (!input.limitBegin.isValid() || !input.limitEnd.isValid()))
        return CheckFailure{QStringLiteral("提示: 必须【开始日期】<=【结束日期】！")};
    if (const PlanRule::Broken* limit = PlanRule::First(broken, {PlanRule::Field::Limit})) return CheckFailure{StatusText(*limit)};
    // values is filled only once every check has passed; on failure the caller's values stay as
    // they were.
    values.limitBeginDate = plan.LimitBeginDate;
    values.limitEndDate = plan.LimitEndDate;
    values.musicUrl = plan.MusicUrl;
    values.speechText = spoken ? speech : QString();
    // The rule saw the unclamped count; the stored one is kept within 1 to kMaxSpeechRepeat, so 0
    // becomes 1.
    values.speechRepeat = std::clamp(input.speechRepeat, 1, PlanRule::kMaxSpeechRepeat);
    values.beginTime = input.beginTime;
    values.endTime = input.endTime;
    return std::nullopt;
}

// Wraps the rule's own text in the status line's prefix and closing mark.
QString PlanWriter::StatusText(const PlanRule::Broken& broken) { return QStringLiteral("提示: ") + broken.text + QStringLiteral("！"); }

bool PlanWriter::Write(const std::vector<SqlStatement>& statements, const Change& change, std::vector<qint64>* ids)
{
    return lists_.Write(statements, change, nullptr, ids);
}

namespace {

// The change record's text for a plan: the values as a row with its kind set, described as the
// lists describe stored plans, so before and after texts compare alike.
QString Described(const QString& kind, const PlanValues& values)
{
    PlanRow row = RowOf(values);
    row.PlanType = kind;
    return PlanLists::Describe(row);
}

// "早读、午休、…" of at most ten plans, and how many more.
QString Names(const QStringList& names)
{
    // Twelve names give the first ten joined by 、 followed by " 等 12 个": the number is the total,
    // not the remainder.
    QString text = names.mid(0, 10).join(QStringLiteral("、"));
    if (names.size() > 10) text += QStringLiteral(" 等 %1 个").arg(names.size());
    return text;
}

}  // namespace

bool PlanWriter::HasSideRow(const QString& table, qint64 planId)
{
    // The table's name is the program's own word.
    try {
        // The table name is pasted into the SQL text, since SQLite binds only values; only the ID
        // is a parameter.
        return store_.QueryHasRows(QStringLiteral("select PlanID from %1 where PlanID = ?").arg(table), kDatabasePath, {planId});
    } catch (const std::exception& error) {
        // A database file made before this table existed has no such rows; any other error goes on
        // to the caller.
        if (SqliteError::IsMissingTable(error, table)) return false;
        throw;
    }
}

QString PlanWriter::NameKey(const QString& kind, const QString& name, const QString& scheme)
{
    // Kind, name and timetable joined by line breaks into one string, so a single QSet lookup
    // matches all three; a plan without a timetable ends in an empty part.
    return kind + QLatin1Char('\n') + name + QLatin1Char('\n') + scheme;
}

QSet<QString> PlanWriter::ListedNames()
{
    // Names are unique within a kind and a timetable: 夏季作息 and 冬季作息
    // each have their own "第一节上课".
    QSet<QString> names;
    // Only enabled and disabled plans are read, so rows of any other status never block a name.
    ResultTable result = [this] {
        try {
            // The left join gives plans without a timetable row an empty scheme, matching
            // NameKey's empty third part.
            return store_.QueryTable(QStringLiteral("select p.PlanType, p.PlanName, coalesce(ps.SchemeName, '') as Scheme from tb_Plan p "
                                                    "left join tb_PlanScheme ps on ps.PlanID = p.ID where p.Status in ('已启用','已禁用')"),
                                     kDatabasePath);
        } catch (const std::exception& error) {
            // Without tb_PlanScheme every plan counts as having no timetable; other failures are
            // thrown on.
            if (!SqliteError::IsMissingTable(error, QStringLiteral("tb_PlanScheme"))) throw;
            return store_.QueryTable(QStringLiteral("select PlanType, PlanName, '' as Scheme from tb_Plan where Status in ('已启用','已禁用')"),
                                     kDatabasePath);
        }
    }();
    for (; !result.Eof(); result.Next())
        names.insert(NameKey(result.FieldAsString(0), result.FieldAsString(1), result.FieldAsString(2)));
    return names;
}

bool PlanWriter::PlanNameExists(const QString& kind, const QString& planName, const QString& scheme)
{
    // Reads every listed plan for one lookup; the batch paths call ListedNames once for the whole
    // batch instead.
    return ListedNames().contains(NameKey(kind, planName, scheme));
}

QString PlanWriter::AddPlan(const QString& kind, const PlanValues& v, bool* added, QString* id)
{
    *added = false;
    // added must point somewhere, since it is written before any check; single quotes are taken
    // out of the name in the message only.
    if (PlanNameExists(kind, v.planName, v.scheme))
        return QStringLiteral("提示: 此计划名称已存在: ") + QString(v.planName).remove(QLatin1Char('\''));
    std::vector<qint64> ids;
    if (!Write(AddStatements(kind, v), {QStringLiteral("添加计划"), QString(), Described(kind, v)}, &ids))
        return QStringLiteral("提示: 添加失败！");
    *added = true;
    // The plan's insert comes first.
    if (id && !ids.empty()) *id = QString::number(ids.front());
    return QStringLiteral("提示: 添加成功！");
}

QStringList PlanWriter::AddPlans(const QString& kind, const std::vector<PlanValues>& plans, bool* added)
{
    *added = false;
    QStringList problems;
    bool any = false;
    const QSet<QString> taken = ListedNames();
    for (const PlanValues& v : plans) {
        // One entry per plan, in input order, empty when its name is free, so the caller can pair
        // messages with rows.
        problems << (taken.contains(NameKey(kind, v.planName, v.scheme)) ? QStringLiteral("此计划名称已存在") : QString());
        any = any || !problems.last().isEmpty();
    }
    // Any duplicate stops the whole batch before a statement is built; an empty input returns an
    // empty list with added false.
    if (any || plans.empty()) return problems;
    std::vector<SqlStatement> statements;
    QStringList names;
    // All plans' statements go into one list so one Write stores them together; each plan's side
    // rows follow its own insert, which keeps last_insert_rowid() on the right plan.
    for (const PlanValues& v : plans) {
        std::vector<SqlStatement> one = AddStatements(kind, v);
        statements.insert(statements.end(), one.begin(), one.end());
        names << v.planName;
    }
    // Every plan gets the same message, since the transaction stored none of them.
    if (!Write(statements, {QStringLiteral("批量添加计划"), QString(), QStringLiteral("【%1】").arg(kind) + Names(names)}))
        return QStringList(static_cast<int>(plans.size()), QStringLiteral("写入失败，一个也未添加"));
    *added = true;
    // Every entry is empty here.
    return problems;
}

QStringList PlanWriter::ImportPlans(const std::vector<PlanRow>& plans, bool* added, const std::vector<SqlStatement>& first,
                                    const QString& what)
{
    *added = false;
    QStringList problems;
    bool any = false;
    const QSet<QString> taken = ListedNames();
    for (const PlanRow& plan : plans) {
        // Name and timetable are trimmed as ValuesOfRow trims them, so the key checked is the key
        // that would be stored.
        problems << (taken.contains(NameKey(plan.PlanType, plan.PlanName.trimmed(), plan.Scheme.trimmed())) ? QStringLiteral("此计划名称已存在")
                                                                                                 : QString());
        any = any || !problems.last().isEmpty();
    }
    if (any || plans.empty()) return problems;
    // The caller's statements run first in the same transaction, so they are kept only if the
    // plans are written too.
    std::vector<SqlStatement> statements = first;
    QStringList names;
    for (const PlanRow& p : plans) {
        const PlanValues v = ValuesOfRow(p);
        // Each row keeps its own kind and status instead of the default 已启用.
        std::vector<SqlStatement> one = AddStatements(p.PlanType, v, p.Status);
        statements.insert(statements.end(), one.begin(), one.end());
        names << v.planName;
    }
    if (!Write(statements, {what, QString(), Names(names)}))
        return QStringList(static_cast<int>(plans.size()), QStringLiteral("写入失败，一个也未导入"));
    *added = true;
    return problems;
}

std::vector<SqlStatement> PlanWriter::AddStatements(const QString& kind, const PlanValues& v, const QString& status)
{
    // Nine columns and nine placeholders, the status bound second; the side inserts below use
    // last_insert_rowid() and so must follow this insert with no other insert between.
    std::vector<SqlStatement> statements = {
        {SqlLines({QStringLiteral(" insert into tb_Plan "), QStringLiteral("(PlanType,       Status, "),
                   QStringLiteral(" PlanName,       PlayDate, "), QStringLiteral(" BeginTime,      EndTime,  MusicUrl ,"),
                   QStringLiteral(" LimitBeginDate, LimitEndDate )"), QStringLiteral(" values(?,?,"), QStringLiteral("?,?,"),
                   QStringLiteral("?,?,?,"), QStringLiteral("?,?)")}),
         {kind, status, v.planName, v.playDate, v.beginTime, v.endTime, v.musicUrl, v.limitBeginDate,
          v.limitEndDate}}};
    // The plan and its output land together or not at all.
    if (!v.HasDefaultOutput())
        statements.push_back({QStringLiteral("insert or replace into tb_PlanOutput (PlanID, Output, Channel, FadeOutSeconds, "
                                             "Chime) values (last_insert_rowid(), ?, ?, ?, ?)"),
                               {v.output, v.channel, v.fadeOutSeconds, v.chime}});
    // The plan's ID is its output row's too, so last_insert_rowid() still names it.
    if (!v.speechText.isEmpty())
        statements.push_back({QStringLiteral("insert or replace into tb_PlanSpeech (PlanID, Text, Repeat) values (last_insert_rowid(), ?, ?)"),
                              {v.speechText, v.speechRepeat}});
    // A scheme row is written when any of its three fields is set, so a rotation without a
    // timetable name still gets one.
    if (v.HasSchemeRow())
        statements.push_back({QStringLiteral("insert or replace into tb_PlanScheme (PlanID, SchemeName, Rotation, AnchorDate) "
                                             "values (last_insert_rowid(), ?, ?, ?)"),
                              {v.scheme, v.rotation, v.rotationAnchor}});
    return statements;
}

bool PlanWriter::UpdatePlan(const QString& kind, const QString& id, const PlanValues& v)
{
    // An ID that does not parse gives -1 and leaves exists false, so the statements below are
    // built but never written.
    const auto planId = RowId(id);
    const qint64 number = planId.value_or(-1);
    const bool exists = planId && store_.QueryHasRows(QStringLiteral("select ID from tb_Plan where ID = ?"), kDatabasePath, {number});
    // The output row is either replaced or deleted, so a plan set back to default output keeps no
    // row.
    std::vector<SqlStatement> statements = {
        {SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral("  PlanName = ?"), QStringLiteral(" ,PlayDate = ?"),
                   QStringLiteral(" ,BeginTime = ?"), QStringLiteral(" ,EndTime = ?"), QStringLiteral(" ,MusicUrl = ?"),
                   QStringLiteral(" ,LimitBeginDate = ?"), QStringLiteral(" ,LimitEndDate= ?"), QStringLiteral(" where ID= ?")}),
         {v.planName, v.playDate, v.beginTime, v.endTime, v.musicUrl, v.limitBeginDate, v.limitEndDate, number}},
        v.HasDefaultOutput()
            ? SqlStatement{QStringLiteral("delete from tb_PlanOutput where PlanID = ?"), {number}}
            : SqlStatement{QStringLiteral("insert or replace into tb_PlanOutput (PlanID, Output, Channel, FadeOutSeconds, "
                                          "Chime) values (?, ?, ?, ?, ?)"),
                           {number, v.output, v.channel, v.fadeOutSeconds, v.chime}}};
    // Speech and timetable rows are deleted only when HasSideRow finds one, which also keeps a
    // delete away from a table the file lacks.
    if (!v.speechText.isEmpty())
        statements.push_back({QStringLiteral("insert or replace into tb_PlanSpeech (PlanID, Text, Repeat) values (?, ?, ?)"),
                              {number, v.speechText, v.speechRepeat}});
    else if (HasSideRow(QStringLiteral("tb_PlanSpeech"), number))  // a file without the table has none to remove
        statements.push_back({QStringLiteral("delete from tb_PlanSpeech where PlanID = ?"), {number}});
    if (v.HasSchemeRow())
        statements.push_back({QStringLiteral("insert or replace into tb_PlanScheme (PlanID, SchemeName, Rotation, AnchorDate) "
                                             "values (?, ?, ?, ?)"),
                              {number, v.scheme, v.rotation, v.rotationAnchor}});
    else if (HasSideRow(QStringLiteral("tb_PlanScheme"), number))
        statements.push_back({QStringLiteral("delete from tb_PlanScheme where PlanID = ?"), {number}});
    // The stored plan is described before the write to give the change record its before text; it
    // stays empty if the row is not found.
    QString before;
    if (exists) {
        ResultTable stored = QueryPlans(store_, QStringLiteral(" where p.ID = ?"), {number});
        if (!stored.Eof()) before = PlanLists::Describe(PlanRowOf(stored));
    }
    // With no such plan nothing is written and false is returned.
    return exists && Write(statements, {QStringLiteral("修改计划"), before, Described(kind, v)});
}
