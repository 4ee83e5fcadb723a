#pragma once

#include "Notifier.h"

#include <QPointer>
#include <QSystemTrayIcon>

// Desktop notifications: the tray icon's message while the icon is shown,
// otherwise org.freedesktop.Notifications on the session bus, sent without
// waiting for an answer (no notification server: nothing happens).
class DesktopNotifier final : public Notifier {
public:
    void SetTray(QSystemTrayIcon* tray) { tray_ = tray; }
    void Notify(const QString& title, const QString& text) override;

private:
    QPointer<QSystemTrayIcon> tray_;
};
