/*
 * Measures and renders speech on a one-thread pool. Each job returns a continuation that is posted
 * back to this object's thread, where known_, measuring_, next_ and pending_ are touched.
 * Measuring runs as a chain: MeasureNext starts one text, and its continuation records the length
 * and starts whatever text waits in next_.
 */
#include "EditorSpeech.h"

#include "SpeechSynth.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

EditorSpeech::EditorSpeech(SpeechSynth& synth, QObject* parent) : QObject(parent), synth_(synth)
{
    // A single thread makes the jobs run one after another, so the synth is used by one render at
    // a time.
    pool_.setMaxThreadCount(1);
}

EditorSpeech::~EditorSpeech() { pool_.waitForDone(); }

std::optional<qint64> EditorSpeech::Known(const QString& text) const
{
    const auto found = known_.constFind(text);
    if (found == known_.constEnd()) return std::nullopt;
    return *found;
}

void EditorSpeech::Measure(const QString& text)
{
    // A newer request replaces any text already waiting. For example, if "ab" and then "abc" are
    // asked for while "a" is being measured, only "abc" is measured next.
    if (text.trimmed().isEmpty() || known_.contains(text) || text == measuring_) return;
    next_ = text;
    // Measuring starts here only when idle; otherwise the running measurement's continuation picks
    // up next_.
    if (measuring_.isEmpty()) MeasureNext();
}

void EditorSpeech::MeasureNext()
{
    measuring_ = next_;
    next_.clear();
    if (measuring_.isEmpty()) return;
    const QString text = measuring_;
    Run([this, text]() -> std::function<void()> {
        qint64 ms = -1;
        try {
            ms = synth_.LengthMs(synth_.Render(text, 1));
        } catch (const SpeechError&) {
            // -1 is stored like any length, so a text that cannot be spoken is not measured again.
            ms = -1;  // said when the plan is tried or saved, not here
        }
        return [this, text, ms] {
            // The length is stored before the signal, so a Measured handler already sees it
            // through Known.
            known_.insert(text, ms);
            measuring_.clear();
            MeasureNext();
            emit Measured(text);
        };
    });
}

void EditorSpeech::Render(const QString& text, int times)
{
    Run([this, text, times]() -> std::function<void()> {
        QString path, error;
        try {
            path = synth_.Render(text, times);
        } catch (const SpeechError& failure) {
            error = QString::fromUtf8(failure.what());
        }
        return [this, path, error] { emit Rendered(path, error); };
    });
}

void EditorSpeech::Run(std::function<std::function<void()>()> work)
{
    // The count rises on this thread before the job starts, so WaitForRenders cannot miss a job
    // that is still queued.
    ++pending_;
    pool_.start([this, work = std::move(work)] {
        std::function<void()> done = work();
        // Back on this object's thread. The destructor waits for this
        // lambda, so `this` is alive while the call is queued, and a call
        // still queued then is dropped with the object.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done)] {
                --pending_;
                done();
            },
            Qt::QueuedConnection);
    });
}

void EditorSpeech::WaitForRenders()
{
    // This is a loop because a delivered continuation may start another job through MeasureNext.
    while (pending_ > 0) {
        pool_.waitForDone();
        QCoreApplication::sendPostedEvents(this);
    }
}

qint64 EditorSpeech::SpokenSeconds(qint64 onceMs, int times)
{
    times = std::max(1, times);
    // The result is rounded up to whole seconds. For example, a single saying of 1500 ms gives
    // (1500 + 999) / 1000 = 2; times of 0 or less counts as 1.
    const qint64 ms = onceMs * times + static_cast<qint64>(SpeechSynth::kRepeatPauseMs) * (times - 1);
    return (ms + 999) / 1000;
}
