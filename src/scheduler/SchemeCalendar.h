#pragma once

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The school's timetables (作息方案) and the calendar that says which one
// applies on a date: a one-day switch of that date, else the date range
// that covers it (the one beginning last, when ranges overlap), else the
// default timetable; with no default, no timetable applies on dates no
// range covers. Also the school's first week, from which week rotations
// count, and the week each make-up workday rings as.
struct SchemeCalendar {
    struct Scheme {
        qint64 id = 0;
        QString name;
        QString note;
        bool isDefault = false;
    };
    struct Range {
        qint64 id = 0;
        QString scheme;
        QDate begin, end;
    };
    std::vector<Scheme> schemes;
    std::vector<Range> ranges;   // by begin date
    QHash<QDate, QString> switches;  // one-day switches
    QDate anchor;                 // a date of the school's first week; invalid: not set
    QHash<qint64, int> makeUpWeeks;  // make-up workday ID → the week (from the anchor) it rings as
    QStringList badValues;        // stored dates that could not be read

    bool Has(const QString& name) const;
    const Scheme* Find(const QString& name) const;
    QString DefaultScheme() const;

    struct Applied {
        QString scheme;  // empty: none applies
        QString base;    // what applies without the day's switch
        QString why;     // "当日切换", "日期范围 …", "默认方案", or empty
    };
    Applied SchemeOf(const QDate& date) const;
};

// The word the calendar and the record of changes use for the school's first week.
inline const QString kRotationAnchorSetting = QStringLiteral("轮换起始日期");
