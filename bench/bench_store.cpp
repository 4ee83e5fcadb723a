// Store call costs on a provisioned file with the real key.
// Run: build/bin/bench_store   (medians are the *_median rows)
#include "BenchSupport.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Adds 20 plans, named plan 0 to plan 19 with begin times 08:00:00 to 08:00:19, so the lookups and
// updates below act on rows that exist.
struct Fixture : BenchDatabase {
    Fixture()
    {
        for (int i = 0; i < 20; ++i) {
            store.ExecuteSql(SqlLines({QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, BeginTime)"),
                                       QStringLiteral("values (?, ?, ?, ?)")}),
                             kDatabasePath,
                             {QStringLiteral("每天定时播放"), QStringLiteral("已启用"), QStringLiteral("plan %1").arg(i),
                              QStringLiteral("08:00:%1").arg(i, 2, 10, QLatin1Char('0'))});
        }
    }
};

Fixture& Shared()
{
    // Built on the first call only and then shared by all three benchmarks and their repetitions,
    // so the 20 inserts run once per process and the Status updates persist between benchmarks.
    static Fixture fixture;
    return fixture;
}

void BM_QueryHasRows(benchmark::State& state)
{
    Fixture& f = Shared();
    // Matches a single row that the fixture inserted.
    const QString sql = SqlLines({QStringLiteral("select * from tb_Plan"), QStringLiteral("where PlanName = ?")});
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store.QueryHasRows(sql, kDatabasePath, {QStringLiteral("plan 7")}));
}

void BM_ExecuteSql(benchmark::State& state)
{
    Fixture& f = Shared();
    const QString sql = SqlLines({QStringLiteral("update tb_Plan set"), QStringLiteral("Status = ?"),
                                  QStringLiteral("where ID = ?")});
    // Flipped on each iteration, so consecutive updates alternate between the two Status values.
    bool enabled = false;
    for (auto _ : state) {
        enabled = !enabled;
        benchmark::DoNotOptimize(
            f.store.ExecuteSql(sql, kDatabasePath, {enabled ? QStringLiteral("已启用") : QStringLiteral("已禁用"), 7}));
    }
}

// The same call with the passphrase handed to sqlite3_key on every open, as
// the stock engine derives it: what each call cost before the key cache.
void BM_QueryHasRows_PassphraseKeyEveryOpen(benchmark::State& state)
{
    Fixture& f = Shared();
    // Resolved the same way the store resolves it, so the raw open reaches the same file.
    const QByteArray path = f.store.AppRelativePath(kDatabasePath).toUtf8();
    const QByteArray key = DatabaseKeyFromEnvironment();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // The key is set right after the open and before the first statement reads the file, so
        // every iteration pays for an open, a key and a close.
        sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select * from tb_Plan where PlanName = 'plan 7'", -1, &stmt, nullptr);
        benchmark::DoNotOptimize(sqlite3_step(stmt));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

}  // namespace

// Five repetitions, with only the aggregate rows reported, in milliseconds.
BENCHMARK(BM_QueryHasRows)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExecuteSql)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_QueryHasRows_PassphraseKeyEveryOpen)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark library's own flags out of argc and argv before the benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
