#pragma once

#include "BusWorker.h"
#include "SleepInhibitor.h"

#include <QDBusUnixFileDescriptor>
#include <QObject>

// The sleep lock of systemd-logind: org.freedesktop.login1.Manager.Inhibit
// ("sleep", mode "block") on the system bus. logind keeps the lock while the
// file descriptor it returns is open; Release closes it. The call is made on
// the bus thread, so a slow, missing or hung bus never holds up the program.
class LogindInhibitor final : public QObject, public SleepInhibitor {
    Q_OBJECT
public:
    explicit LogindInhibitor(BusWorker& bus) : bus_(bus) {}
    void Hold(const QString& why) override;
    void Release() override;
    bool Held() const override { return asked_ || lock_.isValid(); }

signals:
    // logind refused or is not there; with its error text.
    void Refused(const QString& error);

private:
    BusWorker& bus_;
    bool asked_ = false;
    int call_ = 0;  // the latest call; answers of older ones are dropped
    QDBusUnixFileDescriptor lock_;
};
