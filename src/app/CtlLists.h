#pragma once

#include <QStringList>

// jiyinctl's commands that give the folder's engine its timetable, so that a
// bell computer running only jiyind can be set up from a shell. Files are
// read (and checked, with each row's problem) here; the engine checks again
// and writes all or nothing.
//   import FILE.csv [--dry-run]     导入计划
//   export [FILE.csv]               导出计划 (standard output without FILE)
//   add --kind 每天|每周 --music FILE [--days 1,2,3,4,5] [--length SECONDS]
//       [--output SINK] [--dry-run] 批量添加, the lines from standard input
//   holidays import FILE.ics [--dry-run]  从日历文件导入
namespace CtlLists {

int Import(const QStringList& args);
int Export(const QStringList& args);
int Add(const QStringList& args);
int Holidays(const QStringList& args);

}  // namespace CtlLists
