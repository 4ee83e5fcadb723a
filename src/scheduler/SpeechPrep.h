#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <optional>

class Clock;
class SpeechSynth;

// Renders the texts of spoken plans ahead of their second, one at a time on
// a thread of its own, and keeps what came out for the bell to take: a bell
// never waits for a render.
class SpeechPrep : public QObject {
    Q_OBJECT
public:
    SpeechPrep(SpeechSynth& synth, const Clock& clock, QObject* parent = nullptr);
    // Waits for the render that runs.
    ~SpeechPrep() override;

    // A rendered text: the file that holds it, or why there is none.
    struct Sound {
        QString path;  // empty: `error` says why
        QString error;
    };
    // Starts rendering the text, `times` times, unless it is rendered or
    // rendering, or failed less than kRetryFailedMs ago.
    void Prepare(const QString& text, int times);
    // What the render of the text gave; none while it renders (started now
    // when it had not been).
    std::optional<Sound> Take(const QString& text, int times);
    // Why the last render of the text failed; none when it rendered, renders
    // or was not asked for. A lookup only, for the warning ahead of a bell.
    std::optional<QString> Failure(const QString& text, int times);
    // Waits until no render runs.
    void WaitForRenders();

    static constexpr qint64 kRetryFailedMs = 60000;

signals:
    // A render ended (on the thread the prep lives on).
    void Rendered();

private:
    static QString KeyOf(const QString& text, int times);

    SpeechSynth& synth_;
    const Clock& clock_;  // its monotonic time, read on the caller's thread only
    QThreadPool pool_;
    QMutex lock_;
    QHash<QString, Sound> done_;  // by KeyOf
    // When Prepare first met each failed render (monotonic ms): it is tried
    // again a minute later, so a voice installed meanwhile is found.
    QHash<QString, qint64> failedAt_;
    QSet<QString> running_;
};
