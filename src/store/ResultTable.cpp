/*
 * Walks a fully loaded select result row by row with a cursor index, turning each cell's stored
 * type into text. Column names resolve to indexes without regard to case.
 */
#include "ResultTable.h"

#include "SqliteError.h"

ResultTable::ResultTable(QStringList columns, std::vector<Row> rows)
    : columns_(std::move(columns)), rows_(std::move(rows))
{
}

bool ResultTable::Next()
{
    // Stepping past the last row still returns true and lands on Eof, so loops test Eof rather
    // than Next's result.
    if (Eof()) return false;
    ++current_;
    return true;
}

QString ResultTable::FieldAsString(const QString& name) const { return FieldAsString(ColumnOf(name)); }

int ResultTable::ColumnOf(const QString& name) const
{
    // A result with no columns at all gets its own message.
    if (columns_.isEmpty())
        throw SqliteError(QStringLiteral("Field ") + name + QStringLiteral(" Not found. Empty dataset"));
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    }
    throw SqliteError(QStringLiteral("Field not found in dataset: ") + name);
}

QString ResultTable::FieldAsString(int column) const
{
    if (Eof()) throw SqliteError(QStringLiteral("Table is at End of File"));
    const Value& value = rows_[current_].at(static_cast<std::size_t>(column));
    struct Visitor {
        // SQL NULL becomes an empty text, which cannot be told apart from an empty string.
        QString operator()(std::monostate) const { return {}; }
        QString operator()(qint64 v) const { return QString::number(v); }
        // Fifteen significant digits, so 0.1 reads back as "0.1" rather than a longer expansion.
        QString operator()(double v) const { return QString::number(v, 'g', 15); }
        QString operator()(const QString& v) const { return v; }
        QString operator()(const QByteArray& v) const { return QString::fromUtf8(v); }
    };
    return std::visit(Visitor{}, value);
}
