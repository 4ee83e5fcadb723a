#pragma once

#include "PlanRow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// Plans as a CSV file that a spreadsheet opens: UTF-8 with a BOM, CRLF line
// ends, fields quoted as RFC 4180 asks, the lists' column captions and
// stored words. A cell a spreadsheet would run as a formula (starting with
// = + - @, a tab or a carriage return) is written after an apostrophe,
// which reading takes off again; so is one that starts with an apostrophe.
namespace PlanCsv {

// The header row's captions, in column order.
const QStringList& Header();
QByteArray Write(const std::vector<PlanRow>& plans);

// One data row of a file: the plan it gives, or why it cannot be one.
struct Row {
    int line = 0;  // the row's first line in the file, from 1
    PlanRow plan;
    QString error;  // empty when the plan can be imported
};
struct Parsed {
    std::vector<Row> rows;
    QString fileError;  // the file as a whole cannot be read (no header, a quote left open)
};
// Reads a file as Write makes it (columns in any order; extra columns are
// ignored). Every row is checked as the scheduler would read the plan, and
// two rows of one kind with one name are refused.
Parsed Read(const QByteArray& bytes);
// Why a plan read from a file (or sent as one) cannot be imported; empty
// when it can: what cannot be read, then the rules an editor would refuse
// it by, in its words.
QString Check(const PlanRow& plan);

}  // namespace PlanCsv
