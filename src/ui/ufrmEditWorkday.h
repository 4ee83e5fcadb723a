#pragma once

#include "BellControl.h"

#include <optional>

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class Clock;
class MessageBoxes;
struct RowCells;

// "调休上班日": adds and changes make-up workdays, in the holiday editor's
// style. Created once, shown without blocking the main window, hidden on
// close, its contents kept.
class TfrmEditWorkday : public QDialog {
    Q_OBJECT
public:
    TfrmEditWorkday(ControlSource control, MessageBoxes& boxes, const Clock& clock, QWidget* parent = nullptr);

    void OpenForAdd();
    // Loads the row and shows the dialog; a row whose values cannot be read
    // is reported and the dialog left as it was.
    void OpenForChange(const RowCells& row);
    void btnOkClick();

private:
    // What the engine answered about the make-up day just saved.
    void Saved(const EditResult& result, bool adding);

    ControlSource control_;
    MessageBoxes& boxes_;
    std::optional<QString> editingId_;  // the row being changed; none while adding
    QLineEdit* edtWorkdayName_ = nullptr;
    QDateEdit* deWorkDate_ = nullptr;
    QComboBox* cbbFollowWeekday_ = nullptr;
    QLabel* lblMsg_ = nullptr;
    QPushButton* btnOk_ = nullptr;
};
