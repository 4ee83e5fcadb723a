// What timetables (作息方案) cost the bells, both in one run on 10,000
// plans: as today (no timetables), and with 20 timetables over the year's
// date ranges, a day switched, a first week and a 4-week rotation:
//  1. the plan check, once a second, at seconds with a bell due (each of
//     its plans decided and queued, or left silent) and the decision for
//     every plan of a day (the most a check could ask of the calendar:
//     every plan due at once);
//  2. the week view (today and six days);
//  3. the next-bell list built for today and tomorrow;
//  4. switching a day's timetable: written with its record, read again and
//     given to the rules, until the next check sees it.
// Each figure is min / median / p99 over 200 runs or more.
// Run: build/bin/bench_schemes
#include "BenchSupport.h"
#include "Timings.h"
#include "CalendarRules.h"
#include "ChangeRecorder.h"
#include "Clock.h"
#include "ColumnLayouts.h"
#include "ListCommands.h"
#include "PlanBook.h"
#include "ManualClock.h"
#include "PlanLists.h"
#include "PlanTrigger.h"
#include "PlayingQueue.h"
#include "RowTableModel.h"
#include "SchemeLists.h"
#include "WeekSchedule.h"
#include "Words.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

void Print(const char* what, const Stats& s)
{
    std::printf("  %-44s min %8.3f ms, median %8.3f ms, p99 %8.3f ms\n", what, s.min, s.median, s.p99);
}

void Execute(SqliteHelper& store, const QString& sql, const SqlParams& params = {})
{
    store.ExecuteTransaction(kDatabasePath, {{sql, params}});
}

// 10,000 enabled plans over the four kinds and the day.
void FillPlans(SqliteHelper& store)
{
    Execute(store, QStringLiteral(
        "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) "
        "with recursive n(i) as (select 0 union all select i + 1 from n where i < 9999) "
        "select case i % 4 when 0 then '每周定时播放' when 1 then '每月定时播放' when 2 then '每天定时播放' "
        "else '每天定时播放' end, '已启用', '计划 ' || i, "
        "case i % 4 when 0 then '周一、二、三、四、五' when 1 then '每月 ' || (i % 28 + 1) || ' 号' else '每天' end, "
        "printf('%02d:%02d:%02d', 6 + i / 3600 % 16, i / 60 % 60, i % 60), printf('%02d:%02d:%02d', 6 + i / 3600 % 16, i / 60 % 60, i % 60), "
        "'/home/school/音乐/bell.mp3', '不限制', '不限制' from n"));
}

// 20 timetables, each on its stretch of the year; nine in ten plans in one
// of them, one in four rotating over four weeks; today switched.
void FillSchemes(SqliteHelper& store, const QDate& today)
{
    for (int s = 0; s < 20; ++s) {
        Execute(store, QStringLiteral("insert into tb_Scheme (SchemeName, Note, IsDefault) values (?, '', ?)"),
                {QStringLiteral("方案 %1").arg(s), s == 0 ? QStringLiteral("是") : QString()});
        const QDate begin = today.addDays(-180 + s * 18);
        Execute(store, QStringLiteral("insert into tb_SchemeRange (SchemeName, BeginDate, EndDate) values (?, ?, ?)"),
                {QStringLiteral("方案 %1").arg(s), begin.toString(Qt::ISODate), begin.addDays(17).toString(Qt::ISODate)});
    }
    Execute(store, QStringLiteral(
        "insert into tb_PlanScheme (PlanID, SchemeName, Rotation, AnchorDate) "
        "select ID, case when ID % 10 = 0 then '' else '方案 ' || (ID % 20) end, "
        "case ID % 4 when 0 then '4周第' || (ID / 4 % 4 + 1) || '周' else '' end, '' from tb_Plan"));
    Execute(store, QStringLiteral("insert into tb_SchemeSetting (Name, Value) values ('轮换起始日期', ?)"),
            {today.addDays(-30).toString(Qt::ISODate)});
    Execute(store, QStringLiteral("insert into tb_SchemeDay (SwitchDate, SchemeName) values (?, '方案 3')"), {today.toString(Qt::ISODate)});
}

void Run(bool schemes)
{
    const QDate today = QDate::currentDate();
    BenchDatabase db;
    FillPlans(db.store);
    if (schemes) FillSchemes(db.store, today);
    RowTableModel once{true}, day{true}, week{true}, month{true}, holidays{true}, workdays{true};
    for (RowTableModel* t : {&once, &day, &week, &month}) DefinePlanColumns(*t);
    DefineHolidayColumns(holidays);
    DefineWorkdayColumns(workdays);
    PlanBook book;
    SystemClock clock;
    ChangeRecorder changes{db.store, clock};
    PlanLists lists{db.store, holidays, &workdays, &book, &changes};
    lists.SetViewed(false);
    lists.ReloadPlanTables({{Kind::Once, &once}, {Kind::Day, &day}, {Kind::Week, &week}, {Kind::Month, &month}});
    CalendarRules rules{holidays, workdays};
    rules.SetSchemes(SchemeLists::Load(db.store));
    std::printf("%s:\n", schemes ? "20 timetables, a day switched, a 4-week rotation, 10,000 plans" : "no timetables, 10,000 plans");

    // The check ticks through 06:00:00 .. 06:03:20, where about one plan a
    // second is due; the queue is emptied as the runner would.
    {
        ManualClock at(QDateTime(today, QTime(5, 59, 59)));
        RowTableModel queueView{false};
        DefinePlanColumns(queueView);
        PlayingQueue queue{queueView};
        PlanTrigger trigger{at, book, queue, rules};
        trigger.ResumeFrom(at.Now(), std::nullopt);
        const Stats tick = Measure(200, [&] {
            at.Advance(1000);
            trigger.Tick();
        });
        Print(qPrintable(QStringLiteral("plan check, a second with a bell due (%1 queued)").arg(queue.Count())), tick);
    }

    int plays = 0;
    const Stats check = Measure(300, [&] {
        plays = 0;
        for (PlanKind kind : PlanBook::kKinds)
            for (const PlanRecord& plan : book.Records(kind)) plays += rules.Decide(plan, today).plays;
    });
    Print(qPrintable(QStringLiteral("every plan decided for today (%1 ring)").arg(plays)), check);

    std::size_t entries = 0;
    const Stats weekView = Measure(200, [&] { entries = BuildWeekSchedule(rules, book, today).size(); });
    Print(qPrintable(QStringLiteral("week view (%1 entries)").arg(entries)), weekView);

    NextBellFinder next(rules, book);
    const QDateTime now = QDateTime::currentDateTime();
    // Built again after each change of the rules (here: every run).
    const Stats nextBell = Measure(200, [&] {
        rules.SetSchemes(rules.Schemes());
        next.Line(now);
    });
    Print("next-bell list rebuilt after a change", nextBell);

    if (!schemes) return;
    ListCommands edits{db.store, lists, nullptr, [&](const QString&, const QString&) { rules.SetSchemes(SchemeLists::Load(db.store)); }};
    int turn = 0;
    const Stats switched = Measure(200, [&] {
        SchemeEdit edit;
        edit.op = SchemeEdit::Op::SwitchDay;
        edit.begin = today;
        edit.scheme = QStringLiteral("方案 %1").arg(++turn % 20);
        if (!edits.EditScheme(edit, ChangeActor::Bus()).done) qFatal("the switch was refused");
        if (rules.DayOf(today).scheme.scheme != edit.scheme) qFatal("the rules did not follow the switch");
    });
    Print("a day switched: written, read, in the rules", switched);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Run(false);
    Run(true);
    return 0;
}
