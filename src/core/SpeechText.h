#pragma once

#include <QDateTime>
#include <QString>

// The text a spoken plan says at a given second: its placeholders filled.
//   {日期} → 2026年12月14日   {星期} → 星期一   {时间} → 08:00
namespace SpeechText {

QString Fill(const QString& text, const QDateTime& second);

}  // namespace SpeechText
