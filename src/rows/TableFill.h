#pragma once

#include <QString>
#include <utility>
#include <vector>

class ResultTable;
class RowTableModel;

// Refills a table from a select inside one update bracket: cell 0 the serial
// number from "1", cells 1.. the named fields of each result row.
void FillTable(RowTableModel& table, ResultTable& result, const std::vector<const char*>& fields);
// Appends the result's rows after the table's rows, numbering them on.
void AppendToTable(RowTableModel& table, ResultTable& result, const std::vector<const char*>& fields);
// Refills each table with the result rows whose `keyField` holds its key,
// in result order, as FillTable does; rows of no listed key are left out.
void FillTablesBy(ResultTable& result, const QString& keyField,
                  const std::vector<std::pair<QString, RowTableModel*>>& tables,
                  const std::vector<const char*>& fields);
