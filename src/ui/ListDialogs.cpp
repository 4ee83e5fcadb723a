#include "ListDialogs.h"

#include "CalendarImport.h"
#include "MessageBoxes.h"
#include "PlanLists.h"
#include "RunLog.h"
#include "SqliteError.h"
#include "ufrmImportCalendar.h"

#include <QDate>
#include <QEventLoop>
#include <QFileDialog>
#include <QProgressDialog>
#include <QThread>
#include <variant>

void ImportCalendarFile(QWidget* parent, SqliteHelper& store, MessageBoxes& boxes, PlanLists& lists, const QDate& today)
{
    QFileDialog dialog(parent, QStringLiteral("选择日历文件"), QString(), QStringLiteral("iCalendar 日历 (*.ics);;所有文件 (*)"));
    dialog.setObjectName(QStringLiteral("dlgSelectCalendar"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();

    // A large file takes a while to read: on a thread of its own, while this
    // one goes on running the timers the bells ring by.
    std::variant<CalendarImportPlan, QString> result = QString();
    QThread* reader = QThread::create([&result, &store, path, today] {
        try {
            auto read = ReadCalendarFile(path, today);
            if (const QString* error = std::get_if<QString>(&read))
                result = *error;
            else
                result = PlanCalendarImport(store, std::get<std::vector<CalendarEntry>>(std::move(read)));
        } catch (const std::exception& error) {
            result = SqliteError::TextOf(error);
        }
    });
    reader->setObjectName(QStringLiteral("CalendarReader"));
    QProgressDialog wait(QStringLiteral("正在读取日历文件……"), QString(), 0, 0, parent);
    wait.setObjectName(QStringLiteral("dlgReadingCalendar"));
    wait.setWindowModality(Qt::WindowModal);
    wait.setCancelButton(nullptr);
    wait.setMinimumDuration(500);
    QEventLoop loop;
    QObject::connect(reader, &QThread::finished, &loop, &QEventLoop::quit);
    reader->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    reader->wait();
    delete reader;
    wait.reset();

    if (const QString* error = std::get_if<QString>(&result)) {
        boxes.ShowError(*error);
        return;
    }
    CalendarImportPlan& plan = std::get<CalendarImportPlan>(result);
    TfrmImportCalendar preview(plan, parent);
    if (preview.exec() != QDialog::Accepted) return;
    try {
        ApplyCalendarImport(store, plan);
    } catch (const std::exception& error) {
        boxes.ShowError(QStringLiteral("导入失败，没有写入任何内容：") + SqliteError::TextOf(error));
        return;
    }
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
    const QString error = log.ExportCsv(path);
    if (!error.isEmpty())
        boxes.ShowError(error);
    else
        boxes.ShowInfo(QStringLiteral("运行日志已导出到：%1").arg(path));
}
