#pragma once

#include <QString>
#include <optional>

// A row's ID as the lists and the plan rows carry it: the text of a whole
// number; none for anything else (an empty cell, a value the program would
// never write). The one reading of an ID text.
inline std::optional<qint64> RowId(const QString& text)
{
    bool isNumber = false;
    const qint64 id = text.trimmed().toLongLong(&isNumber);
    if (!isNumber) return std::nullopt;
    return id;
}
