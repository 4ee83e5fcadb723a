#pragma once

#include "ChangeRecorder.h"
#include "PlanRow.h"

#include <QString>
#include <utility>
#include <vector>

class MessageBoxes;
class PlanBook;
class SqliteHelper;
class RowTableModel;

// The four plan lists and the holiday list: loading them from the database
// and the commands of their context menus. Every command acts on the
// table's focused row and does nothing when there is none.
class PlanLists {
public:
    // `book` (when given) gets the plans of each plan list loaded;
    // `changes` (when given) records every change written here.
    PlanLists(SqliteHelper& store, MessageBoxes& boxes, RowTableModel& holidayTable,
              RowTableModel* workdayTable = nullptr, PlanBook* book = nullptr, ChangeRecorder* changes = nullptr);

    // Runs the statements in one transaction with the change's record; a
    // failure is shown in a plain box and gives false. `changed`: the rows
    // each statement changed. Every edit of the lists is written so.
    bool Write(const std::vector<SqlStatement>& statements, const Change& change, std::vector<int>* changed = nullptr);
    // The record of changes, when there is one.
    ChangeRecorder* Changes() const { return changes_; }
    // Whether a view shows the plan tables. Without one (the service) a
    // kind's plans are loaded into the book alone: the records are what the
    // bells use, and the tables' text rows would only take memory and time.
    void SetViewed(bool viewed) { viewed_ = viewed; }
    // Who the changes written here are recorded as made by.
    void SetActor(const ChangeActor& actor) { actor_ = actor; }
    // A plan as the record of changes shows it: "早读（每天定时播放，每天 08:00:00-08:00:30，/m/a.mp3）".
    static QString Describe(const PlanRow& plan);

    // Refills a plan table with the enabled and disabled plans of a kind, by
    // begin time. A failed select throws and leaves the table as it was.
    void ReloadPlanTable(RowTableModel& table, const QString& kind);
    // Reloads the tables of several kinds (kind, table) from one read of the
    // plans: at start, every plan list at once.
    void ReloadPlanTables(const std::vector<std::pair<QString, RowTableModel*>>& tables);
    // The rows of tb_Plan no list shows because their kind or status is no
    // word of the program's (written by another tool): what is wrong with
    // each, at most `limit` of them.
    QStringList UnlistedPlans(int limit = 5);
    void ReloadHolidayTable();

    // Deletes the focused plan at once, or, after a Yes, every plan of the kind.
    void DeletePlans(const QString& kind, RowTableModel& table, bool onlyFocused);
    void DeleteHolidays(bool onlyFocused);
    void SetFocusedPlanStatus(const QString& kind, RowTableModel& table, const QString& status);
    void SetAllPlansStatus(const QString& kind, RowTableModel& table, const QString& status);
    void SetHolidayStatus(bool enable, bool onlyFocused);
    // The make-up workday list, with the holiday list's commands.
    void ReloadWorkdayTable();
    void DeleteWorkdays(bool onlyFocused);
    void SetWorkdayStatus(bool enable, bool onlyFocused);
    // Stores a plan's status and, when that worked, reloads its table.
    void SetPlanStatus(const QString& kind, RowTableModel& table, const QString& id, const QString& status);

    static QString DeleteAllPlansQuestion(const QString& kind);
    static QString DeleteAllHolidaysQuestion();
    static QString DeleteAllWorkdaysQuestion();

private:
    // A kind's plans, as read, into the book and the table.
    void Show(RowTableModel& table, const QString& kind, const std::vector<PlanRow>& plans);
    // Removes the output rows whose plans are gone.
    void DeleteOrphanOutputs();

public:
    // Every plan of the file, of every kind and status, in the order they were made.
    std::vector<PlanRow> AllPlans();
    // The holiday and make-up workday tables differ only in these.
    struct SideTable {
        QString table;
        int idColumn;
        std::vector<const char*> fields;
        QString orderBy;
        QString deleteAllQuestion;
    };
    static const SideTable kHolidays;
    static const SideTable kWorkdays;
    void ReloadSide(const SideTable& side, RowTableModel& table);
    // A holiday's or make-up day's row as the record of changes shows it.
    static QString SideRowText(const RowTableModel& table, int row);
    void DeleteSide(const SideTable& side, RowTableModel& table, bool onlyFocused);
    void SetSideStatus(const SideTable& side, RowTableModel& table, bool enable, bool onlyFocused);

    SqliteHelper& store_;
    MessageBoxes& boxes_;
    RowTableModel& holidayTable_;
    RowTableModel* workdayTable_;
    PlanBook* book_;
    ChangeRecorder* changes_;
    ChangeActor actor_ = ChangeActor::Window();
    bool viewed_ = true;
};

// Text colours of the status words: enabled green, disabled red.
struct StatusColors {
    static constexpr quint32 Enabled = 0x008000;
    static constexpr quint32 Disabled = 0xFF0000;
    static constexpr quint32 Playing = 0x008000;
    static constexpr quint32 Waiting = 0x0000FF;
};
