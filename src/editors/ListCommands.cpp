/*
 * Carries out every change to the plan lists, holidays, make-up days, timetables and run log. Each
 * command runs inside As, which refuses list changes while the computer is managed, runs one
 * change at a time under a recursive mutex, sets the actor for the change record, and turns
 * exceptions into a failure result. Commands check their input, write through the writer objects
 * or PlanLists, and name each list they touched to Reread. Later runs a command on a one-thread
 * pool. Reread then collects the lists instead of reloading them, and they are reloaded on the
 * home object's thread before `done` gets the outcome.
 */
#include "ListCommands.h"

#include "FollowerTokens.h"

#include "PlanCsv.h"
#include "PlanLists.h"
#include "PlanRule.h"
#include "RunLog.h"
#include "SchemeLists.h"
#include "WeekRotation.h"
#include "DateTimeText.h"
#include "SqliteError.h"
#include "Words.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace {

// These words name the side lists both for SideOf and for the lists handed to `reload`.
const QString kHolidayList = QStringLiteral("节假日");
const QString kWorkdayList = QStringLiteral("调休上班日");

// The side table a list's word names; null for another word.
const PlanLists::SideTable* SideOf(const QString& list)
{
    if (list == kHolidayList) return &PlanLists::kHolidays;
    if (list == kWorkdayList) return &PlanLists::kWorkdays;
    return nullptr;
}

// The message goes in `failure`, not `text`, so callers show it as a store refusal.
EditResult NoSuchList(const QString& list) { return {false, QString(), QStringLiteral("没有“%1”这个列表").arg(list), {}}; }

bool KnownKind(const QString& kind) { return QStringList{Kind::Once, Kind::Day, Kind::Week, Kind::Month}.contains(kind); }

}  // namespace

ListCommands::ListCommands(SqliteHelper& store, PlanLists& lists, RunLog* log, Reload reload)
    : store_(store),
      lists_(lists),
      log_(log),
      reload_(std::move(reload)),
      plans_(store, lists),
      holidays_(store, lists),
      workdays_(store, lists),
      schemes_(store, lists)
{
    // A single thread makes changes queued with Later run in the order given, one at a time.
    writer_.setMaxThreadCount(1);
}

// Waits for queued changes to finish before the members they use are destroyed.
ListCommands::~ListCommands() { writer_.waitForDone(); }

void ListCommands::Later(QObject* home, std::function<EditResult(ListCommands&)> change, std::function<void(const EditResult&)> done)
{
    // QPointer turns null if `home` is deleted, so the outcome is never sent to a dead object.
    QPointer<QObject> back(home);
    writer_.start([this, back, change = std::move(change), done = std::move(done)] {
        std::vector<std::pair<QString, QString>> rereads;
        EditResult result;
        {
            // As locks `running_` again on this same thread, which is why the mutex is recursive.
            // Holding it here keeps `deferred_` set only while this change runs.
            std::lock_guard<std::recursive_mutex> one(running_);
            // While set, Reread collects lists into `rereads`, so no reload runs on the writer's
            // thread.
            deferred_ = &rereads;
            // A change that throws (a file it reads locked) is refused with
            // the store's words, never taken down with its thread.
            try {
                result = change(*this);
            } catch (const std::exception& error) {
                result = EditResult{false, QString(), SqliteError::TextOf(error), {}};
            }
            // Cleared before unlocking, so a later direct command reloads at once again.
            deferred_ = nullptr;
        }
        // With `home` gone, the collected rereads and the outcome are dropped.
        if (!back) return;
        // Queued to the thread of `home`, so reloading and `done` run there, not on the writer's
        // thread.
        QMetaObject::invokeMethod(back.data(), [this, result, rereads = std::move(rereads), done]() mutable {
            for (const auto& [list, planId] : rereads) {
                try {
                    if (reload_) reload_(list, planId);
                } catch (const std::exception& error) {
                    // A failed reload does not change `done`. Every reload is still tried, and the
                    // last failure's text is kept.
                    result.failure = QStringLiteral("已保存，但重新读取列表失败：") + SqliteError::TextOf(error);
                }
            }
            done(result);
        }, Qt::QueuedConnection);
    });
}

// `deferred_` is non-null only during a change run by Later.
void ListCommands::Reread(const QString& list, const QString& planId)
{
    if (deferred_)
        deferred_->emplace_back(list, planId);
    else if (reload_)
        reload_(list, planId);
}

// Blank and repeated groups are dropped after trimming: [" A", "A", ""] gives ["A"]. The first
// refused group refuses the whole command.
EditResult ListCommands::SetPlanGroups(const QString& id, const QStringList& given, const ChangeActor& by)
{
    return As(by, [&] {
        QStringList groups;
        for (const QString& group : given) {
            const QString name = group.trimmed();
            if (name.isEmpty() || groups.contains(name)) continue;
            if (const QString refusal = FollowerTokens::GroupRefusal(name); !refusal.isEmpty())
                return EditResult{false, refusal, {}, {}};
            groups << name;
        }
        // The left join still finds a plan with no group row; its Groups is then empty.
        ResultTable plan = store_.QueryTable(
            QStringLiteral("select p.PlanType, p.PlanName, g.Groups from tb_Plan p left join tb_PlanGroup g on g.PlanID = p.ID "
                           "where p.ID = ?"),
            kDatabasePath, {id.toLongLong()});
        if (plan.Eof()) return EditResult{false, QStringLiteral("没有 ID 为 %1 的计划").arg(id), {}, {}};
        const QString kind = plan.FieldAsString(QStringLiteral("PlanType")), name = plan.FieldAsString(QStringLiteral("PlanName"));
        const QString before = plan.FieldAsString(QStringLiteral("Groups"));
        const QString all = QStringLiteral("全部分机");
        // No groups deletes the row, which means every follower; otherwise the comma-joined list
        // replaces any old row.
        const SqlStatement statement =
            groups.isEmpty() ? SqlStatement{QStringLiteral("delete from tb_PlanGroup where PlanID = ?"), {id.toLongLong()}}
                             : SqlStatement{QStringLiteral("insert or replace into tb_PlanGroup (PlanID, Groups) values (?, ?)"),
                                            {id.toLongLong(), groups.join(QLatin1Char(','))}};
        // The record shows before and after, with an empty value written as the all-followers
        // word.
        const Change change{QStringLiteral("设置计划的分机组"), name + QStringLiteral("：") + (before.isEmpty() ? all : before),
                            name + QStringLiteral("：") + (groups.isEmpty() ? all : groups.join(QLatin1Char(',')))};
        // With a recorder, the statement and its record share one transaction; without one, the
        // statement alone is run.
        if (lists_.Changes()) lists_.Changes()->Execute({statement}, by, change);
        else store_.ExecuteTransaction(kDatabasePath, {statement});
        // Only this plan, in its kind's list, is read again.
        Reread(kind, id);
        return EditResult{true, QStringLiteral("计划“%1”用于：%2").arg(name, groups.isEmpty() ? all : groups.join(QStringLiteral("、"))), {}, {}};
    });
}

// `managedLock_` is separate from `running_`, so the managed state can be read or set while a
// change is running.
void ListCommands::SetManagedBy(const QString& why)
{
    std::lock_guard<std::mutex> locked(managedLock_);
    managedBy_ = why;
}

QString ListCommands::ManagedBy() const
{
    std::lock_guard<std::mutex> locked(managedLock_);
    return managedBy_;
}

EditResult ListCommands::ApplyBundle(const std::vector<SqlStatement>& statements, const Change& change, const ChangeActor& by)
{
    // `ofTheLists` is false: a centre's own bundle is applied even while the lists are managed.
    return As(by, [&] {
        if (lists_.Changes()) lists_.Changes()->Execute(statements, by, change);
        else store_.ExecuteTransaction(kDatabasePath, statements);
        Reread(QString());  // every list, the timetables with them
        return EditResult{true, change.after, {}, {}};
    }, false);
}

// The managed check comes before the lock, so a refusal never waits for a running change.
EditResult ListCommands::As(const ChangeActor& by, const std::function<EditResult()>& change, bool ofTheLists)
{
    if (const QString managed = ManagedBy(); ofTheLists && !managed.isEmpty())
        return EditResult{false, managed, {}, {}};
    std::lock_guard<std::recursive_mutex> one(running_);
    // The actor is set for the change and reset to the window afterwards, also when the change
    // threw, since the throw is caught.
    lists_.SetActor(by);
    EditResult result;
    try {
        result = change();
    } catch (const std::exception& error) {
        // A read that failed before anything was written.
        result = {false, QString(), SqliteError::TextOf(error), {}};
    }
    lists_.SetActor(ChangeActor::Window());
    return result;
}

EditResult ListCommands::Stored(bool done, const QString& list, const QString& text, const QString& planId)
{
    // The failure text comes from PlanLists only when the write did not happen.
    EditResult result{done, text, done ? QString() : lists_.LastFailure(), {}};
    if (done) Reread(list, planId);
    return result;
}

// Checks run in order: kind, then name, then the plan rule, and only the first broken part is
// reported.
QString ListCommands::Refusal(const QString& kind, const PlanValues& values)
{
    if (!KnownKind(kind)) return QStringLiteral("提示: 计划类型“%1”无法识别！").arg(kind);
    if (const auto name = PlanWriter::CheckName(values.planName); std::holds_alternative<CheckFailure>(name))
        return std::get<CheckFailure>(name).message;
    PlanRow row = RowOf(values);
    // The row takes the command's kind, so the rule checks it as that kind of plan.
    row.PlanType = kind;
    const std::vector<PlanRule::Broken> broken = PlanRule::Check(row);
    return broken.empty() ? QString() : PlanWriter::StatusText(broken.front());
}

QString ListCommands::SchemeRefusal(const QString& kind, const PlanValues& values, std::optional<SchemeCalendar>& calendar)
{
    // A plan with no timetable row has nothing to check here.
    if (!values.HasSchemeRow()) return QString();
    if (kind == Kind::Once) return QStringLiteral("提示: 一次计划不属于作息方案，也不轮换！");
    int cycle = 0, week = 0;
    if (!WeekRotation::Parse(values.rotation, &cycle, &week))
        return QStringLiteral("提示: 轮换“%1”无法识别（应为“单周”“双周”或“4周第2周”）！").arg(values.rotation);
    const QString anchorText = values.rotationAnchor.trimmed();
    if (!anchorText.isEmpty() && !DateTimeText::ParseDate(anchorText))
        return QStringLiteral("提示: 轮换起始日期“%1”不是有效的日期！").arg(anchorText);
    // Without a timetable and without a multi-week cycle the calendar is not needed, and it is not
    // loaded.
    if (values.scheme.isEmpty() && cycle <= 1) return QString();
    if (!calendar) calendar = SchemeLists::Load(store_);  // once per command, however many plans it has
    if (!values.scheme.isEmpty() && !calendar->Has(values.scheme))
        return QStringLiteral("提示: 作息方案“%1”不存在！").arg(values.scheme);
    // A rotation of more than one week needs a first-week date, either the plan's own or the
    // calendar's.
    if (cycle > 1 && anchorText.isEmpty() && !calendar->anchor.isValid())
        return QStringLiteral("提示: 请先设置轮换起始日期（第 1 周的任一日期）！");
    return QString();
}

// A refusal goes back as status text with nothing written. An empty ID adds the plan, and the new
// ID lets only that plan be read again.
EditResult ListCommands::SavePlan(const QString& kind, const QString& id, const PlanValues& values, const ChangeActor& by)
{
    return As(by, [&] {
        if (const QString refusal = Refusal(kind, values); !refusal.isEmpty()) return EditResult{false, refusal, {}, {}};
        std::optional<SchemeCalendar> calendar;
        if (const QString refusal = SchemeRefusal(kind, values, calendar); !refusal.isEmpty()) return EditResult{false, refusal, {}, {}};
        if (id.isEmpty()) {
            bool added = false;
            QString newId;
            const QString text = plans_.AddPlan(kind, values, &added, &newId);
            return Stored(added, kind, text, newId);
        }
        const bool changed = plans_.UpdatePlan(kind, id, values);
        return Stored(changed, kind, changed ? QStringLiteral("修改成功！") : QStringLiteral("修改失败！"), id);
    });
}

// Every plan is checked, with one problem entry per plan in input order, empty when fine. A single
// refusal, or an empty list, writes nothing and leaves `done` false.
EditResult ListCommands::AddPlans(const QString& kind, const std::vector<PlanValues>& plans, const ChangeActor& by)
{
    return As(by, [&] {
        EditResult result;
        bool refused = false;
        std::optional<SchemeCalendar> calendar;
        for (const PlanValues& v : plans) {
            QString refusal = Refusal(kind, v);
            if (refusal.isEmpty()) refusal = SchemeRefusal(kind, v, calendar);
            refused = refused || !refusal.isEmpty();
            // The prefix and exclamation mark are stripped, as in the batch preview's problem
            // column.
            result.problems << refusal.remove(QStringLiteral("提示: ")).remove(QStringLiteral("！"));
        }
        if (refused || plans.empty()) return result;
        bool added = false;
        // When the plans are written, the writer's own problems replace the check results.
        const QStringList problems = plans_.AddPlans(kind, plans, &added);
        EditResult stored = Stored(added, kind);
        stored.problems = problems;
        return stored;
    });
}

// Each row carries its own kind. PlanCsv::Check replaces the plan-rule check, and only timetable
// refusals need their prefix stripped.
EditResult ListCommands::ImportPlans(const std::vector<PlanRow>& plans, const ChangeActor& by)
{
    return As(by, [&] {
        EditResult result;
        bool refused = false;
        std::optional<SchemeCalendar> calendar;
        for (const PlanRow& plan : plans) {
            QString refusal = KnownKind(plan.PlanType) ? PlanCsv::Check(plan)
                                                       : QStringLiteral("计划类型“%1”无法识别").arg(plan.PlanType);
            if (refusal.isEmpty())
                refusal = SchemeRefusal(plan.PlanType, ValuesOfRow(plan), calendar).remove(QStringLiteral("提示: ")).remove(QStringLiteral("！"));
            refused = refused || !refusal.isEmpty();
            result.problems << refusal;
        }
        if (refused || plans.empty()) return result;
        bool added = false;
        const QStringList problems = plans_.ImportPlans(plans, &added);
        // Imported rows may be of several kinds, so the empty word reloads every list.
        EditResult stored = Stored(added, QString());
        stored.problems = problems;
        return stored;
    });
}

EditResult ListCommands::DeletePlans(const QString& kind, const QString& id, const ChangeActor& by)
{
    return As(by, [&] { return Stored(lists_.DeletePlans(kind, id), kind, QString(), id); });
}

EditResult ListCommands::SetPlanStatus(const QString& kind, const QString& id, const QString& status, const ChangeActor& by)
{
    return As(by, [&] {
        // Any status but the two known ones is refused before the store is touched.
        if (status != Status::Enabled && status != Status::Disabled)
            return EditResult{false, QString(), QStringLiteral("状态“%1”无法识别").arg(status), {}};
        return Stored(lists_.SetPlanStatus(kind, id, status), kind, QString(), id);
    });
}

EditResult ListCommands::SaveHoliday(const QString& id, const HolidayValues& v, const ChangeActor& by)
{
    return As(by, [&] {
        HolidayValues checked;
        // A date that is not ISO text parses as invalid, and ValidateHolidayFields refuses it.
        if (const auto failure = HolidayWriter::ValidateHolidayFields(v.name, QDate::fromString(v.beginDate, Qt::ISODate),
                                                                      QDate::fromString(v.endDate, Qt::ISODate), checked))
            return EditResult{false, *failure, {}, {}};
        if (id.isEmpty()) {
            bool added = false;
            const QString text = holidays_.AddHoliday(checked, &added);
            return Stored(added, kHolidayList, text);
        }
        const QString failure = holidays_.UpdateHoliday(id, checked);
        // On a failed update the writer's text is shown; on success a fixed text is shown.
        return Stored(failure.isEmpty(), kHolidayList, failure.isEmpty() ? QStringLiteral("修改成功！") : failure);
    });
}

EditResult ListCommands::SaveWorkday(const QString& id, const WorkdayValues& v, const ChangeActor& by)
{
    return As(by, [&] {
        WorkdayValues checked;
        // A date that is not ISO text parses as invalid and is refused by the workday check.
        if (const auto failure =
                WorkdayWriter::ValidateWorkdayFields(v.name, QDate::fromString(v.date, Qt::ISODate), v.followWeekday, checked))
            return EditResult{false, *failure, {}, {}};
        if (id.isEmpty()) {
            bool added = false;
            const QString text = workdays_.AddWorkday(checked, &added);
            return Stored(added, kWorkdayList, text);
        }
        const QString failure = workdays_.UpdateWorkday(id, checked);
        return Stored(failure.isEmpty(), kWorkdayList, failure.isEmpty() ? QStringLiteral("修改成功！") : failure);
    });
}

EditResult ListCommands::DeleteSide(const QString& list, const QString& id, const ChangeActor& by)
{
    return As(by, [&] {
        const PlanLists::SideTable* side = SideOf(list);
        // An unknown list word is refused, and nothing is read again.
        return side ? Stored(lists_.DeleteSide(*side, id), list) : NoSuchList(list);
    });
}

EditResult ListCommands::SetSideStatus(const QString& list, const QString& id, bool enable, const ChangeActor& by)
{
    return As(by, [&] {
        const PlanLists::SideTable* side = SideOf(list);
        return side ? Stored(lists_.SetSideStatus(*side, id, enable), list) : NoSuchList(list);
    });
}

EditResult ListCommands::ImportCalendar(const CalendarImportPlan& plan, const ChangeActor& by)
{
    return As(by, [&] {
        // What a client sends is checked as the file's reader checks it.
        for (std::size_t i = 0; i < plan.entries.size(); ++i) {
            const CalendarEntry& e = plan.entries[i];
            if (e.skip) continue;
            const bool workday = e.kind == CalendarEntry::Kind::Workday;
            if (e.name.trimmed().isEmpty() || !e.begin.isValid() || !e.end.isValid() || e.end < e.begin ||
                (workday && (e.followWeekday < 1 || e.followWeekday > 7)))
                return EditResult{false, QString(), QStringLiteral("第 %1 条无法导入：名称、日期或上课星期无效").arg(i + 1), {}};
        }
        ApplyCalendarImport(store_, plan, lists_.Changes(), by);
        // An import can touch both side lists, so both are read again.
        Reread(kHolidayList);
        Reread(kWorkdayList);
        return EditResult{true, {}, {}, {}};
    });
}

EditResult ListCommands::ClearLog(const ChangeActor& by)
{
    // `ofTheLists` is false, so clearing the log is allowed while managed. The clearing is
    // recorded only when a recorder exists.
    return As(by, [&] {
        if (!log_) return EditResult{false, QString(), QStringLiteral("没有运行日志"), {}};
        // The rows only: the list is read again (empty) where it is shown.
        RunLog::DeleteAllRows(store_);
        if (lists_.Changes()) lists_.Changes()->Note(by, {QStringLiteral("删除全部运行日志"), QString(), QString()});
        Reread(kLogList);
        return EditResult{true, {}, {}, {}};
    }, false);
}

EditResult ListCommands::ImportTimetable(const QString& given, const std::vector<PlanRow>& plans, const ChangeActor& by)
{
    return As(by, [&] {
        const QString scheme = given.trimmed();
        // The name is checked first; the calendar is loaded once for every plan.
        if (const QString problem = SchemeWriter::NameProblem(scheme); !problem.isEmpty()) return EditResult{false, problem, {}, {}};
        const SchemeCalendar calendar = SchemeLists::Load(store_);
        EditResult result;
        bool refused = false;
        for (const PlanRow& plan : plans) {
            QString refusal = PlanCsv::Check(plan);
            // A plan outside the target timetable gets this refusal in place of any earlier one.
            if (plan.Scheme != scheme) refusal = QStringLiteral("不属于作息方案“%1”").arg(scheme);
            if (refusal.isEmpty() && !plan.Rotation.isEmpty() && !calendar.anchor.isValid())
                refusal = QStringLiteral("请先设置轮换起始日期（第 1 周的任一日期）");
            refused = refused || !refusal.isEmpty();
            result.problems << refusal;
        }
        if (refused || plans.empty()) {
            // An empty import returns this text with `done` false; a refused one returns only the
            // per-plan problems.
            if (plans.empty()) result.text = QStringLiteral("课程表中没有任何一节课");
            return result;
        }
        std::vector<SqlStatement> first;
        // A missing timetable is created in the same write, before its plans, and is marked
        // default when it is the first timetable.
        if (!calendar.Has(scheme))
            first.push_back({QStringLiteral("insert into tb_Scheme (SchemeName, Note, IsDefault) values (?, '', ?)"),
                             {scheme, calendar.schemes.empty() ? QStringLiteral("是") : QString()}});
        bool added = false;
        const QStringList problems = plans_.ImportPlans(plans, &added, first, QStringLiteral("导入课程表"));
        // The count is the number of plans given, shown only when they were added.
        EditResult stored = Stored(added, QString(), added ? QStringLiteral("已导入作息方案“%1”的 %2 个计划").arg(scheme).arg(plans.size())
                                                           : QString());
        stored.problems = problems;
        return stored;
    });
}

EditResult ListCommands::EditScheme(const SchemeEdit& edit, const ChangeActor& by)
{
    return As(by, [&] {
        QString reread;
        // The scheme writer names the list to read again, which is done only when the change was
        // stored.
        EditResult result = schemes_.Apply(edit, &reread);
        if (result.done) Reread(reread);
        return result;
    });
}
