#pragma once

#include "SqliteHelper.h"

#include <QString>
#include <QStringList>
#include <vector>

class RowTableModel;
struct PlanRow;

// The header columns of the row tables. Each call redefines all columns.

// Serial, ID, kind, status, name, play date, begin, end, music, limit begin,
// limit end: the four plan tables and the playing queue.
void DefinePlanColumns(RowTableModel& table);
// Serial, ID, status, name, begin date, end date.
void DefineHolidayColumns(RowTableModel& table);
// Serial, ID, status, name, date, followed weekday: the make-up workdays.
void DefineWorkdayColumns(RowTableModel& table);
// Serial, ID, moment, then the plan fields: the run log.
void DefineLogColumns(RowTableModel& table);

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
    OutputText,  // what the lists show of the output
    LimitBeginDate,
    LimitEndDate,
    Output,  // the hidden fields of tb_PlanOutput
    Channel,
    FadeOutSeconds,
    Chime,
    SpeechText,  // the hidden fields of tb_PlanSpeech
    SpeechRepeat,
    Scheme,  // tb_PlanScheme: the timetable, shown
    Rotation,  // and the week rotation, shown
    RotationAnchor,  // hidden
    // A queued entry's identity beside its plan ID: the begin second it
    // fired for ("yyyy-MM-dd HH:mm:ss"; hidden).
    FiredFor,
};
}

// A plan table's fill from a select over tb_Plan (as "p") joined with its
// output row and its speech row, followed by `whereAndOrder`; a file without
// tb_PlanOutput gives every plan the default output, one without
// tb_PlanSpeech plays every plan's music file. Then the fields in cell order from cell 1,
// and the shown output text of each row set after the fill.
ResultTable QueryPlans(SqliteHelper& store, const QString& whereAndOrder, const SqlParams& params);
const std::vector<const char*>& PlanFields();
// The current row of such a select as a plan.
PlanRow PlanRowOf(const ResultTable& result);
// Every row of such a select as plans, in select order.
std::vector<PlanRow> PlanRowsOf(ResultTable& result);
// A plan's cells in the plan layout, the serial number first.
QStringList PlanCells(const PlanRow& plan, int serial);
// Refills a plan table with the plans, in their order.
void FillPlanTable(RowTableModel& table, const std::vector<PlanRow>& plans);
void FillOutputTexts(RowTableModel& table);
// "默认输出", or the sink name, with "（左声道）" or "（右声道）".
QString OutputText(const QString& output, const QString& channel);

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

// The plan fields after the serial number, in cell order: the one list of
// what a plan is, from which the columns, the select's fields, the rows
// read, the cells shown and a plan file's columns are made.
struct PlanField {
    int cell;
    const char* column;  // as the plan select names it
    QString caption;
    int width;
    bool shown;
    QString PlanRow::*member;  // null for OutputText, made from Output and Channel
    QString csvCaption;        // its column in a plan file (导出计划/导入计划); empty: none
    QString widest{};          // a text the column is wide enough for
};
const std::vector<PlanField>& PlanFieldTable();

// A row in the plan layout as a plan; empty texts when the row does not exist.
PlanRow PlanRowAt(const RowTableModel& table, int row);
