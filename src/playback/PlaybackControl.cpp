#include "PlaybackControl.h"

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

PlaybackControl::PlaybackControl(MusicPlayer& player, PlanRow& currentPlan)
    : player_(player), currentPlan_(currentPlan)
{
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
    } else {
        player_.Open();
        player_.Play();
        state_.allTime = FormatDuration(player_.Length());
        state_.remainingTime = state_.allTime;
    }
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
    state_.playEnabled = true;
    state_.pauseEnabled = false;
    state_.stopEnabled = false;
}

void PlaybackControl::StopMusic()
{
    AnnounceOnExit announce(*this);
    state_.musicTimerEnabled = false;
    player_.Close();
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
