#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QTreeWidget;
struct ScheduleEntry;

// "本周播放安排": today and the next six days under a heading each, every
// plan that will play and, greyed, the enabled plans that will not, with
// why, and today's bells whose time has passed. Modeless; filled afresh
// each time it is opened.
class TfrmWeekSchedule : public QDialog {
    Q_OBJECT
public:
    using Source = std::function<std::vector<ScheduleEntry>()>;
    using Now = std::function<QDateTime()>;
    TfrmWeekSchedule(Source source, Now now, QWidget* parent = nullptr);

    void OpenAndFill();
    void Fill();
    // What a day's heading adds: its timetable and week ("冬季作息，第 3 周").
    void SetDayNote(std::function<QString(const QDate&)> note) { dayNote_ = std::move(note); }

private:
    Source source_;
    Now now_;
    std::function<QString(const QDate&)> dayNote_;
    QTreeWidget* list_ = nullptr;
    QLabel* summary_ = nullptr;
};
