#pragma once

#include <QString>

// Tells the person at the desk without stopping anything: a desktop
// notification (or the tray icon's message). Never waits for an answer.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void Notify(const QString& title, const QString& text) = 0;
};
