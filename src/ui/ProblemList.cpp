/*
 * Sets up preview lists so that the last column, the problems, is read whole, and marks or clears
 * a row's problem.
 */
#include "ProblemList.h"

#include <QBrush>
#include <QHeaderView>
#include <QTreeWidget>

void ShowProblemsWhole(QTreeWidget* list)
{
    list->setWordWrap(true);
    list->setUniformRowHeights(false);
    list->setTextElideMode(Qt::ElideNone);
    list->header()->setStretchLastSection(true);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column fits its content except the last, which stretches over the room left so that
    // wrapped text has width.
    list->header()->setSectionResizeMode(list->columnCount() - 1, QHeaderView::Stretch);
}

void SetRowProblem(QTreeWidgetItem* item, int column, const QString& problem)
{
    item->setText(column, problem);
    item->setForeground(column, problem.isEmpty() ? QBrush() : QBrush(Qt::red));
    for (int c = 0; c < item->columnCount(); ++c) item->setToolTip(c, problem);
}
