#pragma once

#include <QDialog>

struct CalendarImportPlan;

// The preview of an iCalendar import: every entry with what will happen to
// it (added, or skipped and why), and for each make-up workday to add the
// weekday whose plans it follows, which the user may change (into `plan`);
// nothing is written unless the user presses "导入".
class TfrmImportCalendar : public QDialog {
    Q_OBJECT
public:
    TfrmImportCalendar(CalendarImportPlan& plan, QWidget* parent = nullptr);
};
