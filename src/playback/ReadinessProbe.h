#pragma once

#include <QString>

// Looks at what a bell will need before its second comes. Called on a worker
// thread, never the UI thread: implementations may take their time (decode
// a file, ask the sound server) but must be safe to call from there.
class ReadinessProbe {
public:
    virtual ~ReadinessProbe() = default;

    // Empty when the file exists and decodes; otherwise what is wrong with it
    // ("音乐文件不存在", "音乐文件无法解码：...").
    virtual QString MusicProblem(const QString& path) = 0;
    // Empty when the sound server and its default output are there;
    // otherwise what is missing.
    virtual QString OutputProblem() = 0;
    // Empty when the sound server has the output (sink) named `sink`;
    // otherwise what is wrong ("音频输出“操场”不存在").
    virtual QString SinkProblem(const QString& sink) = 0;
};
