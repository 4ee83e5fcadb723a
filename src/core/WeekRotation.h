#pragma once

#include <QDate>
#include <QString>

// Weeks counted from a school's first week (单双周 and longer cycles).
// Weeks begin on Monday: the week of the anchor date is week 1, the week
// before it week 0, and so on backwards.
namespace WeekRotation {

// The week of `date` counted from the week of `anchor` (1-based).
int WeekOf(const QDate& anchor, const QDate& date);
// The week of that number, as its position in a cycle of `cycle` weeks (1 .. cycle).
int PlaceInCycle(int week, int cycle);
// A plan's rotation as the lists show it: "" (every week), "单周", "双周",
// "4周第2周".
QString Text(int cycle, int week);
// Reads "单周", "双周", "4周第2周" (and "" or "每周": no rotation) into cycle
// and week; false when the text is none of those.
bool Parse(const QString& text, int* cycle, int* week);
constexpr int kMaxCycle = 8;

}  // namespace WeekRotation
