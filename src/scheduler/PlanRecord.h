#pragma once

#include "MusicPlayer.h"
#include "PlanRow.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <optional>

enum class PlanKind { Once, Day, Week, Month, Unknown };

// A plan as the scheduler uses it: its stored texts read once, when its
// table is loaded, into dates, times and numbers. What cannot be read is
// found then, not when its bell is due.
struct PlanRecord {
    PlanRow row;  // the stored texts, handed on as they are to playback and the run log
    PlanKind kind = PlanKind::Unknown;
    bool enabled = false;
    QDate date;                    // a one-off plan's date
    std::array<bool, 7> weekdays{};  // a weekly plan's days, Monday first
    int monthDay = 0;              // a monthly plan's day of the month
    QTime begin;                   // invalid when unreadable
    QTime end;                     // invalid when unreadable: the plan ends with its music
    bool limited = false;          // it has a limit range (silent on those dates)
    QDate limitBegin, limitEnd;
    OutputChannels channels = OutputChannels::Both;
    int fadeSeconds = 0;  // 0: no fade
    // A spoken plan says its text (placeholders filled for its second)
    // instead of playing its music file, `repeat` times with a pause between.
    bool spoken = false;
    QString speech;
    int repeat = 1;
    // The timetable it belongs to (empty: whatever timetable applies) and
    // its week rotation: week `cycleWeek` of every `cycleWeeks` (0: every
    // week), counted from `anchor` (invalid: the school's first week).
    QString scheme;
    int cycleWeeks = 0;
    int cycleWeek = 0;
    QDate anchor;
    // Why it cannot ring, one message per unreadable value; empty when it can.
    QStringList problems;
    // A limit date could not be read: the plan is skipped on the days it
    // would play, and the week view says why.
    bool badLimit = false;

    bool CanRing() const { return problems.isEmpty(); }
    // Whether its own day rule names the date (holidays, limits and make-up
    // days aside); `weekday` (1 .. 7) is whose weekly plans play on it.
    bool NamesDay(const QDate& date, int weekday) const;
    // The begin time as seconds into the day; -1 when unreadable.
    int BeginSecondOfDay() const { return begin.isValid() ? begin.msecsSinceStartOfDay() / 1000 : -1; }
};

PlanKind PlanKindOf(const QString& word);

// Reads a stored plan. Never fails: what cannot be read is in `problems`.
PlanRecord ReadPlan(const PlanRow& row);
