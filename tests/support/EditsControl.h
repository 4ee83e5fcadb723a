/*
 * Stands in for the engine's bell control when a dialog is tried alone. List edits go straight to
 * a ListCommands built over the test's store and lists, and each result reaches the caller's Done
 * before the method returns. Playback, alert, settings and log commands record a test failure
 * instead. After an edit, ListCommands calls back with the list's name, and the registered tables
 * for that list are read again. Source hands the dialog a getter that returns this object, so the
 * getter is only good while this control lives.
 */
#pragma once

#include "BellControl.h"
#include "ListCommands.h"
#include "PlanLists.h"
#include "RowTableModel.h"
#include "Words.h"

#include <QHash>
#include <gtest/gtest.h>

// For a dialog tried without an engine: the changes it gives are made by
// the engine's own ListCommands over the test's store and lists, and the
// tables given are read again as the engine reads its own. A dialog gives
// no bell command; one given fails the test.
class EditsControl : public BellControl {
public:
    // `tables` maps a list name to its model, and only those lists are reloaded after an edit. The
    // reload callback ignores its second argument. `lists_` and `tables_` are declared before
    // `edits_`, so both are set before the callback can reach them.
    EditsControl(SqliteHelper& store, PlanLists& lists, QHash<QString, RowTableModel*> tables = {})
        : lists_(lists),
          tables_(std::move(tables)),
          edits_(store, lists, nullptr, [this](const QString& list, const QString&) { Reload(list); })
    {
    }
    // The getter captures `this` and returns this control on every call.
    ControlSource Source()
    {
        return [this]() -> BellControl& { return *this; };
    }

    // ADD_FAILURE is non-fatal: the stray command is reported, nothing else happens, and the test
    // keeps running, so every such command shows up.
    void Play() override { Unexpected("Play"); }
    void Pause() override { Unexpected("Pause"); }
    void Stop() override { Unexpected("Stop"); }
    void StopEntry(const QString&, const QDateTime&) override { Unexpected("StopEntry"); }
    void TestListen(const QString&) override { Unexpected("TestListen"); }
    void Ring(const QString&) override { Unexpected("Ring"); }
    QString Emergency(const QString&, const QString&, int) override
    {
        // Emergency must still return something, so it returns an empty string after the failure
        // is recorded.
        Unexpected("Emergency");
        return {};
    }
    void MuteToday(bool) override { Unexpected("MuteToday"); }
    void SendTestAlert(std::function<void(const QString&)>) override { Unexpected("SendTestAlert"); }
    void SettingsSaved(const Change&) override { Unexpected("SettingsSaved"); }

    // Every edit is made as the window's actor, and `done` is called synchronously with
    // ListCommands' result.
    void SavePlan(const QString& kind, const QString& id, const PlanValues& values, Done done) override
    {
        done(edits_.SavePlan(kind, id, values, ChangeActor::Window()));
    }
    void AddPlans(const QString& kind, const std::vector<PlanValues>& plans, Done done) override
    {
        done(edits_.AddPlans(kind, plans, ChangeActor::Window()));
    }
    void ImportPlans(const std::vector<PlanRow>& plans, Done done) override
    {
        done(edits_.ImportPlans(plans, ChangeActor::Window()));
    }
    void DeletePlans(const QString& kind, const QString& id, Done done) override
    {
        done(edits_.DeletePlans(kind, id, ChangeActor::Window()));
    }
    void SetPlanStatus(const QString& kind, const QString& id, const QString& status, Done done) override
    {
        done(edits_.SetPlanStatus(kind, id, status, ChangeActor::Window()));
    }
    void SaveHoliday(const QString& id, const HolidayValues& values, Done done) override
    {
        done(edits_.SaveHoliday(id, values, ChangeActor::Window()));
    }
    void SaveWorkday(const QString& id, const WorkdayValues& values, Done done) override
    {
        done(edits_.SaveWorkday(id, values, ChangeActor::Window()));
    }
    void DeleteSide(const QString& list, const QString& id, Done done) override
    {
        done(edits_.DeleteSide(list, id, ChangeActor::Window()));
    }
    void SetSideStatus(const QString& list, const QString& id, bool enable, Done done) override
    {
        done(edits_.SetSideStatus(list, id, enable, ChangeActor::Window()));
    }
    void ImportCalendar(const CalendarImportPlan& plan, Done done) override
    {
        done(edits_.ImportCalendar(plan, ChangeActor::Window()));
    }
    // ClearLog is not forwarded: it fails the test and never calls its Done.
    void ClearLog(Done) override { Unexpected("ClearLog"); }
    void EditScheme(const SchemeEdit& edit, Done done) override { done(edits_.EditScheme(edit, ChangeActor::Window())); }
    void ImportTimetable(const QString& scheme, const std::vector<PlanRow>& plans, Done done) override
    {
        done(edits_.ImportTimetable(scheme, plans, ChangeActor::Window()));
    }

private:
    static void Unexpected(const char* command) { ADD_FAILURE() << "a dialog gave the bell command " << command; }
    // An empty list name reloads every registered table; otherwise only the table under that key
    // is reloaded. A name that is not registered reloads nothing.
    void Reload(const QString& list)
    {
        for (auto it = tables_.cbegin(); it != tables_.cend(); ++it) {
            if (!list.isEmpty() && it.key() != list) continue;
            // The holiday and workday lists reload through calls that take no model. Any other key
            // is treated as a plan list, and its model is passed along.
            if (it.key() == QStringLiteral("节假日"))
                lists_.ReloadHolidayTable();
            else if (it.key() == QStringLiteral("调休上班日"))
                lists_.ReloadWorkdayTable();
            else
                lists_.ReloadPlanTable(*it.value(), it.key());
        }
    }

    PlanLists& lists_;
    // Holds raw pointers, so the models must outlive this control.
    QHash<QString, RowTableModel*> tables_;
    ListCommands edits_;
};
