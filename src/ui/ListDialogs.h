#pragma once

class MessageBoxes;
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
