#pragma once

#include "MusicPlayer.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

struct mpg123_handle_struct;
struct pa_stream;
class PulseConnection;

// An MP3 file opened for decoding to 16-bit samples, its exact length known.
struct OpenedMp3 {
    mpg123_handle_struct* decoder;  // the caller deletes it (mpg123_delete)
    long rate;
    int channels;
    qint64 lengthMs;
};
// Opens and scans the file; throws PlayerError with a message for the user
// when it is missing or does not decode. Safe on any thread. With
// `forceRate`/`forceChannels` the samples come out at that rate and channel
// count (resampled and mixed by libmpg123).
OpenedMp3 OpenMp3(const QString& path, long forceRate = 0, int forceChannels = 0);

// A 16-bit PCM WAV file read whole (rendered speech is one); throws
// PlayerError with a message for the user when it is missing or not one.
struct OpenedWav {
    std::vector<qint16> samples;  // interleaved
    long rate;
    int channels;
    qint64 lengthMs;
};
OpenedWav OpenWav(const QString& path);

// The music player: libmpg123 decodes the file (its exact length is known
// at open), or a 16-bit PCM WAV file (rendered speech) is read whole; a
// PulseAudio stream plays it to the default sink. The stream is
// fed on the sound server's loop thread; nothing there touches Qt objects
// except through queued signals.
class Mpg123PulsePlayer final : public QObject, public MusicPlayer {
    Q_OBJECT
public:
    explicit Mpg123PulsePlayer(PulseConnection& pulse);
    ~Mpg123PulsePlayer() override;

    void SetFileName(const QString& path) override;
    void SetOutput(const PlayOutput& output) override;
    void FadeOut(qint64 endsInMs, qint64 lengthMs) override;
    void Open() override;
    void Play() override;
    void PlayAfter(qint64 silenceMs) override;
    void Pause() override;
    void Resume() override;
    void Close() override;
    qint64 Length() const override { return lengthMs_; }
    PlayerMode Mode() const override { return mode_.load(); }
    void OnFailure(std::function<void(const QString& message)> failed) override;
    void OnPlayedOut(std::function<void()> playedOut) override;

    // From the last Play that started the sound to its first frame written
    // to the stream; for measurements.
    std::optional<std::chrono::microseconds> LastStartDelay() const;
    // When that first frame was written, by the system clock.
    std::optional<std::chrono::system_clock::time_point> LastFirstFrameTime() const;

signals:
    // The sound server dropped the stream while it played.
    void Failed(const QString& message);
    // The music played to its end.
    void Finished();

private:
    static void OnWrite(pa_stream* stream, size_t bytes, void* userdata);
    static void OnStateChanged(pa_stream* stream, void* userdata);
    static void OnDrained(pa_stream* stream, int success, void* userdata);
    void Feed(size_t bytes);
    // Bytes of lead-in silence still to write before the music, at most `room`.
    size_t SilenceDue(size_t room);
    // When the next byte written is heard (now plus the stream's latency).
    std::chrono::steady_clock::time_point NextHeardAt();
    // Decodes up to `frames` frames into scratch_: the chime, then the music.
    // 0 at the end of both (or an undecodable rest).
    size_t Decode(size_t frames);
    // scratch_'s `frames` as the stream takes them (channels placed, fade
    // applied) into `out`.
    void Shape(size_t frames, qint16* out);
    void StartStream();
    void DropStream();
    void SetCorked(bool corked);
    bool Opened() const { return decoder_ || wavOpen_; }
    // Back to the start of the chime (if any) and the music.
    void Rewind();

    PulseConnection& pulse_;
    QString fileName_;
    PlayOutput nextOutput_;
    PlayOutput output_;  // of the open file
    mpg123_handle_struct* decoder_ = nullptr;
    // A WAV file's samples instead of a decoder, and how far they were read.
    std::vector<qint16> wav_;
    size_t wavAt_ = 0;
    bool wavOpen_ = false;
    mpg123_handle_struct* chime_ = nullptr;
    bool inChime_ = false;
    std::vector<qint16> scratch_;
    std::optional<std::chrono::steady_clock::time_point> fadeEnd_;
    std::chrono::microseconds fadeLength_{0};
    long rate_ = 0;
    int channels_ = 0;
    qint64 lengthMs_ = 0;
    pa_stream* stream_ = nullptr;
    // Counts the streams dropped: a drain told after its stream was dropped
    // (another file opened meanwhile) is not this file's end.
    std::atomic<quint64> streamGeneration_{0};
    bool decoderAtEnd_ = false;
    // While set, silence is written until the next byte would be heard at
    // this moment; then the music follows.
    std::optional<std::chrono::steady_clock::time_point> musicAt_;
    std::atomic<PlayerMode> mode_{PlayerMode::NotReady};
    std::chrono::steady_clock::time_point playCalled_;
    std::optional<std::chrono::steady_clock::time_point> firstWrite_;
    std::optional<std::chrono::system_clock::time_point> firstWriteWall_;
};
