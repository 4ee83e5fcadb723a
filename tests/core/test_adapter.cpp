/*
 * Tests RowTableModel together with the free helpers it sorts with: cell bounds, adding, deleting
 * and clearing rows, focus, nested update brackets, numeric detection, cell comparison and
 * header-click sorting. Table builds a two-column model whose first column holds the given strings
 * and whose second holds each row's original index as text, so after a sort the second column
 * shows where each row came from. Column reads one column back from top to bottom, so whole
 * orderings can be compared in one check.
 */
#include "QtPrinters.h"
#include "RowTableModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The caller owns the returned model, and each test wraps it in a unique_ptr.
RowTableModel* Table(QStringList firstColumn, bool sortable = true)
{
    auto* table = new RowTableModel(sortable);
    table->AddColumn(QStringLiteral("A"), 50, true);
    table->AddColumn(QStringLiteral("B"), 50, false);
    table->AddRows(static_cast<int>(firstColumn.size()));
    for (int r = 0; r < firstColumn.size(); ++r) {
        table->SetCell(0, r, firstColumn[r]);
        table->SetCell(1, r, QString::number(r));
    }
    return table;
}

QStringList Column(const RowTableModel& table, int column = 0)
{
    QStringList cells;
    for (int r = 0; r < table.RowCount(); ++r) cells << table.GetCell(column, r);
    return cells;
}

TEST(Adapter, CellAccessOutsideTheTableReadsEmptyAndWritesNothing)
{
    std::unique_ptr<RowTableModel> table(Table({QStringLiteral("a"), QStringLiteral("b")}));
    struct Case {
        int column, row;
    } cases[] = {{0, 2}, {0, -1}, {51, 0}, {-1, 0}};
    for (const Case& c : cases) {
        table->SetCell(c.column, c.row, QStringLiteral("x"));
        EXPECT_EQ(table->GetCell(c.column, c.row), QString()) << c.column << "," << c.row;
    }
    EXPECT_EQ(Column(*table), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // RowNode gives null for a row past the end, instead of failing.
    EXPECT_EQ(table->RowNode(2), nullptr);

    // All 51 cells exist, whatever the number of columns.
    table->SetCell(50, 1, QStringLiteral("last"));
    EXPECT_EQ(table->GetCell(50, 1), QStringLiteral("last"));
    // RowNode exposes the row's cells array directly, and index 50 is its last slot.
    EXPECT_EQ(table->RowNode(1)->cells[50], QStringLiteral("last"));
}

TEST(Adapter, AddAndDeleteRows)
{
    std::unique_ptr<RowTableModel> table(Table({QStringLiteral("a"), QStringLiteral("b")}));
    // Adding zero rows leaves the count unchanged.
    table->AddRows(0);
    EXPECT_EQ(table->RowCount(), 2);
    table->AddRows(3);
    EXPECT_EQ(table->RowCount(), 5);
    for (int r = 2; r < 5; ++r) EXPECT_EQ(table->GetCell(0, r), QString());

    table->SetCell(0, 2, QStringLiteral("c"));
    // Deleting row 0 shifts the others up: "b" moves to row 0 and "c", which was set at row 2,
    // moves to row 1.
    table->DeleteRow(0);
    EXPECT_EQ(table->GetCell(0, 0), QStringLiteral("b"));
    EXPECT_EQ(table->GetCell(0, 1), QStringLiteral("c"));
    // Deleting row 7 when only five rows exist removes nothing, so the count stays at 4.
    table->DeleteRow(7);
    EXPECT_EQ(table->RowCount(), 4);
}

TEST(Adapter, ClearRowsLeavesNoRowsAndNoFocusedRow)
{
    std::unique_ptr<RowTableModel> table(Table({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(table->FocusedRow(), -1);
    table->SetFocusedRow(1);
    EXPECT_EQ(table->FocusedRow(), 1);
    table->ClearRows();
    EXPECT_EQ(table->RowCount(), 0);
    EXPECT_EQ(table->FocusedRow(), -1);
}

TEST(Adapter, UpdateBracketsNestAndSignalCellChangesOnceAtTheOutermostEnd)
{
    std::unique_ptr<RowTableModel> table(Table({QStringLiteral("a"), QStringLiteral("b")}));
    // Inside the brackets, no dataChanged is emitted; the inner EndUpdate emits nothing; and the
    // outermost EndUpdate emits once for both edits. After that, each SetCell emits on its own.
    QSignalSpy changed(table.get(), &QAbstractItemModel::dataChanged);
    table->BeginUpdate();
    table->BeginUpdate();
    table->SetCell(0, 0, QStringLiteral("x"));
    table->SetCell(0, 1, QStringLiteral("y"));
    table->EndUpdate();
    EXPECT_EQ(changed.count(), 0);
    table->EndUpdate();
    EXPECT_EQ(changed.count(), 1);
    table->SetCell(0, 0, QStringLiteral("z"));
    EXPECT_EQ(changed.count(), 2);
}

TEST(IsNumericText, AcceptsPlainDecimalsOnly)
{
    struct Case {
        const char* text;
        bool numeric;
    } cases[] = {{"12", true},          {"1.5", true},    {"0", true},  {"", false},       {"08:00:00", false},
                 {"2015-03-18", false}, {"1.2.3", false}, {".5", false}, {"5.", false},    {"-1", false},
                 {"1e3", false},        {" 1", false},    {"１２", false}};
    // Only ASCII digits with at most one point between digits pass. Leading or trailing points,
    // signs, exponents, spaces and full-width digits are rejected.
    for (const Case& c : cases) EXPECT_EQ(IsNumericText(QString::fromUtf8(c.text)), c.numeric) << c.text;
}

TEST(CompareCells, OrdersNumbersByValueAndTextByCode)
{
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"9", "10", -1},          {"100", "10", 1},           {"1.2", "1.4", 0},   {"1.4", "2", -1},
        {"3.5", "3", 0},          {"2.5", "1", 1},  // a difference of 0.5 rounds to 0, of 1.5 to 2
        {"08:00:00", "12:00:00", -1}, {"abc", "ABC", 0},     {"abd", "ABC", 1},   {"a", "ab", -1},
        {"9", "a", -1},           {"早操", "午休", 1},
    };
    for (const Case& c : cases) {
        RowCells a, b;
        a.cells[3] = QString::fromUtf8(c.a);
        b.cells[3] = QString::fromUtf8(c.b);
        // Column 3 of two bare RowCells is compared, and only the sign of the result is checked.
        // "08:00:00" is not numeric, so it is compared as text. "abc" equals "ABC", while "abd"
        // sorts after it.
        const int result = CompareCells(&a, &b, 3);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
    RowCells a, b;
    a.cells[0] = QStringLiteral("1");
    // A negative column compares equal whatever the cells hold.
    EXPECT_EQ(CompareCells(&a, &b, -1), 0);
}

TEST(HeaderClick, FirstClickSortsDescendingAndEachClickReversesThePerTableDirection)
{
    std::unique_ptr<RowTableModel> table(Table({QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("100")}));
    // The first click sorts descending and by numeric value, giving 100, 10, 9, whereas text order
    // would put "9" first.
    table->HeaderClick(0, Qt::LeftButton);
    EXPECT_EQ(Column(*table), QStringList({QStringLiteral("100"), QStringLiteral("10"), QStringLiteral("9")}));
    EXPECT_EQ(table->SortDirection(), Qt::DescendingOrder);
    table->HeaderClick(0, Qt::LeftButton);
    EXPECT_EQ(Column(*table), QStringList({QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("100")}));
    // Another column reverses the same direction: descending by column 1.
    table->HeaderClick(1, Qt::LeftButton);
    EXPECT_EQ(table->SortColumn(), 1);
    EXPECT_EQ(Column(*table, 1), QStringList({QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0")}));
}

TEST(HeaderClick, IgnoredForOtherButtonsOutsideColumnsAndOnUnsortableTables)
{
    const QStringList start({QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("100")});
    std::unique_ptr<RowTableModel> sortable(Table(start));
    sortable->HeaderClick(0, Qt::RightButton);
    sortable->HeaderClick(0, Qt::MiddleButton);
    // Column -1 and column 2 lie outside the two columns, so both clicks are ignored and
    // SortColumn stays at -1, as it is when no sort has been done.
    sortable->HeaderClick(-1, Qt::LeftButton);
    sortable->HeaderClick(2, Qt::LeftButton);
    EXPECT_EQ(Column(*sortable), start);
    EXPECT_EQ(sortable->SortColumn(), -1);

    std::unique_ptr<RowTableModel> fixed(Table(start, false));
    // A table built as unsortable ignores even a left click.
    fixed->HeaderClick(0, Qt::LeftButton);
    EXPECT_EQ(Column(*fixed), start);
}

TEST(HeaderClick, TheFocusedRowFollowsItsRowThroughASort)
{
    std::unique_ptr<RowTableModel> table(Table({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    table->SetFocusedRow(0);  // "b"
    table->HeaderClick(0, Qt::LeftButton);  // c, b, a
    // After the descending sort "b" is at row 1, and the focus moved with it.
    EXPECT_EQ(table->GetCell(0, table->FocusedRow()), QStringLiteral("b"));
    table->HeaderClick(0, Qt::LeftButton);  // a, b, c
    EXPECT_EQ(table->FocusedRow(), 1);
    // Rows added later are not re-sorted.
    table->AddRows(1);
    table->SetCell(0, 3, QStringLiteral("0"));
    EXPECT_EQ(table->GetCell(0, 3), QStringLiteral("0"));
}

}  // namespace
