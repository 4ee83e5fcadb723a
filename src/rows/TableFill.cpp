#include "TableFill.h"

#include "ResultTable.h"
#include "uVirtualTreeHelper.h"

void FillTable(TVirtualTreeAdapter& table, ResultTable& result, const std::vector<const char*>& fields)
{
    table.BeginUpdate();
    table.ClearRows();
    AppendToTable(table, result, fields);
    table.EndUpdate();
}

void AppendToTable(TVirtualTreeAdapter& table, ResultTable& result, const std::vector<const char*>& fields)
{
    table.BeginUpdate();
    const int first = table.RowCount();
    // The fields' columns are looked up once, not for every row.
    std::vector<int> columns;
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
