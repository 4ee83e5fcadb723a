#pragma once

#include "SpeechSynth.h"

#include <QMutex>

// Speech from libespeak-ng (Mandarin, voice "cmn"), rendered to 16-bit mono
// WAV files in a cache folder, one per text (named by the text's SHA-256),
// so a text is rendered once. libespeak-ng keeps global state: every render
// of the process goes through one lock.
class EspeakSynth final : public SpeechSynth {
public:
    // `cacheFolder` is made when missing.
    explicit EspeakSynth(QString cacheFolder, QString voice = QStringLiteral("cmn"));

    QString Render(const QString& text, int times = 1) override;
    qint64 LengthMs(const QString& rendered) const override;
    // Keeps the cache folder within kCacheBytes.
    void PruneCache(const QString& keep) const;

    static constexpr int kMaxChars = 2000;
    // What the rendered speech kept on disk may take at most.
    static constexpr qint64 kCacheBytes = 256LL * 1024 * 1024;
    // The longest a render with its repeats may last (a file, and memory,
    // of about 5 MB a minute).
    static constexpr int kMaxRenderedSeconds = 30 * 60;
    // What the voice's silence before the first word is cut to, and below
    // which level a sample counts as silence (about 0.5 % of full scale).
    static constexpr int kLeadInMs = 2;
    static constexpr short kSilenceLevel = 160;

private:
    QString cacheFolder_;
    QString voice_;
};
