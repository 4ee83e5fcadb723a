/*
 * Counts weeks from the Monday of an anchor date, folds a week number into its place in a rotation
 * cycle, and converts a rotation between its cycle and week numbers and the text the lists show.
 */
#include "WeekRotation.h"

#include <QRegularExpression>

namespace WeekRotation {

namespace {

// Floor division, so that weeks before the anchor count down past 0.
qint64 FloorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

int WeekOf(const QDate& anchor, const QDate& date)
{
    // Moves the anchor back to its Monday: a Wednesday anchor (dayOfWeek 3) moves back 2 days.
    const QDate monday = anchor.addDays(1 - anchor.dayOfWeek());
    // A date one day before that Monday: daysTo is −1, FloorDiv(−1, 7) is −1, so its week is 0.
    return static_cast<int>(FloorDiv(monday.daysTo(date), 7)) + 1;
}

int PlaceInCycle(int week, int cycle)
{
    if (cycle <= 1) return 1;
    // C++ % keeps the sign: week 0 in a cycle of 2 gives −1, corrected to 1, so place 2, a 双周.
    const int zeroBased = (week - 1) % cycle;
    return (zeroBased < 0 ? zeroBased + cycle : zeroBased) + 1;
}

QString Text(int cycle, int week)
{
    if (cycle <= 1) return QString();
    if (cycle == 2) return week == 1 ? QStringLiteral("单周") : QStringLiteral("双周");
    return QStringLiteral("%1周第%2周").arg(cycle).arg(week);
}

bool Parse(const QString& given, int* cycle, int* week)
{
    // Both outputs are reset first, so every false return leaves them at 0.
    const QString text = given.trimmed();
    *cycle = 0;
    *week = 0;
    if (text.isEmpty() || text == QStringLiteral("每周")) return true;
    if (text == QStringLiteral("单周") || text == QStringLiteral("双周")) {
        *cycle = 2;
        *week = text == QStringLiteral("单周") ? 1 : 2;
        return true;
    }
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})\\s*周\\s*第\\s*(\\d{1,2})\\s*周$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return false;
    const int c = match.captured(1).toInt();
    const int w = match.captured(2).toInt();
    // A cycle of 1 is refused here; no rotation is written as empty or 每周. "2周第1周" gives cycle 2,
    // week 1, which Text shows as 单周.
    if (c < 2 || c > kMaxCycle || w < 1 || w > c) return false;
    *cycle = c;
    *week = w;
    return true;
}

}  // namespace WeekRotation
