#pragma once

#include "SchemeCalendar.h"

#include <QHash>
#include <QString>

class SqliteHelper;

// The timetables (作息方案) and their calendar as stored: tb_Scheme,
// tb_SchemeRange, tb_SchemeDay, tb_SchemeSetting and tb_WorkdayWeek. A file
// without those tables has no timetables and no first week: every plan
// rings as it always did.
namespace SchemeLists {

// Reads them all; a failed read throws.
SchemeCalendar Load(SqliteHelper& store);
// How many plans (listed or not) each timetable has, by name.
QHash<QString, int> PlanCounts(SqliteHelper& store);

}  // namespace SchemeLists
