#pragma once

#include "BusWorker.h"
#include "Notifier.h"

#include <QPointer>
#include <QSystemTrayIcon>

// Desktop notifications: the tray icon's message while the icon is shown in
// a tray that is really there, otherwise org.freedesktop.Notifications on the
// session bus, sent from the bus thread without waiting for an answer (no
// notification server: nothing happens).
class DesktopNotifier final : public Notifier {
public:
    explicit DesktopNotifier(BusWorker& bus) : bus_(bus) {}
    void SetTray(QSystemTrayIcon* tray) { tray_ = tray; }
    void Notify(const QString& title, const QString& text) override;

private:
    BusWorker& bus_;
    QPointer<QSystemTrayIcon> tray_;
};
