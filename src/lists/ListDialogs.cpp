/*
 * Two menu commands built on Qt's non-native file dialogs. Importing reads a calendar file and
 * works out an import plan against the store. It shows that plan for approval, then applies that
 * same plan and reloads the holiday and make-up day lists. Exporting writes the run log to the
 * chosen CSV path and reports the result.
 */
#include "ListDialogs.h"

#include "CalendarImport.h"
#include "MessageBoxes.h"
#include "PlanLists.h"
#include "RunLog.h"
#include "ufrmImportCalendar.h"

#include <QFileDialog>

void ImportCalendarFile(QWidget* parent, SqliteHelper& store, MessageBoxes& boxes, PlanLists& lists)
{
    QFileDialog dialog(parent, QStringLiteral("选择日历文件"), QString(), QStringLiteral("iCalendar 日历 (*.ics);;所有文件 (*)"));
    dialog.setObjectName(QStringLiteral("dlgSelectCalendar"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancelling, or accepting with nothing selected, returns before anything is read.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    auto read = ReadCalendarFile(dialog.selectedFiles().front());
    if (const QString* error = std::get_if<QString>(&read)) {
        boxes.ShowError(*error);
        return;
    }
    // The plan is worked out once, then both previewed and applied, so the counts in the final
    // message are the ones the user approved.
    const CalendarImportPlan plan = PlanCalendarImport(store, std::get<std::vector<CalendarEntry>>(std::move(read)));
    TfrmImportCalendar preview(plan, parent);
    if (preview.exec() != QDialog::Accepted) return;
    ApplyCalendarImport(store, plan);
    lists.ReloadHolidayTable();
    lists.ReloadWorkdayTable();
    boxes.ShowInfo(QStringLiteral("导入完成：添加 %1 条，跳过 %2 条。").arg(plan.ToAdd()).arg(plan.ToSkip()));
}

void ExportRunLogFile(QWidget* parent, RunLog& log, MessageBoxes& boxes)
{
    QFileDialog dialog(parent, QStringLiteral("导出运行日志"), QStringLiteral("运行日志.csv"), QStringLiteral("CSV 文件 (*.csv)"));
    dialog.setObjectName(QStringLiteral("dlgExportLog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    // An empty returned text means the export succeeded.
    const QString error = log.ExportCsv(path);
    if (!error.isEmpty())
        boxes.ShowError(error);
    else
        boxes.ShowInfo(QStringLiteral("运行日志已导出到：%1").arg(path));
}
