/*
 * Test support that drives external audio tools as child processes: a private pulseaudio daemon
 * per PulseTestServer, parec recordings of a sink's monitor, sox and lame to make and measure
 * files, and a FIFO reader for pipe sinks. PulseTestServer sets PULSE_SERVER to its socket only
 * once the daemon is up, and gives the socket explicitly to each helper it starts. A
 * MonitorRecording must be stopped or destroyed before its WAV is analysed. RmsLevel reads sox's
 * report, while SoundOnsetsMs and SoundEndMs parse the WAV themselves through ForEachLoudFrame.
 * PipeSinkListener reads on its own thread and hands onsets to callers under a mutex.
 */
#include "AudioTestKit.h"

#include <QCoreApplication>
#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <algorithm>
#include <functional>
#include <optional>
#include <cstdlib>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QDebug>

namespace {

// Runs a program to completion. On a timeout or a nonzero exit it only logs stderr and still
// returns whatever stdout there is, so callers see failure only as missing output.
QString Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning().noquote() << "failed:" << program << arguments.join(QLatin1Char(' ')) << process.readAllStandardError();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

// Polls `done`, letting Qt events run for up to 20 ms and then sleeping 5 ms each round. The final
// call means a condition that turns true right at the timeout still counts, and the wait can
// overrun `timeoutMs` by about one round.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

PulseTestServer::PulseTestServer(const QStringList& modules, bool keepAwake)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_RUNTIME_DIR and HOME point into the temporary directory, so the daemon keeps its runtime
    // and state files there.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    env.insert(QStringLiteral("HOME"), dir_.path());
    // Removed so a PULSE_SERVER left in the test process does not reach the daemon.
    env.remove(QStringLiteral("PULSE_SERVER"));
    daemon_.setProcessEnvironment(env);
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.setStandardOutputFile(dir_.path() + QStringLiteral("/daemon.log"));
    // -n skips the default configuration; without daemonizing, QProcess keeps the real daemon
    // process, and it never exits on idle. Anonymous auth on the socket lets helper processes
    // connect without a cookie.
    QStringList arguments = {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit"),
                             QStringLiteral("--load=module-null-sink sink_name=") + Sink(),
                             QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + Socket()};
    for (const QString& module : modules) arguments << QStringLiteral("--load=") + module;
    daemon_.start(QStringLiteral("pulseaudio"), arguments);
    if (!daemon_.waitForStarted(10000)) {
        qWarning("pulseaudio did not start");
        return;
    }
    // The socket file appearing is taken as ready. On failure running_ stays false and
    // PULSE_SERVER is not set.
    running_ = WaitFor([this] { return QFileInfo::exists(Socket()); }, 10000);
    if (!running_) {
        qWarning("pulseaudio opened no socket");
        return;
    }
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + Socket()).toUtf8());

    // An idle null sink renders nothing and its monitor wakes erratically:
    // keep a silent stream playing and one recorder on the monitor all along,
    // so every test recording gets a continuous signal at once.
    if (!keepAwake) return;
    QProcessEnvironment keeperEnv = QProcessEnvironment::systemEnvironment();
    keeperEnv.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + Socket());
    silence_.setProcessEnvironment(keeperEnv);
    // pacat plays endless zero samples from /dev/zero into the default sink.
    silence_.start(QStringLiteral("pacat"), {QStringLiteral("--raw"), QStringLiteral("--latency-msec=50"), QStringLiteral("/dev/zero")});
    silence_.waitForStarted(10000);
    monitorKeeper_.setProcessEnvironment(keeperEnv);
    monitorKeeper_.setStandardOutputFile(QProcess::nullDevice());
    // Records the monitor, and its output is thrown away.
    monitorKeeper_.start(QStringLiteral("parec"), {QStringLiteral("-d"), Sink() + QStringLiteral(".monitor"), QStringLiteral("--raw")});
    monitorKeeper_.waitForStarted(10000);
    // Gives both keeper streams time to connect before the first test records.
    QThread::msleep(1000);
}

PulseTestServer::~PulseTestServer()
{
    // PULSE_SERVER is cleared first, then the added sinks' keepers, then the two first keepers,
    // and the daemon last so no client is still attached to it.
    qunsetenv("PULSE_SERVER");
    for (auto& keeper : sinkKeepers_) {
        keeper->terminate();
        keeper->waitForFinished(5000);
    }
    for (QProcess* keeper : {&monitorKeeper_, &silence_}) {
        keeper->terminate();
        keeper->waitForFinished(5000);
    }
    daemon_.terminate();
    // A daemon that ignores SIGTERM for 5 s is killed.
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
    daemon_.waitForFinished(5000);
}

QString PulseTestServer::AddSink(const QString& name)
{
    // pactl load-module prints the new module's index, trimmed here of its newline.
    const QString module = Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                  QStringLiteral("sink_name=") + name}).trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + Socket());
    // Two keepers per sink: pacat playing zeros into it and parec recording its monitor, both
    // connected to this server's socket.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--raw"), QStringLiteral("--latency-msec=50"), QStringLiteral("--device=") + name,
                      QStringLiteral("/dev/zero")},
          QStringList{QStringLiteral("-d"), name + QStringLiteral(".monitor"), QStringLiteral("--raw")}}) {
        auto keeper = std::make_unique<QProcess>();
        keeper->setProcessEnvironment(env);
        keeper->setStandardOutputFile(QProcess::nullDevice());
        // The program is chosen by the first argument; only the parec list begins with "-d".
        keeper->start(arguments.first() == QLatin1String("-d") ? QStringLiteral("parec") : QStringLiteral("pacat"), arguments);
        keeper->waitForStarted(10000);
        sinkKeepers_.push_back(std::move(keeper));
    }
    QThread::msleep(1500);  // a new null sink's monitor takes a while to deliver
    return module;
}

QString PulseTestServer::Pactl(const QStringList& arguments) const
{
    // The socket is given explicitly, so this works without relying on the process-wide
    // PULSE_SERVER.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + Socket());
    return Run(QStringLiteral("pactl"), arguments, env);
}

MonitorRecording::MonitorRecording(const PulseTestServer& server, const QString& wavPath, const QString& sink) : path_(wavPath)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + server.Socket());
    parec_.setProcessEnvironment(env);
    // Records 44100 Hz stereo WAV with a 20 ms latency request, which keeps the recording close to
    // the sound's timing.
    parec_.start(QStringLiteral("parec"), {QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                                           QStringLiteral("--file-format=wav"), QStringLiteral("--rate=44100"),
                                           QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20"), wavPath});
    if (!parec_.waitForStarted(10000)) qWarning("parec did not start");
    QThread::msleep(150);  // let the recording stream connect
}

MonitorRecording::~MonitorRecording() { Stop(); }

void MonitorRecording::Stop()
{
    // Returns at once when already stopped, so the destructor's later call does nothing.
    if (parec_.state() == QProcess::NotRunning) return;
    parec_.terminate();  // parec finishes the WAV header on SIGTERM
    // A parec that does not exit within 5 s is killed.
    if (!parec_.waitForFinished(5000)) parec_.kill();
}

double RmsLevel(const QString& wavPath, int channel)
{
    QProcess sox;
    QStringList arguments = {wavPath, QStringLiteral("-n")};
    // "remix N" keeps only channel N; with 0, sox's stat covers all channels mixed.
    if (channel > 0) arguments << QStringLiteral("remix") << QString::number(channel);
    arguments << QStringLiteral("stat");
    sox.start(QStringLiteral("sox"), arguments);
    sox.waitForFinished(30000);
    // sox writes its stat report to stderr.
    const QString report = QString::fromUtf8(sox.readAllStandardError());
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        // "Samples read: 0" means the recording holds no audio, which gives -1 before any RMS line
        // is read.
        if (line.startsWith(QLatin1String("Samples read:")) && line.section(QLatin1Char(':'), 1).trimmed() == QLatin1String("0")) {
            qWarning().noquote() << "the recording" << wavPath << "is empty";
            return -1;
        }
        // The column alignment after "RMS" matches sox's report layout exactly.
        if (line.startsWith(QLatin1String("RMS     amplitude:")))
            return line.section(QLatin1Char(':'), 1).trimmed().toDouble();
    }
    // No usable line: the whole report is logged and -1 returned.
    qWarning().noquote() << "sox stat:" << report;
    return -1;
}

namespace {

// Calls `loud(frame offset ms)` for every frame with a sample above
// `threshold`; false when the file is not a 16-bit PCM WAV.
bool ForEachLoudFrame(const QString& wavPath, double threshold, const std::function<void(qint64 frame, quint32 rate)>& loud)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // 44 bytes is the smallest canonical RIFF/WAVE header; anything shorter or not starting with
    // RIFF is rejected.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF")) return false;
    // Little-endian reads at byte offsets; u32 combines two u16 halves.
    const auto u16 = [&](qsizetype at) { return static_cast<quint16>(static_cast<quint8>(bytes[at]) | static_cast<quint8>(bytes[at + 1]) << 8); };
    const auto u32 = [&](qsizetype at) { return static_cast<quint32>(u16(at)) | static_cast<quint32>(u16(at + 2)) << 16; };
    int channels = 0;
    quint32 rate = 0;
    // Chunks start after the 12 bytes of "RIFF", the size and "WAVE".
    qsizetype at = 12, data = -1;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = u32(at + 4);
        if (id == "fmt ") {
            // Within "fmt ", channels sit at chunk offset 10 (8 header bytes plus the 2-byte
            // format tag) and the rate at offset 12.
            channels = u16(at + 10);
            rate = u32(at + 12);
        } else if (id == "data") {
            data = at + 8;
            break;
        }
        // Chunks are padded to an even length: a 17-byte chunk advances 8 + 17 + 1 = 26 bytes.
        at += 8 + size + (size & 1);
    }
    if (data < 0 || channels <= 0 || rate == 0) return false;
    // Frames are counted from the data start to the end of the file, not from the data chunk's
    // size. For example, 1000 bytes of stereo data give 1000 / 4 = 250 frames.
    const qint64 frames = (bytes.size() - data) / (2 * channels);
    // The threshold scales to 16-bit units: 0.05 gives 1638.
    const int limit = static_cast<int>(threshold * 32768);
    for (qint64 frame = 0; frame < frames; ++frame) {
        int peak = 0;
        for (int c = 0; c < channels; ++c)
            peak = std::max(peak, std::abs(static_cast<int>(static_cast<qint16>(u16(data + (frame * channels + c) * 2)))));
        if (peak > limit) loud(frame, rate);
    }
    return true;
}

}  // namespace

std::vector<double> SoundOnsetsMs(const QString& wavPath, double threshold, int quietMs)
{
    std::vector<double> onsets;
    std::optional<qint64> lastLoud;
    ForEachLoudFrame(wavPath, threshold, [&](qint64 frame, quint32 rate) {
        // At 44100 Hz and quietMs 100 this is 4410 frames. A loud frame starts an onset when more
        // than that many frames separate it from the previous loud one.
        const qint64 quietFrames = static_cast<qint64>(rate) * quietMs / 1000;
        // An offset is frame * 1000 / rate: frame 22050 at 44100 Hz gives 500 ms.
        if (!lastLoud || frame - *lastLoud > quietFrames) onsets.push_back(static_cast<double>(frame) * 1000.0 / rate);
        // Updated on every loud frame, so a continuous sound gives one onset only.
        lastLoud = frame;
    });
    return onsets;
}

double SoundEndMs(const QString& wavPath, double threshold)
{
    double end = -1;
    // Keeps overwriting, so the last loud frame wins. It stays -1 when none is loud or the file
    // cannot be parsed.
    ForEachLoudFrame(wavPath, threshold, [&](qint64 frame, quint32 rate) { end = static_cast<double>(frame) * 1000.0 / rate; });
    return end;
}

QString MakeMp3(const QTemporaryDir& dir, const QString& name, double seconds, int rate, int channels, bool tagged)
{
    const QString wav = dir.filePath(name + QStringLiteral(".wav"));
    const QString mp3 = dir.filePath(name);
    // sox synthesises a 440 Hz sine at half amplitude into a 16-bit WAV next to the MP3.
    Run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                                QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), wav,
                                QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
                                QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")});
    QStringList lame = {QStringLiteral("--quiet")};
    if (tagged) lame << QStringLiteral("--tt") << QStringLiteral("早操音乐") << QStringLiteral("--ta") << QStringLiteral("jiyin");
    lame << wav << mp3;
    // Failures of sox or lame are only logged; the MP3 path is returned either way.
    Run(QStringLiteral("lame"), lame);
    return mp3;
}

PipeSinkListener::PipeSinkListener(const QString& fifo, int rate, int channels) : rate_(rate), channels_(channels)
{
    // O_NONBLOCK lets the open return without waiting for a writer on the FIFO.
    fd_ = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    if (fd_ < 0) qWarning().noquote() << "cannot open the pipe sink's FIFO" << fifo;
    // The thread starts even when the open failed; Run then ends at once because fd_ is negative.
    thread_ = std::thread([this] { Run(); });
}

PipeSinkListener::~PipeSinkListener()
{
    // Setting stop_ ends Run's loop within about a millisecond, since reads never block.
    stop_ = true;
    thread_.join();
    // Closed only after the join, so the thread never reads from a closed descriptor.
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::chrono::system_clock::time_point> PipeSinkListener::Onsets()
{
    // Returns a copy taken under the lock, since the reader thread may be appending.
    std::lock_guard lock(mutex_);
    return onsets_;
}

void PipeSinkListener::Run()
{
    constexpr int kLoud = 1600;  // about 5 % of full scale
    // Room for 4096 frames of `channels_` samples each.
    std::vector<qint16> buffer(4096 * static_cast<std::size_t>(channels_));
    std::optional<std::chrono::system_clock::time_point> lastLoud;
    while (!stop_ && fd_ >= 0) {
        // Nonblocking, so with no data or no writer this returns 0 or -1, and the loop sleeps 1 ms
        // and polls again.
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size() * sizeof(qint16));
        if (got <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Atomic, so BytesRead can be called from another thread while this one counts.
        bytes_ += got;
        const auto arrived = std::chrono::system_clock::now();
        const std::size_t frames = static_cast<std::size_t>(got) / (sizeof(qint16) * static_cast<std::size_t>(channels_));
        for (std::size_t f = 0; f < frames; ++f) {
            int peak = 0;
            for (int c = 0; c < channels_; ++c) peak = std::max(peak, std::abs(int(buffer[f * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)])));
            if (peak < kLoud) continue;
            // Each frame is stamped with the block's arrival time plus its offset in the block:
            // frame 441 at 44100 Hz adds 10000 µs.
            const auto at = arrived + std::chrono::microseconds(static_cast<long long>(f) * 1000000 / rate_);
            // An onset needs more than 300 ms since the last loud frame. Only the append takes the
            // lock, since lastLoud is local to this thread.
            if (!lastLoud || at - *lastLoud > std::chrono::milliseconds(300)) {
                std::lock_guard lock(mutex_);
                onsets_.push_back(at);
            }
            lastLoud = at;
        }
    }
}
