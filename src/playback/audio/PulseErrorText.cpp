/*
 * Turns a PulseAudio error code into a message for the user, naming the requested sink for lookup
 * and name errors.
 */
#include "PulseErrorText.h"

#include <pulse/def.h>
#include <pulse/error.h>

QString PulseErrorText(int error, const QString& sink)
{
    const QString detail = QString::fromUtf8(pa_strerror(error));
    switch (error) {
    case PA_ERR_NOENTITY:
        if (!sink.isEmpty()) return QStringLiteral("音频输出“%1”不存在").arg(sink);
        // With no sink named, these errors fall through to the general message at the end.
        break;
    case PA_ERR_INVALID:
        if (!sink.isEmpty()) return QStringLiteral("音频输出名称无效：“%1”（%2）").arg(sink, detail);
        break;
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_KILLED:
        return QStringLiteral("声音服务器未运行（%1）").arg(detail);
    default:
        break;
    }
    return QStringLiteral("声音服务器中断了播放（%1）").arg(detail);
}
