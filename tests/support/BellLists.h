#pragma once

#include "CalendarRules.h"
#include "ColumnLayouts.h"
#include "ListCommands.h"
#include "PlanBook.h"
#include "PlanLists.h"
#include "PlanValues.h"
#include "RowTableModel.h"
#include "SchemeLists.h"
#include "TestDatabase.h"
#include "WeekSchedule.h"
#include "Words.h"

#include <QString>
#include <gtest/gtest.h>

// The plan lists, calendar and next-bell list over a test database, as the
// engine keeps them, for the subsystems that look at the coming bells.
class BellLists {
public:
    TestDatabase db;
    RowTableModel once{true}, day{true}, week{true}, month{true}, holidays{true}, workdays{true};
    PlanBook book;
    PlanLists lists{db.store, holidays, &workdays, &book};
    CalendarRules rules{holidays, workdays};
    ListCommands edits{db.store, lists, nullptr, [this](const QString&, const QString&) { ReloadAll(); }};
    NextBellFinder bells{rules, book};

    BellLists()
    {
        for (RowTableModel* t : {&once, &day, &week, &month}) DefinePlanColumns(*t);
        DefineHolidayColumns(holidays);
        DefineWorkdayColumns(workdays);
    }
    void ReloadAll()
    {
        lists.ReloadPlanTables({{Kind::Once, &once}, {Kind::Day, &day}, {Kind::Week, &week}, {Kind::Month, &month}});
        lists.ReloadHolidayTable();
        lists.ReloadWorkdayTable();
        rules.SetSchemes(SchemeLists::Load(db.store));
    }
    // A weekly plan of 30 s on those days ("周一、二"), on `output` ("" the default).
    void AddWeekly(const QString& name, const QString& days, const QString& begin, const QString& output = {})
    {
        PlanValues v;
        v.planName = name;
        v.playDate = days;
        v.beginTime = begin;
        v.endTime = QTime::fromString(begin, QStringLiteral("HH:mm:ss")).addSecs(30).toString(QStringLiteral("HH:mm:ss"));
        v.musicUrl = QStringLiteral("/m/a.mp3");
        v.output = output;
        v.limitBeginDate = v.limitEndDate = kNoLimit;
        const EditResult saved = edits.SavePlan(Kind::Week, {}, v, ChangeActor::Window());
        ASSERT_TRUE(saved.done) << saved.text.toStdString();
    }
};
