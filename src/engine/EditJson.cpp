/*
 * Converts the edit types that clients send (plan values and rows, holidays, make-up workdays,
 * calendar imports, scheme edits) and the EditResult answers to and from JSON objects or arrays,
 * and those to and from compact UTF-8 text. Each Of… function writes the keys that the matching
 * …Of reader looks up, so a value survives the round trip. The readers are lenient: a missing or
 * mistyped key yields an empty string or a stated default. Only SchemeEditOf checks its input,
 * returning either the edit or a message saying what is wrong.
 */
#include "EditJson.h"

#include "ColumnLayouts.h"
#include "DateTimeText.h"

#include <QJsonDocument>

#include <algorithm>

namespace EditJson {

namespace {

// A missing key or a non-string value gives an empty string.
QString S(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

// Only the first 40 characters of the rejected text are quoted back.
QString EngineDateText(const QString& date) { return QStringLiteral("日期“%1”无效，应为 yyyy-MM-dd。").arg(date.left(40)); }

}  // namespace

QString Text(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }
QString Text(const QJsonArray& array) { return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)); }
// Text that is not valid JSON, or whose top level is not an object (or an array, below), gives an
// empty object or array.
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
            {QStringLiteral("SpeechRepeat"), v.speechRepeat}, {QStringLiteral("Scheme"), v.scheme},
            {QStringLiteral("Rotation"), v.rotation},       {QStringLiteral("RotationAnchor"), v.rotationAnchor}};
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
    // Channel and FadeOutSeconds are taken only when present, so an absent key keeps what a
    // default PlanValues holds instead of an empty string.
    if (o.contains(QStringLiteral("Channel"))) v.channel = S(o, "Channel");
    if (o.contains(QStringLiteral("FadeOutSeconds"))) v.fadeOutSeconds = S(o, "FadeOutSeconds");
    v.chime = S(o, "Chime");
    v.speechText = S(o, "SpeechText");
    // A missing or non-numeric SpeechRepeat reads as 1.
    v.speechRepeat = o.value(QStringLiteral("SpeechRepeat")).toInt(1);
    // Scheme, rotation and anchor are trimmed; the other texts are kept as sent.
    v.scheme = S(o, "Scheme").trimmed();
    v.rotation = S(o, "Rotation").trimmed();
    v.rotationAnchor = S(o, "RotationAnchor").trimmed();
    return v;
}

QJsonObject OfPlan(const PlanRow& plan)
{
    QJsonObject o;
    // PlanFieldTable drives both directions: each entry with a member is written under its column
    // name, and entries without one are skipped.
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
        // Any kind other than "workday", a missing one included, reads as a holiday.
        e.kind = S(o, "kind") == QLatin1String("workday") ? CalendarEntry::Kind::Workday : CalendarEntry::Kind::Holiday;
        e.name = S(o, "name");
        // Text that is not an ISO date gives an invalid QDate rather than an error.
        e.begin = QDate::fromString(S(o, "begin"), Qt::ISODate);
        e.end = QDate::fromString(S(o, "end"), Qt::ISODate);
        e.skip = o.value(QStringLiteral("skip")).toBool();
        e.why = S(o, "why");
        // followWeekday falls back to 1 when missing.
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
    // A problem that is not a string becomes an empty line.
    for (const QJsonValue& problem : o.value(QStringLiteral("problems")).toArray()) r.problems << problem.toString();
    return r;
}

QJsonObject OfSchemeEdit(const SchemeEdit& e)
{
    QJsonArray ids;
    for (const QString& id : e.planIds) ids.append(id);
    return {{QStringLiteral("do"), SchemeEdit::WordOf(e.op)},
            {QStringLiteral("scheme"), e.scheme},
            {QStringLiteral("name"), e.name},
            {QStringLiteral("note"), e.note},
            {QStringLiteral("begin"), e.begin.isValid() ? DateTimeText::DateText(e.begin) : QString()},
            {QStringLiteral("end"), e.end.isValid() ? DateTimeText::DateText(e.end) : QString()},
            {QStringLiteral("id"), e.id},
            {QStringLiteral("week"), e.week},
            {QStringLiteral("minutes"), e.minutes},
            {QStringLiteral("plans"), ids},
            {QStringLiteral("apply"), e.apply}};
}

std::variant<SchemeEdit, QString> SchemeEditOf(const QJsonObject& o)
{
    SchemeEdit e;
    const int op = SchemeEdit::OpOf(o.value(QStringLiteral("do")).toString());
    // An unknown or missing op word rejects the whole edit before any other key is looked at.
    if (op < 0) return QStringLiteral("“do”应为 add、rename、copy、delete、default、note、range、unrange、switch、unswitch、anchor、makeup 或 shift。");
    e.op = static_cast<SchemeEdit::Op>(op);
    // Text keys must be strings when present; absent ones are allowed and read as empty.
    for (const char* key : {"scheme", "name", "note", "begin", "end"})
        if (o.contains(QLatin1String(key)) && !o.value(QLatin1String(key)).isString())
            return QStringLiteral("“%1”应为文字。").arg(QLatin1String(key));
    for (const char* key : {"id", "week", "minutes"}) {
        const QJsonValue value = o.value(QLatin1String(key));
        // id, week and minutes may be a JSON number or a non-empty string; an empty string is
        // refused, while a missing key reads as 0 below.
        if (o.contains(QLatin1String(key)) && !(value.isDouble() || (value.isString() && !value.toString().isEmpty())))
            return QStringLiteral("“%1”应为整数。").arg(QLatin1String(key));
    }
    const auto number = [&o](const char* key) {
        const QJsonValue value = o.value(QLatin1String(key));
        // A string is trimmed and parsed as a 64-bit integer (non-numeric text gives 0); a number
        // is truncated toward zero, so 2.9 gives 2.
        return value.isString() ? value.toString().trimmed().toLongLong() : static_cast<qint64>(value.toDouble());
    };
    const auto date = [&o](const char* key, QDate* into) {
        const QString text = o.value(QLatin1String(key)).toString().trimmed();
        // An empty or absent date is accepted and leaves `into` untouched; only non-empty text
        // that ParseDate rejects fails.
        if (text.isEmpty()) return true;
        const auto parsed = DateTimeText::ParseDate(text);
        if (parsed) *into = *parsed;
        return parsed.has_value();
    };
    e.scheme = S(o, "scheme").trimmed();
    e.name = S(o, "name");
    e.note = S(o, "note");
    // The message quotes the date text as sent, untrimmed.
    if (!date("begin", &e.begin)) return EngineDateText(S(o, "begin"));
    if (!date("end", &e.end)) return EngineDateText(S(o, "end"));
    e.id = number("id");
    // Week and minutes are clamped, not refused: "week": "-5" becomes -1 and "minutes": 250000
    // becomes 100000; id keeps the full 64-bit value.
    e.week = static_cast<int>(std::clamp<qint64>(number("week"), -1, 1000));
    e.minutes = static_cast<int>(std::clamp<qint64>(number("minutes"), -100000, 100000));
    for (const QJsonValue& id : o.value(QStringLiteral("plans")).toArray())
        e.planIds << (id.isDouble() ? QString::number(id.toInteger()) : id.toString());
    // apply stays true unless it is sent as the boolean false.
    e.apply = o.value(QStringLiteral("apply")).toBool(true);
    return e;
}

}  // namespace EditJson
