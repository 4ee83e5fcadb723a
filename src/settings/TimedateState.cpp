/*
 * Asks systemd-timedated for all its properties through Properties.GetAll on the bus thread, and
 * turns the reply into a TimeState. `done` is called exactly once on each path.
 */
#include "TimedateState.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

void TimedateState::Ask(std::function<void(const TimeState&)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QStringLiteral("org.freedesktop.timedate1");
    bus_.Call(BusWorker::Bus::System, call, [done = std::move(done)](const QDBusMessage& reply) {
        TimeState state;
        // Any reply that is not a normal reply leaves known false; the error name stands in when
        // the error has no message text.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            state.error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
            return done(state);
        }
        QVariantMap properties;
        // The property map is unpacked from the first argument; a missing or malformed argument
        // leaves the map empty, which ends in known being false below.
        reply.arguments().value(0).value<QDBusArgument>() >> properties;
        // Both properties must be present; when one is absent, its field is false or empty.
        state.known = properties.contains(QStringLiteral("NTPSynchronized")) && properties.contains(QStringLiteral("Timezone"));
        state.synchronized = properties.value(QStringLiteral("NTPSynchronized")).toBool();
        state.timeZone = properties.value(QStringLiteral("Timezone")).toString();
        if (!state.known) state.error = QStringLiteral("timedated 没有给出时钟状态");
        done(state);
    });
}
