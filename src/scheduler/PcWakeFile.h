#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <vector>

class CalendarRules;
class Clock;
class PlanBook;
struct ScheduleEntry;

// The moments the bell computer is to be woken by its real-time clock:
// MinutesBefore the first bell of each of the coming kDays days that has
// bells (holidays, make-up days and timetables decided as the week view
// decides them), kept in the Data folder's "wake.times", a moment a line.
// The system timer that `jiyinctl wake install` sets up (root's) follows
// that file. The file is written only when the moments change, on a thread
// of its own, never on the bells'.
class PcWakeFile : public QObject {
    Q_OBJECT
public:
    PcWakeFile(const Clock& clock, const CalendarRules& rules, PlanBook& plans, QString path);
    ~PcWakeFile() override;

    void SetMinutesBefore(int minutes);
    // The bells may have changed: the moments are worked out again at the
    // next Tick.
    void BellsChanged() { dirty_ = true; }
    // Once a second: a new day or a change works the moments out again.
    void Tick();
    // Waits for a write under way (the end of the program, tests).
    void WaitForWrite();

    static constexpr int kDays = 8;
    static inline const QString kFileName = QStringLiteral("wake.times");
    // The moments for that week's entries, after `now`, in order.
    static QList<QDateTime> Moments(const std::vector<ScheduleEntry>& week, int minutesBefore, const QDateTime& now);
    // The file's text for them.
    static QString Text(const QList<QDateTime>& moments, int minutesBefore);
    // The moments a file's text gives (well-formed lines only); how a
    // reader with more rights than the writer takes them.
    static QList<QDateTime> Parse(const QString& text);

signals:
    void Written(const QString& text);
    // The file could not be written: why.
    void Failed(const QString& error);

private:
    const Clock& clock_;
    const CalendarRules& rules_;
    PlanBook& plans_;
    QString path_;
    int minutesBefore_ = 10;
    bool dirty_ = true;
    QDate workedOn_;
    QString written_;
    class QThreadPool* pool_;
};
