#pragma once

#include "BatchLines.h"
#include "PlanValues.h"

#include <QString>
#include <array>
#include <vector>

// 批量添加 as a whole, wherever it is asked (the window's dialog, the web
// page): the lines, with the days, music, output and length they share,
// made into plans, each with what is wrong with its line.
struct BatchInput {
    bool weekly = false;              // 每周定时播放; else 每天定时播放
    std::array<bool, 7> days{};       // the weekly plans' days, Monday first
    QString music;
    QString output;                   // a sink name; empty: the default output
    int lengthSeconds = 30;
    QString scheme;                   // the timetable they belong to; empty: none
    QString rotation;                 // "单周", …; empty: every week
    QString lines;
};

struct BatchRow {
    BatchLine line;  // its error: what is wrong with the line
    PlanValues values;
};

namespace BatchPlans {

std::vector<BatchRow> Rows(const BatchInput& input);
// What all lines share, checked once there are lines at all: no lines, no
// day, no music (the music's own check is the caller's); empty when fine.
QString SharedProblem(const BatchInput& input, const std::vector<BatchRow>& rows);
// The status line of a preview with `wrong` lines of `count`.
QString PreviewText(int wrong, int count);

}  // namespace BatchPlans
