/*
 * Carries out one SchemeEdit against the timetable tables (timetables, date ranges, day switches,
 * settings and make-up weeks) and the plans tied to a timetable. Apply dispatches on the op; each
 * handler checks its fields against the stored rows, then hands its statements and a Change record
 * to PlanLists::Write in one transaction. Refused builds a failed result carrying the reason;
 * Written turns the write's outcome into the success text or the lists' last failure. Shift can
 * stop after a preview that lists before and after times without writing.
 */
#include "SchemeWriter.h"

#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "PlanLists.h"
#include "PlanValues.h"
#include "PlanWriter.h"
#include "RowId.h"
#include "SchemeCalendar.h"
#include "SchemeLists.h"
#include "SqliteHelper.h"

#include <QSet>

namespace {

// Wraps a name in Chinese quotation marks for the messages.
QString Quoted(const QString& name) { return QStringLiteral("“%1”").arg(name); }

// Filled with a Quoted name.
const QString kNoScheme = QStringLiteral("作息方案%1不存在");

}  // namespace

SchemeWriter::SchemeWriter(SqliteHelper& store, PlanLists& lists) : store_(store), lists_(lists) {}

// The length limit applies to the trimmed name, but the control-character scan walks the name as
// given, so a trailing line break is refused even though trimming would drop it.
QString SchemeWriter::NameProblem(const QString& name)
{
    if (name.trimmed().isEmpty()) return QStringLiteral("请填写作息方案名称");
    if (name.trimmed().size() > kMaxNameChars) return QStringLiteral("作息方案名称不能超过 %1 个字").arg(kMaxNameChars);
    for (QChar c : name)
        if (c.category() == QChar::Other_Control) return QStringLiteral("作息方案名称不能含有控制字符");
    return QString();
}

// A failed result with the reason as its text and the remaining two parts empty.
EditResult SchemeWriter::Refused(const QString& why) { return {false, why, {}, {}}; }

EditResult SchemeWriter::Written(bool done, const QString& text)
{
    // On success the text is the given message; on failure the text is empty and the lists' last
    // failure is passed on instead.
    return done ? EditResult{true, text, {}, {}} : EditResult{false, QString(), lists_.LastFailure(), {}};
}

bool SchemeWriter::Exists(const QString& name)
{
    // Exact match on the stored name with no trimming, so handlers trim e.name themselves while
    // e.scheme is looked up as given.
    return store_.QueryHasRows(QStringLiteral("select ID from tb_Scheme where SchemeName = ?"), kDatabasePath, {name});
}

EditResult SchemeWriter::Apply(const SchemeEdit& e, QString* reread)
{
    using Op = SchemeEdit::Op;
    *reread = QStringLiteral("作息方案");
    // reread starts as the timetable list's word; Rename, Copy and Shift clear it, the three ops
    // that also change rows in tb_Plan or tb_PlanScheme.
    switch (e.op) {
    case Op::Add: return Add(e);
    case Op::Rename: *reread = QString(); return Rename(e);
    case Op::Copy: *reread = QString(); return Copy(e);
    case Op::Delete: return Delete(e);
    case Op::SetDefault: return SetDefault(e);
    case Op::SetNote: return SetNote(e);
    case Op::AddRange: return AddRange(e);
    case Op::DeleteRange: return DeleteRange(e);
    case Op::SwitchDay: return SwitchDay(e);
    case Op::ClearDay: return ClearDay(e);
    case Op::SetAnchor: return SetAnchor(e);
    case Op::SetMakeUpWeek: return SetMakeUpWeek(e);
    case Op::Shift: *reread = QString(); return Shift(e);
    }
    // Reached only for an op value outside the enum, such as one cast from an int.
    return Refused(QStringLiteral("无法识别的作息方案操作"));
}

EditResult SchemeWriter::Add(const SchemeEdit& e)
{
    const QString name = e.name.trimmed();
    if (const QString problem = NameProblem(name); !problem.isEmpty()) return Refused(problem);
    if (Exists(name)) return Refused(QStringLiteral("作息方案名称已存在：") + name);
    // The first timetable applies on every date until the school says otherwise.
    const bool first = !store_.QueryHasRows(QStringLiteral("select ID from tb_Scheme"), kDatabasePath);
    return Written(lists_.Write({{QStringLiteral("insert into tb_Scheme (SchemeName, Note, IsDefault) values (?, ?, ?)"),
                                  {name, e.note.trimmed(), first ? QStringLiteral("是") : QString()}}},
                                {QStringLiteral("添加作息方案"), QString(), name}),
                   QStringLiteral("已添加作息方案%1").arg(Quoted(name)) + (first ? QStringLiteral("（默认方案）") : QString()));
}

EditResult SchemeWriter::Rename(const SchemeEdit& e)
{
    const QString name = e.name.trimmed();
    // The order of checks decides the message: a missing source first, then an invalid, unchanged
    // or taken new name.
    if (!Exists(e.scheme)) return Refused(kNoScheme.arg(Quoted(e.scheme)));
    if (const QString problem = NameProblem(name); !problem.isEmpty()) return Refused(problem);
    if (name == e.scheme) return Refused(QStringLiteral("新名称与原名称相同"));
    // A taken name is refused, so a rename never merges two timetables; all four tables below
    // change in one write, leaving no row under the old name.
    if (Exists(name)) return Refused(QStringLiteral("作息方案名称已存在：") + name);
    // Its plans, date ranges and switches follow it.
    return Written(lists_.Write({{QStringLiteral("update tb_Scheme set SchemeName = ? where SchemeName = ?"), {name, e.scheme}},
                                 {QStringLiteral("update tb_SchemeRange set SchemeName = ? where SchemeName = ?"), {name, e.scheme}},
                                 {QStringLiteral("update tb_SchemeDay set SchemeName = ? where SchemeName = ?"), {name, e.scheme}},
                                 {QStringLiteral("update tb_PlanScheme set SchemeName = ? where SchemeName = ?"), {name, e.scheme}}},
                                {QStringLiteral("重命名作息方案"), e.scheme, name}),
                   QStringLiteral("已将作息方案%1改名为%2").arg(Quoted(e.scheme), Quoted(name)));
}

EditResult SchemeWriter::Copy(const SchemeEdit& e)
{
    const QString name = e.name.trimmed();
    if (!Exists(e.scheme)) return Refused(kNoScheme.arg(Quoted(e.scheme)));
    if (const QString problem = NameProblem(name); !problem.isEmpty()) return Refused(problem);
    if (Exists(name)) return Refused(QStringLiteral("作息方案名称已存在：") + name);
    // Only enabled and disabled plans are copied, in ID order, so the copies are inserted in the
    // order the originals were.
    ResultTable plans = QueryPlans(store_, QStringLiteral(" where ps.SchemeName = ? and p.Status in('已启用','已禁用') order by p.ID"),
                                   {e.scheme});
    // The new timetable's row comes first and copies the note but not the default mark, so the
    // copy is never the default.
    std::vector<SqlStatement> statements{{QStringLiteral("insert into tb_Scheme (SchemeName, Note, IsDefault) "
                                                         "select ?, Note, '' from tb_Scheme where SchemeName = ?"),
                                          {name, e.scheme}}};
    int count = 0;
    for (const PlanRow& plan : PlanRowsOf(plans)) {
        // Each plan is read back as values and moved to the new name; its rotation, anchor,
        // output, speech and status carry over through AddStatements.
        PlanValues values = ValuesOfRow(plan);
        values.scheme = name;
        const std::vector<SqlStatement> one = PlanWriter::AddStatements(plan.PlanType, values, plan.Status);
        statements.insert(statements.end(), one.begin(), one.end());
        ++count;
    }
    // count is the number of plans copied; a timetable without plans is still copied, with 0 in
    // the messages.
    return Written(lists_.Write(statements, {QStringLiteral("复制作息方案"), e.scheme, QStringLiteral("%1（%2 个计划）").arg(name).arg(count)}),
                   QStringLiteral("已复制为作息方案%1，含 %2 个计划").arg(Quoted(name)).arg(count));
}

EditResult SchemeWriter::Delete(const SchemeEdit& e)
{
    if (!Exists(e.scheme)) return Refused(kNoScheme.arg(Quoted(e.scheme)));
    // Counted before the write for the message; tb_PlanScheme is not among the deletes below, so
    // the plans keep the removed name.
    const int plans = SchemeLists::PlanCounts(store_).value(e.scheme, 0);
    // Its plans stay (another timetable may take them), silent until then.
    const bool done = lists_.Write({{QStringLiteral("delete from tb_Scheme where SchemeName = ?"), {e.scheme}},
                                    {QStringLiteral("delete from tb_SchemeRange where SchemeName = ?"), {e.scheme}},
                                    {QStringLiteral("delete from tb_SchemeDay where SchemeName = ?"), {e.scheme}}},
                                   {QStringLiteral("删除作息方案"), e.scheme, QString()});
    return Written(done, plans == 0 ? QStringLiteral("已删除作息方案%1").arg(Quoted(e.scheme))
                                    : QStringLiteral("已删除作息方案%1；它的 %2 个计划仍保留，但不再播放，可改为其他作息方案")
                                          .arg(Quoted(e.scheme))
                                          .arg(plans));
}

EditResult SchemeWriter::SetDefault(const SchemeEdit& e)
{
    if (!e.scheme.isEmpty() && !Exists(e.scheme)) return Refused(kNoScheme.arg(Quoted(e.scheme)));
    // One update rewrites every row: the named one gets '是', all others ''. An empty name matches
    // none, since Add refuses empty names, so every default is cleared.
    return Written(lists_.Write({{QStringLiteral("update tb_Scheme set IsDefault = case when SchemeName = ? then '是' else '' end"),
                                  {e.scheme}}},
                                {QStringLiteral("设置默认作息方案"), QString(), e.scheme.isEmpty() ? QStringLiteral("无") : e.scheme}),
                   e.scheme.isEmpty() ? QStringLiteral("已取消默认作息方案")
                                      : QStringLiteral("默认作息方案已设为%1").arg(Quoted(e.scheme)));
}

EditResult SchemeWriter::SetNote(const SchemeEdit& e)
{
    if (!Exists(e.scheme)) return Refused(kNoScheme.arg(Quoted(e.scheme)));
    // The 200 limit counts the note as given, before trimming; the stored note is trimmed.
    if (e.note.size() > 200) return Refused(QStringLiteral("备注不能超过 200 个字"));
    return Written(lists_.Write({{QStringLiteral("update tb_Scheme set Note = ? where SchemeName = ?"), {e.note.trimmed(), e.scheme}}},
                                {QStringLiteral("修改作息方案备注"), e.scheme, e.note.trimmed()}),
                   QStringLiteral("已保存备注"));
}

EditResult SchemeWriter::AddRange(const SchemeEdit& e)
{
    if (!Exists(e.scheme)) return Refused(kNoScheme.arg(Quoted(e.scheme)));
    // Equal begin and end dates are allowed: a range of one day.
    if (!e.begin.isValid() || !e.end.isValid()) return Refused(QStringLiteral("请填写有效的开始日期和结束日期"));
    if (e.end < e.begin) return Refused(QStringLiteral("必须【开始日期】<=【结束日期】"));
    const QString range = DateTimeText::DateText(e.begin) + QStringLiteral(" 至 ") + DateTimeText::DateText(e.end);
    return Written(lists_.Write({{QStringLiteral("insert into tb_SchemeRange (SchemeName, BeginDate, EndDate) values (?, ?, ?)"),
                                  {e.scheme, DateTimeText::DateText(e.begin), DateTimeText::DateText(e.end)}}},
                                {QStringLiteral("添加作息方案日期范围"), QString(), e.scheme + QLatin1Char(' ') + range}),
                   QStringLiteral("%1 按作息方案%2").arg(range, Quoted(e.scheme)));
}

EditResult SchemeWriter::DeleteRange(const SchemeEdit& e)
{
    // The range is read first for the change record's before text, and to refuse an ID that is
    // gone.
    ResultTable stored = store_.QueryTable(QStringLiteral("select SchemeName, BeginDate, EndDate from tb_SchemeRange where ID = ?"),
                                           kDatabasePath, {e.id});
    if (stored.Eof()) return Refused(QStringLiteral("此日期范围已不存在（ID %1）").arg(e.id));
    const QString before = QStringLiteral("%1 %2 至 %3").arg(stored.FieldAsString(0), stored.FieldAsString(1), stored.FieldAsString(2));
    return Written(lists_.Write({{QStringLiteral("delete from tb_SchemeRange where ID = ?"), {e.id}}},
                                {QStringLiteral("删除作息方案日期范围"), before, QString()}),
                   QStringLiteral("已删除日期范围"));
}

EditResult SchemeWriter::SwitchDay(const SchemeEdit& e)
{
    // The date is checked before the timetable, so an invalid date gives its own message first.
    if (!e.begin.isValid()) return Refused(QStringLiteral("请填写有效的日期"));
    if (!Exists(e.scheme)) return Refused(kNoScheme.arg(Quoted(e.scheme)));
    const QString date = DateTimeText::DateText(e.begin);
    // insert or replace: a row clashing on the table's unique key is replaced instead of failing
    // the write.
    return Written(lists_.Write({{QStringLiteral("insert or replace into tb_SchemeDay (SwitchDate, SchemeName) values (?, ?)"),
                                  {date, e.scheme}}},
                                {QStringLiteral("切换当日作息方案"), date, e.scheme}),
                   QStringLiteral("%1 按作息方案%2").arg(date, Quoted(e.scheme)));
}

EditResult SchemeWriter::ClearDay(const SchemeEdit& e)
{
    if (!e.begin.isValid()) return Refused(QStringLiteral("请填写有效的日期"));
    const QString date = DateTimeText::DateText(e.begin);
    // The stored timetable name goes into the change record; a date with no switch is refused
    // rather than written as an empty delete.
    ResultTable stored = store_.QueryTable(QStringLiteral("select SchemeName from tb_SchemeDay where SwitchDate = ?"), kDatabasePath, {date});
    if (stored.Eof()) return Refused(QStringLiteral("%1 没有切换作息方案").arg(date));
    return Written(lists_.Write({{QStringLiteral("delete from tb_SchemeDay where SwitchDate = ?"), {date}}},
                                {QStringLiteral("取消当日作息方案切换"), date + QLatin1Char(' ') + stored.FieldAsString(0), QString()}),
                   QStringLiteral("%1 恢复按日历的作息方案").arg(date));
}

EditResult SchemeWriter::SetAnchor(const SchemeEdit& e)
{
    // An invalid date means no anchor: the setting row is deleted and the message says it was
    // cancelled.
    const QString date = e.begin.isValid() ? DateTimeText::DateText(e.begin) : QString();
    const SqlStatement statement =
        e.begin.isValid() ? SqlStatement{QStringLiteral("insert or replace into tb_SchemeSetting (Name, Value) values (?, ?)"),
                                         {kRotationAnchorSetting, date}}
                          : SqlStatement{QStringLiteral("delete from tb_SchemeSetting where Name = ?"), {kRotationAnchorSetting}};
    return Written(lists_.Write({statement}, {QStringLiteral("设置轮换起始日期"), QString(), date.isEmpty() ? QStringLiteral("无") : date}),
                   date.isEmpty() ? QStringLiteral("已取消轮换起始日期")
                                  : QStringLiteral("第 1 周为 %1 所在的一周").arg(date));
}

EditResult SchemeWriter::SetMakeUpWeek(const SchemeEdit& e)
{
    ResultTable stored = store_.QueryTable(QStringLiteral("select WorkdayName, WorkDate from tb_Workday where ID = ?"), kDatabasePath, {e.id});
    if (stored.Eof()) return Refused(QStringLiteral("此调休上班日已不存在（ID %1）").arg(e.id));
    // 0 removes the stored week so the day follows the week it lies in; 1 to 60 stores a fixed
    // term week.
    if (e.week < 0 || e.week > 60) return Refused(QStringLiteral("周次应为 1 到 60（0 为所在的一周）"));
    const QString name = stored.FieldAsString(0) + QLatin1Char(' ') + stored.FieldAsString(1);
    const SqlStatement statement =
        e.week == 0 ? SqlStatement{QStringLiteral("delete from tb_WorkdayWeek where WorkdayID = ?"), {e.id}}
                    : SqlStatement{QStringLiteral("insert or replace into tb_WorkdayWeek (WorkdayID, TermWeek) values (?, ?)"), {e.id, e.week}};
    const QString week = e.week == 0 ? QStringLiteral("所在的一周") : QStringLiteral("第 %1 周").arg(e.week);
    return Written(lists_.Write({statement}, {QStringLiteral("设置调休上班日的轮换周"), name, week}),
                   QStringLiteral("%1 按%2轮换").arg(name, week));
}

EditResult SchemeWriter::Shift(const SchemeEdit& e)
{
    if (!Exists(e.scheme)) return Refused(kNoScheme.arg(Quoted(e.scheme)));
    // Zero, and any shift beyond twelve hours either way, is refused.
    if (e.minutes == 0 || e.minutes < -720 || e.minutes > 720) return Refused(QStringLiteral("平移分钟数应为 -720 到 720，且不为 0"));
    // Plan IDs are compared with the text PlanRow holds; an empty list chooses every plan of the
    // timetable.
    const QSet<QString> chosen(e.planIds.begin(), e.planIds.end());
    // Ordered by begin time so the preview lines read in the day's order.
    ResultTable result = QueryPlans(store_, QStringLiteral(" where ps.SchemeName = ? and p.Status in('已启用','已禁用') order by p.BeginTime, p.ID"),
                                    {e.scheme});
    EditResult outcome;
    std::vector<SqlStatement> statements;
    QStringList beyond;
    const qint64 shift = static_cast<qint64>(e.minutes) * 60;
    // Moves one time by shift seconds; fits is only ever set false, so one flag covers begin and
    // end. 07:50:00 + 10 min: 28200 + 600 = 28800, giving 08:00:00. 23:30:00 + 45 min: 84600 +
    // 2700 = 87300, at least 86400, so fits turns false and the text shows the wrapped 00:15:00.
    const auto moved = [shift](const QString& text, bool* fits) -> QString {
        const auto time = DateTimeText::ParseTime(text);
        if (!time) return text;  // an end the plan leaves to its music
        const qint64 second = time->msecsSinceStartOfDay() / 1000 + shift;
        if (second < 0 || second >= 24 * 3600) *fits = false;
        return DateTimeText::TimeText(QTime(0, 0).addSecs(static_cast<int>(second)));
    };
    for (const PlanRow& plan : PlanRowsOf(result)) {
        if (!chosen.isEmpty() && !chosen.contains(plan.ID)) continue;
        bool fits = true;
        const QString begin = moved(plan.BeginTime, &fits);
        const QString end = moved(plan.EndTime, &fits);
        // Every chosen plan gets a line, fitting or not, kept in problems for the caller to show.
        outcome.problems << QStringLiteral("%1【%2】%3-%4 → %5-%6%7")
                                .arg(plan.PlanName, plan.PlanType, plan.BeginTime, plan.EndTime, begin, end,
                                     fits ? QString() : QStringLiteral("（超出当天，无法平移）"));
        if (!fits) beyond << plan.PlanName;
        // A statement is queued even for a plan that does not fit; none is written while beyond is
        // non-empty.
        statements.push_back({QStringLiteral("update tb_Plan set BeginTime = ?, EndTime = ? where ID = ?"), {begin, end, plan.ID.toLongLong()}});
    }
    // Empty when the timetable has no enabled or disabled plans or none of the chosen IDs matched.
    if (statements.empty()) return Refused(QStringLiteral("作息方案%1没有要平移的计划").arg(Quoted(e.scheme)));
    const QString by = e.minutes > 0 ? QStringLiteral("推后 %1 分钟").arg(e.minutes) : QStringLiteral("提前 %1 分钟").arg(-e.minutes);
    // One plan out of range cancels the whole shift; the message names at most five of them.
    if (!beyond.isEmpty()) {
        outcome.text =
            QStringLiteral("%1 平移后将超出当天（00:00:00 至 23:59:59），一个也未平移").arg(beyond.mid(0, 5).join(QStringLiteral("、")));
        return outcome;
    }
    // A preview returns the lines and the summary without writing.
    if (!e.apply) {
        outcome.text = QStringLiteral("作息方案%1的 %2 个计划将%3").arg(Quoted(e.scheme)).arg(statements.size()).arg(by);
        return outcome;
    }
    // Written builds a new result, so the preview lines are saved and put back after it.
    const QStringList lines = outcome.problems;
    outcome = Written(lists_.Write(statements, {QStringLiteral("平移作息方案的计划"), QStringLiteral("%1：%2 个计划").arg(e.scheme).arg(statements.size()), by}),
                      QStringLiteral("作息方案%1的 %2 个计划已%3").arg(Quoted(e.scheme)).arg(statements.size()).arg(by));
    outcome.problems = lines;
    return outcome;
}
