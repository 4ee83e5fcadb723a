#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class ChangeRecorder;
class Engine;
class SqliteHelper;

// What the engine tells its clients (the bus, jiyinctl, the web page), as
// JSON in the engine's own words: keys in English, the states and texts as
// the window shows them.
namespace EngineReport {

// The data folder, when the engine started, what plays, the queue, the
// next bell, the play controls and the problems line.
QJsonObject Status(Engine& engine, const QString& dataFolder);
// Every bell of today, by time: played (with its outcome), waiting or
// playing, to play, or silent with the reason the week view gives.
QJsonArray Today(Engine& engine);
// The seven days from today, each with its bells as the week view gives
// them: plays or not, with the reason.
QJsonArray Week(Engine& engine);
// The timetable of a date and why ("当日切换", a date range, "默认方案"),
// and the week it rings as, when a first week is set.
QJsonObject DayScheme(Engine& engine, const QDate& date);
// The timetables (with their plan counts), their date ranges, the recent
// and coming one-day switches, the first week, the make-up days' weeks,
// and today's timetable.
QJsonObject Schemes(Engine& engine);
// The queue's entries in play order.
QJsonArray Queue(Engine& engine);
// The run log's rows of a date, oldest first. Throws what the store throws.
QJsonArray Log(SqliteHelper& store, const QDate& date);
// The record of changes of a date, oldest first: time, who, from, what,
// before, after. Throws what the store throws.
QJsonArray Changes(ChangeRecorder& changes, const QDate& date);

// The clients' complaints about what they sent.
inline QString BadDateText(const QString& date) { return QStringLiteral("日期“%1”无效，应为 yyyy-MM-dd。").arg(date); }
inline QString NoSuchPlanText(const QString& id) { return QStringLiteral("没有 ID 为 %1 的计划。").arg(id); }

// The states of today's bells.
inline const QString kPlayed = QStringLiteral("已播放");
inline const QString kToPlay = QStringLiteral("待播放");
inline const QString kNotPlayed = QStringLiteral("未播放");
inline const QString kSilent = QStringLiteral("不播放");
// The note of a bell still to come on a silenced day.
inline const QString kMutedNote = QStringLiteral("今日静音");

}  // namespace EngineReport
