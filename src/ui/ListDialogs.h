#pragma once

#include "PlanRow.h"

#include <functional>
#include <vector>

class BellControl;
class MessageBoxes;
class QDate;
class QWidget;
class RunLog;
class SqliteHelper;

// "从日历文件导入…": Qt's own file dialog (driven by keyboard and tests
// alike), the file read on a thread of its own while the bells go on, the
// preview, then the chosen entries to the engine, which writes them at
// once and reads both lists again. A file that cannot be imported is
// reported and nothing is written. `today`: repeats are taken
// up to two years after it.
void ImportCalendarFile(QWidget* parent, SqliteHelper& store, MessageBoxes& boxes, BellControl& control, const QDate& today);

// "导出运行日志…": Qt's own save dialog, then the log as shown to CSV.
void ExportRunLogFile(QWidget* parent, RunLog& log, MessageBoxes& boxes);

// "导出计划…": the plans to CSV through Qt's own save dialog.
void ExportPlansFile(QWidget* parent, const std::vector<PlanRow>& plans, MessageBoxes& boxes);
// "导入计划…": Qt's own open dialog, then a preview of every row with its
// problem. 导入 is offered only when no row has one, and gives the engine
// all rows, which it writes in one transaction or refuses with each row's
// problem.
void ImportPlansFile(QWidget* parent, BellControl& control, MessageBoxes& boxes);
