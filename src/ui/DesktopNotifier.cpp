/*
 * Shows a desktop notification. It prefers the tray icon's message while that icon is shown and a
 * tray host reports it can show messages; otherwise it asks the freedesktop notification service
 * over the session bus.
 */
#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QSystemTrayIcon>
#include <QVariantMap>

void DesktopNotifier::Notify(const QString& title, const QString& text)
{
    // A tray icon counts as shown even with no tray host to show it.
    if (tray_ && tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        tray_->showMessage(title, text, QSystemTrayIcon::Warning, 15000);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));  // critical: stays until read
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("jiyin"));
    // The arguments follow the Notify signature: app name, 0 to replace nothing, icon, summary,
    // body, no actions, hints, and -1 for the server's default timeout.
    call << QStringLiteral("霁音定时播放") << 0u << QStringLiteral("jiyin") << title << text << QStringList() << hints << -1;
    bus_.Call(BusWorker::Bus::Session, call);
}
