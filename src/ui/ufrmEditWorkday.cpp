/*
 * Edits one make-up workday: a name, its date and the weekday whose plans it follows, laid out as
 * a small editor over the common foot. OpenForAdd and OpenForChange set editingId_, the title and
 * the OK text, then show the dialog. btnOkClick validates the fields through WorkdayWriter,
 * disables OK and hands the values to the engine through control_. Saved runs when the engine
 * answers: it re-enables OK and reports the outcome. editingId_ picks the add or change path and
 * is the ID sent with the save; it is empty while adding.
 */
#include "ufrmEditWorkday.h"
#include "AccessibleControls.h"
#include "PlayDate.h"

#include "CalendarRules.h"
#include "Clock.h"
#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "MessageBoxes.h"
#include "WorkdayWriter.h"
#include "RowTableModel.h"
#include "ufrmEditMaster.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// The date starts at the clock's day when the dialog is built. Because the dialog is kept, a later
// OpenForAdd shows whatever the fields last held.
TfrmEditWorkday::TfrmEditWorkday(ControlSource control, MessageBoxes& boxes, const Clock& clock, QWidget* parent)
    : QDialog(parent), control_(std::move(control)), boxes_(boxes)
{
    edtWorkdayName_ = new QLineEdit;
    edtWorkdayName_->setObjectName(QStringLiteral("edtWorkdayName"));
    edtWorkdayName_->setAccessibleName(QStringLiteral("调休上班日名称"));
    edtWorkdayName_->setMinimumWidth(194);
    deWorkDate_ = MakeDateEdit(clock.Now().date(), "deWorkDate", QStringLiteral("日期"), 194);
    cbbFollowWeekday_ = new NamedComboBox;
    cbbFollowWeekday_->setObjectName(QStringLiteral("cbbFollowWeekday"));
    cbbFollowWeekday_->setAccessibleName(QStringLiteral("按星期几上课"));
    // Items 0 to 6 hold weekdays 1 to 7 in PlayDate's words, so an item's index is its weekday
    // minus one; OpenForChange relies on this.
    for (int d = 1; d <= 7; ++d) cbbFollowWeekday_->addItem(PlayDate::WeekdayWord(d));
    cbbFollowWeekday_->setCurrentIndex(0);  // 周一
    // OK runs btnOkClick through the small editor, which shows any failure that btnOkClick throws
    // in boxes_.
    const EditorFoot foot = BuildSmallEditor(this, "frmEditWorkday",
                                             {{QStringLiteral("名称:"), edtWorkdayName_},
                                              {QStringLiteral("日期:"), deWorkDate_},
                                              {QStringLiteral("按…上课:"), cbbFollowWeekday_}},
                                             boxes_, [this] { btnOkClick(); });
    lblMsg_ = foot.lblMsg;
    btnOk_ = foot.ok;
}

void TfrmEditWorkday::OpenForAdd()
{
    editingId_.reset();
    setWindowTitle(QStringLiteral("添加: 调休上班日"));
    btnOk_->setText(QStringLiteral("添加"));
    ShowInFront(this);
}

void TfrmEditWorkday::OpenForChange(const RowCells& row)
{
    const QString& dateText = row.cells[WorkdayColumn::WorkDate];
    const QString& follow = row.cells[WorkdayColumn::FollowWeekday];
    const auto date = DateTimeText::ParseDate(dateText);
    // Both stored values are checked before any control or editingId_ is touched, so a row that
    // cannot be read leaves the dialog as it was.
    if (!date) {
        boxes_.ShowError(QStringLiteral("无法修改：日期“%1”不是有效的日期（应为 yyyy-MM-dd）。").arg(dateText));
        return;
    }
    // WeekdayOf gives 0 for a word it does not know. A known word such as 周三 gives 3, which
    // selects item 2 below.
    if (PlayDate::WeekdayOf(follow) == 0) {
        boxes_.ShowError(QStringLiteral("无法修改：上课星期“%1”无法识别（应为 周一 至 周日）。").arg(follow));
        return;
    }
    editingId_ = row.cells[WorkdayColumn::ID];
    edtWorkdayName_->setText(row.cells[WorkdayColumn::WorkdayName]);
    deWorkDate_->setDate(*date);
    cbbFollowWeekday_->setCurrentIndex(PlayDate::WeekdayOf(follow) - 1);
    setWindowTitle(QStringLiteral("修改: 调休上班日"));
    btnOk_->setText(QStringLiteral("修改"));
    ShowInFront(this);
}

void TfrmEditWorkday::btnOkClick()
{
    WorkdayValues values;
    // ValidateWorkdayFields fills values and returns a text when a field does not pass. That text
    // goes to the status line and nothing is sent.
    if (auto failure = WorkdayWriter::ValidateWorkdayFields(edtWorkdayName_->text(), deWorkDate_->date(),
                                                            cbbFollowWeekday_->currentText(), values)) {
        lblMsg_->setText(*failure);
        // Focus moves to the name only when the name is blank; any other failure leaves focus
        // where it was.
        if (edtWorkdayName_->text().trimmed().isEmpty()) edtWorkdayName_->setFocus();
        return;
    }
    // The path is fixed now, because the answer may arrive after the dialog has been opened again
    // for another row.
    const bool adding = !editingId_;
    // OK stays disabled until Saved runs, so a second click cannot send another save while this
    // one is pending.
    btnOk_->setEnabled(false);
    control_().SaveWorkday(editingId_.value_or(QString()), values,
                           [dialog = QPointer<TfrmEditWorkday>(this), adding](const EditResult& result) {
                               if (dialog) dialog->Saved(result, adding);
                           });
}

void TfrmEditWorkday::Saved(const EditResult& result, bool adding)
{
    btnOk_->setEnabled(true);
    // The engine's failure text, when there is one, is shown in a plain box on both the add and
    // the change path.
    if (!result.failure.isEmpty()) boxes_.ShowPlain(result.failure);
    if (adding) {
        // When adding, the outcome goes to the status line, or 添加失败！ when the engine gave no text.
        // On success only the name is cleared, so the date and weekday stay ready for the next
        // day.
        lblMsg_->setText(result.text.isEmpty() ? QStringLiteral("添加失败！") : result.text);
        if (result.done) edtWorkdayName_->clear();
        return;
    }
    // A taken date is said on the status line; the change's outcome in a box.
    if (!result.done && result.text != QStringLiteral("修改失败！") && !result.text.isEmpty()) {
        lblMsg_->setText(result.text);
        return;
    }
    // Reached on success, or when the text is empty or 修改失败！. Only a successful change hides the
    // dialog.
    boxes_.ShowInfo(result.done ? QStringLiteral("修改成功！") : QStringLiteral("修改失败！"));
    if (result.done) hide();
}
