#include "CalendarImport.h"

#include "DateTimeText.h"
#include "SqliteHelper.h"
#include "Words.h"

#include <QFile>
#include <QSet>
#include <libical/ical.h>
#include <memory>

namespace {

QDate DateOf(const icaltimetype& time)
{
    if (icaltime_is_null_time(time)) return {};
    return QDate(time.year, time.month, time.day);
}

QString Text(const char* text) { return text ? QString::fromUtf8(text).trimmed() : QString(); }

// The summary without its trailing "(休)" / "(班)" marker, in either width.
QString WithoutMarker(QString name)
{
    for (const char* marker : {"(休)", "（休）", "(班)", "（班）"}) {
        const QString m = QString::fromUtf8(marker);
        if (name.endsWith(m)) {
            name.chop(m.size());
            break;
        }
    }
    return name.trimmed();
}

bool MarkedWorkday(const QString& summary, const QString& description)
{
    const QString marker = QStringLiteral("班");
    return summary.contains(marker) || description.contains(marker);
}

void ReadEvent(icalcomponent* event, std::vector<CalendarEntry>& entries)
{
    const icaltimetype start = icalcomponent_get_dtstart(event);
    if (icaltime_is_null_time(start) || !start.is_date) return;  // all-day events only
    const QDate begin = DateOf(start);
    QDate endExclusive = begin.addDays(1);
    if (icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY) ||
        icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        const QDate end = DateOf(icalcomponent_get_dtend(event));
        if (end.isValid() && end > begin) endExclusive = end;
    }
    if (!begin.isValid()) return;

    const QString summary = Text(icalcomponent_get_summary(event));
    const QString description = Text(icalcomponent_get_description(event));
    const QString name = WithoutMarker(summary.isEmpty() ? description : summary);
    if (MarkedWorkday(summary, description)) {
        for (QDate day = begin; day < endExclusive; day = day.addDays(1))
            entries.push_back({CalendarEntry::Kind::Workday, name, day, day, false, {}});
    } else {
        entries.push_back({CalendarEntry::Kind::Holiday, name, begin, endExclusive.addDays(-1), false, {}});
    }
}

}  // namespace

int CalendarImportPlan::ToAdd() const
{
    int count = 0;
    for (const CalendarEntry& e : entries) count += e.skip ? 0 : 1;
    return count;
}

int CalendarImportPlan::ToSkip() const { return static_cast<int>(entries.size()) - ToAdd(); }

std::variant<std::vector<CalendarEntry>, QString> ReadCalendarFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("无法打开日历文件：%1").arg(path);
    const QByteArray text = file.readAll();
    const QString notCalendar = QStringLiteral("不是 iCalendar 日历文件：%1").arg(path);
    if (!text.trimmed().startsWith("BEGIN:VCALENDAR")) return notCalendar;

    std::unique_ptr<icalcomponent, void (*)(icalcomponent*)> root(icalparser_parse_string(text.constData()),
                                                                   icalcomponent_free);
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) return notCalendar;

    std::vector<CalendarEntry> entries;
    for (icalcomponent* event = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT))
        ReadEvent(event, entries);
    if (entries.empty()) return QStringLiteral("日历文件中没有全天事件：%1").arg(path);
    return entries;
}

CalendarImportPlan PlanCalendarImport(SqliteHelper& store, std::vector<CalendarEntry> entries)
{
    QSet<QString> holidays, workdayDates;
    {
        ResultTable r = store.QueryTable(QStringLiteral("select HolidayName, BeginDate, EndDate from tb_Holiday"), kDatabasePath);
        for (; !r.Eof(); r.Next())
            holidays.insert(r.FieldAsString(QStringLiteral("HolidayName")) + QChar(0x1F) +
                            r.FieldAsString(QStringLiteral("BeginDate")) + QChar(0x1F) + r.FieldAsString(QStringLiteral("EndDate")));
    }
    QHash<QString, QString> workdayNames;  // date -> name
    {
        ResultTable r = store.QueryTable(QStringLiteral("select WorkdayName, WorkDate from tb_Workday"), kDatabasePath);
        for (; !r.Eof(); r.Next())
            workdayNames.insert(r.FieldAsString(QStringLiteral("WorkDate")), r.FieldAsString(QStringLiteral("WorkdayName")));
    }
    CalendarImportPlan plan;
    for (CalendarEntry& e : entries) {
        const QString begin = DateTimeText::DateText(e.begin);
        if (e.kind == CalendarEntry::Kind::Holiday) {
            const QString key = e.name + QChar(0x1F) + begin + QChar(0x1F) + DateTimeText::DateText(e.end);
            if (holidays.contains(key)) {
                e.skip = true;
                e.why = QStringLiteral("已存在");
            }
            holidays.insert(key);
        } else if (const auto there = workdayNames.constFind(begin); there != workdayNames.cend()) {
            e.skip = true;
            e.why = *there == e.name ? QStringLiteral("已存在") : QStringLiteral("此日期已有调休上班日：") + *there;
        } else {
            workdayNames.insert(begin, e.name);
        }
        plan.entries.push_back(std::move(e));
    }
    return plan;
}

void ApplyCalendarImport(SqliteHelper& store, const CalendarImportPlan& plan)
{
    std::vector<SqlStatement> statements;
    for (const CalendarEntry& e : plan.entries) {
        if (e.skip) continue;
        const QString begin = DateTimeText::DateText(e.begin);
        if (e.kind == CalendarEntry::Kind::Holiday)
            statements.push_back({QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) values (?, ?, ?, ?)"),
                                  {e.name, Status::Enabled, begin, DateTimeText::DateText(e.end)}});
        else
            statements.push_back({QStringLiteral("insert into tb_Workday (WorkdayName, Status, WorkDate, FollowWeekday) values (?, ?, ?, ?)"),
                                  {e.name, Status::Enabled, begin, QStringLiteral("周一")}});
    }
    if (!statements.empty()) store.ExecuteTransaction(kDatabasePath, statements);
}
