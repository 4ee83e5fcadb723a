/*
 * Drives the real window and engine through simulated time, and sends real input events to lists,
 * menus and modal dialogs. Drive runs a nested event loop whose 2 ms timer steps the manual clock
 * and calls the engine's handlers directly. The UserInput helpers find rows by their on-screen
 * rectangles and poll for modal windows, so the test can act while a dialog runs its own loop.
 */
#include "MainWindowHarness.h"

#include "SecondPhasedTimer.h"
#include "RowListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

void MainWindowHarness::Drive(qint64 simulatedMs, const std::function<void()>& eachStep)
{
    // The end is fixed at the start: with 1500 ms, fifteen 100 ms steps run and the next timeout
    // quits.
    const qint64 until = clock.MonotonicMs() + simulatedMs;
    const auto* musicTick = engine.findChild<SecondPhasedTimer*>(QStringLiteral("tmrMusicPlayTime"));
    // Without this timer the ASSERT returns from Drive before any step is taken.
    ASSERT_NE(musicTick, nullptr);
    QEventLoop loop;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, &loop, [&] {
        if (clock.MonotonicMs() >= until) {
            loop.quit();
            return;
        }
        // Comparing the second before and after each step catches every second boundary exactly
        // once. Starting at 23:59:59.000, the tenth step reaches 00:00:00.000 and runs the
        // per-second work.
        const int second = clock.Now().time().second();
        clock.Advance(100);
        if (clock.Now().time().second() != second) {
            // The music tick runs only while the window keeps its timer on.
            if (musicTick->IsActive()) engine.MusicTick();
            window.ShowClock();
            engine.EverySecond();
        }
        // These run on every 100 ms step, after any per-second work.
        engine.CheckPlans();
        engine.CheckPlaying();
        if (eachStep) eachStep();
    });
    // The 2 ms interval only paces the loop: each timeout advances simulated time by 100 ms,
    // however late it fires.
    driver.start(2);
    loop.exec();
}

namespace UserInput {

QPoint RowCenter(RowListView* list, int row)
{
    // Row -1 points 6 pixels below the last row's column-2 cell, or 6 pixels from the top when the
    // list is empty.
    if (row < 0) {
        const int rows = list->model()->rowCount();
        const int below = rows > 0 ? list->visualRect(list->model()->index(rows - 1, 2)).bottom() + 6 : 6;
        EXPECT_LT(below, list->viewport()->height()) << "the list shows no empty space";
        return QPoint(10, below);
    }
    return list->visualRect(list->model()->index(row, 2)).center();
}

void Press(RowListView* list, Qt::MouseButton button, int row)
{
    const QPoint at = RowCenter(list, row);
    QTest::mousePress(list->viewport(), button, {}, at);
    // A right press is left unreleased; RightClick follows it with the context-menu event.
    if (button != Qt::RightButton) QTest::mouseRelease(list->viewport(), button, {}, at);
}

void RightClick(RowListView* list, int row)
{
    const QPoint at = RowCenter(list, row);
    Press(list, Qt::RightButton, row);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
}

void MenuKey(RowListView* list)
{
    const QPoint at = list->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
}

QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

bool ChooseFromMenu(const QString& caption)
{
    QMenu* menu = OpenMenu();
    if (!menu) return false;
    for (QAction* action : menu->actions()) {
        if (action->text() != caption) continue;
        // The enabled state is read before the click. The menu is closed if the click left it
        // open, so no popup lingers.
        const bool enabled = action->isEnabled();
        const QPoint at = menu->actionGeometry(action).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        if (menu->isVisible()) menu->close();
        return enabled;
    }
    // A missing caption closes the menu too, then reports false.
    menu->close();
    return false;
}

void WhenModal(const char* name, std::function<void(QWidget*)> act)
{
    // The parentless timer deletes itself once it acts. If no matching modal ever appears, it
    // keeps polling every 10 ms.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (name ? modal->objectName() != QLatin1String(name) : !qobject_cast<QFileDialog*>(modal)) return;
        poll->stop();
        poll->deleteLater();
        act(modal);
    });
    poll->start(10);
}

void TypeIntoFileDialog(const char* name, const QString& path)
{
    WhenModal(name, [path, named = name != nullptr](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Only named dialogs are checked to be Qt's own. In every case the path goes into the
        // dialog's fileNameEdit field, and Return accepts it.
        if (named) {
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog)) << "the program's own dialogs are Qt's";
        }
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        field->setText(path);
        QTest::keyClick(field, Qt::Key_Return);
    });
}

}  // namespace UserInput
