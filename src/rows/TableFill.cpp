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
    table.AddRows(static_cast<int>(result.RowCount()));
    for (int row = first; !result.Eof(); ++row) {
        table.SetCell(0, row, QString::number(row + 1));
        int column = 1;
        for (const char* field : fields) table.SetCell(column++, row, result.FieldAsString(QLatin1String(field)));
        result.Next();
    }
    table.EndUpdate();
}
