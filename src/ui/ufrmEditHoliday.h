#pragma once

#include "BellControl.h"

#include <optional>

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class Clock;
class MessageBoxes;
struct RowCells;

// "排除节假日": adds and changes holiday periods. Created once, shown
// without blocking the main window, hidden on close, its contents kept.
class TfrmEditHoliday : public QDialog {
    Q_OBJECT
public:
    TfrmEditHoliday(ControlSource control, MessageBoxes& boxes, const Clock& clock, QWidget* parent = nullptr);

    void OpenForAdd();
    // Loads the row and shows the dialog; a row whose dates cannot be read is
    // reported and not shown.
    void OpenForChange(const RowCells& row);
    void btnOkClick();

private:
    // What the engine answered about the holiday just saved.
    void Saved(const EditResult& result, bool adding);

    ControlSource control_;
    MessageBoxes& boxes_;
    std::optional<QString> editingId_;  // the row being changed; none while adding
    QLineEdit* edtHolidayName_ = nullptr;
    QDateEdit* deBeginDate_ = nullptr;
    QDateEdit* deEndDate_ = nullptr;
    QLabel* lblMsg_ = nullptr;
    QPushButton* btnOk_ = nullptr;
};
