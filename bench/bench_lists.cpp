// ReloadPlanTable of 1,000 plans with the real key, into a table shown in
// its list (offscreen). Run: build/bin/bench_lists
#include "BenchSupport.h"
#include "ColumnLayouts.h"
#include "PlanLists.h"
#include "RowListView.h"
#include "Words.h"
#include "RowTableModel.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A database with exactly 1,000 daily plans, and a shown view over the table that ReloadPlanTable
// fills.
struct Fixture : BenchDatabase {
    RowTableModel dayTable{true};
    RowTableModel holidayTable{true};
    PlanLists lists{store, holidayTable};
    RowListView view{dayTable};

    Fixture()
    {
        // The recursive CTE yields i = 0 to 999. Every third plan is disabled. Since i / 3600 is 0
        // throughout, all begin times fall in hour 06 and end times in hour 07. For example, i =
        // 125 gives 06:02:05 to 07:02:05.
        store.ExecuteSql(
            SqlLines({QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, "
                                     "MusicUrl, LimitBeginDate, LimitEndDate)"),
                      QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < 999)"),
                      QStringLiteral("select '每天定时播放', case when i % 3 = 0 then '已禁用' else '已启用' end,"),
                      QStringLiteral("'第 ' || i || ' 号铃声', '每天',"),
                      QStringLiteral("printf('%02d:%02d:%02d', i / 3600 + 6, i / 60 % 60, i % 60),"),
                      QStringLiteral("printf('%02d:%02d:%02d', i / 3600 + 7, i / 60 % 60, i % 60),"),
                      QStringLiteral("'/home/school/音乐/bell-' || i || '.mp3', '不限制', '不限制' from n")}),
            kDatabasePath);
        DefinePlanColumns(dayTable);
        view.resize(1200, 400);
        view.show();
        lists.ReloadPlanTable(dayTable, Kind::Day);
        // Aborts the run if the reload did not produce all 1,000 rows.
        if (dayTable.RowCount() != 1000) qFatal("expected 1000 plans, got %d", dayTable.RowCount());
    }
};

// Made on first use and destroyed in main(), while the application that its
// widgets need still exists.
std::unique_ptr<Fixture> shared;

Fixture& Shared()
{
    if (!shared) shared = std::make_unique<Fixture>();
    return *shared;
}

void BM_ReloadPlanTable_1000(benchmark::State& state)
{
    Fixture& f = Shared();
    // Times the reload alone; the view is not painted inside the loop.
    for (auto _ : state) f.lists.ReloadPlanTable(f.dayTable, Kind::Day);
}

void BM_ReloadPlanTable_1000_WithRepaint(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        f.lists.ReloadPlanTable(f.dayTable, Kind::Day);
        // A synchronous repaint, so painting the visible rows is timed with each reload.
        f.view.viewport()->repaint();
    }
}

}  // namespace

BENCHMARK(BM_ReloadPlanTable_1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReloadPlanTable_1000_WithRepaint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless the caller has chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
