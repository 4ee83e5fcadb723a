#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// One row of a row table: 51 text cells addressed by column index.
struct RowCells {
    static constexpr int kCellCount = 51;
    std::array<QString, kCellCount> cells;
};

// True when the text is a plain decimal number: digits and at most one
// point, neither first nor last ("12", "1.5"; not "08:00:00" or ".5").
bool IsNumericText(const QString& text);

// The sort order of two rows on a column: negative, zero or positive.
// Two numeric texts compare by their difference rounded to a whole number
// (halves to even), other texts by code with A-Z folded to one case.
int CompareCells(const RowCells* a, const RowCells* b, int column);

// A header column: display only; column c shows cell c of every row.
struct TableColumn {
    QString caption;
    int width = 0;
    bool visible = true;
    // A value of the widest kind the column holds ("2026-12-31 23:59:59"):
    // a view makes the column at least wide enough for it. Empty: `width`.
    QString widest = {};
};

// A list's rows in their display order, as a table model that any number of
// views can show. The focused row is the selected row of the adapter's
// selection model, which the view shares; without a selected row there is
// none, wherever the current index stands.
class RowTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowTableModel(bool sortable, QObject* parent = nullptr);
    ~RowTableModel() override;

    // Columns.
    void ClearColumns();
    void AddColumn(const QString& caption, int width, bool visible, const QString& widest = {});
    // Every column, hidden ones included, in cell order.
    const std::vector<TableColumn>& Columns() const { return columns_; }
    // The model shows the visible columns only: section s shows cell
    // CellOf(s); SectionOf(c) is -1 for a hidden cell.
    int CellOf(int section) const;
    int SectionOf(int cell) const;
    // What a screen reader says for a row ("早读，已启用"); its first cell
    // is read as that alone, the others after it.
    void SetRowName(std::function<QString(int row)> name);
    // What a cell shows in place of what it holds (a sink's description
    // for its name); sorting, exports and readers of cells keep the held
    // text. ShownTextsChanged() when what `text` gives has changed.
    void SetShownText(int cell, std::function<QString(int row)> text);
    void ShownTextsChanged();

    // Rows.
    int RowCount() const { return static_cast<int>(rows_.size()); }
    void AddRows(int count);
    // Inserts that many rows with empty cells before row `at`.
    void InsertRows(int at, int count);
    QString GetCell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);
    void DeleteRow(int row);
    const RowCells* RowNode(int row) const;
    void ClearRows();
    void BeginUpdate();
    void EndUpdate();

    // The focused (selected) row, or -1 when there is none.
    int FocusedRow() const;
    void SetFocusedRow(int row);
    QItemSelectionModel* SelectionModel() { return &selection_; }

    // A click on a column's header (its cell index); sorts on a left click when sortable.
    void HeaderClick(int column, Qt::MouseButton button);
    bool Sortable() const { return sortable_; }
    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortDirection() const { return direction_; }

    // The colour of a cell's text as 0xRRGGBB; none for the list's own colour.
    using ColorRule = std::function<std::optional<quint32>(const QString& text)>;
    void SetTextColorRule(ColorRule rule);
    std::optional<quint32> TextColor(int row, int column) const;
    // The row under the mouse, painted by the view; -1 for none.
    void SetHotRow(int row);
    int HotRow() const { return hotRow_; }

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Rows that are loaded only when a view scrolls to the end of the table:
    // `hasMore` says whether there are any, `fetch` appends the next ones.
    void SetMoreRows(std::function<bool()> hasMore, std::function<void()> fetch);

signals:
    // The header columns were redefined; views apply widths and visibility.
    void ColumnsDefined();
    // The table was sorted on a column; views show the sort mark.
    void SortMarkChanged(int column, Qt::SortOrder order);
    // Rows were added, removed, reordered or their cells changed (the
    // highlight of the row under the mouse aside): what was read from the
    // rows before may be stale.
    void RowsChanged();

private:
    void Sort(int column, Qt::SortOrder direction);

    bool sortable_;
    std::vector<TableColumn> columns_;
    std::vector<int> sections_;  // the visible columns' cells, in order
    std::function<QString(int row)> rowName_;
    std::map<int, std::function<QString(int row)>> shownTexts_;  // by cell
    QString Shown(int cell, int row) const;
    std::vector<std::unique_ptr<RowCells>> rows_;
    QItemSelectionModel selection_;
    int updateDepth_ = 0;
    bool cellsChanged_ = false;
    int sortColumn_ = -1;
    Qt::SortOrder direction_ = Qt::AscendingOrder;
    ColorRule colorRule_;
    std::function<bool()> hasMore_;
    std::function<void()> fetchMore_;
    int hotRow_ = -1;
};
