/*
 * Turns a CSES timetable in YAML into weekly bell plans. Read parses and checks the document into
 * schedules of classes and stops at the first problem, with a message naming the schedule and
 * class. Classes are sorted by start time, and a schedule without classes is kept with a warning.
 * Plans then merges every class start, and every class end when an end sound is chosen, across all
 * schedules into one bell per time, name and rotation. It marks the weekdays that share each bell
 * and emits one enabled weekly plan per bell.
 */
#include "CsesImport.h"

#include "DateTimeText.h"
#include "PlayDate.h"
#include "Words.h"

#include <QMap>
#include <QTime>
#include <algorithm>
#include <array>
#include <yaml-cpp/yaml.h>

namespace CsesImport {

namespace {

// "8:00", "08:00" or "08:00:00" as HH:mm:ss; empty when it is no time.
QString TimeOf(const std::string& text)
{
    // Tries the longer format first. "H" also accepts one-digit hours, so "8:00" reads as
    // 08:00:00, while text such as "8.00" or "25:00" gives an empty string that Read refuses as an
    // invalid class.
    const QString trimmed = QString::fromStdString(text).trimmed();
    for (const char* format : {"H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(trimmed, QLatin1String(format));
        if (time.isValid()) return DateTimeText::TimeText(time);
    }
    return QString();
}

// A missing key and a map or list value both give an empty string, so callers treat them like an
// absent field.
QString Scalar(const YAML::Node& node, const char* key)
{
    const YAML::Node value = node[key];
    return value && value.IsScalar() ? QString::fromStdString(value.Scalar()).trimmed() : QString();
}

}  // namespace

std::variant<Timetable, QString> Read(const QByteArray& yaml)
{
    YAML::Node root;
    try {
        // A parse error is reported with yaml-cpp's zero-based line number made one-based.
        root = YAML::Load(yaml.toStdString());
    } catch (const YAML::Exception& error) {
        return QStringLiteral("不是 CSES 课程表文件（YAML 第 %1 行：%2）").arg(error.mark.line + 1).arg(QString::fromStdString(error.msg));
    }
    if (!root.IsMap() || !root["schedules"] || !root["schedules"].IsSequence())
        return QStringLiteral("不是 CSES 课程表文件（缺少 schedules 列表）");
    // A missing version is accepted; any value other than 1 is refused and shown cut to 20
    // characters.
    if (const QString version = Scalar(root, "version"); !version.isEmpty() && version != QStringLiteral("1"))
        return QStringLiteral("不支持的 CSES 版本“%1”（只支持 1）").arg(version.left(20));
    Timetable timetable;
    int index = 0;
    for (const YAML::Node& node : root["schedules"]) {
        ++index;
        if (!node.IsMap()) return QStringLiteral("第 %1 个课程安排不是一个对象").arg(index);
        Schedule schedule;
        schedule.name = Scalar(node, "name");
        bool number = false;
        schedule.weekday = Scalar(node, "enable_day").toInt(&number);
        // A non-number and an out-of-range day are both refused, quoting the raw text.
        if (!number || schedule.weekday < 1 || schedule.weekday > 7)
            return QStringLiteral("第 %1 个课程安排（%2）的 enable_day“%3”应为 1 到 7")
                .arg(index)
                .arg(schedule.name, Scalar(node, "enable_day").left(20));
        // Case is ignored, and an absent weeks value means every week.
        schedule.weeks = Scalar(node, "weeks").toLower();
        if (schedule.weeks.isEmpty()) schedule.weeks = QStringLiteral("all");
        if (schedule.weeks != QLatin1String("all") && schedule.weeks != QLatin1String("odd") && schedule.weeks != QLatin1String("even"))
            return QStringLiteral("第 %1 个课程安排（%2）的 weeks“%3”应为 all、odd 或 even")
                .arg(index)
                .arg(schedule.name, schedule.weeks.left(20));
        const YAML::Node classes = node["classes"];
        // Only a classes value that is present but not a list is refused; each class is then
        // checked in turn.
        if (classes && !classes.IsSequence()) return QStringLiteral("第 %1 个课程安排（%2）的 classes 不是列表").arg(index).arg(schedule.name);
        int number_ = 0;
        for (const YAML::Node& item : classes) {
            ++number_;
            if (!item.IsMap()) return QStringLiteral("第 %1 个课程安排（%2）的第 %3 节不是一个对象").arg(index).arg(schedule.name).arg(number_);
            Class lesson;
            lesson.subject = Scalar(item, "subject");
            lesson.start = item["start_time"] && item["start_time"].IsScalar() ? TimeOf(item["start_time"].Scalar()) : QString();
            lesson.end = item["end_time"] && item["end_time"].IsScalar() ? TimeOf(item["end_time"].Scalar()) : QString();
            // Times are compared as zero-padded HH:mm:ss text, which sorts the same as the clock,
            // so a class ending at or before its start is refused.
            if (lesson.start.isEmpty() || lesson.end.isEmpty() || lesson.end <= lesson.start)
                return QStringLiteral("第 %1 个课程安排（%2）的第 %3 节（%4）的时间无效：上课时间应早于下课时间，格式为 HH:mm 或 HH:mm:ss")
                    .arg(index)
                    .arg(schedule.name)
                    .arg(number_)
                    .arg(lesson.subject);
            schedule.classes.push_back(lesson);
        }
        // The empty schedule is still stored; it simply yields no bells.
        if (schedule.classes.empty()) timetable.warnings << QStringLiteral("课程安排“%1”没有课，已跳过").arg(schedule.name);
        // Sorting by start text makes period numbers follow the time of day, not file order.
        std::sort(schedule.classes.begin(), schedule.classes.end(), [](const Class& a, const Class& b) { return a.start < b.start; });
        timetable.schedules.push_back(std::move(schedule));
    }
    // Refused when no schedule has a class, even though each schedule on its own passed its
    // checks.
    if (std::none_of(timetable.schedules.begin(), timetable.schedules.end(), [](const Schedule& s) { return !s.classes.empty(); }))
        return QStringLiteral("课程表中没有任何一节课");
    return timetable;
}

std::vector<PlanRow> Plans(const Timetable& timetable, const Choice& choice)
{
    // One bell per name, time and rotation; the days that share it.
    struct Bell {
        QString name, time, rotation, music;
        std::array<bool, 7> days{};
    };
    QMap<QString, Bell> bells;  // keyed so that they come out by time, then name
    // Adds one weekday to the bell for this name, time and rotation, creating the bell on first
    // use. Example: Monday and Tuesday schedules that both have period 1 at 08:00 in all weeks hit
    // the same key, so one bell gets days[0] and days[1].
    const auto ring = [&](const QString& name, const QString& time, const QString& weeks, const QString& music, int weekday) {
        const QString rotation = weeks == QLatin1String("odd") ? QStringLiteral("单周")
                                 : weeks == QLatin1String("even") ? QStringLiteral("双周")
                                                                  : QString();
        // Putting the time first in the key makes QMap's sorted order run by time, then name, then
        // rotation.
        const QString key = time + QLatin1Char('\n') + name + QLatin1Char('\n') + rotation;
        Bell& bell = bells[key];
        bell.name = name;
        bell.time = time;
        bell.rotation = rotation;
        bell.music = music;
        bell.days[static_cast<std::size_t>(weekday - 1)] = true;
    };
    for (const Schedule& schedule : timetable.schedules) {
        int period = 0;
        for (const Class& lesson : schedule.classes) {
            // Period numbers restart for each schedule and count in start-time order; the name
            // shows the time as HH:mm.
            ++period;
            ring(QStringLiteral("第%1节上课 %2").arg(period).arg(lesson.start.left(5)), lesson.start, schedule.weeks, choice.startMusic,
                 schedule.weekday);
            if (!choice.endMusic.isEmpty())
                ring(QStringLiteral("第%1节下课 %2").arg(period).arg(lesson.end.left(5)), lesson.end, schedule.weeks, choice.endMusic,
                     schedule.weekday);
        }
    }
    // The same name and time in odd and in even weeks are two plans; their
    // names say which.
    QMap<QString, int> named;
    // Counts bells per name. A name shared by an odd-week and an even-week bell then gets its
    // rotation appended, as in "第1节上课 08:00（单周）", while a bell for all weeks keeps its plain name.
    for (const Bell& bell : bells) ++named[bell.name];
    std::vector<PlanRow> plans;
    for (const Bell& bell : bells) {
        PlanRow plan;
        plan.PlanType = Kind::Week;
        plan.Status = Status::Enabled;
        plan.PlanName = named.value(bell.name) > 1 && !bell.rotation.isEmpty() ? bell.name + QStringLiteral("（%1）").arg(bell.rotation)
                                                                                : bell.name;
        // The shared days become the play date text, or an empty string when Weekly gives none.
        plan.PlayDate = PlayDate::Weekly(bell.days).value_or(QString());
        plan.BeginTime = bell.time;
        const QTime begin = QTime::fromString(bell.time, QStringLiteral("HH:mm:ss"));
        // The end is the begin time plus the chosen length, capped at 23:59:59 so it stays on the
        // same day: a 10 s bell at 23:59:55 ends at 23:59:59.
        plan.EndTime = DateTimeText::TimeText(begin.addSecs(std::min(choice.lengthSeconds, begin.secsTo(QTime(23, 59, 59)))));
        plan.MusicUrl = bell.music;
        plan.LimitBeginDate = kNoLimit;
        plan.LimitEndDate = kNoLimit;
        plan.Scheme = choice.scheme;
        plan.Rotation = bell.rotation;
        plans.push_back(plan);
    }
    return plans;
}

}  // namespace CsesImport
