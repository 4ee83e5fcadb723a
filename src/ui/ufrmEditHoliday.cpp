/*
 * Builds the holiday editor and saves through the engine. The constructor makes the name field and
 * two date fields and hands them to BuildSmallEditor, whose OK button calls btnOkClick. OpenForAdd
 * clears editingId_ so that a save adds a holiday. OpenForChange fills the fields from a table row
 * and records its ID, so that a save changes that row. btnOkClick validates the fields, disables
 * OK and sends the values; Saved gets the engine's answer, re-enables OK and reports the result.
 */
#include "ufrmEditHoliday.h"

#include "Clock.h"
#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "HolidayWriter.h"
#include "MessageBoxes.h"
#include "RowTableModel.h"
#include "ufrmEditMaster.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

TfrmEditHoliday::TfrmEditHoliday(ControlSource control, MessageBoxes& boxes, const Clock& clock, QWidget* parent)
    : QDialog(parent), control_(std::move(control)), boxes_(boxes)
{
    edtHolidayName_ = new QLineEdit;
    edtHolidayName_->setObjectName(QStringLiteral("edtHolidayName"));
    edtHolidayName_->setAccessibleName(QStringLiteral("节假日名称"));
    edtHolidayName_->setMinimumWidth(194);
    // Both dates start at today's date from the given clock.
    const QDate today = clock.Now().date();
    deBeginDate_ = MakeDateEdit(today, "deBeginDate", QStringLiteral("开始日期"), 194);
    deEndDate_ = MakeDateEdit(today, "deEndDate", QStringLiteral("结束日期"), 194);
    const EditorFoot foot = BuildSmallEditor(this, "frmEditHoliday",
                                             {{QStringLiteral("节假日名称:"), edtHolidayName_},
                                              {QStringLiteral("开始日期:"), deBeginDate_},
                                              {QStringLiteral("结束日期:"), deEndDate_}},
                                             boxes_, [this] { btnOkClick(); });
    lblMsg_ = foot.lblMsg;
    btnOk_ = foot.ok;
}

void TfrmEditHoliday::OpenForAdd()
{
    // Only the ID is reset; the fields keep whatever was last entered.
    editingId_.reset();
    setWindowTitle(QStringLiteral("添加: 排除节假日"));
    btnOk_->setText(QStringLiteral("添加"));
    ShowInFront(this);
}

void TfrmEditHoliday::OpenForChange(const RowCells& row)
{
    const QString& beginText = row.cells[HolidayColumn::BeginDate];
    const QString& endText = row.cells[HolidayColumn::EndDate];
    const auto begin = DateTimeText::ParseDate(beginText);
    const auto end = DateTimeText::ParseDate(endText);
    // The message names the first date that cannot be read: the start date if that one fails,
    // otherwise the end date.
    if (!begin || !end) {
        boxes_.ShowError(QStringLiteral("无法修改：%1“%2”不是有效的日期（应为 yyyy-MM-dd）。")
                             .arg(begin ? QStringLiteral("结束日期") : QStringLiteral("开始日期"), begin ? endText : beginText));
        return;
    }
    editingId_ = row.cells[HolidayColumn::ID];
    edtHolidayName_->setText(row.cells[HolidayColumn::HolidayName]);
    deBeginDate_->setDate(*begin);
    deEndDate_->setDate(*end);
    setWindowTitle(QStringLiteral("修改: 排除节假日"));
    btnOk_->setText(QStringLiteral("修改"));
    ShowInFront(this);
}

void TfrmEditHoliday::btnOkClick()
{
    HolidayValues values;
    if (auto failure =
            HolidayWriter::ValidateHolidayFields(edtHolidayName_->text(), deBeginDate_->date(), deEndDate_->date(), values)) {
        lblMsg_->setText(*failure);
        // Focus moves to the name only when the name is empty; other failures just show the
        // message.
        if (edtHolidayName_->text().trimmed().isEmpty()) edtHolidayName_->setFocus();
        return;
    }
    // The mode is taken before the asynchronous call, so the answer is reported as an add or a
    // change even if the dialog is reopened in the other mode meanwhile.
    const bool adding = !editingId_;
    btnOk_->setEnabled(false);
    // An empty ID is passed when adding.
    control_().SaveHoliday(editingId_.value_or(QString()), values,
                           [dialog = QPointer<TfrmEditHoliday>(this), adding](const EditResult& result) {
                               if (dialog) dialog->Saved(result, adding);
                           });
}

void TfrmEditHoliday::Saved(const EditResult& result, bool adding)
{
    btnOk_->setEnabled(true);
    // In both modes, failure text is shown in a box before the mode's own message.
    if (!result.failure.isEmpty()) boxes_.ShowPlain(result.failure);
    if (adding) {
        lblMsg_->setText(result.text.isEmpty() ? QStringLiteral("添加失败！") : result.text);
        // After a successful add only the name is cleared, so the dates stay for the next entry.
        if (result.done) edtHolidayName_->clear();
        return;
    }
    // A change tells its outcome in a box.
    boxes_.ShowInfo(result.done ? QStringLiteral("修改成功！") : QStringLiteral("修改失败！"));
    // A successful change closes the dialog; a failed one stays open so it can be corrected.
    if (result.done) hide();
}
