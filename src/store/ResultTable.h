#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

// The result of one select, held completely in memory.
class ResultTable {
public:
    using Value = std::variant<std::monostate, qint64, double, QString, QByteArray>;
    using Row = std::vector<Value>;

    ResultTable() = default;
    ResultTable(QStringList columns, std::vector<Row> rows);

    unsigned RowCount() const { return static_cast<unsigned>(rows_.size()); }
    bool Eof() const { return current_ >= rows_.size(); }
    // Advances to the next row; false when already at the end.
    bool Next();
    // Back to the first row.
    void First() { current_ = 0; }
    // The current row's value of the named column (case-insensitive) as text.
    QString FieldAsString(const QString& name) const;
    // The index of the named column (case-insensitive); throws when there is none.
    int ColumnOf(const QString& name) const;
    // The current row's value of the column at `column` (from ColumnOf) as text.
    QString FieldAsString(int column) const;

private:
    QStringList columns_;
    std::vector<Row> rows_;
    std::size_t current_ = 0;
};
