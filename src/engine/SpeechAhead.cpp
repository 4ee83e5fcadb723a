/*
 * Renders spoken bells shortly before they ring and keeps one warning for a bell that cannot be
 * spoken. RenderAhead is called repeatedly: it looks at the bells due up to kAheadSeconds ahead,
 * fills each spoken plan's text for its time and has SpeechPrep prepare it, keeping the first
 * failure found. Listen holds a single 试听 request. RenderEnded, called after each render, plays
 * that request once SpeechPrep has its sound.
 */
#include "SpeechAhead.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "FailureNotices.h"
#include "PlanBook.h"
#include "PlaybackControl.h"
#include "SpeechPrep.h"
#include "SpeechText.h"
#include "SqliteError.h"
#include "WeekSchedule.h"

namespace {
const QString kTopic = QStringLiteral("speech");
}  // namespace

SpeechAhead::SpeechAhead(SpeechPrep& speech, const Clock& clock, NextBellFinder& nextBell, PlanBook& plans,
                         FailureNotices& notices, PlaybackControl& playback, QObject* parent)
    : QObject(parent), speech_(speech), clock_(clock), nextBell_(nextBell), plans_(plans), notices_(notices), playback_(playback)
{
}

void SpeechAhead::RenderAhead()
{
    const QDateTime now = clock_.Now();
    QString problem;
    try {
        for (const auto& bell : nextBell_.Between(now, now.addSecs(-1), now.addSecs(kAheadSeconds))) {
            if (!bell.spoken) continue;
            const auto plan = plans_.Find(bell.planId);
            if (!plan) continue;
            const QString text = SpeechText::Fill(plan->speech, bell.at);
            speech_.Prepare(text, plan->repeat);
            // Only the first failure is told; later ones wait until it clears.
            if (const auto why = speech_.Failure(text, plan->repeat); why && problem.isEmpty())
                problem = QStringLiteral("%1 %2 将无法播报：%3").arg(DateTimeText::TimeText(bell.at.time()), bell.name, *why);
        }
    } catch (const std::exception& error) {
        // A database error is reported as a general notice, and the problem found before it is
        // still compared below.
        notices_.Report(SqliteError::TextOf(error));
    }
    // Told once when found, taken back when the render works again (or the
    // bell has gone by), so other news in the status line is not overwritten
    // every second.
    if (problem == problem_) return;
    problem_ = problem;
    if (problem.isEmpty()) {
        notices_.Clear(kTopic);
        return;
    }
    notices_.Warn(kTopic, problem);
    emit Warned(problem);
}

void SpeechAhead::Listen(const QString& text, int times)
{
    // A new 试听 replaces one still waiting.
    toListen_.emplace(text, times);
    RenderEnded();  // plays now when it was rendered before
}

void SpeechAhead::RenderEnded()
{
    if (!toListen_) return;
    const auto sound = speech_.Take(toListen_->first, toListen_->second);
    // Not rendered yet: the request stays, to be tried again at the next RenderEnded.
    if (!sound) return;
    toListen_.reset();
    if (sound->path.isEmpty())
        notices_.Report(QStringLiteral("sound"), QStringLiteral("播放失败：无法播报：") + sound->error);
    else
        playback_.PlayFile(sound->path);
}
