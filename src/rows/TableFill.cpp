/*
 * Copies the rows of a SQL ResultTable into RowTableModel tables. Cell 0 gets a running serial
 * number and cells from 1 get the named fields in list order. Field columns are looked up by name
 * once per call, not once per row. FillTable and FillTablesBy clear the rows first, while
 * AppendToTable adds after the existing ones. FillTable opens its own update bracket around
 * AppendToTable's, so the brackets nest.
 */
#include "TableFill.h"

#include "ResultTable.h"
#include "RowTableModel.h"

void FillTable(RowTableModel& table, ResultTable& result, const std::vector<const char*>& fields)
{
    table.BeginUpdate();
    table.ClearRows();
    AppendToTable(table, result, fields);
    table.EndUpdate();
}

// The serial number continues from the table's current row count. For example, a table with 5 rows
// numbers the first appended row "6". The rows are read from the result's current position until
// Eof.
void AppendToTable(RowTableModel& table, ResultTable& result, const std::vector<const char*>& fields)
{
    table.BeginUpdate();
    const int first = table.RowCount();
    // The fields' columns are looked up once, not for every row.
    std::vector<int> columns;
    // On an empty result no lookups are done and no cells are set.
    if (result.RowCount() > 0) {
        for (const char* field : fields) columns.push_back(result.ColumnOf(QLatin1String(field)));
    }
    table.AddRows(static_cast<int>(result.RowCount()));
    for (int row = first; !result.Eof(); ++row) {
        table.SetCell(0, row, QString::number(row + 1));
        int cell = 1;
        for (const int column : columns) table.SetCell(cell++, row, result.FieldAsString(column));
        result.Next();
    }
    table.EndUpdate();
}

// Works in two passes. The first pass picks each row's target table and counts the rows per table,
// so each table's AddRows is called once with its final size. The second pass sets the cells. For
// keys "A" and "B" and rows A, B, A, the counts are 2 and 1, and the third row becomes A's row 1
// with serial "2".
void FillTablesBy(ResultTable& result, const QString& keyField,
                  const std::vector<std::pair<QString, RowTableModel*>>& tables,
                  const std::vector<const char*>& fields)
{
    // Every table is opened and cleared even when the result is empty, so an empty result empties
    // all of them.
    for (const auto& [key, table] : tables) {
        table->BeginUpdate();
        table->ClearRows();
    }
    if (result.RowCount() > 0) {
        const int keyColumn = result.ColumnOf(keyField);
        std::vector<int> columns;
        for (const char* field : fields) columns.push_back(result.ColumnOf(QLatin1String(field)));
        // Which table each row goes to, and each table's size, before any row is added.
        std::vector<int> target;
        std::vector<int> counts(tables.size(), 0);
        target.reserve(result.RowCount());
        for (result.First(); !result.Eof(); result.Next()) {
            const QString key = result.FieldAsString(keyColumn);
            // The loop does not stop at the first match, so if two tables share a key, the later
            // one gets the rows. A row with no match keeps -1 and is skipped.
            int found = -1;
            for (std::size_t t = 0; t < tables.size(); ++t)
                if (tables[t].first == key) found = static_cast<int>(t);
            target.push_back(found);
            if (found >= 0) ++counts[static_cast<std::size_t>(found)];
        }
        std::vector<int> next(tables.size(), 0);
        for (std::size_t t = 0; t < tables.size(); ++t) tables[t].second->AddRows(counts[t]);
        std::size_t index = 0;
        for (result.First(); !result.Eof(); result.Next(), ++index) {
            if (target[index] < 0) continue;
            const auto t = static_cast<std::size_t>(target[index]);
            RowTableModel& table = *tables[t].second;
            const int row = next[t]++;
            table.SetCell(0, row, QString::number(row + 1));
            int cell = 1;
            for (const int column : columns) table.SetCell(cell++, row, result.FieldAsString(column));
        }
    }
    for (const auto& [key, table] : tables) table->EndUpdate();
}
