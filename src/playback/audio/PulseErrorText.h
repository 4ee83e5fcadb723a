#pragma once

#include <QString>

// A PulseAudio error as a school reads it: the cause in Chinese first
// (声音服务器未运行, 音频输出名称无效, 音频输出不存在), the server's own
// words after it. `sink` is the output asked for; empty: the default one.
QString PulseErrorText(int error, const QString& sink);
