#pragma once

#include <QObject>
#include <QString>
#include <QTime>

#include "MusicPlayer.h"

class Clock;
class RowTableModel;
struct PlanRow;

// What the play controls show: the three time displays, the buttons and
// whether the music countdown runs. The scheduler reads and writes the
// displays; the main window shows them.
struct PlaybackState {
    QTime planEnd;           // end time of the plan being played; invalid: none
    qint64 lengthMs = 0;     // length of the open music
    qint64 remainingMs = 0;  // what is left of it
    bool playEnabled = false;
    bool pauseEnabled = false;
    bool stopEnabled = false;
    bool musicTimerEnabled = false;

    // The three displays, "HH:mm:ss"; "00:00:00" for none.
    QString PlanEndText() const;
    QString LengthText() const;
    QString RemainingText() const;
};

// Play, pause and stop of the one music player, by hand, by test-listen and
// by the scheduler. Every change of the state is announced by Changed().
class PlaybackControl : public QObject {
    Q_OBJECT
public:
    PlaybackControl(MusicPlayer& player, const Clock& clock);

    const PlaybackState& State() const { return state_; }
    PlaybackState& MutableState() { return state_; }
    // Announces changes made through MutableState().
    void NotifyChanged() { emit Changed(); }

    // Plays the file at `path`; a paused file goes on and a finished one
    // starts again, whichever file `path` names. A missing file changes
    // nothing and gives false. Player failures throw PlayerError. With
    // `leadMs` > 0 the music is opened afresh and starts after that much
    // silence, so that it is heard that far from now. `output`: where a file
    // opened afresh plays (the default output otherwise).
    bool PlayMusic(const QString& path, qint64 leadMs = 0, const PlayOutput& output = {});
    // Fades the open music out, ending `endsInMs` from now.
    void FadeOut(qint64 endsInMs, qint64 lengthMs);
    // Plays this file: the open file goes on (or starts again) only when it
    // is this one; any other opens afresh. Otherwise as PlayMusic.
    bool PlayFile(const QString& path);
    // The play button: a paused or finished file goes on, whatever the
    // scheduler does meanwhile; otherwise `music` (what the queue plays).
    bool PlayButton(const QString& music);
    void PauseMusic();
    void StopMusic();
    // Closes the player; whatever it played stops. The displays stay.
    void ClosePlayer();
    // True once the music opened last has played for its whole length,
    // pauses not counted.
    bool MusicPlayedOut() const;
    // How much of the open music has been heard: nothing during a lead-in
    // silence, and not while paused.
    qint64 HeardMs() const;
    qint64 LengthMs() const { return lengthMs_; }

signals:
    void Changed();
    // The sound of the open file was lost while it played.
    void Failed(const QString& message);
    // The open file has played out where it leaves the sound server: its
    // output is free now.
    void PlayedOut();

private:
    bool Play(const QString& path, bool goOnWithAnyOpenFile, qint64 leadMs = 0, const PlayOutput& output = {});

    MusicPlayer& player_;
    const Clock& clock_;
    PlaybackState state_;
    QString openPath_;          // the file opened last; empty once closed
    qint64 lengthMs_ = 0;       // of the music opened last
    qint64 playedMs_ = 0;       // played before the current run
    qint64 runningSince_ = -1;  // monotonic ms when the current run began; -1 while not running
};
