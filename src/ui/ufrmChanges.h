#pragma once

#include "ChangeRecorder.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <vector>

class QDateEdit;
class QLabel;
class QTreeWidget;

// "变更记录": who changed what on a day, from where, with the values before
// and after; the day chosen above the list (today when opened). Modeless;
// read afresh when opened and when the day changes.
class TfrmChanges : public QDialog {
    Q_OBJECT
public:
    // The changes of a day; throws what the store throws.
    using Source = std::function<std::vector<ChangeRow>(const QDate&)>;
    TfrmChanges(Source source, std::function<QDate()> today, QWidget* parent = nullptr);

    void OpenAndFill();
    void Fill();

private:
    Source source_;
    std::function<QDate()> today_;
    QDateEdit* day_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* summary_ = nullptr;
};
