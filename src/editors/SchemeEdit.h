#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// One change of the timetables (作息方案) or their calendar, as any client
// asks it. Which fields count depends on `op`.
struct SchemeEdit {
    enum class Op {
        Add,          // name, note: a new timetable (the first one becomes the default)
        Rename,       // scheme → name
        Copy,         // scheme → name, with a copy of each of its plans
        Delete,       // scheme, its date ranges and switches; its plans stay, silent
        SetDefault,   // scheme (empty: no default)
        SetNote,      // scheme, note
        AddRange,     // scheme, begin .. end
        DeleteRange,  // id
        SwitchDay,    // begin (the date), scheme: that day only
        ClearDay,     // begin (the date): back to the calendar
        SetAnchor,    // begin: a date of the first week (invalid: none)
        SetMakeUpWeek,  // id (a make-up workday), week (0: the week it lies in)
        Shift,        // scheme, minutes, planIds (empty: all its plans); preview only unless `apply`
    };
    Op op = Op::Add;
    QString scheme;
    QString name;
    QString note;
    QDate begin, end;
    qint64 id = 0;
    int week = 0;
    int minutes = 0;
    QStringList planIds;
    bool apply = true;  // Shift: false for the preview alone

    // The operation's word in a command ("add", "rename", …), and back; -1 when unknown.
    static QString WordOf(Op op);
    static int OpOf(const QString& word);
};
