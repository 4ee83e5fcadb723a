#include "EditJson.h"

#include "ColumnLayouts.h"
#include "DateTimeText.h"

#include <QJsonDocument>

namespace EditJson {

namespace {

QString S(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

}  // namespace

QString Text(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }
QString Text(const QJsonArray& array) { return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)); }
QJsonObject ObjectOf(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }
QJsonArray ArrayOf(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).array(); }

QJsonObject OfValues(const PlanValues& v)
{
    return {{QStringLiteral("PlanName"), v.planName},       {QStringLiteral("PlayDate"), v.playDate},
            {QStringLiteral("BeginTime"), v.beginTime},     {QStringLiteral("EndTime"), v.endTime},
            {QStringLiteral("MusicUrl"), v.musicUrl},       {QStringLiteral("LimitBeginDate"), v.limitBeginDate},
            {QStringLiteral("LimitEndDate"), v.limitEndDate}, {QStringLiteral("Output"), v.output},
            {QStringLiteral("Channel"), v.channel},         {QStringLiteral("FadeOutSeconds"), v.fadeOutSeconds},
            {QStringLiteral("Chime"), v.chime},             {QStringLiteral("SpeechText"), v.speechText},
            {QStringLiteral("SpeechRepeat"), v.speechRepeat}};
}

PlanValues ValuesOf(const QJsonObject& o)
{
    PlanValues v;
    v.planName = S(o, "PlanName");
    v.playDate = S(o, "PlayDate");
    v.beginTime = S(o, "BeginTime");
    v.endTime = S(o, "EndTime");
    v.musicUrl = S(o, "MusicUrl");
    v.limitBeginDate = S(o, "LimitBeginDate");
    v.limitEndDate = S(o, "LimitEndDate");
    v.output = S(o, "Output");
    if (o.contains(QStringLiteral("Channel"))) v.channel = S(o, "Channel");
    if (o.contains(QStringLiteral("FadeOutSeconds"))) v.fadeOutSeconds = S(o, "FadeOutSeconds");
    v.chime = S(o, "Chime");
    v.speechText = S(o, "SpeechText");
    v.speechRepeat = o.value(QStringLiteral("SpeechRepeat")).toInt(1);
    return v;
}

QJsonObject OfPlan(const PlanRow& plan)
{
    QJsonObject o;
    for (const PlanField& field : PlanFieldTable())
        if (field.member) o.insert(QLatin1String(field.column), plan.*field.member);
    return o;
}

PlanRow PlanOf(const QJsonObject& o)
{
    PlanRow plan;
    for (const PlanField& field : PlanFieldTable())
        if (field.member) plan.*field.member = o.value(QLatin1String(field.column)).toString();
    return plan;
}

QJsonObject OfHoliday(const HolidayValues& v)
{
    return {{QStringLiteral("HolidayName"), v.name}, {QStringLiteral("BeginDate"), v.beginDate}, {QStringLiteral("EndDate"), v.endDate}};
}

HolidayValues HolidayOf(const QJsonObject& o) { return {S(o, "HolidayName"), S(o, "BeginDate"), S(o, "EndDate")}; }

QJsonObject OfWorkday(const WorkdayValues& v)
{
    return {{QStringLiteral("WorkdayName"), v.name}, {QStringLiteral("WorkDate"), v.date}, {QStringLiteral("FollowWeekday"), v.followWeekday}};
}

WorkdayValues WorkdayOf(const QJsonObject& o) { return {S(o, "WorkdayName"), S(o, "WorkDate"), S(o, "FollowWeekday")}; }

QJsonArray OfCalendar(const CalendarImportPlan& plan)
{
    QJsonArray entries;
    for (const CalendarEntry& e : plan.entries)
        entries.append(QJsonObject{{QStringLiteral("kind"), e.kind == CalendarEntry::Kind::Holiday ? QStringLiteral("holiday")
                                                                                                    : QStringLiteral("workday")},
                                   {QStringLiteral("name"), e.name},
                                   {QStringLiteral("begin"), DateTimeText::DateText(e.begin)},
                                   {QStringLiteral("end"), DateTimeText::DateText(e.end)},
                                   {QStringLiteral("skip"), e.skip},
                                   {QStringLiteral("why"), e.why},
                                   {QStringLiteral("followWeekday"), e.followWeekday}});
    return entries;
}

CalendarImportPlan CalendarOf(const QJsonArray& entries)
{
    CalendarImportPlan plan;
    for (const QJsonValue& value : entries) {
        const QJsonObject o = value.toObject();
        CalendarEntry e;
        e.kind = S(o, "kind") == QLatin1String("workday") ? CalendarEntry::Kind::Workday : CalendarEntry::Kind::Holiday;
        e.name = S(o, "name");
        e.begin = QDate::fromString(S(o, "begin"), Qt::ISODate);
        e.end = QDate::fromString(S(o, "end"), Qt::ISODate);
        e.skip = o.value(QStringLiteral("skip")).toBool();
        e.why = S(o, "why");
        e.followWeekday = o.value(QStringLiteral("followWeekday")).toInt(1);
        plan.entries.push_back(std::move(e));
    }
    return plan;
}

QJsonObject OfResult(const EditResult& r)
{
    return {{QStringLiteral("done"), r.done},
            {QStringLiteral("text"), r.text},
            {QStringLiteral("failure"), r.failure},
            {QStringLiteral("problems"), QJsonArray::fromStringList(r.problems)}};
}

EditResult ResultOf(const QJsonObject& o)
{
    EditResult r{o.value(QStringLiteral("done")).toBool(), S(o, "text"), S(o, "failure"), {}};
    for (const QJsonValue& problem : o.value(QStringLiteral("problems")).toArray()) r.problems << problem.toString();
    return r;
}

}  // namespace EditJson
