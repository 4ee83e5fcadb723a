#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <utility>

class Clock;
class FailureNotices;
class NextBellFinder;
class PlanBook;
class PlaybackControl;
class SpeechPrep;

// The spoken bells ahead: each is rendered some minutes before its second,
// so that it sounds on time, and one that cannot be said is warned of in
// the status line (once, until it can be said or has gone by). 试听 of a
// spoken plan waits here for its render.
class SpeechAhead : public QObject {
    Q_OBJECT
public:
    SpeechAhead(SpeechPrep& speech, const Clock& clock, NextBellFinder& nextBell, PlanBook& plans, FailureNotices& notices,
                PlaybackControl& playback, QObject* parent = nullptr);

    // The spoken bells of the next kAheadSeconds are rendered now.
    void RenderAhead();
    static constexpr qint64 kAheadSeconds = 15 * 60;
    // 试听: the text said `times` times, played once rendered.
    void Listen(const QString& text, int times);
    // A render ended: what waited for it plays.
    void RenderEnded();

signals:
    // A spoken bell ahead cannot be said: what the user is told.
    void Warned(const QString& problem);

private:
    SpeechPrep& speech_;
    const Clock& clock_;
    NextBellFinder& nextBell_;
    PlanBook& plans_;
    FailureNotices& notices_;
    PlaybackControl& playback_;
    std::optional<std::pair<QString, int>> toListen_;  // 试听 waiting for its render
    QString problem_;  // the spoken bell ahead that cannot be said, as told
};
