#pragma once

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// A preview list whose last column says what is wrong with a row: that
// column takes the room left and wraps, so a long message is read whole,
// also as the row's tooltip.
void ShowProblemsWhole(QTreeWidget* list);
// Marks the row's problem (red, and as its tooltip); an empty one clears it.
void SetRowProblem(QTreeWidgetItem* item, int column, const QString& problem);
