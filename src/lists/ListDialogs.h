#pragma once

class MessageBoxes;
class PlanLists;
class QWidget;
class RunLog;
class SqliteHelper;

// "从日历文件导入…": Qt's own file dialog (driven by keyboard and tests
// alike), the preview, then one write and both lists reloaded. A file that
// cannot be imported is reported and nothing is written.
void ImportCalendarFile(QWidget* parent, SqliteHelper& store, MessageBoxes& boxes, PlanLists& lists);

// "导出运行日志…": Qt's own save dialog, then the log as shown to CSV.
void ExportRunLogFile(QWidget* parent, RunLog& log, MessageBoxes& boxes);
