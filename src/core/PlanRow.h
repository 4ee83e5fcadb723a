#pragma once

#include <QString>

// One plan row as the ten texts of tb_Plan, and its output from
// tb_PlanOutput (all empty when it has none: the default output, both
// channels, no fade, no chime), and its spoken text when it has one.
struct PlanRow {
    QString ID;
    QString PlanType;
    QString Status;
    QString PlanName;
    QString PlayDate;
    QString BeginTime;
    QString EndTime;
    QString MusicUrl;
    QString LimitBeginDate;
    QString LimitEndDate;
    QString Output{};        // a sound server sink name; empty: the default output
    QString Channel{};       // 双声道 (or empty), 左声道, 右声道
    QString FadeOutSeconds{};  // a fade-out ending at the end time; empty or 0: none
    QString Chime{};         // a short MP3 played before the music; empty: none
    // Its row of tb_PlanSpeech: the text it speaks, and how many times.
    // SpeechRepeat empty: no row, the plan plays its music file.
    QString SpeechText{};
    QString SpeechRepeat{};
    // Its row of tb_PlanScheme: the timetable (作息方案) it belongs to (empty:
    // it rings whatever timetable applies), its week rotation ("单周",
    // "双周", "4周第2周"; empty: every week), counted from RotationAnchor
    // (empty: the school's first week).
    QString Scheme{};
    QString Rotation{};
    QString RotationAnchor{};
};
