#pragma once

#include <QString>
#include <functional>

struct pa_context;
struct pa_threaded_mainloop;

// One connection to the sound server, on a PulseAudio threaded main loop.
// Callers hold the loop's lock (Lock) while they touch the context or its
// streams; waits are bounded so the UI thread never hangs on the server.
class PulseConnection {
public:
    explicit PulseConnection(const char* applicationName = "jiyin");
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    class Lock {
    public:
        explicit Lock(PulseConnection& pulse);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    pa_threaded_mainloop* Loop() const { return loop_; }

    // With the lock held: the connected context, reconnecting when the
    // server went away; nullptr with `error` set when there is none.
    pa_context* ReadyContext(QString* error);

    // With the lock held: waits until `done` is true or `timeoutMs` passed.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

    // Wakes a waiter; for callbacks on the loop thread.
    void Signal();

    // Called on the loop thread whenever a sink or the server's defaults
    // change, on this connection and on every later one after a reconnect.
    // Set once, before the connection is used from other threads.
    void SetSinkChangeHandler(std::function<void()> handler);

private:
    void Connect();
    void OnStateChanged();
    void OnSinkEvent();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    QByteArray name_;
    std::function<void()> sinkChanged_;
};
