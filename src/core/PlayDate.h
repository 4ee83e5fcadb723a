#pragma once

#include <QString>
#include <array>
#include <optional>

// The play-date word of a plan (tb_Plan.PlayDate), the one place it is read
// and written: "2026-12-14" for a one-off plan, "每天", "周一、三、五"
// (weekdays Monday first) and "每月 15 号". The editors, the scheduler, the
// week view and the calendar import all go through here.
namespace PlayDate {

inline const QString Daily = QStringLiteral("每天");

// "周一" .. "周日" for 1 (Monday) .. 7; empty for anything else.
QString WeekdayWord(int weekday);
// 1 .. 7 for "周一" .. "周日"; 0 for anything else.
int WeekdayOf(const QString& word);

// "周" and the ticked weekdays, Monday first, joined by "、"; none when no
// day is ticked.
std::optional<QString> Weekly(const std::array<bool, 7>& mondayFirst);
// Which weekdays a weekly play date names, Monday first.
std::array<bool, 7> WeekdaysOf(const QString& playDate);

// "每月 15 号".
QString Monthly(const QString& day);
// "15" of "每月 15 号"; empty when the text is not of that form.
QString MonthDayOf(const QString& playDate);

}  // namespace PlayDate
