#pragma once

#include <QList>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class RowListView;

// The context menu of a plan list or of the holiday list.
struct ListMenu {
    QMenu* menu = nullptr;
    QAction* test = nullptr;  // plan lists only
    QAction* add = nullptr;
    QAction* edit = nullptr;
    QAction* copy = nullptr;  // plan lists only
    QAction* remove = nullptr;
    QAction* enable = nullptr;
    QAction* disable = nullptr;
    QAction* enableAll = nullptr;
    QAction* disableAll = nullptr;
    QAction* removeAll = nullptr;
};

// Builds the menu `pm<suffix>` with items named `mni<Item><suffix>`;
// `addName` names the add item. The holiday menu has no "试听" and no "复制".
ListMenu BuildListMenu(QWidget* owner, const QString& suffix, const QString& addName, bool withTest);

// The run log's menu `pmLog`.
struct LogMenu {
    QMenu* menu = nullptr;
    QAction* showToday = nullptr;
    QAction* showAll = nullptr;
    QAction* removeAll = nullptr;
};
LogMenu BuildLogMenu(QWidget* owner);

// Shows `menu` on a right click in `list`, at the mouse (or at the list's
// focus for the menu key). The `rowActions` act on the focused row: they are
// greyed while the list has none.
void AttachMenu(RowListView* list, QMenu* menu, const QList<QAction*>& rowActions = {});

// The list's keys: Enter triggers `open`, Delete triggers `remove`, F5 calls
// `reload`; any of them may be null.
void AttachKeys(RowListView* list, QAction* open, QAction* remove, std::function<void()> reload);
