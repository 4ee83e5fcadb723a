/*
 * Builds the context menus of the row lists and of the run log, and wires them and their keys to a
 * RowListView. Every action gets an object name made from its item and the list's suffix, and a
 * theme icon with a style icon as fallback. AttachMenu keeps the row actions greyed while the
 * model has no focused row and pops the menu up where it was requested. AttachKeys binds Enter,
 * Delete and F5 so that they act only while the list has focus.
 */
#include "ListMenus.h"

#include "RowListView.h"
#include "RowTableModel.h"

#include <QIcon>
#include <QMenu>
#include <QShortcut>
#include <QStyle>

namespace {

QAction* Item(QMenu* menu, const QString& name, const QString& caption, const QIcon& icon)
{
    QAction* action = menu->addAction(icon, caption);
    action->setObjectName(name);
    // Icons are shown in the menu even on platforms that hide menu icons by default.
    action->setIconVisibleInMenu(true);
    return action;
}

QIcon Themed(const char* theme, QWidget* owner, QStyle::StandardPixmap fallback)
{
    // Uses the desktop theme's icon of that name when there is one, else the style's standard
    // pixmap, so every item has an icon.
    return QIcon::fromTheme(QLatin1String(theme), owner->style()->standardIcon(fallback));
}

}  // namespace

ListMenu BuildListMenu(QWidget* owner, const QString& suffix, const QString& addName, bool withTest)
{
    ListMenu m;
    m.menu = new QMenu(owner);
    m.menu->setObjectName(QStringLiteral("pm") + suffix);
    // For example, suffix Holiday and item Edit give mniEditHoliday.
    const auto name = [&](const char* item) { return QStringLiteral("mni") + QLatin1String(item) + suffix; };
    if (withTest) {
        m.test = Item(m.menu, name("Test"), QStringLiteral("试听"), Themed("media-playback-start", owner, QStyle::SP_MediaPlay));
        m.menu->addSeparator();
    }
    // The add item takes addName as given instead of the mni<Item><suffix> pattern.
    m.add = Item(m.menu, addName, QStringLiteral("添加"), Themed("list-add", owner, QStyle::SP_FileIcon));
    m.edit = Item(m.menu, name("Edit"), QStringLiteral("修改"), Themed("document-edit", owner, QStyle::SP_FileDialogDetailedView));
    // When withTest is false, copy stays null as test does, so callers must check both.
    if (withTest)
        m.copy = Item(m.menu, name("Copy"), QStringLiteral("复制"), Themed("edit-copy", owner, QStyle::SP_FileDialogNewFolder));
    m.remove = Item(m.menu, name("Delete"), QStringLiteral("删除"), Themed("edit-delete", owner, QStyle::SP_TrashIcon));
    m.menu->addSeparator();
    // Each of the two icons is made once and shared by the single-row item and the all-rows item.
    const QIcon enableIcon = Themed("dialog-ok-apply", owner, QStyle::SP_DialogApplyButton);
    const QIcon disableIcon = Themed("dialog-cancel", owner, QStyle::SP_DialogCancelButton);
    m.enable = Item(m.menu, name("Enable"), QStringLiteral("启用"), enableIcon);
    m.disable = Item(m.menu, name("Disable"), QStringLiteral("禁用"), disableIcon);
    m.menu->addSeparator();
    m.enableAll = Item(m.menu, name("EnableAll"), QStringLiteral("启用全部"), enableIcon);
    m.disableAll = Item(m.menu, name("DisableAll"), QStringLiteral("禁用全部"), disableIcon);
    m.removeAll = Item(m.menu, name("DeleteAll"), QStringLiteral("删除全部"), Themed("edit-delete", owner, QStyle::SP_TrashIcon));
    return m;
}

LogMenu BuildLogMenu(QWidget* owner)
{
    LogMenu m;
    m.menu = new QMenu(owner);
    m.menu->setObjectName(QStringLiteral("pmLog"));
    m.showToday = Item(m.menu, QStringLiteral("mniShowTodayLog"), QStringLiteral("显示今天运行日志"),
                       Themed("view-filter", owner, QStyle::SP_FileDialogContentsView));
    m.showAll = Item(m.menu, QStringLiteral("mniShowAllLog"), QStringLiteral("显示全部运行日志"),
                     Themed("view-list-details", owner, QStyle::SP_FileDialogListView));
    m.removeAll = Item(m.menu, QStringLiteral("mniDeleteAllLog"), QStringLiteral("删除全部运行日志"),
                       Themed("edit-delete", owner, QStyle::SP_TrashIcon));
    return m;
}

void AttachMenu(RowListView* list, QMenu* menu, const QList<QAction*>& rowActions)
{
    // The lambda captures the model, not the view; it reads the model's focused row.
    RowTableModel* table = &list->Adapter();
    const auto followFocus = [table, rowActions] {
        const bool hasRow = table->FocusedRow() >= 0;
        for (QAction* action : rowActions) action->setEnabled(hasRow);
    };
    // Runs once now, so the actions start in the right state before any signal arrives.
    followFocus();
    // The actions follow three triggers: a selection change, a model reset when rows are reloaded,
    // and the moment before the menu shows. The menu is the context of each connection, so the
    // connections end when the menu is destroyed.
    QObject::connect(table->SelectionModel(), &QItemSelectionModel::selectionChanged, menu, followFocus);
    QObject::connect(table, &QAbstractItemModel::modelReset, menu, followFocus);
    QObject::connect(menu, &QMenu::aboutToShow, menu, followFocus);

    // With CustomContextMenu, Qt emits customContextMenuRequested with a position in viewport
    // coordinates, which the popup maps to the screen.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, menu, [list, menu](const QPoint& pos) {
        menu->popup(list->viewport()->mapToGlobal(pos));
    });
}

void AttachKeys(RowListView* list, QAction* open, QAction* remove, std::function<void()> reload)
{
    const auto bind = [list](QAction* action, QList<QKeySequence> keys) {
        // A null action is skipped, so callers pass null for a key they do not want.
        if (!action) return;
        action->setShortcuts(keys);
        // WidgetShortcut makes the keys fire only while the list itself has focus, which is why
        // each action is also added to the list.
        action->setShortcutContext(Qt::WidgetShortcut);
        list->addAction(action);
    };
    // Both Return and the keypad's Enter open the row.
    bind(open, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    bind(remove, {QKeySequence(QKeySequence::Delete)});
    if (reload) {
        // The shortcut is parented to the list, so it is deleted with the list.
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), list);
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, list, std::move(reload));
    }
}
