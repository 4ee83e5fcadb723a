#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A private PulseAudio daemon with a null sink "jiyin_test" as the default
// sink, reachable at its own socket. PULSE_SERVER points there while it
// lives, so the code under test connects to it as to any server.
class PulseTestServer {
public:
    // `modules`: further modules to load ("module-x arg=value"). With
    // `keepAwake`, a silent stream and a recorder keep the null sink running
    // (so recordings start at once); without, the sinks may go idle.
    explicit PulseTestServer(const QStringList& modules = {}, bool keepAwake = true);
    ~PulseTestServer();

    bool Running() const { return running_; }
    QString Socket() const { return dir_.path() + QStringLiteral("/native"); }
    static QString Sink() { return QStringLiteral("jiyin_test"); }
    // Runs pactl against this server; its standard output.
    QString Pactl(const QStringList& arguments) const;
    // Adds a null sink `name`, kept running by a silent stream like the
    // first one; its module index.
    QString AddSink(const QString& name);

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess silence_;
    QProcess monitorKeeper_;
    std::vector<std::unique_ptr<QProcess>> sinkKeepers_;
    bool running_ = false;
};

// Records the null sink's monitor to a WAV file while it lives.
class MonitorRecording {
public:
    MonitorRecording(const PulseTestServer& server, const QString& wavPath, const QString& sink = PulseTestServer::Sink());
    ~MonitorRecording();
    // Stops the recording; the file is complete afterwards.
    void Stop();

private:
    QProcess parec_;
    QString path_;
};

// The RMS amplitude (0..1) of one channel (1 or 2) of a WAV file, or of all
// channels mixed when `channel` is 0; -1 when the file is empty or sox cannot
// read it. Failures of the helpers here are also logged as warnings.
double RmsLevel(const QString& wavPath, int channel = 0);

// Where sound begins in a 16-bit PCM WAV file: the offsets (ms from the
// file's first sample) of every sample above `threshold` (0..1) that follows
// at least `quietMs` below it (the first loud sample counts too).
std::vector<double> SoundOnsetsMs(const QString& wavPath, double threshold = 0.05, int quietMs = 100);
// The offset (ms) of the last sample above `threshold`; -1 when none is.
double SoundEndMs(const QString& wavPath, double threshold = 0.05);

// Makes an MP3 of a sine tone with sox and lame: `seconds` long, at `rate`
// Hz with `channels` channels, with an ID3 tag when `tagged`.
QString MakeMp3(const QTemporaryDir& dir, const QString& name, double seconds, int rate, int channels, bool tagged);

// Reads a PulseAudio pipe sink's output (16-bit, `channels` channels at
// `rate`, written in real time: module-pipe-sink use_system_clock_for_timing)
// on a thread of its own and keeps the wall time of every onset: a sample
// above about 5 % of full scale after at least 300 ms without one. The pipe
// sink writes each block as it starts to play it.
class PipeSinkListener {
public:
    PipeSinkListener(const QString& fifo, int rate, int channels);
    ~PipeSinkListener();
    std::vector<std::chrono::system_clock::time_point> Onsets();
    // Bytes read so far.
    qint64 BytesRead() const { return bytes_; }

private:
    void Run();

    int fd_ = -1;
    int rate_, channels_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> bytes_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::chrono::system_clock::time_point> onsets_;
};

// Runs the Qt event loop until `done` or `timeoutMs` passed.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);
