#pragma once

#include "ChangeRecorder.h"
#include "PlanRow.h"

#include <QString>
#include <utility>
#include <vector>

class PlanBook;
class SqliteHelper;
class RowTableModel;

// The four plan lists and the holiday list: loading them from the database
// and the commands of their context menus, each on a row named by its ID
// (or on every row of the list when the ID is empty). A command that wrote
// gives true; the caller reads the list again.
class PlanLists {
public:
    // `book` (when given) gets the plans of each plan list loaded;
    // `changes` (when given) records every change written here.
    PlanLists(SqliteHelper& store, RowTableModel& holidayTable,
              RowTableModel* workdayTable = nullptr, PlanBook* book = nullptr, ChangeRecorder* changes = nullptr);

    // Runs the statements in one transaction with the change's record; a
    // failure gives false and is kept as LastFailure. `changed`: the rows
    // each statement changed. Every edit of the lists is written so.
    // `ids`: each statement's last inserted row.
    bool Write(const std::vector<SqlStatement>& statements, const Change& change, std::vector<int>* changed = nullptr,
               std::vector<qint64>* ids = nullptr);
    // Why the last command that gave false did not write (the store's
    // words, or that the row is gone).
    const QString& LastFailure() const { return lastFailure_; }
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
    // One plan of the kind read again (after a change of it alone): the
    // book takes it in its place, or lets it go; the table shows the book.
    // Without a book, the whole kind is read again.
    void ReloadPlan(RowTableModel& table, const QString& kind, const QString& id);
    // Reloads the tables of several kinds (kind, table) from one read of the
    // plans: at start, every plan list at once.
    void ReloadPlanTables(const std::vector<std::pair<QString, RowTableModel*>>& tables);
    // The rows of tb_Plan no list shows because their kind or status is no
    // word of the program's (written by another tool): what is wrong with
    // each, at most `limit` of them.
    QStringList UnlistedPlans(int limit = 5);
    void ReloadHolidayTable();

    // Deletes the plan of that ID and kind, or every plan of the kind.
    bool DeletePlans(const QString& kind, const QString& id);
    // Sets the status of that plan, or of every plan of the kind.
    bool SetPlanStatus(const QString& kind, const QString& id, const QString& status);
    // The make-up workday list, with the holiday list's commands.
    void ReloadWorkdayTable();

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
    // Deletes the holiday (or make-up day) of that ID, or every one.
    bool DeleteSide(const SideTable& side, const QString& id);
    bool SetSideStatus(const SideTable& side, const QString& id, bool enable);

private:
    // A stored plan of that kind as the record of changes shows it; empty
    // when there is none.
    QString StoredPlanText(qint64 id, const QString& kind);
    // A holiday's or make-up day's stored row as the record of changes
    // shows it; empty when it is gone.
    QString StoredSideText(const SideTable& side, qint64 id);
    // The rows of a table (of a kind), for "删除全部" in the record.
    qint64 CountOf(const QString& table, const QString& kind = QString());
    // Marks a named row that is not there: false.
    bool Gone(const QString& noun, const QString& id);

    SqliteHelper& store_;
    RowTableModel& holidayTable_;
    RowTableModel* workdayTable_;
    PlanBook* book_;
    ChangeRecorder* changes_;
    ChangeActor actor_ = ChangeActor::Window();
    bool viewed_ = true;
    QString lastFailure_;
};

// Text colours of the status words: enabled green, disabled red.
struct StatusColors {
    static constexpr quint32 Enabled = 0x008000;
    static constexpr quint32 Disabled = 0xFF0000;
    static constexpr quint32 Playing = 0x008000;
    static constexpr quint32 Waiting = 0x0000FF;
};
