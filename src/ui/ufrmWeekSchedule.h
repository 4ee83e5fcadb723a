#pragma once

#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QTreeWidget;
struct ScheduleEntry;

// "本周播放安排": today and the next six days, every plan that will play and,
// greyed, the enabled plans that will not, with why. Modeless; filled
// afresh each time it is opened.
class TfrmWeekSchedule : public QDialog {
    Q_OBJECT
public:
    using Source = std::function<std::vector<ScheduleEntry>()>;
    explicit TfrmWeekSchedule(Source source, QWidget* parent = nullptr);

    void OpenAndFill();
    void Fill();

private:
    Source source_;
    QTreeWidget* list_ = nullptr;
    QLabel* summary_ = nullptr;
};
