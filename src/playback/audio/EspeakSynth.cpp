/*
 * Renders text to speech with libespeak-ng into 16-bit mono WAV files in a cache folder, reusing a
 * file when the same voice, repeat count and trimmed text were rendered before. Render checks the
 * text, names the file from a SHA-256 key, then, under the process-wide engineLock, starts the
 * engine once and synthesises synchronously while Collect gathers the samples into a vector. The
 * samples are trimmed of leading silence, repeated with pauses, given a 44-byte header by WavFile
 * and committed through QSaveFile. PruneCache then keeps the folder within kCacheBytes, and
 * LengthMs reads the length back from the header.
 */
#include "EspeakSynth.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <espeak-ng/speak_lib.h>
#include <vector>

namespace {

QMutex engineLock;  // libespeak-ng is one engine per process
int engineRate = 0;  // its sample rate once started; < 0: it cannot start

int Collect(short* wav, int count, espeak_EVENT* events)
{
    if (wav && count > 0 && events) {
        // user_data is the &samples that Render passes to espeak_Synth, so every chunk of the
        // synchronous render lands in that vector.
        auto* samples = static_cast<std::vector<short>*>(events->user_data);
        samples->insert(samples->end(), wav, wav + count);
    }
    return 0;  // go on
}

QByteArray WavFile(const std::vector<short>& samples, int rate)
{
    QByteArray out;
    const auto put32 = [&](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&le), 4);
    };
    const auto put16 = [&](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&le), 2);
    };
    // Example: one second at 22050 Hz is 22050 samples, 44100 data bytes and a RIFF size of 44136.
    const quint32 bytes = static_cast<quint32>(samples.size() * 2);
    out.append("RIFF");
    put32(36 + bytes);
    out.append("WAVEfmt ");
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(static_cast<quint32>(rate));
    put32(static_cast<quint32>(rate) * 2);
    put16(2);
    put16(16);
    out.append("data");
    put32(bytes);
    for (short s : samples) put16(static_cast<quint16>(s));
    return out;
}

}  // namespace

EspeakSynth::EspeakSynth(QString cacheFolder, QString voice) : cacheFolder_(std::move(cacheFolder)), voice_(std::move(voice))
{
}

void EspeakSynth::PruneCache(const QString& keep) const
{
    // The oldest renders go first once the folder holds more than
    // kCacheBytes; the one just made stays.
    const QFileInfoList files =
        QDir(cacheFolder_).entryInfoList({QStringLiteral("*.wav")}, QDir::Files, QDir::Time);  // newest first
    qint64 total = 0;
    for (const QFileInfo& file : files) {
        total += file.size();
        // Files come newest first, so once the running total passes kCacheBytes, the file that
        // crossed it and every older one go, except keep; e.g. files of 100, 150 and 60 MB reach
        // 310 MB at the third, which is removed.
        if (total > kCacheBytes && file.absoluteFilePath() != QFileInfo(keep).absoluteFilePath()) QFile::remove(file.absoluteFilePath());
    }
}

QString EspeakSynth::Render(const QString& text, int times)
{
    const QString spoken = text.trimmed();
    if (spoken.isEmpty()) throw SpeechError("播报文字为空");
    if (spoken.size() > kMaxChars) throw SpeechError(QStringLiteral("播报文字过长（最多 %1 个字）").arg(kMaxChars).toStdString());
    times = std::max(1, times);
    const QByteArray key = QCryptographicHash::hash(
        (QStringLiteral("trimmed\n") + voice_ + QLatin1Char('\n') + QString::number(times) + QLatin1Char('\n') + spoken).toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString path = QDir(cacheFolder_).filePath(QString::fromLatin1(key.left(32)) + QStringLiteral(".wav"));
    // More than 44 bytes means a header with samples; QSaveFile only puts a file at this path on
    // commit, so a file found here is a finished render.
    if (QFileInfo(path).isFile() && QFileInfo(path).size() > 44) return path;

    std::vector<short> samples;
    int rate = 0;
    {
        QMutexLocker lock(&engineLock);
        // Only 0 starts the engine: a negative result from an earlier attempt is kept, so later
        // renders fail at once.
        if (engineRate == 0) {
            // Synchronous output with a 500 ms buffer: the samples reach Collect inside
            // espeak_Synth instead of being played.
            engineRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, 0);
            if (engineRate > 0) espeak_SetSynthCallback(Collect);
        }
        if (engineRate <= 0) throw SpeechError("语音合成无法启动（libespeak-ng 的数据 espeak-ng-data 未安装？）");
        rate = engineRate;
        if (espeak_SetVoiceByName(voice_.toUtf8().constData()) != EE_OK)
            throw SpeechError(QStringLiteral("语音合成没有“%1”语音（espeak-ng-data 未安装？）").arg(voice_).toStdString());
        const QByteArray utf8 = spoken.toUtf8();
        const espeak_ERROR result = espeak_Synth(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                                 espeakCHARS_UTF8, nullptr, &samples);
        espeak_Synchronize();
        if (result != EE_OK) throw SpeechError("语音合成失败");
    }
    // The voice begins with 30-50 ms of silence: a bell's words start at its second.
    const auto firstSound = std::find_if(samples.begin(), samples.end(), [](short s) { return std::abs(s) > kSilenceLevel; });
    if (firstSound == samples.end()) throw SpeechError("这段文字合成不出声音");
    // Keeps kLeadInMs of the silence: at 22050 Hz that is 44 samples, so a first sound at sample
    // 900 erases 856; the min stops the cut from reaching before the start.
    samples.erase(samples.begin(), firstSound - std::min<std::ptrdiff_t>(firstSound - samples.begin(), rate * kLeadInMs / 1000));
    if (times > 1) {  // the text again after each pause
        const std::size_t once = samples.size();
        const std::size_t pause = static_cast<std::size_t>(rate) * kRepeatPauseMs / 1000;
        // Bounds the whole result before memory is taken; e.g. 3 s of speech with 1 s pauses, 500
        // times, is 2000 s, above 1800, and the message rounds up to 34 minutes.
        const double seconds = static_cast<double>((once + pause) * static_cast<std::size_t>(times)) / rate;
        if (seconds > kMaxRenderedSeconds)
            throw SpeechError(QStringLiteral("播报过长：%1 次共约 %2 分钟（最多 %3 分钟），请减少文字或次数")
                                  .arg(times)
                                  .arg(static_cast<int>(seconds / 60) + 1)
                                  .arg(kMaxRenderedSeconds / 60)
                                  .toStdString());
        samples.reserve((once + pause) * static_cast<std::size_t>(times));
        // times - 1 copies follow, each a pause of zeros and then the first `once` samples.
        for (int n = 1; n < times; ++n) {
            samples.insert(samples.end(), pause, 0);
            samples.insert(samples.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(once));
        }
    }

    if (!QDir().mkpath(cacheFolder_)) throw SpeechError(QStringLiteral("无法创建语音缓存目录 %1").arg(cacheFolder_).toStdString());
    // Every announcement and emergency text is in here: for the user alone,
    // as the Data folder is (a folder made by an earlier version too).
    QFile::setPermissions(cacheFolder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(WavFile(samples, rate)) < 0 || !file.commit())
        throw SpeechError(QStringLiteral("无法写入语音文件 %1").arg(path).toStdString());
    // Pruned after commit with this path kept, so the render just returned is never removed.
    PruneCache(path);
    return path;
}

qint64 EspeakSynth::LengthMs(const QString& rendered) const
{
    // The header Render writes: 16-bit mono, the rate at byte 24, the
    // samples' bytes at 40.
    QFile file(rendered);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray head = file.read(44);
    if (head.size() < 44 || !head.startsWith("RIFF") || head.mid(36, 4) != "data") return -1;
    const quint32 rate = qFromLittleEndian<quint32>(head.constData() + 24);
    const quint32 bytes = qFromLittleEndian<quint32>(head.constData() + 40);
    if (rate == 0) return -1;
    // bytes / 2 is the mono sample count; e.g. 44100 data bytes at 22050 Hz give 1000 ms.
    return static_cast<qint64>(bytes / 2) * 1000 / rate;
}
