#pragma once

class TVirtualTreeAdapter;
struct PlanRow;

// The header columns of the row tables. Each call redefines all columns.

// Serial, ID, kind, status, name, play date, begin, end, music, limit begin,
// limit end: the four plan tables and the playing queue.
void DefinePlanColumns(TVirtualTreeAdapter& table);
// Serial, ID, status, name, begin date, end date.
void DefineHolidayColumns(TVirtualTreeAdapter& table);
// Serial, ID, status, name, date, followed weekday: the make-up workdays.
void DefineWorkdayColumns(TVirtualTreeAdapter& table);
// Serial, ID, moment, then the plan fields: the run log.
void DefineLogColumns(TVirtualTreeAdapter& table);

// Cell indexes of the plan layout.
namespace PlanColumn {
enum : int {
    Serial = 0,
    ID,
    PlanType,
    Status,
    PlanName,
    PlayDate,
    BeginTime,
    EndTime,
    MusicUrl,
    LimitBeginDate,
    LimitEndDate,
};
}

// Cell indexes of the holiday layout.
namespace HolidayColumn {
enum : int { Serial = 0, ID, Status, HolidayName, BeginDate, EndDate };
}

// Cell indexes of the make-up workday layout.
namespace WorkdayColumn {
enum : int { Serial = 0, ID, Status, WorkdayName, WorkDate, FollowWeekday };
}

// Cell indexes of the run log layout.
namespace LogColumn {
enum : int {
    Serial = 0,
    ID,
    CreateTime,
    PlanType,
    Status,
    PlanName,
    PlayDate,
    BeginTime,
    EndTime,
    MusicUrl,
    LimitBeginDate,
    LimitEndDate,
};
}

// Cells 1..10 of a row in the plan layout as a plan; empty texts when the
// row does not exist.
PlanRow PlanRowAt(const TVirtualTreeAdapter& table, int row);
