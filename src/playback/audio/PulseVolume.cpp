/*
 * Reads and sets the volume of the default sink's front-left and front-right channels, packed as
 * two 16-bit levels with left in the low half and right in the high half. Each call takes the
 * shared connection's lock, then looks up the default sink's name and after it that sink's volume
 * and channel map, each step bounded by 200 ms. Write changes the two positions and sends the
 * whole volume back.
 */
#include "PulseVolume.h"

#include "PulseConnection.h"

#include <QByteArray>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>

namespace {

constexpr int kTimeoutMs = 200;

struct SinkVolume {
    PulseConnection* pulse = nullptr;
    bool done = false;
    QByteArray sink;
    bool found = false;
    pa_cvolume volume{};
    pa_channel_map map{};
};

quint32 ToLevel(pa_volume_t v)
{
    // Example: with PA_VOLUME_NORM at 65536, half of NORM (32768) becomes
    // (32768*65535+32768)/65536 = 32768; boosts above NORM are clamped to 65535.
    const quint64 level = (static_cast<quint64>(v) * 65535 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    return static_cast<quint32>(std::min<quint64>(level, 65535));
}

pa_volume_t FromLevel(quint32 level)
{
    // The inverse, also rounded: 65535 gives exactly PA_VOLUME_NORM and 0 gives mute.
    return static_cast<pa_volume_t>((static_cast<quint64>(level) * PA_VOLUME_NORM + 32767) / 65535);
}

bool Wait(PulseConnection& pulse, pa_operation* op, const bool& done)
{
    if (!op) return false;
    const bool finished = pulse.WaitUntil([&] { return done; }, kTimeoutMs);
    // On timeout the operation is cancelled, so its callback never writes to the caller's struct
    // after return.
    if (!finished) pa_operation_cancel(op);
    pa_operation_unref(op);
    return finished;
}

// With the lock held: the default sink's name, volume and channel map.
bool ReadDefaultSink(PulseConnection& pulse, pa_context* context, SinkVolume& out)
{
    out.pulse = &pulse;
    out.done = false;
    pa_operation* op = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* s = static_cast<SinkVolume*>(userdata);
            if (info && info->default_sink_name) s->sink = info->default_sink_name;
            s->done = true;
            s->pulse->Signal();
        },
        &out);
    if (!Wait(pulse, op, out.done) || out.sink.isEmpty()) return false;

    // done is reset so that the answer to the first query cannot end the second wait.
    out.done = false;
    op = pa_context_get_sink_info_by_name(
        context, out.sink.constData(),
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* s = static_cast<SinkVolume*>(userdata);
            if (info) {
                s->volume = info->volume;
                s->map = info->channel_map;
                s->found = true;
            }
            if (eol) {
                s->done = true;
                s->pulse->Signal();
            }
        },
        &out);
    return Wait(pulse, op, out.done) && out.found;
}

}  // namespace

PulseVolume::PulseVolume(PulseConnection& pulse) : pulse_(pulse) {}

PulseVolume::~PulseVolume() { pulse_.SetSinkChangeHandler(nullptr); }

void PulseVolume::OnChange(std::function<void()> changed)
{
    changed_ = std::move(changed);
    QObject* relay = &relay_;
    // The handler fires on the loop thread with the lock held, so it only queues the call;
    // changed_ then runs on relay_'s thread.
    pulse_.SetSinkChangeHandler([this, relay] {
        QMetaObject::invokeMethod(
            relay, [this] { if (changed_) changed_(); }, Qt::QueuedConnection);
    });
}

std::optional<quint32> PulseVolume::Read()
{
    PulseConnection::Lock lock(pulse_);
    pa_context* context = pulse_.ReadyContext(nullptr);
    SinkVolume sink;
    if (!context || !ReadDefaultSink(pulse_, context, sink)) return std::nullopt;
    // A sink with no channel at a position reads that side as 0.
    const quint32 left = ToLevel(pa_cvolume_get_position(&sink.volume, &sink.map, PA_CHANNEL_POSITION_FRONT_LEFT));
    const quint32 right = ToLevel(pa_cvolume_get_position(&sink.volume, &sink.map, PA_CHANNEL_POSITION_FRONT_RIGHT));
    return left | (right << 16);
}

void PulseVolume::Write(quint32 volume)
{
    PulseConnection::Lock lock(pulse_);
    pa_context* context = pulse_.ReadyContext(nullptr);
    SinkVolume sink;
    if (!context || !ReadDefaultSink(pulse_, context, sink)) return;
    pa_cvolume_set_position(&sink.volume, &sink.map, PA_CHANNEL_POSITION_FRONT_LEFT, FromLevel(volume & 0xFFFF));
    pa_cvolume_set_position(&sink.volume, &sink.map, PA_CHANNEL_POSITION_FRONT_RIGHT, FromLevel(volume >> 16));
    struct Done {
        PulseConnection* pulse;
        bool done = false;
    } done{&pulse_};
    pa_operation* op = pa_context_set_sink_volume_by_name(
        context, sink.sink.constData(), &sink.volume,
        [](pa_context*, int, void* userdata) {
            auto* d = static_cast<Done*>(userdata);
            d->done = true;
            d->pulse->Signal();
        },
        &done);
    // The success flag is not used, but the wait is still needed: done lives on this stack, and on
    // timeout the operation is cancelled.
    Wait(pulse_, op, done.done);
}
