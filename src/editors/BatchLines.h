#pragma once

#include <QString>
#include <QTime>
#include <vector>

// The lines of 批量添加: one plan a line, "HH:mm[:ss] 名称" (a tab, spaces or
// a full-width space between, as typed or pasted from a spreadsheet; a
// full-width colon is read as ":"). Blank lines are skipped.
struct BatchLine {
    int number = 0;  // of the line in the text, from 1
    QTime begin;
    QString name;
    QString error;  // why the line cannot be a plan; empty when it can
};
std::vector<BatchLine> ReadBatchLines(const QString& text);
