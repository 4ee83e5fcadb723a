#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

// Every date and time text of the program is made and read here, with fixed
// formats, whatever the user's regional settings are.
namespace DateTimeText {

inline constexpr const char* kDateFormat = "yyyy-MM-dd";
inline constexpr const char* kTimeFormat = "HH:mm:ss";
inline constexpr const char* kMomentFormat = "yyyy-MM-dd HH:mm:ss";

QString DateText(const QDate& date);
QString TimeText(const QTime& time);
QString MomentText(const QDateTime& moment);
// The clock panel: "yyyy年MM月dd日", a line break, "HH:mm:ss".
QString ClockText(const QDateTime& moment);

// Strict readers: nullopt unless the text is exactly in the fixed form.
std::optional<QDate> ParseDate(const QString& text);
std::optional<QTime> ParseTime(const QString& text);
// "yyyy-MM-dd HH:mm:ss"; an invalid QDateTime unless the text is in that form.
QDateTime ParseMoment(const QString& text);

// The moment with its milliseconds dropped.
QDateTime WholeSecond(const QDateTime& moment);

}  // namespace DateTimeText
