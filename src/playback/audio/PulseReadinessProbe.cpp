/*
 * Checks before playback whether the music file decodes, whether the default sink exists and
 * whether a named sink exists. Each check returns an empty string when all is well, otherwise a
 * message for the user. Questions to the server run under the lock of the probe's own connection;
 * each wait is bounded by kServerWaitMs, and an unanswered operation is cancelled.
 */
#include "PulseReadinessProbe.h"

#include "Mpg123PulsePlayer.h"
#include "PulseErrorText.h"

#include <QFileInfo>
#include <mpg123.h>
#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>

PulseReadinessProbe::PulseReadinessProbe() : pulse_("jiyin readiness") {}

QString PulseReadinessProbe::MusicProblem(const QString& path)
{
    // Tested before decoding so that a missing path or a directory gets its own message rather
    // than the decoder's.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return QStringLiteral("音乐文件不存在");
    try {
        const OpenedMp3 file = OpenMp3(path);
        // Only whether the file opens is wanted here, so the decoder is freed at once.
        mpg123_delete(file.decoder);
        return {};
    } catch (const PlayerError& error) {
        return QString::fromUtf8(error.what());
    }
}

namespace {

// Filled by the callback on the loop thread and read by the waiting caller; the lock covers that
// handoff, and pulse is how the callback wakes the waiter.
struct ServerAnswer {
    PulseConnection* pulse = nullptr;
    bool done = false;
    QString defaultSink;
};

enum class SinkLookup { Found, Missing, NoAnswer, Failed };

// Whether the server has the sink `name`; the loop's lock is held.
SinkLookup LookUpSink(PulseConnection& pulse, pa_context* context, const QString& name, int waitMs)
{
    struct SinkAnswer {
        PulseConnection* pulse = nullptr;
        bool done = false;
        bool found = false;
    } answer{&pulse};
    const QByteArray bytes = name.toUtf8();
    pa_operation* op = pa_context_get_sink_info_by_name(
        context, bytes.constData(),
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* a = static_cast<SinkAnswer*>(userdata);
            // The query ends with a nonzero eol both after a match and on a server error such as
            // an unknown name; either ends the wait, and only a delivered info counts as found.
            if (info) a->found = true;
            if (eol != 0) {
                a->done = true;
                a->pulse->Signal();
            }
        },
        &answer);
    if (!op) return SinkLookup::Failed;
    const bool listed = pulse.WaitUntil([&] { return answer.done; }, waitMs);
    // The answer lives on this stack, so an operation still pending is cancelled before returning.
    if (!listed) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!listed) return SinkLookup::NoAnswer;
    return answer.found ? SinkLookup::Found : SinkLookup::Missing;
}

}  // namespace

QString PulseReadinessProbe::OutputProblem()
{
    PulseConnection::Lock lock(pulse_);
    QString error;
    pa_context* context = pulse_.ReadyContext(&error);
    if (!context) return QStringLiteral("声音服务器不可用：") + error;

    ServerAnswer answer;
    answer.pulse = &pulse_;
    pa_operation* op = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* a = static_cast<ServerAnswer*>(userdata);
            if (info && info->default_sink_name) a->defaultSink = QString::fromUtf8(info->default_sink_name);
            a->done = true;
            a->pulse->Signal();
        },
        &answer);
    if (!op) return QStringLiteral("声音服务器不可用");
    const bool answered = pulse_.WaitUntil([&] { return answer.done; }, kServerWaitMs);
    if (!answered) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!answered) return QStringLiteral("声音服务器没有应答");
    // A server that has no default sink leaves defaultSink empty.
    if (answer.defaultSink.isEmpty()) return QStringLiteral("没有默认音频输出");

    // The default sink's name can still point at a sink that is gone, hence the second lookup.
    switch (LookUpSink(pulse_, context, answer.defaultSink, kServerWaitMs)) {
    case SinkLookup::Found:
        return {};
    case SinkLookup::Missing:
        return QStringLiteral("默认音频输出“%1”不存在").arg(answer.defaultSink);
    case SinkLookup::NoAnswer:
        return QStringLiteral("声音服务器没有应答");
    case SinkLookup::Failed:
        break;
    }
    return QStringLiteral("声音服务器不可用");
}

QString PulseReadinessProbe::SinkProblem(const QString& sink)
{
    PulseConnection::Lock lock(pulse_);
    QString error;
    pa_context* context = pulse_.ReadyContext(&error);
    if (!context) return QStringLiteral("声音服务器不可用：") + error;
    switch (LookUpSink(pulse_, context, sink, kServerWaitMs)) {
    case SinkLookup::Found:
        return {};
    case SinkLookup::Missing:
        return PulseErrorText(PA_ERR_NOENTITY, sink);
    case SinkLookup::NoAnswer:
        return QStringLiteral("声音服务器没有应答");
    case SinkLookup::Failed:
        break;
    }
    // Failed means the query could not be sent, so the context's last error is what gets reported.
    return PulseErrorText(pa_context_errno(context), sink);
}
