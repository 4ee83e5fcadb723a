#pragma once

#include "SideWriter.h"

#include <QDate>
#include <QString>
#include <optional>

class PlanLists;
class SqliteHelper;

struct HolidayValues {
    QString name;
    QString beginDate;
    QString endDate;
};

// Checks and writes holiday periods to tb_Holiday.
class HolidayWriter {
public:
    HolidayWriter(SqliteHelper& store, PlanLists& lists);

    // The status line text on failure; `values` filled on success.
    static std::optional<QString> ValidateHolidayFields(const QString& name, const QDate& begin, const QDate& end,
                                                        HolidayValues& values);
    bool HolidayNameExists(const QString& name);
    // "添加成功！", "添加失败！" or the duplicate-name message.
    QString AddHoliday(const HolidayValues& values, bool* added);
    // The status line text on failure; empty when it was changed.
    QString UpdateHoliday(const QString& id, const HolidayValues& values);

private:
    SqliteHelper& store_;
    SideWriter rows_;
};
