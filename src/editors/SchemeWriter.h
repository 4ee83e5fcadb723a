#pragma once

#include "EditResult.h"
#include "SchemeEdit.h"

#include <QString>

class PlanLists;
class SqliteHelper;

// Writes the changes of the timetables (作息方案) and their calendar, each
// checked first and stored with its record in one transaction.
class SchemeWriter {
public:
    SchemeWriter(SqliteHelper& store, PlanLists& lists);

    // `reread` gets what to read again when it was stored: "作息方案" for the
    // timetables alone, empty for the plans too. A shift's preview (and a
    // refused shift) lists each plan's move in `problems`.
    EditResult Apply(const SchemeEdit& edit, QString* reread);

    // A timetable's name as stored, or why it cannot be one.
    static QString NameProblem(const QString& name);
    static constexpr int kMaxNameChars = 40;

private:
    EditResult Add(const SchemeEdit& e);
    EditResult Rename(const SchemeEdit& e);
    EditResult Copy(const SchemeEdit& e);
    EditResult Delete(const SchemeEdit& e);
    EditResult SetDefault(const SchemeEdit& e);
    EditResult SetNote(const SchemeEdit& e);
    EditResult AddRange(const SchemeEdit& e);
    EditResult DeleteRange(const SchemeEdit& e);
    EditResult SwitchDay(const SchemeEdit& e);
    EditResult ClearDay(const SchemeEdit& e);
    EditResult SetAnchor(const SchemeEdit& e);
    EditResult SetMakeUpWeek(const SchemeEdit& e);
    EditResult Shift(const SchemeEdit& e);

    bool Exists(const QString& name);
    // An edit refused before anything was written (`text` says why), and
    // the outcome of a write (the store's words in `failure`).
    static EditResult Refused(const QString& why);
    EditResult Written(bool done, const QString& text);

    SqliteHelper& store_;
    PlanLists& lists_;
};
