#pragma once

#include "PlanRow.h"

#include <functional>
#include <vector>

class MessageBoxes;
class PlanWriter;
class QDate;
class PlanLists;
class QWidget;
class RunLog;
class SqliteHelper;

// "从日历文件导入…": Qt's own file dialog (driven by keyboard and tests
// alike), the file read on a thread of its own while the bells go on, the
// preview, then one write and both lists reloaded. A file that cannot be
// imported is reported and nothing is written. `today`: repeats are taken
// up to two years after it.
void ImportCalendarFile(QWidget* parent, SqliteHelper& store, MessageBoxes& boxes, PlanLists& lists, const QDate& today);

// "导出运行日志…": Qt's own save dialog, then the log as shown to CSV.
void ExportRunLogFile(QWidget* parent, RunLog& log, MessageBoxes& boxes);

// "导出计划…": the plans to CSV through Qt's own save dialog.
void ExportPlansFile(QWidget* parent, const std::vector<PlanRow>& plans, MessageBoxes& boxes);
// "导入计划…": Qt's own open dialog, then a preview of every row with its
// problem. 导入 is offered only when no row has one, and writes all rows in
// one transaction; then `reload` reads the lists again.
void ImportPlansFile(QWidget* parent, PlanWriter& writer, MessageBoxes& boxes, const std::function<void()>& reload);
