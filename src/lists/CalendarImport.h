#pragma once

#include <QDate>
#include <QString>
#include <variant>
#include <vector>

class SqliteHelper;

// Holidays and make-up workdays read from an iCalendar file (a year's
// holiday plan, as the "chinese-days" calendars publish it): every all-day
// event; one marked "班" (in its summary or description) is a make-up
// workday, any other a holiday period. DTEND is exclusive; an event without
// one lasts its one day.
struct CalendarEntry {
    enum class Kind { Holiday, Workday };
    Kind kind = Kind::Holiday;
    QString name;      // without the "(休)" / "(班)" marker
    QDate begin;
    QDate end;         // holidays: the last day; workdays: the same as begin
    bool skip = false;  // already there
    QString why;        // why it is skipped
};

// What importing a file would do: every entry, in file order, each marked to
// be added or skipped.
struct CalendarImportPlan {
    std::vector<CalendarEntry> entries;
    int ToAdd() const;
    int ToSkip() const;
};

// Reads the file: the entries, or the message for a file that is not an
// iCalendar file or has no all-day events.
std::variant<std::vector<CalendarEntry>, QString> ReadCalendarFile(const QString& path);

// Marks the entries already in the database (same name and dates; a make-up
// workday on a date that has one) and repeats within the file. A failed
// select throws.
CalendarImportPlan PlanCalendarImport(SqliteHelper& store, std::vector<CalendarEntry> entries);

// Writes the entries to add, all in one transaction, enabled, make-up
// workdays following Monday. Throws SqliteError and writes nothing on failure.
void ApplyCalendarImport(SqliteHelper& store, const CalendarImportPlan& plan);
