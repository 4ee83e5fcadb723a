#pragma once

#include <QDialog>

struct CalendarImportPlan;

// The preview of an iCalendar import: every entry with what will happen to
// it (added, or skipped and why); nothing is written unless the user
// presses "导入".
class TfrmImportCalendar : public QDialog {
    Q_OBJECT
public:
    TfrmImportCalendar(const CalendarImportPlan& plan, QWidget* parent = nullptr);
};
