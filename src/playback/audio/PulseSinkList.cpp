/*
 * Keeps a copy of the server's sink list, asked for again on the loop thread each time a
 * connection becomes ready and on every sink or server event. Each asking is a Request owned by
 * pending_ until its list ends. A complete list replaces sinks_ under mutex_, and Changed is
 * queued to this object's thread.
 */
#include "PulseSinkList.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>

struct PulseSinkList::Request {
    PulseSinkList* self;
    std::vector<SinkInfo> sinks;
};

PulseSinkList::PulseSinkList() : pulse_("jiyin outputs")
{
    // The handler runs on the loop thread with the lock held, which Ask needs.
    pulse_.SetSinkChangeHandler([this] { Ask(); });
}

// The connection, the last member, stops its loop before the requests go.
PulseSinkList::~PulseSinkList() { pulse_.SetSinkChangeHandler(nullptr); }

std::vector<SinkInfo> PulseSinkList::Sinks() const
{
    QMutexLocker lock(&mutex_);
    return sinks_;
}

void PulseSinkList::Ask()
{
    QString error;
    pa_context* context = pulse_.ReadyContext(&error);
    if (!context) return;
    // Each request gathers its own answer: a burst of changes sends several,
    // whose answers must not run into one list.
    pending_.push_back(std::make_unique<Request>(Request{this, {}}));
    Request* request = pending_.back().get();
    pa_operation* op = pa_context_get_sink_info_list(
        context,
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* request = static_cast<Request*>(userdata);
            if (info) {
                request->sinks.push_back(
                    {QString::fromUtf8(info->name), QString::fromUtf8(info->description ? info->description : info->name)});
                return;
            }
            if (eol == 0) return;
            PulseSinkList* self = request->self;
            // A negative eol means the server failed the request: the old list is kept, but the
            // request is still freed and Changed is still sent.
            if (eol > 0) {
                QMutexLocker lock(&self->mutex_);
                self->sinks_ = std::move(request->sinks);
            }
            self->Forget(request);
            QMetaObject::invokeMethod(self, [self] { emit self->Changed(); }, Qt::QueuedConnection);
        },
        request);
    // If the request could not be sent, no callback will ever free it, so it is freed here.
    if (op)
        pa_operation_unref(op);
    else
        Forget(request);
}

void PulseSinkList::Forget(Request* request)
{
    std::erase_if(pending_, [request](const std::unique_ptr<Request>& r) { return r.get() == request; });
}
