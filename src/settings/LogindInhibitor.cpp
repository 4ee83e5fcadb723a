#include "LogindInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

void LogindInhibitor::Hold(const QString& why)
{
    if (Held()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("霁音定时播放") << why << QStringLiteral("block");
    asked_ = true;
    const int id = ++call_;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (id != call_) return;  // released or asked again meanwhile: the descriptor closes with the reply
        asked_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        if (reply.isError() || !reply.value().isValid()) {
            emit Refused(reply.isError() ? reply.error().message() : QStringLiteral("no descriptor"));
            return;
        }
        lock_ = reply.value();
    });
}

void LogindInhibitor::Release()
{
    ++call_;
    asked_ = false;
    lock_ = QDBusUnixFileDescriptor();  // closes our copy: logind lets go
}
