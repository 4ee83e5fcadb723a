#pragma once

#include "BellControl.h"
#include "CsesImport.h"
#include "SchemeCalendar.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

class MessageBoxes;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// "作息方案": the school's timetables, the date ranges each applies on, the
// one-day switches (a rainy day, an exam day), the first week that week
// rotations count from, and moving a timetable's plans by minutes. Every
// change goes to the engine that rings (BellControl); the window shows
// what the engine holds again when it says its timetables changed.
class TfrmSchemes : public QDialog {
    Q_OBJECT
public:
    struct Source {
        std::function<const SchemeCalendar&()> calendar;
        std::function<QHash<QString, int>()> planCounts;  // plans of each timetable
        std::function<QDate()> today;
        // "今天：冬季作息（日期范围 …），第 3 周".
        std::function<QString()> todayLine;
        // The make-up workdays: ID, and "名称 日期" as listed.
        std::function<std::vector<std::pair<qint64, QString>>()> makeUpDays;
        // A classroom timetable (CSES) file read into plans of a
        // timetable, or why not; `warnings` gets what was left out. Called
        // off the window's thread.
        std::function<std::variant<std::vector<PlanRow>, QString>(const QString& file, const CsesImport::Choice& choice,
                                                                   QStringList* warnings)>
            readTimetable;
    };
    TfrmSchemes(Source source, ControlSource control, MessageBoxes& boxes, QWidget* parent = nullptr);

    void OpenAndFill();
    // Shows what the engine holds now.
    void Fill();

private:
    QString Chosen() const;  // the timetable selected in the list
    void Send(SchemeEdit edit, std::function<void(const EditResult&)> then = {});
    void Told(const EditResult& result);
    void Add();
    void Rename();
    void Copy();
    void Delete();
    void SetDefault();
    void AddRange();
    void DeleteRange();
    void SwitchDay(bool on);
    void SaveAnchor();
    void Shift(bool apply);
    void SaveMakeUpWeek();
    // 导入课程表: the plans the chosen file gives, read on a thread of its
    // own (never the bells'), to `then`; none (told why) when it gives none.
    void TimetablePlans(std::function<void(const std::vector<PlanRow>&)> then);
    void PreviewTimetable();
    void ImportTimetable();

    Source source_;
    ControlSource control_;
    MessageBoxes& boxes_;
    QLabel* today_ = nullptr;
    QTreeWidget* schemes_ = nullptr;
    QLineEdit* name_ = nullptr;
    QTreeWidget* ranges_ = nullptr;
    QDateEdit* rangeBegin_ = nullptr;
    QDateEdit* rangeEnd_ = nullptr;
    QDateEdit* switchDate_ = nullptr;
    QComboBox* switchScheme_ = nullptr;
    QTreeWidget* switches_ = nullptr;
    QCheckBox* anchorSet_ = nullptr;
    QDateEdit* anchor_ = nullptr;
    QSpinBox* minutes_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QComboBox* makeUpDay_ = nullptr;
    QSpinBox* makeUpWeek_ = nullptr;
    QLineEdit* csesFile_ = nullptr;
    QLineEdit* csesScheme_ = nullptr;
    QLineEdit* csesStart_ = nullptr;
    QLineEdit* csesEnd_ = nullptr;
    QLabel* status_ = nullptr;
};
