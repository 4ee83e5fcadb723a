/*
 * Splits milliseconds into zero-padded hours, minutes and seconds, and hours do not wrap at 24:
 * 90,061,000 ms gives "25:01:01".
 */
#include "FormatDuration.h"

QString FormatDuration(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(hours) + QLatin1Char(':') + two(minutes % 60) + QLatin1Char(':') + two(seconds % 60);
}
