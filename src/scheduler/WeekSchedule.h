#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <array>
#include <QString>
#include <optional>
#include <vector>

class CalendarRules;
class PlanBook;

// One plan on one day of the week view.
struct ScheduleEntry {
    QDate date;
    QString time;    // its begin time
    QString kind;
    QString name;
    QString music;
    bool plays = false;
    QString reason;  // why it stays silent; for a plan playing by a make-up day, the note
    QString output = {};  // the sink it plays on; empty: the default output
    QString planId = {};
    bool spoken = false;  // it speaks a text: its music is not looked for
    QString scheme = {};  // the timetable the plan belongs to; empty: none
    QString rotation = {};  // its week rotation; empty: every week
};

// What plays from `from` for `days` days, by date and time: every enabled
// plan whose own day rule names a day, and whether it plays then, decided by
// the scheduler's own rules (holidays, limit ranges, make-up workdays).
// With `mutedFrom` set (今日静音), that day's daily, weekly and monthly bells
// from then on stay silent: "不播放：今日静音".
std::vector<ScheduleEntry> BuildWeekSchedule(const CalendarRules& rules, PlanBook& plans, const QDate& from,
                                             int days = 7, const QDateTime& mutedFrom = {});
inline const QString kMutedReason = QStringLiteral("不播放：今日静音");

// The next plan to play after a moment, for the main window's line. Its list
// of today's and tomorrow's bells is kept until a table changes or the date
// turns, so asking once a second costs a lookup.
class NextBellFinder : public QObject {
    Q_OBJECT
public:
    NextBellFinder(const CalendarRules& rules, PlanBook& plans);

    struct Bell {
        QDateTime at;
        QString name;
        QString music;
        QString output = {};  // empty: the default output
        QString planId = {};
        QString kind = {};
        bool spoken = false;
    };
    std::optional<Bell> After(const QDateTime& now);
    // The bells in (after, upTo], which lie within today and tomorrow of `now`.
    std::vector<Bell> Between(const QDateTime& now, const QDateTime& after, const QDateTime& upTo);
    // "下一个计划：今天 HH:mm:ss 名称（还有 hh:mm:ss）" (明天, or the date of
    // a later day), with "，按冬季作息" when the school has timetables, or
    // "下一个计划：无".
    QString Line(const QDateTime& now);
    // The daily, weekly and monthly bells of that date are silenced (今日静音):
    // they are not next. An invalid date silences none.
    void SetMutedDate(const QDate& date) { mutedDate_ = date; }

private:
    void Build(const QDateTime& now);

    const CalendarRules& rules_;
    PlanBook& plans_;
    QDate built_;
    // Each plan table's share is built again only when that table changed
    // (a one-off plan's status changes after every run of it).
    std::array<bool, 4> dirty_{true, true, true, true};
    std::array<std::vector<Bell>, 4> shares_;
    std::vector<Bell> bells_;  // today's and tomorrow's, by time
    QDate mutedDate_;
    bool Silenced(const Bell& bell) const;
};
