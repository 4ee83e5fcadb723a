#include "PulseSinkList.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>

PulseSinkList::PulseSinkList() : pulse_("jiyin outputs")
{
    pulse_.SetSinkChangeHandler([this] { Ask(); });
}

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
    collecting_.clear();
    pa_operation* op = pa_context_get_sink_info_list(
        context,
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* self = static_cast<PulseSinkList*>(userdata);
            if (info) {
                self->collecting_.push_back(
                    {QString::fromUtf8(info->name), QString::fromUtf8(info->description ? info->description : info->name)});
                return;
            }
            if (eol == 0) return;
            {
                QMutexLocker lock(&self->mutex_);
                self->sinks_ = self->collecting_;
            }
            QMetaObject::invokeMethod(self, [self] { emit self->Changed(); }, Qt::QueuedConnection);
        },
        this);
    if (op) pa_operation_unref(op);
}
