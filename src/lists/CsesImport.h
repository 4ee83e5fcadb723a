#pragma once

#include "PlanRow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

// A timetable exchanged in CSES (Course Schedule Exchange Schema, the YAML
// that Chinese classroom timetable apps export): subjects, and day
// schedules (a weekday, all/odd/even weeks, classes with start and end
// times). Read into the bells it implies: each class gives a 上课 bell at
// its start and a 下课 bell at its end, weekly plans of one timetable
// (作息方案), odd and even weeks as 单周 and 双周.
namespace CsesImport {

struct Class {
    QString subject;
    QString start, end;  // HH:mm:ss
};
struct Schedule {
    QString name;
    int weekday = 1;     // 1 (Monday) .. 7
    QString weeks;       // "all", "odd", "even"
    std::vector<Class> classes;
};
struct Timetable {
    std::vector<Schedule> schedules;
    QStringList warnings;  // what was left out, and why
};

// Reads the file; or why it cannot be read ("第 3 个课程安排的 enable_day …").
std::variant<Timetable, QString> Read(const QByteArray& yaml);

// What the bells are made of, as the user chose it in the preview.
struct Choice {
    QString scheme;        // the timetable the plans belong to
    QString startMusic;    // the 上课 bell's sound
    QString endMusic;      // the 下课 bell's sound; empty: no 下课 bells
    int lengthSeconds = 10;
};

// The weekly plans: one per bell time, name and rotation, with the days
// that share it ("第1节上课 08:00", 周一、二、三、四、五, 单周 for odd weeks).
std::vector<PlanRow> Plans(const Timetable& timetable, const Choice& choice);

}  // namespace CsesImport
