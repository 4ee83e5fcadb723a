#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <optional>

class SpeechSynth;

// Speech for an editor, rendered on a thread of its own so the window (and
// an engine on its thread) never waits for the voice: how long a text lasts
// spoken once, so an end time can follow the words, and 试听's sound. One
// render runs at a time; of the texts to measure asked for meanwhile only the
// last is measured next.
class EditorSpeech : public QObject {
    Q_OBJECT
public:
    explicit EditorSpeech(SpeechSynth& synth, QObject* parent = nullptr);
    // Waits for the render that runs.
    ~EditorSpeech() override;

    // The text's length once spoken (ms); -1 when it cannot be spoken; none
    // until it has been measured.
    std::optional<qint64> Known(const QString& text) const;
    // Starts measuring the text unless it is known or being measured.
    void Measure(const QString& text);
    // Renders the text `times` times for listening; Rendered tells.
    void Render(const QString& text, int times);
    // Waits until no render runs and every result is in (for tests).
    void WaitForRenders();

    // How long `times` sayings of a text of `onceMs` last, with the synth's
    // pause between them, in whole seconds rounded up.
    static qint64 SpokenSeconds(qint64 onceMs, int times);

signals:
    // The text's length is known (on this object's thread).
    void Measured(const QString& text);
    // A render asked for by Render: its file, or why there is none.
    void Rendered(const QString& path, const QString& error);

private:
    void MeasureNext();
    // Runs `work` on the render thread and `done` back on this one.
    void Run(std::function<std::function<void()>()> work);

    SpeechSynth& synth_;
    QThreadPool pool_;
    int pending_ = 0;  // renders asked for and not yet told
    QHash<QString, qint64> known_;
    QString measuring_;  // empty while none is measured
    QString next_;       // asked for while another was measured
};
