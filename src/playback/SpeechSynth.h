#pragma once

#include <QString>
#include <stdexcept>

// Text to speech, rendered to a sound file the player can play. Renders
// take a while (about as long as the speech for a slow voice): callers keep
// them off the bell's path and render ahead.
class SpeechSynth {
public:
    virtual ~SpeechSynth() = default;
    // The path of a file holding `text` spoken `times` times, with
    // kRepeatPauseMs of silence between; the same text and times give the
    // same file without rendering again. Throws SpeechError with why it cannot.
    virtual QString Render(const QString& text, int times) = 0;
    // How long a file Render gave lasts (ms); -1 when it cannot be read.
    virtual qint64 LengthMs(const QString& rendered) const = 0;
    static constexpr int kRepeatPauseMs = 1000;
};

class SpeechError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
