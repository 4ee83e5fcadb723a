/*
 * Keeps one PulseAudio threaded main loop with one context on it, and hands callers a ready
 * context under the loop's lock. The constructor starts the loop and begins connecting without
 * waiting. ReadyContext makes a new context when there is none or the old one is no longer good,
 * then waits a bounded time for a final state. Callbacks on the loop thread wake waiters through
 * Signal. Each new ready connection subscribes to sink and server events again for the handler.
 */
#include "PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop-api.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

namespace {

// Bounds how long ReadyContext blocks its caller while the connection settles; past it, the caller
// gets the message for a state that is not final.
constexpr int kConnectTimeoutMs = 300;


// States the context does not leave by itself; WaitUntil in ReadyContext stops on any of them.
bool Final(pa_context_state_t state)
{
    return state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

}  // namespace

PulseConnection::PulseConnection(const char* applicationName) : name_(applicationName)
{
    loop_ = pa_threaded_mainloop_new();
    // If the loop cannot be made or started, no connection is attempted here.
    if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) return;
    // Connect touches the context, so it runs under the loop's lock even though the loop thread is
    // already running.
    Lock lock(*this);
    Connect();  // resolves in the background; the first use waits for it
}

PulseConnection::~PulseConnection()
{
    if (!loop_) return;
    {
        // The callbacks are cleared before disconnecting so that no late state or subscribe event
        // reaches this object while it is destroyed; the loop is stopped only after this scope has
        // released the lock.
        Lock lock(*this);
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

PulseConnection::Lock::Lock(PulseConnection& pulse) : loop_(pulse.loop_)
{
    if (loop_) pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock()
{
    if (loop_) pa_threaded_mainloop_unlock(loop_);
}

void PulseConnection::Signal()
{
    // Wakes every thread blocked in pa_threaded_mainloop_wait; the 0 means the loop thread does
    // not wait for a waiter to accept.
    if (loop_) pa_threaded_mainloop_signal(loop_, 0);
}

void PulseConnection::Connect()
{
    // An old context's callbacks are detached before it is dropped, so events still queued for it
    // cannot call into this object.
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), name_.constData());
    if (!context_) return;
    pa_context_set_state_callback(
        context_, [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->OnStateChanged(); }, this);
    pa_context_set_subscribe_callback(
        context_, [](pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
            static_cast<PulseConnection*>(self)->OnSinkEvent();
        },
        this);
    // The outcome is learned from the state callback, not from this call's return;
    // PA_CONTEXT_NOAUTOSPAWN keeps a missing server from being started.
    pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

// Loop thread, lock held.
void PulseConnection::OnStateChanged()
{
    // READY happens once per context, so the handler runs once for each new connection, after this
    // context has subscribed to sink and server events.
    if (sinkChanged_ && context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* op = pa_context_subscribe(context_, mask, nullptr, nullptr)) pa_operation_unref(op);
        sinkChanged_();  // a new connection: what it reports may differ from before
    }
    // Every state change wakes waiters, including failure, so a wait for a final state ends early
    // when the server refuses.
    Signal();
}

void PulseConnection::OnSinkEvent()
{
    // Any subscribed event runs the handler, whatever its type or index.
    if (sinkChanged_) sinkChanged_();
}

void PulseConnection::SetSinkChangeHandler(std::function<void()> handler)
{
    Lock lock(*this);
    sinkChanged_ = std::move(handler);
    // A context that is already ready will not report READY again, so subscribing and notifying
    // are done here at once.
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) OnStateChanged();
}

pa_context* PulseConnection::ReadyContext(QString* error)
{
    if (!loop_) {
        if (error) *error = QStringLiteral("声音系统无法启动");
        return nullptr;
    }
    // Example: after a server restart the context is TERMINATED, so a new one is made here and
    // given up to 300 ms to become ready.
    if (!context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) Connect();
    if (!context_) {
        if (error) *error = QStringLiteral("声音系统无法启动");
        return nullptr;
    }
    WaitUntil([this] { return Final(pa_context_get_state(context_)); }, kConnectTimeoutMs);
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) return context_;
    if (error) {
        *error = Final(state) ? QStringLiteral("声音服务器未运行：连接不到声音服务器（%1）")
                                    .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context_))))
                              : QStringLiteral("声音服务器没有响应");
    }
    return nullptr;
}

bool PulseConnection::WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done()) return true;
    bool timedOut = false;
    struct Wake {
        PulseConnection* pulse;
        bool* timedOut;
    } wake{this, &timedOut};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when;
    pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC);
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* w = static_cast<Wake*>(userdata);
            *w->timedOut = true;
            w->pulse->Signal();
        },
        &wake);
    while (!done() && !timedOut) pa_threaded_mainloop_wait(loop_);
    // The timer is freed under the lock before returning, so its callback can no longer run
    // against `wake` on this stack.
    api->time_free(timer);
    // The condition is tested again rather than trusting timedOut, so a condition met just as the
    // timer fired still counts.
    return done();
}
