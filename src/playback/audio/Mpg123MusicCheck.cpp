/*
 * Checks a music file by opening it as an MP3 the way the player does, freeing the decoder at once
 * and turning a PlayerError into its message with length 0.
 */
#include "Mpg123MusicCheck.h"

#include "Mpg123PulsePlayer.h"

#include <mpg123.h>

MusicCheck::Result Mpg123MusicCheck::Check(const QString& path)
{
    try {
        const OpenedMp3 file = OpenMp3(path);
        mpg123_delete(file.decoder);
        return {QString(), file.lengthMs};
    } catch (const PlayerError& error) {
        return {QString::fromUtf8(error.what()), 0};
    }
}
