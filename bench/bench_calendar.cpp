// The calendar's costs on realistic sizes, with the real key:
//  1. the week view (today and six days) for 10,000 plans and 100 holidays;
//  2. the next-bell line, asked once a second;
//  3. one plan check (no plan due) at 50,000 plans;
//  4. the main window's CPU while idle with 50,000 plans and a run log of
//     1,000,000 rows loaded;
//  5. a 5 MB official-style holiday calendar read and matched on its own
//     thread, as the import does, and the longest the UI thread's 10-ms
//     timer waited meanwhile.
// Each timing is given as min / median / p99 over its runs.
// Run: build/bin/bench_calendar [idle seconds, default 60]
#include "BenchSupport.h"
#include "Timings.h"
#include "CalendarImport.h"
#include "CalendarRules.h"
#include "Clock.h"
#include "ColumnLayouts.h"
#include "CommandRunner.h"
#include "CpuTime.h"
#include "IniHelper.h"
#include "MusicPlayer.h"
#include "PlanLists.h"
#include "PlanRow.h"
#include "PlanTrigger.h"
#include "VolumeControl.h"
#include "PlanBook.h"
#include "WeekSchedule.h"
#include "Words.h"
#include "RowTableModel.h"
#include "Engine.h"
#include "ufrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <variant>
#include <algorithm>
#include <cstdio>

namespace {

// No sound: the idle figure is the program's own work.
class SilentPlayer final : public MusicPlayer {
public:
    void SetFileName(const QString&) override {}
    void Open() override {}
    void Play() override {}
    void PlayAfter(qint64) override {}
    void SetOutput(const PlayOutput&) override {}
    void FadeOut(qint64, qint64) override {}
    void Pause() override {}
    void Resume() override {}
    void Close() override {}
    // Every override returns at once, with a zero length and a NotReady mode, so the engine never
    // waits on playback.
    qint64 Length() const override { return 0; }
    PlayerMode Mode() const override { return PlayerMode::NotReady; }
    void OnFailure(std::function<void(const QString&)>) override {}
    void OnPlayedOut(std::function<void()>) override {}
};

// Read reports no value, writes are dropped, and the change callback is never stored, so no volume
// change is ever reported.
class NoVolume final : public VolumeControl {
public:
    std::optional<quint32> Read() override { return std::nullopt; }
    void Write(quint32) override {}
    void OnChange(std::function<void()>) override {}
};

// Runs one statement as its own transaction; params default to none.
void Execute(SqliteHelper& store, const QString& sql, const SqlParams& params = {})
{
    store.ExecuteTransaction(kDatabasePath, {{sql, params}});
}

// `count` enabled plans spread over the four kinds and the day, none due in
// the next hour (so a check finds nothing to do).
void FillPlans(SqliteHelper& store, int count)
{
    // Begin times are quiet plus i % 82800 seconds, with SQLite's time() wrapping past midnight,
    // so each falls between 1 h and 24 h from now. For example, plan 5 begins 5 s after quiet and
    // ends 30 s after that. i % 4 cycles the four plan types. Monthly days are i % 28 + 1, so
    // every month has them, and one-off dates fall within the next 7 days. The first `?` is the
    // count the recursive n(i) stops below.
    const QTime quiet = QTime::currentTime().addSecs(3600);
    Execute(store, QStringLiteral(
        "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) "
        "with recursive n(i) as (select 0 union all select i + 1 from n where i < ? - 1) "
        "select case i % 4 when 0 then '每周定时播放' when 1 then '每月定时播放' when 2 then '一次性定时播放' "
        "else '每天定时播放' end, '已启用', '计划 ' || i, "
        "case i % 4 when 0 then '周一、三、五' when 1 then '每月 ' || (i % 28 + 1) || ' 号' "
        "when 2 then date('now', 'localtime', '+' || (i % 7) || ' days') else '每天' end, "
        "time(?, '+' || (i % 82800) || ' seconds'), time(?, '+' || (i % 82800 + 30) || ' seconds'), "
        "'/home/school/音乐/bell.mp3', '不限制', '不限制' from n"),
            {count, quiet.toString(QStringLiteral("HH:mm:ss")), quiet.toString(QStringLiteral("HH:mm:ss"))});
}

// Holiday i runs from today + 9i + 3 days to today + 9i + 5, so each spans three days and none
// overlap. 100 holidays reach about 900 days ahead.
void FillHolidays(SqliteHelper& store, int count)
{
    Execute(store, QStringLiteral(
        "insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) "
        "with recursive n(i) as (select 0 union all select i + 1 from n where i < ? - 1) "
        "select '假期 ' || i, '已启用', date('now', 'localtime', '+' || (i * 9 + 3) || ' days'), "
        "date('now', 'localtime', '+' || (i * 9 + 5) || ' days') from n"), {count});
}

// Stats are in milliseconds; passing "us" with scale 1000 prints microseconds.
void Print(const char* what, const Stats& s, const char* unit = "ms", double scale = 1.0)
{
    std::printf("%s: min %.4f %s, median %.4f %s, p99 %.4f %s\n", what, s.min * scale, unit, s.median * scale, unit,
                s.p99 * scale, unit);
}

}  // namespace

int main(int argc, char** argv)
{
    // Offscreen is used only when the caller has chosen no platform, so the window can be built
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    SystemClock clock;

    // 1 and 2: 10,000 plans, 100 holidays.
    {
        BenchDatabase db;
        FillPlans(db.store, 10000);
        FillHolidays(db.store, 100);
        RowTableModel once{true}, day{true}, week{true}, month{true}, holidays{true}, workdays{true};
        for (RowTableModel* t : {&once, &day, &week, &month}) DefinePlanColumns(*t);
        DefineHolidayColumns(holidays);
        DefineWorkdayColumns(workdays);
        PlanBook tables;
        // The four ReloadPlanTable calls load each kind into its own model and into `tables`.
        // BuildWeekSchedule and NextBellFinder below read those tables together with the holiday
        // and workday models.
        PlanLists lists{db.store, holidays, &workdays, &tables};
        lists.ReloadPlanTable(once, Kind::Once);
        lists.ReloadPlanTable(day, Kind::Day);
        lists.ReloadPlanTable(week, Kind::Week);
        lists.ReloadPlanTable(month, Kind::Month);
        lists.ReloadHolidayTable();
        CalendarRules rules{holidays, workdays};
        std::size_t entries = 0;
        // Thirty runs; `entries` keeps the size from the last one.
        const Stats weekView = Measure(30, [&] { entries = BuildWeekSchedule(rules, tables, QDate::currentDate()).size(); });
        std::printf("week view, 10,000 plans and 100 holidays (%zu entries over 7 days):\n", entries);
        Print("  computed", weekView);

        NextBellFinder next(rules, tables);
        next.Line(QDateTime::currentDateTime());  // the list of the day is built once
        const QDateTime now = QDateTime::currentDateTime();
        int second = 0;
        // `now` is fixed, and ++second % 3000 steps through 1…2999 and then 0 seconds ahead. The
        // lookups therefore advance like a clock over about 50 minutes rather than repeating one
        // instant.
        const Stats line = Measure(10000, [&] { next.Line(now.addSecs(++second % 3000)); });
        Print("next-bell line, per second once built", line, "us", 1000.0);
    }

    // 5: a 5 MB calendar.
    {
        BenchDatabase db;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("official.ics"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the calendar");
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//CN\r\n");
        int events = 0;
        // One one-day event per day from 2027-01-01 until the file reaches 5 MiB. Every fifth
        // event carries the other summary word, so both kinds of entry are present.
        for (QDate day(2027, 1, 1); file.size() < 5 * 1024 * 1024; day = day.addDays(1), ++events) {
            file.write(QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTART;VALUE=DATE:%2\r\nDTEND;VALUE=DATE:%3\r\n"
                                      "SUMMARY:假日 %1 %4\r\nDESCRIPTION:%5\r\nEND:VEVENT\r\n")
                           .arg(events)
                           .arg(day.toString(QStringLiteral("yyyyMMdd")), day.addDays(1).toString(QStringLiteral("yyyyMMdd")),
                                events % 5 == 0 ? QStringLiteral("班") : QStringLiteral("休"),
                                QStringLiteral("放假调休，共7天。9月26日（周日）、10月9日（周六）上班。"))
                           .toUtf8());
        }
        file.write("END:VCALENDAR\r\n");
        file.close();
        std::vector<double> readMs, stallMs;
        std::size_t entries = 0;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer sinceTick, total;
            double longest = 0;
            QTimer tick;
            tick.setInterval(10);
            // The timer lives on the UI thread. Its longest gap between ticks shows how long the
            // event loop was held while the reader ran; gaps near 10 ms mean it was never blocked.
            QObject::connect(&tick, &QTimer::timeout, [&] {
                longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
                sinceTick.restart();
            });
            // Both the read and the import into the database run on this thread. `entries` is set
            // only when the read returned an entry list, so a failed read leaves the earlier
            // value.
            QThread* reader = QThread::create([&] {
                auto read = ReadCalendarFile(path, QDate::currentDate());
                if (auto* list = std::get_if<std::vector<CalendarEntry>>(&read))
                    entries = PlanCalendarImport(db.store, std::move(*list)).entries.size();
            });
            QEventLoop loop;
            // finished is emitted on the reader thread and delivered to this thread's loop, which
            // then quits.
            QObject::connect(reader, &QThread::finished, &loop, &QEventLoop::quit);
            total.start();
            sinceTick.start();
            tick.start();
            reader->start();
            loop.exec();
            // The total ends when the loop sees finished, so it includes that delivery.
            readMs.push_back(static_cast<double>(total.nsecsElapsed()) / 1e6);
            // The thread must have fully ended before it is deleted.
            reader->wait();
            delete reader;
            stallMs.push_back(longest);
        }
        std::sort(readMs.begin(), readMs.end());
        std::sort(stallMs.begin(), stallMs.end());
        std::printf("5 MB calendar (%d events, %zu entries), 5 runs:\n", events, entries);
        // With five sorted runs, index 2 is the median.
        std::printf("  read and matched on its thread: min %.0f ms, median %.0f ms, max %.0f ms\n", readMs.front(), readMs[2], readMs.back());
        std::printf("  longest wait of the UI thread's 10-ms timer meanwhile: min %.1f ms, median %.1f ms, max %.1f ms\n",
                    stallMs.front(), stallMs[2], stallMs.back());
    }

    // 3 and 4: 50,000 plans.
    {
        BenchDatabase db;
        FillPlans(db.store, 50000);
        FillRunLog(db.store, 1000000);
        IniHelper ini(db.dir.path());
        ProcessCommandRunner commands;
        SilentPlayer player;
        NoVolume volume;
        // The engine gets the real clock, database and command runner, plus the silent player and
        // no volume, with settings read from the temporary directory.
        Engine engine(Services{clock, db.boxes, db.store, player, volume, ini, commands});
        TfrmMain window(engine);
        window.show();
        // Pending events from show are handled before counting, so the listed totals reflect the
        // loaded window.
        QCoreApplication::processEvents();
        std::printf("50,000 plans and 1,000,000 run-log rows loaded (%d plans listed)\n", engine.OnceTable().RowCount() + engine.DayTable().RowCount() +
                                                             engine.WeekTable().RowCount() + engine.MonthTable().RowCount());
        engine.Trigger().Tick();  // the index of begin times is built once
        // 2000 samples, each a full tick.
        const Stats check = Measure(2000, [&] { engine.Trigger().Tick(); });
        Print("  one plan check, nothing due", check);

        // Two seconds of event processing first, so work left over from start-up is not counted as
        // idle.
        QEventLoop settle;
        QTimer::singleShot(2000, &settle, &QEventLoop::quit);
        settle.exec();
        const double before = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop idle;
        QTimer::singleShot(idleSeconds * 1000, &idle, &QEventLoop::quit);
        idle.exec();
        // CPU seconds used divided by wall seconds, × 100, gives percent of one core. For example,
        // 0.6 s over 60 s is 1.00 %.
        std::printf("  idle CPU of the main window: %.2f %% of a core over %d s\n",
                    100.0 * (CpuSeconds() - before) / (static_cast<double>(wall.elapsed()) / 1000.0), idleSeconds);
    }
    return 0;
}
