/*
 * Reads an iCalendar file into holiday and make-up workday entries, plans them against tb_Holiday
 * and tb_Workday, and writes the plan. ReadCalendarFile checks the encoding and header, parses
 * with libical, and turns each all-day VEVENT into entries or into a skipped entry with its
 * reason. Repeats of rules without an end are expanded up to kCalendarRepeatYears ahead.
 * PlanCalendarImport marks entries already in the tables, or repeated within the file, as skipped.
 * ApplyCalendarImport inserts the rest in one go, recorded as a single change when a
 * ChangeRecorder is given.
 */
#include "CalendarImport.h"
#include "ChangeRecorder.h"
#include "PlayDate.h"

#include "CalendarRules.h"
#include "DateTimeText.h"
#include "SqliteHelper.h"
#include "Words.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <libical/ical.h>
#include <memory>

namespace {

// Only the date part is kept; a null time gives an invalid QDate, which callers treat as unusable.
QDate DateOf(const icaltimetype& time)
{
    if (icaltime_is_null_time(time)) return {};
    return QDate(time.year, time.month, time.day);
}

// Null text from libical becomes an empty string; surrounding whitespace is trimmed.
QString Text(const char* text) { return text ? QString::fromUtf8(text).trimmed() : QString(); }

// A trailing marker: in brackets of either width, or after a space.
bool TakeMarker(QString& summary, const QString& word)
{
    // Four bracket pairs, ASCII and full-width; with the word 休, both 国庆(休) and 国庆（休） lose the
    // marker.
    for (const auto& [open, close] : {std::pair{QStringLiteral("("), QStringLiteral(")")}, std::pair{QStringLiteral("（"), QStringLiteral("）")},
                                      std::pair{QStringLiteral("["), QStringLiteral("]")}, std::pair{QStringLiteral("【"), QStringLiteral("】")}}) {
        const QString marker = open + word + close;
        if (summary.endsWith(marker)) {
            summary.chop(marker.size());
            return true;
        }
    }
    // A bare marker needs whitespace before it: 国庆 休 loses it, but 国庆休, or a summary that is only
    // the word, keeps it.
    if (summary.size() > word.size() && summary.endsWith(word) && summary.at(summary.size() - word.size() - 1).isSpace()) {
        summary.chop(word.size());
        return true;
    }
    return false;
}

// A skipped entry still needs a name to show.
QString Skipped(const QString& summary) { return summary.isEmpty() ? QStringLiteral("（无名称）") : summary; }

// The days (as their first day) the event falls on: its own, and its
// repeats. A rule with an end (COUNT or UNTIL) gives every repeat; one
// without gives those up to `until`, and sets `cut`. An empty list with
// `why` set: not usable.
std::vector<QDate> Occurrences(icalcomponent* event, const QDate& begin, const QDate& until, QString* why, bool* cut)
{
    // Without an RRULE the event falls on its start day only.
    std::vector<QDate> days{begin};
    icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    if (!rule) return days;
    const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
    // A rule with no frequency counts as unreadable, and the event is skipped rather than taken as
    // a single day.
    if (recurrence.freq == ICAL_NO_RECURRENCE) {
        *why = QStringLiteral("无法识别的重复规则（RRULE）");
        return {};
    }
    std::vector<QDate> excluded;
    for (icalproperty* ex = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); ex;
         ex = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
        excluded.push_back(DateOf(icalproperty_get_exdate(ex)));
    icalrecur_iterator* it = icalrecur_iterator_new(recurrence, icalcomponent_get_dtstart(event));
    if (!it) {
        *why = QStringLiteral("无法识别的重复规则（RRULE）");
        return {};
    }
    // The start day is dropped here; from now on the days come only from the iterator.
    days.clear();
    // With COUNT or UNTIL every repeat passes; only rules without an end are cut at until.
    const bool finite = recurrence.count > 0 || !icaltime_is_null_time(recurrence.until);
    constexpr std::size_t kMostRepeats = 1000;
    for (icaltimetype next = icalrecur_iterator_next(it); !icaltime_is_null_time(next); next = icalrecur_iterator_next(it)) {
        const QDate day = DateOf(next);
        // At most a thousand repeats, even for a rule with an end; this stop sets neither why nor
        // cut.
        if (!day.isValid() || days.size() >= kMostRepeats) break;
        // For example, a yearly rule without an end that starts today, with until five years
        // ahead, yields six days and sets cut.
        if (!finite && day > until) {
            *cut = true;
            break;
        }
        if (std::find(excluded.begin(), excluded.end(), day) == excluded.end()) days.push_back(day);
    }
    icalrecur_iterator_free(it);
    return days;
}

void ReadEvent(icalcomponent* event, const QDate& until, std::vector<CalendarEntry>& entries)
{
    const QString summary = Text(icalcomponent_get_summary(event));
    // Each early return adds one skipped entry with the summary, or a placeholder, and its reason.
    const auto skip = [&](const QString& why) {
        CalendarEntry e;
        e.name = Skipped(summary);
        e.skip = true;
        e.why = why;
        entries.push_back(e);
    };
    if (!icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY)) return skip(QStringLiteral("没有开始日期（DTSTART）"));
    const icaltimetype start = icalcomponent_get_dtstart(event);
    const QDate begin = DateOf(start);
    if (icaltime_is_null_time(start) || !begin.isValid()) return skip(QStringLiteral("开始日期无法识别"));
    // Only all-day starts, valued as dates, are taken.
    if (!start.is_date) return skip(QStringLiteral("不是全天事件"));
    // The default length is one day; an end that is not after the start is ignored, and a later
    // one is taken as exclusive.
    QDate endExclusive = begin.addDays(1);
    if (icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY) ||
        icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        const QDate end = DateOf(icalcomponent_get_dtend(event));
        if (end.isValid() && end > begin) endExclusive = end;
    }
    // For example, a start of 1 Oct and an end of 8 Oct give a length of 7, covering 1 to 7 Oct.
    const qint64 length = begin.daysTo(endExclusive);
    // The message shows the last day inclusive.
    if (length > 366) return skip(QStringLiteral("持续超过一年（%1 至 %2）").arg(DateTimeText::DateText(begin), DateTimeText::DateText(endExclusive.addDays(-1))));
    if (summary.isEmpty()) return skip(QStringLiteral("没有名称（SUMMARY）"));

    QString name;
    // The summary's marker decides Holiday or Workday and gives the name without it.
    const CalendarEntry::Kind kind = KindOfSummary(summary, &name);
    QString why;
    bool cut = false;
    const std::vector<QDate> days = Occurrences(event, begin, until, &why, &cut);
    if (!why.isEmpty()) return skip(why);
    // The repeats of a rule without an end beyond the horizon are listed as
    // left out, with why.
    if (cut) skip(QStringLiteral("重复规则没有结束日期：%1 以后的重复未导入").arg(DateTimeText::DateText(until)));
    for (const QDate& first : days) {
        // A workday event becomes one single-day entry per day it spans; a holiday stays one span
        // from first to its last day.
        if (kind == CalendarEntry::Kind::Workday) {
            for (QDate day = first; day < first.addDays(length); day = day.addDays(1))
                entries.push_back({CalendarEntry::Kind::Workday, name, day, day, false, {}});
        } else {
            entries.push_back({CalendarEntry::Kind::Holiday, name, first, first.addDays(length - 1), false, {}});
        }
    }
}

}  // namespace

// Workday markers are tried first, 补班 before 班, so (补班) is taken whole; otherwise a 休 marker is
// dropped if present, and the kind stays Holiday. The name is trimmed again because chopping a
// bare marker leaves the space before it.
CalendarEntry::Kind KindOfSummary(const QString& summary, QString* name)
{
    QString text = summary.trimmed();
    CalendarEntry::Kind kind = CalendarEntry::Kind::Holiday;
    if (TakeMarker(text, QStringLiteral("补班")) || TakeMarker(text, QStringLiteral("班")))
        kind = CalendarEntry::Kind::Workday;
    else
        TakeMarker(text, QStringLiteral("休"));
    if (name) *name = text.trimmed();
    return kind;
}

// Counts the entries not marked skip, afresh on each call.
int CalendarImportPlan::ToAdd() const
{
    int count = 0;
    for (const CalendarEntry& e : entries) count += e.skip ? 0 : 1;
    return count;
}

int CalendarImportPlan::ToSkip() const { return static_cast<int>(entries.size()) - ToAdd(); }

// The entries, or the reason as text; every failure message names the file.
std::variant<std::vector<CalendarEntry>, QString> ReadCalendarFile(const QString& path, const QDate& today)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("无法打开日历文件：%1（%2）").arg(path, file.errorString());
    QByteArray text = file.readAll();
    // Removed so that the header check below sees BEGIN:VCALENDAR first.
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);  // a UTF-8 byte order mark
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoded only to learn whether the bytes are valid UTF-8; the parser gets the raw bytes.
    [[maybe_unused]] const QString decoded = utf8.decode(text);
    if (utf8.hasError())
        return QStringLiteral("日历文件不是 UTF-8 编码（可能是 GBK），请用文本编辑器另存为 UTF-8 后再导入：%1").arg(path);
    const QString notCalendar = QStringLiteral("不是 iCalendar 日历文件：%1").arg(path);
    // A quick test before libical parses; trimming lets leading blank lines pass.
    if (!text.trimmed().startsWith("BEGIN:VCALENDAR")) return notCalendar;

    // Owns the parsed tree and frees it with icalcomponent_free on every return.
    std::unique_ptr<icalcomponent, void (*)(icalcomponent*)> root(icalparser_parse_string(text.constData()),
                                                                   icalcomponent_free);
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) return notCalendar;

    // The horizon for repeats of rules without an end.
    const QDate until = today.addYears(kCalendarRepeatYears);
    std::vector<CalendarEntry> entries;
    for (icalcomponent* event = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT))
        ReadEvent(event, until, entries);
    // A file in which every event was skipped is refused outright rather than planned with nothing
    // to add.
    if (std::none_of(entries.begin(), entries.end(), [](const CalendarEntry& e) { return !e.skip; }))
        return QStringLiteral("日历文件中没有可导入的全天事件：%1").arg(path);
    return entries;
}

// Reads both tables once, then walks the entries in file order; entries already skipped pass
// through unchanged.
CalendarImportPlan PlanCalendarImport(SqliteHelper& store, std::vector<CalendarEntry> entries)
{
    // Existing holidays are keyed by name, begin and end joined with 0x1F; table names lose their
    // markers as summaries do, so 国庆（休） in the table matches 国庆 from a file.
    QSet<QString> holidays, workdayDates;
    {
        ResultTable r = store.QueryTable(QStringLiteral("select HolidayName, BeginDate, EndDate from tb_Holiday"), kDatabasePath);
        for (; !r.Eof(); r.Next()) {
            QString name;
            KindOfSummary(r.FieldAsString(QStringLiteral("HolidayName")), &name);  // a name kept with its marker
            holidays.insert(name + QChar(0x1F) +
                            r.FieldAsString(QStringLiteral("BeginDate")) + QChar(0x1F) + r.FieldAsString(QStringLiteral("EndDate")));
        }
    }
    // Workdays are keyed by date alone, so a date holds one make-up workday.
    QHash<QString, QString> workdayNames;  // date -> name
    {
        ResultTable r = store.QueryTable(QStringLiteral("select WorkdayName, WorkDate from tb_Workday"), kDatabasePath);
        for (; !r.Eof(); r.Next())
            workdayNames.insert(r.FieldAsString(QStringLiteral("WorkDate")), r.FieldAsString(QStringLiteral("WorkdayName")));
    }
    CalendarImportPlan plan;
    for (CalendarEntry& e : entries) {
        if (e.skip) {  // not usable: listed with its reason
            plan.entries.push_back(std::move(e));
            continue;
        }
        const QString begin = DateTimeText::DateText(e.begin);
        if (e.kind == CalendarEntry::Kind::Holiday) {
            const QString key = e.name + QChar(0x1F) + begin + QChar(0x1F) + DateTimeText::DateText(e.end);
            // Duplicates within the file are caught too, since each key is added after it is
            // checked.
            if (holidays.contains(key)) {
                e.skip = true;
                e.why = QStringLiteral("已存在");
            }
            holidays.insert(key);
        } else if (const auto there = workdayNames.constFind(begin); there != workdayNames.cend()) {
            // A date already taken: 已存在 when the names agree, otherwise the existing name is
            // given.
            e.skip = true;
            e.why = *there == e.name ? QStringLiteral("已存在") : QStringLiteral("此日期已有调休上班日：") + *there;
        } else {
            // Claims the date, so a later entry for it in the same file is skipped.
            workdayNames.insert(begin, e.name);
        }
        plan.entries.push_back(std::move(e));
    }
    return plan;
}

void ApplyCalendarImport(SqliteHelper& store, const CalendarImportPlan& plan, ChangeRecorder* changes, const ChangeActor& by)
{
    std::vector<SqlStatement> statements;
    QStringList holidays, workdays;
    for (const CalendarEntry& e : plan.entries) {
        if (e.skip) continue;
        // Each kept entry's name and date are also gathered for the change record's text.
        const QString begin = DateTimeText::DateText(e.begin);
        (e.kind == CalendarEntry::Kind::Holiday ? holidays : workdays) << e.name + QLatin1Char(' ') + begin;
        if (e.kind == CalendarEntry::Kind::Holiday)
            statements.push_back({QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) values (?, ?, ?, ?)"),
                                  {e.name, Status::Enabled, begin, DateTimeText::DateText(e.end)}});
        else
            statements.push_back({QStringLiteral("insert into tb_Workday (WorkdayName, Status, WorkDate, FollowWeekday) values (?, ?, ?, ?)"),
                                  {e.name, Status::Enabled, begin, PlayDate::WeekdayWord(e.followWeekday)}});
    }
    // Nothing to insert means no transaction and no change recorded.
    if (statements.empty()) return;
    // Without a recorder, the rows go in as one transaction with no record.
    if (!changes) {
        store.ExecuteTransaction(kDatabasePath, statements);
        return;
    }
    QStringList added;
    if (!holidays.isEmpty()) added << QStringLiteral("节假日：") + holidays.join(QStringLiteral("、"));
    if (!workdays.isEmpty()) added << QStringLiteral("调休上班日：") + workdays.join(QStringLiteral("、"));
    // The recorder executes the same statements, with a summary listing the holidays first and
    // then the workdays.
    changes->Execute(statements, by, {QStringLiteral("从日历文件导入"), QString(), added.join(QStringLiteral("；"))});
}
