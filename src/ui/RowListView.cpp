#include "RowListView.h"

#include "RowTableModel.h"

#include <algorithm>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

constexpr int kHeaderHeight = 25;
constexpr int kFontPointSize = 10;
const QColor kHotRowColor(174, 211, 142);
const QColor kGridColor(214, 214, 214);

// Paints the row under the mouse, the grid lines, and no focus rectangle.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(const RowTableModel& adapter, QObject* parent)
        : QStyledItemDelegate(parent), adapter_(adapter) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_HasFocus;
        if (const auto rgb = adapter_.TextColor(index.row(), adapter_.CellOf(index.column()))) {
            // A selected row keeps the highlight's own text colour: green or
            // red on the selection's blue is hard to read.
            opt.palette.setColor(QPalette::Text, QColor::fromRgb(*rgb));
        }
        if (index.row() == adapter_.HotRow() && !(opt.state & QStyle::State_Selected))
            painter->fillRect(opt.rect, kHotRowColor);
        QStyledItemDelegate::paint(painter, opt, index);
        painter->save();
        painter->setPen(kGridColor);
        painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
        painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
        painter->restore();
    }

private:
    const RowTableModel& adapter_;
};

}  // namespace

RowListView::RowListView(RowTableModel& adapter, QWidget* parent)
    : QTreeView(parent), adapter_(adapter)
{
    setModel(&adapter_);
    setSelectionModel(adapter_.SelectionModel());
    setItemDelegate(new GridDelegate(adapter_, this));

    setFrameShape(QFrame::NoFrame);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);  // the adapter sorts itself on a header click
    setMouseTracking(true);
    QFont rows = font();
    rows.setPointSize(kFontPointSize);
    setFont(rows);

    QHeaderView* head = header();
    head->setFixedHeight(kHeaderHeight);
    head->setSectionsMovable(true);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(false);
    head->setStretchLastSection(false);
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->setHighlightSections(false);
    head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    connect(head, &QHeaderView::sectionClicked, this,
            [this](int section) { adapter_.HeaderClick(adapter_.CellOf(section), Qt::LeftButton); });
    connect(&adapter_, &RowTableModel::SortMarkChanged, this, [this](int column, Qt::SortOrder order) {
        header()->setSortIndicatorShown(true);
        header()->setSortIndicator(adapter_.SectionOf(column), order);
    });
    connect(&adapter_, &RowTableModel::ColumnsDefined, this, &RowListView::ApplyColumns);
    ApplyColumns();
}

void RowListView::ApplyColumns()
{
    const auto& columns = adapter_.Columns();
    // Room for the widest value and the cell's margins, as the tooltip reckons them.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
    for (int section = 0; section < adapter_.columnCount(); ++section) {
        const TableColumn& column = columns[static_cast<std::size_t>(adapter_.CellOf(section))];
        const int fits = column.widest.isEmpty() ? 0 : fontMetrics().horizontalAdvance(column.widest) + margins;
        setColumnWidth(section, std::max(column.width, fits));
    }
}

void RowListView::mousePressEvent(QMouseEvent* event)
{
    // A right click selects the row under the mouse before its menu opens, so
    // the menu's commands act on the row pointed at; on empty space it clears
    // the selection. A middle click selects as a left click does.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            adapter_.SetFocusedRow(index.row());
        else if (event->button() == Qt::RightButton)
            adapter_.SetFocusedRow(-1);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void RowListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Qt's single-selection views select the next row when the selected one
    // goes; here a row that leaves takes the focus with it.
    const auto inRange = [&](int row) { return row >= start && row <= end; };
    if (inRange(adapter_.FocusedRow()))
        adapter_.SetFocusedRow(-1);
    else if (inRange(currentIndex().row()))
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void RowListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void RowListView::mouseMoveEvent(QMouseEvent* event)
{
    adapter_.SetHotRow(indexAt(event->position().toPoint()).row());
    QTreeView::mouseMoveEvent(event);
}

void RowListView::leaveEvent(QEvent* event)
{
    adapter_.SetHotRow(-1);
    QTreeView::leaveEvent(event);
}

bool RowListView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.data().toString();
    const QRect cell = visualRect(index);
    const int needed = fontMetrics().horizontalAdvance(text) + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
    if (index.isValid() && !text.isEmpty() && needed > cell.width())
        QToolTip::showText(help->globalPos(), text, viewport(), cell);
    else
        QToolTip::hideText();
    return true;
}
