/*
 * Runs the list menus' file commands: importing a calendar file or a plan CSV file, and exporting
 * the run log or the plans to CSV. Each command asks for a path through a non-native Qt file
 * dialog that has an object name, returns quietly when the dialog is cancelled, and reports
 * outcomes through MessageBoxes. Imports pass through a preview dialog and are then handed to
 * BellControl, whose callback says whether the write succeeded. The calendar file is read and
 * planned on a separate thread while a nested event loop keeps this thread's timers running.
 */
#include "ListDialogs.h"
#include "ProblemList.h"

#include "CalendarImport.h"
#include "MessageBoxes.h"
#include "PlanCsv.h"
#include "PlanLists.h"
#include "BellControl.h"
#include "RunLog.h"
#include "SqliteError.h"
#include "ufrmImportCalendar.h"

#include <QDate>
#include <QEventLoop>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <variant>

namespace {

// Qt's own file dialogs (the same on every desktop, and reachable by the
// tests by their names): a file to read, or where to write a CSV file.
QString AskOpenPath(QWidget* parent, const char* name, const QString& title, const QString& filter)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setObjectName(QLatin1String(name));
    // Without this option the platform dialog would be used, and the object name set above would
    // not be on a QWidget that tests can find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancelling, or accepting with nothing selected, gives an empty string, which every caller
    // below takes as "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

QString AskCsvSavePath(QWidget* parent, const char* name, const QString& title, const QString& fileName)
{
    // fileName is the suggested name in the dialog's name field, such as 运行日志.csv.
    QFileDialog dialog(parent, title, fileName, QStringLiteral("CSV 文件 (*.csv)"));
    dialog.setObjectName(QLatin1String(name));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A typed name without a suffix, such as plans, is saved as plans.csv.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

}  // namespace

void ImportCalendarFile(QWidget* parent, SqliteHelper& store, MessageBoxes& boxes, BellControl& control, const QDate& today)
{
    const QString path = AskOpenPath(parent, "dlgSelectCalendar", QStringLiteral("选择日历文件"),
                                     QStringLiteral("iCalendar 日历 (*.ics);;所有文件 (*)"));
    if (path.isEmpty()) return;

    // A large file takes a while to read: on a thread of its own, while this
    // one goes on running the timers the bells ring by.
    std::variant<CalendarImportPlan, QString> result = QString();
    // The lambda writes result and uses store by reference, so both must outlive the thread; they
    // do because the function waits for the thread below before it reads result or returns.
    QThread* reader = QThread::create([&result, &store, path, today] {
        try {
            auto read = ReadCalendarFile(path, today);
            // ReadCalendarFile returns either an error text or the entries; only the entries go on
            // to PlanCalendarImport, which is also given the store.
            if (const QString* error = std::get_if<QString>(&read))
                result = *error;
            else
                result = PlanCalendarImport(store, std::get<std::vector<CalendarEntry>>(std::move(read)));
        } catch (const std::exception& error) {
            // Any exception becomes an error text, so it is reported to the user below instead of
            // escaping the thread.
            result = SqliteError::TextOf(error);
        }
    });
    reader->setObjectName(QStringLiteral("CalendarReader"));
    // A range of 0 to 0 makes the dialog a busy indicator with no percentage; with no cancel
    // button the read cannot be interrupted.
    QProgressDialog wait(QStringLiteral("正在读取日历文件……"), QString(), 0, 0, parent);
    wait.setObjectName(QStringLiteral("dlgReadingCalendar"));
    wait.setWindowModality(Qt::WindowModal);
    wait.setCancelButton(nullptr);
    // The dialog appears only if the read lasts longer than 500 ms, so a small file shows nothing.
    wait.setMinimumDuration(500);
    QEventLoop loop;
    // finished is emitted on the reader thread when the lambda returns; the connection is queued,
    // so quit runs on this thread and ends the loop below.
    QObject::connect(reader, &QThread::finished, &loop, &QEventLoop::quit);
    reader->start();
    // User input is held back while the loop waits, but timers and other events keep being
    // handled, so the bells can ring during a long read.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Makes sure the thread has fully stopped before the QThread object is deleted.
    reader->wait();
    delete reader;
    // Hides the progress dialog before the preview or an error box opens.
    wait.reset();

    if (const QString* error = std::get_if<QString>(&result)) {
        boxes.ShowError(*error);
        return;
    }
    // The preview and the import below both receive this same object, and the counts in the
    // message are read from it after the preview closes.
    CalendarImportPlan& plan = std::get<CalendarImportPlan>(result);
    TfrmImportCalendar preview(plan, parent);
    if (preview.exec() != QDialog::Accepted) return;
    // For example, ToAdd 3 and ToSkip 1 give 导入完成：添加 3 条，跳过 1 条。
    const QString told = QStringLiteral("导入完成：添加 %1 条，跳过 %2 条。").arg(plan.ToAdd()).arg(plan.ToSkip());
    // boxes is captured by reference and the message by value, so the callback does not depend on
    // this function's locals.
    control.ImportCalendar(plan, [&boxes, told](const EditResult& result) {
        if (result.done)
            boxes.ShowInfo(told);
        else
            boxes.ShowError(QStringLiteral("导入失败，没有写入任何内容：") + result.failure);
    });
}

void ExportRunLogFile(QWidget* parent, RunLog& log, MessageBoxes& boxes)
{
    const QString path = AskCsvSavePath(parent, "dlgExportLog", QStringLiteral("导出运行日志"), QStringLiteral("运行日志.csv"));
    if (path.isEmpty()) return;
    // ExportCsv reports failure as a non-empty text; an empty one means the file was written.
    const QString error = log.ExportCsv(path);
    if (!error.isEmpty())
        boxes.ShowError(error);
    else
        boxes.ShowInfo(QStringLiteral("运行日志已导出到：%1").arg(path));
}

void ExportPlansFile(QWidget* parent, const std::vector<PlanRow>& plans, MessageBoxes& boxes)
{
    const QString path = AskCsvSavePath(parent, "dlgExportPlans", QStringLiteral("导出计划"), QStringLiteral("播放计划.csv"));
    if (path.isEmpty()) return;
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any existing file as it was.
    QSaveFile file(path);
    // The checks short-circuit: the first step that fails skips the rest, and errorString
    // describes that failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(PlanCsv::Write(plans)) < 0 || !file.commit()) {
        boxes.ShowError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
        return;
    }
    boxes.ShowInfo(QStringLiteral("已导出 %1 个计划到：%2").arg(plans.size()).arg(path));
}

void ImportPlansFile(QWidget* parent, BellControl& control, MessageBoxes& boxes)
{
    const QString path =
        AskOpenPath(parent, "dlgImportPlans", QStringLiteral("选择计划文件"), QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        boxes.ShowError(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
        return;
    }
    // 16 MiB (16777216 bytes). The size is checked before readAll, so an oversized file is never
    // read into memory.
    constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    if (file.size() > kMaxBytes) {
        boxes.ShowError(QStringLiteral("文件 %1 太大（超过 16 MB），未导入。").arg(path));
        return;
    }
    // fileError covers problems with the file as a whole; problems of single rows are in each
    // row's error and are shown in the preview.
    const PlanCsv::Parsed parsed = PlanCsv::Read(file.readAll());
    if (!parsed.fileError.isEmpty()) {
        boxes.ShowError(QStringLiteral("无法导入 %1：%2").arg(path, parsed.fileError));
        return;
    }

    // The preview: each row and what is wrong with it.
    QDialog preview(parent);
    preview.setObjectName(QStringLiteral("dlgPlanPreview"));
    preview.setWindowTitle(QStringLiteral("导入计划"));
    auto* layout = new QVBoxLayout(&preview);
    // The widgets become children of preview through the layout and are deleted with it when the
    // function returns.
    auto* rows = new QTreeWidget;
    rows->setObjectName(QStringLiteral("lstRows"));
    rows->setAccessibleName(QStringLiteral("要导入的计划"));
    rows->setRootIsDecorated(false);
    rows->setHeaderLabels({QStringLiteral("行"), QStringLiteral("计划类型"), QStringLiteral("计划名称"), QStringLiteral("开始时间"),
                           QStringLiteral("问题")});
    int wrong = 0;
    for (const PlanCsv::Row& row : parsed.rows) {
        // The constructor appends the item to rows. The columns follow the header labels, with the
        // row's error in column 4.
        auto* item = new QTreeWidgetItem(rows, {QString::number(row.line), row.plan.PlanType, row.plan.PlanName,
                                                row.plan.BeginTime, row.error});
        if (!row.error.isEmpty()) {
            ++wrong;
            // Column 4 is 问题, the last column, which ShowProblemsWhole stretches and wraps.
            SetRowProblem(item, 4, row.error);
        }
    }
    ShowProblemsWhole(rows);
    layout->addWidget(rows, 1);
    // For example, two faulty rows give 有 2 行有误…, while five rows with no faults give 共 5
    // 个计划，确认后导入。
    auto* summary = new QLabel(wrong ? QStringLiteral("有 %1 行有误（见“问题”一列），改正文件后再导入；未导入任何计划。").arg(wrong)
                                     : QStringLiteral("共 %1 个计划，确认后导入。").arg(parsed.rows.size()));
    summary->setObjectName(QStringLiteral("lblSummary"));
    summary->setWordWrap(true);
    layout->addWidget(summary);
    auto* buttons = new QDialogButtonBox;
    auto* importButton = buttons->addButton(QStringLiteral("导入"), QDialogButtonBox::AcceptRole);
    importButton->setObjectName(QStringLiteral("btnImport"));
    // Import is offered only for a file that has rows and no row errors, so an empty file also
    // leaves the button greyed.
    importButton->setEnabled(wrong == 0 && !parsed.rows.empty());
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &preview, &QDialog::reject);
    // The accepted signal does not close the dialog. It starts the import, and the dialog closes
    // only from the callback, and only on success. The lambda captures by reference, so it relies
    // on the locals living while preview.exec runs.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &preview, [&] {
        std::vector<PlanRow> plans;
        for (const PlanCsv::Row& row : parsed.rows) plans.push_back(row.plan);
        // Once, while the engine answers; the box may be gone by then.
        importButton->setEnabled(false);
        // The QPointer becomes null if the dialog is destroyed. rows and summary are the dialog's
        // children, so a live dialog means they are live too.
        QPointer<QDialog> shown(&preview);
        control.ImportPlans(plans, [shown, rows, summary](const EditResult& result) {
            if (!shown) return;
            if (result.done) {
                shown->accept();
                return;
            }
            // problems is indexed by row in file order, the order in which the items were added.
            // Bounding i by both counts covers a list shorter or longer than the preview.
            for (int i = 0; i < rows->topLevelItemCount() && i < result.problems.size(); ++i) {
                if (!result.problems[i].isEmpty()) SetRowProblem(rows->topLevelItem(i), 4, result.problems[i]);
            }
            // An empty failure means the engine refused because of row problems, such as a name
            // already in the list; otherwise its failure text is shown.
            summary->setText(result.failure.isEmpty()
                                 ? QStringLiteral("未导入任何计划：有的名称在列表中已存在或无法写入（见“问题”一列）。")
                                 : QStringLiteral("未导入任何计划：") + result.failure);
        });
    });
    preview.resize(640, 480);
    // Accepted is reached only through the callback's accept(), that is, after a successful
    // import.
    if (preview.exec() != QDialog::Accepted) return;
    boxes.ShowInfo(QStringLiteral("已导入 %1 个计划。").arg(parsed.rows.size()));
}
