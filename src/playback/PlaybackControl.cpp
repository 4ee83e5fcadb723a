/*
 * Drives the one MusicPlayer for the play, pause and stop controls and keeps PlaybackState, the
 * buttons and displays, in step with it. PlayMusic, PlayFile and PlayButton all end in Play, which
 * either lets the open file go on or opens a file afresh. An AnnounceOnExit guard emits Changed
 * when a state-changing call returns or throws. Heard time is playedMs_ from earlier runs plus the
 * monotonic time since runningSince_; pause, failure and stop fold it in or clear it, and player
 * reports are ignored once openPath_ is empty.
 */
#include "PlaybackControl.h"

#include "Clock.h"
#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "FormatDuration.h"
#include "MusicPlayer.h"
#include "PlanRow.h"
#include "RowTableModel.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Announces the state when it goes out of scope, also after a failure.
class AnnounceOnExit {
public:
    explicit AnnounceOnExit(PlaybackControl& control) : control_(control) {}
    // Runs during stack unwinding too, so Changed is emitted even when a player call throws
    // midway.
    ~AnnounceOnExit() { control_.NotifyChanged(); }

private:
    PlaybackControl& control_;
};

}  // namespace

namespace {
// Played time is measured on the monotonic clock: a stepped wall clock must
// neither end the music early nor keep a finished plan waiting.
qint64 NowMs(const Clock& clock) { return clock.MonotonicMs(); }
}  // namespace

QString PlaybackState::PlanEndText() const
{
    return planEnd.isValid() ? DateTimeText::TimeText(planEnd) : FormatDuration(0);
}

QString PlaybackState::LengthText() const { return FormatDuration(lengthMs); }

QString PlaybackState::RemainingText() const { return FormatDuration(remainingMs); }

PlaybackControl::PlaybackControl(MusicPlayer& player, const Clock& clock)
    : player_(player), clock_(clock)
{
    player_.OnFailure([this](const QString& message) {
        // An empty openPath_ means closed or being reopened, so a late failure of a stopped file
        // changes nothing.
        if (openPath_.isEmpty()) return;
        // The max keeps a failure during a lead-in silence, when runningSince_ lies in the future,
        // from subtracting time.
        if (runningSince_ >= 0) playedMs_ += std::max<qint64>(0, NowMs(clock_) - runningSince_);
        runningSince_ = -1;
        emit Failed(message);
    });
    player_.OnPlayedOut([this] {
        if (openPath_.isEmpty()) return;
        // Heard to its end: the whole length counts as played, whatever the
        // monotonic count says.
        runningSince_ = -1;
        playedMs_ = lengthMs_;
        emit PlayedOut();
    });
}

bool PlaybackControl::MusicPlayedOut() const
{
    qint64 played = playedMs_;
    // No clamp here: during a lead-in the difference is negative, e.g. -3000 when the music starts
    // 3000 ms from now, so the total stays below any length.
    if (runningSince_ >= 0) played += NowMs(clock_) - runningSince_;
    return played >= lengthMs_;
}

qint64 PlaybackControl::HeardMs() const
{
    return playedMs_ + (runningSince_ >= 0 ? std::max<qint64>(0, NowMs(clock_) - runningSince_) : 0);
}

bool PlaybackControl::PlayMusic(const QString& path, qint64 leadMs, const PlayOutput& output)
{
    return Play(path, true, leadMs, output);
}

void PlaybackControl::FadeOut(qint64 endsInMs, qint64 lengthMs) { player_.FadeOut(endsInMs, lengthMs); }

bool PlaybackControl::PlayFile(const QString& path) { return Play(path, false); }

bool PlaybackControl::PlayButton(const QString& music)
{
    const PlayerMode mode = player_.Mode();
    // A paused or played-out file goes on through PlayFile, which matches it by path; a playing or
    // closed player takes `music` instead.
    if (!openPath_.isEmpty() && (mode == PlayerMode::Paused || mode == PlayerMode::Stopped)) return PlayFile(openPath_);
    return PlayMusic(music);
}

bool PlaybackControl::Play(const QString& path, bool goOnWithAnyOpenFile, qint64 leadMs, const PlayOutput& output)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;

    AnnounceOnExit announce(*this);
    state_.musicTimerEnabled = true;
    player_.SetFileName(path);
    const PlayerMode mode = player_.Mode();
    // A lead-in always reopens so that the silence comes first; without one, goOnWithAnyOpenFile
    // or the same path lets the open file continue.
    const bool goOn = leadMs <= 0 && (goOnWithAnyOpenFile || path == openPath_);
    if (goOn && (mode == PlayerMode::Stopped || mode == PlayerMode::Paused)) {
        player_.Resume();
        player_.Play();
        if (mode == PlayerMode::Stopped) playedMs_ = 0;  // played to its end: it starts again
    } else {
        // Cleared before Open so that, if Open throws, openPath_ names no file and the player's
        // failure reports are ignored.
        openPath_.clear();
        player_.SetOutput(output);
        player_.Open();
        openPath_ = path;
        if (leadMs > 0)
            player_.PlayAfter(leadMs);
        else
            player_.Play();
        lengthMs_ = player_.Length();
        playedMs_ = 0;
        state_.lengthMs = lengthMs_;
        state_.remainingMs = lengthMs_;
    }
    // With a lead-in the run begins in the future, e.g. leadMs 2000 puts runningSince_ 2000 ms
    // ahead, so HeardMs stays 0 until the music is heard.
    runningSince_ = NowMs(clock_) + std::max<qint64>(0, leadMs);  // the music is heard from then on
    state_.playEnabled = false;
    state_.pauseEnabled = true;
    state_.stopEnabled = true;
    return true;
}

void PlaybackControl::ClosePlayer()
{
    player_.Close();
    openPath_.clear();
}

void PlaybackControl::PauseMusic()
{
    AnnounceOnExit announce(*this);
    state_.musicTimerEnabled = false;
    player_.Pause();
    if (runningSince_ >= 0) playedMs_ += std::max<qint64>(0, NowMs(clock_) - runningSince_);
    runningSince_ = -1;
    state_.playEnabled = true;
    state_.pauseEnabled = false;
    state_.stopEnabled = false;
}

void PlaybackControl::StopMusic()
{
    AnnounceOnExit announce(*this);
    state_.musicTimerEnabled = false;
    // ClosePlayer empties openPath_, so a failure or played-out report still queued for this file
    // is dropped.
    ClosePlayer();
    runningSince_ = -1;
    playedMs_ = 0;
    lengthMs_ = 0;
    state_.planEnd = QTime();
    state_.lengthMs = 0;
    state_.remainingMs = 0;
    state_.playEnabled = true;
    state_.pauseEnabled = false;
    state_.stopEnabled = false;
}

