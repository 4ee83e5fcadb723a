#include "PlaybackControl.h"

#include "Clock.h"
#include "ColumnLayouts.h"
#include "FormatDuration.h"
#include "MusicPlayer.h"
#include "PlanRow.h"
#include "uVirtualTreeHelper.h"

#include <QFileInfo>

namespace {

// Announces the state when it goes out of scope, also after a failure.
class AnnounceOnExit {
public:
    explicit AnnounceOnExit(PlaybackControl& control) : control_(control) {}
    ~AnnounceOnExit() { control_.NotifyChanged(); }

private:
    PlaybackControl& control_;
};

}  // namespace

namespace {
qint64 NowMs(const Clock& clock) { return clock.Now().toMSecsSinceEpoch(); }
}  // namespace

PlaybackControl::PlaybackControl(MusicPlayer& player, PlanRow& currentPlan, const Clock& clock)
    : player_(player), currentPlan_(currentPlan), clock_(clock)
{
}

bool PlaybackControl::MusicPlayedOut() const
{
    qint64 played = playedMs_;
    if (runningSince_ >= 0) played += NowMs(clock_) - runningSince_;
    return played >= lengthMs_;
}

bool PlaybackControl::PlayCurrentMusic()
{
    const QString path = currentPlan_.MusicUrl;
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;

    AnnounceOnExit announce(*this);
    state_.musicTimerEnabled = true;
    player_.SetFileName(path);
    const PlayerMode mode = player_.Mode();
    if (mode == PlayerMode::Stopped || mode == PlayerMode::Paused) {
        player_.Resume();
        player_.Play();
        if (mode == PlayerMode::Stopped) playedMs_ = 0;  // played to its end: it starts again
    } else {
        player_.Open();
        player_.Play();
        lengthMs_ = player_.Length();
        playedMs_ = 0;
        state_.allTime = FormatDuration(lengthMs_);
        state_.remainingTime = state_.allTime;
    }
    runningSince_ = NowMs(clock_);
    state_.playEnabled = false;
    state_.pauseEnabled = true;
    state_.stopEnabled = true;
    return true;
}

void PlaybackControl::ClosePlayer() { player_.Close(); }

void PlaybackControl::PauseMusic()
{
    AnnounceOnExit announce(*this);
    state_.musicTimerEnabled = false;
    player_.Pause();
    if (runningSince_ >= 0) playedMs_ += NowMs(clock_) - runningSince_;
    runningSince_ = -1;
    state_.playEnabled = true;
    state_.pauseEnabled = false;
    state_.stopEnabled = false;
}

void PlaybackControl::StopMusic()
{
    AnnounceOnExit announce(*this);
    state_.musicTimerEnabled = false;
    player_.Close();
    runningSince_ = -1;
    playedMs_ = 0;
    lengthMs_ = 0;
    state_.remainingPlan = PlaybackState::kZero;
    state_.allTime = PlaybackState::kZero;
    state_.remainingTime = PlaybackState::kZero;
    state_.playEnabled = true;
    state_.pauseEnabled = false;
    state_.stopEnabled = false;
}

void PlaybackControl::TestListen(const TVirtualTreeAdapter& table)
{
    const int row = table.FocusedRow();
    if (row < 0) return;
    currentPlan_.MusicUrl = table.GetCell(PlanColumn::MusicUrl, row);
    PlayCurrentMusic();
}
