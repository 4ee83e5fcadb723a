/*
 * A flat table model over rows of RowCells, each holding kCellCount texts. columns_ holds every
 * defined column, indexed by cell, and sections_ holds the cells of the visible ones, so views see
 * only visible columns, and CellOf and SectionOf translate between the two. SetShownText can
 * override a cell's display text. BeginUpdate and EndUpdate fold many cell edits into one
 * dataChanged. Sort reorders the owned row pointers and remaps persistent indexes. selection_ is
 * the model's own selection model, and its selected row is the focused row. RowsChanged follows
 * each structural change and each cell edit.
 */
#include "RowTableModel.h"

#include <QSize>
#include <algorithm>
#include <cmath>

namespace {
// The height in pixels that SizeHintRole gives every row.
constexpr int kRowHeight = 22;

// Only ASCII letters fold: 'a' equals 'A', while other letters compare by code unit.
char16_t FoldAsciiCase(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}
}  // namespace

// Digits with at most one inner point: "12.5" passes; "-1", ".5", "5." and "1.2.3" do not.
bool IsNumericText(const QString& text)
{
    if (text.isEmpty() || text.front() == QLatin1Char('.') || text.back() == QLatin1Char('.')) return false;
    int points = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (++points > 1) return false;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

int CompareCells(const RowCells* a, const RowCells* b, int column)
{
    // A missing row or a column out of range compares equal, so under the stable sort such rows
    // keep their order.
    if (!a || !b || column < 0 || column >= RowCells::kCellCount) return 0;
    const QString& x = a->cells[static_cast<std::size_t>(column)];
    const QString& y = b->cells[static_cast<std::size_t>(column)];
    if (IsNumericText(x) && IsNumericText(y)) {
        // Values less than half apart compare equal: "1.4" and "1.0" differ by 0.4, which rounds
        // to 0; "2.5" and "2" differ by 0.5, which rounds to 0; "3.5" and "2" differ by 1.5, which
        // rounds to 2.
        const double difference = std::nearbyint(x.toDouble() - y.toDouble());  // halves to even
        return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
    }
    // Texts compare by UTF-16 code unit with ASCII case folded; with an equal prefix the shorter
    // comes first, so "ab" sorts before "ABC".
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t cx = FoldAsciiCase(x[i].unicode());
        const char16_t cy = FoldAsciiCase(y[i].unicode());
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

RowTableModel::RowTableModel(bool sortable, QObject* parent)
    : QAbstractTableModel(parent), sortable_(sortable), selection_(this)
{
    // Sorts raise layoutChanged, so they emit RowsChanged too.
    connect(this, &QAbstractItemModel::modelReset, this, &RowTableModel::RowsChanged);
    connect(this, &QAbstractItemModel::rowsInserted, this, &RowTableModel::RowsChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &RowTableModel::RowsChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &RowTableModel::RowsChanged);
    connect(this, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.isEmpty()) emit RowsChanged();  // cells, not the hover highlight or a shown text
            });
}

RowTableModel::~RowTableModel() = default;

void RowTableModel::ClearColumns()
{
    // With no columns defined, nothing is emitted.
    if (columns_.empty()) return;
    const int shown = static_cast<int>(sections_.size());
    // Only visible columns were ever announced to views, so only they are removed.
    if (shown > 0) beginRemoveColumns(QModelIndex(), 0, shown - 1);
    columns_.clear();
    sections_.clear();
    if (shown > 0) endRemoveColumns();
    emit ColumnsDefined();
}

void RowTableModel::AddColumn(const QString& caption, int width, bool visible, const QString& widest)
{
    // A hidden column is a cell and no more: views, and what reads them
    // aloud, never see it.
    const int cell = static_cast<int>(columns_.size());
    // With A visible, B hidden and C visible, C is cell 2 but section 1.
    const int at = static_cast<int>(sections_.size());
    if (visible) beginInsertColumns(QModelIndex(), at, at);
    columns_.push_back({caption, width, visible, widest});
    if (visible) {
        sections_.push_back(cell);
        endInsertColumns();
    }
    // Emitted for hidden columns too.
    emit ColumnsDefined();
}

int RowTableModel::CellOf(int section) const
{
    // Gives -1 for any section out of range.
    return section >= 0 && section < static_cast<int>(sections_.size()) ? sections_[static_cast<std::size_t>(section)] : -1;
}

int RowTableModel::SectionOf(int cell) const
{
    // A hidden cell has no section and gives -1.
    const auto at = std::find(sections_.begin(), sections_.end(), cell);
    return at == sections_.end() ? -1 : static_cast<int>(at - sections_.begin());
}

void RowTableModel::SetRowName(std::function<QString(int row)> name) { rowName_ = std::move(name); }

void RowTableModel::SetShownText(int cell, std::function<QString(int row)> text)
{
    // Replaces any earlier function for the same cell, then refreshes all shown text.
    shownTexts_[cell] = std::move(text);
    ShownTextsChanged();
}

void RowTableModel::ShownTextsChanged()
{
    // With these roles named, the dataChanged handler above does not emit RowsChanged.
    if (RowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(RowCount() - 1, columnCount() - 1), {Qt::DisplayRole, Qt::AccessibleTextRole});
}

QString RowTableModel::Shown(int cell, int row) const
{
    const auto text = shownTexts_.find(cell);
    // The stored cell is used when the cell has no function or the row does not exist, so a
    // function only sees existing rows.
    return text == shownTexts_.end() || !RowNode(row) ? GetCell(cell, row) : text->second(row);
}

void RowTableModel::AddRows(int count)
{
    if (count <= 0) return;
    const int first = RowCount();
    beginInsertRows(QModelIndex(), first, first + count - 1);
    for (int i = 0; i < count; ++i) rows_.push_back(std::make_unique<RowCells>());
    endInsertRows();
}

void RowTableModel::InsertRows(int at, int count)
{
    if (count <= 0 || at < 0 || at > RowCount()) return;
    beginInsertRows(QModelIndex(), at, at + count - 1);
    for (int i = 0; i < count; ++i) rows_.insert(rows_.begin() + at, std::make_unique<RowCells>());
    // The hot row is cleared, not shifted, when rows land at or above it.
    if (hotRow_ >= at) hotRow_ = -1;
    endInsertRows();
}

QString RowTableModel::GetCell(int column, int row) const
{
    const RowCells* node = RowNode(row);
    if (!node || column < 0 || column >= RowCells::kCellCount) return {};
    return node->cells[static_cast<std::size_t>(column)];
}

void RowTableModel::SetCell(int column, int row, const QString& text)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= RowCells::kCellCount) return;
    rows_[static_cast<std::size_t>(row)]->cells[static_cast<std::size_t>(column)] = text;
    // Inside BeginUpdate and EndUpdate, only the flag is set; EndUpdate sends a single dataChanged
    // for the whole table.
    if (updateDepth_ > 0) {
        cellsChanged_ = true;
        return;
    }
    const int lastColumn = std::max(0, columnCount() - 1);
    // The whole row across every visible section is reported changed.
    emit dataChanged(index(row, 0), index(row, lastColumn));
}

void RowTableModel::DeleteRow(int row)
{
    if (row < 0 || row >= RowCount()) return;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    if (hotRow_ >= RowCount()) hotRow_ = -1;
    endRemoveRows();
}

const RowCells* RowTableModel::RowNode(int row) const
{
    if (row < 0 || row >= RowCount()) return nullptr;
    return rows_[static_cast<std::size_t>(row)].get();
}

void RowTableModel::ClearRows()
{
    beginResetModel();
    // Rows are owned through unique_ptr and freed here; the reset drops every persistent index.
    rows_.clear();
    hotRow_ = -1;
    endResetModel();
    // The selection is cleared after the reset, so FocusedRow gives -1.
    selection_.clear();
}

void RowTableModel::BeginUpdate() { ++updateDepth_; }

void RowTableModel::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored.
    if (updateDepth_ == 0) return;
    // Only the outermost EndUpdate emits, and only after a cell edit: Begin, Begin, SetCell, End
    // emits nothing, and the second End emits once.
    if (--updateDepth_ > 0 || !cellsChanged_) return;
    cellsChanged_ = false;
    if (RowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(RowCount() - 1, columnCount() - 1));
}

int RowTableModel::FocusedRow() const
{
    // The row shown selected, and only that: Qt's current index may point at
    // a row the user never chose (it moves to row 0 when a list gains focus).
    const QModelIndexList selected = selection_.selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
}

void RowTableModel::SetFocusedRow(int row)
{
    if (row < 0 || row >= RowCount()) {
        selection_.clear();
        return;
    }
    // Rows with ClearAndSelect selects the whole row alone and moves the current index to it.
    selection_.setCurrentIndex(index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void RowTableModel::HeaderClick(int column, Qt::MouseButton button)
{
    if (!sortable_ || button != Qt::LeftButton || column < 0 || column >= static_cast<int>(columns_.size())) return;
    sortColumn_ = column;
    // direction_ is shared by all columns, so each left click flips it, whichever column was
    // sorted before.
    direction_ = direction_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    Sort(column, direction_);
    emit SortMarkChanged(column, direction_);
}

void RowTableModel::Sort(int column, Qt::SortOrder direction)
{
    // VerticalSortHint tells views that only the row order changes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are taken before any row moves so they can be mapped to the new rows.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> order(rows_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // stable_sort keeps rows that compare equal in their current order, in either direction.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = CompareCells(rows_[static_cast<std::size_t>(a)].get(), rows_[static_cast<std::size_t>(b)].get(),
                                   column);
        return direction == Qt::AscendingOrder ? c < 0 : c > 0;
    });

    std::vector<int> newPosition(rows_.size());
    std::vector<std::unique_ptr<RowCells>> sorted(rows_.size());
    for (std::size_t now = 0; now < order.size(); ++now) {
        const auto old = static_cast<std::size_t>(order[now]);
        // newPosition maps old row to new: order [2,0,1] gives newPosition [1,2,0].
        newPosition[old] = static_cast<int>(now);
        sorted[now] = std::move(rows_[old]);
    }
    rows_ = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << this->index(newPosition[static_cast<std::size_t>(index.row())], index.column());
    changePersistentIndexList(before, after);
    // The hot row's number no longer names the same row after the sort.
    hotRow_ = -1;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void RowTableModel::SetTextColorRule(ColorRule rule) { colorRule_ = std::move(rule); }

std::optional<quint32> RowTableModel::TextColor(int row, int column) const
{
    if (!colorRule_ || !RowNode(row)) return std::nullopt;
    // The rule sees the stored cell text, not the text set by SetShownText.
    return colorRule_(GetCell(column, row));
}

void RowTableModel::SetHotRow(int row)
{
    // A row past the end is taken as no hot row.
    if (row >= RowCount()) row = -1;
    if (row == hotRow_) return;
    const int previous = hotRow_;
    hotRow_ = row;
    const int lastColumn = std::max(0, columnCount() - 1);
    // Repaints both the row losing the highlight and the row gaining it; with only BackgroundRole,
    // RowsChanged is not emitted.
    for (int r : {previous, row}) {
        if (r >= 0) emit dataChanged(index(r, 0), index(r, lastColumn), {Qt::BackgroundRole});
    }
}

int RowTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : RowCount();
}

int RowTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(sections_.size());
}

QVariant RowTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
        // The view's column is a section, turned into its cell before the lookup.
        return Shown(CellOf(index.column()), index.row());
    case Qt::AccessibleTextRole: {
        // A screen reader reads the row by what names it, then the cell with
        // its caption: "早读，已启用；开始时间 08:00:00".
        const QString cell = Shown(CellOf(index.column()), index.row());
        const QString caption = columns_[static_cast<std::size_t>(CellOf(index.column()))].caption.trimmed();
        const QString row = rowName_ ? rowName_(index.row()) : QString();
        if (row.isEmpty()) return cell;
        // Column 0 gives the row's name alone so it is not read twice; with no name, only the cell
        // text is read.
        return index.column() == 0 ? row : row + QStringLiteral("；") + caption + QLatin1Char(' ') + cell;
    }
    case Qt::SizeHintRole:
        // A width of -1 leaves the width to the view.
        return QSize(-1, kRowHeight);
    default:
        return {};
    }
}

QVariant RowTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    // The caption of the cell behind this visible section.
    if (role == Qt::DisplayRole) return columns_[static_cast<std::size_t>(CellOf(section))].caption;
    return {};
}

bool RowTableModel::canFetchMore(const QModelIndex& parent) const
{
    // Views call this as they scroll near the end and call fetchMore while it returns true;
    // without a hasMore function there are never more rows.
    return !parent.isValid() && hasMore_ && hasMore_();
}

void RowTableModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid() && fetchMore_) fetchMore_();
}

void RowTableModel::SetMoreRows(std::function<bool()> hasMore, std::function<void()> fetch)
{
    hasMore_ = std::move(hasMore);
    fetchMore_ = std::move(fetch);
}

Qt::ItemFlags RowTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    // Items are never editable; cells change only through SetCell.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
