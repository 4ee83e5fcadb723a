#pragma once

#include "AlertSettings.h"

#include <QDateTime>
#include <QString>
#include <functional>

// Sends one message to the people the settings name: by mail and/or to the
// webhook. Never waits: `done` comes later, on the caller's thread, with an
// empty text when every way it was sent worked, otherwise what failed.
class AlertSender {
public:
    struct Message {
        QString topic;    // "bell", "output", "clock", "holidays", "summary", "test"
        QString state;    // "problem", "recovered", "summary", "test"
        QString subject;  // one line
        QString body;
        QDateTime at;
    };
    using Done = std::function<void(const QString& error)>;
    virtual ~AlertSender() = default;
    virtual void Send(const AlertSettings& settings, const Message& message, Done done) = 0;
};
