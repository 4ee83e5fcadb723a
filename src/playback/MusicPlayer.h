#pragma once

#include "Words.h"

#include <QString>
#include <functional>
#include <stdexcept>

// The modes a player reports. Only Stopped and Paused are acted upon.
enum class PlayerMode { NotReady = 0, Stopped = 1, Playing = 2, Recording = 3, Seeking = 4, Paused = 5, Open = 6 };

// Where a player sends its sound.
enum class OutputChannels { Both, Left, Right };
// The channels a stored channel word names (左声道, 右声道; anything else both).
inline OutputChannels ChannelsOf(const QString& word)
{
    if (word == Channel::Left) return OutputChannels::Left;
    if (word == Channel::Right) return OutputChannels::Right;
    return OutputChannels::Both;
}
struct PlayOutput {
    QString sink;  // a sound server sink name; empty: the default output
    // Left/Right: the music mixed to mono on that channel, silence on the other.
    OutputChannels channels = OutputChannels::Both;
    QString chime;  // a short MP3 played first, the music following without a gap
};

// A player failure, with a message for the user.
class PlayerError : public std::runtime_error {
public:
    explicit PlayerError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Plays one music file at a time. Calls return at once; the sound plays on
// its own. Failures throw PlayerError.
class MusicPlayer {
public:
    virtual ~MusicPlayer() = default;

    // Names the file for the next Open; does nothing to an open file.
    virtual void SetFileName(const QString& path) = 0;
    // The output (and chime) for the next Open; does nothing to an open file.
    virtual void SetOutput(const PlayOutput& output) = 0;
    // Closes whatever is open, then opens the named file at its start.
    virtual void Open() = 0;
    // Plays from the current position; a file at its end starts again.
    virtual void Play() = 0;
    // Plays the open file from its start after `silenceMs` of silence, timed
    // to where the sound leaves the sound server: the first sample of the
    // music is heard `silenceMs` from now. The output is kept busy (awake)
    // by the silence meanwhile.
    virtual void PlayAfter(qint64 silenceMs) = 0;
    // Playing becomes paused; paused becomes playing.
    virtual void Pause() = 0;
    // Paused becomes playing; otherwise nothing.
    virtual void Resume() = 0;
    // Closes the open file and ends its sound; nothing when none is open.
    virtual void Close() = 0;
    // Fades the sound out over `lengthMs`, so that it is silent where it
    // leaves the sound server `endsInMs` from now.
    virtual void FadeOut(qint64 endsInMs, qint64 lengthMs) = 0;
    // Length of the open file in whole milliseconds (with its chime).
    virtual qint64 Length() const = 0;
    // NotReady with nothing open; Stopped when opened or played to its end.
    virtual PlayerMode Mode() const = 0;
    // Called on the UI thread when the sound of the open file is lost while
    // it plays (the sound server went away or dropped the stream).
    virtual void OnFailure(std::function<void(const QString& message)> failed) = 0;
    // Called on the UI thread the moment the sound of the open file has
    // played out where it leaves the sound server (its stream drained); the
    // output is free from then on. Not called for a file closed before.
    virtual void OnPlayedOut(std::function<void()> playedOut) = 0;
};
