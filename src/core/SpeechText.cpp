/*
 * Replaces every occurrence of the three placeholders in a spoken plan's text with the date,
 * weekday and hour:minute of the given second; all other text is kept as written.
 */
#include "SpeechText.h"

namespace SpeechText {

QString Fill(const QString& text, const QDateTime& second)
{
    static const QString weekdays[] = {QStringLiteral("星期一"), QStringLiteral("星期二"), QStringLiteral("星期三"),
                                       QStringLiteral("星期四"), QStringLiteral("星期五"), QStringLiteral("星期六"),
                                       QStringLiteral("星期日")};
    const QDate date = second.date();
    QString filled = text;
    // Month and day are not padded: month 3 and day 5 give 3月5日.
    filled.replace(QStringLiteral("{日期}"), QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day()));
    // dayOfWeek is 1 for Monday, so index 0 is 星期一; an invalid date gives an empty weekday.
    filled.replace(QStringLiteral("{星期}"), date.isValid() ? weekdays[date.dayOfWeek() - 1] : QString());
    filled.replace(QStringLiteral("{时间}"), second.time().toString(QStringLiteral("HH:mm")));
    return filled;
}

}  // namespace SpeechText
