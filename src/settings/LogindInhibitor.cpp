/*
 * Asks systemd-logind for a sleep block and keeps the returned descriptor as the lock. Each Hold
 * or Release bumps call_, so only the reply to the latest request is kept. asked_ covers the wait
 * for that reply, so Held is already true and a second Hold sends nothing.
 */
#include "LogindInhibitor.h"

#include <QDBusArgument>
#include <QDBusMessage>

void LogindInhibitor::Hold(const QString& why)
{
    if (Held()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    // Inhibit takes what, who, why and mode; "block" holds sleep off until the descriptor closes.
    call << QStringLiteral("sleep") << QStringLiteral("霁音定时播放") << why << QStringLiteral("block");
    asked_ = true;
    // Example: Hold sets call_ to 1, then Release sets it to 2; the reply carrying id 1 no longer
    // matches and is dropped.
    const int id = ++call_;
    bus_.Call(BusWorker::Bus::System, call, [this, id](const QDBusMessage& reply) {
        if (id != call_) return;  // released or asked again meanwhile: the descriptor closes with the reply
        asked_ = false;
        const QDBusUnixFileDescriptor lock = reply.arguments().isEmpty()
                                                 ? QDBusUnixFileDescriptor()
                                                 : qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
        // A reply without a valid descriptor counts as a refusal too; asked_ is already false, so
        // Held turns false.
        if (reply.type() == QDBusMessage::ErrorMessage || !lock.isValid()) {
            emit Refused(reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QStringLiteral("no descriptor"));
            return;
        }
        lock_ = lock;
    });
}

void LogindInhibitor::Release()
{
    ++call_;
    asked_ = false;
    lock_ = QDBusUnixFileDescriptor();  // closes our copy: logind lets go
}
