/*
 * Reads the stored timetable calendar into one SchemeCalendar and counts each timetable's plans.
 * Every select goes through Each, which hands each row to a callback and treats a missing table of
 * the given name as empty; any other failure propagates. An unreadable date range is reported in
 * badValues, while unreadable switch dates and anchors are silently skipped.
 */
#include "SchemeLists.h"

#include "DateTimeText.h"
#include "SqliteError.h"
#include "SqliteHelper.h"

#include <algorithm>
#include <functional>

namespace SchemeLists {

namespace {

// Runs the select; a table this file lacks gives no rows.
void Each(SqliteHelper& store, const QString& sql, const QString& table, const std::function<void(const ResultTable&)>& row)
{
    try {
        // Rows are handed over one by one while the result is walked, so rows delivered before a
        // later failure stay in the caller's data.
        for (ResultTable result = store.QueryTable(sql, kDatabasePath); !result.Eof(); result.Next()) row(result);
    } catch (const std::exception& error) {
        // Only the named table being missing is absorbed; for example, in PlanCounts a missing
        // tb_Plan still throws.
        if (!SqliteError::IsMissingTable(error, table)) throw;
    }
}

}  // namespace

SchemeCalendar Load(SqliteHelper& store)
{
    SchemeCalendar calendar;
    // coalesce turns a null Note or IsDefault into empty text. A timetable is the default only
    // when IsDefault holds exactly the word compared below.
    Each(store, QStringLiteral("select ID, SchemeName, coalesce(Note, ''), coalesce(IsDefault, '') from tb_Scheme order by ID"),
         QStringLiteral("tb_Scheme"), [&](const ResultTable& r) {
             calendar.schemes.push_back({r.FieldAsString(0).toLongLong(), r.FieldAsString(1), r.FieldAsString(2),
                                         r.FieldAsString(3) == QStringLiteral("是")});
         });
    Each(store, QStringLiteral("select ID, SchemeName, BeginDate, EndDate from tb_SchemeRange order by BeginDate, ID"),
         QStringLiteral("tb_SchemeRange"), [&](const ResultTable& r) {
             const auto begin = DateTimeText::ParseDate(r.FieldAsString(2));
             const auto end = DateTimeText::ParseDate(r.FieldAsString(3));
             // A range with either date unreadable is left out of `ranges`, and a message names
             // the timetable and the raw texts.
             if (!begin || !end) {
                 calendar.badValues << QStringLiteral("作息方案“%1”的日期范围“%2 至 %3”无法识别，已跳过。")
                                           .arg(r.FieldAsString(1), r.FieldAsString(2), r.FieldAsString(3));
                 return;
             }
             calendar.ranges.push_back({r.FieldAsString(0).toLongLong(), r.FieldAsString(1), *begin, *end});
         });
    Each(store, QStringLiteral("select SwitchDate, SchemeName from tb_SchemeDay"), QStringLiteral("tb_SchemeDay"),
         [&](const ResultTable& r) {
             if (const auto date = DateTimeText::ParseDate(r.FieldAsString(0))) calendar.switches.insert(*date, r.FieldAsString(1));
         });
    Each(store, QStringLiteral("select Value from tb_SchemeSetting where Name = '轮换起始日期'"), QStringLiteral("tb_SchemeSetting"),
         [&](const ResultTable& r) {
             // Each parsable row overwrites the anchor, so when several rows match, the last one
             // read wins.
             if (const auto date = DateTimeText::ParseDate(r.FieldAsString(0))) calendar.anchor = *date;
         });
    Each(store, QStringLiteral("select WorkdayID, TermWeek from tb_WorkdayWeek"), QStringLiteral("tb_WorkdayWeek"),
         [&](const ResultTable& r) { calendar.makeUpWeeks.insert(r.FieldAsString(0).toLongLong(), r.FieldAsString(1).toInt()); });
    return calendar;
}

QHash<QString, int> PlanCounts(SqliteHelper& store)
{
    QHash<QString, int> counts;
    // The join drops entries whose plan no longer exists, and empty or null timetable names are
    // not counted.
    Each(store,
         QStringLiteral("select ps.SchemeName, count(*) from tb_PlanScheme ps join tb_Plan p on p.ID = ps.PlanID "
                        "where coalesce(ps.SchemeName, '') <> '' group by ps.SchemeName"),
         QStringLiteral("tb_PlanScheme"), [&](const ResultTable& r) { counts.insert(r.FieldAsString(0), r.FieldAsString(1).toInt()); });
    return counts;
}

}  // namespace SchemeLists
