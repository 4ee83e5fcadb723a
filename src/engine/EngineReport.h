#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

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
// The queue's entries in play order.
QJsonArray Queue(Engine& engine);
// The run log's rows of a date, oldest first. Throws what the store throws.
QJsonArray Log(SqliteHelper& store, const QDate& date);

// The states of today's bells.
inline const QString kPlayed = QStringLiteral("已播放");
inline const QString kToPlay = QStringLiteral("待播放");
inline const QString kNotPlayed = QStringLiteral("未播放");
inline const QString kSilent = QStringLiteral("不播放");

}  // namespace EngineReport
