#pragma once

#include <QDate>
#include <QString>
#include <variant>
#include <vector>

#include "ChangeRecorder.h"
class SqliteHelper;

// Holidays and make-up workdays read from an iCalendar file (a year's
// holiday plan, as official and "chinese-days" calendars publish it): every
// all-day event. Its SUMMARY alone decides what it is: a trailing marker
// "班" or "补班" (in brackets of either width, or after a space) makes it a
// make-up workday, "休" or no marker a holiday period; the marker is not part
// of the name, and DESCRIPTION is never read. DTEND is exclusive; an event
// without one lasts its one day. A repeating event (RRULE) gives each of its
// days up to two years ahead.
struct CalendarEntry {
    enum class Kind { Holiday, Workday };
    Kind kind = Kind::Holiday;
    QString name;       // without its marker
    QDate begin;
    QDate end;          // holidays: the last day; workdays: the same as begin
    bool skip = false;  // already there, or not usable
    QString why;        // why it is skipped
    int followWeekday = 1;  // workdays: the weekday (1 = Monday) whose plans it follows
};

// What importing a file would do: every entry, in file order, each marked to
// be added or skipped.
struct CalendarImportPlan {
    std::vector<CalendarEntry> entries;
    int ToAdd() const;
    int ToSkip() const;
};

// The event's name and kind from its SUMMARY.
CalendarEntry::Kind KindOfSummary(const QString& summary, QString* name);

// Reads the file: the entries (events that cannot be used among them,
// skipped with the reason), or the message for a file that cannot be read,
// is not UTF-8, is not an iCalendar file or has no all-day event to add.
// Repeats are expanded up to two years after `today`.
std::variant<std::vector<CalendarEntry>, QString> ReadCalendarFile(const QString& path, const QDate& today);

// Marks the entries already in the database (the same dates and name, markers
// left out on both sides; a make-up workday on a date that has one) and
// repeats within the file. A failed select throws.
CalendarImportPlan PlanCalendarImport(SqliteHelper& store, std::vector<CalendarEntry> entries);

// Writes the entries to add, all in one transaction, enabled, make-up
// workdays following their chosen weekday. Throws SqliteError and writes
// nothing on failure.
void ApplyCalendarImport(SqliteHelper& store, const CalendarImportPlan& plan, ChangeRecorder* changes = nullptr,
                         const ChangeActor& by = ChangeActor::Window());

static constexpr int kCalendarRepeatYears = 2;
