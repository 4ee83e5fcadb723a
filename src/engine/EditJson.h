#pragma once

#include "ListCommands.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <variant>
#include <vector>

// The changes of the lists as they travel on the bus: each value as a JSON
// text, keyed by the stored columns' names (a plan by tb_Plan's, as the
// plan select names them).
namespace EditJson {

QString Text(const QJsonObject& object);
QString Text(const QJsonArray& array);
QJsonObject ObjectOf(const QString& text);
QJsonArray ArrayOf(const QString& text);

QJsonObject OfValues(const PlanValues& values);
PlanValues ValuesOf(const QJsonObject& object);
QJsonObject OfPlan(const PlanRow& plan);
PlanRow PlanOf(const QJsonObject& object);
QJsonObject OfHoliday(const HolidayValues& values);
HolidayValues HolidayOf(const QJsonObject& object);
QJsonObject OfWorkday(const WorkdayValues& values);
WorkdayValues WorkdayOf(const QJsonObject& object);
QJsonArray OfCalendar(const CalendarImportPlan& plan);
CalendarImportPlan CalendarOf(const QJsonArray& entries);
QJsonObject OfResult(const EditResult& result);
// {"do": "add", "scheme", "name", "note", "begin", "end", "id", "week",
// "minutes", "plans", "apply"}; or why the object is no such edit.
QJsonObject OfSchemeEdit(const SchemeEdit& edit);
std::variant<SchemeEdit, QString> SchemeEditOf(const QJsonObject& object);
EditResult ResultOf(const QJsonObject& object);

}  // namespace EditJson
