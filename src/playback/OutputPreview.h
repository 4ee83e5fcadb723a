#pragma once

#include "MessageBoxes.h"
#include "MusicPlayer.h"

// "试听" in a plan editor: plays the music through the chosen output on a
// player of its own (the plans play on; a second click stops it).
class OutputPreview {
public:
    OutputPreview(MusicPlayer& player, MessageBoxes& boxes) : player_(player), boxes_(boxes) {}

    void Toggle(const QString& music, const PlayOutput& output)
    {
        if (player_.Mode() == PlayerMode::Playing) {
            player_.Close();
            return;
        }
        try {
            player_.SetFileName(music);
            player_.SetOutput(output);
            player_.Open();
            player_.Play();
        } catch (const PlayerError& error) {
            boxes_.ShowError(QString::fromUtf8(error.what()));
        }
    }

private:
    MusicPlayer& player_;
    MessageBoxes& boxes_;
};
