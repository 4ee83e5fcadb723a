#pragma once

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

class QAction;
class QMenu;
class QWidget;

// The program in the system tray: its tooltip names the next bell, its menu
// shows the main window (显示主窗口) or quits (退出, through the window's
// own close, which asks first). While the icon is shown in a tray that is
// there, minimising the window hides it to the tray, so the bells go on out
// of the way.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `nextBell`: the tooltip's text, asked once a second. `trayAvailable`:
    // whether the desktop shows tray icons (asked when the window is
    // minimised).
    TrayIcon(QWidget& window, std::function<QString()> nextBell,
             std::function<bool()> trayAvailable = &QSystemTrayIcon::isSystemTrayAvailable);
    ~TrayIcon() override;

    // Puts the icon in the tray. Qt's tray speaks D-Bus on this thread, so
    // it is shown once the session bus is known to answer.
    void Show();
    QSystemTrayIcon& Icon() { return icon_; }
    QMenu& Menu() { return *menu_; }
    void ShowWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateToolTip();

    QWidget& window_;
    std::function<QString()> nextBell_;
    std::function<bool()> trayAvailable_;
    QSystemTrayIcon icon_;
    QMenu* menu_;
    QTimer tooltipTimer_;
};
