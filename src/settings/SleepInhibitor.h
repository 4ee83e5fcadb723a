#pragma once

#include <QString>

// Keeps the computer from going to sleep while bells are due. Calls return
// at once; the answer of the system may come later.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;

    // Asks for the lock, giving why.
    virtual void Hold(const QString& why) = 0;
    // Lets the computer sleep again.
    virtual void Release() = 0;
    // True while the lock is held or asked for; false once the system has
    // refused it or after Release.
    virtual bool Held() const = 0;
};
