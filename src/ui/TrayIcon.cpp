/*
 * Keeps a tray icon tied to one main window. The constructor builds the context menu, connects
 * clicks on the icon to ShowWindow, starts a one-second timer that rebuilds the tooltip from
 * nextBell_, and installs this object as the window's event filter. The filter turns a minimise
 * into a queued hide, but only while the icon is visible and trayAvailable_ says yes. ShowWindow
 * undoes the hide, and the destructor removes the filter again.
 */
#include "TrayIcon.h"

#include <QEvent>
#include <QMenu>
#include <QWidget>

TrayIcon::TrayIcon(QWidget& window, std::function<QString()> nextBell, std::function<bool()> trayAvailable)
    : window_(window), nextBell_(std::move(nextBell)), trayAvailable_(std::move(trayAvailable)), icon_(window.windowIcon())
{
    menu_ = new QMenu(&window);
    menu_->setObjectName(QStringLiteral("pmTray"));
    QAction* show = menu_->addAction(QStringLiteral("显示主窗口"));
    show->setObjectName(QStringLiteral("actTrayShow"));
    connect(show, &QAction::triggered, this, &TrayIcon::ShowWindow);
    QAction* quit = menu_->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("actTrayQuit"));
    // The window asks the quit question; "否" keeps everything running.
    connect(quit, &QAction::triggered, this, [this] {
        ShowWindow();
        window_.close();
    });
    icon_.setContextMenu(menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) ShowWindow();
    });
    connect(&tooltipTimer_, &QTimer::timeout, this, &TrayIcon::UpdateToolTip);
    tooltipTimer_.start(1000);
    // The first tooltip is set at once instead of a second later, when the timer first fires.
    UpdateToolTip();
    window_.installEventFilter(this);
}

void TrayIcon::Show() { icon_.show(); }

TrayIcon::~TrayIcon() { window_.removeEventFilter(this); }

void TrayIcon::UpdateToolTip() { icon_.setToolTip(QStringLiteral("霁音定时播放\n") + nextBell_()); }

void TrayIcon::ShowWindow()
{
    // A hidden or minimised window comes back maximised; a window already on screen keeps its size
    // and is only raised and given focus.
    if (window_.isMinimized() || !window_.isVisible()) window_.showMaximized();
    window_.raise();
    window_.activateWindow();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::WindowStateChange && window_.isMinimized() &&
        icon_.isVisible() && trayAvailable_()) {
        // Hidden after the state change has been handled.
        QMetaObject::invokeMethod(&window_, [this] {
            if (window_.isMinimized()) window_.hide();
        }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
