#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (a logout, `systemctl poweroff`, the program's own
// scheduled shutdown, Ctrl+C) into a Qt signal on the main thread, so that
// the program ends as it does on a normal quit: runs waiting for the store
// are written or kept, the lock and the socket are removed. One per process.
class SignalExit : public QObject {
    Q_OBJECT
public:
    explicit SignalExit(QObject* parent = nullptr);
    ~SignalExit() override;

signals:
    void Requested(int signalNumber);

private:
    static void Handler(int signalNumber);
    QSocketNotifier* notifier_ = nullptr;
};
