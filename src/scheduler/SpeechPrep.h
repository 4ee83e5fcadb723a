#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <optional>

class SpeechSynth;

// Renders the texts of spoken plans ahead of their second, one at a time on
// a thread of its own, and keeps what came out for the bell to take: a bell
// never waits for a render.
class SpeechPrep : public QObject {
    Q_OBJECT
public:
    explicit SpeechPrep(SpeechSynth& synth, QObject* parent = nullptr);
    // Waits for the render that runs.
    ~SpeechPrep() override;

    // A rendered text: the file that holds it, or why there is none.
    struct Sound {
        QString path;  // empty: `error` says why
        QString error;
    };
    // Starts rendering the text, `times` times, unless it is rendered or
    // rendering.
    void Prepare(const QString& text, int times);
    // What the render of the text gave; none while it renders (started now
    // when it had not been).
    std::optional<Sound> Take(const QString& text, int times);
    // Waits until no render runs.
    void WaitForRenders();

signals:
    // A render ended (on the thread the prep lives on).
    void Rendered();

private:
    static QString KeyOf(const QString& text, int times);

    SpeechSynth& synth_;
    QThreadPool pool_;
    QMutex lock_;
    QHash<QString, Sound> done_;  // by KeyOf
    QSet<QString> running_;
};
