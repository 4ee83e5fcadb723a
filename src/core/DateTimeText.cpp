#include "DateTimeText.h"

namespace DateTimeText {

QString DateText(const QDate& date) { return date.toString(QLatin1String(kDateFormat)); }

QString TimeText(const QTime& time) { return time.toString(QLatin1String(kTimeFormat)); }

QString MomentText(const QDateTime& moment) { return moment.toString(QLatin1String(kMomentFormat)); }

QString ClockText(const QDateTime& moment)
{
    return moment.date().toString(QStringLiteral("yyyy年MM月dd日")) + QLatin1Char('\n') + TimeText(moment.time());
}

QDateTime ParseMoment(const QString& text) { return QDateTime::fromString(text, QLatin1String(kMomentFormat)); }

QDateTime WholeSecond(const QDateTime& moment)
{
    const QTime t = moment.time();
    return QDateTime(moment.date(), QTime(t.hour(), t.minute(), t.second()));
}

std::optional<QDate> ParseDate(const QString& text)
{
    const QDate date = QDate::fromString(text, QLatin1String(kDateFormat));
    if (!date.isValid()) return std::nullopt;
    return date;
}

std::optional<QTime> ParseTime(const QString& text)
{
    const QTime time = QTime::fromString(text, QLatin1String(kTimeFormat));
    if (!time.isValid()) return std::nullopt;
    return time;
}

}  // namespace DateTimeText
