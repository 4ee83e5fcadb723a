#pragma once

#include "SideWriter.h"

#include <QDate>
#include <QString>
#include <optional>

class PlanLists;
class SqliteHelper;

struct WorkdayValues {
    QString name;
    QString date;           // yyyy-MM-dd
    QString followWeekday;  // 周一 .. 周日
};

// Checks and writes make-up workdays to tb_Workday: one row per date.
class WorkdayWriter {
public:
    WorkdayWriter(SqliteHelper& store, PlanLists& lists);

    // The status line text on failure; `values` filled on success.
    static std::optional<QString> ValidateWorkdayFields(const QString& name, const QDate& date, const QString& follow,
                                                        WorkdayValues& values);
    // Whether another make-up workday (not `exceptId`) has the date.
    bool DateTaken(const QString& date, const QString& exceptId = QString());
    // "添加成功！", "添加失败！" or the duplicate-date message.
    QString AddWorkday(const WorkdayValues& values, bool* added);
    // The status line text on failure (a taken date, a lost row); empty
    // when it was changed.
    QString UpdateWorkday(const QString& id, const WorkdayValues& values);

    static QString DateTakenMessage(const QString& date);

private:
    SqliteHelper& store_;
    SideWriter rows_;
};
