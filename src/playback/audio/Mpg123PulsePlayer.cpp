/*
 * Plays one opened file, either an MP3 through libmpg123 or a 16-bit PCM WAV held in memory, on a
 * PulseAudio playback stream, with an optional chime before it decoded to the same rate and
 * channels. Open loads the file and chime, and Play or PlayAfter connects a stream. PulseAudio's
 * loop thread then calls OnWrite, whose Feed writes any lead-in silence, has Decode fill scratch_
 * from the chime and then the music, and has Shape fade it and put it on the chosen side. At the
 * end the stream drains; OnDrained, or OnStateChanged after a stream failure, hands over to the
 * player's own thread by queued calls that emit Finished or Failed, with streamGeneration_ telling
 * a stale drain from the current stream.
 */
#include "Mpg123PulsePlayer.h"

#include "PulseConnection.h"
#include "PulseErrorText.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <QFileInfo>
#include <QtEndian>
#include <mpg123.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

namespace {

// The target buffer (tlength): about 250 ms of audio queued ahead in the server.
constexpr pa_usec_t kBufferUsec = 250 * PA_USEC_PER_MSEC;

QString Quoted(const QString& path) { return QStringLiteral("“") + path + QStringLiteral("”"); }

}  // namespace

Mpg123PulsePlayer::Mpg123PulsePlayer(PulseConnection& pulse) : pulse_(pulse) {}

Mpg123PulsePlayer::~Mpg123PulsePlayer() { Close(); }

void Mpg123PulsePlayer::OnFailure(std::function<void(const QString& message)> failed)
{
    // Failed and Finished are emitted from queued calls on the player's thread, and the context
    // `this` keeps the callbacks there too.
    connect(this, &Mpg123PulsePlayer::Failed, this, std::move(failed));
}

void Mpg123PulsePlayer::OnPlayedOut(std::function<void()> playedOut)
{
    connect(this, &Mpg123PulsePlayer::Finished, this, std::move(playedOut));
}

void Mpg123PulsePlayer::SetFileName(const QString& path) { fileName_ = path; }

OpenedMp3 OpenMp3(const QString& path, long forceRate, int forceChannels)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw PlayerError(QStringLiteral("音乐文件不存在：") + Quoted(path));

    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (!decoder) throw PlayerError(QStringLiteral("无法创建 MP3 解码器：") + QString::fromUtf8(mpg123_plain_strerror(error)));
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // The forced rate and channel count let a chime decode straight into the music's format, so
    // both can share one stream.
    if (forceRate > 0) mpg123_param(decoder, MPG123_FORCE_RATE, forceRate, 0);
    if (forceChannels == 1) mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_FORCE_MONO, 0);
    if (forceChannels == 2) mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_FORCE_STEREO, 0);

    // Deletes the decoder before throwing; on success the caller owns the returned decoder.
    const auto fail = [&](const QString& what) {
        mpg123_delete(decoder);
        throw PlayerError(what);
    };
    if (mpg123_open(decoder, QFile::encodeName(path).constData()) != MPG123_OK)
        fail(QStringLiteral("无法打开音乐文件 %1：%2").arg(Quoted(path), QString::fromUtf8(mpg123_strerror(decoder))));
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0)
        fail(QStringLiteral("无法解码音乐文件 %1：不是有效的 MP3 文件").arg(Quoted(path)));
    // The output is fixed at signed 16-bit with the first frame's rate and channels, so every read
    // has the layout the stream expects.
    mpg123_format_none(decoder);
    mpg123_format(decoder, rate, channels, MPG123_ENC_SIGNED_16);
    if (mpg123_scan(decoder) != MPG123_OK)
        fail(QStringLiteral("无法解码音乐文件 %1：%2").arg(Quoted(path), QString::fromUtf8(mpg123_strerror(decoder))));
    const off_t samples = mpg123_length(decoder);
    if (samples <= 0) fail(QStringLiteral("无法解码音乐文件 %1：不是有效的 MP3 文件").arg(Quoted(path)));
    // mpg123_length counts samples per channel; e.g. 1323000 at 44100 Hz is 30000 ms.
    return {decoder, rate, channels, static_cast<qint64>(samples) * 1000 / rate};
}

OpenedWav OpenWav(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw PlayerError(QStringLiteral("音乐文件不存在：") + Quoted(path));
    const QByteArray bytes = file.readAll();
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const QString bad = QStringLiteral("无法读取声音文件 %1：不是 16 位 PCM 的 WAV 文件").arg(Quoted(path));
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") throw PlayerError(bad);
    long rate = 0;
    int channels = 0;
    // Walks the chunks after the 12-byte RIFF header: each has an 8-byte id and size header and a
    // body padded to an even length, and a body running past the end of the file is rejected.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = static_cast<qsizetype>(u32(at + 4));
        const qsizetype body = at + 8;
        if (size < 0 || body + size > bytes.size()) throw PlayerError(bad);
        if (id == "fmt ") {
            // Accepts format tag 1 (PCM) with 16 bits per sample; channels and rate sit at offsets
            // 2 and 4 of the body.
            if (size < 16 || u16(body) != 1 || u16(body + 14) != 16) throw PlayerError(bad);
            channels = u16(body + 2);
            rate = static_cast<long>(u32(body + 4));
        } else if (id == "data") {
            // A data chunk counts only after a fmt chunk has set rate and channels, and only for
            // mono or stereo.
            if (rate <= 0 || channels < 1 || channels > 2) throw PlayerError(bad);
            OpenedWav wav{std::vector<qint16>(static_cast<size_t>(size / 2)), rate, channels, 0};
            for (size_t i = 0; i < wav.samples.size(); ++i)
                wav.samples[i] = static_cast<qint16>(u16(body + static_cast<qsizetype>(i) * 2));
            const qint64 frames = static_cast<qint64>(wav.samples.size()) / channels;
            if (frames == 0) throw PlayerError(bad);
            // E.g. 176400 data bytes in stereo are 88200 samples, 44100 frames, 1000 ms at 44100
            // Hz.
            wav.lengthMs = frames * 1000 / rate;
            return wav;
        }
        at = body + size + (size & 1);
    }
    throw PlayerError(bad);
}

// Takes effect at the next Open, which copies it to output_; the stream playing now keeps its
// output.
void Mpg123PulsePlayer::SetOutput(const PlayOutput& output) { nextOutput_ = output; }

void Mpg123PulsePlayer::Rewind()
{
    if (decoder_) mpg123_seek(decoder_, 0, SEEK_SET);
    wavAt_ = 0;
    if (chime_) mpg123_seek(chime_, 0, SEEK_SET);
    // The chime, when there is one, plays again before the music.
    inChime_ = chime_ != nullptr;
}

void Mpg123PulsePlayer::Open()
{
    // Everything is decoded into locals before any member changes, so a throw leaves the player as
    // Close left it.
    Close();
    OpenedMp3 file{nullptr, 0, 0, 0};
    OpenedWav wav{{}, 0, 0, 0};
    const bool isWav = fileName_.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive);
    if (isWav) {
        wav = OpenWav(fileName_);
        file = {nullptr, wav.rate, wav.channels, wav.lengthMs};
    } else {
        file = OpenMp3(fileName_);
    }
    OpenedMp3 chime{nullptr, 0, 0, 0};
    if (!nextOutput_.chime.isEmpty()) {
        try {
            chime = OpenMp3(nextOutput_.chime, file.rate, file.channels);
        } catch (const PlayerError& error) {
            // The music's decoder is not yet a member, so it is freed here; a WAV has none.
            if (file.decoder) mpg123_delete(file.decoder);
            throw PlayerError(QStringLiteral("提示音：") + QString::fromUtf8(error.what()));
        }
    }
    decoder_ = file.decoder;
    wav_ = std::move(wav.samples);
    wavAt_ = 0;
    wavOpen_ = isWav;
    chime_ = chime.decoder;
    inChime_ = chime_ != nullptr;
    output_ = nextOutput_;
    rate_ = file.rate;
    channels_ = file.channels;
    // The reported length covers chime and music together.
    lengthMs_ = file.lengthMs + chime.lengthMs;
    decoderAtEnd_ = false;
    // Stopped with no stream and not at its end, so Play connects a stream without rewinding.
    mode_ = PlayerMode::Stopped;
}

void Mpg123PulsePlayer::FadeOut(qint64 endsInMs, qint64 lengthMs)
{
    PulseConnection::Lock lock(pulse_);
    // A length of zero or less cancels any fade.
    if (lengthMs <= 0) {
        fadeEnd_.reset();
        return;
    }
    // A fade never reaches back before the music is first heard: whatever
    // the stored length, the bell starts at full volume.
    const auto now = std::chrono::steady_clock::now();
    const auto heardFrom = musicAt_ && *musicAt_ > now ? *musicAt_ : now;
    fadeEnd_ = now + std::chrono::milliseconds(std::max<qint64>(0, endsInMs));
    const auto audible = std::chrono::duration_cast<std::chrono::milliseconds>(*fadeEnd_ - heardFrom);
    // Example: music heard in 2000 ms and endsInMs 5000 leave 3000 ms audible; a lengthMs of 10000
    // is clamped to 3000, so the gain in Shape is exactly 1 when the music is first heard.
    fadeLength_ = std::chrono::milliseconds(std::clamp<qint64>(lengthMs, 1, std::max<qint64>(1, audible.count())));
}

void Mpg123PulsePlayer::Play()
{
    if (!Opened()) throw PlayerError(QStringLiteral("没有打开的音乐文件"));
    PulseConnection::Lock lock(pulse_);
    switch (mode_.load()) {
    case PlayerMode::Playing:
        return;
    case PlayerMode::Paused:
        SetCorked(false);
        mode_ = PlayerMode::Playing;
        return;
    default:
        break;
    }
    // A new stream is needed after playing out or when none exists, and a played-out decoder is
    // rewound first; a Stopped player whose live stream is not at its end only changes mode.
    if (decoderAtEnd_ || !stream_) {
        DropStream();
        if (decoderAtEnd_) Rewind();
        decoderAtEnd_ = false;
        StartStream();
    }
    mode_ = PlayerMode::Playing;
}

void Mpg123PulsePlayer::PlayAfter(qint64 silenceMs)
{
    if (!Opened()) throw PlayerError(QStringLiteral("没有打开的音乐文件"));
    PulseConnection::Lock lock(pulse_);
    // Always a fresh stream from the start, whatever the mode.
    DropStream();
    Rewind();
    decoderAtEnd_ = false;
    // Set after DropStream, which clears musicAt_, and before StartStream, so the first write
    // request already sees the lead-in.
    musicAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<qint64>(0, silenceMs));
    try {
        StartStream();
    } catch (...) {
        musicAt_.reset();
        throw;
    }
    mode_ = PlayerMode::Playing;
}

void Mpg123PulsePlayer::StartStream()
{
    QString error;
    pa_context* context = pulse_.ReadyContext(&error);
    if (!context) throw PlayerError(QStringLiteral("%1，无法播放 %2").arg(error, Quoted(fileName_)));

    // One channel of a stereo output: the stream is stereo whatever the file.
    const int streamChannels = output_.channels == OutputChannels::Both ? channels_ : 2;
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(rate_), static_cast<uint8_t>(streamChannels)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_ = pa_stream_new(context, "jiyin music", &spec, &map);
    if (!stream_)
        throw PlayerError(QStringLiteral("%1，无法播放 %2").arg(PulseErrorText(pa_context_errno(context), output_.sink), Quoted(fileName_)));
    pa_stream_set_write_callback(stream_, OnWrite, this);
    pa_stream_set_state_callback(stream_, OnStateChanged, this);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    // tlength is kBufferUsec in bytes for this spec; the -1 fields leave those sizes to the
    // server.
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kBufferUsec, &spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    playCalled_ = std::chrono::steady_clock::now();
    firstWrite_.reset();
    firstWriteWall_.reset();
    // Timing updates and interpolation keep pa_stream_get_latency answering between reports, which
    // SilenceDue and NextHeardAt rely on.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_INTERPOLATE_TIMING);
    const QByteArray sink = output_.sink.toUtf8();
    // An empty sink name passes null, which lets the server pick its default output.
    if (pa_stream_connect_playback(stream_, sink.isEmpty() ? nullptr : sink.constData(), &attr, flags, nullptr, nullptr) < 0) {
        // The error text is read before DropStream touches the stream.
        const QString reason = PulseErrorText(pa_context_errno(context), output_.sink);
        DropStream();
        throw PlayerError(QStringLiteral("%1，无法播放 %2").arg(reason, Quoted(fileName_)));
    }
}

void Mpg123PulsePlayer::DropStream()
{
    if (!stream_) return;
    // Callbacks are detached before disconnecting, so nothing more reaches this player from the
    // old stream; the generation bump lets a drain already queued see that its stream is gone.
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    ++streamGeneration_;
    musicAt_.reset();
}

void Mpg123PulsePlayer::SetCorked(bool corked)
{
    if (!stream_) return;
    // The cork is not waited for; the operation's reference is dropped at once.
    if (pa_operation* op = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
}

void Mpg123PulsePlayer::Pause()
{
    if (!Opened()) throw PlayerError(QStringLiteral("没有打开的音乐文件"));
    PulseConnection::Lock lock(pulse_);
    // Pause toggles: a call on a paused player resumes it.
    if (mode_ == PlayerMode::Playing) {
        SetCorked(true);
        mode_ = PlayerMode::Paused;
    } else if (mode_ == PlayerMode::Paused) {
        SetCorked(false);
        mode_ = PlayerMode::Playing;
    }
}

void Mpg123PulsePlayer::Resume()
{
    // Unlike Play, a closed player or one not Paused is left as it is, with no error.
    if (!Opened()) return;
    PulseConnection::Lock lock(pulse_);
    if (mode_ != PlayerMode::Paused) return;
    SetCorked(false);
    mode_ = PlayerMode::Playing;
}

void Mpg123PulsePlayer::Close()
{
    {
        PulseConnection::Lock lock(pulse_);
        DropStream();
    }
    // The stream's callbacks were detached under the lock, so the decoders are freed outside it.
    if (decoder_) mpg123_delete(decoder_);
    decoder_ = nullptr;
    wav_.clear();
    wavAt_ = 0;
    wavOpen_ = false;
    if (chime_) mpg123_delete(chime_);
    chime_ = nullptr;
    inChime_ = false;
    fadeEnd_.reset();
    lengthMs_ = 0;
    decoderAtEnd_ = false;
    mode_ = PlayerMode::NotReady;
}

std::optional<std::chrono::microseconds> Mpg123PulsePlayer::LastStartDelay() const
{
    PulseConnection::Lock lock(const_cast<PulseConnection&>(pulse_));
    // Time from StartStream to the first music write, any lead-in included; the lock guards
    // firstWrite_, which the loop thread sets.
    if (!firstWrite_) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(*firstWrite_ - playCalled_);
}

std::optional<std::chrono::system_clock::time_point> Mpg123PulsePlayer::LastFirstFrameTime() const
{
    PulseConnection::Lock lock(const_cast<PulseConnection&>(pulse_));
    return firstWriteWall_;
}

// Loop thread, lock held.
void Mpg123PulsePlayer::OnWrite(pa_stream*, size_t bytes, void* userdata)
{
    static_cast<Mpg123PulsePlayer*>(userdata)->Feed(bytes);
}

size_t Mpg123PulsePlayer::SilenceDue(size_t room)
{
    // The next byte written is heard after the stream's latency (what is
    // queued plus the sink's own delay); before the first timing report
    // nothing is queued yet and that delay is taken as none.
    pa_usec_t latency = 0;
    int negative = 0;
    // A failed or negative latency is taken as zero.
    if (pa_stream_get_latency(stream_, &latency, &negative) < 0 || negative) latency = 0;
    const auto heardAt = std::chrono::steady_clock::now() + std::chrono::microseconds(latency);
    if (heardAt >= *musicAt_) return 0;
    const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(*musicAt_ - heardAt);
    const size_t due = pa_usec_to_bytes(static_cast<pa_usec_t>(gap.count()), pa_stream_get_sample_spec(stream_));
    // Example: a 100 ms gap at 44100 Hz stereo is 17640 bytes; with room 8000 it gives 8000,
    // already whole 4-byte frames.
    return std::min(due, room - room % pa_frame_size(pa_stream_get_sample_spec(stream_)));
}

void Mpg123PulsePlayer::Feed(size_t bytes)
{
    // Lead-in first: zeros are written while musicAt_ is set, until the music's first byte would
    // be heard on time.
    while (musicAt_ && bytes > 0 && stream_) {
        const size_t silence = SilenceDue(bytes);
        if (silence == 0) {
            musicAt_.reset();  // the music follows at once
            break;
        }
        void* data = nullptr;
        size_t room = silence;
        // If the server gives no buffer, Feed stops until the next write request.
        if (pa_stream_begin_write(stream_, &data, &room) < 0 || !data || room == 0) return;
        room = std::min(room, silence);
        std::memset(data, 0, room);
        pa_stream_write(stream_, data, room, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= std::min(bytes, room);
    }
    if (!stream_) return;
    const size_t frameBytes = pa_frame_size(pa_stream_get_sample_spec(stream_));
    while (bytes >= frameBytes && !decoderAtEnd_ && stream_) {
        void* data = nullptr;
        size_t room = bytes;
        if (pa_stream_begin_write(stream_, &data, &room) < 0 || !data || room < frameBytes) return;
        // Decode counts file frames and Shape writes as many stream frames of frameBytes each, so
        // frames * frameBytes never exceeds room.
        const size_t frames = Decode(room / frameBytes);
        if (frames == 0) {  // the end, or an undecodable rest: let what was written play out
            pa_stream_cancel_write(stream_);
            decoderAtEnd_ = true;
            // The drain lets the server play what is queued; OnDrained then reports the end.
            if (pa_operation* op = pa_stream_drain(stream_, OnDrained, this)) pa_operation_unref(op);
            return;
        }
        Shape(frames, static_cast<qint16*>(data));
        pa_stream_write(stream_, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        // Only the first music write is stamped, after any lead-in, for LastStartDelay and
        // LastFirstFrameTime.
        if (!firstWrite_) {
            firstWrite_ = std::chrono::steady_clock::now();
            firstWriteWall_ = std::chrono::system_clock::now();
        }
        bytes -= std::min(bytes, frames * frameBytes);
    }
}

size_t Mpg123PulsePlayer::Decode(size_t frames)
{
    const size_t fileFrameBytes = sizeof(qint16) * static_cast<size_t>(channels_);
    // scratch_ holds samples in the file's own channel layout; Shape converts them for the stream.
    scratch_.resize(frames * static_cast<size_t>(channels_));
    auto* into = reinterpret_cast<unsigned char*>(scratch_.data());
    size_t filled = 0;
    while (filled < frames * fileFrameBytes) {
        if (!inChime_ && wavOpen_) {  // a WAV file's samples, as they stand
            const size_t want = (frames * fileFrameBytes - filled) / sizeof(qint16);
            const size_t take = std::min(want, wav_.size() - std::min(wavAt_, wav_.size()));
            std::memcpy(into + filled, wav_.data() + wavAt_, take * sizeof(qint16));
            wavAt_ += take;
            filled += take * sizeof(qint16);
            // A WAV copy is taken in one go: near the end fewer frames come back, and none once
            // wavAt_ reaches the end, which Feed takes as the end.
            break;
        }
        mpg123_handle* from = inChime_ ? chime_ : decoder_;
        size_t decoded = 0;
        const int result = mpg123_read(from, into + filled, frames * fileFrameBytes - filled, &decoded);
        filled += decoded;
        if (result == MPG123_NEW_FORMAT || result == MPG123_OK) {
            // An OK read that decoded nothing ends the loop instead of spinning.
            if (decoded == 0 && result == MPG123_OK) break;
            continue;
        }
        if (inChime_) {  // the chime is over: the music follows in the same stream
            inChime_ = false;
            continue;
        }
        // Any other result from the music, such as its end or an error, ends this call with what
        // was filled.
        break;
    }
    // A partial frame at the end is dropped by the division.
    return filled / fileFrameBytes;
}

std::chrono::steady_clock::time_point Mpg123PulsePlayer::NextHeardAt()
{
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) < 0 || negative) latency = 0;
    return std::chrono::steady_clock::now() + std::chrono::microseconds(latency);
}

void Mpg123PulsePlayer::Shape(size_t frames, qint16* out)
{
    const int in = channels_;
    const bool oneSide = output_.channels != OutputChannels::Both;
    const int outChannels = oneSide ? 2 : in;
    // Right selects index 1; any other one-sided choice uses index 0.
    const int side = output_.channels == OutputChannels::Right ? 1 : 0;
    // The fade: the gain of each frame by when it will be heard.
    std::optional<double> gainAt0;
    double gainStep = 0;
    if (fadeEnd_) {
        const double untilEnd = std::chrono::duration<double>(*fadeEnd_ - NextHeardAt()).count();
        const double length = std::chrono::duration<double>(fadeLength_).count();
        // The first frame's gain falls by 1/(length·rate) per frame, reaching 0 at fadeEnd_; e.g.
        // a 2 s fade 1 s before its end starts at 0.5 and is silent after 44100 frames at 44100
        // Hz, while before the fade begins the value exceeds 1 and is clamped.
        gainAt0 = untilEnd / length;
        gainStep = -1.0 / (length * static_cast<double>(rate_));
    }
    for (size_t f = 0; f < frames; ++f) {
        const qint16* sample = scratch_.data() + f * static_cast<size_t>(in);
        qint16* target = out + f * static_cast<size_t>(outChannels);
        double gain = 1.0;
        if (gainAt0) gain = std::clamp(*gainAt0 + gainStep * static_cast<double>(f), 0.0, 1.0);
        if (oneSide) {
            int sum = 0;
            for (int c = 0; c < in; ++c) sum += sample[c];
            // The channels are averaged with integer division, scaled by the gain and written to
            // the chosen side, with the other side silent.
            target[side] = static_cast<qint16>(static_cast<double>(sum / in) * gain);
            target[1 - side] = 0;
        } else {
            for (int c = 0; c < in; ++c) target[c] = gain >= 1.0 ? sample[c] : static_cast<qint16>(sample[c] * gain);
        }
    }
}

void Mpg123PulsePlayer::OnDrained(pa_stream* stream, int success, void* userdata)
{
    auto* self = static_cast<Mpg123PulsePlayer*>(userdata);
    // Ignored when the drain failed, the stream was replaced, or a Play since then cleared
    // decoderAtEnd_.
    if (!success || stream != self->stream_ || !self->decoderAtEnd_) return;
    self->mode_ = PlayerMode::Stopped;
    // The generation at drain time travels with the queued call.
    const quint64 generation = self->streamGeneration_.load();
    QMetaObject::invokeMethod(
        self,
        [self, generation] {
            {
                PulseConnection::Lock lock(self->pulse_);
                if (generation != self->streamGeneration_.load()) return;  // dropped meanwhile: another file's
                // Played out: the stream goes, so a finished file (a test-listen
                // among them) holds no stream open; Play starts a new one.
                self->DropStream();
            }
            // Emitted after the lock is released, so Finished handlers run without it held.
            emit self->Finished();
        },
        Qt::QueuedConnection);
}

void Mpg123PulsePlayer::OnStateChanged(pa_stream* stream, void* userdata)
{
    auto* self = static_cast<Mpg123PulsePlayer*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) return;
    if (stream != self->stream_) return;
    // Marking the end makes the next Play drop this stream and start a new one from the beginning
    // instead of resuming it.
    self->decoderAtEnd_ = true;
    self->mode_ = PlayerMode::Stopped;
    const int error = pa_context_errno(pa_stream_get_context(stream));
    const QString message = PulseErrorText(error, self->output_.sink);
    // Failed is emitted on the player's own thread, not the loop thread.
    QMetaObject::invokeMethod(self, [self, message] { emit self->Failed(message); }, Qt::QueuedConnection);
}
