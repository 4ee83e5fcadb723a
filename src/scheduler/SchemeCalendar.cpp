/*
 * Looks up timetables by name and picks the one a date rings by, trying that date's one-day
 * switch, then the covering range with the latest begin, then the default. Each lookup scans the
 * vector in order and stops at the first match.
 */
#include "SchemeCalendar.h"

#include "DateTimeText.h"

bool SchemeCalendar::Has(const QString& name) const { return Find(name) != nullptr; }

const SchemeCalendar::Scheme* SchemeCalendar::Find(const QString& name) const
{
    for (const Scheme& scheme : schemes)
        if (scheme.name == name) return &scheme;
    return nullptr;
}

QString SchemeCalendar::DefaultScheme() const
{
    for (const Scheme& scheme : schemes)
        if (scheme.isDefault) return scheme.name;
    return QString();
}

SchemeCalendar::Applied SchemeCalendar::SchemeOf(const QDate& date) const
{
    Applied applied;
    const Range* covering = nullptr;
    for (const Range& range : ranges)
        if (date >= range.begin && date <= range.end && (!covering || range.begin > covering->begin)) covering = &range;
    if (covering) {
        applied.base = covering->scheme;
        applied.why = QStringLiteral("日期范围 %1 至 %2").arg(DateTimeText::DateText(covering->begin), DateTimeText::DateText(covering->end));
    } else {
        applied.base = DefaultScheme();
        if (!applied.base.isEmpty()) applied.why = QStringLiteral("默认方案");
    }
    applied.scheme = applied.base;
    // A switch replaces `scheme` and `why` but leaves `base` as the range or default gave it.
    if (const auto day = switches.constFind(date); day != switches.cend()) {
        applied.scheme = *day;
        applied.why = QStringLiteral("当日切换");
    }
    return applied;
}
