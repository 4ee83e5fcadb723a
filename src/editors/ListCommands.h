#pragma once

#include "CalendarImport.h"
#include "EditResult.h"
#include "ChangeRecorder.h"
#include "HolidayWriter.h"
#include "PlanRow.h"
#include "PlanValues.h"
#include "PlanWriter.h"
#include "SchemeCalendar.h"
#include "SchemeEdit.h"
#include "SchemeWriter.h"
#include "WorkdayWriter.h"

#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QObject;

class PlanLists;
class RunLog;
class SqliteHelper;

// Every change of the lists, as the engine makes it for whoever asks (the
// window, jiyinctl, the web page): checked, written with its record in one
// transaction, and the list read again once. Rows are named by their IDs;
// an empty ID means every row of the list. Nothing here asks the user:
// the asker has asked already.
class ListCommands {
public:
    // `reload` reads a list again (a plan kind, "节假日", "调休上班日",
    // "运行日志"; every list for an empty word), or only the plan of that
    // ID in its kind's list, and tells it to every view. Without a `log`
    // there is no run log to clear.
    using Reload = std::function<void(const QString& list, const QString& planId)>;
    ListCommands(SqliteHelper& store, PlanLists& lists, RunLog* log, Reload reload);
    ~ListCommands();

    // Adds the plan (empty ID) or changes the plan of that ID. The plan
    // rule is checked here too, whatever the asker checked.
    EditResult SavePlan(const QString& kind, const QString& id, const PlanValues& values, const ChangeActor& by);
    // 批量添加: all or none.
    EditResult AddPlans(const QString& kind, const std::vector<PlanValues>& plans, const ChangeActor& by);
    // Plans read from a file, each with its kind and status: all or none.
    EditResult ImportPlans(const std::vector<PlanRow>& plans, const ChangeActor& by);
    EditResult DeletePlans(const QString& kind, const QString& id, const ChangeActor& by);
    EditResult SetPlanStatus(const QString& kind, const QString& id, const QString& status, const ChangeActor& by);
    // Holidays ("节假日") and make-up days ("调休上班日"): add (empty ID) or change.
    EditResult SaveHoliday(const QString& id, const HolidayValues& values, const ChangeActor& by);
    EditResult SaveWorkday(const QString& id, const WorkdayValues& values, const ChangeActor& by);
    EditResult DeleteSide(const QString& list, const QString& id, const ChangeActor& by);
    EditResult SetSideStatus(const QString& list, const QString& id, bool enable, const ChangeActor& by);
    // The entries of a calendar file not marked to skip.
    EditResult ImportCalendar(const CalendarImportPlan& plan, const ChangeActor& by);
    // 删除全部运行日志: the rows; the log is then read again where it is shown.
    EditResult ClearLog(const ChangeActor& by);
    // A classroom timetable's bells (CsesImport::Plans) into the timetable
    // `scheme`, made with them when there is none: all or none.
    EditResult ImportTimetable(const QString& scheme, const std::vector<PlanRow>& plans, const ChangeActor& by);
    // A change of the timetables (作息方案) or their calendar.
    EditResult EditScheme(const SchemeEdit& edit, const ChangeActor& by);

    // The groups of followers the plan of that ID is for (none: every group),
    // as a centre gives them their bundles.
    EditResult SetPlanGroups(const QString& id, const QStringList& groups, const ChangeActor& by);

    // This computer follows a central timetable: every change of the lists
    // is refused with `why` (empty: they may be changed again), all but the
    // run log's clearing and the centre's own bundles.
    void SetManagedBy(const QString& why);
    QString ManagedBy() const;
    // A centre's bundle: the statements that make the lists as it has them,
    // run with the record of `change` in one transaction; every list read
    // again.
    EditResult ApplyBundle(const std::vector<SqlStatement>& statements, const Change& change, const ChangeActor& by);

    // Runs a change off the caller's thread, so that a slow disk never holds
    // up the bells: `change` (one of the commands above, with its values)
    // on the writer's thread, one change at a time; then, on the thread of
    // `home`, the lists it changed are read again and `done` gets the
    // outcome. Nothing runs when `home` is gone by then.
    void Later(QObject* home, std::function<EditResult(ListCommands&)> change, std::function<void(const EditResult&)> done);

    static inline const QString kLogList = QStringLiteral("运行日志");
    static inline const QString kSchemeList = QStringLiteral("作息方案");

private:
    // The rule's first broken part as the status line says it; empty when
    // the plan may be saved.
    static QString Refusal(const QString& kind, const PlanValues& values);
    // Its timetable and rotation: the timetable must exist, the rotation be
    // readable and have a first week to count from. Empty when they hold.
    // `calendar` is read on first need and kept for the command's other plans.
    QString SchemeRefusal(const QString& kind, const PlanValues& values, std::optional<SchemeCalendar>& calendar);
    // The outcome of a write; when done, the list (or that plan of it) read again.
    EditResult Stored(bool done, const QString& list, const QString& text = QString(), const QString& planId = QString());
    // Runs `change` as made by `by`, one change at a time.
    EditResult As(const ChangeActor& by, const std::function<EditResult()>& change, bool ofTheLists = true);
    // A list (or one plan of it) to read again: now, or, in a change run
    // Later, once it is done.
    void Reread(const QString& list, const QString& planId = QString());

    SqliteHelper& store_;
    PlanLists& lists_;
    RunLog* log_;
    Reload reload_;
    std::recursive_mutex running_;
    mutable std::mutex managedLock_;
    QString managedBy_;
    // The lists a change run Later asks to read again; null otherwise.
    std::vector<std::pair<QString, QString>>* deferred_ = nullptr;
    QThreadPool writer_;
    PlanWriter plans_;
    HolidayWriter holidays_;
    WorkdayWriter workdays_;
    SchemeWriter schemes_;
};
